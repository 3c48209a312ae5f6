/*
 * Each test builds a small world with a Mac folder, a cloud that records requests, the saved state
 * and a Trash, changes its sides, then runs passes and compares the outcome. The table test feeds
 * each row's setup into a fresh world, checks the exact requests and what every side holds after
 * one pass, and then demands that the passes after it fall quiet. The random test gives many files
 * different fates at once and checks that both sides end equal with no wanted version lost. In
 * both, a setup must bring the files into step before it edits them, since a change counts against
 * what the state already knows.
 */
#include "SyncFixture.h"

#include <QRandomGenerator>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

using Contents = std::map<QString, QByteArray>;

// The name a conflict gives the Mac's version of a.txt: the suffix goes before the extension, so
// the copy still opens as the same kind of file.
const QString copyA = u"a (копия с компьютера).txt"_s;
const QString eNfd = u"e\u0301.txt"_s; // "é" as "e" and a combining accent
const QString eNfc = u"\u00e9.txt"_s;
// Stays decomposed on the Mac, while the cloud's contents and the state's keys are expected under
// the composed "Café".
const QString cafeNfd = u"Cafe\u0301"_s;
// 254 bytes: with the copy suffix it would pass the file system's limit of 255.
const QString longName = QString(250, u'n') + u".txt"_s;
// The suffix takes 37 bytes in UTF-8, as each Cyrillic letter takes two, and ".txt" takes 4. That
// leaves 255 - 41 = 214 bytes for the stem, so 36 of the 250 letters are cut. Counting characters
// instead of bytes would leave the name too long.
const QString longCopy = QString(214, u'n') + u" (копия с компьютера).txt"_s;

// One row of the decision table: the three sides before, then what the pass asks the cloud (in order),
// what both sides and the Trash hold afterwards and which paths the new state knows (each in step with
// both sides). `next` is what the following pass asks: a conflict's copy is uploaded then.
struct Row {
    // Shown with each failure inside the row, so it has to tell the rows apart.
    std::string name;
    // May run passes of its own to bring files into step; `requests` then covers just the pass
    // that follows the setup.
    std::function<void(SyncWorld&)> setup;
    // Compared as a whole, so a request too many, one missing or two swapped fail the row.
    QStringList requests;
    // Path to bytes, in the Mac's own spelling; a folder's value is "/".
    Contents mac;
    Contents cloud;
    // Composed paths in any order, as both lists are sorted before they are compared. A conflict's
    // new copy is missing here because it enters the state with the next pass.
    QStringList state;
    Contents trash = {};
    QStringList next = {u"GET tree"_s};
    // Files the state knows without the hash of their bytes, as an older state file left them.
    QStringList unhashed = {};
};

// Takes a file or a whole folder, since QFile::remove cannot delete a folder. The results are
// dropped, so a removal that failed shows up in the row's expectations instead.
void removeLocal(SyncWorld& w, const QString& relative) {
    QFileInfo(w.local(relative)).isDir() ? (void)QDir(w.local(relative)).removeRecursively()
                                         : (void)QFile::remove(w.local(relative));
}

// The base time, in seconds, of a file in step. Rows move away from it: 2.0 s still counts as the
// same time, 2.5 s is an edit and 100 s is one beyond doubt.
const double known = 1'767'000'000.5;
// The time an archive tool gives every member it packs.
const double archiveStamp = 499'162'500;

// A system rename replaces the target in one step and keeps the moved file's inode and
// modification time, which the rows about moved files depend on. A failed ASSERT leaves just this
// helper: the failure is recorded, but the setup goes on.
void rename(SyncWorld& w, const QString& from, const QString& to) {
    ASSERT_EQ(
        ::rename(QFile::encodeName(w.local(from)).constData(), QFile::encodeName(w.local(to)).constData()),
        0);
}

// Fields follow the order of Row, and those left out at the end mean an empty Trash, a quiet next
// pass and no unhashed files. A pass that changes either side or the state's view of a file by a
// download reads the tree again at its end, so its list closes with a second "GET tree". A pass
// that finds nothing to do stops after the first.
const Row plainRows[] = {
    {"a new Mac folder is made in the cloud",
     [](SyncWorld& w) { QDir().mkpath(w.local(u"New"_s)); },
     {u"GET tree"_s, u"POST mkdir New"_s, u"GET tree"_s},
     {{u"New"_s, "/"}},
     {{u"New"_s, "/"}},
     {u"New"_s}},
    {"a folder deleted on the Mac goes from the cloud in one request",
     [](SyncWorld& w) {
         // Puts the file and its folder in step on the Mac, in the cloud and in the state, so that
         // removing them later reads as a deletion and not as something never seen.
         w.known(u"Old/a.txt"_s, "a");
         removeLocal(w, u"Old"_s);
     },
     {u"GET tree"_s, u"POST delete Old"_s, u"GET tree"_s},
     {},
     {},
     {}},
    {"a folder deleted in the cloud goes to the Trash with its insides",
     [](SyncWorld& w) {
         // Nothing in the folder changed on the Mac, so the folder moves to the Trash as a whole
         // and keeps its structure there. No request is needed beyond the two readings of the
         // tree.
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
         // Differs from the state in both size and time, so the Mac's side counts as edited beyond
         // doubt. With the cloud edited too, neither version may overwrite the other.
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
         // Both versions are 4 bytes long and the state knows nothing of the file, so the download
         // is what decides between "in step" and "conflict".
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
         // The same single download as for a conflict, but equal bytes make no copy and the file
         // simply enters the state.
         w.write(u"x.txt"_s, "same");
         w.cloud.putFile(u"x.txt"_s, "same");
     },
     {u"GET tree"_s, u"GET download x.txt"_s, u"GET tree"_s},
     {{u"x.txt"_s, "same"}},
     {{u"x.txt"_s, "same"}},
     {u"x.txt"_s}},
    {"edited on both sides to the same bytes: in step, no copy",
     [](SyncWorld& w) {
         // The state's v1 makes both sides look edited. Without comparing the bytes, this would
         // leave a needless copy of the same text.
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
         // An edit outweighs a deletion: the cloud's deletion was made against v1, and v2 has
         // never left the Mac, so trashing it would hide new work.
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
         // The three files take three ways: old.txt is unchanged and goes to the Trash, edited.txt
         // differs from the state and new.txt is not in it, so both are sent. As the folder itself
         // lives on, old.txt lies in the Trash without "K/". The folder has to be made before the
         // uploads into it.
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
         // Without an extension the suffix, and after it the number, goes at the very end of the
         // name.
         w.known(u"notes"_s, "v1");
         w.write(u"notes"_s, "mac-v2", known + 100);
         w.cloud.putFile(u"notes"_s, "cloud-v2");
         // This name is free on the Mac when the conflict of "notes" is handled, as "notes" comes
         // first in the pass. Checking the Mac's folder alone would give the copy this name, and
         // the cloud's file of that name would then run into it.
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
         // The suffix added to the 254 bytes of this name would make 291, which the file system
         // refuses, so the Mac's version could not be set aside.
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
         // 3 bytes against 6: the sizes alone prove a conflict, and the one download brings the
         // cloud's version.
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
         // Exactly on the limit, so the slack includes 2.0 itself.
         w.setTime(u"t.txt"_s, known + 2.0);
     },
     {u"GET tree"_s},
     {{u"t.txt"_s, "t"}},
     {{u"t.txt"_s, "t"}},
     {u"t.txt"_s}},
    {"a Mac time moved by 2.5 s is an edit",
     [](SyncWorld& w) {
         w.known(u"u.txt"_s, "u");
         // Beyond the slack the file is sent again, although it still holds the same single byte.
         w.setTime(u"u.txt"_s, known + 2.5);
     },
     {u"GET tree"_s, u"PUT upload u.txt"_s, u"GET tree"_s},
     {{u"u.txt"_s, "u"}},
     {{u"u.txt"_s, "u"}},
     {u"u.txt"_s}},
    {"saved again 0.27 s after its upload at the same size: sent",
     [](SyncWorld& w) {
         // Both texts are 23 bytes long and 0.27 s lies within the slack, so size and time report
         // no change. The pass has to notice the save by other means, or the corrected total would
         // never reach the cloud.
         w.write(u"invoice.txt"_s, "Invoice 1001, total 250", known);
         w.runPass();
         w.write(u"invoice.txt"_s, "Invoice 1001, total 260", known + 0.27);
     },
     {u"GET tree"_s, u"PUT upload invoice.txt"_s, u"GET tree"_s},
     {{u"invoice.txt"_s, "Invoice 1001, total 260"}},
     {{u"invoice.txt"_s, "Invoice 1001, total 260"}},
     {u"invoice.txt"_s}},
    {"moved over a file of the same size and time: sent",
     [](SyncWorld& w) {
         // Both texts are 20 bytes long and carry one time. After the move, final.txt matches its
         // entry in size and time but has the draft's inode, which gives the change away.
         w.write(u"draft.txt"_s, "the draft, rewritten", known);
         w.write(u"final.txt"_s, "the final, as signed", known);
         w.runPass();
         rename(w, u"draft.txt"_s, u"final.txt"_s);
     },
     {u"GET tree"_s, u"POST delete draft.txt"_s, u"PUT upload final.txt"_s, u"GET tree"_s},
     {{u"final.txt"_s, "the draft, rewritten"}},
     {{u"final.txt"_s, "the draft, rewritten"}},
     {u"final.txt"_s}},
    {"known from an older state file, then another file of its size and time moved over it: sent",
     [](SyncWorld& w) {
         // Unpacked from one archive: one time for both.
         w.write(u"kit/config"_s, "port 8080 here", known);
         // Both files hold 14 bytes, so size and time cannot tell them apart after the move.
         w.write(u"kit/config.sample"_s, "port 9090 demo", known);
         w.runPass();
         w.writeStateOfOlderRelease(SyncWorld::olderState(w.state()));
         // These passes run before the move, so that the entries take on each file's inode and
         // change time. They still lack a hash, so the move has to be noticed from the inode and
         // change time.
         w.runPass();
         w.runPass();
         rename(w, u"kit/config.sample"_s, u"kit/config"_s);
     },
     {u"GET tree"_s, u"PUT upload kit/config"_s, u"POST delete kit/config.sample"_s, u"GET tree"_s},
     {{u"kit"_s, "/"}, {u"kit/config"_s, "port 9090 demo"}},
     {{u"kit"_s, "/"}, {u"kit/config"_s, "port 9090 demo"}},
     {u"kit"_s, u"kit/config"_s}},
    {"known from an older state file, untouched: nothing sent, the entry brought up to date",
     [](SyncWorld& w) {
         w.write(u"kit/config"_s, "port 8080 here", known);
         w.runPass();
         // The pass adds the inode and change time to the old entry but leaves its hash empty,
         // which `unhashed` states. `next` is written out with its usual value just because
         // `unhashed` comes after it.
         w.writeStateOfOlderRelease(SyncWorld::olderState(w.state()));
     },
     {u"GET tree"_s},
     {{u"kit"_s, "/"}, {u"kit/config"_s, "port 8080 here"}},
     {{u"kit"_s, "/"}, {u"kit/config"_s, "port 8080 here"}},
     {u"kit"_s, u"kit/config"_s},
     {},
     {u"GET tree"_s},
     {u"kit/config"_s}},
    {"known from the previous release's state file, then edited in place at its size with its time put "
     "back: sent",
     [](SyncWorld& w) {
         // Both titles make 12 bytes, and the second write uses the same time, so the file looks
         // untouched by size and time.
         w.write(u"song.mp3"_s, "title: Intro", known);
         w.runPass();
         w.writeStateOfOlderRelease(SyncWorld::previousReleaseState(w.state()));
         w.write(u"song.mp3"_s, "title: Outro", known);
     },
     {u"GET tree"_s, u"PUT upload song.mp3"_s, u"GET tree"_s},
     {{u"song.mp3"_s, "title: Outro"}},
     {{u"song.mp3"_s, "title: Outro"}},
     {u"song.mp3"_s}},
    {"known from the previous release's state file, edited so here and in the cloud: a conflict keeps both",
     [](SyncWorld& w) {
         w.write(u"song.mp3"_s, "title: Intro", known);
         w.runPass();
         w.writeStateOfOlderRelease(SyncWorld::previousReleaseState(w.state()));
         w.write(u"song.mp3"_s, "title: Outro", known);
         // The cloud's new version is 12 bytes long as well, so its later time is what shows that
         // the cloud changed. The Mac's edit has to be noticed too, or the download would
         // overwrite "title: Outro" without keeping a copy.
         w.cloud.setTime(w.cloud.time() + 60);
         w.cloud.putFile(u"song.mp3"_s, "title: Cloud");
     },
     {u"GET tree"_s, u"GET download song.mp3"_s, u"GET tree"_s},
     {{u"song.mp3"_s, "title: Cloud"}, {u"song (копия с компьютера).mp3"_s, "title: Outro"}},
     {{u"song.mp3"_s, "title: Cloud"}},
     {u"song.mp3"_s},
     {},
     {u"GET tree"_s, u"PUT upload song (копия с компьютера).mp3"_s, u"GET tree"_s}},
    {"known from an older state file, then another file of its size and time moved over it before the "
     "first pass: sent",
     [](SyncWorld& w) {
         // Unlike the earlier row with these files, no pass runs between the old state file and
         // the move, so no entry has had the chance to take on an inode. The pass must still send
         // the moved file.
         w.write(u"kit/config"_s, "port 8080 here", known);
         w.write(u"kit/config.sample"_s, "port 9090 demo", known);
         w.runPass();
         w.writeStateOfOlderRelease(SyncWorld::olderState(w.state()));
         rename(w, u"kit/config.sample"_s, u"kit/config"_s);
     },
     {u"GET tree"_s, u"PUT upload kit/config"_s, u"POST delete kit/config.sample"_s, u"GET tree"_s},
     {{u"kit"_s, "/"}, {u"kit/config"_s, "port 9090 demo"}},
     {{u"kit"_s, "/"}, {u"kit/config"_s, "port 9090 demo"}},
     {u"kit"_s, u"kit/config"_s}},
    {"deleted and made again at its size and time on the inode it had: sent",
     [](SyncWorld& w) {
         // As an archive tool stamps every member, and as a file system hands a freed inode back.
         w.write(u"package.json"_s, R"({"version":"1.2.3"})", archiveStamp);
         // Uploads 1.2.3 and records its entry. Both versions are 19 bytes long and carry the
         // archive's time.
         w.runPass();
         ASSERT_TRUE(QFile::remove(w.local(u"package.json"_s)));
         w.write(u"package.json"_s, R"({"version":"1.2.4"})", archiveStamp);
         // A test cannot make the file system reuse an inode, so the new file's inode is written
         // into the saved entry. Size, time and inode now all match, and a check that stops at
         // those three would keep 1.2.3 in the cloud.
         SyncState state = w.state();
         state[u"package.json"_s].inode = w.entryNow(u"package.json"_s).inode;
         w.writeState(state);
     },
     {u"GET tree"_s, u"PUT upload package.json"_s, u"GET tree"_s},
     {{u"package.json"_s, R"({"version":"1.2.4"})"}},
     {{u"package.json"_s, R"({"version":"1.2.4"})"}},
     {u"package.json"_s}},
    {"edited in place at its size with its time put back: sent",
     [](SyncWorld& w) {
         // Like the row with the previous release's state file, but here the entry was written by
         // the current code and the edit follows directly.
         w.write(u"song.mp3"_s, "title: Intro", known);
         w.runPass();
         w.write(u"song.mp3"_s, "title: Outro", known);
     },
     {u"GET tree"_s, u"PUT upload song.mp3"_s, u"GET tree"_s},
     {{u"song.mp3"_s, "title: Outro"}},
     {{u"song.mp3"_s, "title: Outro"}},
     {u"song.mp3"_s}},
    {"only its change time moved, with the same bytes: nothing sent",
     [](SyncWorld& w) {
         w.write(u"notes.txt"_s, "the same bytes", known);
         w.runPass();
         // Moves the change time and leaves size, modification time and bytes alone. The pass may
         // have to read the file, but equal bytes must not lead to an upload, and the entry must
         // take the new change time, or each later pass would read the file again.
         ASSERT_EQ(::chmod(QFile::encodeName(w.local(u"notes.txt"_s)).constData(), 0600), 0);
     },
     {u"GET tree"_s},
     {{u"notes.txt"_s, "the same bytes"}},
     {{u"notes.txt"_s, "the same bytes"}},
     {u"notes.txt"_s}},
    {"saved again in the cloud within the same second at the same size: fetched",
     [](SyncWorld& w) {
         // Both saves are 22 bytes long and 0.5 s apart, at .25 and .75 of one second. Comparing
         // whole seconds, or giving the cloud's times the Mac's 2 s slack, would miss the second
         // save.
         w.cloud.putFile(u"shared.txt"_s, "the cloud's first save", 1'767'268'800.25);
         w.runPass();
         w.cloud.putFile(u"shared.txt"_s, "the cloud's later save", 1'767'268'800.75);
     },
     {u"GET tree"_s, u"GET download shared.txt"_s, u"GET tree"_s},
     {{u"shared.txt"_s, "the cloud's later save"}},
     {{u"shared.txt"_s, "the cloud's later save"}},
     {u"shared.txt"_s}},
    {"touched 1 s after its upload with the same bytes: nothing sent",
     [](SyncWorld& w) {
         // The counterpart of the invoice row: a small step in time there hid new bytes, here the
         // bytes are the same and nothing may be sent.
         w.write(u"t.txt"_s, "untouched bytes", known);
         w.runPass();
         w.setTime(u"t.txt"_s, known + 1);
     },
     {u"GET tree"_s},
     {{u"t.txt"_s, "untouched bytes"}},
     {{u"t.txt"_s, "untouched bytes"}},
     {u"t.txt"_s}},
    {"a file on the Mac where the cloud has a folder is left alone",
     [](SyncWorld& w) {
         // Neither side can take the other's item without losing its own, so both stay and the
         // path does not enter the state. The pass still ends with the status of a finished sync.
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
         // Requests follow the order of the paths, not their kind: the download of c.txt comes
         // before the upload of m.txt.
         w.write(u"m.txt"_s, "mac");
         w.cloud.putFile(u"c.txt"_s, "cloud");
     },
     {u"GET tree"_s, u"GET download c.txt"_s, u"PUT upload m.txt"_s, u"GET tree"_s},
     {{u"c.txt"_s, "cloud"}, {u"m.txt"_s, "mac"}},
     {{u"c.txt"_s, "cloud"}, {u"m.txt"_s, "mac"}},
     {u"c.txt"_s, u"m.txt"_s}},
    {"deleted in the cloud goes to the Trash, deleted on the Mac goes from the cloud",
     [](SyncWorld& w) {
         // The two deletions are not treated alike: the one from the cloud moves a Mac file to the
         // Trash without a request of its own, the one on the Mac needs a request and leaves
         // nothing in the Trash.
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
         // The first copy is in step and may hold work of its own, so the new conflict must not
         // overwrite it. The number goes before the extension, after the suffix.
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
         // Both spellings meet under the composed key, and the download compares the bytes. The
         // Mac's file keeps its decomposed name and the cloud its composed one; treating them as
         // two items would double the file on both sides.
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
         // The Mac's file still matches the state, so it can be overwritten without a copy, and
         // the old version does not go to the Trash.
         w.known(u"d.txt"_s, "old");
         w.cloud.putFile(u"d.txt"_s, "newer");
     },
     {u"GET tree"_s, u"GET download d.txt"_s, u"GET tree"_s},
     {{u"d.txt"_s, "newer"}},
     {{u"d.txt"_s, "newer"}},
     {u"d.txt"_s}},
    {"deleted on the Mac but edited in the cloud: the cloud's version comes back",
     [](SyncWorld& w) {
         // The mirror of the Mac's edit against the cloud's deletion: here too the edit wins, and
         // the file returns to the Mac.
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
         // The one delete request for a whole folder is not allowed here, as it would take the
         // cloud's edit with it.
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
         // old.txt is unchanged in the cloud, so its deletion still goes through, but as a request
         // for the file alone, because the folder has to stay for new.txt.
         w.known(u"K/old.txt"_s, "old");
         removeLocal(w, u"K"_s);
         w.cloud.putFile(u"K/new.txt"_s, "new");
     },
     {u"GET tree"_s, u"GET download K/new.txt"_s, u"POST delete K/old.txt"_s, u"GET tree"_s},
     {{u"K"_s, "/"}, {u"K/new.txt"_s, "new"}},
     {{u"K"_s, "/"}, {u"K/new.txt"_s, "new"}},
     {u"K"_s, u"K/new.txt"_s}},
};

// Names that go on from a folder's name with a character below "/": in a plain sort such a sibling
// stands between the folder and what it holds.
const QString siblings[] = {u".zip"_s, u" 2"_s, u" (копия)"_s, u"-old"_s};

// The rows whose folder changes hold on whatever sibling the folder has.
std::vector<Row> rowsBesideSiblings() {
    std::vector<Row> rows;
    // Makes two rows for each of the four siblings. With "K.zip" a plain sort gives K, K.zip,
    // K/new.txt, K/old.txt, so code that looks for a folder's insides directly behind it and stops
    // at the first other name would take K for empty.
    for (const QString& sibling : siblings) {
        const QString beside = u"K"_s + sibling;
        // The setup runs long after this turn of the loop, so the lambda holds its own copy of
        // `beside`.
        rows.push_back(
            {"a folder deleted on the Mac while the cloud added to it, beside " + beside.toStdString(),
             [beside](SyncWorld& w) {
                 w.known(u"K/old.txt"_s, "old");
                 // An ordinary file in step. It must come through untouched, as it shares the
                 // beginning of its name with the folder but does not lie in it.
                 w.known(beside, "beside");
                 removeLocal(w, u"K"_s);
                 w.cloud.putFile(u"K/new.txt"_s, "new");
             },
             {u"GET tree"_s, u"GET download K/new.txt"_s, u"POST delete K/old.txt"_s, u"GET tree"_s},
             {{u"K"_s, "/"}, {u"K/new.txt"_s, "new"}, {beside, "beside"}},
             {{u"K"_s, "/"}, {u"K/new.txt"_s, "new"}, {beside, "beside"}},
             {u"K"_s, u"K/new.txt"_s, beside}});
        // If the new file in K were overlooked because of the sibling, the whole folder would go
        // to the Trash and new.txt with it.
        rows.push_back({"a folder deleted in the cloud holding Mac changes, beside " + beside.toStdString(),
                        [beside](SyncWorld& w) {
                            w.known(u"K/old.txt"_s, "old");
                            w.known(beside, "beside");
                            w.write(u"K/new.txt"_s, "new");
                            w.cloud.remove(u"K"_s);
                        },
                        {u"GET tree"_s, u"POST mkdir K"_s, u"PUT upload K/new.txt"_s, u"GET tree"_s},
                        {{u"K"_s, "/"}, {u"K/new.txt"_s, "new"}, {beside, "beside"}},
                        {{u"K"_s, "/"}, {u"K/new.txt"_s, "new"}, {beside, "beside"}},
                        {u"K"_s, u"K/new.txt"_s, beside},
                        {{u"old.txt"_s, "old"}}});
    }
    return rows;
}

// Turns a state key into the spelling the Mac may use for the same item, such as "é" into "e" and
// the accent.
QString decomposed(const QString& key) {
    return key.normalized(QString::NormalizationForm_D);
}

} // namespace

// Runs one pass for each row and checks it from every side, then runs further passes to show that
// the result is stable. The order matters: each call of requestsOfPass() runs a pass and changes
// the world, so contents and state are read between those calls.
TEST(SyncPass, DecisionTable) {
    std::vector<Row> rows(std::begin(plainRows), std::end(plainRows));
    std::ranges::move(rowsBesideSiblings(), std::back_inserter(rows));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new world for each row, so no file, state or Trash carries over from the row before.
        SyncWorld w;
        row.setup(w);

        // Runs the pass under test; the checks below look at what it left behind.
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
            // In step with both sides, the Mac's time within the slack that counts as no change, and the
            // bytes as they are on the Mac.
            SyncEntry now = w.entryNow(path);
            // The contents are listed under the Mac's own spelling. If the composed key is not
            // among them, as with "é.txt", the file is there under its decomposed name.
            const QString onMac = w.localContents().count(path) ? path : decomposed(path);
            // A folder's inode, change time and hash are not checked, just the fields compared
            // below.
            if (!now.dir) {
                now.lmtime = w.timeOf(onMac);
                now.hash = SyncWorld::hashOf(w.read(onMac));
                // The file as it stays, so that the next pass reads none of it.
                struct stat info {};
                // Ends the test if the file is missing, since `info` would then hold nothing to
                // compare.
                ASSERT_EQ(::lstat(QFile::encodeName(w.local(onMac)).constData(), &info), 0);
                EXPECT_EQ(after[path].inode, quint64(info.st_ino));
                EXPECT_EQ(after[path].ctime, FileOperations::changeTime(info));
            }
            EXPECT_EQ(after[path].dir, now.dir);
            EXPECT_EQ(after[path].size, now.size);
            EXPECT_EQ(after[path].rmtime, now.rmtime);
            // The entry may keep the earlier time when a shift counts as no change: in the row
            // that moves the time by 2.0 s the difference may reach exactly 2.0.
            EXPECT_LE(std::abs(after[path].lmtime - now.lmtime), 2.0);
            // An entry without a hash must stay so where the row says it: a hash taken without
            // comparing with the cloud would vouch for bytes nobody has checked.
            EXPECT_EQ(after[path].hash, row.unhashed.contains(path) ? QByteArray() : now.hash);
        }
        EXPECT_TRUE(w.cloud.violations().isEmpty()) << w.cloud.violations().join(u'\n').toStdString();
        // The beginning is enough here, as more text follows the dot.
        EXPECT_TRUE(w.sync->status().startsWith(u"Всё синхронизировано · "_s))
            << w.sync->status().toStdString();

        // The next pass brings a conflict's copy up; after that, nothing is left to do.
        EXPECT_EQ(w.requestsOfPass(), row.next);
        // More than one request means that this pass still had work, such as uploading a copy, so
        // another must find nothing. With a single request that is already shown.
        if (row.next.size() > 1) {
            EXPECT_EQ(w.requestsOfPass(), QStringList{u"GET tree"_s});
        }
        // One more pass must leave the Mac's files and even the bytes of the state file as they
        // are. This catches a pass that sends nothing but keeps altering its entries.
        const Contents mac = w.localContents();
        const QByteArray state = w.stateBytes();
        EXPECT_EQ(w.requestsOfPass(), QStringList{u"GET tree"_s});
        EXPECT_EQ(w.localContents(), mac);
        EXPECT_EQ(w.stateBytes(), state);
    }
}

// Rows try one situation at a time; here forty files with mixed fates share folders, so rules
// about files and rules about folders meet. Exact requests are not checked, just that no wanted
// version is lost and both sides end the same.
TEST(SyncPass, ASeededRandomTreeSettlesInStepAndKeepsEveryVersion) {
    // Folder and file names include siblings that go on from a folder's name with a character below "/".
    const QString folderNames[] = {u"F"_s, u"F 2"_s, u"F-old"_s, u"G"_s, u"G (копия)"_s};
    // None of these is also a folder name, so no path is wanted as a file and as a folder at once.
    const QString fileNames[] = {u"F.zip"_s, u"G.txt"_s, u"F (копия)"_s};
    for (const quint32 seed : {1u, 2u, 3u, 4u, 5u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        // A fixed seed gives the same tree and fates on each run, so a failure can be repeated.
        // Adding, removing or moving a draw changes all that follow it.
        QRandomGenerator random(seed);
        SyncWorld w;
        QStringList paths;
        // Draws zero to two folders, then a file name. About one file in four takes a sibling
        // name, such as "F 2/G.txt", if it is still free; the rest are numbered by `i`. That keeps
        // all forty paths different.
        const auto pathOf = [&](int i) {
            QString folder;
            for (int depth = int(random.bounded(3)); depth > 0; --depth)
                folder += folderNames[random.bounded(int(std::size(folderNames)))] + u'/';
            const QString sibling = folder + fileNames[random.bounded(int(std::size(fileNames)))];
            return random.bounded(4) == 0 && !paths.contains(sibling) ? sibling
                                                                      : folder + u"file%1.txt"_s.arg(i);
        };
        for (int i = 0; i < 40; ++i) {
            const QString path = pathOf(i);
            // The path is part of the bytes, so each version is unique and can be found again
            // under whatever name it ends up.
            w.known(path, "v0 " + path.toUtf8());
            paths << path;
        }
        // Later cloud edits get a time different from the known versions; without it, one of the
        // same size could pass for unchanged.
        w.cloud.setTime(w.cloud.time() + 100);

        // Each file gets one fate; every version still wanted at the end is noted, with what each side
        // then holds.
        std::map<QString, QList<QByteArray>> wanted;
        // What each side holds just before the pass. A path missing from a map was deleted on that
        // side.
        std::map<QString, QByteArray> onMac;
        std::map<QString, QByteArray> inCloud;
        for (const QString& path : paths) {
            const QByteArray base = path.toUtf8();
            const QByteArray v0 = "v0 " + base;
            const QByteArray sameSize = "V1 " + base; // as long as the known version
            QList<QByteArray>& kept = wanted[path];
            // Both sides start from the known version; the fate below changes or erases one or
            // both.
            onMac[path] = inCloud[path] = v0;
            switch (random.bounded(7)) {
            case 0:
                kept << v0;
                break;
            case 1:
                // 499.5 s after the base time, far beyond the slack, so the edit shows although
                // the size is the same.
                w.write(path, sameSize, 1'767'000'500);
                kept << (onMac[path] = sameSize);
                break;
            case 2:
                w.cloud.putFile(path, sameSize);
                kept << (inCloud[path] = sameSize);
                break;
            case 3:
                w.write(path, "mac edit of " + base, 1'767'000'500);
                w.cloud.putFile(path, "cloud's edit of " + base);
                // Both versions are wanted: the cloud's under the file's name, the Mac's as a
                // copy.
                kept << (onMac[path] = "mac edit of " + base) << (inCloud[path] = "cloud's edit of " + base);
                break;
            case 4:
                QFile::remove(w.local(path));
                // Nothing is added to `kept`, as a deletion on the Mac removes the unchanged
                // version from the cloud for good.
                onMac.erase(path);
                break;
            case 5:
                w.cloud.remove(path);
                inCloud.erase(path);
                kept << v0; // in the Trash
                break;
            case 6:
                QFile::remove(w.local(path));
                onMac.erase(path);
                w.cloud.putFile(path, "edited in the cloud after the Mac deleted " + base);
                // The edit outlives the deletion, so the cloud's version must return to the Mac.
                kept << (inCloud[path] = "edited in the cloud after the Mac deleted " + base);
                break;
            }
        }

        // Two folders apart from each other go whole, one on each side, while the other side adds to it.
        QStringList folders;
        // Collects the folders above each file up to the top, where parent() gives an empty
        // string.
        for (const QString& path : paths) {
            for (QString up = SyncPaths::parent(path); !up.isEmpty(); up = SyncPaths::parent(up))
                folders << up;
        }
        folders.removeDuplicates();
        // Neither the same folder nor one inside the other. The added slash matters: "F 2" begins
        // with "F" but is not inside it, so those two are apart.
        const auto apart = [](const QString& a, const QString& b) {
            return a != b && !a.startsWith(b + u'/') && !b.startsWith(a + u'/');
        };
        if (folders.size() >= 2) {
            const QString goneHere = folders[random.bounded(int(folders.size()))];
            const QString goneThere = folders[random.bounded(int(folders.size()))];
            // The two draws may give one folder or nested ones, where it would be unclear what
            // should survive; the seed then goes without this step.
            if (apart(goneHere, goneThere)) {
                QDir(w.local(goneHere)).removeRecursively();
                w.cloud.remove(goneThere);
                // The folder deletions override the fates noted above. Under the folder deleted on
                // the Mac, a Mac edit is gone before any pass saw it, and an unchanged cloud file
                // is deleted as well, so just the versions changed in the cloud remain wanted.
                for (const QString& path : paths) {
                    // Only what the other side changed or kept comes back.
                    if (path.startsWith(goneHere + u'/'))
                        wanted[path] = inCloud.count(path) && inCloud[path] != "v0 " + path.toUtf8()
                                           ? QList<QByteArray>{inCloud[path]}
                                           : QList<QByteArray>{};
                    // Under the folder deleted in the cloud, whatever the Mac still holds is
                    // wanted, even the known version: unchanged files go to the Trash and edited
                    // ones are sent again.
                    if (path.startsWith(goneThere + u'/'))
                        wanted[path] =
                            onMac.count(path) ? QList<QByteArray>{onMac[path]} : QList<QByteArray>{};
                }
                // Each removed folder gets a new file from the other side, so neither deletion may
                // simply be carried out on the whole folder.
                w.cloud.putFile(goneHere + u"/added in the cloud.txt"_s,
                                "added in the cloud to " + goneHere.toUtf8());
                w.write(goneThere + u"/added here.txt"_s, "added here to " + goneThere.toUtf8());
                wanted[goneHere + u"/added in the cloud.txt"_s]
                    << "added in the cloud to " + goneHere.toUtf8();
                wanted[goneThere + u"/added here.txt"_s] << "added here to " + goneThere.toUtf8();
            }
        }

        for (int i = 0; i < 5; ++i) {
            const QString folder = folderNames[i];
            w.write(u"New/mac%1.txt"_s.arg(i), "new on the Mac " + QByteArray::number(i));
            // Puts a new subfolder under each of the five folder names, which may be in step,
            // deleted on one side or not there at all.
            w.cloud.putFile(folder + u"/Fresh/cloud%1.txt"_s.arg(i),
                            "new in the cloud " + QByteArray::number(i));
            wanted[u"New/mac%1.txt"_s.arg(i)] << "new on the Mac " + QByteArray::number(i);
            wanted[folder + u"/Fresh/cloud%1.txt"_s.arg(i)] << "new in the cloud " + QByteArray::number(i);
        }

        // One pass is not enough to settle: a conflict's copy is made in this pass and goes up in
        // a later one.
        w.runPass();
        EXPECT_TRUE(w.converge());
        for (const auto& [path, versions] : wanted) {
            // A version may survive under its own name, as a copy or in the Trash; what counts is
            // that its bytes are still there.
            for (const QByteArray& version : versions)
                EXPECT_TRUE(w.survives(version)) << version.toStdString();
        }
        // Holds once everything has settled, when the copies of conflicts are on both sides too.
        EXPECT_EQ(w.localContents(), w.cloudContents()) << "both sides hold the same tree";
        EXPECT_TRUE(w.cloud.violations().isEmpty());
    }
}
