#pragma once

#include <QObject>

class VelmoraModel;

// The confirmation of the system service's repair, shown while the model's `showingRepairConfirmation`
// is true. It opens on a later turn of the event loop, never inside a redraw; however it closes, the
// flag turns false, and only "Восстановить" starts the repair.
class RepairPrompt : public QObject {
    Q_OBJECT
public:
    explicit RepairPrompt(VelmoraModel& model, QObject* parent = nullptr);

    // Called on every redraw: schedules the dialog when the flag has turned true.
    void follow();

private:
    void ask();

    VelmoraModel& model_;
    bool scheduled_ = false;
    bool open_ = false;
};
