#pragma once

#include "Dialogs.h"

#include <functional>
#include <optional>

class QObject;

// The dialog a view opens. It opens on a later turn of the event loop, never inside a redraw, and one
// at a time: asking again while it is queued or open does nothing. The dialog closes when the view is
// destroyed, and then nothing is called. A member of the view, so it lives no longer than the view.
class ViewDialog {
public:
    ViewDialog(QObject& view, Dialogs& dialogs);

    // `request` is built when the dialog opens, so it shows that moment's state; nothing opens when it
    // gives none. `answered` gets the user's answer while the view lives.
    void open(std::function<std::optional<DialogRequest>()> request,
              std::function<void(const DialogAnswer&)> answered);

    // Queued or open.
    bool isAsking() const { return asking_; }

private:
    QObject& view_;
    Dialogs& dialogs_;
    bool asking_ = false;
};
