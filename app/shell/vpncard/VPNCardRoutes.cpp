/*
 * Turns the model's VPN state into the values the card draws. `inputOf` takes the state and the
 * current time from the model, and `card` works from that `Input`. It fills the power button and
 * status in every case, then either an offer, when no subscription is eligible, or the sections,
 * activation and connect parts. Buttons carry a `ShellAction` as data and nothing is performed
 * here; `connectLocked` decides for both buttons that switch the VPN.
 */
#include "VPNCardRoutes.h"

#include "Clock.h"
#include "IsolatedName.h"
#include "SubscriptionEnd.h"
#include "Translation.h"
#include "VPNConfig.h"
#include "VelmoraModel.h"

#include <QLocale>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace VPNCardRoutes {
namespace {

// The pointer leads into `input.subscriptions` and holds only while that list stands unchanged. It
// is null when the selected id matches no entry, so callers check it.
const VPNSubscription* selected(const Input& input) {
    for (const VPNSubscription& s : input.subscriptions)
        if (s.id == input.selectedSubscriptionID)
            return &s;
    return nullptr;
}

// Null when the chosen server is not in `nodes`; `connectLocked` then refuses to connect and
// `boxes` returns an empty list.
const VPNNode* selectedNode(const Input& input) {
    for (const VPNNode& node : input.nodes)
        if (node.id == input.selectedNodeID)
            return &node;
    return nullptr;
}

ShellAction act(ShellAction::Kind kind, qint64 id = 0, const QString& text = {}) {
    return ShellAction{kind, {}, id, text};
}

// Server names are never translated: the Russian word counts in every interface language.
bool namesReserve(const QString& name) {
    const QString russian = u"резерв"_s;
    for (const QString& word : {russian, L(russian)}) {
        // Both sides are lowered, so "Резерв" in a name matches as well.
        const QString lowerName = QLocale().toLower(name);
        if (lowerName.contains(QLocale().toLower(word)))
            return true;
    }
    return false;
}

std::optional<PaidDays> paidDays(const VPNSubscription& subscription, const QDateTime& now) {
    // No day count means no paid block at all, unlike a count below 1, which says that the
    // subscription has ended.
    const std::optional<qint64> days = SubscriptionEnd::paidDaysLeft(subscription, now);
    if (!days)
        return std::nullopt;
    PaidDays paid;
    paid.text = *days < 1 ? L(u"Подписка закончилась"_s)
                          : L(u"Оплачено ещё "_s + QString::number(*days) + u' ' + dayWord(*days));
    // Three days or fewer is the warning stage: 3 gives "Оплачено ещё 3 дня" in orange, 4 is
    // green, and an ended subscription stays orange.
    const bool soon = *days <= 3;
    paid.symbol = soon ? u"calendar.badge.exclamationmark"_s : u"calendar.badge.checkmark"_s;
    paid.tone = soon ? Tone::Orange : Tone::Green;
    // Sharing is tested first, so the renewal button appears only for one's own subscription near
    // its end. A missing `shared` counts as one's own, a missing `sharedBy` is shown as
    // "владелец".
    if (subscription.shared.value_or(false))
        paid.sharedLine = L(u"👥 Поделился "_s) +
                          (subscription.sharedBy ? isolatedName(*subscription.sharedBy) : L(u"владелец"_s)) +
                          L(u" · продлевает владелец"_s);
    else if (soon)
        paid.renew =
            Button{L(u"Продлить подписку"_s), {}, Tone::Orange, true, act(ShellAction::ShowAccountTab)};
    return paid;
}

QString serverLine(const Input& input) {
    // The first match wins, so a running load or access check hides an error; the error in turn
    // comes before the hints about activation.
    if (input.isLoadingServers)
        return L(u"Загружаем серверы…"_s);
    if (input.activationBusy)
        return L(u"Проверяем доступ…"_s);
    if (input.serverError)
        return L(u"Не удалось загрузить серверы"_s);
    if (input.activationConfirmed)
        return L(u"Серверы ещё не загружены"_s);
    return L(u"Активируйте компьютер для загрузки серверов"_s);
}

QList<Box> boxes(const VPNNode* node) {
    QList<Box> result;
    if (!node)
        return result;
    const bool tunnel = VPNConfig::viaDNSTunnel(*node);
    // A tunnel has its own box below, so the reserve word in its name does not add a second
    // warning. The home box is decided independently and can stand beside either.
    if (!tunnel && namesReserve(node->name))
        result.append(Box{Box::Reserve,
                          L(u"Резервный сервер"_s),
                          u"exclamationmark.triangle"_s,
                          {L(u"Используйте его только в крайнем случае — если основные серверы недоступны. "
                             u"Когда основные снова заработают, переключитесь обратно: так будет быстрее и "
                             u"стабильнее."_s)}});
    if (VPNConfig::isHome(*node))
        result.append(Box{Box::Home,
                          L(u"🇷🇺 Как дома"_s),
                          u"house"_s,
                          {L(u"Российский IP для тех, кто за границей: банки, Госуслуги, Кинопоиск и другие "
                             u"российские сервисы откроются как дома."_s),
                           L(u"• Через этот сервер идёт весь трафик, «Россия напрямую» не используется.\n"
                             u"• Для обычной работы в России выбирайте другие серверы."_s)}});
    if (tunnel)
        result.append(
            Box{Box::DNSTunnel,
                L(u"Vovuz ed ozura"_s),
                u"list.bullet.rectangle"_s,
                {L(u"Запасной канал на время, когда интернет пропускает только разрешённые сайты "
                   u"(например, мобильный интернет или раздача с телефона)."_s),
                 L(u"• Трафик идёт внутри DNS-запросов, поэтому скорость низкая: мессенджеры, почта "
                   u"и простые сайты откроются, видео и звонки — нет.\n"
                   u"• Подключение может занять до минуты.\n"
                   u"• Когда обычный интернет вернётся, выберите другой сервер — так будет быстрее."_s)}});
    return result;
}

Sections sections(const Input& input, const QList<const VPNSubscription*>& eligible) {
    Sections s;
    const VPNSubscription* current = selected(input);
    // With a single eligible subscription there is nothing to pick. `entries` and `choose` are
    // filled together, as the action at a position belongs to the entry at that position.
    if (eligible.size() >= 2) {
        Picker picker;
        for (const VPNSubscription* e : eligible) {
            picker.entries.append({e->id, e->displayName()});
            picker.choose.append(act(ShellAction::ChooseCardSubscription, e->id));
        }
        picker.current = input.selectedSubscriptionID;
        picker.enabled = !(input.vpnActive || input.isBusy || input.isLoadingServers);
        s.subscriptions = picker;
    }
    if (current) {
        // Leaving is offered for a subscription shared by someone else, renaming and sharing for
        // one's own. Renaming carries the plain email, the other two carry the display name.
        if (current->shared.value_or(false))
            s.actions.append(
                Button{L(u"Выйти из подписки"_s), u"rectangle.portrait.and.arrow.right"_s, Tone::Tint, true,
                       act(ShellAction::LeaveSubscription, current->id, current->displayName())});
        else
            s.actions.append(
                {Button{L(u"Переименовать подписку"_s), u"pencil"_s, Tone::Tint, true,
                        act(ShellAction::RenameSubscription, current->id, current->email)},
                 Button{L(u"Поделиться"_s), u"person.2"_s, Tone::Tint, true,
                        act(ShellAction::ShareSubscription, current->id, current->displayName())}});
        // The action needs the subscription's id, so without a selected one there is no reload
        // button.
        s.reload = Button{L(u"Обновить серверы"_s), u"arrow.clockwise"_s, Tone::Tint,
                          !(input.isLoadingServers || input.isBusy || input.vpnActive),
                          act(ShellAction::ReloadServers, current->id)};
    }
    // The list depends on the nodes alone, and a running VPN does not disable it; when there are
    // none, `serverLine` explains why in its place.
    s.listShown = !input.nodes.isEmpty();
    s.listEnabled = !input.isBusy;
    if (!s.listShown) {
        s.serverLine = serverLine(input);
        s.serverLineSymbol = input.serverError ? u"exclamationmark.triangle"_s : u"network"_s;
    }
    s.progress = input.isLoadingServers;
    s.boxes = boxes(selectedNode(input));
    s.serverError = input.serverError;

    for (VPNRoutingMode mode : VPNRoutingMode::allCases()) {
        // `modes` and `chooseMode` run in parallel: the action at a position chooses the mode at
        // that position and carries its raw value as text.
        s.modes.append({mode, mode.title()});
        s.chooseMode.append(act(ShellAction::ChooseRoutingMode, 0, mode.rawValue()));
    }
    s.mode = input.routingMode;
    s.routingEnabled = !(input.vpnActive || input.isBusy);
    s.selectiveOn = input.selectiveOn;
    // The action carries the state to reach, 1 for on and 0 for off, so sending it twice asks for
    // the same state instead of flipping back.
    s.flipSelective = act(ShellAction::SetSelective, input.selectiveOn ? 0 : 1);
    s.selectiveSummary = input.selectiveSummary;
    s.pickServices = Button{L(u"Выбрать…"_s), {}, Tone::Tint, true, act(ShellAction::PickServices)};
    return s;
}

QString footer(const VPNSubscription& subscription) {
    QString text = subscription.email.isEmpty() ? L(u"VPN-подписка"_s) : isolatedName(subscription.email);
    // A missing end, or one below 1 second, leaves the date out. The seconds are multiplied by
    // 1000 because Qt counts milliseconds, and the day shown is that of the local time zone.
    if (const std::optional<double> end = SubscriptionEnd::seconds(subscription.expiresAt); end && *end >= 1)
        text +=
            L(u" · до "_s) + SubscriptionEnd::shortDate(
                                 QDateTime::fromMSecsSinceEpoch(qint64(*end * 1000)).toLocalTime().date());
    return text;
}

} // namespace

bool connectLocked(const Input& input) {
    // The order matters: a busy model locks both directions, then an active VPN can be switched
    // off even under maintenance or without a chosen server. The conditions after that bar only
    // connecting.
    if (input.isBusy)
        return true;
    if (input.vpnActive)
        return false;
    return input.isLoadingServers || input.activationBusy || input.maintenance ||
           !input.activationConfirmed || !selectedNode(input);
}

QString dayWord(qint64 count) {
    // The last two digits go first, since 11 to 14 take "дней" whatever their last digit: 11 and
    // 111 give "дней", while 21 gives "день" and 23 gives "дня".
    const qint64 hundreds = count % 100;
    const qint64 tens = count % 10;
    if (hundreds >= 11 && hundreds <= 14)
        return L(u"дней"_s);
    if (tens == 1)
        return L(u"день"_s);
    if (tens >= 2 && tens <= 4)
        return L(u"дня"_s);
    return L(u"дней"_s);
}

const QStringList& russianRepairMarkers() {
    // These are fragments of message texts that `card` looks for with case counted, so a message
    // reworded without them no longer brings up the repair button.
    static const QStringList markers{u"VPN-служба"_s, u"Системная служба"_s, u"VPN-движок"_s};
    return markers;
}

QStringList repairMarkers(const QStringList& englishFormsOfMarkedTexts) {
    return russianRepairMarkers() + englishFormsOfMarkedTexts;
}

Input inputOf(const VelmoraModel& model) {
    // Built on the first call and reused, so the search for the texts' other forms runs once and
    // not for each card.
    static const QStringList markers = repairMarkers(I18n::formsOfTextsContaining(russianRepairMarkers()));
    Input input;
    input.vpnActive = model.vpnActive();
    input.isBusy = model.isBusy();
    input.vpnMessage = model.vpnMessage();
    input.isLoadingServers = model.isLoadingServers();
    input.activationBusy = model.activationBusy();
    input.activationConfirmed = model.activationConfirmed();
    input.activationStatus = model.activationStatus();
    input.nodes = model.nodes();
    input.selectedNodeID = model.selectedNodeID();
    input.subscriptions = model.subscriptions();
    input.selectedSubscriptionID = model.selectedSubscriptionID();
    // Missing remote settings, or settings without `maintenance`, count as no maintenance.
    input.maintenance = model.remoteSettings() && model.remoteSettings()->maintenance.value_or(false);
    input.serverError = model.serverError();
    input.routingMode = model.routingMode();
    input.selectiveOn = model.selectiveOn();
    input.selectiveSummary = model.selectiveSummary();
    // The time enters here as a plain value, so the days left in `card` follow from the input and
    // can be checked with a fixed date.
    input.now = model.clock().now();
    input.repairMarkers = markers;
    return input;
}

Card card(const Input& input) {
    Card c;
    // Worked out once for `power` and `connect`, which share title, lock and action and differ in
    // tone: with the VPN on the first is green and the second red.
    const bool locked = connectLocked(input);
    const QString toggleTitle = input.vpnActive ? L(u"Отключить VPN"_s) : L(u"Подключить VPN"_s);
    c.power = Button{toggleTitle, input.vpnActive ? u"checkmark.shield.fill"_s : u"power"_s,
                     input.vpnActive ? Tone::Green : Tone::Tint, !locked, act(ShellAction::ToggleVPN)};
    c.status = input.vpnActive ? L(u"VPN включён"_s) : L(u"VPN выключен"_s);
    c.message = input.vpnMessage;

    // These parts follow the selected subscription whether it is eligible or not, so they can
    // stand beside the offer below.
    const VPNSubscription* current = selected(input);
    if (current) {
        c.paid = paidDays(*current, input.now);
        c.footer = footer(*current);
    }

    // Holds pointers into `input.subscriptions`, which is enough because `sections` copies what it
    // needs within this call.
    QList<const VPNSubscription*> eligible;
    for (const VPNSubscription& s : input.subscriptions)
        if (s.isDesktopEligible())
            eligible.append(&s);
    if (eligible.isEmpty()) {
        c.offerText = L(u"Нет активной подписки для компьютера"_s);
        c.offer = Button{L(u"Оформить подписку"_s), {}, Tone::Tint, true, act(ShellAction::ShowAccountTab)};
    } else {
        c.sections = sections(input, eligible);
        c.activationText = input.activationStatus;
        c.activationSymbol = input.activationConfirmed ? u"checkmark.shield.fill"_s : u"lock.shield.fill"_s;
        c.activationTone = input.activationConfirmed ? Tone::Green : Tone::Orange;
        // The button is absent once the activation is confirmed or while the VPN is on; during a
        // load, a check or other work it stays but is disabled.
        if (!input.activationConfirmed && !input.vpnActive)
            c.activate = Button{L(u"Активировать этот компьютер в 3x-ui"_s),
                                {},
                                Tone::Tint,
                                !(input.isLoadingServers || input.activationBusy || input.isBusy),
                                act(ShellAction::ActivateCurrentMac)};
        c.connect = Button{toggleTitle, u"power"_s, input.vpnActive ? Tone::Red : Tone::Tint, !locked,
                           act(ShellAction::ToggleVPN)};
        c.connectProgress = input.isBusy;
        // Empty markers are skipped because `contains` is true for an empty string, which would
        // offer the repair for every message. A match counts only with the VPN off.
        const bool marked =
            std::any_of(input.repairMarkers.begin(), input.repairMarkers.end(),
                        [&](const QString& m) { return !m.isEmpty() && input.vpnMessage.contains(m); });
        if (!input.vpnActive && marked)
            c.repair = Button{
                L(u"Восстановить VPN-службу"_s), {}, Tone::Tint, !input.isBusy, act(ShellAction::AskRepair)};
    }
    c.maintenance = input.maintenance;
    return c;
}

} // namespace VPNCardRoutes
