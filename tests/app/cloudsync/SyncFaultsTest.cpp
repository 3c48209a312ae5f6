/*
 * Drives the sync engine against a fake cloud and a real folder that misbehave in chosen ways, and
 * checks that no version of a file is lost and nothing is taken for a deletion by mistake. A
 * typical test puts both sides in step with `known`, changes one or both, arms a fault or edits
 * the listing, runs a pass, then compares the status, the request log, both contents and the
 * stored state. A second pass or `converge` then shows that the work left over is picked up once
 * the trouble is gone. Some faults carry a gate, a callback that runs while the request is being
 * served, which is how a user's edit is placed in the middle of a pass. Tests that hold the engine
 * to file permissions, or give it other services, must make a new engine first, and the log helper
 * further down collects the engine's messages across threads.
 */
#include "BytesRead.h"
#include "RefusingFileSystem.h"
#include "SyncFixture.h"
#include "WithoutFileOverride.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QMutex>
#include <QRegularExpression>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Fault = FakeCloud::Fault;
using Route = FakeCloud::Route;

namespace {

// This text fits a count of exactly one, so a test that compares with it also proves that no
// second item failed. Some tests use it as the start of a longer status, with " · " and a skipped
// count behind it.
const QString failedOne = u"Не удалось синхронизировать файлов: 1 — повторю позже"_s;
const QString noConnection = u"Нет связи с облаком — повторю позже"_s;
const QString unreadable = u"Не удалось прочитать список файлов облака — повторю позже"_s;
// The count of files and the rest of the sentence are added where it is used, so a test pins the
// exact number of mismatched files.
const QString mismatchedPrefix = u"Не совпали со списком облака файлов: "_s;

using Contents = std::map<QString, QByteArray>;

// Tests of a single scenario reach the world's helpers through this fixture without a prefix.
// Several tests that loop over cases build a `SyncWorld` inside the loop instead, so the files,
// faults and state of one case cannot leak into the next.
class SyncFaultsTest : public SyncFixture {
protected:
    // Every version named is still in the folder, the cloud, the Trash or a conflict copy.
    void expectSurvive(const QList<QByteArray>& versions) {
        // EXPECT rather than ASSERT keeps the loop going, so one run names each version that was
        // lost and not just the first.
        for (const QByteArray& version : versions)
            EXPECT_TRUE(survives(version)) << version.toStdString();
    }
};

} // namespace

// Each setup leaves the engine one piece of work, so one failed request gives a count of one. The
// first pass must leave the Mac and the state as they were; the fault is then used up, and the
// second pass must ask for exactly the same thing again. A failure that was written into the state
// would make that second request disappear.
TEST_F(SyncFaultsTest, AFailedRequestOfEachKindIsLeftForTheNextPass) {
    struct Case {
        const char* what;
        Route route;
        std::function<void(SyncWorld&)> setup;
        QStringList retried; // what the next pass asks besides the tree
    };
    // The table covers the four kinds of request, plus the two situations where a download is
    // needed to decide something: a conflict, and two new files that may or may not be equal.
    const Case cases[] = {
        {"download",
         Route::Download,
         [](SyncWorld& w) { w.cloud.putFile(u"c.txt"_s, "cloud"); },
         {u"GET download c.txt"_s}},
        {"upload", Route::Upload, [](SyncWorld& w) { w.write(u"m.txt"_s, "mac"); }, {u"PUT upload m.txt"_s}},
        {"mkdir",
         Route::Mkdir,
         [](SyncWorld& w) { QDir().mkpath(w.local(u"New"_s)); },
         {u"POST mkdir New"_s}},
        {"delete",
         Route::Delete,
         [](SyncWorld& w) {
             // `known` puts the file on both sides and in the state, so removing it locally is a
             // deletion to pass on to the cloud. Without the state's entry, the same picture would
             // look like a new cloud file to download.
             w.known(u"gone.txt"_s, "gone");
             QFile::remove(w.local(u"gone.txt"_s));
         },
         {u"POST delete gone.txt"_s}}, // deleted, not brought back
        {"conflict",
         Route::Download,
         [](SyncWorld& w) {
             // Both sides move away from "v1": the Mac's text has 8 bytes and the cloud's 10,
             // against 2 in the state. Neither side can be taken as unchanged, which is what makes
             // it a conflict and not a plain upload or download.
             w.known(u"a.txt"_s, "v1");
             w.write(u"a.txt"_s, "mac edit", 1'767'000'100);
             w.cloud.putFile(u"a.txt"_s, "cloud edit");
         },
         {u"GET download a.txt"_s}},
        {"comparison of a file new on both sides at one size",
         Route::Download,
         [](SyncWorld& w) {
             // "mac" and "MAC" are both 3 bytes long and the state knows neither, so the sizes
             // cannot tell whether the files are equal. The engine has to fetch the cloud's bytes
             // to compare them, and that fetch is the one that fails here.
             w.write(u"x.txt"_s, "mac");
             w.cloud.putFile(u"x.txt"_s, "MAC");
         },
         {u"GET download x.txt"_s}},
    };
    // Both answers must lead to the same result. A 404 in particular must not be read as proof
    // that the item is gone, since acting on that would drop the entry or the file.
    for (const int status : {500, 404}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " answered " + std::to_string(status));
            SyncWorld w;
            c.setup(w);
            // Both snapshots are taken after the setup and before the fault, so the comparisons
            // below measure what the failed pass did and not what the setup did.
            const auto mac = w.localContents();
            const SyncState state = w.state();
            w.cloud.fail(c.route, Fault{.status = status, .body = "error page"});
            w.runPass();
            EXPECT_EQ(w.sync->status(), failedOne);
            EXPECT_EQ(w.localContents(), mac) << "the Mac is as it was, no copy, no partial file";
            EXPECT_EQ(w.state(), state);

            // A pass that changes something reads the tree a second time at its end, which is why
            // the retried request stands between two tree requests. A pass with nothing to do
            // makes just the first one, as other tests here check.
            QStringList expected = QStringList{u"GET tree"_s} + c.retried + QStringList{u"GET tree"_s};
            EXPECT_EQ(w.requestsOfPass(), expected);
            EXPECT_TRUE(w.sync->status().startsWith(u"Всё синхронизировано"_s));
            EXPECT_TRUE(w.converge());
            EXPECT_TRUE(w.noLeftovers());
        }
    }
}

// The fault is served twice, once for each file, and lets 100 of the 5000 bytes through. One file
// replaces an existing one and the other is new, so both ways of putting a download in place are
// covered: the old bytes must stay, and the new name must not appear half filled.
TEST_F(SyncFaultsTest, ACutOffDownloadNeverReplacesTheMacsFile) {
    known(u"d.txt"_s, "old");
    cloud.putFile(u"d.txt"_s, QByteArray(5000, 'n'));
    cloud.putFile(u"new.txt"_s, QByteArray(5000, 'w'));
    cloud.fail(Route::Download, Fault{.truncateAfter = 100, .count = 2});
    runPass();
    EXPECT_EQ(sync->status(), u"Не удалось синхронизировать файлов: 2 — повторю позже"_s);
    EXPECT_EQ(read(u"d.txt"_s), "old");
    EXPECT_FALSE(QFile::exists(local(u"new.txt"_s)));
    EXPECT_TRUE(noLeftovers());
    // An entry for a file that never arrived would look like a deletion on the Mac at the next
    // pass, and the cloud's copy would then be deleted.
    EXPECT_FALSE(state().contains(u"new.txt"_s));

    EXPECT_TRUE(converge());
    EXPECT_EQ(read(u"d.txt"_s), QByteArray(5000, 'n'));
    EXPECT_EQ(read(u"new.txt"_s), QByteArray(5000, 'w'));
}

// The message about the full cloud is a passing one: by the end of the pass the status line shows
// the failed count. The test therefore records each line as it is announced. The file of 100 bytes
// does not fit the quota of 10 and does fit the later one of 1000.
TEST_F(SyncFaultsTest, AFullCloudSaysSoAndKeepsTheFile) {
    QStringList statuses;
    sync->onStatus = [&](const QString& text) { statuses << text; };
    cloud.setQuota(10);
    write(u"big.bin"_s, QByteArray(100, 'b'));
    runPass();
    EXPECT_TRUE(statuses.contains(u"Место в облаке закончилось"_s));
    EXPECT_EQ(sync->status(), failedOne);
    EXPECT_EQ(read(u"big.bin"_s), QByteArray(100, 'b'));
    EXPECT_FALSE(cloud.node(u"big.bin"_s));
    cloud.setQuota(1000);
    EXPECT_TRUE(converge());
    EXPECT_EQ(cloud.node(u"big.bin"_s)->bytes, QByteArray(100, 'b'));
}

// The file is deleted on the Mac while the state and the cloud still have it, so a deletion is
// waiting to be sent. A pass that went on without a usable listing would have something
// destructive to do, and the request log would show it.
TEST_F(SyncFaultsTest, NoUsableListingEndsThePassWithoutAChange) {
    known(u"a.txt"_s, "a");
    QFile::remove(local(u"a.txt"_s));
    const QByteArray state = stateBytes();
    CloudSyncServices impatient = services();
    // The silent fault ends only by the idle time-out, so the engine is made again with a short
    // one to keep that case quick.
    impatient.idleTimeout = 300ms;
    sync = makeEngine(impatient);
    // A reply that never came whole sends the user to the network; one that came but is no listing
    // does not.
    const std::pair<Fault, QString> faults[] = {
        {Fault{.status = 500}, noConnection},
        {Fault{.body = "<html>maintenance</html>"}, unreadable},
        {Fault{.body = R"({"items":[1]})"}, unreadable},
        {Fault{.truncateAfter = 5}, noConnection},
        {Fault{.silent = true}, noConnection},
    };
    // The faults differ in where they go wrong: an error status, text that is no JSON, JSON whose
    // item is a number and not an object, a reply cut after 5 bytes, and no reply. The state is
    // compared byte for byte, so even rewriting it with other content counts as a change.
    for (const auto& [fault, status] : faults) {
        cloud.fail(Route::Tree, fault);
        EXPECT_EQ(requestsOfPass(), QStringList{u"GET tree"_s});
        EXPECT_EQ(sync->status(), status);
        EXPECT_EQ(stateBytes(), state);
        // A failed listing must not switch the sync into its paused state, or the promised retry
        // would wait for the user.
        EXPECT_FALSE(sync->paused());
    }
    EXPECT_EQ(cloud.node(u"a.txt"_s)->bytes, "a");
}

// One bad entry must hold back the whole listing. If the engine merely skipped it, the item would
// be missing from the cloud's side while the state still knows it, and the Mac's copy would go to
// the Trash as deleted in the cloud.
TEST_F(SyncFaultsTest, AListingWithAnEntryItCannotReadChangesNothing) {
    struct Case {
        const char* what;
        std::function<void(QJsonObject&)> spoil;
        bool filesOnly = false; // a folder's entry is read without it
    };
    // Builds a spoiler that derives the bad path from the entry's real one, so the same case works
    // for a file, for a folder and for every entry. For "a.txt", the inside-parent case gives
    // "Docs/../a.txt", which would resolve to a real item if the components were simply collapsed.
    const auto path = [](std::function<QString(const QString&)> change) {
        return [change](QJsonObject& item) { item[u"path"_s] = change(item[u"path"_s].toString()); };
    };
    // Takes a JSON value and not an integer, because several cases need a string, a null or a
    // fraction in the size field. The largest, 1e19, lies above the signed 64-bit maximum of about
    // 9.22e18, so converting it without a check would not give a usable size.
    const auto size = [](QJsonValue value) {
        return [value](QJsonObject& item) { item[u"size"_s] = value; };
    };
    const Case cases[] = {
        {"a null path", [](QJsonObject& item) { item[u"path"_s] = QJsonValue::Null; }},
        {"no path", [](QJsonObject& item) { item.remove(u"path"_s); }},
        {"a number for a path", [](QJsonObject& item) { item[u"path"_s] = 7; }},
        {"a list for a path", [](QJsonObject& item) { item[u"path"_s] = QJsonArray{item[u"path"_s]}; }},
        // Paths that are text, but name no item of the folder, or another one than they seem to.
        {"a NUL inside the name", path([](const QString& p) { return p.left(1) + QChar(0) + p.mid(1); })},
        {"a NUL at the end", path([](const QString& p) { return p + QChar(0); })},
        {"a lone surrogate", path([](const QString& p) { return p + QChar(0xD800); })},
        {"a parent component in front", path([](const QString& p) { return u"../"_s + p; })},
        {"two parent components in front", path([](const QString& p) { return u"../../"_s + p; })},
        {"a parent component inside", path([](const QString& p) { return u"Docs/../"_s + p; })},
        {"a parent component at the end", path([](const QString& p) { return p + u"/.."_s; })},
        {"a current-folder component in front", path([](const QString& p) { return u"./"_s + p; })},
        {"a current-folder component at the end", path([](const QString& p) { return p + u"/."_s; })},
        {"a parent alone", path([](const QString&) { return u".."_s; })},
        {"a current folder alone", path([](const QString&) { return u"."_s; })},
        {"an empty path", path([](const QString&) { return QString(); })},
        {"empty components only", path([](const QString&) { return u"//"_s; })},
        // Sizes a file cannot have.
        {"a size given as a string", size(u"1"_s), true},
        {"a null size", size(QJsonValue::Null), true},
        {"a negative size", size(-1), true},
        {"a fractional size", size(1.5), true},
        {"no size", [](QJsonObject& item) { item.remove(u"size"_s); }, true},
        {"a size past 64 bits", size(1e19), true},
    };
    // Whichever entry is spoilt (a file's, a folder's, or every one), nothing on the Mac looks deleted.
    for (const QString& spoilt : {u"a.txt"_s, u"Docs"_s, QString()}) {
        // The empty string in the outer loop stands for every entry. The name is compared with the
        // entry's path before it is spoilt, so the edit still finds its target however the path is
        // changed.
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " on " +
                         (spoilt.isEmpty() ? "every entry" : spoilt.toStdString()));
            SyncWorld w;
            w.known(u"a.txt"_s, "a");
            w.known(u"Docs/b.txt"_s, "b");
            w.known(u"c.txt"_s, "c");
            const auto mac = w.localContents();
            const auto cloud = w.cloudContents();
            const QByteArray state = w.stateBytes();
            // The edit changes what the tree request answers and stays in force until it is
            // replaced. The contents captured above are compared again after the pass, so a
            // deletion or an upload made on the strength of the bad listing would show.
            w.cloud.editTree([&](QJsonObject& item) {
                if (spoilt.isEmpty() || item[u"path"_s].toString() == spoilt)
                    c.spoil(item);
            });

            EXPECT_EQ(w.requestsOfPass(), QStringList{u"GET tree"_s});
            // A folder's size is not read, so spoiling it leaves a usable listing and a normal
            // pass. When every entry is spoilt, the files are hit too, and the listing is refused
            // again.
            if (c.filesOnly && spoilt == u"Docs")
                EXPECT_TRUE(w.sync->status().startsWith(u"Всё синхронизировано"_s))
                    << w.sync->status().toStdString();
            else
                EXPECT_EQ(w.sync->status(), unreadable);
            EXPECT_EQ(w.localContents(), mac);
            EXPECT_TRUE(w.trashContents().empty());
            EXPECT_EQ(w.cloudContents(), cloud);
            EXPECT_EQ(w.stateBytes(), state);

            // An empty function takes the edit away. A single tree request then proves that the
            // refused passes left nothing to repair: no download, no upload and no deletion.
            w.cloud.editTree({});
            EXPECT_EQ(w.requestsOfPass(), QStringList{u"GET tree"_s}) << "in step as before";
            EXPECT_TRUE(w.sync->status().startsWith(u"Всё синхронизировано"_s));
        }
    }
}

// A listing that disagrees with the real size makes every file look changed at each pass. The
// engine must find the mismatch once, remember it for that version and stop asking, yet try again
// when the version changes. Ten passes with one download per file show the first half, and a new
// version of a single file shows the second.
TEST_F(SyncFaultsTest, AListedSizeTheDownloadDoesNotHaveIsFetchedOncePerVersion) {
    struct Case {
        const char* what;
        std::function<qint64(qint64)> listed; // the size the tree gives a file of this size
    };
    const Case cases[] = {
        {"listed one byte longer than the download", [](qint64 size) { return size + 1; }},
        {"listed one byte shorter than the download", [](qint64 size) { return size - 1; }},
        {"listed as empty", [](qint64) { return 0; }},
    };
    // The cloud lists this name with a decomposed accent: the sync knows it by its key all the same.
    const QString cafe = u"Cafe\u0301.txt"_s;
    // The two forms are the same name to a reader and different strings in code. The test needs
    // both: the cloud's requests carry the decomposed one, while the file on the Mac is read back
    // under the composed one.
    const QString composed = cafe.normalized(QString::NormalizationForm_C);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SyncWorld w;
        w.known(u"known.txt"_s, "in step");
        w.known(u"edited.txt"_s, "v1");
        w.write(u"edited.txt"_s, "mac edit", 1'767'000'100);
        w.cloud.putFile(u"edited.txt"_s, "cloud edit");
        w.write(u"both.txt"_s, "same");
        w.cloud.putFile(u"both.txt"_s, "same");
        w.write(u"mac.txt"_s, "mac only");
        w.cloud.putFile(cafe, "cloud only");
        // The cloud-only file is left out because the Mac has no version of it to lose. The other
        // four cover a file in step, a conflict, equal new files on both sides, and a file that
        // exists on the Mac alone.
        const std::map<QString, QByteArray> originals = {{u"known.txt"_s, "in step"},
                                                         {u"edited.txt"_s, "mac edit"},
                                                         {u"both.txt"_s, "same"},
                                                         {u"mac.txt"_s, "mac only"}};
        const auto spoilt = [&](QJsonObject& item) {
            if (!item[u"dir"_s].toBool())
                item[u"size"_s] = c.listed(item[u"size"_s].toInteger());
            // The entry is found under its composed name and handed out decomposed, so the listing
            // carries the spelling the engine has to map to its own key.
            if (item[u"path"_s] == composed)
                item[u"path"_s] = cafe;
        };
        w.cloud.editTree(spoilt);
        // Dropping the last four characters takes off ".txt", so "edited.txt" becomes "edited" and
        // a conflict copy, which adds text before the suffix, is found by that start. The file
        // itself is excluded from the count. More than one copy would mean that the same conflict
        // was resolved again at a later pass.
        const auto copiesOf = [](const std::map<QString, QByteArray>& files, const QString& name) {
            const QString base = name.chopped(4);
            return std::count_if(files.begin(), files.end(), [&](const auto& file) {
                return file.first != name && file.first.startsWith(base);
            });
        };
        // Every Mac file is still there, its version under its name or in its one conflict copy.
        const auto expectKept = [&](const char* when) {
            SCOPED_TRACE(when);
            const auto mac = w.localContents();
            for (const auto& [name, bytes] : originals) {
                EXPECT_TRUE(mac.count(name)) << name.toStdString();
                EXPECT_LE(copiesOf(mac, name), 1) << name.toStdString();
                EXPECT_TRUE(std::any_of(mac.begin(), mac.end(), [&](const auto& file) {
                    return file.second == bytes;
                })) << bytes.toStdString();
            }
            // The four originals may each have one conflict copy, and the cloud-only file adds one
            // more: 2 * 4 + 1 = 9. Copies that kept multiplying with each pass would go past this
            // bound.
            EXPECT_LE(w.cloudContents().size(), 2 * originals.size() + 1);
            EXPECT_TRUE(w.noLeftovers());
        };
        // Each file's requests of the route over several passes.
        const auto requestsOver = [&](int passes) {
            // The log is cleared first and tree requests are left out, so the map holds just the
            // transfers of these passes. A file fetched again at each pass would show a count
            // equal to the number of passes.
            std::map<QString, int> made;
            w.cloud.clearLog();
            for (int pass = 0; pass < passes; ++pass) {
                w.runPass();
                // The first pass is not checked because mac.txt has only just gone up then and its
                // wrong size is not counted yet. From the next pass on, all five files are
                // mismatched: the four originals and the cloud-only one.
                if (pass > 0) {
                    EXPECT_EQ(w.sync->status(),
                              mismatchedPrefix + u"5 — скачаю их, когда облако их обновит"_s)
                        << "pass " << pass;
                }
            }
            for (const QString& line : w.cloud.log()) {
                if (line != u"GET tree")
                    ++made[line];
            }
            return made;
        };

        // The mismatch is found once per file: mac.txt's at the pass after its upload.
        EXPECT_EQ(requestsOver(10), (std::map<QString, int>{{u"GET download both.txt"_s, 1},
                                                            {u"GET download "_s + cafe, 1},
                                                            {u"GET download edited.txt"_s, 1},
                                                            {u"GET download known.txt"_s, 1},
                                                            {u"GET download mac.txt"_s, 1},
                                                            {u"PUT upload mac.txt"_s, 1}}));
        expectKept("while the sizes are wrong");
        EXPECT_FALSE(QFile::exists(w.local(cafe)) || QFile::exists(w.local(composed)));

        // Another version in the cloud is tried once, and only it.
        w.cloud.setTime(w.cloud.time() + 60);
        w.cloud.putFile(cafe, "cloud, edited");
        EXPECT_EQ(requestsOver(3), (std::map<QString, int>{{u"GET download "_s + cafe, 1}}));
        expectKept("after a new version");

        w.cloud.editTree({});
        EXPECT_TRUE(w.converge());
        expectKept("once they are right again");
        EXPECT_EQ(w.read(composed), "cloud, edited");
        EXPECT_EQ(w.cloud.files(), w.localContents());
        EXPECT_TRUE(w.sync->status().startsWith(u"Всё синхронизировано"_s));
    }
}

// A listing may leave out a folder's own entry while it lists what the folder holds: the folder is still
// there, and nothing in it is trashed or fetched again.
TEST_F(SyncFaultsTest, AFolderWhoseEntryTheListingLeavesOutIsStillThere) {
    const struct {
        const char* what;
        QStringList leftOut;
    } cases[] = {
        {"a folder's entry", {u"Photos"_s}},
        {"a folder's and its inner folder's entries", {u"Photos"_s, u"Photos/2026"_s}},
        {"an inner folder's entry", {u"Photos/2026"_s}},
    };
    // A sibling whose name goes on with a character below "/" must not hide what the folder holds.
    for (const auto& c : cases) {
        // The characters ".", " " and "-" all sort before "/". With a sibling "Photos.zip" the
        // order is "Photos", "Photos.zip", "Photos/1.jpg", so code that looks only at the entry
        // next to the folder would find the sibling and conclude that the folder is empty.
        for (const QString& sibling : {QString(), u".zip"_s, u" 2"_s, u" (копия)"_s, u"-old"_s}) {
            SCOPED_TRACE(std::string(c.what) + ", sibling \"" + sibling.toStdString() + '"');
            SyncWorld w;
            if (!sibling.isEmpty())
                w.known(u"Photos"_s + sibling, "beside");
            for (int i = 1; i <= 22; ++i)
                w.known(u"Photos/%1.jpg"_s.arg(i), QByteArray::number(i));
            w.known(u"Photos/2026/a.txt"_s, "a");
            w.known(u"Photos/notes.txt"_s, "v1");
            w.write(u"Photos/notes.txt"_s, "edited here", 1'767'000'100);
            // The edit empties the entries named by the case and leaves what lies inside them
            // listed. The engine has to infer that the folder exists from the paths of its
            // contents.
            w.cloud.editTree([&](QJsonObject& item) {
                if (c.leftOut.contains(item[u"path"_s].toString()))
                    item = {};
            });
            auto expected = w.localContents();

            // The one local edit is the only thing sent. A mkdir here would mean that the folder
            // was taken as missing in the cloud, and a download that its files were taken as
            // missing on the Mac. The idle passes below check that the inferred folder does not
            // cause work later either.
            EXPECT_EQ(w.requestsOfPass(),
                      (QStringList{u"GET tree"_s, u"PUT upload Photos/notes.txt"_s, u"GET tree"_s}));
            for (int pass = 0; pass < 3; ++pass)
                EXPECT_EQ(w.requestsOfPass(), QStringList{u"GET tree"_s}) << "pass " << pass;
            EXPECT_TRUE(w.sync->status().startsWith(u"Всё синхронизировано"_s));
            EXPECT_TRUE(w.trashContents().empty());
            EXPECT_EQ(w.localContents(), expected);
            EXPECT_EQ(w.cloud.node(u"Photos/notes.txt"_s)->bytes, "edited here");
        }
    }
}

TEST_F(SyncFaultsTest, ADownloadEndsOncePastItsListedSize) {
    // A body far longer than the listing, sent slowly: taken whole, it would hold the pass a minute.
    cloud.putFile(u"small.txt"_s, "small");
    // The body is sent as 6000 chunks of 1024 bytes with 10 ms between them, about 60 seconds in
    // all, while the listing promises the 5 bytes of "small". The limit of 20 seconds below can be
    // met only by giving up early. The outcome is a size mismatch and not a failure, so the file
    // is remembered and not asked for again.
    cloud.fail(Route::Download,
               Fault{.body = QByteArray(6000 * 1024, 'x'), .chunkSize = 1024, .chunkDelay = 10ms});
    QElapsedTimer timer;
    timer.start();
    runPass();
    EXPECT_LT(timer.elapsed(), 20'000);
    EXPECT_EQ(sync->status(), mismatchedPrefix + u"1 — скачаю их, когда облако их обновит"_s);
    EXPECT_EQ(localContents(), (std::map<QString, QByteArray>{}));
    EXPECT_EQ(requestsOfPass(), QStringList{u"GET tree"_s}) << "not asked for again";
}

// The server accepts the download and sends nothing, so only the idle time-out can end the wait.
// The pass must then finish with one failed file, leave no partial file, and succeed on the next
// try with the same engine.
TEST_F(SyncFaultsTest, ASilentTransferFailsAtItsIdleTimeOut) {
    CloudSyncServices impatient = services();
    impatient.idleTimeout = 300ms;
    sync = makeEngine(impatient);
    cloud.putFile(u"c.txt"_s, "cloud");
    cloud.fail(Route::Download, Fault{.silent = true});
    runPass();
    EXPECT_EQ(sync->status(), failedOne);
    EXPECT_TRUE(noLeftovers());
    EXPECT_TRUE(converge());
    EXPECT_EQ(read(u"c.txt"_s), "cloud");
}

// With the mode set to 0, the folder exists but its contents cannot be listed. The state knows
// three files in it, and an engine that took the empty result at face value would delete them in
// the cloud. The new cloud file must wait as well, because it cannot be placed.
TEST_F(SyncFaultsTest, AnUnreadableFolderIsNeverTakenForDeleted) {
    for (const char* name : {"a", "b", "c"})
        known(u"Private/%1.txt"_s.arg(QLatin1StringView(name)), name);
    known(u"open.txt"_s, "open");
    cloud.putFile(u"Private/new.txt"_s, "new in the cloud");
    ASSERT_EQ(::chmod(QFile::encodeName(local(u"Private"_s)).constData(), 0), 0);
    const SyncState before = state();
    {
        WithoutFileOverride asUser; // the engine's queue starts here, so it is held to permissions too
        sync = makeEngine(services());
        EXPECT_EQ(requestsOfPass(), QStringList{u"GET tree"_s});
        EXPECT_EQ(sync->status(), failedOne);
        // The engine ends inside the scope, before the permissions of this process are put back. A
        // new one is made afterwards, so its queue starts without the restriction.
        sync.reset();
    }
    ::chmod(QFile::encodeName(local(u"Private"_s)).constData(), 0755);
    EXPECT_EQ(state(), before);
    // Six nodes: the folder Private, its three known files and its new one, and open.txt.
    EXPECT_EQ(cloud.nodes().size(), 6u) << "nothing was deleted in the cloud";
    EXPECT_TRUE(trashContents().empty());

    sync = makeEngine(services());
    // The known files cause no requests, which shows that their entries survived the failed pass.
    // Only the file that could not be placed before is fetched.
    EXPECT_EQ(requestsOfPass(),
              (QStringList{u"GET tree"_s, u"GET download Private/new.txt"_s, u"GET tree"_s}));
    EXPECT_TRUE(converge());
}

// A path that exists but is no folder must be told apart from an empty folder. Listing it finds no
// items, and treating that as the Mac's content would send a deletion for each file the state
// knows.
TEST_F(SyncFaultsTest, ASyncPathThatIsNoFolderHoldsEverything) {
    known(u"a.txt"_s, "a");
    ASSERT_TRUE(QDir(root()).removeRecursively());
    QFile file(root());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("a file where the folder was");
    file.close();
    const QByteArray state = stateBytes();
    EXPECT_EQ(requestsOfPass(), QStringList{u"GET tree"_s});
    EXPECT_EQ(sync->status(), failedOne);
    EXPECT_EQ(stateBytes(), state);
    EXPECT_EQ(cloud.node(u"a.txt"_s)->bytes, "a");
}

// The three counted items are the cloud's file under the linked folder, the file whose place a
// link takes, and the known folder that became a link. Following any of them would write outside
// the sync folder or compare with foreign content. Taking a link for an absence would delete the
// cloud's copy instead.
TEST_F(SyncFaultsTest, LinksInTheFolderAreNeverFollowedNorTakenForDeletions) {
    const QString outside = dir.filePath(u"outside"_s);
    QDir().mkpath(outside);
    // The cloud has a folder where the Mac has a link to a folder elsewhere, and a file where the Mac
    // has a link to a file; a folder the state knew became a link.
    cloud.putFile(u"Docs/new.txt"_s, "into the link?");
    ASSERT_TRUE(QFile::link(outside, local(u"Docs"_s)));
    cloud.putFile(u"note.txt"_s, "cloud note");
    // The leading ".." puts the target beside the sync folder, so overwriting it through the link
    // would damage a file the sync does not own.
    write(u"../elsewhere.txt"_s, "the link's target");
    ASSERT_TRUE(QFile::link(dir.filePath(u"elsewhere.txt"_s), local(u"note.txt"_s)));
    known(u"Known/k.txt"_s, "known");
    ASSERT_TRUE(QDir(local(u"Known"_s)).removeRecursively());
    ASSERT_TRUE(QFile::link(outside, local(u"Known"_s)));

    EXPECT_EQ(requestsOfPass(), QStringList{u"GET tree"_s});
    EXPECT_EQ(sync->status(), u"Не удалось синхронизировать файлов: 3 — повторю позже"_s);
    EXPECT_TRUE(QDir(outside).isEmpty());
    EXPECT_EQ(read(u"../elsewhere.txt"_s), "the link's target");
    EXPECT_TRUE(QFileInfo(local(u"note.txt"_s)).isSymLink());
    EXPECT_EQ(cloud.node(u"Known/k.txt"_s)->bytes, "known");
    EXPECT_TRUE(state().contains(u"Known/k.txt"_s));
}

// Both edits keep the old length of 2 bytes, so only the times give them away. The first pass must
// record what it saw at its start. If it read the items again at its end and stored those values,
// both edits would look already synced and would not travel.
TEST_F(SyncFaultsTest, AnEditMadeDuringAPassIsSyncedByTheNext) {
    known(u"a.txt"_s, "a1");
    known(u"b.txt"_s, "b1");
    known(u"c.txt"_s, "c1");
    write(u"a.txt"_s, "a2 longer", 1'767'000'100);
    // While a.txt goes up, b.txt is edited on the Mac and c.txt in the cloud, each at its old size.
    cloud.fail(Route::Upload, Fault{.gate = [&] {
                   write(u"b.txt"_s, "b2", 1'767'000'200);
                   cloud.setTime(cloud.time() + 60);
                   cloud.putFile(u"c.txt"_s, "c2");
               }});
    EXPECT_EQ(requestsOfPass(), (QStringList{u"GET tree"_s, u"PUT upload a.txt"_s, u"GET tree"_s}));
    EXPECT_EQ(requestsOfPass(),
              (QStringList{u"GET tree"_s, u"PUT upload b.txt"_s, u"GET download c.txt"_s, u"GET tree"_s}));
    EXPECT_EQ(cloud.node(u"b.txt"_s)->bytes, "b2");
    EXPECT_EQ(read(u"c.txt"_s), "c2");
    EXPECT_TRUE(converge());
}

// The file changes on the Mac after the engine chose to replace it and before the download is in
// place. The engine must look at the file again at the last moment, give up the replacement and
// count a failure. The next pass then sees two changed sides and keeps both versions, the cloud's
// under the name.
TEST_F(SyncFaultsTest, AMacEditDuringADownloadIsNeverOverwritten) {
    known(u"d.txt"_s, "d1");
    cloud.putFile(u"d.txt"_s, "d2 from the cloud");
    cloud.fail(Route::Download, Fault{.gate = [&] { write(u"d.txt"_s, "d3 from the Mac", 1'767'000'300); }});
    runPass();
    EXPECT_EQ(sync->status(), failedOne);
    EXPECT_EQ(read(u"d.txt"_s), "d3 from the Mac");
    EXPECT_TRUE(noLeftovers());
    EXPECT_TRUE(converge()); // both changed: a conflict, and its copy goes up
    expectSurvive({"d2 from the cloud", "d3 from the Mac"});
    EXPECT_EQ(read(u"d.txt"_s), "d2 from the cloud");
}

// The order of steps matters in a conflict: moving the Mac's version aside before the cloud's has
// fully arrived would leave the name empty after a failed download. The size of 2 in the state is
// that of "v1", the last version both sides shared.
TEST_F(SyncFaultsTest, AConflictKeepsTheMacsVersionUntilTheCloudsIsHereWhole) {
    known(u"a.txt"_s, "v1");
    write(u"a.txt"_s, "mac edit", 1'767'000'100);
    cloud.putFile(u"a.txt"_s, "cloud edit, longer");
    cloud.fail(Route::Download, Fault{.truncateAfter = 3});
    runPass();
    EXPECT_EQ(sync->status(), failedOne);
    EXPECT_EQ(localContents(), (std::map<QString, QByteArray>{{u"a.txt"_s, "mac edit"}}));
    EXPECT_EQ(state()[u"a.txt"_s].size, 2) << "still the old entry, so the conflict comes up again";
    EXPECT_TRUE(converge());
    EXPECT_EQ(read(u"a.txt"_s), "cloud edit, longer");
    EXPECT_EQ(read(u"a (копия с компьютера).txt"_s), "mac edit");
    expectSurvive({"mac edit", "cloud edit, longer"});
}

// NFS, sshfs and FUSE file systems (exFAT's among them) refuse the no-replace rename, and some refuse
// links too: what comes from the cloud lands all the same, a conflict keeps both versions, and nothing
// is fetched again.
TEST_F(SyncFaultsTest, DownloadsLandWhereTheFileSystemRefusesTheNoReplaceRename) {
    // The second case takes links away too, so a fallback that relies on making a link does not
    // work either and the engine needs a further way to put the file in place.
    const RefusingFileSystem::Refused cases[] = {{.noReplaceRename = true},
                                                 {.noReplaceRename = true, .links = true}};
    for (const RefusingFileSystem::Refused& refused : cases) {
        SCOPED_TRACE(refused.links ? "links refused too" : "the no-replace rename refused");
        SyncWorld w;
        w.cloud.putFile(u"Inbox/from the phone.txt"_s, "from the phone");
        w.cloud.putFile(u"both.txt"_s, "the cloud's version");
        w.write(u"both.txt"_s, "this computer's");
        // Created after the setup so that the refusals apply to the engine's work and not to the
        // test's own writes. They last until the end of this iteration.
        const RefusingFileSystem fileSystem(refused);

        w.runPass();
        EXPECT_TRUE(w.sync->status().startsWith(u"Всё синхронизировано · "_s))
            << w.sync->status().toStdString();
        // A folder appears in these maps with "/" as its content, which keeps it apart from an
        // empty file.
        EXPECT_EQ(w.localContents(), (Contents{{u"Inbox"_s, "/"},
                                               {u"Inbox/from the phone.txt"_s, "from the phone"},
                                               {u"both.txt"_s, "the cloud's version"},
                                               {u"both (копия с компьютера).txt"_s, "this computer's"}}));
        // The conflict copy came into being during the first pass, so it is uploaded by the
        // second. The third has nothing to do, which shows that the files placed by the fallback
        // were recorded properly.
        EXPECT_EQ(w.requestsOfPass(),
                  (QStringList{u"GET tree"_s, u"PUT upload both (копия с компьютера).txt"_s, u"GET tree"_s}));
        EXPECT_EQ(w.requestsOfPass(), QStringList{u"GET tree"_s});
        // Without this check the test would also pass if the refusals never took effect and the
        // usual rename had worked.
        EXPECT_GT(fileSystem.refusals(), 0);
    }
}

// The folder is walked while the cloud's listing comes, and transfers take time: what the user changes
// after the walk is looked at again before anything is moved to the Trash, and stays for the next pass.
TEST_F(SyncFaultsTest, AnEditAfterTheWalkIsNeverMovedToTheTrash) {
    struct Case {
        const char* what;
        Route route; // the request during which the user edits: one the pass makes before the move
        std::function<void(SyncWorld&)> edit;
        QString edited;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"a file deleted in the cloud, rewritten", Route::Upload,
         [](SyncWorld& w) { w.write(u"notes/todo.txt"_s, "todo: the latest list"); }, u"notes/todo.txt"_s,
         "todo: the latest list"},
        {"a file deleted in the cloud, rewritten at its size with its time put back", Route::Upload,
         [](SyncWorld& w) { w.write(u"notes/todo.txt"_s, "todo.txt v2", w.timeOf(u"notes/todo.txt"_s)); },
         u"notes/todo.txt"_s, "todo.txt v2"},
        {"a folder deleted in the cloud, a file saved into it", Route::Mkdir,
         [](SyncWorld& w) { w.write(u"Drafts/new idea.txt"_s, "a new idea"); }, u"Drafts/new idea.txt"_s,
         "a new idea"},
        {"a folder deleted in the cloud, a file in it rewritten at its size with its time put back",
         Route::Mkdir,
         [](SyncWorld& w) { w.write(u"Drafts/a.txt"_s, "a.txt v2", w.timeOf(u"Drafts/a.txt"_s)); },
         u"Drafts/a.txt"_s, "a.txt v2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SyncWorld w;
        for (const QString& path :
             {u"notes/todo.txt"_s, u"notes/keep.txt"_s, u"Drafts/a.txt"_s, u"Drafts/b.txt"_s})
            w.known(path, SyncPaths::name(path).toUtf8() + " v1");
        // The cloud loses a single file and a whole folder, so the pass has one move to the Trash
        // of each kind waiting while the other requests run.
        w.cloud.remove(u"notes/todo.txt"_s);
        w.cloud.remove(u"Drafts"_s);
        // New here, and sent before the moves: a folder in the folder phase, a file in the file phase.
        QDir().mkpath(w.local(u"A new folder"_s));
        w.write(u"notes/a new note.txt"_s, "new");
        // The gate edits the file during a request that the pass makes before its moves. The walk
        // has already recorded the old version by then, so a decision based on the walk alone
        // would be out of date.
        w.cloud.fail(c.route, Fault{.gate = [&] { c.edit(w); }});

        w.runPass();
        EXPECT_EQ(w.cloud.faultsServed(), 1) << "edited during the pass";
        EXPECT_EQ(w.read(c.edited), c.bytes);
        EXPECT_TRUE(w.converge());
        EXPECT_EQ(w.read(c.edited), c.bytes);
        // `value_or` with an empty node turns a missing file into a failed comparison.
        // Dereferencing the empty optional would break the whole run instead of naming the case.
        EXPECT_EQ(w.cloud.node(c.edited).value_or(FakeCloud::Node{}).bytes, c.bytes);
        for (const auto& [path, content] : w.trashContents())
            EXPECT_NE(content, c.bytes) << path.toStdString();
        EXPECT_TRUE(w.cloud.violations().isEmpty());
    }
}

// Moving an item out of a folder needs write permission on that folder, so mode 0555 blocks the
// move while reading still works. The entry must stay in the state: without it, the file would
// look new on the Mac at the next pass and would be uploaded again instead of being trashed.
TEST_F(SyncFaultsTest, AFailedMoveToTheTrashIsCountedAndKeepsItsEntry) {
    struct Case {
        const char* what;
        QString file;
        QString goneInCloud;
    };
    const Case cases[] = {
        {"a file", u"Locked/g.txt"_s, u"Locked/g.txt"_s},
        {"a folder", u"Locked/Sub/g.txt"_s, u"Locked/Sub"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SyncWorld w;
        w.known(c.file, "g");
        w.cloud.remove(c.goneInCloud);
        const QByteArray locked = QFile::encodeName(w.local(u"Locked"_s));
        ASSERT_EQ(::chmod(locked.constData(), 0555), 0); // nothing can be moved out of it
        {
            WithoutFileOverride asUser; // the engine's queue starts here, so it is held to permissions too
            w.sync = w.makeEngine(w.services());
            w.runPass();
            EXPECT_EQ(w.sync->status(), failedOne);
            // The engine is destroyed before the scope ends, and permissions are restored after
            // that. The new engine below is then able to finish the same move.
            w.sync.reset();
        }
        ::chmod(locked.constData(), 0755);
        EXPECT_EQ(w.read(c.file), "g");
        EXPECT_TRUE(w.state().contains(c.file));
        EXPECT_TRUE(w.state().contains(c.goneInCloud));

        w.sync = w.makeEngine(w.services());
        EXPECT_TRUE(w.converge());
        EXPECT_FALSE(QFileInfo::exists(w.local(c.goneInCloud)));
        EXPECT_TRUE(w.survives("g"));
        EXPECT_FALSE(w.state().contains(c.file));
    }
}

// Both saves have 10 bytes and their times are one second apart, so the second looks almost the
// same as the first. The engine has to notice that the file on disk is no longer what it sent.
// Recording the later file as synced would leave the cloud with the older text for good.
TEST_F(SyncFaultsTest, ASaveDuringItsOwnUploadIsSentAgain) {
    known(u"a.txt"_s, "v1");
    write(u"a.txt"_s, "first save", 1'767'000'100);
    // While it goes up, the user saves again: the same size, the time within the slack.
    cloud.fail(Route::Upload, Fault{.gate = [&] { write(u"a.txt"_s, "later save", 1'767'000'101); }});
    EXPECT_EQ(requestsOfPass(), (QStringList{u"GET tree"_s, u"PUT upload a.txt"_s, u"GET tree"_s}));
    EXPECT_EQ(cloud.node(u"a.txt"_s)->bytes, "first save");
    EXPECT_EQ(requestsOfPass(), (QStringList{u"GET tree"_s, u"PUT upload a.txt"_s, u"GET tree"_s}));
    EXPECT_EQ(cloud.node(u"a.txt"_s)->bytes, "later save");
    EXPECT_TRUE(converge());

    // So a later edit in the cloud is an edit of what the Mac has, not of an older version.
    cloud.setTime(cloud.time() + 60);
    cloud.putFile(u"a.txt"_s, "cloud edit");
    EXPECT_TRUE(converge());
    EXPECT_EQ(read(u"a.txt"_s), "cloud edit");
    // If the state had kept the wrong version as the common one, the cloud's edit would have met a
    // changed Mac file and made a conflict copy.
    EXPECT_EQ(localContents().size(), 1u) << "no conflict copy";
}

// A leftover is known by the prefix followed by a UUID, so the user's file with the same prefix
// and an ordinary ending must be kept. That file is hidden and so not uploaded. Once its leftover
// is gone, Docs is an empty folder, and it is still made in the cloud.
TEST_F(SyncFaultsTest, LeftoversOfAKilledDownloadAreRemovedAndNeverSent) {
    const QString leftover = u".vcsync-0F8E2B4A-1C3D-4E5F-8A9B-0C1D2E3F4A5B"_s;
    write(leftover, "part of a download");
    write(u"Docs/"_s + leftover, "part of another");
    write(u".vcsync-notes.txt"_s, "the user's own hidden file");
    EXPECT_EQ(requestsOfPass(), (QStringList{u"GET tree"_s, u"POST mkdir Docs"_s, u"GET tree"_s}));
    EXPECT_EQ(localContents(),
              (std::map<QString, QByteArray>{{u".vcsync-notes.txt"_s, "the user's own hidden file"},
                                             {u"Docs"_s, "/"}}));
    EXPECT_EQ(cloudContents(), (std::map<QString, QByteArray>{{u"Docs"_s, "/"}}));
}

namespace {

QMutex loggedLock;
QStringList logged;

// Qt may call a message handler from any thread, and the engine logs from its queue, so the list
// is guarded. The tests clear it before installing the handler and read it after the old handler
// is back, when this function no longer adds to it.
void keepLog(QtMsgType, const QMessageLogContext&, const QString& message) {
    const QMutexLocker lock(&loggedLock);
    logged << message;
}

} // namespace

// The six skipped items come from three groups: the pipe, the socket and the file with the
// undecodable name make three, the path that is a file here and a folder in the cloud makes one,
// and the two folders kept for unsynced content make two. The link is not counted. Each group has
// its own log line, written once although two passes run.
TEST_F(SyncFaultsTest, ItemsTheSyncCannotCarryAreCountedInTheStatus) {
    write(u"a.txt"_s, "a");
    ASSERT_EQ(::mkfifo(QFile::encodeName(local(u"pipe"_s)).constData(), 0600), 0);
    QDir().mkpath(local(u"Docs"_s));
    const int listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray socketPath = QFile::encodeName(local(u"Docs/socket"_s));
    // A socket address has a short, fixed room for its path. A long temporary folder would
    // overflow the copy below, so the length is checked first.
    ASSERT_LT(size_t(socketPath.size()), sizeof(address.sun_path));
    std::memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()));
    // Binding is what creates the socket file. It stays on disk after the descriptor is closed,
    // which is all the walk needs to find.
    ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(listening);
    // The byte E9 followed by "." is not valid UTF-8, so the name has no faithful form as a
    // QString. It is therefore handled with plain system calls and byte strings, here and at its
    // removal.
    const QByteArray undecodable = QFile::encodeName(root()) + "/caf\xe9.txt";
    ASSERT_EQ(::close(::open(undecodable.constData(), O_CREAT | O_WRONLY, 0600)), 0);
    ASSERT_TRUE(QFile::link(local(u"a.txt"_s), local(u"link"_s))); // not synced by design, not counted
    write(u"Report"_s, "a file here");                             // where the cloud has an empty folder
    cloud.makeFolder(u"Report"_s);
    // Folders deleted on one side that the other keeps for what the sync never carried.
    known(u"Kept here/a.txt"_s, "a");
    write(u"Kept here/.env"_s, "KEY=1");
    cloud.remove(u"Kept here"_s);
    known(u"Kept there/b.txt"_s, "b");
    cloud.putFile(u"Kept there/.env"_s, "KEY=2");
    ASSERT_TRUE(QDir(local(u"Kept there"_s)).removeRecursively());

    logged.clear();
    const QtMessageHandler before = qInstallMessageHandler(keepLog);
    runPass();
    runPass();
    qInstallMessageHandler(before);
    ::unlink(undecodable.constData()); // the temporary folder's removal cannot name it

    EXPECT_TRUE(sync->status().startsWith(u"Всё синхронизировано · "_s)) << sync->status().toStdString();
    EXPECT_TRUE(sync->status().endsWith(u" · Пропущено: 6"_s)) << sync->status().toStdString();
    const QStringList lines = logged.filter(QRegularExpression(u"cannot be synced|are kept"_s));
    ASSERT_EQ(lines.size(), 3) << "once each, not at every pass";
    EXPECT_TRUE(lines[0].contains(u"3 local items"_s)) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith(u"first: Docs/socket"_s)) << lines[0].toStdString();
    EXPECT_TRUE(
        lines[1].contains(u"1 paths cannot be synced (a file on one side and a folder on the other)"_s))
        << lines[1].toStdString();
    EXPECT_TRUE(lines[1].endsWith(u"first: Report"_s)) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].contains(u"2 folders deleted on one side are kept on the other"_s))
        << lines[2].toStdString();
    EXPECT_TRUE(lines[2].endsWith(u"first: Kept here"_s)) << lines[2].toStdString();
    EXPECT_EQ(cloud.node(u"a.txt"_s)->bytes, "a");
    EXPECT_TRUE(cloud.node(u"Report"_s)->dir);
    EXPECT_EQ(read(u"Report"_s), "a file here");
}

TEST_F(SyncFaultsTest, ACloudNameTooLongForTheFileSystemIsSkippedNeverFetched) {
    // The letter takes two bytes in UTF-8, so the name is far above the limit of 255 bytes that
    // common file systems set, although it has just 300 characters.
    const QString letters300 = QString(300, u'я'); // 600 bytes
    // 240 bytes as this computer spells it, 360 decomposed.
    const QString accented = QString(120, u'\u00e9');
    // The two flags at the end build on each other: a deleted folder must first have been made
    // here. `fits` says whether the engine can carry the item, and the expected status, requests
    // and log lines below all follow from these three.
    struct Case {
        const char* what;
        QString path;
        bool fits;
        bool madeHere = false;    // synced from here, then listed by the cloud decomposed
        bool deletedHere = false; // then deleted here: nothing is written here, so nothing is held back
    };
    // The limit is tested from both sides: 125 letters of 2 bytes plus the 5 bytes of "x.txt" give
    // exactly 255, which fits. The decomposed folder measures 360 bytes as listed but already
    // exists here at 240, so measuring the cloud's spelling would wrongly skip it.
    const Case cases[] = {
        {"a name of 300 two-byte letters", letters300 + u".txt"_s, false},
        {"a name of 5 MB", QString(2'500'000, u'я'), false},
        {"a folder of such a name inside a known folder", u"Docs/"_s + letters300 + u"/inside.txt"_s, false},
        {"a name of exactly 255 bytes", QString(125, u'я') + u"x.txt"_s, true},
        {"a folder made here that the cloud lists longer, decomposed", accented + u"/inside.txt"_s, true,
         true},
        {"such a folder deleted here", accented + u"/inside.txt"_s, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SyncWorld w;
        if (c.madeHere) {
            w.write(c.path, "named at length");
            // This pass uploads the folder under its composed name. Only then is the listing
            // changed to the decomposed form, so the engine meets a longer spelling of something
            // it already knows.
            w.runPass();
            ASSERT_EQ(w.cloud.node(c.path).value_or(FakeCloud::Node{}).bytes, "named at length");
            w.cloud.editTree([](QJsonObject& item) {
                item[u"path"_s] = item[u"path"_s].toString().normalized(QString::NormalizationForm_D);
            });
            if (c.deletedHere) {
                ASSERT_TRUE(QDir(w.local(SyncPaths::parent(c.path))).removeRecursively());
            }
        }
        w.known(u"Docs/a.txt"_s, "a");
        w.cloud.putFile(u"new.txt"_s, "new in the cloud");
        w.write(u"mac.txt"_s, "new on this computer");
        if (!c.madeHere)
            w.cloud.putFile(c.path, "named at length");

        logged.clear();
        const QtMessageHandler before = qInstallMessageHandler(keepLog);
        std::map<QString, int> requests;
        w.cloud.clearLog();
        for (int pass = 0; pass < 3; ++pass) {
            w.runPass();
            const QString status = w.sync->status();
            EXPECT_TRUE(status.startsWith(u"Всё синхронизировано · "_s)) << "pass " << pass;
            // The comparison works in both directions: an item that does not fit must be counted,
            // and one that fits must leave no skipped note at all.
            EXPECT_EQ(status.endsWith(u" · Пропущено: 1"_s), !c.fits) << "pass " << pass;
        }
        for (const QString& line : w.cloud.log()) {
            if (line != u"GET tree")
                ++requests[line];
        }
        qInstallMessageHandler(before);

        std::map<QString, int> expected{{u"GET download new.txt"_s, 1}, {u"PUT upload mac.txt"_s, 1}};
        if (c.fits && !c.madeHere)
            expected[u"GET download "_s + c.path] = 1;
        // The deletion is sent with the name as the cloud lists it, since a request with the local
        // spelling might not match anything on a server that tells the two apart.
        if (c.deletedHere)
            expected[u"POST delete "_s + SyncPaths::parent(c.path).normalized(QString::NormalizationForm_D)] =
                1;
        EXPECT_EQ(requests, expected);
        const QStringList lines = logged.filter(u"cloud items cannot be synced"_s);
        EXPECT_EQ(lines.size(), c.fits ? 0 : 1) << "named once, not at every pass";
        // With the name of 5 MB, a log line that quoted it in full would be millions of characters
        // long.
        for (const QString& line : lines)
            EXPECT_LT(line.size(), 1000) << "the name is shown as far as the file system's limit";

        // Nothing went on either side, and the state knows only what this computer holds.
        EXPECT_EQ(w.cloud.node(c.path).value_or(FakeCloud::Node{}).bytes,
                  c.deletedHere ? QByteArray() : QByteArray("named at length"));
        // Three files are common to all cases: Docs/a.txt, new.txt and mac.txt. The case's own
        // file is the fourth unless its folder was deleted here.
        EXPECT_EQ(w.cloud.files().size(), c.deletedHere ? 3u : 4u);
        EXPECT_TRUE(w.trashContents().empty());
        std::map<QString, QByteArray> mac{{u"Docs"_s, "/"},
                                          {u"Docs/a.txt"_s, "a"},
                                          {u"mac.txt"_s, "new on this computer"},
                                          {u"new.txt"_s, "new in the cloud"}};
        if (c.fits && !c.deletedHere)
            mac[c.path] = "named at length";
        if (c.madeHere && !c.deletedHere)
            mac[SyncPaths::parent(c.path)] = "/";
        EXPECT_EQ(w.localContents(), mac);
        // The keys are sorted to match the order of the map they are compared with. An entry for a
        // skipped item would be harmful: the file is absent here, so it would later pass for a
        // local deletion and be removed from the cloud.
        QStringList known = w.state().keys();
        known.sort();
        QStringList held;
        for (const auto& [path, content] : mac)
            held << path;
        EXPECT_EQ(known, held);

        // Reading the long spelling correctly is not enough; the engine must also write through
        // it. An edit has to reach the existing node, and a new cloud file must land in the folder
        // that is already here, not in a second one.
        if (c.madeHere && !c.deletedHere) {
            // The folder still syncs both ways.
            const QString added = SyncPaths::parent(c.path) + u"/new in the cloud.txt"_s;
            w.write(c.path, "edited here, at another size");
            w.cloud.putFile(added, "fetched");
            w.runPass();
            EXPECT_EQ(w.cloud.node(c.path).value_or(FakeCloud::Node{}).bytes, "edited here, at another size");
            EXPECT_EQ(w.read(added), "fetched");
            EXPECT_TRUE(w.sync->status().startsWith(u"Всё синхронизировано · "_s));
            EXPECT_FALSE(w.sync->status().contains(u"Пропущено"_s));
        }
    }
}

// A plain file where the Trash folder belongs makes it impossible to create one. The engine must
// then leave the item in place and count a failure, and must not delete it outright for lack of a
// Trash.
TEST_F(SyncFaultsTest, WithoutATrashNothingLeavesTheFolderAndThePassCountsIt) {
    struct Case {
        const char* what;
        QString file;
        QString goneInCloud;
    };
    const Case cases[] = {
        {"a file", u"g.txt"_s, u"g.txt"_s},
        {"a folder", u"Gone/g.txt"_s, u"Gone"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SyncWorld w;
        w.known(c.file, "g");
        w.cloud.remove(c.goneInCloud);
        QFile blocker(w.data() + u"/Trash"_s); // where the Trash would be made
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // An empty Trash path joined with a file name would be relative and would end up in the
        // current folder. Running the pass in an empty folder of its own makes such a stray move
        // visible.
        QTemporaryDir working;
        const QString before = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(working.path()));
        w.runPass();
        // The old working folder is restored before the checks and before the temporary one is
        // removed, so later tests do not run in a folder that no longer exists.
        QDir::setCurrent(before);
        EXPECT_EQ(w.sync->status(), failedOne);
        EXPECT_EQ(w.read(c.file), "g");
        EXPECT_TRUE(w.state().contains(c.file));
        EXPECT_TRUE(QDir(working.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
            << "nothing went to the working folder instead";

        // With the obstacle gone, the same deletion goes through, which shows that the failed pass
        // kept the entry it needs.
        ASSERT_TRUE(blocker.remove());
        EXPECT_TRUE(w.converge());
        EXPECT_FALSE(QFileInfo::exists(w.local(c.goneInCloud)));
        EXPECT_TRUE(w.survives("g"));
    }
}

// A folder deleted here goes from the cloud whole only when the sync carried everything in it: what it
// never brought here (hidden names, folders kept in the cloud only) stays, and only what this computer
// knew is deleted, one by one.
TEST_F(SyncFaultsTest, AFolderDeletedHereKeepsInTheCloudWhatTheSyncNeverCarried) {
    struct Case {
        const char* what;
        QString folder;
        QStringList known;  // synced, then deleted here with the folder
        QStringList unseen; // in the cloud only
        QSet<QString> excluded = {};
        bool keepSpellings = false;
        int skipped = 1; // the folder kept in the cloud, and what else the status counts
    };
    // Each case hides something in the folder that the Mac was never given: ignored names, an
    // excluded subfolder, a hidden name deeper down, and two names that would collide here.
    // Deleting the folder whole would take these along without the user having seen them.
    const Case cases[] = {
        {"names the sync leaves out",
         u"Vault"_s,
         {u"Vault/note.md"_s, u"Vault/todo.md"_s},
         {u"Vault/.env"_s, u"Vault/.obsidian/workspace.json"_s, u"Vault/draft.tmp"_s}},
        {"a folder kept in the cloud only",
         u"Projects"_s,
         {u"Projects/plan.txt"_s},
         {u"Projects/Archive/2019 report.pdf"_s, u"Projects/Archive/old/photos.zip"_s},
         {u"Projects/Archive"_s}},
        {"a hidden name two folders down",
         u"Code"_s,
         {u"Code/app/main.cpp"_s, u"Code/readme.txt"_s},
         {u"Code/app/.git/config"_s}},
        {"a name in two spellings",
         u"Notes"_s,
         {u"Notes/plan.txt"_s},
         {u"Notes/Caf\u00e9.txt"_s, u"Notes/Cafe\u0301.txt"_s},
         {},
         true,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SyncWorld w;
        // The exclusion is set before any file exists, so the excluded items are unknown to the
        // state from the start and are not items that were synced once and dropped later.
        w.sync->setExcluded(c.excluded);
        if (c.keepSpellings)
            w.cloud.keepSpellings();
        for (const QString& path : c.known)
            w.known(path, "known " + path.toUtf8());
        for (const QString& path : c.unseen)
            w.cloud.putFile(path, "never here " + path.toUtf8());
        // The local folder disappears in one step, as when a user deletes it. The engine sees the
        // same picture as for a folder it may delete whole, apart from the extra items in the
        // cloud's listing.
        ASSERT_TRUE(QDir(w.local(c.folder)).removeRecursively());

        const QStringList requests = w.requestsOfPass();
        // A request for the folder itself would pass the checks on the known files, so its absence
        // is checked separately.
        EXPECT_FALSE(requests.contains(u"POST delete "_s + c.folder)) << requests.join(u", "_s).toStdString();
        for (const QString& path : c.unseen)
            EXPECT_EQ(w.cloud.node(path).value_or(FakeCloud::Node{}).bytes, "never here " + path.toUtf8())
                << path.toStdString();
        for (const QString& path : c.known)
            EXPECT_FALSE(w.cloud.node(path)) << path.toStdString() << " was deleted here";
        EXPECT_TRUE(w.sync->status().startsWith(u"Всё синхронизировано · "_s))
            << w.sync->status().toStdString();
        EXPECT_TRUE(w.sync->status().endsWith(u" · Пропущено: "_s + QString::number(c.skipped)))
            << w.sync->status().toStdString();
        // The kept folder must be stable: further passes may neither bring it back to the Mac nor
        // go on to delete it in the cloud.
        EXPECT_TRUE(w.converge());
        EXPECT_FALSE(QFileInfo::exists(w.local(c.folder))) << "nothing comes back here";
        EXPECT_TRUE(w.cloud.violations().isEmpty());
    }
}

// The mirror of the above: a folder deleted or renamed in the cloud leaves here, where they were, the
// items the sync never carried or could not see; only what both sides knew goes to the Trash, one by one.
TEST_F(SyncFaultsTest, AFolderDeletedInTheCloudKeepsHereWhatTheSyncNeverCarried) {
    // `statusStart` differs between the kinds because some items also count as failed while others
    // are merely skipped. In both cases the folder kept here adds one to the skipped count.
    struct Kind {
        const char* what;
        QString item;                              // here, kept where it is
        std::function<void(SyncWorld&)> make = {}; // when writing `item` is not how it is made
        QSet<QString> excluded = {};
        QString statusStart = u"Всё синхронизировано · "_s;
        bool asUser = false; // the sync held to file permissions, as every user's session is
    };
    const QString composed = u"Project/Cr\u00e8me.txt"_s;
    const QString decomposed = u"Project/Cre\u0300me.txt"_s;
    // Makes two files whose names differ only in how the accent is encoded. The first is known to
    // both sides and the second exists only here, so the engine must hold back the twin and must
    // not let it stand in for the synced one. The status counts it as a failure.
    const auto twin = [](const char* what, const QString& synced, const QString& here) {
        return Kind{what,
                    here,
                    [=](SyncWorld& w) {
                        w.known(synced, "the synced one");
                        w.write(here, "its twin here");
                    },
                    {},
                    failedOne + u" · "_s};
    };
    const Kind kinds[] = {
        {"a hidden name", u"Project/.env"_s},
        {"a hidden folder", u"Project/.git/config"_s},
        {"an ignored suffix", u"Project/build.tmp"_s},
        {"a link", u"Project/latest"_s,
         [](SyncWorld& w) {
             ASSERT_TRUE(QFile::link(w.local(u"Project/main.py"_s), w.local(u"Project/latest"_s)));
         }},
        {"an excluded folder", u"Project/cache/blob"_s, {}, {u"Project/cache"_s}},
        {"a folder that cannot be read, synced before",
         u"Project/db"_s,
         [](SyncWorld& w) {
             w.known(u"Project/db/rows.txt"_s, "rows");
             w.write(u"Project/db/new rows.txt"_s, "new rows");
             // Both the synced file and the new one become invisible to the walk. The engine
             // cannot tell which of them it carried, so the folder has to stay as a whole.
             ASSERT_EQ(::chmod(QFile::encodeName(w.local(u"Project/db"_s)).constData(), 0), 0);
         },
         {},
         failedOne + u" · "_s,
         true},
        // Either spelling may come first in the walk: the twin is never taken for the synced file.
        twin("a second spelling of a synced composed name", composed, decomposed),
        twin("a second spelling of a synced decomposed name", decomposed, composed),
    };
    // `lstat` looks at the entry itself. The link in one of the cases points to main.py, which
    // goes to the Trash, and an existence check that follows links would then report the remaining
    // link as missing.
    const auto exists = [](const QString& path) {
        struct stat info {};
        return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
    };
    for (const Kind& kind : kinds) {
        for (const bool renamed : {false, true}) {
            SCOPED_TRACE(std::string(kind.what) +
                         (renamed ? ", the folder renamed" : ", the folder deleted"));
            SyncWorld w;
            w.sync->setExcluded(kind.excluded);
            w.known(u"Project/main.py"_s, "print('main')");
            w.known(u"Project/README.md"_s, "# Project");
            kind.make ? kind.make(w) : w.write(kind.item, "never synced");
            // An optional lets the restriction start in just one kind and last through all the
            // passes of the iteration. It begins after the setup, which needs to write freely.
            std::optional<WithoutFileOverride> asUser;
            if (kind.asUser) {
                asUser.emplace(); // the engine's queue starts here, so it is held to permissions too
                w.sync = w.makeEngine(w.services());
            }
            // There through passes before the cloud's change, as much as new at it.
            EXPECT_EQ(w.requestsOfPass(), QStringList{u"GET tree"_s});
            w.cloud.remove(u"Project"_s);
            // The cloud reports a rename as nothing more than one folder gone and another one
            // there. The files are therefore fetched under the new name while the old folder is
            // emptied of what both sides knew.
            if (renamed) {
                w.cloud.putFile(u"Project 2024/main.py"_s, "print('main')");
                w.cloud.putFile(u"Project 2024/README.md"_s, "# Project");
            }

            const QStringList requests = w.requestsOfPass();
            // The space in front ties the match to the start of the path in a log line such as
            // "PUT upload Project/.env". The requests for "Project 2024/" do not match, since
            // there the name is followed by a space and not by a slash.
            EXPECT_TRUE(requests.filter(u" Project/"_s).isEmpty() &&
                        !requests.contains(u"POST mkdir Project"_s))
                << requests.join(u", "_s).toStdString();
            EXPECT_TRUE(exists(w.local(kind.item)));
            EXPECT_FALSE(exists(w.local(u"Project/main.py"_s)));
            EXPECT_FALSE(exists(w.local(u"Project/README.md"_s)));
            // Each file is listed under its bare name, which shows that they were moved one by
            // one. A folder moved whole would appear with paths below it and would have taken the
            // kept item along.
            EXPECT_EQ(w.trashContents(),
                      (Contents{{u"README.md"_s, "# Project"}, {u"main.py"_s, "print('main')"}}));
            if (renamed) {
                EXPECT_EQ(w.read(u"Project 2024/main.py"_s), "print('main')");
            }
            EXPECT_TRUE(w.sync->status().startsWith(kind.statusStart)) << w.sync->status().toStdString();
            EXPECT_TRUE(w.sync->status().endsWith(u" · Пропущено: 1"_s)) << w.sync->status().toStdString();

            EXPECT_TRUE(w.converge());
            EXPECT_FALSE(w.cloud.node(u"Project"_s)) << "not made again in the cloud";
            EXPECT_TRUE(exists(w.local(kind.item)));
            EXPECT_TRUE(w.cloud.violations().isEmpty());
            // The restriction is lifted first, then the mode is put back so that the temporary
            // world can be cleaned up. For the other kinds the path does not exist and the call
            // has no effect.
            asUser.reset();
            ::chmod(QFile::encodeName(w.local(u"Project/db"_s)).constData(), 0755);
        }
    }
}

// Reading a file's bytes, as large as a disk, stops with the sync, and what it did not finish counts as
// unknown: nothing is taken as unchanged, nothing sent.
TEST_F(SyncFaultsTest, StoppingWhileAFileIsReadEndsPromptly) {
    constexpr off_t size = off_t(64) << 30; // sparse: it takes no room
    struct Case {
        const char* what;
        std::function<void(SyncWorld&)> setup;
    };
    const Case cases[] = {
        {"hashed for its upload", [](SyncWorld&) {}},
        {"compared with the hash the state recorded",
         [](SyncWorld& w) {
             // Known, and deleted in the cloud since; its change time moved, so its bytes decide.
             SyncEntry entry = w.entryNow(u"big.bin"_s);
             // The entry agrees with the file in size, modification time and inode, and differs in
             // the change time and the hash. The quick comparison therefore cannot settle the
             // matter, and the bytes must be read. An unfinished read must not count as a match,
             // or the file would be trashed as unchanged.
             entry = SyncEntry{false,       size,
                               1,           w.timeOf(u"big.bin"_s),
                               entry.inode, SyncWorld::hashOf("other bytes"),
                               0,           entry.ctime - 1};
             w.writeState({{u"big.bin"_s, entry}});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SyncWorld w;
        const int fd = ::open(QFile::encodeName(w.local(u"big.bin"_s)).constData(),
                              O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, size), 0);
        ::close(fd);
        c.setup(w);
        // The counter covers the whole process, so the value from before the pass is subtracted.
        // Waiting for 256 MiB, 1/256 of the file, makes sure that the reading is well under way.
        const qint64 readBefore = bytesRead();
        // The pass is put on the engine's queue and not run here, which leaves this thread free to
        // watch the counter and then to stop the engine.
        w.sync->enqueue([&w] { w.sync->pass(); });
        ASSERT_TRUE(QTest::qWaitFor([&] { return bytesRead() - readBefore > (qint64(256) << 20); }, 60'000))
            << "the pass reads the file";
        QElapsedTimer stopping;
        stopping.start();
        // Destroying the engine has to interrupt the read. If it waited for the pass to end, the
        // remaining gigabytes would take far longer than the 3 seconds allowed.
        w.sync.reset();
        EXPECT_LT(stopping.elapsed(), 3000);
        EXPECT_TRUE(w.cloud.files().empty()) << "nothing went up";
    }
}

// A cloud that keeps names as written can hold one name in two spellings (a composed and a decomposed
// "é"): two files that this computer could hold only as one. Both stay as they are on both sides, and
// the status names them, until one is renamed.
TEST_F(SyncFaultsTest, ANameTheCloudHoldsInTwoSpellingsIsHeldBackOnBothSides) {
    // The name is tried at the top level and inside a folder, because the folder adds one more
    // danger: deleting it locally could remove both versions from the cloud at once.
    for (const QString& folder : {QString(), u"Docs/"_s}) {
        SCOPED_TRACE("in \"" + folder.toStdString() + '"');
        SyncWorld w;
        w.cloud.keepSpellings();
        const QString composed = folder + u"Caf\u00e9.txt"_s;
        const QString decomposed = folder + u"Cafe\u0301.txt"_s;
        // At one size and time, the cloud's other version looks like the one this computer knows.
        w.known(composed, "version A, composed");
        // Both texts have 19 bytes, so size and time do not tell the two versions apart. An engine
        // that matched by the normalized name could take this one for the file it already synced
        // and later overwrite or delete it.
        w.cloud.putFile(decomposed, "version B, composed");

        logged.clear();
        const QtMessageHandler before = qInstallMessageHandler(keepLog);
        for (int pass = 0; pass < 2; ++pass) {
            EXPECT_EQ(w.requestsOfPass(), QStringList{u"GET tree"_s}) << "pass " << pass;
            EXPECT_TRUE(w.sync->status().endsWith(u" · Пропущено: 1"_s)) << w.sync->status().toStdString();
        }
        // An edit here is not sent over either version either.
        w.write(composed, "version A, edited here", 1'767'000'100);
        // The edit stays on the Mac because there is no telling which of the two cloud files it
        // belongs to. The tree request is again the only one.
        EXPECT_EQ(w.requestsOfPass(), QStringList{u"GET tree"_s});
        qInstallMessageHandler(before);

        EXPECT_EQ(w.cloud.node(composed).value_or(FakeCloud::Node{}).bytes, "version A, composed");
        EXPECT_EQ(w.cloud.node(decomposed).value_or(FakeCloud::Node{}).bytes, "version B, composed");
        EXPECT_EQ(w.read(composed), "version A, edited here");
        const QStringList lines = logged.filter(u"two spellings"_s);
        ASSERT_EQ(lines.size(), 1) << "named once, not at every pass";
        // Which of the two spellings is named first depends on the order in which they are met, so
        // either one is accepted.
        EXPECT_TRUE(lines[0].endsWith(u"first: "_s + decomposed) ||
                    lines[0].endsWith(u"first: "_s + composed))
            << lines[0].toStdString();
        EXPECT_TRUE(w.trashContents().empty());

        if (!folder.isEmpty()) {
            // Nor does the folder deleted here take them with it.
            ASSERT_TRUE(QDir(w.local(u"Docs"_s)).removeRecursively());
            // The local deletion is held back like the edit was: neither the folder nor the file
            // in it may be deleted in the cloud while the name is ambiguous.
            EXPECT_EQ(w.requestsOfPass(), QStringList{u"GET tree"_s});
            EXPECT_EQ(w.cloud.node(composed).value_or(FakeCloud::Node{}).bytes, "version A, composed");
            EXPECT_EQ(w.cloud.node(decomposed).value_or(FakeCloud::Node{}).bytes, "version B, composed");
        }
    }
}
