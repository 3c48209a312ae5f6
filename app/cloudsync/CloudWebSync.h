#pragma once

#include <QJsonObject>
#include <QString>
#include <functional>

class CloudSummary;
class CloudSync;

// What the cloud web app's bridge drives and shows of the folder sync and the cloud summary.
class CloudWebSync {
public:
    virtual ~CloudWebSync() = default;

    virtual void toggle() = 0;
    virtual void chooseFolders() = 0;
    virtual void openFolder() = 0;
    virtual void syncNow() = 0;
    virtual void togglePause() = 0;
    // The state the page holds as `VelmoraApp.sync`: "enabled", "paused", "status", "folder" (the
    // folder's name) and "excluded" (how many paths).
    virtual QJsonObject state() const = 0;
    virtual void setSection(const QString& section) = 0;
    // A cloud page joined: the one-time import, `onStatus` for every status line, then the start.
    virtual void pageAttached(std::function<void()> onStatus) = 0;
};

// The application's folder sync and cloud summary.
class CloudSyncOfWeb final : public CloudWebSync {
public:
    CloudSyncOfWeb(CloudSync& sync, CloudSummary& summary)
        : sync_(sync)
        , summary_(summary) {}

    void toggle() override;
    void chooseFolders() override;
    void openFolder() override;
    void syncNow() override;
    void togglePause() override;
    QJsonObject state() const override;
    void setSection(const QString& section) override;
    void pageAttached(std::function<void()> onStatus) override;

private:
    CloudSync& sync_;
    CloudSummary& summary_;
};
