#pragma once

#include "HttpTransport.h"
#include "PortalTunnel.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <mutex>
#include <qcoro/qcorotask.h>

class Clock;
class QObject;
class Scheduler;

// The portal-bound transport that gets past a network blocking the portal. A request goes out directly
// first; when a request to the portal (or to the subscription server's port on the VPN server domain)
// fails in a way that shows a blocked network, it is sent again through the application's own DNS
// tunnel, and for the next 600 s such requests go through the tunnel first. Requests to other hosts
// pass unchanged and are never tunnelled. The tunnel attempt sends a copy of the caller's request, so it
// shares the request's cancel token and cookie jar (cookies that the direct hops set travel on). One
// object serves the process; its operations may be called from any thread with an event loop, and they
// complete on the caller's thread.
class ApiTunnel {
public:
    struct Settings {
        QString vpnServerDomain;     // its port 2096 counts as portal-bound
        PortalTunnelSettings tunnel; // the tunnel client and relay

        static Settings standard();
    };

    // Holds a prepared data task: nothing is sent before resume().
    class Starter {
    public:
        using Completion = std::function<void(const HttpResult&)>;
        explicit Starter(std::function<QCoro::Task<HttpResult>()> start)
            : start_(std::move(start)) {}
        // `done` runs once on the thread of `context`, not at all when it is gone by then.
        void resume(QObject* context, Completion done) const;
        QCoro::Task<HttpResult> resume() const;

    private:
        std::function<QCoro::Task<HttpResult>()> start_;
    };

    ApiTunnel(HttpTransport& transport, const Clock& clock, Scheduler& scheduler, Settings settings);

    // Completion style, for the portal API caller: with retryOnFailure, a blocked direct failure leads
    // to the tunnel (with a log line); when the tunnel cannot start, the result is CannotConnectToHost.
    Starter dataTask(HttpRequest request, QString version = {}, bool retryOnFailure = true);
    // As dataTask, except that a tunnel that cannot start means a direct attempt (first-tunnel state)
    // or the direct error (after a blocked failure).
    QCoro::Task<HttpResult> data(HttpRequest request, QString version = {}, bool retryOnFailure = true);
    // As data with retry, for a request downloading to a file; the tunnel carries the request unchanged.
    QCoro::Task<HttpResult> download(HttpRequest request);
    // An upload (request.uploadFile) is never retried: a blocked direct failure is returned as it is.
    QCoro::Task<HttpResult> upload(HttpRequest request);

    // The failures that show a network blocking a host: silence past the idle time-out is one, a reply
    // that keeps coming too slowly is not (a slow link, which the much slower tunnel would not mend),
    // nor is a certificate failure.
    static bool isBlocked(NetError error);
    // The portal host, on any port; or the VPN server domain with the explicit port 2096.
    bool isSite(const QUrl& url) const;
    // Tunnel first for portal-bound requests.
    bool preferred() const;
    // The request sent through the tunnel: a subscription-server address becomes the portal's
    // subscription proxy path with the address as "u", and a User-Agent carrying `version`.
    HttpRequest tunnelRequest(HttpRequest request, const QString& version) const;
    // The same request carried by the local SOCKS relay, with the tunnel's 90 s time-out.
    HttpRequest tunnelSession(HttpRequest request) const;

    PortalTunnel& tunnel() { return tunnel_; }

private:
    enum class Operation { DataTask, Data, Download, Upload };
    QCoro::Task<HttpResult> send(HttpRequest request, QString version, bool retryOnFailure,
                                 Operation operation);
    QCoro::Task<HttpResult> throughTunnel(HttpRequest request, const QString& version, Operation operation);
    void enterPreferred();

    HttpTransport& transport_;
    const Clock& clock_;
    const QString vpnServerDomain_;
    PortalTunnel tunnel_;
    mutable std::mutex lock_; // guards preferUntil_ only, for one read or write
    QDateTime preferUntil_;   // invalid: the distant past
};
