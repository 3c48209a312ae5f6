#include "SyncFixture.h"

#include <QRandomGenerator>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

using Contents = std::map<QString, QByteArray>;

const QString copyA = u"a (копия с компьютера).txt"_s;
const QString eNfd = u"e\u0301.txt"_s; // "é" as "e" and a combining accent
const QString eNfc = u"\u00e9.txt"_s;
const QString cafeNfd = u"Cafe\u0301"_s;
// 254 bytes: with the copy suffix it would pass the file system's limit of 255.
const QString longName = QString(250, u'n') + u".txt"_s;
const QString longCopy = QString(214, u'n') + u" (копия с компьютера).txt"_s;

// One row of the decision table: the three sides before, then what the pass asks the cloud (in order),
// what both sides and the Trash hold afterwards and which paths the new state knows (each in step with
// both sides). `next` is what the following pass asks: a conflict's copy is uploaded then.
struct Row {
    const char* name;
    std::function<void(SyncWorld&)> setup;
    QStringList requests;
    Contents mac;
    Contents cloud;
    QStringList state;
    Contents trash = {};
    QStringList next = {u"GET tree"_s};
};

void removeLocal(SyncWorld& w, const QString& relative) {
    QFileInfo(w.local(relative)).isDir() ? (void)QDir(w.local(relative)).removeRecursively()
                                         : (void)QFile::remove(w.local(relative));
}

const double known = 1'767'000'000.5;

const Row rows[] = {
    {"a new Mac folder is made in the cloud",
     [](SyncWorld& w) { QDir().mkpath(w.local(u"New"_s)); },
     {u"GET tree"_s, u"POST mkdir New"_s, u"GET tree"_s},
     {{u"New"_s, "/"}},
     {{u"New"_s, "/"}},
     {u"New"_s}},
    {"a folder deleted on the Mac goes from the cloud in one request",
     [](SyncWorld& w) {
         w.known(u"Old/a.txt"_s, "a");
         removeLocal(w, u"Old"_s);
     },
     {u"GET tree"_s, u"POST delete Old"_s, u"GET tree"_s},
     {},
     {},
     {}},
    {"a folder deleted in the cloud goes to the Trash with its insides",
     [](SyncWorld& w) {
         w.known(u"Old/a.txt"_s, "a");
         w.cloud.remove(u"Old"_s);
     },
     {u"GET tree"_s, u"GET tree"_s},
     {},
     {},
     {},
     {{u"Old"_s, "/"}, {u"Old/a.txt"_s, "a"}}},
    {"edited on both sides: the Mac's version becomes a copy, the cloud's takes its name",
     [](SyncWorld& w) {
         w.known(u"a.txt"_s, "v1");
         w.write(u"a.txt"_s, "mac-v2", known + 100);
         w.cloud.putFile(u"a.txt"_s, "cloud-v2");
     },
     {u"GET tree"_s, u"GET download a.txt"_s, u"GET tree"_s},
     {{u"a.txt"_s, "cloud-v2"}, {copyA, "mac-v2"}},
     {{u"a.txt"_s, "cloud-v2"}},
     {u"a.txt"_s},
     {},
     {u"GET tree"_s, u"PUT upload "_s + copyA, u"GET tree"_s}},
    {"on both sides without state at one size, other bytes: compared, then a conflict",
     [](SyncWorld& w) {
         w.write(u"x.txt"_s, "same");
         w.cloud.putFile(u"x.txt"_s, "SAME");
     },
     {u"GET tree"_s, u"GET download x.txt"_s, u"GET tree"_s},
     {{u"x.txt"_s, "SAME"}, {u"x (копия с компьютера).txt"_s, "same"}},
     {{u"x.txt"_s, "SAME"}},
     {u"x.txt"_s},
     {},
     {u"GET tree"_s, u"PUT upload x (копия с компьютера).txt"_s, u"GET tree"_s}},
    {"on both sides without state with the same bytes: compared, then in step",
     [](SyncWorld& w) {
         w.write(u"x.txt"_s, "same");
         w.cloud.putFile(u"x.txt"_s, "same");
     },
     {u"GET tree"_s, u"GET download x.txt"_s, u"GET tree"_s},
     {{u"x.txt"_s, "same"}},
     {{u"x.txt"_s, "same"}},
     {u"x.txt"_s}},
    {"edited on both sides to the same bytes: in step, no copy",
     [](SyncWorld& w) {
         w.known(u"a.txt"_s, "v1");
         w.write(u"a.txt"_s, "v2 on both", known + 100);
         w.cloud.putFile(u"a.txt"_s, "v2 on both");
     },
     {u"GET tree"_s, u"GET download a.txt"_s, u"GET tree"_s},
     {{u"a.txt"_s, "v2 on both"}},
     {{u"a.txt"_s, "v2 on both"}},
     {u"a.txt"_s}},
    {"edited on the Mac after the cloud deleted it: sent again, not trashed",
     [](SyncWorld& w) {
         w.known(u"e.txt"_s, "v1");
         w.cloud.remove(u"e.txt"_s);
         w.write(u"e.txt"_s, "v2 mac", known + 100);
     },
     {u"GET tree"_s, u"PUT upload e.txt"_s, u"GET tree"_s},
     {{u"e.txt"_s, "v2 mac"}},
     {{u"e.txt"_s, "v2 mac"}},
     {u"e.txt"_s}},
    {"a folder deleted in the cloud holding Mac changes: made again with them, the rest trashed",
     [](SyncWorld& w) {
         w.known(u"K/old.txt"_s, "old");
         w.known(u"K/edited.txt"_s, "e1");
         w.write(u"K/edited.txt"_s, "e2 edited", known + 100);
         w.write(u"K/new.txt"_s, "new");
         w.cloud.remove(u"K"_s);
     },
     {u"GET tree"_s, u"POST mkdir K"_s, u"PUT upload K/edited.txt"_s, u"PUT upload K/new.txt"_s,
      u"GET tree"_s},
     {{u"K"_s, "/"}, {u"K/edited.txt"_s, "e2 edited"}, {u"K/new.txt"_s, "new"}},
     {{u"K"_s, "/"}, {u"K/edited.txt"_s, "e2 edited"}, {u"K/new.txt"_s, "new"}},
     {u"K"_s, u"K/edited.txt"_s, u"K/new.txt"_s},
     {{u"old.txt"_s, "old"}}},
    {"a conflict whose copy name only the cloud has: the new copy is numbered",
     [](SyncWorld& w) {
         w.known(u"notes"_s, "v1");
         w.write(u"notes"_s, "mac-v2", known + 100);
         w.cloud.putFile(u"notes"_s, "cloud-v2");
         w.cloud.putFile(u"notes (копия с компьютера)"_s, "cloud copy");
     },
     {u"GET tree"_s, u"GET download notes"_s, u"GET download notes (копия с компьютера)"_s, u"GET tree"_s},
     {{u"notes"_s, "cloud-v2"},
      {u"notes (копия с компьютера)"_s, "cloud copy"},
      {u"notes (копия с компьютера) (2)"_s, "mac-v2"}},
     {{u"notes"_s, "cloud-v2"}, {u"notes (копия с компьютера)"_s, "cloud copy"}},
     {u"notes"_s, u"notes (копия с компьютера)"_s},
     {},
     {u"GET tree"_s, u"PUT upload notes (копия с компьютера) (2)"_s, u"GET tree"_s}},
    {"a conflict of a long name: the copy's stem is shortened to fit",
     [](SyncWorld& w) {
         w.known(longName, "v1");
         w.write(longName, "mac-v2", known + 100);
         w.cloud.putFile(longName, "cloud-v2");
     },
     {u"GET tree"_s, u"GET download "_s + longName, u"GET tree"_s},
     {{longName, "cloud-v2"}, {longCopy, "mac-v2"}},
     {{longName, "cloud-v2"}},
     {longName},
     {},
     {u"GET tree"_s, u"PUT upload "_s + longCopy, u"GET tree"_s}},
    {"on both sides without state at two sizes: a conflict",
     [](SyncWorld& w) {
         w.write(u"y.txt"_s, "mac");
         w.cloud.putFile(u"y.txt"_s, "cloud!");
     },
     {u"GET tree"_s, u"GET download y.txt"_s, u"GET tree"_s},
     {{u"y.txt"_s, "cloud!"}, {u"y (копия с компьютера).txt"_s, "mac"}},
     {{u"y.txt"_s, "cloud!"}},
     {u"y.txt"_s},
     {},
     {u"GET tree"_s, u"PUT upload y (копия с компьютера).txt"_s, u"GET tree"_s}},
    {"a Mac time moved by 2 s at the same size is no change",
     [](SyncWorld& w) {
         w.known(u"t.txt"_s, "t");
         w.setTime(u"t.txt"_s, known + 2.0);
     },
     {u"GET tree"_s},
     {{u"t.txt"_s, "t"}},
     {{u"t.txt"_s, "t"}},
     {u"t.txt"_s}},
    {"a Mac time moved by 2.5 s is an edit",
     [](SyncWorld& w) {
         w.known(u"u.txt"_s, "u");
         w.setTime(u"u.txt"_s, known + 2.5);
     },
     {u"GET tree"_s, u"PUT upload u.txt"_s, u"GET tree"_s},
     {{u"u.txt"_s, "u"}},
     {{u"u.txt"_s, "u"}},
     {u"u.txt"_s}},
    {"a file on the Mac where the cloud has a folder is left alone",
     [](SyncWorld& w) {
         w.write(u"z"_s, "f");
         w.cloud.makeFolder(u"z"_s);
     },
     {u"GET tree"_s},
     {{u"z"_s, "f"}},
     {{u"z"_s, "/"}},
     {}},
    {"nothing changed: one tree request",
     [](SyncWorld& w) {
         w.known(u"D/a.txt"_s, "a");
         w.known(u"b.txt"_s, "b");
     },
     {u"GET tree"_s},
     {{u"D"_s, "/"}, {u"D/a.txt"_s, "a"}, {u"b.txt"_s, "b"}},
     {{u"D"_s, "/"}, {u"D/a.txt"_s, "a"}, {u"b.txt"_s, "b"}},
     {u"D"_s, u"D/a.txt"_s, u"b.txt"_s}},
    {"a new Mac file is uploaded, a new cloud file downloaded",
     [](SyncWorld& w) {
         w.write(u"m.txt"_s, "mac");
         w.cloud.putFile(u"c.txt"_s, "cloud");
     },
     {u"GET tree"_s, u"GET download c.txt"_s, u"PUT upload m.txt"_s, u"GET tree"_s},
     {{u"c.txt"_s, "cloud"}, {u"m.txt"_s, "mac"}},
     {{u"c.txt"_s, "cloud"}, {u"m.txt"_s, "mac"}},
     {u"c.txt"_s, u"m.txt"_s}},
    {"deleted in the cloud goes to the Trash, deleted on the Mac goes from the cloud",
     [](SyncWorld& w) {
         w.known(u"g.txt"_s, "g");
         w.known(u"h.txt"_s, "h");
         w.cloud.remove(u"g.txt"_s);
         removeLocal(w, u"h.txt"_s);
     },
     {u"GET tree"_s, u"POST delete h.txt"_s, u"GET tree"_s},
     {},
     {},
     {},
     {{u"g.txt"_s, "g"}}},
    {"a new nested Mac tree: each folder before what it holds",
     [](SyncWorld& w) { w.write(u"A/B/c.txt"_s, "c"); },
     {u"GET tree"_s, u"POST mkdir A"_s, u"POST mkdir A/B"_s, u"PUT upload A/B/c.txt"_s, u"GET tree"_s},
     {{u"A"_s, "/"}, {u"A/B"_s, "/"}, {u"A/B/c.txt"_s, "c"}},
     {{u"A"_s, "/"}, {u"A/B"_s, "/"}, {u"A/B/c.txt"_s, "c"}},
     {u"A"_s, u"A/B"_s, u"A/B/c.txt"_s}},
    {"a new nested cloud tree comes over whole",
     [](SyncWorld& w) { w.cloud.putFile(u"P/Q/r.txt"_s, "r"); },
     {u"GET tree"_s, u"GET download P/Q/r.txt"_s, u"GET tree"_s},
     {{u"P"_s, "/"}, {u"P/Q"_s, "/"}, {u"P/Q/r.txt"_s, "r"}},
     {{u"P"_s, "/"}, {u"P/Q"_s, "/"}, {u"P/Q/r.txt"_s, "r"}},
     {u"P"_s, u"P/Q"_s, u"P/Q/r.txt"_s}},
    {"an earlier conflict copy stays: the new one is numbered",
     [](SyncWorld& w) {
         w.known(copyA, "old copy");
         w.known(u"a.txt"_s, "v1");
         w.write(u"a.txt"_s, "mac-v2", known + 100);
         w.cloud.putFile(u"a.txt"_s, "cloud-v2");
     },
     {u"GET tree"_s, u"GET download a.txt"_s, u"GET tree"_s},
     {{u"a.txt"_s, "cloud-v2"}, {copyA, "old copy"}, {u"a (копия с компьютера) (2).txt"_s, "mac-v2"}},
     {{u"a.txt"_s, "cloud-v2"}, {copyA, "old copy"}},
     {u"a.txt"_s, copyA},
     {},
     {u"GET tree"_s, u"PUT upload a (копия с компьютера) (2).txt"_s, u"GET tree"_s}},
    {"a decomposed Mac name and a composed cloud name are one item",
     [](SyncWorld& w) {
         w.write(eNfd, "e");
         w.cloud.putFile(eNfc, "e");
     },
     {u"GET tree"_s, u"GET download "_s + eNfc, u"GET tree"_s},
     {{eNfd, "e"}},
     {{eNfc, "e"}},
     {eNfc}},
    {"a decomposed new Mac folder goes up with its own spelling",
     [](SyncWorld& w) { w.write(cafeNfd + u"/n.txt"_s, "n"); },
     {u"GET tree"_s, u"POST mkdir "_s + cafeNfd, u"PUT upload "_s + cafeNfd + u"/n.txt"_s, u"GET tree"_s},
     {{cafeNfd, "/"}, {cafeNfd + u"/n.txt"_s, "n"}},
     {{u"Café"_s, "/"}, {u"Café/n.txt"_s, "n"}},
     {u"Café"_s, u"Café/n.txt"_s}},
    {"changed in the cloud only: downloaded over the Mac's file",
     [](SyncWorld& w) {
         w.known(u"d.txt"_s, "old");
         w.cloud.putFile(u"d.txt"_s, "newer");
     },
     {u"GET tree"_s, u"GET download d.txt"_s, u"GET tree"_s},
     {{u"d.txt"_s, "newer"}},
     {{u"d.txt"_s, "newer"}},
     {u"d.txt"_s}},
    {"deleted on the Mac but edited in the cloud: the cloud's version comes back",
     [](SyncWorld& w) {
         w.known(u"e.txt"_s, "v1");
         removeLocal(w, u"e.txt"_s);
         w.cloud.putFile(u"e.txt"_s, "v2 edited");
     },
     {u"GET tree"_s, u"GET download e.txt"_s, u"GET tree"_s},
     {{u"e.txt"_s, "v2 edited"}},
     {{u"e.txt"_s, "v2 edited"}},
     {u"e.txt"_s}},
    {"a folder deleted on the Mac while the cloud edited a known file in it: the edit comes back",
     [](SyncWorld& w) {
         w.known(u"K/old.txt"_s, "old");
         removeLocal(w, u"K"_s);
         w.cloud.putFile(u"K/old.txt"_s, "edited in the cloud");
     },
     {u"GET tree"_s, u"GET download K/old.txt"_s, u"GET tree"_s},
     {{u"K"_s, "/"}, {u"K/old.txt"_s, "edited in the cloud"}},
     {{u"K"_s, "/"}, {u"K/old.txt"_s, "edited in the cloud"}},
     {u"K"_s, u"K/old.txt"_s}},
    {"a folder deleted on the Mac while the cloud added to it: the addition comes back",
     [](SyncWorld& w) {
         w.known(u"K/old.txt"_s, "old");
         removeLocal(w, u"K"_s);
         w.cloud.putFile(u"K/new.txt"_s, "new");
     },
     {u"GET tree"_s, u"GET download K/new.txt"_s, u"POST delete K/old.txt"_s, u"GET tree"_s},
     {{u"K"_s, "/"}, {u"K/new.txt"_s, "new"}},
     {{u"K"_s, "/"}, {u"K/new.txt"_s, "new"}},
     {u"K"_s, u"K/new.txt"_s}},
};

QString decomposed(const QString& key) {
    return key.normalized(QString::NormalizationForm_D);
}

} // namespace

TEST(SyncPass, DecisionTable) {
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SyncWorld w;
        row.setup(w);

        EXPECT_EQ(w.requestsOfPass(), row.requests);
        EXPECT_EQ(w.localContents(), row.mac);
        EXPECT_EQ(w.cloudContents(), row.cloud);
        EXPECT_EQ(w.trashContents(), row.trash);
        const SyncState after = w.state();
        QStringList known = after.keys();
        QStringList expected = row.state;
        known.sort();
        expected.sort();
        EXPECT_EQ(known, expected);
        for (const QString& path : row.state) {
            SCOPED_TRACE(path.toStdString());
            // In step with both sides, the Mac's time within the slack that counts as no change.
            SyncEntry now = w.entryNow(path);
            if (!now.dir && !w.localContents().count(path)) // spelled apart on the Mac
                now.lmtime = w.timeOf(decomposed(path));
            EXPECT_EQ(after[path].dir, now.dir);
            EXPECT_EQ(after[path].size, now.size);
            EXPECT_EQ(after[path].rmtime, now.rmtime);
            EXPECT_LE(std::abs(after[path].lmtime - now.lmtime), 2.0);
        }
        EXPECT_TRUE(w.cloud.violations().isEmpty()) << w.cloud.violations().join(u'\n').toStdString();
        EXPECT_TRUE(w.sync->status().startsWith(u"Всё синхронизировано · "_s))
            << w.sync->status().toStdString();

        // The next pass brings a conflict's copy up; after that, nothing is left to do.
        EXPECT_EQ(w.requestsOfPass(), row.next);
        if (row.next.size() > 1) {
            EXPECT_EQ(w.requestsOfPass(), QStringList{u"GET tree"_s});
        }
        const Contents mac = w.localContents();
        const QByteArray state = w.stateBytes();
        EXPECT_EQ(w.requestsOfPass(), QStringList{u"GET tree"_s});
        EXPECT_EQ(w.localContents(), mac);
        EXPECT_EQ(w.stateBytes(), state);
    }
}

TEST(SyncPass, ASeededRandomTreeSettlesInStepAndKeepsEveryVersion) {
    for (const quint32 seed : {1u, 2u, 3u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        QRandomGenerator random(seed);
        SyncWorld w;
        const auto pathOf = [&](int i) {
            QString folder;
            for (int depth = int(random.bounded(3)); depth > 0; --depth)
                folder += u"F%1/"_s.arg(random.bounded(3));
            return folder + u"file%1.txt"_s.arg(i);
        };
        QStringList paths;
        for (int i = 0; i < 40; ++i) {
            const QString path = pathOf(i);
            w.known(path, "v0 " + path.toUtf8());
            paths << path;
        }
        w.cloud.setTime(w.cloud.time() + 100);

        // Each file gets one fate; every version still wanted at the end is noted.
        QList<QByteArray> wanted;
        for (const QString& path : paths) {
            const QByteArray base = path.toUtf8();
            const QByteArray sameSize = "V1 " + base; // as long as the known version
            switch (random.bounded(7)) {
            case 0:
                wanted << "v0 " + base;
                break;
            case 1:
                w.write(path, sameSize, 1'767'000'500);
                wanted << sameSize;
                break;
            case 2:
                w.cloud.putFile(path, sameSize);
                wanted << sameSize;
                break;
            case 3:
                w.write(path, "mac edit of " + base, 1'767'000'500);
                w.cloud.putFile(path, "cloud's edit of " + base);
                wanted << "mac edit of " + base << "cloud's edit of " + base;
                break;
            case 4:
                QFile::remove(w.local(path));
                break;
            case 5:
                w.cloud.remove(path);
                wanted << "v0 " + base; // in the Trash
                break;
            case 6:
                QFile::remove(w.local(path));
                w.cloud.putFile(path, "edited in the cloud after the Mac deleted " + base);
                wanted << "edited in the cloud after the Mac deleted " + base;
                break;
            }
        }
        for (int i = 0; i < 5; ++i) {
            w.write(u"New/mac%1.txt"_s.arg(i), "new on the Mac " + QByteArray::number(i));
            w.cloud.putFile(u"F%1/Fresh/cloud%2.txt"_s.arg(i % 3).arg(i),
                            "new in the cloud " + QByteArray::number(i));
            wanted << "new on the Mac " + QByteArray::number(i)
                   << "new in the cloud " + QByteArray::number(i);
        }

        w.runPass();
        EXPECT_TRUE(w.converge());
        for (const QByteArray& version : wanted)
            EXPECT_TRUE(w.survives(version)) << version.toStdString();
        EXPECT_EQ(w.localContents(), w.cloudContents()) << "both sides hold the same tree";
        EXPECT_TRUE(w.cloud.violations().isEmpty());
    }
}
