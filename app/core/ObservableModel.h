#pragma once

#include <QObject>

// An observable model: the base of the model and of every feature store. Views redraw on changed(),
// which follows a burst of assignments once, on the next turn of the event loop; willChange() goes out
// before each single assignment for what must see the old state.
class ObservableModel : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Something the views show has changed: changed() follows once on the next turn of the event loop,
    // however often this is called before then. Published fields call it on every assignment; stores
    // call it for state of their own.
    void markChanged();

signals:
    // Sent before every assignment of a published field, also one that keeps the value.
    void willChange();
    // Sent once per event-loop turn in which anything was assigned, after the assignments.
    void changed();

private:
    bool changePending_ = false;
};
