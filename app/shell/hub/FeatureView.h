#pragma once

#include "FeatureAction.h"
#include "HubViewServices.h"
#include "ShellDispatcher.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

// The base of a hub feature's view over its store. The view hands its controls' actions on through its
// own signal `chosen(QList<Action>, QWidget* origin)`, connected to `dispatch`, the view's one
// dispatcher: a `FeatureAction` of kind `Shell` goes to the shell's dispatcher, any other to `call`,
// which runs the store's operation.
template <typename StoreType, typename ActionType>
class FeatureView : public QWidget {
public:
    using Store = StoreType;
    using Action = ActionType;
    using Call = std::function<void(const Action& action, QWidget* origin)>;

    // The store the view draws; a view that makes its own has none until it made it.
    Store& store() const { return *store_; }
    // Whether the view has its store and it still stands: a hook that may run as the view goes asks.
    bool hasStore() const { return !store_.isNull(); }

    // The widgets may read the view's own store until they go, and QWidget deletes them only after the
    // members: they go first.
    ~FeatureView() override {
        if (own_)
            qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    }

protected:
    FeatureView(Store& store, HubViewServices services, Call call, QWidget* parent)
        : QWidget(parent)
        , store_(&store)
        , services_(std::move(services))
        , call_(std::move(call)) {}
    // A view that makes its own store later, through `adopt`.
    FeatureView(HubViewServices services, Call call, QWidget* parent)
        : QWidget(parent)
        , services_(std::move(services))
        , call_(std::move(call)) {}

    // The view's own store, which lives as long as the view.
    void adopt(std::unique_ptr<Store> store) {
        own_ = std::move(store);
        store_ = own_.get();
    }

    const HubViewServices& services() const { return services_; }

    void dispatch(const QList<Action>& actions, QWidget* origin) const {
        for (const Action& action : actions) {
            if (action.kind == Action::Kind::Shell)
                services_.shell.perform(action.shell, origin);
            else if (call_)
                call_(action, origin);
        }
    }

private:
    std::unique_ptr<Store> own_;
    QPointer<Store> store_;
    // A copy: the view may outlive whoever made it, up to the window's end.
    HubViewServices services_;
    Call call_;
};
