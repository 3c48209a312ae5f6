/*
 * Encrypts a file inside one preallocated buffer on a worker while devices on the transport thread
 * read the finished prefix. seal() reads a piece, encrypts it where it lies and calls publish(),
 * which moves ready_ forward and wakes the waiting bodies. A Body copies bytes below ready_ and,
 * when it has caught up, registers itself through wait(). Bytes below ready_ are never written
 * again, so copying them needs no lock. lock_ makes looking for progress and joining the waiting
 * list one step, so no wake-up is lost between them.
 */
#include "SealedUpload.h"

#include "NativeChatCrypto.h"

#include <QFile>
#include <QMetaObject>
#include <algorithm>
#include <cstring>

namespace {

constexpr qsizetype tagBytes = NativeChatCrypto::PieceSealer::tagBytes;

} // namespace

// Lives on the transport thread; reads the box up to what is final and waits for a wake-up past it.
class SealedUpload::Body : public QIODevice {
public:
    explicit Body(std::shared_ptr<SealedUpload> upload)
        : upload_(std::move(upload)) {}
    // The waiting list holds raw pointers, so the body must leave it before it goes; upload_ is
    // still alive here because members are destroyed after this runs.
    ~Body() override { upload_->forget(this); }

    // ReadWrite contains the WriteOnly bit and is refused too. Unbuffered stops QIODevice from
    // reading ahead, so pos() in readData() is the first byte wanted.
    bool open(OpenMode mode) override { return !(mode & WriteOnly) && QIODevice::open(mode | Unbuffered); }
    bool isSequential() const override { return false; }
    qint64 size() const override { return upload_->size_ + tagBytes; }

protected:
    qint64 readData(char* data, qint64 most) override {
        for (;;) {
            // Acquire pairs with the release store in publish(): whoever sees the count also sees
            // the encrypted bytes below it.
            const qint64 ready = upload_->ready_.load(std::memory_order_acquire);
            const qint64 at = pos();
            if (at < ready) {
                // With 262144 bytes ready, position 200000 and 65536 asked for, this gives the
                // remaining 62144.
                const qint64 n = std::min(most, ready - at);
                std::memcpy(data, upload_->box_.get() + at, size_t(n));
                return n;
            }
            if (at >= size())
                return 0;
            if (upload_->ended_.load()) {
                setErrorString(upload_->error());
                return -1;
            }
            if (upload_->wait(this, ready))
                return 0; // readyRead follows when more is sealed
        }
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    std::shared_ptr<SealedUpload> upload_;
};

std::shared_ptr<SealedUpload> SealedUpload::make(QString path, qint64 size, QByteArray key,
                                                 QByteArray nonce) {
    // The constructor is private, out of reach of std::make_shared. Shared ownership is required,
    // since openBody() calls shared_from_this().
    return std::shared_ptr<SealedUpload>(
        new SealedUpload(std::move(path), size, std::move(key), std::move(nonce)));
}

// The buffer starts uninitialised, so nothing at or above ready_ may be read. size_ is declared
// before box_, which takes its length from it.
SealedUpload::SealedUpload(QString path, qint64 size, QByteArray key, QByteArray nonce)
    : path_(std::move(path))
    , size_(size)
    , key_(std::move(key))
    , nonce_(std::move(nonce))
    , box_(std::make_unique_for_overwrite<char[]>(size_t(size + tagBytes))) {}

SealedUpload::~SealedUpload() = default;

// A file of 600 KiB goes through in pieces of 256, 256 and 88 KiB: ready_ becomes 262144, 524288,
// 614400, and last 614400 + tagBytes.
SealedUpload::Outcome SealedUpload::seal() {
    // Pieces small enough that the network starts at once, large enough that waking it stays rare.
    constexpr qint64 piece = 256 * 1024;
    try {
        QFile file(path_);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            return end(Outcome::Failed, file.errorString());
        NativeChatCrypto::PieceSealer sealer(key_, nonce_);
        qint64 done = 0;
        while (done < size_) {
            if (cancelled_.load())
                return end(Outcome::Cancelled);
            char* at = box_.get() + done;
            // A short read is fine: the next round continues at done. The minimum keeps file bytes
            // out of the room for the tag.
            const qint64 read = file.read(at, std::min(piece, size_ - done));
            if (read < 0)
                return end(Outcome::Failed, file.errorString());
            if (read == 0)
                return end(Outcome::SizeChanged);
            sealer.update(at, at, read);
            done += read;
            publish(done);
        }
        // One byte past the announced size tells whether the file is longer; the tag is written
        // only after this finds none.
        char beyond = 0;
        const qint64 more = file.read(&beyond, 1);
        if (more != 0)
            return more < 0 ? end(Outcome::Failed, file.errorString()) : end(Outcome::SizeChanged);
        sealer.finish(box_.get() + size_);
        publish(size_ + tagBytes);
        return end(Outcome::Sealed);
    } catch (...) {
        // Without this, an exception would leave waiting bodies without a wake-up.
        end(Outcome::Failed);
        throw;
    }
}

// Sets only the flag, which seal() checks before each piece; a cancel after the last check no
// longer changes the outcome.
void SealedUpload::cancel() {
    cancelled_.store(true);
}

QString SealedUpload::error() const {
    const std::lock_guard hold(lock_);
    return error_;
}

std::unique_ptr<QIODevice> SealedUpload::openBody() {
    return std::make_unique<Body>(shared_from_this());
}

void SealedUpload::publish(qint64 bytes) {
    // Stored before the lock is taken: wait() checks ready_ again under that lock, so a body
    // either sees the new count or is already listed when wakeWaiting() runs.
    ready_.store(bytes, std::memory_order_release);
    const std::lock_guard hold(lock_);
    wakeWaiting();
}

SealedUpload::Outcome SealedUpload::end(Outcome outcome, const QString& error) {
    const std::lock_guard hold(lock_);
    error_ = error;
    ended_.store(true);
    wakeWaiting(); // a waiting body learns the end at its next read
    return outcome;
}

void SealedUpload::wakeWaiting() {
    // Posted, never called: the bodies live on the transport thread. A body destroyed before the
    // wake-up arrives takes it along (a deleted object's posted events are dropped).
    for (Body* body : waiting_)
        QMetaObject::invokeMethod(
            body, [body] { emit body->readyRead(); }, Qt::QueuedConnection);
    // A wake-up counts once; a body that again finds nothing has to register anew.
    waiting_.clear();
}

bool SealedUpload::wait(Body* body, qint64 seen) {
    const std::lock_guard hold(lock_);
    if (ready_.load() > seen || ended_.load())
        return false;
    if (std::find(waiting_.cbegin(), waiting_.cend(), body) == waiting_.cend())
        waiting_.push_back(body);
    return true;
}

void SealedUpload::forget(Body* body) {
    const std::lock_guard hold(lock_);
    std::erase(waiting_, body);
}
