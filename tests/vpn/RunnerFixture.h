#pragma once

// A VPNRunner against stand-ins: a scripted helper behind the exchange, recorded pauses, a resource
// folder with stand-in executables and rule sets, a temporary system root, and an approver that
// records each install instead of running its script.
#include "EntryPick.h"
#include "FakeClock.h"
#include "HttpTransport.h"
#include "MemoryUserDefaults.h"
#include "NoEntriesCache.h"
#include "SelectiveSettings.h"
#include "SystemPaths.h"
#include "VPNError.h"
#include "VPNRunner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QTemporaryDir>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

// The user text of the VPN error an operation throws; empty when it throws none.
inline QString errorOf(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const VPNError& error) {
        return error.text();
    }
    return {};
}

inline void writeFile(const QString& path, const QByteArray& content, mode_t mode = 0644) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(content);
    file.close();
    ::chmod(QFile::encodeName(path).constData(), mode);
}

// A rule set the install accepts: the format's magic and enough bytes.
inline QByteArray ruleSet(qsizetype size = 120) {
    return QByteArray("SRS").leftJustified(size, 'x');
}

// No entries list: servers go unchanged, and nothing is measured.
inline EntryPick::Settings entrySettings() {
    EntryPick::Settings settings;
    settings.mainHost = QStringLiteral("vpn.test.invalid");
    return settings;
}

class RunnerFixture : public ::testing::Test {
protected:
    RunnerFixture() {
        resources = dir.path() + QStringLiteral("/resources");
        root = dir.path() + QStringLiteral("/root");
        temporary = dir.path() + QStringLiteral("/tmp");
        for (const QString& folder : {resources, root, temporary})
            QDir().mkpath(folder);
        writeFile(resources + QStringLiteral("/VelmoraVPNHelper"), "#!/bin/sh\n", 0755);
        writeFile(resources + QStringLiteral("/sing-box"), "#!/bin/sh\n", 0755);
        writeFile(resources + QStringLiteral("/geosite-ru.srs"), ruleSet());
        writeFile(resources + QStringLiteral("/geoip-ru.srs"), ruleSet());
        approve(0);
    }

    // The approver: records one line per install and exits with `status`, writing `error` to stderr.
    void approve(int status, const QByteArray& error = {}) {
        writeFile(approverPath(),
                  "#!/bin/sh\necho \"$1 $2\" >> '" + QFile::encodeName(dir.path()) +
                      "/installs'\nprintf '%s' '" + error + "' >&2\nexit " + QByteArray::number(status) +
                      "\n",
                  0755);
    }
    QString approverPath() const { return dir.path() + QStringLiteral("/approver"); }
    int installs() const {
        QFile file(dir.path() + QStringLiteral("/installs"));
        return file.open(QIODevice::ReadOnly) ? int(file.readAll().count('\n')) : 0;
    }

    VPNRunnerSystem system() {
        VPNRunnerSystem s;
        s.realUser = 4242;
        s.runsAsRoot = false;
        s.resources = resources;
        s.systemRoot = root;
        s.temporaryFolder = temporary;
        s.approver = approverPath();
        s.exchange = [this](const VPNServiceWire::Command& command, qsizetype replyMax) {
            VPNServiceWire::encode(command); // refuses what the real socket would refuse, before sending
            QMutexLocker lock(&mutex);
            sent.push_back(command);
            maxima.push_back(replyMax);
            return helper(command);
        };
        s.pause = [this](std::chrono::milliseconds duration) {
            QMutexLocker lock(&mutex);
            pauses.push_back(duration.count());
        };
        return s;
    }

    VPNRunner& runner() {
        if (!runner_)
            runner_.emplace(entries, selective, system());
        return *runner_;
    }

    // The helper answers ping with the next of `versions` (the last one repeats); a failed exchange
    // for an empty text. Every other request gets `replies[action]`, "OK" when not given.
    void helperAnswers(std::deque<QString> versions) { pingReplies = std::move(versions); }
    QString helper(const VPNServiceWire::Command& command) {
        const QString action = command.value(QStringLiteral("action"));
        QString reply = QStringLiteral("OK");
        if (action == u"ping") {
            reply = pingReplies.empty() ? QString() : pingReplies.front();
            if (pingReplies.size() > 1)
                pingReplies.pop_front();
        } else if (replies.contains(action)) {
            reply = replies.value(action);
        }
        if (reply.isEmpty())
            throw VPNError::command(QStringLiteral("Не удаётся подключиться к VPN-службе"));
        if (reply.startsWith(u"ERROR "))
            throw VPNError::command(reply.mid(6));
        return reply;
    }

    QStringList actions() const {
        QStringList list;
        for (const VPNServiceWire::Command& command : sent)
            list << command.value(QStringLiteral("action"));
        return list;
    }
    QString unitPath() const {
        return root + QLatin1String(SystemPaths::unitFolder) + u'/' +
               QLatin1String(SystemPaths::helperLabel) + QStringLiteral(".service");
    }

    QTemporaryDir dir;
    QString resources, root, temporary;
    std::deque<QString> pingReplies{QStringLiteral("28")};
    QMap<QString, QString> replies;
    QMutex mutex;
    QList<VPNServiceWire::Command> sent;
    QList<qsizetype> maxima;
    QList<qint64> pauses;

    HttpTransport transport;
    NoEntriesCache cache;
    FakeClock clock;
    EntryPick entries{transport, cache, clock, entrySettings()};
    MemoryUserDefaults defaults;
    SelectiveSettings selective{defaults};
    std::optional<VPNRunner> runner_;
};
