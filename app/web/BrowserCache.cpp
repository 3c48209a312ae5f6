/*
 * Builds and hands out the hub's web views. A lookup goes by the encoded address; a new view gets
 * its scripts, message handler, retry and media delegates first, and only then is the route asked
 * for the address to load. The style and script texts are read once, in the constructor, and
 * inserted into each new view. The media, notification and retry objects are shared by the views,
 * so they must outlive them.
 */
#include "BrowserCache.h"

#include "CloudWebHook.h"
#include "HubWebView.h"
#include "PageBridge.h"
#include "Service.h"
#include "SiteRoute.h"
#include "VelmoraLoginURL.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringDecoder>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

using namespace Qt::StringLiterals;

namespace {

// The resource's text, or none when it is missing or not UTF-8.
std::optional<QString> readText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder(file.readAll());
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// The style sheet as a script that adds it to the portal's AI page only, quoted as JSON so any text
// arrives intact.
QString styleScript(const QString& css) {
    // A JSON document holds an array or object at its top level, hence the one-element array,
    // which the script opens again with [0]: the text a"b becomes ["a\"b"][0].
    const QString quoted = QString::fromUtf8(QJsonDocument(QJsonArray{css}).toJson(QJsonDocument::Compact));
    return QStringList{
        u"(() => {"_s,
        u"    if (location.hostname !== '"_s + VelmoraLoginURL::host() +
            u"' || location.pathname.replace(/\\/$/, '') !== '/ai') return;"_s,
        u"    const style = document.createElement('style');"_s,
        u"    style.id = 'velmora-desktop-theme';"_s,
        u"    style.textContent = "_s + quoted + u"[0];"_s,
        u"    document.head.appendChild(style);"_s,
        u"})();"_s,
    }
        .join(u'\n');
}

// Runs once the DOM is ready, which the style script needs because it appends to `document.head`.
// The main world lets the source reach the page's own globals.
QWebEngineScript documentEndScript(const QString& name, const QString& source) {
    QWebEngineScript script;
    script.setName(name);
    script.setSourceCode(source);
    script.setInjectionPoint(QWebEngineScript::DocumentReady);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    return script;
}

} // namespace

BrowserCache::BrowserCache(WebHubServices services, QObject* parent)
    : QObject(parent)
    , services_(std::move(services))
    , media_(services_.files)
    , notify_(services_.notice, services_.focus)
    , nav_(services_.route, services_.timers) {
    if (const auto css = readText(services_.resourceFolder + u"/DesktopAI.css"_s))
        styleScript_ = styleScript(*css);
    extraScript_ = readText(services_.resourceFolder + u"/DesktopAI.js"_s);
}

// The destructor body runs before the members are destroyed, so the views still find the delegates
// they point to. A view that is already gone left a null pointer, and deleting that does nothing.
BrowserCache::~BrowserCache() {
    // The views die before the profile they use.
    for (const QPointer<HubWebView>& view : std::as_const(views_))
        delete view.data();
}

void BrowserCache::addResourceScripts(HubWebView& view) const {
    QWebEngineScriptCollection& scripts = view.page()->scripts();
    if (styleScript_)
        scripts.insert(documentEndScript(u"velmora-desktop-theme"_s, *styleScript_));
    if (extraScript_)
        scripts.insert(documentEndScript(u"velmora-desktop-script"_s, *extraScript_));
}

HubWebView* BrowserCache::view(const QUrl& url) {
    const QString key = url.toString(QUrl::FullyEncoded);
    // A view destroyed elsewhere leaves a null pointer under its key; the lookup then falls
    // through and the new view takes over the entry.
    if (const auto it = views_.constFind(key); it != views_.constEnd() && *it) {
        HubWebView* view = *it;
        // Nothing was ever shown and nothing is under way, so asking for the view again is the
        // moment to try the address once more.
        if (!view->currentUrl() && !view->isLoading())
            WebRetry::loadRouted(services_.route, *view, url);
        return view;
    }

    auto* view = new HubWebView(services_.profile, &services_.timers);
    addResourceScripts(*view);
    // The empty check keeps an address without a host from matching an empty chat host.
    if (!url.host().isEmpty() && url.host() == Service::origins().chat.host())
        view->bridge().addHandler(u"vvpnNotify"_s,
                                  [this](const ScriptMessage& message) { notify_.didReceive(message); });
    const bool cloud = cloud_ && cloud_->isCloud(url);
    if (cloud)
        cloud_->configure(*view);
    view->setRetry(&nav_);
    view->setMedia(&media_);
    // Attaching comes after the retry and media are set: a page delegate set there clears both,
    // and setting them later would bring them back.
    if (cloud)
        cloud_->attach(*view);

    // The route's answer may come after the view is gone, so the callback holds a guarded pointer.
    QPointer<HubWebView> alive = view;
    QCoro::connect(services_.route.pick(url), view, [alive](const QUrl& routed) {
        if (alive)
            alive->loadAddress(routed);
    });
    views_.insert(key, view);
    return view;
}

void BrowserCache::refreshAuthenticatedPages() {
    // Our own record of a page on show: the engine's URL is set by a failed load's error page too.
    for (const QPointer<HubWebView>& view : std::as_const(views_))
        if (view && view->currentUrl())
            view->reload();
}
