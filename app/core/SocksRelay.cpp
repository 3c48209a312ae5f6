/*
 * Relays local SOCKS5 clients to one upstream port on loopback. listen() starts an accept thread,
 * which gives each client a thread of its own; that thread runs the handshake, connects upstream,
 * sends the success reply and then joins the two streams. Two stop descriptors keep the lifetimes
 * apart: one ends the accept thread, the other ends the connections. mutex_ guards the listener's
 * state and the connection list, and the connection threads themselves never take it.
 */
#include "SocksRelay.h"

#include "StreamSockets.h"

#include <array>
#include <unistd.h>

using namespace StreamSockets;

namespace {

constexpr uint8_t socksVersion = 0x05;
constexpr uint8_t commandConnect = 0x01;
constexpr uint8_t addressIPv4 = 0x01;
constexpr uint8_t addressName = 0x03;
constexpr uint8_t addressIPv6 = 0x04;

// Reads the greeting and the CONNECT request by their declared lengths, so a request split across
// packets, or sent together with the greeting, is read whole and nothing after it is lost. Answers the
// greeting with "no authentication". False when the client does not speak SOCKS5 CONNECT: the
// connection is then dropped without a SOCKS error reply.
bool readConnectRequest(int client, int stopFd) {
    uint8_t head[2];
    if (!readExact(client, head, sizeof head, stopFd) || head[0] != socksVersion)
        return false;
    // The method count is a single byte, so 255 entries hold the longest list a client can
    // declare.
    std::array<uint8_t, 255> methods{};
    if (!readExact(client, methods.data(), head[1], stopFd))
        return false;
    const uint8_t noAuthentication[2] = {socksVersion, 0x00};
    if (!writeAll(client, noAuthentication, sizeof noAuthentication, stopFd))
        return false;

    uint8_t request[4]; // version, command, reserved, address type
    if (!readExact(client, request, sizeof request, stopFd) || request[0] != socksVersion ||
        request[1] != commandConnect)
        return false;
    size_t addressLength = 0;
    switch (request[3]) {
    case addressIPv4:
        addressLength = 4;
        break;
    case addressIPv6:
        addressLength = 16;
        break;
    // A name carries its own length byte: for a name of 11 bytes this reads the 11 here, and the
    // final read then takes 13 bytes, name and port together.
    case addressName: {
        uint8_t nameLength = 0;
        if (!readExact(client, &nameLength, 1, stopFd))
            return false;
        addressLength = nameLength;
        break;
    }
    default:
        return false;
    }
    std::array<uint8_t, 255 + 2> destination{}; // address and port, not used
    return readExact(client, destination.data(), addressLength + 2, stopFd);
}

} // namespace

SocksRelay::SocksRelay(uint16_t listenPort, uint16_t upstreamPort)
    : listenPort_(listenPort)
    , upstreamPort_(upstreamPort)
    , connectionsStop_(makeStopFd()) {}

// The accept thread is joined first, so no connection can be added once the list has been swapped
// out.
SocksRelay::~SocksRelay() {
    closeListener();
    signalStop(connectionsStop_);
    std::list<std::unique_ptr<Connection>> connections;
    {
        std::lock_guard lock(mutex_);
        connections.swap(connections_);
    }
    for (auto& connection : connections)
        connection->thread.join();
    ::close(connectionsStop_);
}

bool SocksRelay::listen() {
    // Held for the whole call, so two callers at once cannot both open a listener.
    std::lock_guard lock(mutex_);
    if (listener_ >= 0)
        return true;
    const int listener = listenLoopback(listenPort_);
    if (listener < 0)
        return false;
    const int stop = makeStopFd();
    if (stop < 0) {
        ::close(listener);
        return false;
    }
    listener_ = listener;
    listenerStop_ = stop;
    port_ = localPort(listener);
    acceptThread_ = std::thread(&SocksRelay::acceptLoop, this, listener, stop);
    return true;
}

void SocksRelay::closeListener() {
    // The handles are taken under the lock but the thread is joined outside it: acceptLoop locks
    // the same mutex, and a join under the lock could wait forever. The descriptors are closed
    // only after the join, when the thread no longer uses them. A second call finds -1 and
    // returns.
    std::thread acceptThread;
    int listener = -1;
    int stop = -1;
    {
        std::lock_guard lock(mutex_);
        std::swap(acceptThread, acceptThread_);
        std::swap(listener, listener_);
        std::swap(stop, listenerStop_);
    }
    if (listener < 0)
        return;
    signalStop(stop);
    acceptThread.join();
    ::close(listener);
    ::close(stop);
}

uint16_t SocksRelay::port() const {
    std::lock_guard lock(mutex_);
    // closeListener leaves port_ as it was, so the listener decides whether the number still
    // counts.
    return listener_ >= 0 ? port_ : 0;
}

bool SocksRelay::listening() const {
    std::lock_guard lock(mutex_);
    return listener_ >= 0;
}

void SocksRelay::acceptLoop(int listener, int stopFd) {
    for (;;) {
        const int client = acceptStream(listener, stopFd);
        if (client < 0)
            return;
        // Must come before the lock below, since reapFinished takes the same non-recursive mutex.
        // Ended connections stay in the list until the next client arrives or the relay is
        // destroyed.
        reapFinished();
        auto connection = std::make_unique<Connection>();
        Connection* raw = connection.get();
        std::lock_guard lock(mutex_);
        connections_.push_back(std::move(connection));
        // The plain pointer stays valid because the list owns the Connection on the heap and drops
        // it only after joining its thread. Setting finished is the thread's last use of it.
        raw->thread = std::thread([this, raw, client] {
            serve(client);
            raw->finished = true;
        });
    }
}

void SocksRelay::serve(int client) {
    if (readConnectRequest(client, connectionsStop_)) {
        // Connected before the reply, so a client hears of success only once the upstream stream
        // is open; otherwise its connection is closed without a reply.
        const int upstream = connectLoopback(upstreamPort_);
        if (upstream >= 0) {
            // Succeeded, bound to 0.0.0.0:0: the client needs no address of ours.
            const uint8_t reply[10] = {socksVersion, 0x00, 0x00, addressIPv4, 0, 0, 0, 0, 0, 0};
            if (writeAll(client, reply, sizeof reply, connectionsStop_))
                joinStreams(client, upstream, connectionsStop_);
            ::close(upstream);
        }
    }
    ::close(client);
}

void SocksRelay::reapFinished() {
    std::lock_guard lock(mutex_);
    for (auto it = connections_.begin(); it != connections_.end();) {
        // Joining under the lock is brief, as a finished thread has nothing left to do. The join
        // has to precede the erase: destroying a joinable std::thread terminates the process.
        if ((*it)->finished) {
            (*it)->thread.join();
            it = connections_.erase(it);
        } else {
            ++it;
        }
    }
}
