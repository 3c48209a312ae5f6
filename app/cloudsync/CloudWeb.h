#pragma once

#include "CloudWebHook.h"
#include "PageDelegate.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>

class CloudWebSync;
class Dialogs;
class FileChooser;
class Pasteboard;
class QWebEngineDownloadRequest;
class Scheduler;
class UrlOpener;
class SharePicker;
class QWidget;
struct ScriptMessage;

// What the cloud web app's bridge talks to; the application passes the real ones, tests pass fakes.
struct CloudWebServices {
    CloudWebSync& sync;
    Pasteboard& pasteboard;
    SharePicker& share;
    UrlOpener& opener;  // addresses the page may not show
    Scheduler& timers;  // the reload of a failed page
    Dialogs& dialogs;   // the page's alert, confirm and prompt
    FileChooser& files; // the page's file inputs
};

// Joins the portal's cloud web app to the application: its scripts and "vcApp" messages, the folder
// sync's state pushed into the page, the section switch and the page's message bubbles; and the pages'
// navigation, new windows, downloads, panels and failed loads. One instance for the process; main
// thread only.
class CloudWeb : public QObject, public CloudWebHook, public PageDelegate {
    Q_OBJECT
public:
    // Runs a script in the attached page; does nothing once the page is gone.
    using ScriptSink = std::function<void(const QString& script)>;

    explicit CloudWeb(CloudWebServices services, QObject* parent = nullptr);
    ~CloudWeb() override;

    // The cloud web app's start page.
    static QUrl url();
    // The portal host and a path beginning "/cloud".
    static bool isCloudUrl(const QUrl& url);

    bool isCloud(const QUrl& url) const override { return isCloudUrl(url); }
    void configure(HubWebView& view) override;
    void attach(HubWebView& view) override;

    // The view the scripts go to and the share menu is shown on, with its script runner; attach passes
    // the hub view's.
    void attachPage(QWidget* view, ScriptSink run);

    // The sync state into the page, on the next turn.
    void pushSync();
    // Records the section at once and asks the page to show it.
    void open(const QString& tab);
    // A message bubble in the page, on the next turn.
    void toast(const QString& text);

    // A message the page posted to "vcApp".
    void didReceive(const ScriptMessage& message);

    // The pause before a failed page comes back.
    static constexpr std::chrono::seconds reloadDelay{4};

    bool acceptNavigation(HubWebView& view, const QUrl& url, QWebEnginePage::NavigationType type,
                          bool mainFrame) override;
    void newWindow(HubWebView& view, QWebEngineNewWindowRequest& request) override;
    void alert(const QString& message) override;
    bool confirm(const QString& message) override;
    bool prompt(const QString& message, const QString& defaultText, QString& result) override;
    QStringList chooseFiles(bool multiple) override;
    void loadEnded(HubWebView& view, const LoadEnd& end) override;
    void rendererEnded(HubWebView& view) override;

signals:
    // The page asks for an update check.
    void vvpnCheckUpdates();

private:
    void runLater(const QString& script);
    void share(const QString& text);
    void downloadRequested(QWebEngineDownloadRequest* download);
    void downloadEnded(QWebEngineDownloadRequest* download);

    CloudWebServices services_;
    QPointer<QWidget> view_;
    ScriptSink run_;
    QList<QPointer<HubWebView>> views_; // every attached view: their downloads are ours
    QList<QPointer<QObject>> profiles_; // whose downloads are watched
    // A download under way: the name the server suggested, made safe; the place it holds in Downloads;
    // the hidden file the engine writes until it ends.
    struct Download {
        QString name;
        QString path;
        QString temporary;
    };
    QSet<QString> reserved() const;
    QHash<quint32, Download> downloads_;
};
