#include "CloudWeb.h"

#include "CloudWebScripts.h"
#include "CloudWebSync.h"
#include "HubWebView.h"
#include "PageBridge.h"
#include "Pasteboard.h"
#include "Service.h"
#include "SharePicker.h"

#include <QCoreApplication>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

using namespace Qt::StringLiterals;

namespace {

QWebEngineScript documentStart(const QString& name, const QString& source) {
    QWebEngineScript script;
    script.setName(name);
    script.setSourceCode(source);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    return script;
}

} // namespace

CloudWeb::CloudWeb(CloudWebServices services, QObject* parent)
    : QObject(parent)
    , services_(services) {}

CloudWeb::~CloudWeb() = default;

QUrl CloudWeb::url() {
    QUrl url = Service::base();
    url.setPath(u"/cloud/app"_s);
    return url;
}

bool CloudWeb::isCloudUrl(const QUrl& url) {
    return !url.host().isEmpty() && url.host() == Service::portalHost() && url.path().startsWith(u"/cloud"_s);
}

void CloudWeb::configure(HubWebView& view) {
    QWebEngineScriptCollection& scripts = view.page()->scripts();
    scripts.insert(documentStart(u"velmora-cloud-bridge"_s,
                                 CloudWebScripts::bridge(QCoreApplication::applicationVersion())));
    scripts.insert(documentStart(u"velmora-cloud-hub"_s, CloudWebScripts::hubClass()));
    view.bridge().addHandler(u"vcApp"_s, [this](const ScriptMessage& message) { didReceive(message); });
}

void CloudWeb::attach(HubWebView& view) {
    QPointer<QWebEnginePage> page = view.page();
    attachPage(&view, [page](const QString& script) {
        if (page)
            page->runJavaScript(script);
    });
    QPointer<CloudWeb> self = this;
    services_.sync.pageAttached([self] {
        if (self)
            self->pushSync();
    });
}

void CloudWeb::attachPage(QWidget* view, ScriptSink run) {
    view_ = view;
    run_ = std::move(run);
}

void CloudWeb::runLater(const QString& script) {
    QMetaObject::invokeMethod(
        this,
        [this, script] {
            if (view_ && run_)
                run_(script);
        },
        Qt::QueuedConnection);
}

void CloudWeb::pushSync() {
    runLater(CloudWebScripts::syncPush(services_.sync.state()));
}

void CloudWeb::toast(const QString& text) {
    runLater(CloudWebScripts::toast(text));
}

void CloudWeb::open(const QString& tab) {
    services_.sync.setSection(tab);
    if (view_ && run_)
        run_(CloudWebScripts::tab(tab));
}

void CloudWeb::share(const QString& text) {
    const QUrl link(text, QUrl::StrictMode);
    if (!link.isValid() || link.scheme() != u"https"_s || !view_) {
        pushSync(); // as any message the bridge does not know
        return;
    }
    services_.pasteboard.setText(link.toString());
    const QPoint centre = view_->rect().center();
    services_.share.show(link, *view_, QRect(centre - QPoint(1, 1), QSize(2, 2)));
}

void CloudWeb::didReceive(const ScriptMessage& message) {
    if (message.originHost.isEmpty() || message.originHost != Service::portalHost() ||
        !message.body.isString())
        return;
    const QString body = message.body.toString();
    if (body.startsWith(u"copy:"_s)) {
        services_.pasteboard.setText(body.mid(5));
        return;
    }
    if (body.startsWith(u"share:"_s))
        return share(body.mid(6));
    if (body.startsWith(u"tab:"_s)) {
        const QString section = body.mid(4);
        QMetaObject::invokeMethod(
            this, [this, section] { services_.sync.setSection(section); }, Qt::QueuedConnection);
        return;
    }
    CloudWebSync& sync = services_.sync;
    if (body == u"update"_s)
        emit vvpnCheckUpdates();
    else if (body == u"sync:toggle"_s)
        sync.toggle();
    else if (body == u"sync:choose"_s)
        sync.chooseFolders();
    else if (body == u"sync:folder"_s)
        sync.openFolder();
    else if (body == u"sync:now"_s)
        sync.syncNow();
    else if (body == u"sync:pause"_s)
        sync.togglePause();
    pushSync();
}
