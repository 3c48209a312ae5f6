#pragma once

#include <cstddef>
#include <cstdint>

// Blocking-style TCP on loopback over POSIX sockets, for the local relays: every descriptor is
// close-on-exec and non-blocking, and every wait also watches a stop descriptor (an eventfd), so a
// thread serving a stream never spins while idle and ends as soon as its owner stops.
namespace StreamSockets {

// A listening socket on 127.0.0.1:port (address reuse allowed); -1 on failure.
int listenLoopback(uint16_t port, int backlog = 64);
// The port a socket is bound to; 0 on failure.
uint16_t localPort(int fd);
// Waits for a connection; -1 when stopped or on failure.
int acceptStream(int listener, int stopFd);
// Connects to 127.0.0.1:port; -1 when nobody listens.
int connectLoopback(uint16_t port);
// True when something accepts a connection on 127.0.0.1:port right now (the socket is closed again).
bool portAnswers(uint16_t port);

// Reads exactly `size` bytes; false on end of stream, error or stop.
bool readExact(int fd, void* buffer, size_t size, int stopFd);
// Writes all bytes; false on error or stop.
bool writeAll(int fd, const void* data, size_t size, int stopFd);

// Joins two streams in both directions until both have ended. When one side ends its sending (or
// fails), the other side's sending direction is shut down, and the opposite direction goes on, so
// half-closed streams work. Returns when both directions are done or `stopFd` fires; closes nothing.
void joinStreams(int a, int b, int stopFd);

// An eventfd that stays readable once signalled; -1 on failure.
int makeStopFd();
void signalStop(int stopFd);

} // namespace StreamSockets
