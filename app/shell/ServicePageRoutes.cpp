/*
 * Picks the heading and key of a tab's portal page; any tab but the films tab gets the account
 * page.
 */
#include "ServicePageRoutes.h"

#include "FrameRoutes.h"
#include "Translation.h"

using namespace Qt::StringLiterals;

ServicePageRoutes::Page ServicePageRoutes::servicePage(qint64 tab) {
    if (tab == FrameRoutes::filmsTab)
        return Page{u"kino"_s, L(u"VelmoraКино"_s), L(u"Фильмы и сериалы"_s)};
    return Page{u"account"_s, L(u"Личный кабинет"_s), L(u"Подписки и платежи"_s)};
}
