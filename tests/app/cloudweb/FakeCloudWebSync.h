/*
 * Actions and section changes append a word to one list in call order, so a test can compare the
 * whole list; reading the state leaves no entry.
 */
#pragma once

#include "CloudWebSync.h"

#include <QStringList>

// Records what the bridge asks of the folder sync; its state is whatever the test sets.
class FakeCloudWebSync final : public CloudWebSync {
public:
    void toggle() override { calls.append(QStringLiteral("toggle")); }
    void chooseFolders() override { calls.append(QStringLiteral("choose")); }
    void openFolder() override { calls.append(QStringLiteral("folder")); }
    void syncNow() override { calls.append(QStringLiteral("now")); }
    void togglePause() override { calls.append(QStringLiteral("pause")); }
    QJsonObject state() const override { return syncState; }
    void setSection(const QString& section) override { calls.append(QStringLiteral("section ") + section); }
    // Keeps the latest callback, so a test can report a status change itself by calling
    // `onStatus`, which is empty until then.
    void pageAttached(std::function<void()> status) override {
        calls.append(QStringLiteral("attached"));
        onStatus = std::move(status);
    }

    QStringList calls;
    QJsonObject syncState{{QStringLiteral("enabled"), true}};
    std::function<void()> onStatus;
};
