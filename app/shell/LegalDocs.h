#pragma once

#include "MenuRow.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <QVariant>

class QMenu;
class QWidget;
class UrlOpener;

// The legal and account pages of the portal, opened in the default browser from the Help menu and from
// the documents card's pop-up menu.
namespace LegalDocs {

struct Item {
    QString title;
    QUrl url;
};

// The five pages in order, titles translated.
QList<Item> items();

// The rows of the menu: the four documents, a separator, then the account deletion page.
QList<MenuRow> menuRows();

// A chosen legal item: opens its represented object when that is an address; anything else is ignored.
void open(const QVariant& represented, UrlOpener& urls);

// Fills `menu` with the rows; each action carries its page as its data and opens it when chosen.
void fill(QMenu& menu, UrlOpener& urls);

// Pops the menu up at the pointer, or at `control` where the desktop does not tell where the pointer
// is (Wayland).
void popUp(QWidget& control, UrlOpener& urls);

} // namespace LegalDocs
