/*
 * Builds the model's starting state from the stored user settings and keeps the account generation
 * in step with work that belongs to one account. At construction the published fields take stored
 * or default values, then observers write later changes of routing, ping choice and selective mode
 * back to the store. Raising the generation leads to the hook that forgets the user id, stops the
 * overview repeat and cancels the registered downloads.
 */
#include "VelmoraModel.h"

#include "Clock.h"
#include "CookieStore.h"
#include "HttpTransport.h"
#include "ModelKeys.h"
#include "NativeMediaRedirects.h"
#include "SelectiveSettings.h"
#include "Translation.h"
#include "UserDefaults.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace {

// Earlier than any real time, so nothing is ever skipped as too recent on the first run.
QDateTime distantPast() {
    return QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
}

} // namespace

// The initialisers read the parameter `services`, because `services_` is declared after the
// published fields and is not yet constructed when they are. A routing mode that is missing or not
// recognised falls back to smart.
VelmoraModel::VelmoraModel(ModelServices services, QObject* parent)
    : PortalAccount(parent)
    , note(this, L(u"Для доступа к подпискам войдите через Telegram."_s))
    , serverStatus(this, L(u"Выберите подписку, чтобы получить серверы."_s))
    , pickByPing(this, services.defaults.boolValue(ModelKeys::pickByPing).value_or(false))
    , activationStatus(this, L(u"Проверяем регистрацию этого компьютера в 3x-ui…"_s))
    , selectiveOn(this, SelectiveSettings(services.defaults).on())
    , selectiveSummary(this, SelectiveSettings(services.defaults).summary())
    , routingMode(this, VPNRoutingMode::fromRawValue(
                            services.defaults.stringValue(ModelKeys::routingMode).value_or(QString()))
                            .value_or(VPNRoutingMode::smart))
    , vpnMessage(this, L(u"VPN отключён"_s))
    , loginStatus(this, L(u"Нажмите «Войти через Telegram», затем подтвердите запрос в боте."_s))
    , accountEmail(this, services.defaults.stringValue(ModelKeys::accountEmail).value_or(QString()))
    , services_(services)
    , lastSettingsRefresh_(distantPast())
    , activationAttemptDate_(distantPast())
    , nativeMediaRedirects_(std::make_shared<NativeMediaRedirects>()) {
    // Observers are attached after the initial values, so nothing read at start is written back.
    selectiveOn.setObserver([this](const bool&) {
        // Only the stored setting changes here; a running connection keeps its routing until the
        // user reconnects, hence the message.
        SelectiveSettings(services_.defaults).setOn(selectiveOn());
        if (vpnActive())
            vpnMessage.set(L(u"Переподключите VPN, чтобы изменение применилось."_s));
    });
    routingMode.setObserver([this](const VPNRoutingMode&) {
        services_.defaults.setString(ModelKeys::routingMode, routingMode().rawValue());
    });
    pickByPing.setObserver(
        [this](const bool&) { services_.defaults.setBool(ModelKeys::pickByPing, pickByPing()); });
    promoCode.setObserver([this](const QString& previous) {
        if (promoCode() == previous)
            return;
        // The offered choices belong to the code that was checked, so a different text drops them,
        // while setting the same text again keeps them.
        promoChoices.set({});
        promoChecked_.clear();
    });
}

VelmoraModel::~VelmoraModel() = default;

QString VelmoraModel::installedVersion() {
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? u"1.2.2"_s : version;
}

void VelmoraModel::raiseAuthGeneration() {
    setAuthGeneration(nativeAccountGeneration() + 1);
}

void VelmoraModel::authGenerationAssigned() {
    accountUserID.set(0); // unknown until the new session's overview
    stopOverviewRetry();  // the new session's own overview follows
    // Downloads of the previous account must not finish into the new one.
    const QHash<QUuid, TaskHandle> transfers = std::exchange(nativeTransfers_, {});
    // The member table is already empty here, so a cancellation that ends in removeNativeTransfer
    // cannot alter the table being walked.
    for (const TaskHandle& transfer : transfers)
        transfer.cancel();
}

void VelmoraModel::addNativeTransfer(const QUuid& id, TaskHandle handle) {
    nativeTransfers_.insert(id, std::move(handle));
}

void VelmoraModel::removeNativeTransfer(const QUuid& id) {
    // An id that is no longer listed, as after a generation change, is ignored.
    nativeTransfers_.remove(id);
}
