/*
 * Carries one command to the helper over a Unix stream socket and brings back one reply line.
 * send() encodes the command, connects, writes, half-closes the connection and hands the
 * descriptor to readLine(), then turns an "ERROR " reply into an exception. readLine() can also be
 * bounded by a deadline, enforced with poll() before each read; send() passes none and relies on
 * the socket's own time-outs. Failures surface as VPNError::command.
 */
#include "VPNServiceSocket.h"

#include "VPNError.h"
#include "VPNText.h"

#include <QStringDecoder>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace VPNServiceSocket {
namespace {

// Closes the descriptor on every way out of send().
class SocketGuard {
public:
    // Takes ownership of the descriptor. Copies are deleted because a second close() could hit a
    // number the system has since given to another file.
    explicit SocketGuard(int fd)
        : fd_(fd) {}
    ~SocketGuard() { ::close(fd_); }
    SocketGuard(const SocketGuard&) = delete;
    SocketGuard& operator=(const SocketGuard&) = delete;

private:
    int fd_;
};

[[noreturn]] void readFailure(int error) {
    throw VPNError::command(vpnText(u"Ошибка чтения ответа VPN-службы ("_s + QString::number(error) + u')'));
}

// Waits until the descriptor is readable or the deadline passes (then EAGAIN, as a socket time-out gives).
void waitReadable(int fd, const QDeadlineTimer& deadline) {
    if (deadline.isForever())
        return;
    for (;;) {
        pollfd item{fd, POLLIN, 0};
        // The remaining time is computed anew on each pass, so signals cannot stretch the
        // deadline. Once it has passed, the wait is 0 ms and data already there is still accepted.
        // A hang-up also counts as ready; the recv() that follows reports it.
        const int ready = ::poll(&item, 1, int(deadline.remainingTime()));
        if (ready > 0)
            return;
        if (ready == 0)
            readFailure(EAGAIN);
        if (errno != EINTR)
            readFailure(errno);
    }
}

void setTimeout(int fd, int option, int seconds) {
    const timeval value{seconds, 0};
    ::setsockopt(fd, SOL_SOCKET, option, &value, sizeof value);
}

// False when the helper closed the connection before taking the whole request.
bool writeAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        // Without MSG_NOSIGNAL, writing to a closed connection would raise SIGPIPE, which by
        // default ends the process.
        const ssize_t n = ::send(fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        // Reported by return value, not thrown, because the helper may have left a refusal that
        // send() can still read.
        if (n < 0 && (errno == EPIPE || errno == ECONNRESET))
            return false;
        if (n <= 0)
            throw VPNError::command(vpnText(u"Не удалось отправить команду VPN-службе"_s));
        done += n;
    }
    return true;
}

} // namespace

sockaddr_un address(const QString& socketPath) {
    const QByteArray path = socketPath.toUtf8();
    sockaddr_un result;
    std::memset(&result, 0, sizeof result);
    // The extra byte is the terminating zero, which the memset above supplies. With Linux's
    // 108-byte sun_path, a path of 107 UTF-8 bytes fits and one of 108 throws.
    if (path.size() + 1 > qsizetype(sizeof result.sun_path))
        throw VPNError::command(vpnText(u"Слишком длинный путь к сокету"_s));
    result.sun_family = AF_UNIX;
    std::memcpy(result.sun_path, path.constData(), size_t(path.size()));
    return result;
}

QByteArray readLine(int fd, qsizetype max, QDeadlineTimer deadline) {
    // The exchange carries one line per connection, so whatever follows the newline is never used and
    // reading in chunks gives the same result as reading byte by byte.
    QByteArray line;
    char chunk[4096];
    for (;;) {
        // With a max of 10, nine bytes and a newline are returned, while ten bytes without a
        // newline throw here on the next pass. The read size below is capped to match, so the line
        // cannot outgrow max.
        if (line.size() >= max)
            throw VPNError::command(vpnText(u"Слишком длинный ответ VPN-службы"_s));
        waitReadable(fd, deadline);
        const size_t want = size_t(std::min<qsizetype>(qsizetype(sizeof chunk), max - line.size()));
        const ssize_t n = ::recv(fd, chunk, want, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            readFailure(errno);
        }
        // The peer closing ends the line as a newline would, so the result may be partial or
        // empty.
        if (n == 0)
            return line;
        const void* newline = std::memchr(chunk, '\n', size_t(n));
        if (newline) {
            line.append(chunk, static_cast<const char*>(newline) - chunk);
            return line;
        }
        line.append(chunk, n);
    }
}

QString send(const VPNServiceWire::Command& command, qsizetype replyMax, const QString& socketPath) {
    const QByteArray request = VPNServiceWire::encode(command);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw VPNError::command(vpnText(u"Не удаётся открыть сокет VPN-службы"_s));
    SocketGuard guard(fd);
    setTimeout(fd, SO_RCVTIMEO, exchangeTimeoutSeconds);
    setTimeout(fd, SO_SNDTIMEO, exchangeTimeoutSeconds);
    const sockaddr_un target = address(socketPath);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0)
        throw VPNError::command(vpnText(u"VPN-служба недоступна ("_s + QString::number(errno) + u')'));
    const bool written = writeAll(fd, request);
    // Closing the sending half marks the end of the request while the reply can still be received.
    if (written)
        ::shutdown(fd, SHUT_WR);
    QByteArray reply;
    try {
        reply = readLine(fd, replyMax);
    } catch (const VPNError&) {
        // After a cut-off request the read error is dropped and the reply stays empty, so the
        // check below reports the failed send instead.
        if (written)
            throw;
    }
    // The helper refuses a peer without reading its request; its refusal is the error that matters then.
    if (!written && !reply.startsWith("ERROR "))
        throw VPNError::command(vpnText(u"Не удалось отправить команду VPN-службе"_s));
    QStringDecoder decoder(QStringDecoder::Utf8);
    // The explicit QString forces the decoding here; decode() returns a lazy object, and
    // hasError() means something only after the conversion.
    const QString text = decoder.decode(reply);
    if (decoder.hasError())
        throw VPNError::command(vpnText(u"Некорректный ответ системной службы"_s));
    // Drops the six characters of the prefix: "ERROR busy" throws with the text "busy".
    if (text.startsWith(u"ERROR "))
        throw VPNError::command(text.mid(6));
    return text;
}

} // namespace VPNServiceSocket
