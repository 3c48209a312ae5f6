/*
 * Folds repeated change signals into one queued call of `present_`, using a flag that says a call
 * is already waiting.
 */
#include "ViewRedraw.h"

#include "ObservableModel.h"

#include <utility>

ViewRedraw::ViewRedraw(QObject& view, std::function<void()> present,
                       std::initializer_list<ObservableModel*> sources)
    : QObject(&view)
    , present_(std::move(present)) {
    for (ObservableModel* source : sources)
        follow(*source);
}

void ViewRedraw::follow(ObservableModel& source) {
    connect(&source, &ObservableModel::changed, this, &ViewRedraw::schedule);
}

void ViewRedraw::schedule() {
    if (std::exchange(pending_, true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before drawing, so a change made during `present_` queues another redraw
            // instead of being lost.
            pending_ = false;
            present_();
        },
        Qt::QueuedConnection);
}
