#pragma once

#include "ShellAction.h"
#include "ViewDialog.h"

#include <QObject>

class VelmoraModel;

// The confirmation of the system service's repair, shown while the model's `showingRepairConfirmation`
// is true. However it closes, it hands on what the answer does: "Восстановить" the repair, anything else
// only the confirmation's end.
class RepairPrompt : public QObject {
    Q_OBJECT
public:
    explicit RepairPrompt(VelmoraModel& model, QObject* parent = nullptr);

    // Called on every redraw: asks when the flag has turned true.
    void follow();

signals:
    void answered(const ShellAction& action);

private:
    std::optional<DialogRequest> question() const;

    VelmoraModel& model_;
    ViewDialog dialog_;
};
