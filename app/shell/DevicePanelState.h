#pragma once

#include "ShellAction.h"

#include <QList>
#include <QString>
#include <optional>

class VelmoraModel;

// What the device panel shows, as a plain value of the model's device fields.
struct DevicePanelState {
    enum class Body { SignedOut, NoSubscription, Devices };
    struct Option {
        qint64 id = 0;
        QString name;
        friend bool operator==(const Option&, const Option&) = default;
    };
    struct Row {
        QString name; // the portal's, unchanged
        QString detail;
        QString idLine;
        friend bool operator==(const Row&, const Row&) = default;
    };

    bool refreshShown = false; // with a selected subscription
    bool refreshEnabled = false;
    Body body = Body::SignedOut;
    QList<Option> subscriptions; // the picker's options, in the model's order
    qint64 selectedID = 0;
    QString slotLine;
    bool slotCounted = false; // the counters are known: the line is a headline, else a secondary note
    bool progress = false;
    std::optional<QString> error;
    QString notice; // shown when not empty
    bool emptyNote = false;
    QList<Row> rows;
    bool removeEnabled = false;
    bool activateShown = false;
    bool activateEnabled = false;
    bool confirmRemoval = false; // a device waits for the user's confirmation

    friend bool operator==(const DevicePanelState&, const DevicePanelState&) = default;
};

DevicePanelState devicePanelState(const VelmoraModel& model);

namespace DevicePanelActions {
inline const ShellAction refresh{ShellAction::LoadDevices, {}};
inline const ShellAction activate{ShellAction::ActivateCurrentMac, {}};
inline const ShellAction confirm{ShellAction::ConfirmDeviceRemoval, {}};
inline const ShellAction cancel{ShellAction::CancelDeviceRemoval, {}};
inline ShellAction choose(qint64 subscription) {
    return ShellAction{ShellAction::ChooseSubscription, {}, subscription};
}
inline ShellAction askRemoval(qsizetype row) {
    return ShellAction{ShellAction::AskDeviceRemoval, {}, row};
}
} // namespace DevicePanelActions
