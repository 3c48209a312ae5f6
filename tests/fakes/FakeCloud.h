#pragma once

#include "FakeHttpServer.h"

#include <QByteArray>
#include <QJsonObject>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class FakePortal;

// The portal's cloud storage on loopback, in memory: paths in the composed form (NFC, unless told to keep
// spellings) to folders and files with their bytes and a modification time from the cloud's own settable
// clock. Answers the tree, download, upload, mkdir, delete and info requests as the portal does (401
// without the session), checks each request's method, query and content type, and decodes queries as a
// form decoder does ("+" is a blank), so a request that is not encoded exactly fails. Tests edit it as
// another device would, and set faults per route.
class FakeCloud {
public:
    enum class Route { Tree, Download, Upload, Mkdir, Delete, Info };

    struct Node {
        bool dir = false;
        QByteArray bytes;
        double mtime = 0;
    };

    // What the next `count` requests of one route get instead of the normal answer.
    struct Fault {
        int status = 0;                      // above 0: this status, with `body`, and nothing is done
        std::optional<QByteArray> body = {}; // the reply's body (with status 200 unless set): nothing is done
        qsizetype truncateAfter = -1;        // the normal reply, announced whole, cut after this many bytes
        std::chrono::milliseconds delay{0};  // before the status line
        qsizetype chunkSize = 0;             // above 0: the body goes out in pieces of this size,
        std::chrono::milliseconds chunkDelay{0}; // with this pause before each (a slow body)
        bool silent = false;                     // never answers
        std::function<void()> gate = {};         // runs on the server's thread before the request is handled
        int count = 1;
        int skip = 0; // this many requests of the route are answered normally first
    };

    // Runs on the server's thread with each request's log line, before or after it takes effect.
    using Hook = std::function<void(const QString& request)>;
    // Rewrites each item of the tree replies, as a faulty server would (an item it empties is left out);
    // runs under the cloud's lock.
    using TreeEdit = std::function<void(QJsonObject& item)>;

    // The cloud's routes on the fake portal's server, where the cloud lives.
    explicit FakeCloud(FakeHttpServer& server);
    // A cloud on a fake portal of its own, the service's addresses pointed at it while it lives.
    FakeCloud();
    ~FakeCloud();

    FakeHttpServer& server() { return server_; }

    // The value of the session cookie the cloud accepts.
    void requireSession(const QByteArray& value);
    // Files beyond this many bytes in all are refused with 403.
    void setQuota(qint64 bytes);
    // The time of the following writes, seconds since 1970.
    void setTime(double seconds);
    double time() const;

    // From now on names are kept as written, as a cloud that stores them byte for byte: "é" composed and
    // "é" decomposed name two items.
    void keepSpellings();

    // Edits made by another device; parents are made as needed.
    void putFile(const QString& path, const QByteArray& bytes);
    void putFile(const QString& path, const QByteArray& bytes, double mtime);
    void makeFolder(const QString& path);
    void remove(const QString& path);

    std::map<QString, Node> nodes() const;
    // The files alone, path to bytes.
    std::map<QString, QByteArray> files() const;
    std::optional<Node> node(const QString& path) const;

    void fail(Route route, Fault fault);
    // Drops the faults not yet served.
    void clearFaults();
    // How many requests got a fault's answer or timing instead of the normal one, so far.
    int faultsServed() const;
    // Keys the "info" reply carries besides the figures (the storage plans).
    void setInfoExtra(const QJsonObject& extra);
    void setHooks(Hook before, Hook after);
    // From now on every tree reply goes through `edit`; an empty one gives the true tree again.
    void editTree(TreeEdit edit);

    // The requests answered, in order, each as "METHOD route value": "GET tree", "GET download a/b.txt",
    // "PUT upload a/b.txt" (folder and name joined), "POST mkdir a", "POST delete a/b.txt".
    QStringList log() const;
    void clearLog();
    // What requests did against the API's rules (each also answered 400).
    QStringList violations() const;

private:
    struct Parsed;
    FakeResponse handle(Route route, const FakeRequest& request);
    Parsed parse(Route route, const FakeRequest& request) const;
    FakeResponse apply(Route route, const FakeRequest& request, const Parsed& parsed);
    void putLocked(const QString& key, Node node);
    // The key a path is kept under.
    QString keyOf(const QString& path) const;
    qint64 usedLocked() const;

    std::unique_ptr<FakePortal> ownPortal_;
    FakeHttpServer& server_;
    mutable QMutex mutex_;
    std::map<QString, Node> nodes_;
    bool keepsSpellings_ = false;
    QByteArray treeBody_; // the tree reply, kept until the next change
    QByteArray session_ = "cloud-session";
    qint64 quota_ = -1;
    double now_ = 1'767'268'800.375;
    std::map<Route, Fault> faults_;
    int faultsServed_ = 0;
    QJsonObject infoExtra_;
    Hook before_;
    Hook after_;
    TreeEdit treeEdit_;
    QStringList log_;
    QStringList violations_;
};
