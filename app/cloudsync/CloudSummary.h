#pragma once

#include "CloudRequest.h"
#include "ObservableModel.h"
#include "Published.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <chrono>
#include <optional>

class Clock;
class CookieStore;
class PortalAccount;

// What the cloud summary talks to; the application passes its shared ones, tests pass fakes.
struct CloudSummaryServices {
    CookieStore& cookies; // the application's store, where the session cookie lives
    HttpTransport& transport;
    const Clock& clock;
    // A request that sends and receives nothing for this long fails. The figures are small; an upload
    // of a large file on a slow link may pause long between packets.
    std::chrono::milliseconds infoIdleTimeout = std::chrono::seconds(20);
    std::chrono::milliseconds uploadIdleTimeout = CloudRequest::idleTimeout;
};

// The cloud usage figures behind the main window's cloud card and sidebar, the queue that uploads what
// the user drops on the window or picks with the card's button, and the cloud section the sidebar, the
// cloud web app and the cloud browser share. One instance lives for the process; main thread only.
class CloudSummary : public ObservableModel {
    Q_OBJECT
public:
    explicit CloudSummary(CloudSummaryServices services, QObject* parent = nullptr);
    ~CloudSummary() override;

    // ---- the usage figures, from the last usable info reply
    Published<qint64> used{this, 0};        // bytes
    Published<qint64> quota{this, 0};       // bytes
    Published<bool> unlimited{this, false}; // a plan without a practical quota
    Published<qint64> files{this, 0};
    // The figures come from a usable reply; false again whenever a refresh finds the user signed out.
    Published<bool> loaded{this, false};

    // The upload queue's progress or result line under the cloud card; empty when there is nothing to
    // say. The window clears it on a click.
    Published<QString> uploading{this, QString()};
    // A drag hovers the window's drop target; set by the window alone.
    Published<bool> dropping{this, false};
    // The current cloud section: "photos", "albums", "files" or "storage".
    Published<QString> section{this, QStringLiteral("photos")};

    // Loads the usage figures in the background. Signed out: `loaded` becomes false, nothing is sent;
    // a reply that is not usable changes nothing.
    void refresh();
    // Queues files and folders (local file URLs) and uploads them one at a time below the cloud folder
    // "С компьютера", a file of a dropped folder keeping its place below that folder's name. Folders become
    // their regular files at any depth, hidden names skipped. A name the cloud already holds there is
    // numbered, "name (2).ext", so that no upload replaces anything. The figures are refreshed after
    // each run.
    void upload(const QList<QUrl>& urls);
    // Ties the queue to the account it was filled under: what is still waiting at a sign-in or sign-out
    // is dropped, with a line that says so, and never reaches the next account's cloud.
    void followAccount(PortalAccount& account);

    // An upload run, or the expansion of a drop, is under way.
    bool busy() const;
    // Refreshes started and not yet answered.
    int refreshing() const { return refreshing_; }

    // The queue's line while the file `name` goes up, `left` files to go with it.
    static QString uploadingLine(const QString& name, qsizetype left);

private:
    // One drop: its files once the walk on a worker has listed them. Drops join the queue in the order
    // they came, whichever walk ends first.
    struct Intake {
        quint64 serial = 0;
        std::optional<QStringList> files;
    };

    void take(quint64 serial, const QStringList& files);
    void pump();
    void send(const QString& file, const QByteArray& cookie);
    // One file's upload has ended: counted in its run unless the account changed meanwhile.
    void sent(qint64 generation, bool stored);
    void finishRun();
    void accountChanged(qint64 generation);

    CloudSummaryServices services_;
    QList<Intake> intake_;
    quint64 intakeSerial_ = 0;
    QStringList queue_;          // absolute paths, oldest first
    bool uploadRunning_ = false; // an upload, or the cookie lookup before it
    QSet<QString> roots_;        // parent folders of what was dropped since the last finished run
    // The cloud's paths (key form) as this run's listing showed them, with what the run has stored since;
    // taken at the run's first upload.
    std::optional<QSet<QString>> cloudPaths_;
    qint64 generation_ = 0; // the account generation the queue belongs to
    int done_ = 0;
    int failed_ = 0;
    int refreshing_ = 0;
    quint64 refreshSerial_ = 0;
    quint64 appliedSerial_ = 0;
};
