/*
 * One thread accepts a connection, answers it and closes it before taking the next. The server and
 * a test computing the digest both draw the body from forEachPiece(), so they see the same bytes
 * in the same order. The stop descriptor goes into the accept, read and write calls, and the
 * destructor signals it before joining the thread.
 */
#include "StreamingHttpServer.h"

#include "StreamSockets.h"

#include <unistd.h>

namespace {

const QByteArray& pattern() {
    static const QByteArray bytes = [] {
        QByteArray b(1 << 20, Qt::Uninitialized);
        // A fixed seed gives the same bytes in every run. It must not be zero, which shifts and
        // xors would leave at zero.
        quint32 x = 2463534242u;
        for (char& c : b) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            c = char(x);
        }
        return b;
    }();
    return bytes;
}

} // namespace

StreamingHttpServer::StreamingHttpServer(QString path, qint64 size)
    : path_(std::move(path))
    , size_(size)
    , stop_(StreamSockets::makeStopFd())
    , listener_(StreamSockets::listenLoopback(0))
    , thread_([this] { serve(); }) {}

StreamingHttpServer::~StreamingHttpServer() {
    // The descriptors close only after the join, since serve() uses both until it returns.
    StreamSockets::signalStop(stop_);
    thread_.join();
    ::close(listener_);
    ::close(stop_);
}

quint16 StreamingHttpServer::port() const {
    return StreamSockets::localPort(listener_);
}

QString StreamingHttpServer::origin() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

void StreamingHttpServer::forEachPiece(qint64 size, const std::function<void(const char*, qint64)>& sink) {
    for (qint64 sent = 0; sent < size;) {
        // A size of 2500000 gives two pieces of 1048576 bytes and a last one of 402848; zero gives
        // none.
        const qint64 n = std::min<qint64>(pattern().size(), size - sent);
        sink(pattern().constData(), n);
        sent += n;
    }
}

void StreamingHttpServer::serve() {
    for (;;) {
        const int client = StreamSockets::acceptStream(listener_, stop_);
        if (client < 0)
            return;
        answer(client);
        ::close(client);
    }
}

void StreamingHttpServer::answer(int client) {
    QByteArray request;
    char c = 0;
    while (!request.endsWith("\r\n\r\n") && StreamSockets::readExact(client, &c, 1, stop_))
        request.append(c);
    // The space after the path keeps a longer path with the same beginning from matching.
    const bool known = request.startsWith("GET " + path_.toUtf8() + ' ');
    const QByteArray head = known
                                ? "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(size_) +
                                      "\r\nConnection: close\r\n\r\n"
                                : "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    if (!StreamSockets::writeAll(client, head.constData(), size_t(head.size()), stop_) || !known)
        return;
    // forEachPiece() cannot be stopped early, so after a failed write this flag turns the
    // remaining pieces into no-ops.
    bool open = true;
    forEachPiece(size_, [&](const char* data, qint64 n) {
        open = open && StreamSockets::writeAll(client, data, size_t(n), stop_);
    });
}
