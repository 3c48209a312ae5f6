// A subscription's connection link, and the protection and support sections and pages.
#include "Pasteboard.h"
#include "Service.h"
#include "Translation.h"
#include "UrlOpener.h"
#include "VelmoraModel.h"

using namespace Qt::StringLiterals;

namespace {

// A link a VPN client can import from the web: http or https, nothing else.
bool isWebLink(const QString& text) {
    // Strict mode makes a malformed text an invalid URL instead of repairing it, so the check
    // below turns it down.
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"https" || scheme == u"http");
}

} // namespace

void VelmoraModel::copyLink(const VPNSubscription& subscription) {
    // An ineligible subscription ends here silently: no request goes out and the note keeps its
    // text.
    if (!subscription.isDesktopEligible())
        return;
    requestJSON(u"/api/miniapp/vpn/v2/subscriptions/"_s + QString::number(subscription.id) + u"/link"_s,
                u"GET"_s, std::nullopt, [this](int status, const std::optional<QJsonObject>& reply) {
                    // Taken before the general failure, so an expired session asks for a new login
                    // rather than showing "HTTP 401".
                    if (status == 401) {
                        note.set(L(u"Сессия истекла. Войдите снова."_s));
                        return;
                    }
                    // Without a reply this is a null value, which fails the string test below.
                    const QJsonValue url = reply ? reply->value(u"url"_s) : QJsonValue();
                    // `ok` must be the JSON value true; 1 or "true" does not count. A 200 reply
                    // that fails here ends in the last note, which then reads "HTTP 200".
                    if (status == 200 && reply && reply->value(u"ok"_s) == QJsonValue(true) &&
                        url.isString() && isWebLink(url.toString())) {
                        services_.pasteboard.setText(url.toString());
                        note.set(L(u"Ссылка скопирована. Не пересылайте её посторонним."_s));
                        return;
                    }
                    note.set(L(u"Не удалось получить ссылку на подписку (HTTP "_s + QString::number(status) +
                               u")."_s));
                });
}

void VelmoraModel::showSection(const QString& section) {
    // Set before the tab, so whatever reacts to the tab change already finds the new section.
    nativeAccountSection.set(section);
    selectedTab.set(accountTab);
}

void VelmoraModel::openProtect() {
    showSection(u"protect"_s);
}

void VelmoraModel::openSupport() {
    showSection(u"support"_s);
}

void VelmoraModel::openOption(const QString& option) {
    // These two are sections of the account tab and need no link from the portal.
    if (option == u"protect" || option == u"traffic") {
        showSection(option);
        return;
    }
    requestJSON(u"/api/miniapp/protect/link"_s, u"POST"_s,
                QJsonObject{{u"open"_s, option}, {u"subscription_id"_s, selectedSubscriptionID()}},
                [this](int status, const std::optional<QJsonObject>& reply) {
                    // Only the portal's own entry page is opened from a reply; anything else falls back to
                    // the account's VPN page.
                    const QString text = reply ? reply->value(u"url"_s).toString() : QString();
                    const QUrl entry(text, QUrl::StrictMode);
                    // The prefix runs on past the origin through the path and "?", so a longer
                    // host that merely begins with the origin's text does not match.
                    if (status == 200 && text.startsWith(Service::portalOrigin() + u"/protect/enter?"_s) &&
                        entry.isValid()) {
                        services_.urls.open(entry);
                        return;
                    }
                    // Every failure ends here, a 401 or a missing reply included, and no note is
                    // set.
                    QUrl fallback = Service::base();
                    fallback.setPath(u"/account/vpn"_s);
                    services_.urls.open(fallback);
                });
}
