/*
 * Turns the chat store's state into plain values for the chat screen, without changing the store.
 * inputOf() copies the fields that the frame of the screen depends on, and chat() derives titles,
 * rows and enabled flags from that copy alone. Messages and the delete confirmation are built
 * separately from their own arguments. What a row or button does is carried as an AIAction value
 * for the dispatcher to perform.
 */
#include "AIChatRoutes.h"

#include "TextRules.h"
#include "Translation.h"

#include <QHash>

using namespace Qt::StringLiterals;

AIChatRoutes::Input AIChatRoutes::inputOf(const NativeAIStore& store) {
    return {store.model(),   store.chats(), store.draft(),   store.note(),
            store.balance(), store.busy(),  store.selected()};
}

// Built from place, side and content and not from the message's id, which is fresh on every
// reload; an unchanged message thus keeps its key.
QString AIChatRoutes::messageKey(const MessageRow& row) {
    // The content by its hash: a long answer's text would make every key as long. Two contents of one
    // hash at one place only share a widget, which is drawn again all the same.
    return u"%1%2%3"_s.arg(row.index).arg(row.mine ? u'>' : u'<').arg(qHash(row.text));
}

AIChatRoutes::Chat AIChatRoutes::chat(const Input& input) {
    Chat shown;
    shown.title = u"Velmora AI"_s; // the product's name, the same in every language
    shown.modelName = L(u"Модель"_s);
    shown.models = modelOptions(AICall::ChooseModel);
    shown.model = input.model;
    shown.modelEnabled = !input.busy;
    shown.newChatTitle = L(u"＋ Новый чат"_s);
    shown.newChatEnabled = !input.busy;
    for (qsizetype i = 0; i < input.chats.size(); ++i) {
        const NativeAIStore::Chat& row = input.chats.at(i);
        shown.chats.append({row.id, i, row.title, row.id == input.selected, !input.busy,
                            AIAction::of(AICall::OpenChat, row.id),
                            AIAction::of(AICall::AskDeleteChat, row.id)});
    }
    shown.deleteTitle = L(u"Удалить чат"_s);
    shown.balance = input.balance;
    shown.reloadTitle = L(u"Обновить историю"_s);
    shown.reloadEnabled = !input.busy;

    shown.placeholder = L(u"Задайте вопрос. История сохранится в вашем аккаунте."_s);
    shown.note = input.note;
    shown.draftPlaceholder = L(u"Сообщение"_s);
    shown.draftEnabled = !input.busy;
    // Mirrors the test at the start of send(), so a draft of spaces only keeps the button off.
    shown.sendEnabled = !input.busy && !TextRules::trimmed(input.draft).isEmpty();
    shown.sendTip = L(u"Отправить"_s);
    shown.sendName = L(u"Отправить сообщение"_s);
    return shown;
}

QList<AIChatRoutes::MessageRow> AIChatRoutes::messageRows(const QList<NativeAIStore::Message>& messages) {
    QList<MessageRow> rows;
    rows.reserve(messages.size());
    for (qsizetype i = 0; i < messages.size(); ++i)
        rows.append({i, messages.at(i).text, messages.at(i).mine});
    return rows;
}

std::optional<ActionDialog<AIAction>>
AIChatRoutes::deletion(const std::optional<NativeAIStore::Chat>& deleting) {
    if (!deleting)
        return std::nullopt;
    ActionDialog<AIAction> dialog;
    dialog.request.message = L(u"Удалить чат?"_s);
    dialog.request.informativeText = L(u"Переписку нельзя будет восстановить."_s);
    // Texts, roles and actions match by position: the first of each is cancel, the second is
    // delete.
    dialog.request.buttons = {L(u"Отмена"_s), L(u"Удалить"_s)};
    dialog.request.roles = {DialogRequest::Role::Cancel, DialogRequest::Role::Destructive};
    dialog.buttons = {AIAction::of(AICall::CancelDelete), AIAction::of(AICall::DeleteChat)};
    // Closing the dialog without a choice counts as cancel, so the chat does not keep waiting for
    // confirmation.
    dialog.dismissed = AIAction::of(AICall::CancelDelete);
    return dialog;
}
