/*
 * Defers a dialog to a later event loop turn, with one flag held from the call until the answer or
 * an empty request.
 */
#include "ViewDialog.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>

ViewDialog::ViewDialog(QObject& view, Dialogs& dialogs)
    : view_(view)
    , dialogs_(dialogs) {}

void ViewDialog::open(std::function<std::optional<DialogRequest>()> request,
                      std::function<void(const DialogAnswer&)> answered) {
    if (asking_)
        return;
    asking_ = true;
    // Queued on the view: a view gone before its turn opens nothing.
    QMetaObject::invokeMethod(
        &view_,
        [this, request = std::move(request), answered = std::move(answered)] {
            const std::optional<DialogRequest> asked = request();
            if (!asked) {
                asking_ = false;
                return;
            }
            // The view can be destroyed while the dialog runs, taking this object along, so the
            // guard is a local and is tested before any member is touched.
            const QPointer<QObject> alive(&view_);
            const DialogAnswer answer = dialogs_.run(*asked, view_);
            if (!alive)
                return; // this went with the view
            // Cleared before the callback, so `answered` can open another dialog.
            asking_ = false;
            answered(answer);
        },
        Qt::QueuedConnection);
}
