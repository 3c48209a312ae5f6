#include "FolderWatcher.h"

#include "Clock.h"
#include "Scheduler.h"

#include <QFile>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <cerrno>
#include <dirent.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uint32_t watchedEvents = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB |
                                   IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF |
                                   IN_DONT_FOLLOW | IN_ONLYDIR;

} // namespace

// The kernel side: one inotify instance and its watches by descriptor. Used by the reading thread only,
// after start() has made it.
class FolderWatcher::Reader {
public:
    Reader(QString root, std::function<bool(const QString&)> passOver)
        : root_(std::move(root))
        , passOver_(std::move(passOver)) {}
    ~Reader() {
        if (fd_ >= 0)
            ::close(fd_);
        if (wake_ >= 0)
            ::close(wake_);
    }

    bool open() {
        wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        return wake_ >= 0;
    }

    // A fresh instance with a watch on every folder; false when not even the root could be watched.
    bool renew() {
        if (fd_ >= 0)
            ::close(fd_);
        paths_.clear();
        full_ = false;
        fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        return fd_ >= 0 && addTree(root_);
    }

    void wakeUp() const {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wake_, &one, sizeof one);
    }

    enum class Wait { Events, Stop };
    Wait wait() const {
        pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_, POLLIN, 0}};
        while (::poll(fds, 2, -1) < 0 && errno == EINTR) {
        }
        return (fds[1].revents & POLLIN) ? Wait::Stop : Wait::Events;
    }

    // Reads what the kernel has queued. True when something changed; `lost` when the kernel dropped
    // events, so that the watches must be made again from a fresh walk.
    bool read(bool& lost) {
        alignas(inotify_event) char buffer[64 * 1024];
        bool any = false;
        for (;;) {
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n <= 0)
                return any;
            for (const char* at = buffer; at < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                at += sizeof(inotify_event) + event->len;
                if (event->len > 0 && !(event->mask & IN_ISDIR) && passOver_ &&
                    passOver_(QFile::decodeName(event->name)))
                    continue;
                any = true;
                if (event->mask & IN_Q_OVERFLOW) {
                    lost = true;
                    continue;
                }
                if (event->mask & IN_IGNORED) {
                    paths_.remove(event->wd);
                    continue;
                }
                // A folder made or moved in: it and all it holds (what arrived before its watch
                // included) get watches.
                if ((event->mask & IN_ISDIR) && (event->mask & (IN_CREATE | IN_MOVED_TO)) && event->len > 0) {
                    const auto parent = paths_.constFind(event->wd);
                    if (parent != paths_.cend())
                        addTree(*parent + u'/' + QFile::decodeName(event->name));
                }
            }
        }
    }

private:
    bool add(const QString& path) {
        if (full_)
            return false;
        const int wd = ::inotify_add_watch(fd_, QFile::encodeName(path).constData(), watchedEvents);
        if (wd < 0) {
            // At the system's limit the watches made so far stay; the owner's timer covers the rest.
            if (errno == ENOSPC)
                full_ = true;
            return false;
        }
        paths_.insert(wd, path); // a folder moved within the tree keeps its watch under its new path
        return true;
    }

    bool addTree(const QString& top) {
        if (!add(top))
            return false;
        QStringList pending{top};
        while (!pending.isEmpty() && !full_) {
            const QString folder = pending.takeLast();
            DIR* dir = ::opendir(QFile::encodeName(folder).constData());
            if (!dir)
                continue;
            while (const dirent* entry = ::readdir(dir)) {
                const char* name = entry->d_name;
                if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
                    continue;
                const QString path = folder + u'/' + QFile::decodeName(name);
                bool isFolder = entry->d_type == DT_DIR;
                if (entry->d_type == DT_UNKNOWN) {
                    struct stat info {};
                    isFolder =
                        ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
                }
                if (isFolder && add(path))
                    pending.append(path);
            }
            ::closedir(dir);
        }
        return true;
    }

    const QString root_;
    const std::function<bool(const QString&)> passOver_;
    int fd_ = -1;
    int wake_ = -1;
    bool full_ = false;
    QHash<int, QString> paths_;
};

FolderWatcher::FolderWatcher(QString root, Scheduler& scheduler, const Clock& clock,
                             std::function<void()> changed, std::chrono::milliseconds latency)
    : root_(std::move(root))
    , scheduler_(scheduler)
    , clock_(clock)
    , changed_(std::move(changed))
    , latency_(latency) {}

FolderWatcher::~FolderWatcher() {
    stop();
}

bool FolderWatcher::start() {
    stop();
    auto reader = std::make_unique<Reader>(root_, passOver);
    if (!reader->open())
        return false;
    context_ = std::make_unique<QObject>();
    reader_ = std::move(reader);
    thread_ = std::thread([this, reader = reader_.get(), context = context_.get()] {
        // A large tree takes a while to walk: not on the owner's thread.
        if (!reader->renew())
            return; // no folder to watch: the owner's timer and actions drive it alone
        watching_ = true;
        for (;;) {
            if (beforeRead)
                beforeRead();
            if (reader->wait() == Reader::Wait::Stop)
                return;
            bool lost = false;
            if (!reader->read(lost))
                continue;
            if (lost) {
                watching_ = false;
                watching_ = reader->renew();
            }
            QMetaObject::invokeMethod(
                context, [this] { arrived(); }, Qt::QueuedConnection);
        }
    });
    return true;
}

void FolderWatcher::stop() {
    if (thread_.joinable()) {
        reader_->wakeUp();
        thread_.join();
    }
    reader_.reset();
    context_.reset();
    watching_ = false;
    reportPending_ = false;
}

void FolderWatcher::arrived() {
    if (reportPending_)
        return;
    const QDateTime now = clock_.now();
    const qint64 since = lastReport_.isValid() ? lastReport_.msecsTo(now) : latency_.count();
    if (since >= latency_.count()) {
        deliver();
        return;
    }
    reportPending_ = true;
    scheduler_.after(std::chrono::milliseconds(latency_.count() - since), context_.get(), [this] {
        reportPending_ = false;
        deliver();
    });
}

void FolderWatcher::deliver() {
    lastReport_ = clock_.now();
    changed_();
}
