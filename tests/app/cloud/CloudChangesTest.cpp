// Changes to the cloud: the busy guard, reloads, folder names, uploads, share links and payments.
#include "CloudStoreFixture.h"
#include "Service.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace {

// Runs the operations that change the cloud against fake servers, dialogs and file choosers whose
// answers are queued before the call. A test sets up the fake cloud, drives one operation to its
// end with finish, then compares the store's note, busy flag and items with the servers' request
// logs. To act in the middle of an operation, a test calls hold for a route, startHeld for the
// task, makes its change, then release and finish, in that order. Queued answers and logs last for
// the whole test, so loops clear them or compare counts.
class CloudChangesTest : public CloudStoreTest {
protected:
    // A local file with these bytes.
    QString localFile(const QString& name, const QByteArray& bytes) {
        const QString path = local.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // The write may stay buffered until the QFile is destroyed on return, which closes it, so
        // a caller that uploads the path finds every byte on disk.
        file.write(bytes);
        return path;
    }
    // Button 0 confirms. Passing 1 or -1 with a usable text shows that the button decides,
    // whatever was typed.
    static DialogAnswer typed(const QString& text, int button = 0) {
        return DialogAnswer{button, {}, {text}};
    }
    // Counts at the server itself, so zero rules out a request on every route, which the log of
    // one fake cannot do.
    qsizetype requestsSent() const { return portal.server.requests().size(); }

    QTemporaryDir local;
};

TEST_F(CloudChangesTest, ABusyStoreDropsEveryExclusiveOperation) {
    const Item item{u"0"_s, u"a.txt"_s, u"a.txt"_s, false, {}};
    // No operation is running: the flag is set by hand, so the guard alone can stop the calls
    // below.
    cloudStore->busy.set(true);
    cloudStore->note.set(before);
    // Both choosers have an answer ready, so a guard placed after the choice would show up as a
    // nonzero files.asked.
    files.fileAnswers = {QStringList{localFile(u"a"_s, "a")}};
    files.saveAnswers = {local.filePath(u"b"_s)};
    finish(cloudStore->mutate(u"delete"_s, {{u"path"_s, u"a.txt"_s}}, u"files"_s));
    finish(cloudStore->upload(u"files"_s));
    finish(cloudStore->buy({{u"id"_s, 1}}));
    finish(cloudStore->open(item));
    finish(cloudStore->save(item));
    // mkdir asks its question before it meets the guard, which is why six calls leave exactly one
    // dialog request and still nothing is sent.
    seams.dialogs.answers = {typed(u"new"_s)};
    finish(cloudStore->mkdir(u"files"_s));
    EXPECT_EQ(seams.dialogs.requests.size(), 1) << "the name is asked for even while busy";
    EXPECT_EQ(files.asked, 0);
    EXPECT_EQ(requestsSent(), 0);
    EXPECT_EQ(cloudStore->note(), before);
    // A dropped call must leave the flag as it found it; clearing it on the way out would open the
    // guard while another operation is running.
    EXPECT_TRUE(cloudStore->busy());
    cloudStore->busy.set(false);
}

TEST_F(CloudChangesTest, ASuccessShowsTheReloadsNoteAndARefusalItsMessage) {
    cloud.putFile(u"docs/a.txt"_s, "a");
    cloudStore->folder.set(u"docs"_s);
    finish(cloudStore->load(u"files"_s));
    finish(cloudStore->mutate(u"delete"_s, {{u"path"_s, u"docs/a.txt"_s}}, u"files"_s));
    EXPECT_FALSE(cloud.node(u"docs/a.txt"_s));
    // The deleted file was the only one in docs, so the reload finds nothing and its note is the
    // one that stays.
    EXPECT_EQ(cloudStore->note(), empty);
    EXPECT_FALSE(cloudStore->busy());

    browser.addTrash(u"old.txt"_s, "old");
    finish(cloudStore->load(u"trash"_s));
    // The count is taken after the first load, so any later difference comes from a reload by the
    // change itself.
    const qsizetype lists = sent(u"trash"_s).size();
    // This answer serves one request only: the same restore, sent again below, reaches the fake
    // and succeeds.
    browser.answer(u"trash/restore"_s,
                   FakeResponse::json({{u"ok"_s, false}, {u"message"_s, u"Места нет"_s}}));
    finish(cloudStore->mutate(u"trash/restore"_s, {{u"id"_s, u"1"_s}}, u"trash"_s));
    EXPECT_EQ(cloudStore->note(), u"Места нет"_s);
    EXPECT_EQ(sent(u"trash"_s).size(), lists) << "no reload after a refusal";
    EXPECT_FALSE(cloudStore->busy());

    finish(cloudStore->mutate(u"trash/restore"_s, {{u"id"_s, u"1"_s}}, u"trash"_s));
    EXPECT_EQ(cloud.node(u"old.txt"_s).value_or(FakeCloud::Node{}).bytes, "old");
    EXPECT_EQ(cloudStore->note(), empty);
}

TEST_F(CloudChangesTest, AChangeReloadsTheSectionOnScreen) {
    cloud.putFile(u"a.txt"_s, "a");
    browser.addTrash(u"old.txt"_s, "old");
    finish(cloudStore->load(u"trash"_s));

    // The purge is on its way when the user switches to the files.
    hold(u"trash/purge"_s);
    QCoro::Task<> purge =
        startHeld(u"trash/purge"_s, cloudStore->mutate(u"trash/purge"_s, {{u"id"_s, u"1"_s}}, u"trash"_s));
    // The load finishes while the purge is still held, so a listing is not stopped by a change
    // under way.
    finish(cloudStore->load(u"files"_s));
    release(u"trash/purge"_s);
    finish(std::move(purge));
    // The purge was started with trash as its section. Had the reload followed that argument and
    // not the screen, the items would now be the emptied trash.
    EXPECT_EQ(names(cloudStore->items()), QStringList({u"a.txt"_s}));
    EXPECT_EQ(browser.log().constLast(), u"GET list "_s);
    EXPECT_TRUE(browser.trash().isEmpty());
}

TEST_F(CloudChangesTest, FolderNames) {
    // The text is trimmed and joined to the open folder, so b inside a/x gives a/x/b. A slash, a
    // dot name, blank text or a button other than 0 sends nothing.
    const struct {
        DialogAnswer answer;
        QString folder;
        QString created; // empty: nothing is sent
    } cases[] = {
        {typed(u"  Новая \n"_s), {}, u"Новая"_s},
        {typed(u"b"_s), u"a/x"_s, u"a/x/b"_s},
        {typed(u"a/b"_s), {}, {}},
        {typed(u"."_s), {}, {}},
        {typed(u".."_s), {}, {}},
        {typed(u" \n"_s), {}, {}},
        {typed(u"b"_s, 1), {}, {}},
        {typed(u"b"_s, -1), {}, {}},
    };
    cloud.makeFolder(u"a/x"_s);
    for (const auto& c : cases) {
        cloudStore->folder.set(c.folder);
        seams.dialogs.answers = {c.answer};
        // This local hides the fixture's note of the same name inside the loop. The mkdir log
        // grows from case to case, so a refused name is shown by an unchanged count, not by an
        // empty log.
        const qsizetype before = sent(u"mkdir"_s).size();
        finish(cloudStore->mkdir(u"files"_s));
        const QString what = c.answer.texts.first() + u' ' + QString::number(c.answer.button);
        if (c.created.isEmpty()) {
            EXPECT_EQ(sent(u"mkdir"_s).size(), before) << what.toStdString();
            continue;
        }
        // For a missing node value_or supplies a default one, so the check can report a failure
        // without reading an empty optional.
        EXPECT_TRUE(cloud.node(c.created).value_or(FakeCloud::Node{}).dir) << what.toStdString();
    }
    const DialogRequest& asked = seams.dialogs.requests.first();
    EXPECT_EQ(asked.message, u"Новая папка"_s);
    EXPECT_EQ(asked.buttons, QStringList({u"Создать"_s, u"Отмена"_s}));
    ASSERT_EQ(asked.fields.size(), 1);
    EXPECT_EQ(asked.fields.first().size, QSize(280, 24));
}

// A sign-out replaces the store while its question is open: the question goes with the store, and an
// answer given in the same turn creates nothing, in neither store.
TEST_F(CloudChangesTest, AQuestionGoesWithItsStore) {
    seams.dialogs.held = true;
    seams.dialogs.whileOpen = [&] {
        // The new store is built first; the assignment then destroys the old one, whose mkdir is
        // still waiting for the answer given on the next line.
        cloudStore = makeStore();
        seams.dialogs.answer(DialogAnswer{0, {}, {u"new"_s}});
    };
    finish(cloudStore->mkdir(u"files"_s));
    EXPECT_EQ(seams.dialogs.closedByOwner, 1);
    // Turns the event loop for a while, so that a request queued by the late answer would be in
    // the log before its absence is checked.
    QTest::qWait(20);
    EXPECT_TRUE(sent(u"mkdir"_s).isEmpty());
    EXPECT_FALSE(cloudStore->busy());
}

TEST_F(CloudChangesTest, ARefusedUploadStopsTheRest) {
    // With room for 10 bytes, the first file takes 3 and the 100-byte one is refused. The third
    // would still fit, at 6 in total, so its absence from the log shows that the batch stopped.
    cloud.setQuota(10);
    files.fileAnswers = {QStringList{localFile(u"a.txt"_s, "aaa"),
                                     localFile(u"big.bin"_s, QByteArray(100, 'x')),
                                     localFile(u"c.txt"_s, "ccc")}};
    finish(cloudStore->upload(u"files"_s));
    EXPECT_EQ(cloud.node(u"a.txt"_s).value_or(FakeCloud::Node{}).bytes, "aaa");
    EXPECT_EQ(cloud.log(), QStringList({u"PUT upload a.txt"_s, u"PUT upload big.bin"_s}));
    EXPECT_EQ(cloudStore->note(), refused);
    EXPECT_TRUE(sent(u"list"_s).isEmpty()) << "no reload";
    EXPECT_FALSE(cloudStore->busy());
}

TEST_F(CloudChangesTest, UploadTargets) {
    // From the photos, into the uploads folder at the root.
    cloudStore->folder.set(u"docs"_s);
    files.fileAnswers = {QStringList{localFile(u"p.png"_s, "p")}};
    finish(cloudStore->upload(u"photos"_s));
    EXPECT_TRUE(cloud.node(u"Загрузки/p.png"_s));
    EXPECT_TRUE(browser.log().contains(u"GET album all"_s)) << "the section reloads";

    // The folder is the one open when the files were chosen.
    files.fileAnswers = {QStringList{localFile(u"a.txt"_s, "a"), localFile(u"b.txt"_s, "b")}};
    hold(u"upload"_s);
    QCoro::Task<> upload = startHeld(u"upload"_s, cloudStore->upload(u"files"_s));
    // The folder changes while the upload is held. Since b.txt still lands in docs, the target is
    // fixed before sending and not read again for each file.
    cloudStore->folder.set(u"other"_s);
    release(u"upload"_s);
    finish(std::move(upload));
    EXPECT_TRUE(cloud.node(u"docs/a.txt"_s));
    EXPECT_TRUE(cloud.node(u"docs/b.txt"_s));
    EXPECT_FALSE(cloud.node(u"other/b.txt"_s));
    EXPECT_FALSE(cloudStore->busy());
}

TEST_F(CloudChangesTest, ACancelledChoiceChangesNothingAnEmptyOneReloads) {
    cloudStore->note.set(before);
    // No answer is queued, which stands for a cancelled chooser: no request, and the old note
    // stays.
    finish(cloudStore->upload(u"files"_s));
    EXPECT_EQ(requestsSent(), 0);
    EXPECT_EQ(cloudStore->note(), before);

    QList<bool> busy;
    // The flag is false again by the time finish returns, so it has to be recorded at each signal
    // to show that it was ever set.
    QObject::connect(cloudStore.get(), &ObservableModel::willChange,
                     [&] { busy.append(cloudStore->busy()); });
    // One queued answer holding an empty list is a confirmed choice of no files, which runs the
    // whole operation and so reloads.
    files.fileAnswers = {QStringList()};
    finish(cloudStore->upload(u"files"_s));
    EXPECT_EQ(browser.log(), QStringList({u"GET list "_s}));
    EXPECT_TRUE(busy.contains(true));
    EXPECT_FALSE(cloudStore->busy());
}

TEST(CloudShareHostsTest, ThePortalItsParentAndTheOldPortal) {
    // The origins are shared by the whole process, so they are put back at the end. The host check
    // uses EXPECT so that a mismatch does not skip that step.
    const ServiceOrigins saved = Service::origins();
    ServiceOrigins named = saved;
    named.portal = QUrl(u"https://my.velmoravpn.ru"_s);
    ASSERT_TRUE(Service::configure(named));
    EXPECT_EQ(NativeCloudStore::shareHosts(),
              QStringList({u"my.velmoravpn.ru"_s, u"velmoravpn.ru"_s, u"velmora-vpn.ru"_s}));
    Service::configure(saved);
}

TEST_F(CloudChangesTest, ShareLinksOnlyToTheServicesHosts) {
    const QStringList hosts = NativeCloudStore::shareHosts();
    // The parent is made by dropping the first label of the portal's host, even when that host is
    // a numeric address, hence the odd second entry.
    ASSERT_EQ(hosts, QStringList({u"127.0.0.1"_s, u"0.0.1"_s, u"velmora-vpn.ru"_s}));
    // A link needs https and a host equal to a listed one. A host that merely starts with a listed
    // name, or an empty host, is refused.
    const struct {
        QString url;
        bool copied;
    } cases[] = {
        {u"https://127.0.0.1/s/1"_s, true},
        {u"https://velmora-vpn.ru/s/3?a=b"_s, true},
        {u"http://127.0.0.1/s/4"_s, false},
        {u"https://evil.test/s/5"_s, false},
        {u"https://127.0.0.1.evil.test/s/6"_s, false},
        {u"https:///s/7"_s, false},
    };
    const Item item{u"0"_s, u"a.txt"_s, u"docs/a.txt"_s, false, {}};
    for (const auto& c : cases) {
        // Both values are reset for each case, because a refused link is recognised by the old
        // clipboard text and the old note staying in place.
        seams.pasteboard.copy(u"old"_s);
        cloudStore->note.set(before);
        browser.setShareUrl(c.url);
        finish(cloudStore->share(item));
        EXPECT_EQ(seams.pasteboard.text(), c.copied ? c.url : u"old"_s) << c.url.toStdString();
        EXPECT_EQ(cloudStore->note(), c.copied ? u"Ссылка скопирована."_s : before) << c.url.toStdString();
    }
    EXPECT_EQ(browser.log().constFirst(), u"POST share 7 docs/a.txt"_s);
}

TEST_F(CloudChangesTest, PaymentPages) {
    finish(cloudStore->buy({{u"gb"_s, 100}}));
    EXPECT_EQ(requestsSent(), 0) << "a plan without an id";

    // The page opens only over https and without a user name in front of the host.
    const struct {
        QString url;
        bool opened;
    } cases[] = {
        {u"https://pay.example.test/order/1"_s, true},
        {u"https://user@pay.example.test/order/1"_s, false},
        {u"http://pay.example.test/order/1"_s, false},
    };
    for (const auto& c : cases) {
        seams.urls.opened.clear();
        browser.setPayUrl(c.url);
        finish(cloudStore->buy({{u"id"_s, 3}}));
        EXPECT_EQ(seams.urls.opened, c.opened ? QList<QUrl>{QUrl(c.url)} : QList<QUrl>())
            << c.url.toStdString();
        EXPECT_FALSE(cloudStore->busy());
    }
    // Being the first entry, this also confirms that the plan without an id never reached the
    // server.
    EXPECT_EQ(browser.log().constFirst(), u"POST pay 3"_s);
}

} // namespace
