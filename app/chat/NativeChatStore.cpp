#include "NativeChatStore.h"

#include "ChatCryptoFailure.h"
#include "ChatFailure.h"
#include "FileFailure.h"
#include "NetError.h"
#include "NetErrorText.h"
#include "PortalAccount.h"
#include "Translation.h"

#include <QJsonArray>
#include <QPointer>
#include <cmath>

namespace {

QString accountChangedText() {
    return L(QStringLiteral("Аккаунт изменился. Откройте VelmoraChat заново."));
}

} // namespace

NativeChatStore::NativeChatStore(PortalAccount& account, ChatServices services, QObject* parent)
    : ObservableModel(parent)
    , account_(account)
    , generation_(account.nativeAccountGeneration())
    , services_(std::move(services))
    , vault_(std::make_shared<ChatVault>(services_.secrets, services_.vaultRoot)) {}

NativeChatStore::~NativeChatStore() = default;

bool NativeChatStore::accountHolds() const {
    return account_.isAuthenticated() && account_.nativeAccountGeneration() == generation_;
}

AccountGuard NativeChatStore::accountGuard() const {
    if (!accountHolds())
        throw ChatFailure(401, accountChangedText());
    return AccountGuard(const_cast<NativeChatStore*>(this), account_);
}

void NativeChatStore::requireAccount(const AccountGuard& guard) {
    if (!guard.signedIn())
        throw ChatFailure(401, accountChangedText());
}

QString NativeChatStore::failureText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const ChatFailure& failure) {
        return failure.text;
    } catch (const NetFailure& failure) {
        return netErrorText(failure.error);
    } catch (const ChatCryptoFailure&) {
        return ChatCryptoFailure::text();
    } catch (const FileFailure& failure) {
        return failure.text;
    } catch (const std::exception& other) {
        return QString::fromLocal8Bit(other.what());
    }
}

QCoro::Task<> NativeChatStore::perform(std::function<QCoro::Task<>()> action) {
    if (busy())
        co_return;
    busy.set(true);
    QPointer<NativeChatStore> self(this);
    PortalAccount* account = &account_;
    const qint64 generation = generation_;
    std::exception_ptr failure;
    try {
        co_await action();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // A store of an account that another sign-in replaced keeps quiet; a signed-out one says so.
    if (failure && !(account->isAuthenticated() && account->nativeAccountGeneration() != generation))
        note.set(failureText(failure));
    busy.set(false);
}

QString NativeChatStore::text(const QJsonObject& object, const QString& key, const QString& fallback) {
    const QJsonValue value = object.value(key);
    return value.isString() ? value.toString() : fallback;
}

qint64 NativeChatStore::number(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    if (value.isBool())
        return value.toBool() ? 1 : 0;
    if (value.isDouble()) {
        const double truncated = std::trunc(value.toDouble());
        // Outside the 64-bit range a number has no integer value here.
        if (!std::isfinite(truncated) || truncated < -9223372036854775808.0 ||
            truncated >= 9223372036854775808.0)
            return 0;
        return qint64(truncated);
    }
    if (!value.isString())
        return 0;
    const QString digits = value.toString();
    const qsizetype start = digits.startsWith(u'+') || digits.startsWith(u'-') ? 1 : 0;
    if (digits.size() == start)
        return 0;
    for (qsizetype i = start; i < digits.size(); ++i) {
        if (digits[i] < u'0' || digits[i] > u'9')
            return 0;
    }
    bool ok = false;
    const qint64 parsed = digits.toLongLong(&ok, 10);
    return ok ? parsed : 0;
}

QList<NativeChatStore::Row> NativeChatStore::rows(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    if (!value.isArray())
        return {};
    QList<Row> result;
    for (const QJsonValue& element : value.toArray()) {
        if (!element.isObject())
            return {};
        const QJsonObject entry = element.toObject();
        result.append(Row{number(entry, QStringLiteral("id")), entry});
    }
    return result;
}
