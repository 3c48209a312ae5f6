#include "AIDispatcher.h"

#include "NativeAIHubState.h"

#include <QPointer>
#include <algorithm>
#include <qcoro/qcorotask.h>

using namespace Qt::StringLiterals;

namespace {

// The operation runs to its end on its own; nothing follows it once the store is gone.
void start(QCoro::Task<> task, QObject& store) {
    QCoro::connect(std::move(task), &store, [] {});
}

// "Обновить историю": the open chat's messages again, then the list; it stops when the store goes.
QCoro::Task<> reloadHistory(QPointer<NativeAIStore> store) {
    if (!store)
        co_return;
    if (const qint64 selected = store->selected(); selected > 0) {
        co_await store->open(selected);
        if (!store)
            co_return;
    }
    co_await store->refresh();
}

} // namespace

void AIDispatcher::chooseSection(NativeAIHubState& hub, const QString& key) {
    // The extras view made for this section reads the extras store's section from its first showing.
    if (key == u"memory" || key == u"purchase")
        hub.extras().section.set(key);
    hub.section.set(key);
}

void AIDispatcher::perform(NativeAIStore& chat, const AIAction& action) {
    switch (action.kind) {
    case AICall::Refresh:
        return start(chat.refresh(), chat);
    case AICall::ChooseModel:
        return chat.model.set(action.text);
    case AICall::ChangeModel:
        return start(chat.changeModel(), chat);
    case AICall::NewChat:
        return chat.newChat();
    case AICall::OpenChat:
        return start(chat.open(action.number), chat);
    case AICall::AskDeleteChat: {
        const QList<NativeAIStore::Chat>& chats = chat.chats();
        const auto found = std::ranges::find(chats, action.number, &NativeAIStore::Chat::id);
        if (found != chats.end())
            chat.deleting.set(*found);
        return;
    }
    case AICall::DeleteChat: {
        const std::optional<NativeAIStore::Chat> waiting = chat.deleting();
        if (waiting)
            start(chat.deleteChat(*waiting), chat);
        // At once, while the deletion runs.
        return chat.deleting.set(std::nullopt);
    }
    case AICall::CancelDelete:
        return chat.deleting.set(std::nullopt);
    case AICall::ReloadHistory:
        return start(reloadHistory(&chat), chat);
    case AICall::Send:
        return start(chat.send(), chat);
    default:
        return; // the shell's, the hub's and the sections' own views'
    }
}
