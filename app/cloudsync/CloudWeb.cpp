/*
 * Ties a hub web view to the application in both directions. Messages from the page arrive in
 * didReceive, which routes them to the clipboard, the share menu or the folder sync; scripts go
 * back through the runner that attachPage stores, mostly queued by runLater. Navigation, new
 * windows and download names are decided by CloudNavigation and CloudDownloads and carried out
 * here. Until attach has run, scripts have no page to go to and are dropped. The downloads_ table
 * links the start of a download to its end.
 */
#include "CloudWeb.h"

#include "CloudDownloads.h"
#include "CloudNavigation.h"
#include "CloudWebScripts.h"
#include "CloudWebSync.h"
#include "Dialogs.h"
#include "FileChooser.h"
#include "HubWebView.h"
#include "PageBridge.h"
#include "Pasteboard.h"
#include "Scheduler.h"
#include "Service.h"
#include "SharePicker.h"
#include "Translation.h"
#include "UrlOpener.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QWebEngineDownloadRequest>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The main world shares its globals with the page's own code, so the page can see
// window.VelmoraApp; in an isolated world it could not. Creation time puts the script ahead of the
// page's own, and embedded frames get no bridge.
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

// The first test matters if the portal host is ever empty: a host-less address such as a local
// file under /cloud would otherwise compare equal.
bool CloudWeb::isCloudUrl(const QUrl& url) {
    return !url.host().isEmpty() && url.host() == Service::portalHost() && url.path().startsWith(u"/cloud"_s);
}

void CloudWeb::configure(HubWebView& view) {
    QWebEngineScriptCollection& scripts = view.page()->scripts();
    scripts.insert(documentStart(u"velmora-cloud-bridge"_s,
                                 CloudWebScripts::bridge(QCoreApplication::applicationVersion())));
    scripts.insert(
        documentStart(u"velmora-cloud-hub"_s, CloudWebScripts::onRootElement(CloudWebScripts::hubClass())));
    // The handler keeps a plain pointer to this object, which therefore has to live as long as the
    // bridge can deliver messages.
    view.bridge().addHandler(u"vcApp"_s, [this](const ScriptMessage& message) { didReceive(message); });
}

void CloudWeb::attach(HubWebView& view) {
    view.setDelegate(this);
    // What the navigation rules refuse, the engine must not hand to the desktop either.
    view.page()->settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
    // A destroyed view leaves a null QPointer behind; those are swept out here so that the list
    // does not grow with every view.
    views_.removeAll(nullptr);
    views_.append(&view);
    QWebEngineProfile* profile = view.page()->profile();
    profiles_.removeAll(nullptr);
    // Views can share a profile. It is connected once, since a second connection would call
    // downloadRequested twice for one download.
    if (!profiles_.contains(profile)) {
        profiles_.append(profile);
        connect(profile, &QWebEngineProfile::downloadRequested, this, &CloudWeb::downloadRequested);
    }
    QPointer<QWebEnginePage> page = view.page();
    attachPage(&view, [page](const QString& script) {
        if (page)
            page->runJavaScript(script);
    });
    // The sync stores this callback and may call it long after attach has returned, hence the
    // guarded pointer instead of a bare this.
    QPointer<CloudWeb> self = this;
    services_.sync.pageAttached([self] {
        if (self)
            self->pushSync();
    });
}

// A later call replaces the earlier pair: with two attached views, scripts and the share menu go
// to the one attached last, while views_ still claims the downloads of both.
void CloudWeb::attachPage(QWidget* view, ScriptSink run) {
    view_ = view;
    run_ = std::move(run);
}

// Queued, so a bridge handler that asks for a script returns before it runs. The view and runner
// are looked up when the turn comes, not at the call, and Qt drops the pending call if this object
// is destroyed first.
void CloudWeb::runLater(const QString& script) {
    QMetaObject::invokeMethod(
        this,
        [this, script] {
            if (view_ && run_)
                run_(script);
        },
        Qt::QueuedConnection);
}

// The state is read at the call and only the finished script waits, so a change made in between
// needs a push of its own.
void CloudWeb::pushSync() {
    runLater(CloudWebScripts::syncPush(services_.sync.state()));
}

void CloudWeb::toast(const QString& text) {
    runLater(CloudWebScripts::toast(text));
}

// With no page attached the section is still recorded; just the script is skipped.
void CloudWeb::open(const QString& tab) {
    services_.sync.setSection(tab);
    if (view_ && run_)
        run_(CloudWebScripts::tab(tab));
}

void CloudWeb::share(const QString& text) {
    // Strict parsing rejects malformed text instead of repairing it, so the clipboard and the menu
    // below get a well-formed https link or nothing.
    const QUrl link(text, QUrl::StrictMode);
    if (!link.isValid() || link.scheme() != u"https"_s || !view_) {
        pushSync(); // as any message the bridge does not know
        return;
    }
    services_.pasteboard.setText(link.toString());
    // A 2 by 2 square around the view's centre, in the view's own coordinates. For an 800 by 600
    // view the centre is (399, 299) and the square starts at (398, 298).
    const QPoint centre = view_->rect().center();
    services_.share.show(link, *view_, QRect(centre - QPoint(1, 1), QSize(2, 2)));
}

void CloudWeb::didReceive(const ScriptMessage& message) {
    // An empty origin is refused by itself, so it cannot match an empty portal host.
    if (message.originHost.isEmpty() || message.originHost != Service::portalHost() ||
        !message.body.isString())
        return;
    const QString body = message.body.toString();
    // What follows the prefix is taken as it stands, further colons included: "copy:a:b" puts
    // "a:b" on the clipboard.
    if (body.startsWith(u"copy:"_s)) {
        services_.pasteboard.setText(body.mid(5));
        return;
    }
    if (body.startsWith(u"share:"_s))
        return share(body.mid(6));
    if (body.startsWith(u"tab:"_s)) {
        // The page chose this section itself, so it is recorded without sending the tab script
        // back. The text is captured by value because body is gone when the queued call runs.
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
    // Reached by the sync commands, by "update" and by text that matches nothing, so the page gets
    // the current state back even for a command that changed nothing.
    pushSync();
}

// The result tells the engine whether to go on by itself. Downloads and outside addresses return
// false because they have been handed on elsewhere by then.
bool CloudWeb::acceptNavigation(HubWebView& view, const QUrl& url, QWebEnginePage::NavigationType type,
                                bool mainFrame) {
    Q_UNUSED(mainFrame) // the rule is the same for every frame
    switch (CloudNavigation::navigation(url, type)) {
    case CloudNavigation::Decision::Allow:
        return true;
    case CloudNavigation::Decision::Download:
        // The request comes back through the profile's downloadRequested signal and is named and
        // tracked there.
        view.page()->download(url);
        return false;
    case CloudNavigation::Decision::Outside:
        services_.opener.open(url);
        return false;
    case CloudNavigation::Decision::Cancel:
        return false;
    }
    return false;
}

// The request is never opened in a page, so no second window appears: an allowed address replaces
// the page in the same view.
void CloudWeb::newWindow(HubWebView& view, QWebEngineNewWindowRequest& request) {
    const QUrl url = request.requestedUrl();
    switch (CloudNavigation::newWindow(url, request.isUserInitiated())) {
    case CloudNavigation::Decision::Allow:
        view.loadAddress(url);
        return;
    case CloudNavigation::Decision::Outside:
        services_.opener.open(url);
        return;
    case CloudNavigation::Decision::Download:
    case CloudNavigation::Decision::Cancel:
        return;
    }
}

void CloudWeb::alert(const QString& message) {
    DialogRequest request;
    request.message = message;
    services_.dialogs.run(request, *this);
}

bool CloudWeb::confirm(const QString& message) {
    DialogRequest request;
    request.message = message;
    // Buttons and roles are matched by position. Index 0 is OK, and any other answer counts as a
    // refusal in the comparison below.
    request.buttons = {u"OK"_s, L(u"Отмена"_s)};
    request.roles = {DialogRequest::Role::Accept, DialogRequest::Role::Cancel};
    return services_.dialogs.run(request, *this).button == 0;
}

bool CloudWeb::prompt(const QString& message, const QString& defaultText, QString& result) {
    DialogRequest request;
    request.message = message;
    request.buttons = {u"OK"_s, L(u"Отмена"_s)};
    request.roles = {DialogRequest::Role::Accept, DialogRequest::Role::Cancel};
    DialogRequest::Field field;
    field.text = defaultText;
    field.size = QSize(300, 24);
    request.fields = {field};
    const DialogAnswer answer = services_.dialogs.run(request, *this);
    if (answer.button != 0)
        return false;
    // Written on OK alone, so a cancelled prompt leaves the caller's string untouched; value(0)
    // yields an empty string if no text came back.
    result = answer.texts.value(0);
    return true;
}

QStringList CloudWeb::chooseFiles(bool multiple) {
    return services_.files.choose(multiple);
}

void CloudWeb::loadEnded(HubWebView& view, const LoadEnd& end) {
    // A freshly loaded document starts with VelmoraApp.sync set to null by the bridge script, so
    // it needs the state pushed again.
    if (end.shown) {
        pushSync();
        return;
    }
    if (!CloudNavigation::reloadsStartPage(end, view.currentUrl().has_value()))
        return;
    QPointer<HubWebView> alive = &view;
    // The pause leads to the start page, not to the address that failed. The view may be closed
    // within those four seconds, which the guarded pointer covers.
    services_.timers.after(reloadDelay, &view, [alive] {
        if (alive)
            alive->loadAddress(url()); // with the view's own deadline
    });
}

void CloudWeb::rendererEnded(HubWebView& view) {
    view.reload();
}

void CloudWeb::downloadRequested(QWebEngineDownloadRequest* download) {
    // The signal belongs to the profile, which pages outside views_ may use too; their downloads
    // are left untouched for others to decide.
    const bool ours =
        std::any_of(views_.cbegin(), views_.cend(), [download](const QPointer<HubWebView>& view) {
            return view && view->page() == download->page();
        });
    if (!ours || download->state() != QWebEngineDownloadRequest::DownloadRequested)
        return;
    // The engine asks again for a download it wants to resume after a failure; a failed download is
    // not retried, and its end is announced once.
    const quint32 id = download->id();
    if (downloads_.contains(id)) {
        // Connected before cancel so that the cancellation itself reaches downloadEnded, which
        // frees the held name and removes the temporary file. Should an earlier connection fire as
        // well, the second call finds no entry and returns.
        connect(download, &QWebEngineDownloadRequest::isFinishedChanged, this,
                [this, download] { downloadEnded(download); });
        download->cancel();
        return;
    }
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // mkpath also succeeds when the folder already exists. On failure nothing has been entered in
    // downloads_, so there is nothing to undo.
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        download->cancel();
        toast(L(u"Не удалось скачать файл"_s));
        return;
    }
    // The place is held from now until the download ends, so that a second one of the same name gets
    // the next; the engine writes under a hidden name, which only this download's end touches.
    const QString name = CloudDownloads::safeName(download->suggestedFileName());
    const QString path = CloudDownloads::destination(folder, name, reserved());
    const QString temporary = CloudDownloads::temporaryName();
    // Qt takes the directory and file name only before accept.
    download->setDownloadDirectory(folder);
    download->setDownloadFileName(temporary);
    // The entry and the connection below must both be in place before accept, or a very short
    // download could end without being settled.
    downloads_.insert(id, {name, path, QDir(folder).filePath(temporary)});
    connect(download, &QWebEngineDownloadRequest::isFinishedChanged, this,
            [this, download] { downloadEnded(download); });
    download->accept();
    toast(CloudDownloads::startedToast(QFileInfo(path).fileName()));
}

QSet<QString> CloudWeb::reserved() const {
    QSet<QString> paths;
    for (const Download& download : downloads_)
        paths.insert(download.path);
    return paths;
}

void CloudWeb::downloadEnded(QWebEngineDownloadRequest* download) {
    if (!download->isFinished() || !downloads_.contains(download->id()))
        return;
    // Taken out before settle runs, so that reserved() no longer lists this download's own place
    // as occupied. It also makes a repeated signal harmless.
    const Download ended = downloads_.take(download->id());
    if (download->state() == QWebEngineDownloadRequest::DownloadCompleted &&
        !CloudDownloads::settle(ended.temporary, ended.path, ended.name, reserved()).isEmpty()) {
        toast(L(u"✅ Скачано в «Загрузки»"_s));
        return;
    }
    // Failed and cancelled downloads come here, and so does a completed one whose file could not
    // be settled at its final place.
    QFile::remove(ended.temporary);
    toast(L(u"Не удалось скачать файл"_s));
}
