/*
 * Turns the storage reply and the sync flags into the texts, buttons and plan rows of the storage
 * page. page() first runs parse(), which tolerates missing or odd values, then pairs each title
 * with the action its button will hand on. Nothing is kept between calls.
 */
#include "CloudStorageRoutes.h"

#include "Translation.h"

#include <QJsonArray>
#include <QJsonValue>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace CloudStorageRoutes {

namespace {

// A JSON number as a 64-bit whole number, its fraction dropped; 0 for anything else. Out of range
// saturates rather than overflows.
qint64 whole(const QJsonValue& value) {
    if (!value.isDouble())
        return 0;
    const double number = std::trunc(value.toDouble());
    // NaN would fail both range comparisons below and reach the cast, which is undefined for it.
    // An infinite value gives 0 too, not a limit.
    if (!std::isfinite(number))
        return 0;
    // The bound lies just inside the 64-bit limit of about 9.22e18, so the cast below stays
    // defined.
    if (number >= 9.2e18)
        return std::numeric_limits<qint64>::max();
    if (number <= -9.2e18)
        return std::numeric_limits<qint64>::min();
    return qint64(number);
}

// A plan's figure: only a whole number counts.
qint64 wholeOnly(const QJsonValue& value) {
    if (!value.isDouble())
        return 0;
    const double number = value.toDouble();
    // 10.0 gives 10, while 10.5 gives 0, where whole() would have cut it to 10.
    return std::trunc(number) == number ? whole(value) : 0;
}

ShellAction shell(ShellAction::Kind kind) {
    return ShellAction(kind);
}

} // namespace

Info parse(const QJsonObject& info) {
    Info parsed;
    parsed.used = whole(info.value(u"used"_s));
    parsed.quota = whole(info.value(u"quota"_s));
    const QJsonArray plans = info.value(u"plans"_s).toArray();
    for (const QJsonValue& plan : plans) {
        // One entry that is not an object drops the whole list, even the plans already read, but
        // keeps the two figures.
        if (!plan.isObject())
            return {parsed.used, parsed.quota, {}};
        const QJsonObject object = plan.toObject();
        parsed.plans.append({wholeOnly(object.value(u"gb"_s)), wholeOnly(object.value(u"price"_s)), object});
    }
    return parsed;
}

Page page(const Input& input) {
    const Info info = parse(input.info);
    Page shown;
    // The whole line is the key of the translation, as the figures are part of it.
    shown.usage = L(u"Занято: "_s + QString::number(info.used) + u" байт · всего: "_s +
                    QString::number(info.quota) + u" байт"_s);
    shown.syncStatus = input.syncStatus;
    shown.syncButtons = {
        {u"toggleSync"_s,
         input.syncEnabled ? L(u"Отключить синхронизацию"_s) : L(u"Включить синхронизацию"_s),
         CloudAction::ofShell(shell(ShellAction::ToggleSync))},
        {u"openSyncFolder"_s, L(u"Папка на компьютере"_s),
         CloudAction::ofShell(shell(ShellAction::OpenSyncFolder))},
        {u"chooseSyncFolders"_s, L(u"Выбрать папки"_s),
         CloudAction::ofShell(shell(ShellAction::ChooseSyncFolders))},
        {u"toggleSyncPause"_s, input.syncPaused ? L(u"Продолжить"_s) : L(u"Пауза"_s),
         CloudAction::ofShell(shell(ShellAction::ToggleSyncPause))},
    };
    // The busy flag disables the buy button of every plan and leaves the sync buttons alone.
    for (const Plan& plan : info.plans)
        shown.plans.append(
            {L(QString::number(plan.gb) + u" ГБ · "_s + QString::number(plan.price) + u" ₽"_s),
             L(u"Выбрать"_s), CloudAction::buy(plan.plan), !input.busy});
    return shown;
}

} // namespace CloudStorageRoutes
