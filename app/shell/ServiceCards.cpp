/*
 * Builds the home grid's cards as plain values. cards() picks the cards from the settings and the
 * router flag, in grid order, and has actions() turn a card's code into the actions of its click.
 * No state is kept between calls, so a changed setting takes effect by building the list again.
 */
#include "ServiceCards.h"

#include "FrameRoutes.h"
#include "RowGrid.h"
#include "Translation.h"

using namespace Qt::StringLiterals;

namespace ServiceCards {

QList<ShellAction> actions(int code) {
    const auto select = [](qint64 tab) { return ShellAction::selectTab(tab); };
    const auto section = [](const QString& name) {
        return ShellAction::withText(ShellAction::AccountSection, name);
    };
    const auto option = [](const QString& name) {
        return ShellAction::withText(ShellAction::OpenOption, name);
    };
    switch (code) {
    case 4:
        return {ShellAction{ShellAction::OpenDevices}};
    // The section first, so the cabinet opens on it.
    case 5:
        return {section(u"support"_s), select(FrameRoutes::accountTab)};
    case 6:
        return {section(u"protect"_s), select(FrameRoutes::accountTab)};
    case 7:
        return {option(u"connect"_s)};
    case 8:
        return {option(u"traffic"_s)};
    case 9:
        return {option(u"keenetic"_s)};
    case 10:
        return {ShellAction{ShellAction::LegalDocuments}};
    default:
        // A code without its own case is taken as a tab number: codes 1, 2 and 3 select tabs 1, 2
        // and 3. A new card needs a case above unless its code is the tab it opens.
        return {select(code)};
    }
}

QList<Card> cards(const std::optional<DesktopSettings>& settings, bool hasRouter) {
    // The detail is translated here but the title is not, so callers wrap a title in L()
    // themselves or pass a name as it stands.
    const auto card = [](QString title, const QString& symbol, const QString& detail, int code) {
        return Card{std::move(title), symbol, L(detail), code, actions(code)};
    };
    QList<Card> shown;
    // Only an explicit false hides the card; missing settings or an unset flag show it.
    if (!settings || settings->showAi.value_or(true))
        shown << card(u"Velmora AI"_s, u"sparkles"_s, u"ИИ-помощник"_s, 2);
    if (!settings || settings->showKino.value_or(true))
        shown << card(L(u"VelmoraКино"_s), u"play.rectangle.fill"_s, u"Каталог фильмов"_s, 3);
    shown << card(L(u"Устройства"_s), u"desktopcomputer"_s, u"Лимит и удаление"_s, 4)
          << card(L(u"Мой кабинет"_s), u"person.crop.circle"_s, u"Подписка и оплата"_s, 1)
          << card(L(u"Защита"_s), u"shield.lefthalf.filled"_s, u"Без рекламы"_s, 6)
          << card(L(u"QR-код"_s), u"qrcode"_s, u"Другое устройство"_s, 7)
          << card(L(u"Трафик"_s), u"chart.bar.fill"_s, u"День, неделя, месяц"_s, 8);
    if (hasRouter)
        shown << card(u"Keenetic"_s, u"wifi.router"_s, u"Маршруты роутера"_s, 9);
    shown << card(L(u"Поддержка"_s), u"questionmark.bubble"_s, u"Написать нам"_s, 5)
          << card(L(u"Документы"_s), u"doc.text"_s, u"Политика, оферта, удаление"_s, 10);
    return shown;
}

int columns(int width) {
    return RowGrid::columns(width, minimumTileWidth, spacing);
}

} // namespace ServiceCards
