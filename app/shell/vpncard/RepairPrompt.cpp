#include "RepairPrompt.h"

#include "Dialogs.h"
#include "Translation.h"
#include "VelmoraModel.h"

#include <QPointer>
#include <QTimer>

using namespace Qt::StringLiterals;

RepairPrompt::RepairPrompt(VelmoraModel& model, QObject* parent)
    : QObject(parent)
    , model_(model) {}

void RepairPrompt::follow() {
    if (!model_.showingRepairConfirmation() || scheduled_ || open_)
        return;
    scheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        scheduled_ = false;
        if (model_.showingRepairConfirmation() && !open_)
            ask();
    });
}

void RepairPrompt::ask() {
    DialogRequest request;
    request.message = L(u"Восстановить системную службу VelmoraHub?"_s);
    request.informativeText =
        L(u"Компьютер может запросить пароль администратора один раз. Будет переустановлена только "
          u"служба VelmoraHub, без изменений на VDS."_s);
    request.buttons = {L(u"Восстановить"_s), L(u"Отмена"_s)};
    open_ = true;
    QPointer<RepairPrompt> alive(this);
    const DialogAnswer answer = model_.dialogs().run(request);
    if (!alive)
        return;
    open_ = false;
    model_.showingRepairConfirmation.set(false);
    if (answer.button == 0)
        model_.repairVPNService();
}
