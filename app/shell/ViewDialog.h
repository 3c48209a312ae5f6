#pragma once

#include "Dialogs.h"

#include <QList>
#include <functional>
#include <memory>
#include <optional>

class QObject;

// A view's confirmation as a plain value: the request, and the action of each of its buttons and of
// leaving it without one (Escape, closing).
template <typename Action>
struct ActionDialog {
    DialogRequest request;
    QList<Action> buttons; // in the request's order
    Action dismissed;

    Action answer(const DialogAnswer& answer) const {
        return answer.button >= 0 && answer.button < buttons.size() ? buttons.at(answer.button) : dismissed;
    }
};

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

    // The confirmation `route` gives when the dialog opens, if any; `answered` gets the action of the
    // user's answer to the dialog as it was shown.
    template <typename Action>
    void ask(std::function<std::optional<ActionDialog<Action>>()> route,
             std::function<void(const Action&)> answered) {
        if (asking_)
            return;
        auto asked = std::make_shared<std::optional<ActionDialog<Action>>>();
        open(
            [route = std::move(route), asked]() -> std::optional<DialogRequest> {
                *asked = route();
                return *asked ? std::optional((*asked)->request) : std::nullopt;
            },
            [asked, answered = std::move(answered)](const DialogAnswer& answer) {
                answered((*asked)->answer(answer));
            });
    }

    // Queued or open.
    bool isAsking() const { return asking_; }

private:
    QObject& view_;
    Dialogs& dialogs_;
    bool asking_ = false;
};
