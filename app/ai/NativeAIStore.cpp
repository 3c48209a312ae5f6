// The AI chat store: its portal call with its own failure texts, the chat list, the open chat and the
// question.
#include "NativeAIStore.h"

#include "GuardedPortalCall.h"
#include "JsonFieldReader.h"
#include "TextRules.h"
#include "Translation.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;

const std::array<NativeAIStore::Model, 4> NativeAIStore::models{{
    {u"qwen_35_flash"_s, u"Qwen 3.5 Flash"_s},
    {u"gpt_56_luna"_s, u"GPT-5.6 Luna"_s},
    {u"claude_haiku_55"_s, u"Claude 5.5 Haiku"_s},
    {u"deepseek_v41_flash"_s, u"DeepSeek V4.1 Flash"_s},
}};

namespace {

// A missing key and a value of another type both give an empty string.
QString text(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    return value.isString() ? value.toString() : QString();
}

QJsonArray objects(const QJsonObject& object, const QString& key) {
    return object.value(key).toArray(); // missing or not an array: empty
}

} // namespace

NativeAIStore::NativeAIStore(PortalAccount& account, QObject* parent)
    : ObservableModel(parent)
    , guard_(this, account) {}

// The order of the tests decides the text: a string `message` wins at any status, then 401, then
// the known error codes, then the general text. A 403 with error "no_requests" and no message
// therefore says that the requests have run out. A missing reply is treated as an empty object.
QString NativeAIStore::failureText(int status, const std::optional<QJsonObject>& reply) {
    const QJsonObject object = reply.value_or(QJsonObject());
    const bool success = status >= 200 && status <= 299;
    if (const QJsonValue message = object.value(u"message"); message.isString())
        return message.toString(); // the server's own words, as sent
    if (status == 401)
        return L(u"Войдите в аккаунт ещё раз."_s);
    const QString code = success ? QString() : text(object, u"error"_s);
    if (code == u"no_requests" || code == u"subscription_inactive")
        return L(u"Запросы закончились."_s);
    return L(u"Не удалось получить ответ. Обновите историю перед повторной отправкой."_s);
}

// The arguments are taken by value so that the coroutine frame owns them across the wait.
QCoro::Task<QJsonObject> NativeAIStore::call(AccountGuard guard, QString path, QString method,
                                             std::optional<QJsonObject> body) {
    const PortalResult result =
        co_await guardedPortalCall<AIError>(guard, std::move(path), std::move(method), std::move(body));
    // "ok" is not consulted: a 2xx object is the answer.
    if (result.status >= 200 && result.status <= 299 && result.reply)
        co_return *result.reply;
    throw AIError(failureText(result.status, result.reply));
}

QString NativeAIStore::chatPath(qint64 id) {
    return u"/api/miniapp/chats/"_s + QString::number(id);
}

QString NativeAIStore::modelQuery() const {
    // Keys are letters, digits and underscores, appended as they are; the portal caller's allow-list
    // refuses any other text before it is sent.
    return u"/api/miniapp/chats?model_key="_s + model();
}

QCoro::Task<std::optional<QList<QJsonObject>>> NativeAIStore::fetch(QStringList paths, qint64 rev) {
    // The frame keeps its own copy of the guard, because `guard_` goes away with the store while a
    // request may still be waiting.
    const AccountGuard guard = guard_;
    QList<QJsonObject> replies;
    std::optional<QString> failure;
    try {
        // Requests run one after another, and the first failure ends the loop. The replies
        // therefore match `paths` by position, and a partial list is never returned.
        for (const QString& path : paths) {
            const QJsonObject reply = co_await call(guard, path, u"GET"_s);
            replies.append(reply);
        }
    } catch (const AIError& error) {
        failure = error.text;
    }
    // signedIn() first: it also says the store still exists.
    if (!guard.signedIn() || revision_ != rev)
        co_return std::nullopt;
    // Staleness was tested first, so the failure of an outdated request does not overwrite the
    // note of a newer action.
    if (failure) {
        note.set(*failure);
        co_return std::nullopt;
    }
    co_return replies;
}

void NativeAIStore::noteFailure(const AccountGuard& guard, const QString& text) {
    if (guard.signedIn())
        note.set(text);
}

// True tells the caller to stop. After a sign-out the text is withheld but `busy` is still
// cleared, so the controls do not stay locked. Without a failure `busy` stays set, and the caller
// clears it when its remaining steps are done.
bool NativeAIStore::endedBy(const AccountGuard& guard, const std::optional<QString>& failure) {
    if (!failure)
        return false;
    noteFailure(guard, *failure);
    busy.set(false);
    return true;
}

QCoro::Task<> NativeAIStore::refresh() {
    // The model is remembered because views can write it during the wait without raising the
    // revision; the reply is used only if the model is still the same.
    const QString key = model();
    const QStringList paths{u"/api/miniapp/me"_s, modelQuery()};
    // Passes the current revision without raising it: a refresh does not cancel an open() in
    // progress, but a newChat() or open() started meanwhile makes this reply drop.
    const std::optional<QList<QJsonObject>> replies = co_await fetch(paths, revision_);
    if (!replies || model() != key)
        co_return;
    const QJsonObject& me = replies->at(0);
    const QJsonObject& list = replies->at(1);
    QList<Chat> rows;
    for (const QJsonValue& value : objects(list, u"chats"_s)) {
        const QJsonObject row = value.toObject();
        // A row without a whole id cannot be opened or deleted, so it is skipped. A title that is
        // not a string gets the default name, while an empty string is kept as it is.
        const std::optional<qint64> id = JsonFieldReader::wholeNumber(row.value(u"id"));
        if (!id)
            continue;
        const QJsonValue title = row.value(u"title");
        rows.append({*id, title.isString() ? title.toString() : L(u"Новый чат"_s)});
    }
    chats.set(rows);
    // The balance is read from `models`, under the model's key, as `requests_balance`. No entry
    // for the model clears the text, whereas an entry without a whole number shows 0.
    const QJsonValue entry = me.value(u"models").toObject().value(key);
    if (!entry.isObject()) {
        balance.set({});
        co_return;
    }
    const qint64 left = JsonFieldReader::wholeNumber(entry.toObject().value(u"requests_balance")).value_or(0);
    balance.set(L(u"Осталось запросов: "_s + QString::number(left)));
}

void NativeAIStore::newChat() {
    if (busy())
        return;
    // Makes a history still being loaded arrive too late, so it cannot reopen a chat after the
    // screen was cleared.
    ++revision_;
    selected.set(0);
    messages.set({});
    draft.set({});
    note.set({});
}

QCoro::Task<> NativeAIStore::changeModel() {
    // newChat() has to come first: it raises the revision, and a refresh started before it would
    // have its own reply dropped.
    newChat();
    co_await refresh();
}

QCoro::Task<> NativeAIStore::open(qint64 id) {
    if (busy())
        co_return;
    // Only the latest open counts. If opening chat 5 raises the revision to 8 and chat 6 then
    // raises it to 9, the reply for 5 finds 9 instead of 8 and is dropped.
    const qint64 rev = ++revision_;
    note.set(L(u"Загружаю историю…"_s));
    const QStringList paths{chatPath(id) + u"/messages"_s};
    const std::optional<QList<QJsonObject>> replies = co_await fetch(paths, rev);
    if (!replies)
        co_return;
    QList<Message> loaded;
    for (const QJsonValue& value : objects(replies->front(), u"messages"_s)) {
        const QJsonObject row = value.toObject();
        loaded.append({QUuid::createUuid(), text(row, u"content"_s), text(row, u"role"_s) == u"user"});
    }
    // The selection moves only once the history is here, so a failed load leaves the previous chat
    // and its messages on screen, with the failure text as the note.
    selected.set(id);
    messages.set(loaded);
    draft.set({});
    note.set({});
}

QCoro::Task<> NativeAIStore::deleteChat(Chat chat) {
    if (busy())
        co_return;
    busy.set(true);
    const AccountGuard guard = guard_;
    const QString path = chatPath(chat.id);
    std::optional<QString> failure;
    try {
        co_await call(guard, path, u"DELETE"_s);
    } catch (const AIError& error) {
        failure = error.text;
    }
    // alive() is tested first because endedBy() touches the store's fields.
    if (!guard.alive() || endedBy(guard, failure))
        co_return;
    // Deleting a chat other than the open one leaves the conversation on screen untouched.
    if (selected() == chat.id) {
        selected.set(0);
        messages.set({});
    }
    // `busy` stays set through the refresh, and the store is tested once more because it may go
    // away during that wait too.
    co_await refresh();
    if (guard.alive())
        busy.set(false);
}

QCoro::Task<> NativeAIStore::send() {
    // The question is copied before the first wait, so later edits of the draft do not change what
    // is sent or what is added to the messages.
    const QString question = TextRules::trimmed(draft());
    if (busy() || question.isEmpty())
        co_return;
    const AccountGuard guard = guard_;
    if (!guard.signedIn())
        co_return;
    busy.set(true);
    note.set(L(u"Готовлю ответ…"_s));
    std::optional<QString> failure;
    QString answer;
    try {
        if (selected() == 0) {
            const QString createPath = modelQuery();
            const QJsonObject created = co_await call(guard, createPath, u"POST"_s, QJsonObject());
            const QJsonValue chat = created.value(u"chat");
            const std::optional<qint64> id = JsonFieldReader::wholeNumber(chat.toObject().value(u"id"));
            if (!chat.isObject() || !id)
                throw AIError(L(u"Не удалось создать чат."_s));
            // Stored before the question is sent: if the question then fails, the next send uses
            // this chat instead of creating another.
            selected.set(*id); // call() returned, so the store is alive and its account unchanged
        }
        const QString questionPath = chatPath(selected()) + u"/message"_s;
        const QJsonObject body{{u"message"_s, question}};
        const QJsonObject reply = co_await call(guard, questionPath, u"POST"_s, body);
        const QJsonValue text = reply.value(u"answer");
        if (!text.isString())
            throw AIError(L(u"Ответ прервался. Обновите историю."_s));
        answer = text.toString();
    } catch (const AIError& error) {
        failure = error.text;
    }
    if (!guard.alive() || endedBy(guard, failure))
        co_return;
    // Question and answer are added together once the answer is here, so a failure leaves both the
    // messages and the draft as they were.
    QList<Message> list = messages();
    list.append({QUuid::createUuid(), question, true});
    list.append({QUuid::createUuid(), answer, false});
    messages.set(list);
    draft.set({});
    // Cleared before the refresh, so that a failure text set by the refresh remains visible.
    note.set({});
    co_await refresh();
    if (guard.alive())
        busy.set(false);
}
