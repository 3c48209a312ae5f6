#include "NativeChatStore.h"

#include "ChatCryptoFailure.h"
#include "ChatFailure.h"
#include "FileFailure.h"
#include "NetError.h"
#include "NetErrorText.h"
#include "PortalAccount.h"
#include "Translation.h"

#include <QPointer>

namespace {

QString accountChangedText() {
    return L(QStringLiteral("Аккаунт изменился. Откройте VelmoraChat заново."));
}

} // namespace

NativeChatStore::NativeChatStore(PortalAccount& account, ChatServices services, QObject* parent)
    : ChatFeature(parent)
    , account_(account)
    , generation_(account.nativeAccountGeneration())
    , services_(std::move(services))
    , vault_(std::make_shared<ChatVault>(services_.secrets, services_.vaultRoot)) {}

NativeChatStore::~NativeChatStore() {
    // The live connection ends with the store; its loop notices the store is gone.
    if (liveSocket_)
        liveSocket_->close(1001);
}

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
