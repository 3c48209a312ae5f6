#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

// The local SOCKS5 relay in front of the portal's DNS-tunnel client: listens on 127.0.0.1 only, accepts
// a CONNECT for any destination without authentication and joins the stream to the tunnel client's
// port. Where a stream finally goes is decided at the far end of the tunnel, so the requested
// destination is read (by its declared length) and ignored. Each connection is served on threads of
// its own; idle connections cost no processor time.
class SocksRelay {
public:
    SocksRelay(uint16_t listenPort, uint16_t upstreamPort);
    // Ends the listener and every open connection.
    ~SocksRelay();
    SocksRelay(const SocksRelay&) = delete;
    SocksRelay& operator=(const SocksRelay&) = delete;

    // Opens the listener; false when the port cannot be bound. A listener already open is kept.
    bool listen();
    // Closes the listener; connections already open go on.
    void closeListener();
    bool listening() const;
    // The port listened on (the system's choice when constructed with 0); 0 when not listening.
    uint16_t port() const;

private:
    struct Connection {
        std::thread thread;
        std::atomic<bool> finished{false};
    };

    void acceptLoop(int listener, int stopFd);
    void serve(int client);
    void reapFinished();

    const uint16_t listenPort_;
    const uint16_t upstreamPort_;
    const int connectionsStop_; // ends every connection

    mutable std::mutex mutex_;
    int listener_ = -1;
    uint16_t port_ = 0;
    int listenerStop_ = -1;
    std::thread acceptThread_;
    std::list<std::unique_ptr<Connection>> connections_;
};
