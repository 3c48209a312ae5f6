#pragma once

#include "AccountFeature.h"
#include "AccountGuard.h"
#include "PortalListRow.h"
#include "Published.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QTimeZone>
#include <QUuid>
#include <exception>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class QRegularExpression;
class VelmoraModel;

// The account cabinet of one account generation: sign-in sessions, security events, support tickets,
// subscriptions, payments, plans, protection, traffic, the purchase form and the prepared order. Views
// read the published fields, write the form fields and start the operations without waiting for them;
// outcomes show only in the fields, `note` and `busy`. Every request goes through the model's portal
// call; a reply that arrives after a sign-out or another sign-in changes nothing. Main thread.
class NativeAccountStore : public AccountFeature {
    Q_OBJECT
public:
    // `id` is the row's "id" (a plan's "days").
    using Item = PortalListRow;
    // A sign-in session or a security event, identified by its text id.
    struct LoginSession {
        QString id;
        QJsonObject value;
        bool operator==(const LoginSession&) const = default;
    };
    // An order the user is asked to confirm, at a price the portal must repeat before anything is paid.
    struct Purchase {
        QUuid id;          // fresh per prepared order, so a view tells two orders apart
        qint64 sid = 0;    // subscription; 0 buys a new one
        qint64 days = 0;   // 0 for protection
        qint64 amount = 0; // whole roubles, at least 1
        QString title;
        bool router = false;
        qint64 country = 3; // router country code
        QString kind;       // empty: a VPN order; "a" ad blocking; "s" security
        bool operator==(const Purchase&) const = default;
    };
    // A failed step, with the text for `note`.
    struct Failure : std::exception {
        explicit Failure(QString message)
            : message(std::move(message)) {}
        const char* what() const noexcept override { return "NativeAccountStore::Failure"; }
        QString message;
    };

    explicit NativeAccountStore(VelmoraModel& account, QObject* parent = nullptr);
    ~NativeAccountStore() override;

    Published<QList<LoginSession>> sessions{this, {}};
    Published<QList<LoginSession>> loginEvents{this, {}};
    Published<std::optional<LoginSession>> ending{this, std::nullopt}; // the view's confirmation only
    Published<QList<Item>> supportTickets{this, {}};
    Published<QList<Item>> supportMessages{this, {}}; // oldest first
    Published<qint64> supportTicket{this, 0};         // 0: the ticket list
    Published<QString> replyDraft{this, {}};
    Published<qint64> supportBefore{this, 0}; // older-page cursor; 0 or less: none
    Published<QString> supportTitle{this, {}};
    Published<QList<Item>> subscriptions{this, {}};
    Published<QList<Item>> payments{this, {}};
    Published<QList<Item>> offers{this, {}};
    Published<QList<Item>> protection{this, {}};
    Published<QJsonObject> prices{this, {}}; // "adblock", "security", "upgrade"
    Published<qint64> routerCountry{this, 3};
    Published<QList<Item>> traffic{this, {}};
    Published<QString> section; // "account", "protect", "traffic", "sessions" or "support"
    Published<QString> note{this, {}};
    Published<bool> busy{this, false};
    Published<QString> name{this, {}};
    Published<QString> email{this, {}};
    Published<QString> subject{this, {}};
    Published<QString> message{this, {}};
    Published<std::optional<Purchase>> purchase{this, std::nullopt};
    Published<qint64> selectedSubscription{this, 0}; // 0: buy a new subscription
    Published<qint64> days{this, 30};
    Published<bool> router{this, false};

    // The account generation this store belongs to.
    qint64 generation() const { return guard_.generation(); }

    // ---- JSON readers, shared with the cabinet's views
    // The number under `key` as a whole number: exact for integers, a fraction cut toward zero, values
    // beyond 64 bits held at the nearest end, true and false as 1 and 0; 0 for anything else.
    static qint64 n(const QJsonObject& object, const QString& key);
    // The text under `key`; empty for anything else.
    static QString t(const QJsonObject& object, const QString& key);
    // Whether `key` holds the boolean true; a text "true", a number or null does not count.
    static bool isTrue(const QJsonObject& object, const QString& key);
    // The array of objects under `key` as items, id from "id"; empty unless every element is an object.
    static QList<Item> rows(const QJsonObject& object, const QString& key);
    // An end time for the user: "До " and its local date, the portal's milliseconds read as such; "no end"
    // from 0 and below.
    static QString date(qint64 time, const QTimeZone& zone = QTimeZone::systemTimeZone());
    // Whole roubles: the digits without grouping, then " ₽".
    static QString money(qint64 amount);

    // ---- operations; each returns at once when another one runs (`busy`)
    // Reloads the current section.
    QCoro::Task<> load();
    // Purchases: prices the form into `purchase`; orders a prepared purchase and opens its payment page;
    // switches a bought protection on or off.
    QCoro::Task<> quote();
    QCoro::Task<> pay(Purchase order);
    QCoro::Task<> toggle(Item row);
    // Prepares a protection order ("a" ad blocking, "s" security) for a row of `protection`, when priced
    // and nothing runs.
    void prepareProtection(const Item& row, const QString& kind);
    // Support: opens a ticket (0: back to the list), loads its older page, replies, sends a new ticket.
    QCoro::Task<> openSupport(qint64 id);
    QCoro::Task<> olderSupport();
    QCoro::Task<> replySupport();
    QCoro::Task<> sendSupport();
    // Sign-in sessions and security events.
    QCoro::Task<> endSession(LoginSession session);
    QCoro::Task<> readLoginEvent(LoginSession event);
    // The background poll of security events: ignores `busy` and reports nothing on failure.
    QCoro::Task<> checkLoginEvents() override;

private:
    using Action = std::function<QCoro::Task<>()>;

    // One portal request with the account checks; the reply object, or Failure.
    QCoro::Task<QJsonObject> call(QString path, QString method,
                                  std::optional<QJsonObject> body = std::nullopt);
    // Runs `action` unless one runs; its failure becomes the note while the account is unchanged.
    QCoro::Task<> run(Action action);

    QCoro::Task<> loadSection();
    QCoro::Task<> loadAccount();
    QCoro::Task<> loadProtection();
    QCoro::Task<> loadSessions();
    QCoro::Task<> supportReload();

    QCoro::Task<> quoteSteps();
    QCoro::Task<> paySteps(Purchase order);
    QCoro::Task<> toggleSteps(Item row);
    QCoro::Task<> openSupportSteps(qint64 id);
    QCoro::Task<> olderSupportSteps();
    QCoro::Task<> replySupportSteps();
    QCoro::Task<> sendSupportSteps();
    QCoro::Task<> endSessionSteps(LoginSession session);
    QCoro::Task<> readLoginEventSteps(LoginSession event);

    // The rows of `key` whose "id" is a text that `pattern`, when given, matches as a whole.
    static QList<LoginSession> loginRows(const QJsonObject& object, const QString& key,
                                         const QRegularExpression* pattern = nullptr);
    // `protection` and `prices` from a protection reply.
    void showProtection(const QJsonObject& reply);

    VelmoraModel& account_;
    const AccountGuard guard_;
};
