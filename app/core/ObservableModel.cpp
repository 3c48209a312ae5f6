#include "ObservableModel.h"

void ObservableModel::markChanged() {
    if (changePending_)
        return;
    changePending_ = true;
    // Queued on this object, so nothing arrives once the model is gone.
    QMetaObject::invokeMethod(
        this,
        [this] {
            changePending_ = false;
            emit changed();
        },
        Qt::QueuedConnection);
}
