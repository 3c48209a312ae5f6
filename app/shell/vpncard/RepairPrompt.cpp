/*
 * Puts the model's pending repair question into a dialog and turns the answer into one shell
 * action. `follow` opens the dialog only while the flag is set, `question` builds its content, and
 * `answered` carries the choice out.
 */
#include "RepairPrompt.h"

#include "Translation.h"
#include "VelmoraModel.h"

using namespace Qt::StringLiterals;

RepairPrompt::RepairPrompt(VelmoraModel& model, QObject* parent)
    : QObject(parent)
    , model_(model)
    , dialog_(*this, model.dialogs()) {}

void RepairPrompt::follow() {
    if (!model_.showingRepairConfirmation())
        return;
    dialog_.open([this] { return question(); },
                 [this](const DialogAnswer& answer) {
                     // Button 0 is the first entry of `buttons` in `question`, so reordering that
                     // list would swap repair and cancel; every other value cancels.
                     emit answered(answer.button == 0 ? ShellAction::ConfirmRepair
                                                      : ShellAction::CancelRepair);
                 });
}

std::optional<DialogRequest> RepairPrompt::question() const {
    // Checked again, as the dialog gets this through a callback and the flag may have fallen since
    // `follow` looked.
    if (!model_.showingRepairConfirmation())
        return std::nullopt;
    DialogRequest request;
    request.message = L(u"Восстановить системную службу VelmoraHub?"_s);
    request.informativeText =
        L(u"Компьютер может запросить пароль администратора один раз. Будет переустановлена только "
          u"служба VelmoraHub, без изменений на VDS."_s);
    request.buttons = {L(u"Восстановить"_s), L(u"Отмена"_s)};
    request.roles = {DialogRequest::Role::Accept, DialogRequest::Role::Cancel};
    return request;
}
