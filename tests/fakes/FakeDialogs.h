#pragma once

#include "Dialogs.h"

// Records every dialog asked for and answers from a queue the test fills. With the queue empty, the
// user closes the dialog without a button, leaving check boxes and fields as they were.
class FakeDialogs final : public Dialogs {
public:
    QList<DialogRequest> requests;
    QList<DialogAnswer> answers;

    DialogAnswer run(const DialogRequest& request) override {
        requests.append(request);
        if (!answers.isEmpty())
            return answers.takeFirst();
        DialogAnswer closed;
        for (const DialogRequest::CheckBox& box : request.checkBoxes)
            closed.checked.append(box.checked);
        for (const DialogRequest::Field& field : request.fields)
            closed.texts.append(field.text);
        return closed;
    }
};
