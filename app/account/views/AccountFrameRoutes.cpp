/*
 * Computes the cabinet's frame in two steps: inputOf() copies the needed fields out of the store
 * and the model, and frame() works from that copy without touching either. One table of sections
 * gives the picker's entries, their order and the page each key opens. While the store is busy,
 * the refresh control and the picker are disabled together.
 */
#include "AccountFrameRoutes.h"

#include "NativeAccountStore.h"
#include "Translation.h"
#include "VelmoraModel.h"

#include <array>

using namespace Qt::StringLiterals;

namespace AccountFrameRoutes {

namespace {

struct Section {
    QString key;
    QString title;
    Page page;
};

const std::array<Section, 5>& sections() {
    static const std::array<Section, 5> table{{
        {u"account"_s, u"Подписки и покупки"_s, Page::Account},
        {u"protect"_s, u"Защита"_s, Page::Protect},
        {u"traffic"_s, u"Трафик"_s, Page::Traffic},
        {u"support"_s, u"Поддержка"_s, Page::Support},
        {u"sessions"_s, u"Входы"_s, Page::Sessions},
    }};
    return table;
}

} // namespace

Input inputOf(const NativeAccountStore& store, const VelmoraModel& model) {
    return {store.section(), store.busy(), store.note(), model.accountName()};
}

Frame frame(const Input& input) {
    Frame shown;
    shown.title = L(u"Кабинет"_s);
    shown.accountName = input.accountName;
    shown.progress = input.busy;
    shown.refreshTitle = L(u"Обновить"_s);
    shown.refreshEnabled = !input.busy;
    shown.pickerName = L(u"Раздел"_s);
    shown.pickerEnabled = !input.busy;
    shown.note = input.note;
    // Keys compare exactly; any other key, the empty one included, shows the account page.
    for (const Section& section : sections()) {
        if (section.key == input.section) {
            // The size is read before this section is appended, so it is the section's own index:
            // for "traffic" two segments stand already and chosen becomes 2.
            shown.chosen = shown.segments.size();
            shown.page = section.page;
        }
        shown.segments.append(
            {section.key, L(section.title), AccountAction::of(AccountCall::ChooseSection, section.key)});
    }
    return shown;
}

} // namespace AccountFrameRoutes
