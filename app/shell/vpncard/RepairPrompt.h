#pragma once

#include "ViewDialog.h"

#include <QObject>

class VelmoraModel;

// The confirmation of the system service's repair, shown while the model's `showingRepairConfirmation`
// is true. However it closes, the flag turns false, and only "Восстановить" starts the repair.
class RepairPrompt : public QObject {
    Q_OBJECT
public:
    explicit RepairPrompt(VelmoraModel& model, QObject* parent = nullptr);

    // Called on every redraw: asks when the flag has turned true.
    void follow();

private:
    std::optional<DialogRequest> question() const;

    VelmoraModel& model_;
    ViewDialog dialog_;
};
