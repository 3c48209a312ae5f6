#include "StreamSockets.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace StreamSockets {

namespace {

sockaddr_in loopback(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Waits until `fd` is ready for `events`; false when stopped, on a poll error, or when the peer hung up
// on a socket we only want to write to.
bool waitFor(int fd, short events, int stopFd) {
    pollfd fds[2] = {{fd, events, 0}, {stopFd, POLLIN, 0}};
    for (;;) {
        const int n = ::poll(fds, stopFd >= 0 ? 2 : 1, -1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 || (stopFd >= 0 && fds[1].revents != 0))
            return false;
        // A hang-up still lets a reader drain what is left and see the end of the stream.
        return fds[0].revents != 0;
    }
}

bool stopped(int stopFd) {
    if (stopFd < 0)
        return false;
    pollfd stop{stopFd, POLLIN, 0};
    return ::poll(&stop, 1, 0) > 0;
}

// Reads first and waits only when nothing is there, so a busy stream costs one read and one write per
// chunk; the stop signal is still seen between chunks.
void pump(int from, int to, int stopFd) {
    std::vector<char> buffer(256 * 1024);
    for (;;) {
        const ssize_t n = ::recv(from, buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!waitFor(from, POLLIN, stopFd))
                break;
            continue;
        }
        if (n <= 0 || !writeAll(to, buffer.data(), size_t(n), stopFd) || stopped(stopFd))
            break;
    }
    ::shutdown(to, SHUT_WR);
}

} // namespace

int listenLoopback(uint16_t port, int backlog) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const sockaddr_in address = loopback(port);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, backlog) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

uint16_t localPort(int fd) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    return ntohs(address.sin_port);
}

int acceptStream(int listener, int stopFd) {
    for (;;) {
        if (!waitFor(listener, POLLIN, stopFd))
            return -1;
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0) {
            const int on = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            return fd;
        }
        if (errno != EAGAIN && errno != EINTR && errno != ECONNABORTED)
            return -1;
    }
}

int connectLoopback(uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    const sockaddr_in address = loopback(port);
    // A loopback connect is answered at once, so it may block.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    return fd;
}

bool portAnswers(uint16_t port) {
    const int fd = connectLoopback(port);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

bool readExact(int fd, void* buffer, size_t size, int stopFd) {
    auto* out = static_cast<char*>(buffer);
    while (size > 0) {
        if (!waitFor(fd, POLLIN, stopFd))
            return false;
        const ssize_t n = ::recv(fd, out, size, 0);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (n <= 0)
            return false;
        out += n;
        size -= size_t(n);
    }
    return true;
}

bool writeAll(int fd, const void* data, size_t size, int stopFd) {
    const auto* in = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::send(fd, in, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN) {
            if (!waitFor(fd, POLLOUT, stopFd))
                return false;
            continue;
        }
        if (n <= 0)
            return false;
        in += n;
        size -= size_t(n);
    }
    return true;
}

void joinStreams(int a, int b, int stopFd) {
    // One thread per direction: a direction blocked on a full receiver never holds up the other.
    std::thread back(pump, b, a, stopFd);
    pump(a, b, stopFd);
    back.join();
}

int makeStopFd() {
    return ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

void signalStop(int stopFd) {
    const uint64_t one = 1;
    (void)!::write(stopFd, &one, sizeof one);
}

} // namespace StreamSockets
