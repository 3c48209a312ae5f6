#pragma once

#include <QObject>
#include <QWidget>
#include <memory>

// The store of a view made over a store of its own, held as the view's first member so that it goes last.
// QWidget deletes the view's widgets only after every member is gone, and sends `destroyed` while they
// still stand; the widgets may read the store until then, so they go here first.
class OwnStore {
public:
    explicit OwnStore(QWidget& view)
        : view_(view) {}
    OwnStore(const OwnStore&) = delete;
    OwnStore& operator=(const OwnStore&) = delete;

    ~OwnStore() {
        if (!store_)
            return;
        for (QWidget* child : view_.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            delete child;
    }

    void adopt(QObject& store) { store_.reset(&store); }

private:
    QWidget& view_;
    std::unique_ptr<QObject> store_;
};
