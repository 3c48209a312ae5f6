// A seeded soak of the folder sync: rounds of random edits on both sides, passes that meet failed,
// cut-off and held replies or lose their engine half-way, and after every quiet period a check that
// nothing the user wrote is lost and that the folder and the cloud agree. SYNC_SOAK_SEED replays a run.
#include "SyncFixture.h"

#include <QMutex>
#include <array>
#include <cstdio>
#include <random>
#include <set>

using namespace Qt::StringLiterals;
using Fault = FakeCloud::Fault;
using Route = FakeCloud::Route;

namespace {

constexpr int rounds = 200;
constexpr quint64 defaultSeed = 20261216;

quint64 seedOfRun() {
    bool ok = false;
    const quint64 given = qEnvironmentVariable("SYNC_SOAK_SEED").toULongLong(&ok, 0);
    return ok ? given : defaultSeed;
}

// Folder names never look like file names, so no path is a file on one side and a folder on the other,
// which the sync leaves alone by design and which would never agree.
const QStringList folderNames = {u"A"_s, u"B"_s, u"A/C"_s};
// One name with a combining accent, which each side may spell in its own form.
const QStringList fileNames = {u"f1.txt"_s, u"f2.txt"_s, u"notes.md"_s, u"readme"_s, u"cafe\u0301.txt"_s};
// Few enough files that the mass-disappearance guard never holds a pass back.
constexpr size_t fileLimit = 30;

enum class Injected { ServerError, CutOff, Held, EditWhileHeld, Restart };
constexpr std::array injectedKinds = {Injected::ServerError, Injected::CutOff, Injected::Held,
                                      Injected::EditWhileHeld, Injected::Restart};

const char* describe(Injected kind) {
    switch (kind) {
    case Injected::ServerError:
        return "500 replies";
    case Injected::CutOff:
        return "cut-off downloads";
    case Injected::Held:
        return "held replies released later";
    case Injected::EditWhileHeld:
        return "edits while a reply was held";
    case Injected::Restart:
        return "restarts mid-pass";
    }
    return "";
}

struct Request {
    Route route;
    QString path;   // on the server
    QString prefix; // of the fake cloud's log line
};

const std::array<Request, 5> requests = {{
    {Route::Tree, u"/api/cloud/tree"_s, u"GET tree"_s},
    {Route::Download, u"/api/cloud/download"_s, u"GET download"_s},
    {Route::Upload, u"/api/cloud/upload"_s, u"PUT upload"_s},
    {Route::Mkdir, u"/api/cloud/mkdir"_s, u"POST mkdir"_s},
    {Route::Delete, u"/api/cloud/delete"_s, u"POST delete"_s},
}};

std::map<QString, QByteArray> composed(const std::map<QString, QByteArray>& contents) {
    std::map<QString, QByteArray> keyed;
    for (const auto& [path, content] : contents)
        keyed[SyncPaths::key(path)] = content;
    return keyed;
}

class Soak {
public:
    // The Trash is the test process's scratch one (SyncWorld's data folder), never the user's.
    explicit Soak(quint64 seed)
        : random_(seed) {}

    // One round: edits on both sides, one pass that may meet a fault, then passes without faults
    // until nothing changes, and the checks. False once a check failed.
    bool round(int number) {
        journal_.clear();
        const int edits = 1 + pick(4);
        for (int i = 0; i < edits; ++i)
            edit();
        passWithFault();
        if (chance(25)) { // more edits before the sides have met again
            edit();
            passWithFault();
        }
        if (!quiet()) {
            ADD_FAILURE() << "round " << number << ": the sides still change after " << quietLimit
                          << " passes without faults" << journal();
            return false;
        }
        return check(number);
    }

    void report(quint64 seed, int roundsRun) const {
        std::printf("sync soak: seed %llu, rounds %d, faults injected:",
                    static_cast<unsigned long long>(seed), roundsRun);
        int total = 0;
        for (const Injected kind : injectedKinds) {
            const auto found = injected_.find(kind);
            const int count = found == injected_.end() ? 0 : found->second;
            total += count;
            std::printf(" %s %d,", describe(kind), count);
        }
        std::printf(" %d in all; versions checked %lld; items in the Trash %zu\n", total, versionsChecked_,
                    w_.trashContents().size());
        std::fflush(stdout);
    }

private:
    static constexpr int quietLimit = 8;

    int pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(random_); }
    bool chance(int percent) { return pick(100) < percent; }
    template <typename List>
    auto pickFrom(const List& list) {
        return list[size_t(pick(int(list.size())))];
    }

    QString somePath() {
        const int folder = pick(int(folderNames.size()) + 1);
        const QString name = pickFrom(fileNames);
        return folder == int(folderNames.size()) ? name : folderNames[folder] + u'/' + name;
    }

    // A new version, unique by its number; now and then of the size of the one it replaces, so that
    // only the bytes tell them apart, or large enough to be read in more than one piece.
    QByteArray newVersion(std::optional<qsizetype> replaced) {
        QByteArray version = '#' + QByteArray::number(++versions_) + ' ';
        qsizetype size = chance(4) ? 70'000 + pick(1000) : 8 + pick(40);
        if (replaced && *replaced >= version.size() && chance(40))
            size = *replaced;
        while (version.size() < size)
            version += char('a' + pick(26));
        kept_.insert(version);
        return version;
    }

    void forget(const QByteArray& version) { kept_.erase(version); }

    // The user's files: not a download the sync has on its way in.
    std::vector<std::pair<QString, QByteArray>> macFiles() const {
        std::vector<std::pair<QString, QByteArray>> files;
        for (const auto& [path, content] : w_.localContents())
            if (content != "/" && !SyncPaths::isTemporaryName(SyncPaths::name(path)))
                files.emplace_back(path, content);
        return files;
    }
    std::vector<QString> macFolders() const {
        std::vector<QString> found;
        for (const auto& [path, content] : w_.localContents())
            if (content == "/")
                found.push_back(path);
        return found;
    }
    std::vector<std::pair<QString, QByteArray>> cloudFiles() const {
        const std::map<QString, QByteArray> files = w_.cloud.files();
        return {files.begin(), files.end()};
    }
    std::vector<QString> cloudFolders() const {
        std::vector<QString> found;
        for (const auto& [path, node] : w_.cloud.nodes())
            if (node.dir)
                found.push_back(path);
        return found;
    }

    // ---- the user's edits, each on one side

    void note(const QString& line) { journal_ << line; }

    // How the Mac spells the path where it has the item: a user saves over the file that is there, and
    // never makes a second one whose name differs only in its form.
    QString macSpelling(const QString& path) const {
        const QString key = SyncPaths::key(path);
        for (const auto& [spelling, content] : w_.localContents())
            if (SyncPaths::key(spelling) == key)
                return spelling;
        return path;
    }

    void macWrite(const QString& anySpelling) {
        const QString path = macSpelling(anySpelling);
        std::optional<qsizetype> replaced;
        if (QFileInfo(w_.local(path)).isFile()) {
            const QByteArray old = w_.read(path);
            forget(old);
            replaced = old.size();
        }
        // Every save moves the time well past the slack within which a save at the same size is unseen.
        macTime_ += 10;
        w_.write(path, newVersion(replaced), macTime_);
        note(u"mac writes "_s + path);
    }

    void cloudWrite(const QString& path) {
        std::optional<qsizetype> replaced;
        if (const std::optional<FakeCloud::Node> node = w_.cloud.node(path); node && !node->dir) {
            forget(node->bytes);
            replaced = node->bytes.size();
        }
        // Each edit in the cloud a whole second later, as the state keeps the cloud's time in seconds.
        w_.cloud.setTime(w_.cloud.time() + 7);
        w_.cloud.putFile(path, newVersion(replaced));
        note(u"cloud writes "_s + path);
    }

    // One edit by the user, on either side or on both.
    void edit() {
        const auto mac = macFiles();
        const auto cloud = cloudFiles();
        if (mac.size() > fileLimit || cloud.size() > fileLimit) {
            if (mac.size() > fileLimit)
                macDelete(pickFrom(mac));
            else
                cloudDelete(pickFrom(cloud));
            return;
        }
        const int what = pick(100);
        if (what < 10) { // the same file edited on both sides
            std::vector<QString> both;
            for (const auto& [path, content] : mac)
                if (w_.cloud.node(path))
                    both.push_back(path);
            const QString path = both.empty() ? somePath() : pickFrom(both);
            macWrite(path);
            cloudWrite(path);
        } else if (what < 55) {
            macEdit();
        } else {
            cloudEdit();
        }
    }

    void macDelete(const std::pair<QString, QByteArray>& file) {
        forget(file.second);
        QFile::remove(w_.local(file.first));
        note(u"mac deletes "_s + file.first);
    }

    void cloudDelete(const std::pair<QString, QByteArray>& file) {
        forget(file.second);
        w_.cloud.remove(file.first);
        note(u"cloud deletes "_s + file.first);
    }

    void macEdit() {
        const auto mac = macFiles();
        const int what = pick(100);
        if (what < 45 || mac.empty()) {
            macWrite(!mac.empty() && chance(50) ? pickFrom(mac).first : somePath());
        } else if (what < 63) {
            macDelete(pickFrom(mac));
        } else if (what < 80) {
            const auto [from, content] = pickFrom(mac);
            const QString to = somePath();
            if (QFileInfo::exists(w_.local(macSpelling(to))))
                return;
            QDir().mkpath(QFileInfo(w_.local(to)).absolutePath());
            EXPECT_TRUE(QFile::rename(w_.local(from), w_.local(to)));
            note(u"mac renames "_s + from + u" to "_s + to);
        } else if (what < 90) {
            const QString folder = pickFrom(folderNames);
            QDir().mkpath(w_.local(folder));
            note(u"mac makes folder "_s + folder);
        } else {
            const std::vector<QString> folders = macFolders();
            if (folders.empty())
                return;
            const QString folder = pickFrom(folders);
            for (const auto& [path, content] : mac)
                if (path.startsWith(folder + u'/'))
                    forget(content);
            EXPECT_TRUE(QDir(w_.local(folder)).removeRecursively());
            note(u"mac deletes folder "_s + folder);
        }
    }

    void cloudEdit() {
        const auto cloud = cloudFiles();
        const int what = pick(100);
        if (what < 45 || cloud.empty()) {
            cloudWrite(!cloud.empty() && chance(50) ? pickFrom(cloud).first : somePath());
        } else if (what < 63) {
            cloudDelete(pickFrom(cloud));
        } else if (what < 80) {
            // The cloud has no rename of its own: another device deletes and sends the file again.
            const auto [from, content] = pickFrom(cloud);
            const QString to = somePath();
            if (w_.cloud.node(to))
                return;
            w_.cloud.remove(from);
            w_.cloud.setTime(w_.cloud.time() + 7);
            w_.cloud.putFile(to, content);
            note(u"cloud renames "_s + from + u" to "_s + to);
        } else if (what < 90) {
            const QString folder = pickFrom(folderNames);
            w_.cloud.makeFolder(folder);
            note(u"cloud makes folder "_s + folder);
        } else {
            const std::vector<QString> folders = cloudFolders();
            if (folders.empty())
                return;
            const QString folder = pickFrom(folders);
            for (const auto& [path, content] : cloud)
                if (path.startsWith(folder + u'/'))
                    forget(content);
            w_.cloud.remove(folder);
            note(u"cloud deletes folder "_s + folder);
        }
    }

    // ---- passes

    // One pass that may meet a fault: failed replies on some routes, a cut-off download, or the reply to
    // the pass's n-th request held until the test releases it, with an edit meanwhile or the engine
    // replaced before.
    void passWithFault() {
        const int draw = pick(100);
        const std::optional<Injected> kind = draw < 30   ? std::nullopt
                                             : draw < 50 ? std::optional(Injected::ServerError)
                                             : draw < 58 ? std::optional(Injected::CutOff)
                                             : draw < 72 ? std::optional(Injected::Held)
                                             : draw < 86 ? std::optional(Injected::EditWhileHeld)
                                                         : std::optional(Injected::Restart);
        const int served = w_.cloud.faultsServed();
        std::atomic<int> seen = 0;
        std::atomic<int> heldRequest = -1; // index into `requests`
        std::atomic<int> trees = 0;
        QMutex heldLock;
        QString heldLine;
        bool heldRelisting = false;
        if (kind == Injected::ServerError) {
            for (const Request& request : requests) {
                if (chance(40))
                    w_.cloud.fail(request.route, Fault{.status = 500,
                                                       .body = "error page",
                                                       .count = 1 + pick(2),
                                                       .skip = pick(request.route == Route::Tree ? 3 : 2)});
            }
        } else if (kind == Injected::CutOff) {
            w_.cloud.fail(Route::Download, Fault{.truncateAfter = pick(6), .skip = pick(2)});
        } else if (kind) {
            const int holdAt = 1 + pick(4);
            w_.cloud.setHooks(
                [&, holdAt](const QString& line) {
                    const bool tree = line.startsWith(requests[0].prefix);
                    trees += tree;
                    if (++seen != holdAt)
                        return;
                    for (size_t i = 0; i < requests.size(); ++i) {
                        if (line.startsWith(requests[i].prefix)) {
                            const QMutexLocker lock(&heldLock);
                            heldLine = line;
                            heldRelisting = tree && trees > 1;
                            w_.portal.server.hold(requests[i].path);
                            heldRequest = int(i);
                        }
                    }
                },
                {});
        }

        std::atomic<bool> finished = false;
        CloudSync* engine = w_.sync.get();
        engine->enqueue([engine, &finished] {
            engine->pass();
            finished = true;
        });
        const auto held = [&] {
            return heldRequest >= 0 && w_.portal.server.held(requests[size_t(heldRequest.load())].path) > 0;
        };
        EXPECT_TRUE(QTest::qWaitFor([&] { return finished.load() || held(); }, 60'000));
        if (held()) {
            const Request& request = requests[size_t(heldRequest.load())];
            heldLock.lock();
            const QString line = heldLine;
            const bool relisting = heldRelisting;
            heldLock.unlock();
            Injected counted = *kind;
            if (kind == Injected::Restart) {
                note(u"restart while "_s + line + u" is held"_s);
                if (chance(30)) // the user saved just before the application quit
                    macEdit();
                w_.sync.reset(); // cancels the exchange and waits for the pass to end
            } else if (kind == Injected::EditWhileHeld && line == requests[0].prefix && !relisting) {
                // The folder is walked while the first listing is on its way: an edit now might come
                // before or after the walk, and the seed would no longer replay the run.
                note(u"held the first listing, no edit"_s);
                counted = Injected::Held;
            } else if (kind == Injected::EditWhileHeld) {
                // The cloud's upload and delete take no condition and the upload's reply names no
                // version, so an edit another device makes in the cloud after the listing and before the
                // pass writes that path is lost to any client, and one of the same size made between an
                // upload and the listing after it passes for the upload. In the cloud, then, only the file
                // on its way down changes, or anything once the pass lists the cloud again; on the Mac the
                // sync keeps its own writes from passing over any edit.
                note(u"while "_s + line + u" is held:"_s);
                const QString path = line.mid(request.prefix.size() + 1);
                const bool file = request.route != Route::Tree && request.route != Route::Mkdir &&
                                  !folderNames.contains(path);
                if (relisting && chance(50))
                    cloudEdit();
                else if (request.route == Route::Download && chance(30))
                    cloudWrite(path);
                else if (file && chance(50)) // the file the pass is moving
                    macWrite(path);
                else
                    macEdit();
            } else {
                note(u"held "_s + line);
            }
            w_.portal.server.release(request.path);
            if (kind == Injected::Restart)
                w_.sync = w_.makeEngine(w_.services());
            else
                EXPECT_TRUE(QTest::qWaitFor([&] { return finished.load(); }, 60'000));
            ++injected_[counted];
        }
        QCoreApplication::processEvents();
        w_.cloud.setHooks({}, {});
        w_.cloud.clearFaults();
        if (w_.cloud.faultsServed() > served) {
            injected_[*kind] += w_.cloud.faultsServed() - served;
            note(QString::number(w_.cloud.faultsServed() - served) + u" failed replies"_s);
        }
    }

    // Passes without faults until one finds nothing to do.
    bool quiet() {
        for (int i = 0; i < quietLimit; ++i) {
            if (w_.requestsOfPass() == QStringList{u"GET tree"_s})
                return true;
        }
        return false;
    }

    bool check(int number) {
        const auto mac = w_.localContents();
        const auto cloud = w_.cloudContents();
        const auto trash = w_.trashContents();
        std::set<QByteArray> found;
        for (const auto* side : {&mac, &cloud, &trash})
            for (const auto& [path, content] : *side)
                found.insert(content);
        bool whole = true;
        for (const QByteArray& version : kept_) {
            ++versionsChecked_;
            if (!found.count(version)) {
                ADD_FAILURE() << "round " << number << ": lost version " << version.left(24).toStdString();
                whole = false;
            }
        }
        if (composed(mac) != composed(cloud)) {
            ADD_FAILURE() << "round " << number << ": the folder and the cloud differ";
            whole = false;
        }
        if (!w_.cloud.violations().isEmpty()) {
            ADD_FAILURE() << "round " << number << ": " << w_.cloud.violations().join(u'\n').toStdString();
            whole = false;
        }
        if (!whole) {
            std::string sides;
            for (const auto& [side, contents] :
                 {std::pair{"mac   ", &mac}, {"cloud ", &cloud}, {"trash ", &trash}})
                for (const auto& [path, content] : *contents)
                    sides += "\n  " + std::string(side) + path.toStdString() + " " +
                             content.left(24).toStdString();
            ADD_FAILURE() << journal() << sides;
        }
        return whole;
    }

    std::string journal() const { return "\nthis round:\n  " + journal_.join(u"\n  "_s).toStdString(); }

    SyncWorld w_;
    std::mt19937_64 random_;
    std::set<QByteArray> kept_; // every version written and not since replaced or deleted by the user
    int versions_ = 0;
    double macTime_ = 1'900'000'000;
    std::map<Injected, int> injected_;
    qint64 versionsChecked_ = 0;
    QStringList journal_;
};

} // namespace

TEST(SyncSoak, RandomEditsAndFaultsLoseNothingAndTheSidesAgree) {
    const quint64 seed = seedOfRun();
    std::printf("sync soak: seed %llu (set SYNC_SOAK_SEED to replay)\n",
                static_cast<unsigned long long>(seed));
    std::fflush(stdout);
    SCOPED_TRACE("seed " + std::to_string(seed));
    Soak soak(seed);
    int run = 0;
    while (run < rounds && soak.round(run + 1))
        ++run;
    soak.report(seed, run);
    EXPECT_EQ(run, rounds);
}
