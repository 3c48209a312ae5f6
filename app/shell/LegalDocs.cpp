/*
 * Builds the legal and account pages as menu entries that open in the browser. Data goes one way:
 * items pairs titles with addresses, menuRows names them and adds the separator, fill makes
 * actions of the rows, and popUp shows a menu filled so. A chosen action passes its stored address
 * to open.
 */
#include "LegalDocs.h"

#include "Service.h"
#include "Translation.h"
#include "UrlOpener.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QWidget>

using namespace Qt::StringLiterals;

QList<LegalDocs::Item> LegalDocs::items() {
    // Holds the titles untranslated; L runs on each call of items.
    static const QList<std::pair<QString, QString>> pages{
        {u"Политика конфиденциальности"_s, u"/privacy"_s},
        {u"Согласие на обработку персональных данных"_s, u"/soglasie"_s},
        {u"Оферта"_s, u"/offer"_s},
        {u"Возврат и отмена"_s, u"/refund"_s},
        {u"Удалить аккаунт…"_s, u"/account"_s},
    };
    QList<Item> list;
    for (const auto& [title, path] : pages) {
        QUrl url = Service::base();
        // Replaces whatever path the base address has, rather than adding to it.
        url.setPath(path);
        Q_ASSERT(url.isValid());
        list << Item{L(title), url};
    }
    return list;
}

QList<MenuRow> LegalDocs::menuRows() {
    const QList<Item> all = items();
    QList<MenuRow> rows;
    for (qsizetype i = 0; i < all.size(); ++i) {
        // With five items the separator precedes i = 4, and the names still run legal1 to legal5
        // without a gap.
        if (i == all.size() - 1) // account deletion stands apart from the documents
            rows << MenuRow{MenuRow::Separator, {}, {}, true, {}};
        rows << MenuRow{MenuRow::Button, u"legal%1"_s.arg(i + 1), menuText(all[i].title), true,
                        ShellAction{ShellAction::OpenURL, all[i].url}};
    }
    return rows;
}

void LegalDocs::open(const QVariant& represented, UrlOpener& urls) {
    // The type must be QUrl itself: a string holding an address is ignored.
    if (represented.metaType() == QMetaType::fromType<QUrl>())
        urls.open(represented.toUrl()); // the browser's answer changes nothing here
}

void LegalDocs::fill(QMenu& menu, UrlOpener& urls) {
    for (const MenuRow& row : menuRows()) {
        if (row.type == MenuRow::Separator) {
            menu.addSeparator();
            continue;
        }
        QAction* action = menu.addAction(row.text);
        action->setObjectName(row.name);
        action->setData(row.action.url);
        // urls is held by reference and must outlive the menu, whose end also ends the connection.
        QObject::connect(action, &QAction::triggered, &menu, [action, &urls] { open(action->data(), urls); });
    }
}

void LegalDocs::popUp(QWidget& control, UrlOpener& urls) {
    auto* menu = new QMenu(&control);
    // popup returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    fill(*menu, urls);
    const bool pointerKnown = !QGuiApplication::platformName().startsWith(u"wayland"_s);
    menu->popup(pointerKnown ? QCursor::pos() : control.mapToGlobal(QPoint(0, control.height())));
}
