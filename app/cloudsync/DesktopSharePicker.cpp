/*
 * Shows a popup menu that passes a link, as it is or wrapped in a mail address, to the UrlOpener.
 */
#include "DesktopSharePicker.h"

#include "Translation.h"
#include "UrlOpener.h"

#include <QMenu>
#include <QWidget>

using namespace Qt::StringLiterals;

QUrl DesktopSharePicker::mailLink(const QUrl& link) {
    // Encoded a second time so that the link stays one body value: "?x=1&y=2" becomes
    // "%3Fx%3D1%26y%3D2", and the ampersand cannot start another mail field.
    return QUrl::fromEncoded("mailto:?body=" + QUrl::toPercentEncoding(link.toString(QUrl::FullyEncoded)));
}

void DesktopSharePicker::show(const QUrl& link, QWidget& anchor, const QRect& at) {
    auto* menu = new QMenu(&anchor);
    menu->setObjectName(u"cloudShareMenu"_s);
    // popup returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    UrlOpener* opener = &opener_;
    QAction* browser = menu->addAction(L(u"Открыть в браузере"_s));
    browser->setObjectName(u"cloudShareBrowser"_s);
    QObject::connect(browser, &QAction::triggered, menu, [opener, link] { opener->open(link); });
    QAction* mail = menu->addAction(L(u"Отправить по e-mail"_s));
    mail->setObjectName(u"cloudShareMail"_s);
    QObject::connect(mail, &QAction::triggered, menu, [opener, link] { opener->open(mailLink(link)); });
    menu->popup(anchor.mapToGlobal(at.bottomLeft()));
}
