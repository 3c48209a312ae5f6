#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <thread>

// An HTTP server on 127.0.0.1 that answers GET of one path with a body of `size` bytes, generated
// while it is sent from one repeated pseudo-random mebibyte, so that neither side's memory holds the
// body. The body goes out as fast as the reader takes it; other paths get 404. One connection at a time.
class StreamingHttpServer {
public:
    StreamingHttpServer(QString path, qint64 size);
    ~StreamingHttpServer();
    StreamingHttpServer(const StreamingHttpServer&) = delete;
    StreamingHttpServer& operator=(const StreamingHttpServer&) = delete;

    quint16 port() const;
    QString origin() const; // "http://127.0.0.1:PORT"

    // The body in order, piece by piece, as the server sends it (for its digest).
    static void forEachPiece(qint64 size, const std::function<void(const char* data, qint64 n)>& sink);

private:
    void serve();
    void answer(int client);

    const QString path_;
    const qint64 size_;
    int stop_;
    int listener_;
    std::thread thread_;
};
