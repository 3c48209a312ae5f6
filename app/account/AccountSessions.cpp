// Sign-in sessions and security events.
#include "NativeAccountStore.h"
#include "Translation.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

const QString sessionsPath = u"/api/account/sessions"_s;

// Matched against the whole id: a trailing line break fails.
const QRegularExpression& hexId(int digits) {
    static const QRegularExpression session(QRegularExpression::anchoredPattern(u"[0-9a-f]{16}"_s));
    static const QRegularExpression event(QRegularExpression::anchoredPattern(u"[0-9a-f]{32}"_s));
    return digits == 16 ? session : event;
}

} // namespace

QCoro::Task<> NativeAccountStore::loadSessions() {
    const QJsonObject reply = co_await call(sessionsPath, u"GET"_s);
    sessions.set(loginRows(reply, u"sessions"_s, &hexId(16)));
}

QCoro::Task<> NativeAccountStore::endSession(LoginSession session) {
    return run([this, session] { return endSessionSteps(session); });
}

QCoro::Task<> NativeAccountStore::endSessionSteps(LoginSession session) {
    if (session.value.value(u"current") == QJsonValue(true))
        co_return;
    const std::optional<QJsonObject> body = QJsonObject{{u"id"_s, session.id}};
    co_await call(u"/api/account/sessions/end"_s, u"POST"_s, body);
    const QJsonObject reply = co_await call(sessionsPath, u"GET"_s);
    sessions.set(loginRows(reply, u"sessions"_s));
    note.set(L(u"Сеанс завершён."_s));
}

QCoro::Task<> NativeAccountStore::checkLoginEvents() {
    QJsonObject reply;
    try {
        reply = co_await call(u"/api/account/security-events"_s, u"GET"_s);
    } catch (const Failure&) {
        // A background poll: the next one tries again, and nothing is shown meanwhile.
        co_return;
    }
    loginEvents.set(loginRows(reply, u"events"_s, &hexId(32)));
}

QCoro::Task<> NativeAccountStore::readLoginEvent(LoginSession event) {
    return run([this, event] { return readLoginEventSteps(event); });
}

QCoro::Task<> NativeAccountStore::readLoginEventSteps(LoginSession event) {
    const std::optional<QJsonObject> body = QJsonObject{{u"id"_s, event.id}};
    co_await call(u"/api/account/security-events/read"_s, u"POST"_s, body);
    // The list as it stands now: a poll may have replaced it meanwhile.
    QList<LoginSession> rest = loginEvents();
    rest.removeIf([&](const LoginSession& e) { return e.id == event.id; });
    loginEvents.set(rest);
}
