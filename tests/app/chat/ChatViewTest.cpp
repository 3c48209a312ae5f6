// The chat screen over the real store against the fake chat server: the header and tab bar, presence
// and the 5 s poll, the composers, the delete confirmation, the store call of each control, post images,
// the messenger pane, untrusted text, and pictures in both languages at both sizes.
#include "ChatFeedReplies.h"
#include "ChatImageLoaders.h"
#include "ChatMessengerPane.h"
#include "ChatTimeline.h"
#include "ChatViewFixture.h"
#include "DesktopDialogs.h"
#include "FakeChatFeed.h"
#include "FittedTextEdit.h"
#include "ForgedImages.h"
#include "NativeChatImage.h"
#include "OutsideTextLabel.h"
#include "PlainTexts.h"
#include "RowListView.h"
#include "ScreenshotCheck.h"
#include "SelectionPicture.h"
#include "Translation.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Makes a real PNG of the given size in memory, so that image tests exercise decoding and scaling
// without files on disk.
QByteArray png(QSize size, QColor colour = Qt::darkCyan) {
    QImage image(size, QImage::Format_RGB32);
    // A new QImage has undefined pixels, so without the fill the picture would vary from run to
    // run.
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Pads the number with zeros to 32 characters, so mediaId(7) is 31 zeros and a 7. Different small
// numbers give different ids, which lets a test count the requests of each image separately.
QString mediaId(int n) {
    return QString::number(n).rightJustified(32, u'0');
}

QJsonObject media(const QString& id, const char* mime = "image/png") {
    return {{"id", id}, {"mime", mime}};
}

class ChatView : public ChatViewFixture {
protected:
    // Searches anywhere in a logged line, not just at its start. Lines look like "GET
    // /api/social/profiles/501", so a path and a bare method such as "DELETE" both work as the
    // argument.
    QStringList chatRequests(const QString& prefix) const {
        QStringList found;
        for (const QString& line : chatLog())
            if (line.contains(prefix))
                found.append(line);
        return found;
    }
    // Opening a chat already reads its messages, so tests take this count before a step and
    // compare the difference.
    qsizetype messageReads(qint64 id) const {
        return chat.requests(u"/api/chats/%1/messages"_s.arg(id)).size();
    }
    QPushButton* tab(const QString& key) const { return child<QPushButton>(u"chatTab_"_s + key); }
    // The open chat's messages in a view of 900 × 600, once they are drawn.
    RowListView& showMessages() {
        // The tab and the open chat belong to the store, so both may be set up before the view
        // exists. Auto-load is off, so showing the view does not start a feed load of its own. The
        // returned list belongs to the view and is gone once another view is made.
        chatStore->tab.set(u"messages"_s);
        makeView(false);
        view->resize(900, 600);
        view->show();
        EXPECT_TRUE(idle());
        return view->messenger().messageList();
    }
    // The author is called Анна whatever authorId is; a test that needs another name replaces the
    // author object. There is no is_likes and no quoted_post, so the card is unliked and has no
    // quote unless the caller inserts them.
    ChatRow post(qint64 id, qint64 authorId, const QString& body, const QJsonArray& images = {}) const {
        return {id,
                {{"id", id},
                 {"author", QJsonObject{{"id", authorId}, {"display_name", u"Анна"_s}, {"nick", u"anna"_s}}},
                 {"body", body},
                 {"media", images},
                 {"replies", 1},
                 {"likes", 2},
                 {"reposts", 0}}};
    }
    // The post card widgets of the timeline now.
    QList<QWidget*> cards() const {
        QList<QWidget*> found;
        RowListView& list = view->timeline().list();
        for (qsizetype i = 0; i < list.count(); ++i)
            if (QWidget* row = list.rowWidget(i))
                found.append(row);
        return found;
    }
};

TEST_F(ChatView, HeaderRefreshesAndIsDisabledWhileBusy) {
    makeView(false).show();
    settle();
    EXPECT_EQ(child<QLabel>(u"chatTitle"_s)->text(), u"VelmoraChat"_s);
    auto* refresh = child<QPushButton>(u"chatRefresh"_s);
    EXPECT_FALSE(child<QProgressBar>(u"chatProgress"_s)->isVisible());
    chat.http.clearLog();
    // The reply is held back before the click, which keeps the store busy for as long as the
    // checks need. Without the hold the action could finish before the disabled state was seen.
    chat.http.hold(u"/api/social/feed"_s);
    refresh->click();
    // Waits until the request has reached the server, so that the busy state checked next comes
    // from this refresh.
    ASSERT_TRUE(QTest::qWaitFor([&] { return chat.http.held(u"/api/social/feed"_s) == 1; }, 5000));
    settle();
    EXPECT_TRUE(chatStore->busy());
    EXPECT_TRUE(child<QProgressBar>(u"chatProgress"_s)->isVisible());
    EXPECT_FALSE(refresh->isEnabled());
    for (const QString& key : {u"feed"_s, u"messages"_s, u"profile"_s})
        EXPECT_FALSE(tab(key)->isEnabled()) << key.toStdString();
    // Set by hand while the request is still held, to show that the progress bar and the note can
    // be visible together.
    chatStore->note.set(u"Сеть недоступна"_s);
    settle();
    EXPECT_TRUE(child<QLabel>(u"chatNote"_s)->isVisible()) << "the note shows while busy";
    chat.http.release(u"/api/social/feed"_s);
    ASSERT_TRUE(idle());
    EXPECT_TRUE(refresh->isEnabled());
    EXPECT_FALSE(child<QProgressBar>(u"chatProgress"_s)->isVisible());
    chatStore->note.set({});
    settle();
    EXPECT_FALSE(child<QLabel>(u"chatNote"_s)->isVisible());
}

// The window replaces the cache's store a moment before it removes the view of the last one.
TEST_F(ChatView, AViewWhoseStoreWentFirstStillGoesQuietly) {
    makeView(true).show();
    ASSERT_TRUE(idle());
    // The view was made over a reference to this store and outlives it here. Advancing five
    // seconds would run a due poll, and hiding would run the step that marks the user idle;
    // neither may reach the destroyed store. The test has no expectation after this: reaching its
    // end is the result.
    chatStore.reset();
    seams.scheduler.advance(5s);
    view->hide();
    settle();
    view.reset();
}

TEST_F(ChatView, ProfileOpensTheOwnProfileAfterAnothers) {
    chat.feed().addProfile(chatUser, u"Я"_s, u"me"_s);
    chat.feed().addProfile(502, u"Анна"_s, u"anna"_s);
    makeView(false).show();
    // Leaves another user's profile selected, so that the click below has an id to replace.
    QCoro::waitFor(chatStore->openProfile(502));
    settle();
    ASSERT_EQ(chatStore->profile(), 502);
    chat.http.clearLog();
    tab(u"profile"_s)->click();
    // Checked before waiting for the load: the id changes within the click itself, ahead of the
    // navigation. That is why the first request in the log is for 501 and not for 502.
    EXPECT_EQ(chatStore->profile(), chatUser);
    ASSERT_TRUE(idle());
    // value(0) gives an empty string when nothing was requested, so the comparison fails instead
    // of reading past the end of the list.
    EXPECT_EQ(chatRequests(u"/api/social/profiles/"_s).value(0), u"GET /api/social/profiles/501"_s);
    EXPECT_EQ(child<QLabel>(u"profileName"_s)->text(), u"Я · @me"_s);
    EXPECT_FALSE(child<QWidget>(u"profileButtons"_s)->isVisible()) << "one's own profile";
}

TEST_F(ChatView, ProfileWithoutAChatUserShowsTheNoteAndSendsNothing) {
    chatStore = makeStore(); // no device state loaded: user 0
    makeView(false).show();
    chat.http.clearLog();
    tab(u"profile"_s)->click();
    ASSERT_TRUE(idle());
    EXPECT_EQ(chatStore->note(), L(u"Войдите в аккаунт, чтобы открыть профиль."_s));
    EXPECT_TRUE(child<QLabel>(u"chatNote"_s)->isVisible());
    // With no user there is no id to ask for, so the click must end at the note without a single
    // request.
    EXPECT_EQ(chatLog(), QStringList());
}

TEST_F(ChatView, AppearingMarksVisibleAndLoadsOnlyWithAutoLoadDisappearingAlwaysIdles) {
    for (const bool autoLoad : {true, false}) {
        SCOPED_TRACE(autoLoad);
        // The list gathers each socket made by any store of this fixture. Clearing it makes
        // made.first() the connection of this pass's store.
        made.clear();
        chatStore = makeStore();
        ASSERT_EQ(ensure(*chatStore), std::nullopt);
        chatStore->startBackground();
        makeView(autoLoad);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !made.isEmpty(); }, 5000));
        settle();
        chat.http.clearLog();
        // The connection may already have sent messages while it was set up. Only what follows
        // this position is compared, so the lists below hold just the effect of showing and
        // hiding.
        const qsizetype before = made.first()->sent.size();
        view->show();
        ASSERT_TRUE(idle());
        // With auto-load, showing sends "active" and loads the feed once; without it, showing
        // sends nothing and loads nothing. Hiding sends "idle" in both modes, so the second
        // comparison differs only in whether "active" comes before it.
        EXPECT_EQ(made.first()->sent.mid(before), autoLoad ? QStringList{u"active"_s} : QStringList());
        EXPECT_EQ(chatRequests(u"/api/social/feed"_s).size(), autoLoad ? 1 : 0);
        view->hide();
        settle();
        EXPECT_EQ(made.first()->sent.mid(before),
                  autoLoad ? (QStringList{u"active"_s, u"idle"_s}) : QStringList{u"idle"_s});
        // The background work is stopped and the view removed before the next pass replaces the
        // store, because the view refers to that store.
        chatStore->stopBackground();
        view.reset();
    }
}

TEST_F(ChatView, PollsTheOpenChatEveryFiveSecondsWhileShownNotWhileHiddenToTheTray) {
    open(anna);
    chatStore->tab.set(u"messages"_s);
    makeView(false).show();
    settle();
    const qsizetype before = messageReads(anna);
    // Moves virtual time by one poll interval and waits for the read it starts to finish. An
    // unfinished read would leave the store busy and blur the count of the next tick.
    const auto tick = [this] {
        seams.scheduler.advance(5s);
        EXPECT_TRUE(idle());
    };
    tick();
    EXPECT_EQ(messageReads(anna), before + 1);
    tick();
    EXPECT_EQ(messageReads(anna), before + 2);
    view->showMinimized();
    settle();
    tick();
    EXPECT_EQ(messageReads(anna), before + 3) << "minimised is still shown";
    view->hide(); // to the tray
    settle();
    tick();
    // Two ticks, ten virtual seconds, pass while the window is hidden, and the count stays at
    // before + 3.
    tick();
    EXPECT_EQ(messageReads(anna), before + 3);
    // The window was minimised before it was hidden, so showNormal is used to clear that state as
    // well as to show it again. The next tick then reads once, with no catching up for the ticks
    // missed while hidden.
    view->showNormal();
    settle();
    tick();
    EXPECT_EQ(messageReads(anna), before + 4);
}

TEST_F(ChatView, ComposersKeep500CharactersAndReturnNeverSends) {
    chatStore->tab.set(u"feed"_s);
    makeView(false).show();
    settle();
    auto* draft = child<FittedTextEdit>(u"chatDraft"_s);
    auto* publish = child<QPushButton>(u"chatPublish"_s);
    ASSERT_TRUE(draft && draft->isVisible());
    QString joined;
    // The family is five code points, three people and two joiners, which take eight UTF-16 units.
    // A limit that counted units or code points would cut the text much earlier, or in the middle
    // of a family.
    for (int i = 0; i < 600; ++i)
        joined += u"👨‍👩‍👧"_s; // one user-perceived character of several code points
    QGuiApplication::clipboard()->setText(joined);
    draft->setFocus();
    draft->paste();
    settle();
    // 600 families are 4800 units, so one is 4800 / 600 = 8 and the 500 kept are the first 4000
    // units. The division comes first, so the sum needs no number written in by hand.
    EXPECT_EQ(chatStore->draft(), joined.left(joined.size() / 600 * 500));
    EXPECT_EQ(child<QLabel>(u"chatDraftCounter"_s)->text(), u"Публичная публикация · 500/500"_s);
    // Shortening the pasted text must leave the cursor at its end, or further typing would land
    // elsewhere. A Qt document counts one closing separator as a character, hence the minus one.
    EXPECT_EQ(draft->textCursor().position(), draft->document()->characterCount() - 1);
    EXPECT_TRUE(publish->isEnabled());

    // Typing over the selection replaces the 500 characters, so the draft starts again from a
    // single space.
    draft->selectAll();
    QTest::keyClicks(draft, u" "_s);
    QTest::keyClick(draft, Qt::Key_Return);
    // Tab must put no character into the draft, which is why the expected text ends after the line
    // break.
    QTest::keyClick(draft, Qt::Key_Tab);
    settle();
    EXPECT_EQ(chatStore->draft(), u" \n"_s);
    EXPECT_FALSE(publish->isEnabled()) << "blanks only";

    open(anna);
    chatStore->tab.set(u"messages"_s);
    settle();
    auto* message = child<FittedTextEdit>(u"chatMessageDraft"_s);
    // The same keys in the messenger's field: Return adds a line here as well. The two checks
    // after it ask the server itself, so a post or message sent by mistake would show even if the
    // draft looked right.
    message->setFocus();
    QTest::keyClicks(message, u"hello"_s);
    QTest::keyClick(message, Qt::Key_Return);
    settle();
    EXPECT_EQ(chatStore->messageDraft(), u"hello\n"_s);
    EXPECT_TRUE(chat.requests(u"/api/social/posts"_s).isEmpty());
    EXPECT_TRUE(chat.messages(anna).isEmpty()) << "Return sends nothing";
}

TEST_F(ChatView, DeletingAsksFirstAndClearsTheChoiceAtOnce) {
    const qint64 mine = chat.feed().addPost(chatUser, u"моё"_s);
    chat.feed().addProfile(chatUser, u"Я"_s, u"me"_s);
    makeView(false).show();
    QCoro::waitFor(chatStore->navigate(u"feed"_s));
    settle();
    // The button is the index of the dialog's answer, 0 for cancel and 1 for delete. The delete
    // case comes last because the other two need the post to be still there.
    const struct {
        const char* name;
        std::optional<int> button; // none: closed without a button
        qsizetype deletes;
    } cases[] = {{"cancel", 0, 0}, {"closed", std::nullopt, 0}, {"delete", 1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        chat.http.clearLog();
        seams.dialogs.requests.clear();
        seams.dialogs.held = true;
        std::optional<ChatRow> whileOpen;
        // While the dialog is held open, this first records the row the store has chosen and only
        // then answers. Reading it after the answer would be too late, since the choice is cleared
        // at once. An answer of -1 stands for a dialog closed without a button.
        seams.dialogs.whileOpen = [&] {
            whileOpen = chatStore->selectedForDeletion();
            seams.dialogs.answer(DialogAnswer{c.button.value_or(-1), {}, {}});
        };
        // Looked up afresh in each pass rather than kept from the first, as the timeline may have
        // been redrawn in between.
        QWidget* card = child<QWidget>(u"post%1"_s.arg(mine));
        ASSERT_TRUE(card);
        card->findChild<QPushButton*>(u"postRemove"_s)->click();
        // Requires both a recorded request and no open dialog, so the checks start after the
        // answer. The requests were cleared above; otherwise an earlier pass's dialog would
        // satisfy this at once.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !seams.dialogs.requests.isEmpty() && seams.dialogs.open == 0; }, 5000));
        // Checked before waiting for the store to be idle: the choice must be gone whatever the
        // answer was and without waiting for a deletion to finish.
        EXPECT_EQ(chatStore->selectedForDeletion(), std::nullopt) << "cleared at once";
        ASSERT_TRUE(whileOpen.has_value());
        EXPECT_EQ(whileOpen->id, mine);
        const DialogRequest& asked = seams.dialogs.requests.first();
        EXPECT_EQ(asked.message, u"Удалить публикацию?"_s);
        EXPECT_EQ(asked.roles, (QList<DialogRequest::Role>{DialogRequest::Role::Cancel,
                                                           DialogRequest::Role::Destructive}));
        // The deletion is sent only after the dialog, so the requests can be counted once the
        // store has come to rest.
        ASSERT_TRUE(idle());
        EXPECT_EQ(chatRequests(u"DELETE"_s).size(), c.deletes);
    }
    seams.dialogs.held = false;
    EXPECT_FALSE(chat.feed().post(mine).has_value());
}

// Each control, pressed in the screen, makes its own store call on its own row: the first request it
// sends, or the dialog or file chooser the store opens for it.
TEST_F(ChatView, EachControlCallsTheStoreForItsOwnRow) {
    // Several rows of the same kind are set up on purpose: three own posts, two notifications and
    // two files. An action wired to the wrong row would then give a different id or name than the
    // table expects.
    FakeChatFeed& feed = chat.feed();
    feed.addProfile(chatUser, u"Я"_s, u"me"_s);
    feed.addProfile(502, u"Анна"_s, u"anna"_s);
    feed.addProfile(503, u"Борис"_s, u"boris"_s);
    const qint64 oldest = feed.addPost(503, u"давнее"_s);
    const qint64 mine1 = feed.addPost(chatUser, u"моё первое"_s);
    const qint64 mine2 = feed.addPost(chatUser, u"моё второе"_s);
    const qint64 mine3 = feed.addPost(chatUser, u"моё третье"_s);
    feed.addPost(502, u"новое Анны"_s);
    feed.setPageSize(4); // the oldest post on the next page
    feed.addNotification(chatUser, {{"id", 1},
                                    {"kind", "like"},
                                    {"actor", QJsonObject{{"id", 502}, {"nick", "anna"}}},
                                    {"post_id", mine1}});
    // Has no post_id, so pressing it must open the profile of its actor, 503, while the first
    // notification opens the thread of its post.
    feed.addNotification(
        chatUser, {{"id", 2}, {"kind", "follow"}, {"actor", QJsonObject{{"id", 503}, {"nick", "boris"}}}});
    annaPhone.say(anna, {{"type", "file"}, {"name", "первый.pdf"}, {"file_id", "f1"}, {"key", "k"}});
    annaPhone.say(anna, {{"type", "file"}, {"name", "второй.pdf"}, {"file_id", "f2"}, {"key", "k"}});
    makeView(false).resize(1080, 1600); // every card of the first page in view
    view->show();
    settle();

    // Returns a function instead of navigating right away: the table is built in one go, but each
    // case needs its own tab just before its control is pressed. For the messenger a chat has to
    // be opened too, or there would be no message rows.
    const auto go = [this](const QString& tab) {
        return [this, tab] {
            QCoro::waitFor(chatStore->navigate(tab));
            if (tab == u"messages"_s)
                open(anna);
        };
    };
    const auto named = [this](const QString& name) { return [this, name] { return child<QWidget>(name); }; };
    // Buttons have the same names on every card, so the search starts from the card of the given
    // post. A missing card gives null, which the ASSERT before the click reports.
    const auto onCard = [this](qint64 post, const QString& name) {
        return [this, post, name]() -> QWidget* {
            QWidget* card = child<QWidget>(u"post%1"_s.arg(post));
            return card ? card->findChild<QPushButton*>(name) : nullptr;
        };
    };
    // The control is a function and not a pointer because the widget exists only once the case's
    // preparation has run and the screen has been drawn.
    const struct {
        const char* what;
        std::function<void()> before; // the tab, and what the user typed or will answer
        std::function<QWidget*()> control;
        QString call;
    } cases[] = {
        {"like", go(u"feed"_s), onCard(mine3, u"postLike"_s), u"POST /api/social/posts/%1/like"_s.arg(mine3)},
        {"repost", go(u"feed"_s), onCard(mine1, u"postRepost"_s),
         u"POST /api/social/posts/%1/repost"_s.arg(mine1)},
        {"Ещё публикации", go(u"feed"_s), named(u"chatMore"_s),
         u"GET "_s +
             QUrl(u"http://127.0.0.1"_s + ChatFeedReplies::pagePath(false, {}, FakeChatFeed::cursor(4)))
                 .toString(QUrl::RemoveScheme | QUrl::RemoveAuthority)},
        {"the middle of three own posts deleted",
         [&] {
             go(u"feed"_s)();
             // Queues the answer in advance: button 1 confirms the deletion that this case's click
             // asks about.
             seams.dialogs.answers = {DialogAnswer{1, {}, {}}};
         },
         onCard(mine2, u"postRemove"_s), u"DELETE /api/social/posts/%1"_s.arg(mine2)},
        {"a notification of a post", go(u"notifications"_s), named(u"notification1"_s),
         u"GET /api/social/posts/%1"_s.arg(mine1)},
        {"a notification of a follower", go(u"notifications"_s), named(u"notification2"_s),
         u"GET /api/social/profiles/503"_s},
        {"follow", [&] { QCoro::waitFor(chatStore->openProfile(503)); }, named(u"profileFollow"_s),
         u"POST /api/social/profiles/503/follow"_s},
        {"Восстановить историю", go(u"messages"_s), named(u"chatRestore"_s),
         u"dialog Ключ восстановления истории"_s},
        {"attach", go(u"messages"_s), named(u"chatAttach"_s), u"choose one file"_s},
        {"a file entry", go(u"messages"_s),
         [this]() -> QWidget* {
             // Row 1 is the second file, so the name proposed for saving shows that the click used
             // its own row and not the first one.
             QWidget* row = view->messenger().messageList().rowWidget(1);
             return row ? row->findChild<QPushButton*>(u"messageFile"_s) : nullptr;
         },
         u"save as второй.pdf"_s},
        {"publish",
         [&] {
             // The publish button stays disabled for a blank draft, so real keys are typed into
             // the field before it can be pressed.
             go(u"feed"_s)();
             settle();
             child<QWidget>(u"chatDraft"_s)->setFocus();
             QTest::keyClicks(child<QWidget>(u"chatDraft"_s), u"a new post"_s);
         },
         named(u"chatPublish"_s), u"POST /api/social/posts"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.before();
        ASSERT_TRUE(idle());
        // These counts are taken after the preparation and just before the click, so call() sees
        // only what the click caused.
        const qsizetype requests = chat.http.requests().size();
        const qsizetype dialogs = seams.dialogs.requests.size();
        const qsizetype saves = files.proposedNames.size();
        const qsizetype chooses = files.multiples.size();
        auto* control = qobject_cast<QAbstractButton*>(c.control());
        ASSERT_TRUE(control && control->isVisible() && control->isEnabled());
        control->click();
        // Names the first thing the click led to. Requests are looked at before dialogs and file
        // choosers, and the first request is used because a reload may follow it: a like must show
        // as its POST, not as a later GET.
        const auto call = [&]() -> QString {
            if (const QList<FakeRequest> sent = chat.http.requests().mid(requests); !sent.isEmpty())
                return QString::fromLatin1(sent.first().method) + u' ' +
                       sent.first().url.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority);
            if (seams.dialogs.requests.size() > dialogs)
                return u"dialog "_s + seams.dialogs.requests.last().message;
            if (files.proposedNames.size() > saves)
                return u"save as "_s + files.proposedNames.last();
            if (files.multiples.size() > chooses)
                return files.multiples.last() ? u"choose files"_s : u"choose one file"_s;
            return {};
        };
        // The deletion's dialog opens on a later turn.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !call().isEmpty(); }, 5000));
        ASSERT_TRUE(idle());
        // Evaluated again after the store is idle, which matters for the deletion. The wait above
        // may end on the dialog's text; by now the DELETE has been sent, and requests take
        // precedence over dialogs.
        EXPECT_EQ(call(), c.call);
    }
    // Checks the outcome over the whole table: only the middle post was removed, and its
    // neighbours and the oldest one are still on the server.
    EXPECT_FALSE(feed.post(mine2).has_value());
    EXPECT_TRUE(feed.post(mine1).has_value() && feed.post(mine3).has_value() &&
                feed.post(oldest).has_value());
}

TEST_F(ChatView, ImagesLoadOncePerMediaAndKeepThePlaceholderOnFailure) {
    // Two images that load and three that cannot be shown: one id never given to the server, one
    // reply that is not an image, and one picture from enormousPng().
    const QString wide = mediaId(1), tall = mediaId(2), missing = mediaId(3), garbage = mediaId(4),
                  huge = mediaId(5);
    chat.addMedia(wide, png({2000, 400}));
    chat.addMedia(tall, png({300, 1500}));
    chat.addMedia(garbage, "not an image at all");
    chat.addMedia(huge, enormousPng());
    makeView(false);
    view->resize(900, 1400);
    view->show();
    // Six media entries but five images: the video in the first post gets no widget. It shares its
    // id with the wide picture, so the single request expected for that id also shows that the
    // video is not fetched.
    const QList<ChatRow> posts{post(10, 502, u"a"_s, {media(wide), media(wide, "video/mp4")}),
                               post(11, 502, u"b"_s, {media(tall)}),
                               post(12, 502, u"c"_s, {media(missing), media(garbage), media(huge)})};
    chatStore->posts.set(posts);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QList<NativeChatImage*> images = view->findChildren<NativeChatImage*>();
            return images.size() == 5 && images[0]->loaded() && images[1]->loaded();
        },
        5000));
    // The wait above covers only the two good images. A failed image never reports that it is
    // loaded, so some real time is given for the other three to come to their end.
    QTest::qWait(100);
    settle();
    // Exactly one request each, the failing ones included: a failure is not followed by another
    // try.
    for (const QString& id : {wide, tall, missing, garbage, huge})
        EXPECT_EQ(chat.requests(u"/api/social/media/"_s + id).size(), 1) << id.toStdString();

    QWidget* first = child<QWidget>(u"post10"_s);
    auto* shownWide = first->findChild<NativeChatImage*>();
    EXPECT_LE(shownWide->height(), NativeChatImage::maxHeight);
    EXPECT_LE(shownWide->shownSize(shownWide->width()).width(), shownWide->width()) << "fits its width";
    // The picture is 2000 × 400, so at a width of 400 it is 80 high and its width is the limit.
    // The 300 × 1500 one is five times as high as wide, so there the height limit decides.
    EXPECT_EQ(shownWide->shownSize(400).width(), 400);
    auto* shownTall = child<QWidget>(u"post11"_s)->findChild<NativeChatImage*>();
    EXPECT_EQ(shownTall->shownSize(shownTall->width()).height(), NativeChatImage::maxHeight);
    EXPECT_EQ(shownTall->height(), NativeChatImage::maxHeight);
    for (NativeChatImage* failed : child<QWidget>(u"post12"_s)->findChildren<NativeChatImage*>()) {
        EXPECT_FALSE(failed->loaded());
        EXPECT_TRUE(failed->findChild<QLabel*>(u"chatImagePlaceholder"_s)->isVisible());
    }

    // A like's reload brings the same posts again: nothing is fetched twice.
    QList<ChatRow> liked = posts;
    // Only the like count of the first post changes, as after a reload. The card may be updated,
    // but its image must stay loaded and the count of requests must stay at one.
    liked[0].value.insert(u"likes"_s, 3);
    chatStore->posts.set(liked);
    settle();
    // A second request would be sent only after a moment, so the check for its absence waits a
    // little first.
    QTest::qWait(50);
    EXPECT_EQ(chat.requests(u"/api/social/media/"_s + wide).size(), 1);
    EXPECT_TRUE(child<QWidget>(u"post10"_s)->findChild<NativeChatImage*>()->loaded());
    // A post that left the list and comes back loads again.
    chatStore->posts.set({});
    settle();
    chatStore->posts.set(posts);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return chat.requests(u"/api/social/media/"_s + wide).size() == 2; }, 5000));
}

TEST_F(ChatView, MessengerFollowsBusyAndTheOpenChat) {
    chatStore->tab.set(u"messages"_s);
    makeView(false).show();
    settle();
    EXPECT_EQ(child<QWidget>(u"chatColumn"_s)->width(), ChatMessengerPane::chatColumnWidth);
    EXPECT_TRUE(child<QLabel>(u"chatHint"_s)->isVisible());
    EXPECT_FALSE(child<QWidget>(u"chatMessageDraft"_s)->isVisible()) << "no composer without a chat";
    auto* attach = child<QPushButton>(u"chatAttach"_s);
    auto* send = child<QPushButton>(u"chatSend"_s);
    EXPECT_EQ(attach->accessibleName(), u"Прикрепить файл"_s);
    EXPECT_EQ(send->accessibleName(), u"Отправить сообщение"_s);

    // Both messages are on the server before the chat is opened, so the one load started by the
    // click has to bring them both.
    annaPhone.say(anna, textPayload(u"привет"_s));
    annaPhone.say(anna, {{"type", "file"}, {"name", "R&D.pdf"}, {"id", "f"}, {"key", "k"}});
    child<QPushButton>(u"chat%1"_s.arg(anna))->click();
    ASSERT_TRUE(idle());
    EXPECT_FALSE(child<QLabel>(u"chatHint"_s)->isVisible());
    ASSERT_EQ(view->messenger().messageList().count(), 2);
    QWidget* file = view->messenger().messageList().rowWidget(1);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->findChild<QPushButton*>(u"messageFile"_s)->text(), u"📎 R&&D.pdf"_s);

    // A draft with text is needed here: with an empty one the send button would be disabled
    // anyway, and the check under busy would prove nothing.
    chatStore->messageDraft.set(u"x"_s);
    // Busy is set directly, with no action running, so the state lasts until the test takes it
    // back.
    chatStore->busy.set(true);
    settle();
    auto* field = child<FittedTextEdit>(u"chatMessageDraft"_s);
    for (QWidget* control : QList<QWidget*>{child<QPushButton>(u"chatRestore"_s), attach, send,
                                            child<QPushButton>(u"chat%1"_s.arg(boris)),
                                            file->findChild<QPushButton*>(u"messageFile"_s)})
        EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
    // The message field is the exception: the user can go on typing while an action runs, and only
    // the buttons wait.
    EXPECT_TRUE(field->isEnabled() && !field->isReadOnly());
    chatStore->busy.set(false);
    settle();
    EXPECT_TRUE(send->isEnabled());
}

// However long a message, at least 60 points stay free on the side away from its sender, so one's own and
// the other's long messages stand apart by their place as well as their colour.
TEST_F(ChatView, ALongMessageLeavesRoomOnTheSideAwayFromItsSender) {
    const QString text = u"Очень длинное сообщение, которое займёт несколько строк. "_s.repeated(12);
    annaPhone.say(anna, textPayload(text));
    open(anna);
    chatStore->messageDraft.set(text);
    QCoro::waitFor(chatStore->send());
    // Loads both messages from the server, the received and the sent one, so that each side has a
    // bubble to measure.
    QCoro::waitFor(chatStore->loadMessages());
    RowListView& list = showMessages();
    ASSERT_EQ(list.count(), 2);
    QList<bool> owners;
    for (qsizetype i = 0; i < list.count(); ++i) {
        QWidget* row = list.rowWidget(i);
        ASSERT_TRUE(row);
        const QFrame* bubble = row->findChild<QFrame*>(u"messageBubble"_s);
        const bool own = bubble->property("own").toBool();
        owners << own;
        // The free space is measured inside the row's margins on the side away from the sender:
        // left of one's own bubble, right of the other's. For example, in a row 600 wide with a
        // right margin of 10, the other's bubble from 10 to 510 leaves 600 - 10 - 510 = 80.
        const QMargins margins = row->layout()->contentsMargins();
        const int free = own ? bubble->x() - margins.left()
                             : row->width() - margins.right() - (bubble->x() + bubble->width());
        EXPECT_GE(free, 60) << (own ? "own" : "the other's");
    }
    // Makes sure that both formulas above were used: Anna's message comes first, then one's own.
    EXPECT_EQ(owners, (QList<bool>{false, true}));
}

// A selection shows in both bubbles: in one's own, filled with the accent, as well as in the other's.
TEST_F(ChatView, ASelectionShowsInEitherBubble) {
    annaPhone.say(anna, textPayload(u"Привет! Как дела?"_s));
    open(anna);
    chatStore->messageDraft.set(u"Хорошо, спасибо."_s);
    QCoro::waitFor(chatStore->send());
    QCoro::waitFor(chatStore->loadMessages());
    RowListView& list = showMessages();
    ASSERT_EQ(list.count(), 2);
    for (qsizetype i = 0; i < list.count(); ++i) {
        // The row says through its "own" property whose message it is, and the trace uses that to
        // name the side that failed.
        auto* bubble = list.rowWidget(i)->findChild<QFrame*>(u"messageBubble"_s);
        SCOPED_TRACE(bubble->property("own").toBool() ? "own" : "the other's");
        EXPECT_GT(selectionChange(*bubble, *bubble->findChild<OutsideTextLabel*>(u"messageText"_s)), 0.1);
    }
}

TEST_F(ChatView, APollWithUnchangedRowsKeepsTheirWidgetsPlaceAndSelection) {
    // Thirty long messages overflow the 600 high view, which gives the scroll bar a range to stand
    // in the middle of.
    for (int i = 0; i < 30; ++i)
        annaPhone.say(anna,
                      textPayload(u"сообщение номер %1 с длинным текстом, чтобы строк было много"_s.arg(i)));
    open(anna);
    RowListView& list = showMessages();
    EXPECT_EQ(list.verticalScrollBar()->value(), 0) << "a chat opens at its top";
    // Halfway is used because a list that jumped to its top or its bottom after the poll would
    // then be noticed.
    list.verticalScrollBar()->setValue(list.verticalScrollBar()->maximum() / 2);
    settle();
    const int place = list.verticalScrollBar()->value();
    OutsideTextLabel* text = nullptr;
    // Takes the first row that has a widget and is visible, since the list may give no widget for
    // a row.
    for (qsizetype i = 0; i < list.count() && !text; ++i)
        if (QWidget* row = list.rowWidget(i); row && row->isVisible())
            text = row->findChild<OutsideTextLabel*>(u"messageText"_s);
    ASSERT_TRUE(text);
    // A new cursor stands at 0, and moving it to 5 with the anchor kept selects the first five
    // characters, the size checked after the poll.
    QTextCursor selection(text->document());
    selection.setPosition(5, QTextCursor::KeepAnchor);
    text->setTextCursor(selection);
    int repaints = 0;
    struct Count : QObject {
        int& count;
        explicit Count(int& c)
            : count(c) {}
        // Adds one for each paint event that reaches the label and returns false, so that the
        // event still goes on to the label as usual.
        bool eventFilter(QObject*, QEvent* event) override {
            count += event->type() == QEvent::Paint;
            return false;
        }
    } counter(repaints);
    text->installEventFilter(&counter);
    const qsizetype reads = messageReads(anna);
    seams.scheduler.advance(5s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return messageReads(anna) == reads + 1; }, 5000));
    ASSERT_TRUE(idle());
    // The read is over, but a redraw could still be queued. Waiting here gives it the chance to
    // happen, so the checks for no change mean something.
    QTest::qWait(50);
    settle();
    EXPECT_EQ(list.verticalScrollBar()->value(), place);
    EXPECT_EQ(text->selectedFullText().size(), 5);
    EXPECT_EQ(repaints, 0);
    text->removeEventFilter(&counter);
}

TEST_F(ChatView, UntrustedTextShowsLiterallyAndOpensNothing) {
    // Rendered as rich text this would become a link and an image, and the plain text would no
    // longer equal the source. Comparing it with the whole string below therefore shows that
    // nothing was interpreted.
    const QString markup = u"<a href='https://x'>x</a><img src='x'>"_s;
    chat.addChat({chatUser, 502}, u"R&D"_s);
    QCoro::waitFor(chatStore->loadChats());
    chatStore->posts.set({post(10, 502, markup)});
    chatStore->tab.set(u"feed"_s);
    makeView(false).show();
    settle();
    auto* body = child<QWidget>(u"post10"_s)->findChild<OutsideTextLabel*>(u"postBody"_s);
    EXPECT_EQ(body->toPlainText(), markup);
    // Clicks near the left edge, where the link would be if the text were rendered. The check at
    // the end of the test expects that no address was opened.
    QTest::mouseClick(body, Qt::LeftButton, {}, QPoint(5, body->height() / 2));
    EXPECT_EQ(labelsNotPlain(*view), QStringList());

    chatStore->tab.set(u"messages"_s);
    settle();
    QPushButton* row = nullptr;
    // The new chat's id is not at hand, so its row is found by its marker property and its
    // accessible name, which keeps the single ampersand.
    for (QPushButton* button : view->findChildren<QPushButton*>())
        if (button->property("chatRow").toBool() && button->accessibleName() == u"R&D")
            row = button;
    ASSERT_TRUE(row);
    // Here the ampersand is not doubled: the title is a label and not a button's text, and a
    // QLabel without a buddy shows & as it is.
    EXPECT_EQ(row->findChild<QLabel*>(u"chatTitle"_s)->text(), u"R&D"_s);
    EXPECT_EQ(labelsNotPlain(*view), QStringList());
    EXPECT_TRUE(seams.urls.opened.isEmpty());
}

// A screen made over the account builds its own store with the views' chat services and loads on showing.
TEST_F(ChatView, AScreenOverTheAccountMakesAndLoadsItsOwnStore) {
    chat.http.clearLog();
    auto own = std::make_unique<NativeChatView>(services());
    EXPECT_NE(&own->store(), chatStore.get());
    EXPECT_EQ(own->store().tab(), u"feed"_s);
    own->show();
    // Both conditions are needed: the store is also not busy before its load has begun, so the
    // request has to be seen too.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !own->store().busy() && !chatRequests(u"/api/social/feed"_s).isEmpty(); }, 5000));
    EXPECT_TRUE(own->store().authenticated());
    own.reset();
    settle();
}

// A chat opened by a click, and a message sent by the button, leave the keyboard in the message field:
// the chat's row and the send button are disabled meanwhile, and Qt would hand their focus to the next
// control of the window, where a Space presses it.
TEST_F(ChatView, TheKeyboardStaysInTheMessageFieldAcrossOpeningAndSending) {
    chatStore->tab.set(u"messages"_s);
    makeView(false).show();
    // Qt reports a focus widget for the application only while one of its windows is active, so
    // the focus checks depend on this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    settle();
    auto* row = child<QPushButton>(u"chat%1"_s.arg(anna));
    // A real mouse click, because click() would not move the focus to the button, and the focus
    // the row loses when it is disabled is what this test is about.
    QTest::mouseClick(row, Qt::LeftButton);
    ASSERT_TRUE(idle());
    auto* field = child<FittedTextEdit>(u"chatMessageDraft"_s);
    EXPECT_EQ(QApplication::focusWidget(), field);

    // The keys go to whatever holds the focus, not to the field by name, so that a focus gone
    // astray would make the text miss the draft.
    QTest::keyClicks(QApplication::focusWidget(), u"hello Anna"_s);
    settle();
    QTest::mouseClick(child<QPushButton>(u"chatSend"_s), Qt::LeftButton);
    ASSERT_TRUE(idle());
    ASSERT_EQ(chat.messages(anna).size(), 1);
    EXPECT_EQ(QApplication::focusWidget(), field);
    QTest::keyClicks(QApplication::focusWidget(), u"again"_s);
    // The draft is just the new word, which shows that sending emptied it and that the field took
    // the next keys without another click.
    EXPECT_EQ(chatStore->messageDraft(), u"again"_s);
}

// A message typed and sent from the composer reaches the other side's device, and its answer shows in
// the open chat after the next tick.
TEST_F(ChatView, SentFromTheComposerAndAnsweredAfterTheNextTick) {
    chatStore->tab.set(u"messages"_s);
    makeView(false).show();
    settle();
    child<QPushButton>(u"chat%1"_s.arg(anna))->click();
    ASSERT_TRUE(idle());
    auto* field = child<FittedTextEdit>(u"chatMessageDraft"_s);
    field->setFocus();
    QTest::keyClicks(field, u"hello Anna"_s);
    settle();
    child<QPushButton>(u"chatSend"_s)->click();
    ASSERT_TRUE(idle());
    const QList<FakeChatServer::Message> stored = chat.messages(anna);
    ASSERT_EQ(stored.size(), 1);
    // Reads the stored message with the other side's device, so the check covers what the
    // recipient gets and not only that something was stored. A message that cannot be read becomes
    // an empty array and fails.
    EXPECT_EQ(annaPhone.read(stored.first()).value_or(QByteArray()).contains("hello Anna"), true);
    EXPECT_EQ(chatStore->messageDraft(), u""_s);

    annaPhone.say(anna, textPayload(u"hi back"_s));
    // Runs queued events only. Virtual time stands still, so the poll is not due and the answer
    // must not be in the list yet.
    settle();
    EXPECT_EQ(view->messenger().messageList().count(), 1) << "nothing shows before the tick";
    seams.scheduler.advance(5s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->messenger().messageList().count() == 2; }, 5000));
    settle();
    QWidget* answer = view->messenger().messageList().rowWidget(1);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->findChild<OutsideTextLabel*>(u"messageText"_s)->toPlainText(), u"hi back"_s);
}

// The profile's message button opens the direct chat; Return in the search field searches nothing.
TEST_F(ChatView, ProfileMessageOpensTheChatAndReturnInSearchDoesNothing) {
    chat.feed().addProfile(502, u"Анна"_s, u"anna"_s);
    makeView(false).show();
    QCoro::waitFor(chatStore->openProfile(502));
    settle();
    auto* message = child<QPushButton>(u"profileMessage"_s);
    ASSERT_TRUE(message->isVisible());
    message->click();
    ASSERT_TRUE(idle());
    EXPECT_EQ(chatStore->tab(), u"messages"_s);
    // The button leads to the chat already known as anna, so no second chat with the same person
    // is opened.
    EXPECT_EQ(chatStore->selectedChat(), anna);
    EXPECT_TRUE(child<ChatMessengerPane>(u"chatMessenger"_s)->isVisible());

    QCoro::waitFor(chatStore->navigate(u"search"_s));
    settle();
    // Cleared after the navigation, so that requests made by changing the tab do not count against
    // the Return key.
    chat.http.clearLog();
    auto* search = child<QLineEdit>(u"chatSearch"_s);
    search->setFocus();
    QTest::keyClicks(search, u"cats"_s);
    QTest::keyClick(search, Qt::Key_Return);
    settle();
    // The typed text does reach the store, and only the find button turns it into a request,
    // exactly one.
    EXPECT_EQ(chatStore->search(), u"cats"_s);
    EXPECT_EQ(chatLog(), QStringList());
    child<QPushButton>(u"chatFind"_s)->click();
    ASSERT_TRUE(idle());
    EXPECT_EQ(chatRequests(u"/api/social/feed"_s).size(), 1);
}

// Each screen at both sizes, with no text cut short and every control named.
TEST_F(ChatView, Pictures) {
    const QString photo = mediaId(7), banner = mediaId(8);
    chat.addMedia(photo, png({640, 480}, QColor(90, 140, 200)));
    chat.addMedia(banner, png({1600, 300}, QColor(200, 120, 80)));
    QJsonObject quoted = post(20, 502, u"Сегодня в парке было очень красиво"_s).value;
    QJsonObject withQuote =
        post(21, 502, u"Согласна! Вот фотографии с прогулки."_s, {media(photo), media(banner)}).value;
    withQuote.insert(u"quoted_post"_s, quoted);
    withQuote.insert(u"is_likes"_s, true);
    // The shared helper would name this author Анна, so the author object is replaced. The body
    // holds an ampersand and tags, which the picture should show as plain characters.
    QJsonObject own = post(22, chatUser, u"Моя первая публикация & <b>не разметка</b>"_s).value;
    own.insert(u"author"_s, QJsonObject{{"id", chatUser}, {"display_name", u"Я"_s}, {"nick", u"me"_s}});
    const QList<ChatRow> feed{{22, own}, {21, withQuote}, post(23, 503, u"Кто идёт на концерт в субботу?"_s)};
    chatStore->posts.set(feed);
    annaPhone.say(anna, textPayload(u"Привет! Как дела?"_s));
    open(anna);
    QCoro::waitFor(chatStore->send()); // nothing to send yet: an empty draft
    chatStore->messageDraft.set(u"Отлично, спасибо!"_s);
    QCoro::waitFor(chatStore->send());
    annaPhone.say(anna, {{"type", "file"}, {"name", u"отчёт R&D.pdf"_s}, {"id", "f"}, {"key", "k"}});
    // Handed to the server directly instead of through annaPhone, so the conversation also holds a
    // message that did not come from that device's own sending.
    chat.deliver(anna,
                 FakeChatServer::Message{0, 502, u"anna-phone"_s, {}, u"p"_s, u"bm90IGpzb24="_s, {}, 0});
    QCoro::waitFor(chatStore->loadMessages());
    // Keeps the loaded messages, because the messenger is pictured first with no chat and these
    // rows are put back afterwards.
    const QList<ChatRow> messages = chatStore->messages();
    ASSERT_GE(messages.size(), 3);

    makeView(false);
    // Draws the current state at both window sizes under a name such as chat-feed-1080 and checks
    // each for cut texts, unnamed controls and labels that are not plain. A failed ASSERT in here
    // leaves only this lambda, and the test goes on with the next picture.
    const auto picture = [&](const QString& name) {
        for (const QSize size : {QSize(1080, 700), QSize(900, 600)}) {
            SCOPED_TRACE((name + u" "_s + QString::number(size.width())).toStdString());
            view->resize(size);
            settle();
            // Some layouts finish only after a short delay, so events are run again after the
            // pause and before the picture is taken.
            QTest::qWait(30);
            settle();
            ASSERT_FALSE(
                ScreenshotCheck::save(*view, u"chat-%1-%2"_s.arg(name).arg(size.width()), size).isEmpty());
            EXPECT_EQ(ScreenshotCheck::tightTexts(*view), QStringList());
            EXPECT_EQ(ScreenshotCheck::unnamedControls(*view), QStringList());
            EXPECT_EQ(labelsNotPlain(*view), QStringList());
        }
    };
    // Sets the tab's value instead of calling navigate(), so no load replaces the posts and events
    // that the test has put into the store.
    const auto show = [&](const QString& tab) {
        chatStore->tab.set(tab);
        settle();
    };

    show(u"feed"_s);
    view->show();
    // The quoting post has two images, and the picture is taken only once both have loaded;
    // otherwise it could show placeholders in one run and photos in another.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QList<NativeChatImage*> images = view->findChildren<NativeChatImage*>();
            return images.size() == 2 && images[0]->loaded() && images[1]->loaded();
        },
        5000));
    picture(u"feed"_s);

    chatStore->search.set(u"концерт"_s);
    chatStore->posts.set({feed.last()});
    show(u"search"_s);
    picture(u"search"_s);

    chatStore->posts.set({{22, own}});
    // The profile equals the signed-in user here, which gives the header without buttons. The next
    // picture uses 502 with is_following set, which shows the buttons with the one to unfollow.
    chatStore->profile.set(chatUser);
    chatStore->profileInfo.set({{"display_name", u"Я"_s},
                                {"nick", u"me"_s},
                                {"bio", u"Пишу о городе."_s},
                                {"followers", 12},
                                {"following", 3}});
    show(u"profile"_s);
    picture(u"profile-own"_s);
    chatStore->profile.set(502);
    chatStore->profileInfo.set({{"display_name", u"Анна"_s},
                                {"nick", u"anna"_s},
                                {"bio", u"Фотографирую."_s},
                                {"followers", 120},
                                {"following", 45},
                                {"is_following", true}});
    chatStore->posts.set({{21, withQuote}});
    settle();
    picture(u"profile-other"_s);

    chatStore->posts.set(
        {post(23, 503, u"Кто идёт на концерт в субботу?"_s), post(24, 502, u"Я иду, встретимся у входа."_s)});
    chatStore->draft.set(u"И я!"_s);
    show(u"thread"_s);
    picture(u"thread"_s);

    // One event with a post and one without, the second with an ampersand in the nick, so the
    // picture covers that case of the row's label too.
    chatStore->events.set(
        {{1,
          {{"id", 1},
           {"kind", "like"},
           {"post_id", 21},
           {"actor", QJsonObject{{"id", 502}, {"nick", "anna"}}}}},
         {2, {{"id", 2}, {"kind", "follow"}, {"actor", QJsonObject{{"id", 503}, {"nick", "boris & co"}}}}}});
    show(u"notifications"_s);
    picture(u"notifications"_s);

    const qint64 openChat = chatStore->selectedChat();
    // No open chat gives the messenger with its hint. The id is saved first and set again for the
    // picture with messages.
    chatStore->selectedChat.set(0);
    show(u"messages"_s);
    picture(u"messages-none"_s);
    chatStore->selectedChat.set(openChat);
    chatStore->messages.set(messages);
    settle();
    picture(u"messages"_s);

    chatStore->busy.set(true);
    // A long note on purpose: it has to fit the narrower window of 900 without being cut, next to
    // the busy state.
    chatStore->note.set(u"Не удалось связаться с сервером чата. Проверьте подключение и попробуйте снова."_s);
    show(u"feed"_s);
    picture(u"busy-note"_s);
    chatStore->busy.set(false);
    chatStore->note.set({});

    seams.dialogs.held = true;
    // Answers 0, which is cancel, so the dialog request is recorded but the post is not deleted.
    seams.dialogs.whileOpen = [&] { seams.dialogs.answer({0, {}, {}}); };
    chatStore->selectedForDeletion.set(ChatRow{22, own});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !seams.dialogs.requests.isEmpty(); }, 5000));
    seams.dialogs.held = false;
    // Builds the real dialog from the request the store's choice led to, so the picture and the
    // text check cover what the user would be asked.
    DesktopDialog asked(seams.dialogs.requests.first());
    ASSERT_FALSE(ScreenshotCheck::save(asked, u"chat-delete"_s).isEmpty());
    EXPECT_EQ(ScreenshotCheck::tightTexts(asked), QStringList());
}

} // namespace
