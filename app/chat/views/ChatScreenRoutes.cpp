/*
 * Works out the chat screen's frame from a snapshot of the store: the progress mark, the note,
 * which content to show and the tabs in the order of a fixed table.
 */
#include "ChatScreenRoutes.h"

#include "NativeChatStore.h"
#include "Translation.h"

using namespace Qt::StringLiterals;

namespace ChatScreenRoutes {

Input inputOf(const NativeChatStore& store) {
    return Input{store.tab(), store.busy(), store.note(), store.user()};
}

Screen screen(const Input& input) {
    Screen shown;
    shown.progress = input.busy;
    shown.refreshEnabled = !input.busy;
    shown.note = input.note;
    shown.messenger = input.tab == u"messages";
    const std::pair<QString, QString> table[] = {
        {u"feed"_s, L(u"Лента"_s)},         {u"following"_s, L(u"Подписки"_s)},
        {u"search"_s, L(u"Поиск"_s)},       {u"notifications"_s, L(u"Уведомления"_s)},
        {u"messages"_s, L(u"Сообщения"_s)}, {u"profile"_s, L(u"Профиль"_s)},
    };
    for (const auto& [key, title] : table) {
        // A busy store disables the whole tab bar, the selected tab included.
        Tab tab{key, title, input.tab == key, !input.busy, {}};
        // The profile tab always opens the own profile, also after another one was shown.
        if (key == u"profile")
            tab.choose.append(ChatAction::of(ChatCall::SetProfile, input.user));
        // The profile tab ends up with two actions, SetProfile before Navigate; the other tabs
        // have Navigate alone.
        tab.choose.append(ChatAction::of(ChatCall::Navigate, key));
        shown.tabs.append(tab);
    }
    return shown;
}

} // namespace ChatScreenRoutes
