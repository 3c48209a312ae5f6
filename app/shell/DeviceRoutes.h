#pragma once

#include "ShellAction.h"
#include "VPNDeviceInventory.h"
#include "VPNOverview.h"

#include <QList>
#include <QString>
#include <optional>

class VelmoraModel;

// What the device panel shows and what its controls do, as plain values of the model's device fields.
namespace DeviceRoutes {

// The model's state the panel reads.
struct Input {
    bool signedIn = false;
    QList<VPNSubscription> subscriptions;
    qint64 selectedSubscriptionID = 0;
    bool subscriptionSelected = false; // the selected id names one of the subscriptions
    bool loading = false;
    bool deleting = false;
    bool removalPending = false;
    std::optional<VPNDeviceStatus> status;
    std::optional<QString> error;
    QString notice;
    QList<VPNDevice> devices;
    bool loadingServers = false;
    bool busy = false;
    bool vpnActive = false;
};

Input inputOf(const VelmoraModel& model);

struct Option {
    qint64 id = 0;
    QString name;
    ShellAction choose;
    friend bool operator==(const Option&, const Option&) = default;
};

struct Row {
    qint64 id = 0;       // the device's, which keys its row
    qsizetype index = 0; // its place in the list, which names its controls
    QString name;        // the portal's, unchanged
    QString detail;
    QString idLine;
    ShellAction remove; // asks for the confirmation first
    bool removeEnabled = false;
    friend bool operator==(const Row&, const Row&) = default;
};

struct Panel {
    enum class Body { SignedOut, NoSubscription, Devices };

    bool refreshShown = false; // with a selected subscription
    bool refreshEnabled = false;
    ShellAction refresh{ShellAction::LoadDevices};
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
    ShellAction activate{ShellAction::ActivateCurrentMac};
    bool confirmRemoval = false; // a device waits for the user's confirmation
    ShellAction confirm{ShellAction::ConfirmDeviceRemoval};
    ShellAction cancel{ShellAction::CancelDeviceRemoval};

    friend bool operator==(const Panel&, const Panel&) = default;
};

Panel panel(const Input& input);

} // namespace DeviceRoutes
