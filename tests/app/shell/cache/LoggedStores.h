#pragma once

#include "FeatureStoreFactory.h"
#include "NotificationCenter.h"

#include <QList>
#include <QStringList>
#include <algorithm>
#include <coroutine>

// One ordered log of what the stores, their factory and the notification centre were asked to do, and
// the sign-in event checks that the test holds in flight.
struct Journal {
    QStringList log;
    // Read when a check starts; changing it later neither holds nor releases a check already under
    // way.
    bool holdChecks = false;
    QList<std::coroutine_handle<>> heldChecks;

    // Hands over the lines so far and leaves the log empty, so the next call returns only what
    // came after this one.
    QStringList take() { return std::exchange(log, {}); }
    // Empties the list before resuming anything. If a resumed check leads to another held one,
    // that one goes to the fresh list and waits for the next release, and the loop is not
    // disturbed.
    void releaseChecks() {
        for (const std::coroutine_handle<> check : std::exchange(heldChecks, {}))
            check.resume();
    }
    // Counts started checks since the last take(). The space matters: "account1 check" counts,
    // while "account1 checked", written when a held check finishes, does not.
    qsizetype checks() const {
        return std::count_if(log.begin(), log.end(),
                             [](const QString& entry) { return entry.endsWith(u" check"); });
    }
};

// Stores named after their kind and build round ("chat1", "account2"), logging every call.
class LoggedChat final : public ChatFeature {
public:
    LoggedChat(Journal& journal, QString name)
        : journal_(journal)
        , name_(std::move(name)) {}
    void startBackground() override { journal_.log.append(name_ + QStringLiteral(" start")); }
    void stopBackground() override { journal_.log.append(name_ + QStringLiteral(" stop")); }
    // Awaits nothing, so the line, such as "chat1 open 7", is the whole of its work.
    QCoro::Task<> openFromNotification(qint64 chat) override {
        journal_.log.append(name_ + QStringLiteral(" open ") + QString::number(chat));
        co_return;
    }
    void wake() override { journal_.log.append(name_ + QStringLiteral(" wake")); }

private:
    Journal& journal_;
    QString name_;
};

class LoggedPreview final : public AIPreview {
public:
    LoggedPreview(Journal& journal, QString name)
        : journal_(journal)
        , name_(std::move(name)) {}
    void clearPreview() override { journal_.log.append(name_ + QStringLiteral(" clear")); }

private:
    Journal& journal_;
    QString name_;
};

class LoggedAI final : public AIFeature {
public:
    // Each preview gets a longer name, so clearing the pictures of "ai1" logs "ai1 images clear"
    // and can be told apart from the videos.
    LoggedAI(Journal& journal, const QString& name)
        : images_(journal, name + QStringLiteral(" images"))
        , videos_(journal, name + QStringLiteral(" videos")) {}
    AIPreview& images() override { return images_; }
    AIPreview& videos() override { return videos_; }

private:
    LoggedPreview images_;
    LoggedPreview videos_;
};

class LoggedCloud final : public CloudFeature {
public:
    LoggedCloud(Journal& journal, QString name)
        : journal_(journal)
        , name_(std::move(name)) {}
    void cleanupPreview() override { journal_.log.append(name_ + QStringLiteral(" cleanup")); }

private:
    Journal& journal_;
    QString name_;
};

class LoggedAccount final : public AccountFeature {
public:
    LoggedAccount(Journal& journal, QString name)
        : journal_(journal)
        , name_(std::move(name)) {}

    // Touches only the journal once resumed: the store may be gone by then.
    QCoro::Task<> checkLoginEvents() override {
        // Taken into the coroutine's own frame before it can suspend; reading journal_ or name_
        // after the resume would go through a store that may be deleted.
        Journal& journal = journal_;
        const QString name = name_;
        journal.log.append(name + QStringLiteral(" check"));
        if (!journal.holdChecks)
            co_return;
        // With holdChecks set, the log gets "account1 check" at the call and "account1 checked"
        // only after releaseChecks().
        Held held{journal};
        co_await held;
        journal.log.append(name + QStringLiteral(" checked"));
    }

private:
    // An awaitable that always suspends and leaves its handle in the journal, which returns
    // control to the caller with the check still unfinished.
    struct Held {
        Journal& journal;
        bool await_ready() const { return false; }
        void await_suspend(std::coroutine_handle<> handle) { journal.heldChecks.append(handle); }
        void await_resume() const {}
    };

    Journal& journal_;
    QString name_;
};

class LoggedStoreFactory final : public FeatureStoreFactory {
public:
    explicit LoggedStoreFactory(Journal& journal)
        : journal_(journal) {}

    // The only place that raises the round, so the chat has to be built first: the first round
    // gives chat1, ai1, cloud1 and account1, whereas an AI store built before any chat would be
    // ai0.
    std::unique_ptr<ChatFeature> makeChat(PortalAccount&) override {
        ++round_;
        return std::make_unique<LoggedChat>(journal_, built(QStringLiteral("chat")));
    }
    std::unique_ptr<AIFeature> makeAI(PortalAccount&) override {
        return std::make_unique<LoggedAI>(journal_, built(QStringLiteral("ai")));
    }
    std::unique_ptr<CloudFeature> makeCloud(PortalAccount&) override {
        return std::make_unique<LoggedCloud>(journal_, built(QStringLiteral("cloud")));
    }
    std::unique_ptr<AccountFeature> makeAccount(PortalAccount&) override {
        return std::make_unique<LoggedAccount>(journal_, built(QStringLiteral("account")));
    }

private:
    // Logs the build, as in "build cloud2", and returns the name the new store will use for its
    // own lines.
    QString built(const QString& kind) {
        const QString name = kind + QString::number(round_);
        journal_.log.append(QStringLiteral("build ") + name);
        return name;
    }

    Journal& journal_;
    int round_ = 0;
};

// Delivered notifications by identifier; asking for them and removing them are logged.
class LoggedNotifications final : public NotificationCenter {
public:
    explicit LoggedNotifications(Journal& journal)
        : journal_(journal) {}

    QStringList delivered;

    // Grants permission at once, inside the call, and leaves no line in the log.
    void requestAuthorization(std::function<void(bool)> answer) override { answer(true); }
    // Keeps the identifier alone. Adding the same one twice lists it twice, and one removal takes
    // out both.
    void add(const LocalNotification& notification) override { delivered.append(notification.identifier); }
    // Logged before anything is removed and even if nothing matches; an empty list gives "remove
    // []".
    void removeDelivered(const QStringList& identifiers) override {
        journal_.log.append(QStringLiteral("remove [") + identifiers.join(QStringLiteral(", ")) + u']');
        for (const QString& identifier : identifiers)
            delivered.removeAll(identifier);
    }
    QStringList deliveredIdentifiers() const override {
        // Possible in a const method because the journal is held by reference; the question itself
        // becomes part of the order a test can check.
        journal_.log.append(QStringLiteral("delivered"));
        return delivered;
    }

private:
    Journal& journal_;
};
