/*
 * Describes the hub's section picker and names the view below it, from the current section key and
 * the extras store's busy flag. Each segment carries a ChooseSection action with its own key.
 */
#include "AIHubRoutes.h"

#include "NativeAIHubState.h"
#include "Translation.h"

using namespace Qt::StringLiterals;

AIHubRoutes::Input AIHubRoutes::inputOf(NativeAIHubState& hub) {
    return {hub.section(), hub.extras().busy()};
}

AIHubRoutes::Hub AIHubRoutes::hub(const Input& input) {
    Hub shown;
    shown.pickerName = u"Velmora AI"_s; // the product's name, the same in every language
    // The order here is the order of the segments. AIDispatcher::chooseSection() tests for
    // "memory" and "purchase", so those keys must change together with it.
    const std::pair<QString, QString> sections[] = {{u"chat"_s, L(u"Диалоги"_s)},
                                                    {u"images"_s, L(u"Изображения"_s)},
                                                    {u"videos"_s, L(u"Видео"_s)},
                                                    {u"memory"_s, L(u"Память"_s)},
                                                    {u"purchase"_s, L(u"Запросы"_s)}};
    // Stands unless a key matches: "videos" shows "videos", while an unknown "x" stays in `chosen`
    // and shows "chat".
    shown.view = u"chat"_s;
    for (const auto& [key, title] : sections) {
        shown.segments.append({key, title, AIAction::of(AICall::ChooseSection, key)});
        if (key == input.section)
            shown.view = key;
    }
    shown.chosen = input.section;
    // A memory or payment operation holds the whole picker, the other sections too.
    shown.pickerEnabled = !input.extrasBusy;
    return shown;
}
