#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

// A file of a known size sealed on a worker into one buffer while the network already sends what is
// sealed: the same bytes as NativeChatCrypto::encrypt over the whole file (ciphertext, then the tag).
// The sealing runs ahead of the network instead of before it, so an attachment takes hardly longer
// than sending bytes that are ready.
//
// seal() runs once, on a worker; bodies are made on the transport thread, one per attempt of the
// request, and read what is sealed so far. A body never gives the tag before the whole file has been
// read and found as long as it was said to be, so a cut or changed file never reaches the server as a
// whole upload: the body's read fails, and the request with it.
class SealedUpload : public std::enable_shared_from_this<SealedUpload> {
public:
    enum class Outcome {
        Sealed,
        SizeChanged, // the file held fewer or more bytes than its size
        Failed,      // it did not open or read; see error()
        Cancelled,
    };

    // Nothing is read yet. Throws as NativeChatCrypto::encrypt for a bad key or nonce.
    static std::shared_ptr<SealedUpload> make(QString path, qint64 size, QByteArray key, QByteArray nonce);
    ~SealedUpload();

    // Reads and seals the file, blocking; ends early after cancel().
    Outcome seal();
    // The sealing stops at its next piece; bodies waiting for more fail.
    void cancel();
    // The file system's words when seal() failed.
    QString error() const;

    // A new body over the sealed bytes, for HttpRequest::uploadDevice; it announces the whole size.
    std::unique_ptr<QIODevice> openBody();

    qint64 plaintextSize() const { return size_; }

private:
    class Body;

    SealedUpload(QString path, qint64 size, QByteArray key, QByteArray nonce);
    // Makes `bytes` readable and wakes the bodies waiting for them.
    void publish(qint64 bytes);
    Outcome end(Outcome outcome, const QString& error = QString());
    void wakeWaiting(); // with lock_ held
    // For a body that found nothing new past `seen`: true when it is now waiting for a wake-up, false
    // when more came (or the sealing ended) meanwhile.
    bool wait(Body* body, qint64 seen);
    void forget(Body* body);

    const QString path_;
    const qint64 size_;
    const QByteArray key_;
    const QByteArray nonce_;
    const std::unique_ptr<char[]> box_; // made whole at once, so it never moves while bodies read it
    std::atomic<qint64> ready_{0};      // bytes of the box that are final
    std::atomic<bool> ended_{false};
    std::atomic<bool> cancelled_{false};

    mutable std::mutex lock_; // guards the two below
    QString error_;
    std::vector<Body*> waiting_;
};
