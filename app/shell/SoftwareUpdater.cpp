#include "SoftwareUpdater.h"

#include "ExpiryNotice.h"
#include "VelmoraModel.h"
#include "VersionCompare.h"

SettingsUpdater::SettingsUpdater(VelmoraModel& model, UpdateNoticeDelegate& notice,
                                 std::function<void()> showCheck, QObject* parent)
    : SoftwareUpdater(parent)
    , model_(model)
    , notice_(notice)
    , showCheck_(std::move(showCheck)) {}

void SettingsUpdater::start() {
    if (std::exchange(started_, true))
        return;
    connect(&model_, &ObservableModel::changed, this, &SettingsUpdater::settingsChanged);
    settingsChanged();
}

void SettingsUpdater::checkForUpdates() {
    // An earlier outcome must not stand for this check's: the window shows the check as running until
    // the load writes its own line.
    model_.updateCheckStatus.set({});
    model_.loadRemoteSettings(true);
    showCheck_();
}

void SettingsUpdater::settingsChanged() {
    // The model announces a version only when it is newer than the installed one.
    const std::optional<DesktopSettings>& settings = model_.remoteSettings();
    if (model_.updateNotice().isEmpty() || !settings || !settings->latestVersion)
        return;
    const QString version = *settings->latestVersion;
    if (version == reported_ || compareVersions(version, VelmoraModel::installedVersion()) <= 0)
        return;
    reported_ = version;
    notice_.updateFound(version);
}
