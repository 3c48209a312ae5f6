#pragma once

#include "Dialogs.h"

#include <QEventLoop>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <optional>
#include <utility>

// Records every dialog asked for (with its buttons' roles) and answers from a queue the test fills. With
// the queue empty, the user closes the dialog without a button, leaving check boxes and fields as they
// were.
//
// Held, a dialog stays open as the desktop's does (a nested event loop) until the test calls `answer` or
// its owner is destroyed, which answers closed. The test acts while it is open from `whileOpen`, called
// on the dialog's first turn.
class FakeDialogs final : public Dialogs {
public:
    QList<DialogRequest> requests;
    QList<DialogAnswer> answers;
    bool held = false;
    std::function<void()> whileOpen;
    int open = 0;          // held dialogs open now
    int closedByOwner = 0; // held dialogs closed because their owner went

    DialogAnswer run(const DialogRequest& request, QObject& owner) override {
        requests.append(request);
        if (!held)
            return answers.isEmpty() ? closed(request) : answers.takeFirst();

        QEventLoop loop;
        std::optional<DialogAnswer> given;
        const QPointer<QObject> asking(&owner);
        QObject::connect(&owner, &QObject::destroyed, &loop, &QEventLoop::quit);
        std::function<void(const DialogAnswer&)> outer = std::exchange(answer_, [&](const DialogAnswer& a) {
            given = a;
            loop.quit();
        });
        ++open;
        if (whileOpen)
            QTimer::singleShot(0, &loop, whileOpen);
        loop.exec();
        --open;
        answer_ = std::move(outer);
        if (!asking) {
            ++closedByOwner;
            return closed(request);
        }
        return given.value_or(closed(request));
    }

    // Answers the innermost held dialog.
    void answer(const DialogAnswer& given) {
        if (answer_)
            answer_(given);
    }

    static DialogAnswer closed(const DialogRequest& request) {
        DialogAnswer closed;
        for (const DialogRequest::CheckBox& box : request.checkBoxes)
            closed.checked.append(box.checked);
        for (const DialogRequest::Field& field : request.fields)
            closed.texts.append(field.text);
        return closed;
    }

private:
    std::function<void(const DialogAnswer&)> answer_;
};
