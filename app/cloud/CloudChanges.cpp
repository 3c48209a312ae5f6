// Changes to the cloud: folders, deletion, the trash, share links, uploads and a plan's payment.
#include "Dialogs.h"
#include "FileChooser.h"
#include "NativeCloudStore.h"
#include "Pasteboard.h"
#include "PaymentLink.h"
#include "Translation.h"
#include "UrlOpener.h"

#include <QFileInfo>
#include <QUrl>

using namespace Qt::StringLiterals;

QString NativeCloudStore::reloadSection(const QString& given) const {
    // The section on screen: the view lets the user switch sections while a change runs.
    return lastSection_.value_or(given);
}

// The common course of a change: post it, then reload the listing so the rows show its effect.
// busy admits one change at a time, and a call made meanwhile returns without doing anything.
QCoro::Task<> NativeCloudStore::mutate(QString route, QJsonObject body, QString section) {
    if (busy())
        co_return;
    busy.set(true);
    const AccountGuard g = guard();
    try {
        const QJsonObject reply = co_await json(route, std::move(body));
    } catch (const CloudError& failure) {
        report(this, g, failure);
        // After an account change the flag is left alone, here and at the other exits, since it no
        // longer belongs to this operation.
        if (g.alive())
            busy.set(false);
        co_return;
    }
    if (!g.alive())
        co_return;
    // busy stays set until the new listing has arrived, so no second change starts from the old
    // rows.
    co_await load(reloadSection(section));
    if (g.alive())
        busy.set(false);
}

QCoro::Task<> NativeCloudStore::mkdir(QString section) {
    DialogRequest ask;
    ask.message = L(u"Новая папка"_s);
    ask.buttons = {L(u"Создать"_s), L(u"Отмена"_s)};
    ask.roles = {DialogRequest::Role::Accept, DialogRequest::Role::Cancel};
    DialogRequest::Field field;
    field.size = QSize(280, 24);
    ask.fields = {field};
    const DialogAnswer answer = services_.dialogs.run(ask, *this);
    // Button 0 is "Создать", the first in ask.buttons; any other answer creates nothing.
    if (answer.button != 0 || answer.texts.isEmpty())
        co_return;
    const QString name = answer.texts.first().trimmed();
    // A slash or a dot name would point to some folder other than a direct child of the open one.
    // Such a name ends the call without a message.
    if (name.isEmpty() || name.contains(u'/') || name == u"."_s || name == u".."_s)
        co_return;
    // In folder "a/b" the name "c" gives "a/b/c"; at the top level it stays "c", with no leading
    // slash.
    const QString path = folder().isEmpty() ? name : folder() + u'/' + name;
    QJsonObject body{{u"path"_s, path}};
    co_await mutate(u"mkdir"_s, std::move(body), std::move(section));
}

QCoro::Task<> NativeCloudStore::share(Item item) {
    const AccountGuard g = guard();
    QJsonObject reply;
    try {
        QJsonObject body{{u"path"_s, item.path}, {u"days"_s, 7}};
        reply = co_await json(u"share"_s, std::move(body));
    } catch (const CloudError& failure) {
        report(this, g, failure);
        co_return;
    }
    if (!g.alive())
        co_return;
    const QJsonValue link = reply.value(u"url"_s);
    if (!link.isString())
        co_return;
    const QUrl url(link.toString(), QUrl::StrictMode);
    // The link comes from the reply, so it reaches the clipboard only as strict https on one of
    // the share hosts. Otherwise the clipboard and the note stay as they were.
    if (!url.isValid() || url.scheme() != u"https"_s || !shareHosts().contains(url.host()))
        co_return;
    services_.pasteboard.setText(link.toString());
    note.set(L(u"Ссылка скопирована."_s));
}

QCoro::Task<> NativeCloudStore::upload(QString section) {
    if (busy())
        co_return;
    const std::optional<QStringList> files = services_.files.chooseFiles();
    if (!files)
        co_return;
    busy.set(true);
    const AccountGuard g = guard();
    // Taken once: the user may open another folder while the files go up.
    const QString target = section == u"files"_s ? folder() : L(u"Загрузки"_s);
    // The files go up one after another and the first failure ends the run. If the second of three
    // fails, the first stays uploaded, the third is not sent and the listing is not reloaded.
    for (const QString& file : *files) {
        // Checked before each file, so a long batch stops between files once its guard no longer
        // holds.
        if (!holds(this, g)) {
            if (g.alive())
                busy.set(false);
            co_return;
        }
        const QString name = QFileInfo(file).fileName();
        note.set(L(u"Загружаю "_s) + name + u'…');
        try {
            HttpRequest built =
                co_await request(u"/api/cloud/upload?path="_s + query(target) + u"&name="_s + query(name),
                                 "PUT", std::nullopt);
            built.uploadFile = file;
            const HttpResult reply = co_await send(std::move(built), Send::Upload);
            if (!g.alive())
                co_return;
            check(reply);
        } catch (const CloudError& failure) {
            report(this, g, failure);
            if (g.alive())
                busy.set(false);
            co_return;
        }
    }
    co_await load(reloadSection(section));
    if (g.alive())
        busy.set(false);
}

QCoro::Task<> NativeCloudStore::buy(QJsonObject plan) {
    // A plan without an id cannot be named in the request, so it is dropped before busy is set.
    if (busy() || !plan.contains(u"id"_s))
        co_return;
    busy.set(true);
    const AccountGuard g = guard();
    try {
        QJsonObject body{{u"plan"_s, plan.value(u"id"_s)}};
        const QJsonObject reply = co_await json(u"pay"_s, std::move(body));
        if (!g.alive())
            co_return;
        const QJsonValue link = reply.value(u"pay_url"_s);
        // The page opens only if the reply holds a string that PaymentLink accepts; otherwise the
        // call ends without a message.
        if (link.isString())
            if (const std::optional<QUrl> page = PaymentLink::checked(link.toString()))
                services_.urls.open(*page);
    } catch (const CloudError& failure) {
        report(this, g, failure);
    }
    if (g.alive())
        busy.set(false);
}
