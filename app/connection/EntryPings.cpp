// Entry latencies and the choice of services for selective routing.
#include "Dialogs.h"
#include "EntryPick.h"
#include "OnWorker.h"
#include "SelectiveServices.h"
#include "SelectiveSettings.h"
#include "Translation.h"
#include "VPNControl.h"
#include "VelmoraModel.h"

using namespace Qt::StringLiterals;

namespace {

// Room for each preset's check box, and for the label and field below them.
constexpr int accessoryWidth = 360;
constexpr int rowHeight = 24;
constexpr int accessoryExtraHeight = 70;
const QSize ownSitesFieldSize(340, 24);

} // namespace

void VelmoraModel::measureEntries(std::function<void(bool measured)> done) {
    VPNControl& vpn = services_.vpn;
    EntryPick& entries = services_.entries;
    // With the engine running the handshakes would go through the tunnel and time it instead.
    QCoro::connect(onWorker([&vpn, &entries] {
                       if (vpn.isRunning())
                           return false;
                       entries.measure();
                       return true;
                   }),
                   this, std::move(done));
}

void VelmoraModel::remeasurePings() {
    if (vpnActive() || pingBusy())
        return;
    pingBusy.set(true);
    // The views read the latencies again even when nothing was measured.
    measureEntries([this](bool) {
        pingBusy.set(false);
        pingTick.set(pingTick() + 1);
    });
}

void VelmoraModel::pickServices() {
    SelectiveSettings settings(services_.defaults);
    const QStringList names = SelectiveServices::names();
    const QList<qint64> chosen = settings.presets();

    DialogRequest request;
    request.message = L(u"Какие сервисы пускать через VPN"_s);
    request.informativeText =
        L(u"Через VPN пойдут только отмеченные сервисы и ваши сайты, всё остальное напрямую."_s);
    request.buttons = {L(u"Сохранить"_s), L(u"Отмена"_s)};
    request.roles = {DialogRequest::Role::Accept, DialogRequest::Role::Cancel};
    for (qsizetype i = 0; i < names.size(); ++i)
        request.checkBoxes.append({names[i], chosen.contains(i)});
    request.fields.append({L(u"Свои сайты — через запятую (поддомены подхватятся сами):"_s),
                           SelectiveServices::clean(settings.own()).join(u", "_s),
                           u"example.com, mysite.ru"_s, false, ownSitesFieldSize});
    request.accessorySize = QSize(accessoryWidth, int(names.size()) * rowHeight + accessoryExtraHeight);

    const DialogAnswer answer = services_.dialogs.run(request, *this);
    if (answer.button != 0)
        return;
    QList<qint64> ticked;
    for (qsizetype i = 0; i < answer.checked.size() && i < names.size(); ++i)
        if (answer.checked[i])
            ticked.append(i);
    settings.setPresets(ticked);
    // Stored one host a line; the field shows the same list joined with commas.
    settings.setOwn(SelectiveServices::clean(answer.texts.value(0)).join(u'\n'));
    selectiveSummary.set(settings.summary());
    if (vpnActive())
        vpnMessage.set(L(u"Переподключите VPN, чтобы изменение применилось."_s));
}
