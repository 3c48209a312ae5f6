#pragma once

#include <QObject>
#include <QString>
#include <functional>

class UpdateNoticeDelegate;
class VelmoraModel;

// The application's updater: started at launch, it reports each newer version it learns of to the
// update notice, and it runs a check the user asks for.
class SoftwareUpdater : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void start() = 0;
    // A check the user asked for; its outcome is shown to the user.
    virtual void checkForUpdates() = 0;
};

// The updater over the portal's settings document: the versions it announces are the updates, and the
// model's update download fetches them.
class SettingsUpdater final : public SoftwareUpdater {
    Q_OBJECT
public:
    // `showCheck` brings the check window forward.
    SettingsUpdater(VelmoraModel& model, UpdateNoticeDelegate& notice, std::function<void()> showCheck,
                    QObject* parent = nullptr);

    void start() override;
    void checkForUpdates() override;

private:
    void settingsChanged();

    VelmoraModel& model_;
    UpdateNoticeDelegate& notice_;
    std::function<void()> showCheck_;
    QString reported_; // the version last reported, so each is reported once per run
    bool started_ = false;
};
