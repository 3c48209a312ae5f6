#pragma once

#include "CloudWebHook.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>

class CloudWebSync;
class Pasteboard;
class SharePicker;
class QWidget;
struct ScriptMessage;

// What the cloud web app's bridge talks to; the application passes the real ones, tests pass fakes.
struct CloudWebServices {
    CloudWebSync& sync;
    Pasteboard& pasteboard;
    SharePicker& share;
};

// Joins the portal's cloud web app to the application: its scripts and "vcApp" messages, the folder
// sync's state pushed into the page, the section switch and the page's message bubbles. One instance
// for the process; main thread only.
class CloudWeb : public QObject, public CloudWebHook {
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

signals:
    // The page asks for an update check.
    void vvpnCheckUpdates();

private:
    void runLater(const QString& script);
    void share(const QString& text);

    CloudWebServices services_;
    QPointer<QWidget> view_;
    ScriptSink run_;
};
