// The demo end to end: the demo portal program and the application's whole start against it, offscreen.
#include "AppMain.h"
#include "ChatMessengerPane.h"
#include "DemoAccount.h"
#include "DemoCabinet.h"
#include "DemoChat.h"
#include "DemoLog.h"
#include "FakeUrlOpener.h"
#include "FittedTextEdit.h"
#include "HubWebView.h"
#include "MainWindow.h"
#include "NativeAccountStore.h"
#include "NativeChatView.h"
#include "OutsideTextLabel.h"
#include "RowListView.h"
#include "ScratchProfile.h"
#include "ScreenshotCheck.h"
#include "SecureTransport.h"
#include "Service.h"
#include "VelmoraModel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QInputMethodEvent>
#include <QLabel>
#include <QMenu>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// The demo portal program, read line by line from its output.
class PortalProcess {
public:
    explicit PortalProcess(const std::string& originsPath) {
        int out[2];
        if (::pipe(out) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::close(out[0]);
            ::close(out[1]);
            ::execl(VELMORA_DEMO_PORTAL, VELMORA_DEMO_PORTAL, "--origins", originsPath.c_str(), nullptr);
            ::_exit(127);
        }
        ::close(out[1]);
        output_ = ::fdopen(out[0], "r");
    }
    ~PortalProcess() { stop(); }

    std::string line() {
        char buffer[4096];
        if (!output_ || !std::fgets(buffer, sizeof buffer, output_))
            return {};
        std::string text(buffer);
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        return text;
    }
    // Stops the program and returns what it printed since the last line read.
    std::string stop() {
        std::string rest;
        if (pid_ > 0) {
            // A request's line is written before its reply goes out, so the log is whole already.
            ::kill(pid_, SIGTERM);
            for (std::string l = line(); !l.empty(); l = line())
                rest += l + '\n';
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
        if (output_)
            std::fclose(output_);
        output_ = nullptr;
        return rest;
    }

private:
    pid_t pid_ = -1;
    FILE* output_ = nullptr;
};

// What the test saw inside the application.
struct Seen {
    bool signedIn = false;
    QString accountName;
    QList<qint64> subscriptions;
    bool hasRouter = false;
    qsizetype servers = 0;
    bool cloudFigures = false;
    QString screenshot;
    bool originsOnLoopback = false;
};

bool allOnLoopback(const ServiceOrigins& o) {
    return isLoopbackHost(o.portal.host()) && isLoopbackHost(o.chat.host()) &&
           isLoopbackHost(o.oldPortalHost) && isLoopbackHost(o.vpnServerHost) &&
           isLoopbackHost(o.connectivityCheck.host()) && isLoopbackHost(o.searchCheck.host()) &&
           isLoopbackHost(o.botApiCheck.host());
}

// The cloud card shows the account's figures rather than its teaser.
bool cloudFiguresShown(const QWidget& window) {
    const auto* figures = window.findChild<QWidget*>(QStringLiteral("cloudFigures"));
    return figures && figures->isVisibleTo(&window);
}

// A page the window opens, and the title of the sample the demo portal serves there.
struct Page {
    QString path;
    QString title;
};

// The pages that the sidebar's rows and the home page's cards open: in the window's web view or, handed
// to the browser, in the opener's list.
struct Walk {
    QString filmsTitle; // the web view's, as the engine shows it
    QString filmsScreenshot;
    QList<QUrl> opened;
    QStringList failed; // the controls the window did not show, the pages that never came
};

void click(QWidget& window, const QString& name, QStringList& failed) {
    auto* control = window.findChild<QAbstractButton*>(name);
    if (!control) {
        failed << name;
        return;
    }
    control->click();
    QTest::qWait(150); // the calls a tab starts go out meanwhile
}

// The title of the page at `path` in the window's web view, once it has loaded.
QString webTitle(const QWidget& window, const QString& path) {
    for (const HubWebView* view : window.findChildren<HubWebView*>())
        if (const std::optional<QUrl> shown = view->currentUrl();
            shown && shown->path() == path && !view->isLoading())
            return view->title();
    return {};
}

// Every row of the sidebar, the cloud's sections among them, then every card of the home page, each
// chosen from home; the legal documents card's menu item by item. The browser's pages are fetched as the
// browser would.
void walkEveryPage(QWidget& window, FakeUrlOpener& browser, Walk& walk) {
    for (int row = 1; row <= 8; ++row) {
        click(window, QStringLiteral("sideTab%1").arg(row), walk.failed);
        if (row == 2)
            for (const char* section : {"photos", "albums", "files", "storage"})
                click(window, QStringLiteral("cloudSection.") + section, walk.failed);
        if (row == 5) { // the films
            if (!QTest::qWaitFor([&] { return !webTitle(window, QStringLiteral("/kino")).isEmpty(); },
                                 15'000))
                walk.failed << QStringLiteral("the films page in the web view");
            walk.filmsTitle = webTitle(window, QStringLiteral("/kino"));
            walk.filmsScreenshot = ScreenshotCheck::save(window, QStringLiteral("DemoFilmsPage"));
        }
    }

    for (const int card : {2, 3, 4, 1, 6, 7, 8, 9, 5}) {
        click(window, QStringLiteral("sideTab1"), walk.failed);
        const qsizetype opened = browser.opened.size();
        click(window, QStringLiteral("serviceCard%1").arg(card), walk.failed);
        if ((card == 7 || card == 9) &&
            !QTest::qWaitFor([&] { return browser.opened.size() > opened; }, 5'000))
            walk.failed << QStringLiteral("the page of card %1").arg(card);
    }
    click(window, QStringLiteral("sideTab1"), walk.failed);
    click(window, QStringLiteral("serviceCard10"), walk.failed);
    if (auto* documents = window.findChild<QAbstractButton*>(QStringLiteral("serviceCard10"))) {
        QMenu* menu = documents->findChild<QMenu*>();
        if (menu) {
            for (QAction* item : menu->actions())
                if (!item->isSeparator())
                    item->trigger();
            menu->close();
        } else {
            walk.failed << QStringLiteral("legal documents menu");
        }
    }
    walk.opened = browser.opened;

    QNetworkAccessManager network;
    for (const QUrl& url : walk.opened) {
        QNetworkRequest request(url);
        request.setRawHeader("Accept", "text/html");
        QNetworkReply* reply = network.get(request);
        if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, 5'000))
            walk.failed << url.toString();
        reply->deleteLater();
    }
}

// What the messenger showed: the open chat's messages once the account had written to the sample
// person, the steps that never came, and the chat's note.
struct Conversation {
    QStringList messages;
    QStringList failed;
    QString note;
    QString screenshot;
};

// The texts of the open chat's messages, as its list shows them.
QStringList shownMessages(const NativeChatView& view) {
    QStringList texts;
    const RowListView& list = view.messenger().messageList();
    for (qsizetype row = 0; row < list.count(); ++row)
        if (const QWidget* widget = list.rowWidget(row))
            if (const auto* text = widget->findChild<OutsideTextLabel*>(QStringLiteral("messageText")))
                texts << text->fullText();
    return texts;
}

// The chat tab's "Сообщения", the chat with the sample person, a message typed and sent there, and its
// answer, all through the window's controls.
void converse(QWidget& window, Conversation& talk) {
    click(window, QStringLiteral("sideTab3"), talk.failed);
    auto* view = window.findChild<NativeChatView*>();
    auto* messages = view ? view->findChild<QAbstractButton*>(QStringLiteral("chatTab_messages")) : nullptr;
    if (!messages) {
        talk.failed << QStringLiteral("the chat view");
        return;
    }
    // The tabs wait while the feed loads. The store is asked too: a tab drawn before the load began still
    // looks enabled until the window redraws, and a click then would be dropped as made while busy.
    if (!QTest::qWaitFor([view, messages] { return !view->store().busy() && messages->isEnabled(); }, 15'000))
        talk.failed << QStringLiteral("the messages tab");
    messages->click();
    QAbstractButton* chat = nullptr;
    const auto found = [&] {
        for (auto* row : view->messenger().findChildren<QAbstractButton*>())
            if (row->property("chatRow").toBool() && row->accessibleName() == DemoChat::friendName)
                chat = row;
        return chat != nullptr;
    };
    const auto settled = [&](qsizetype count) {
        return QTest::qWaitFor([&] { return shownMessages(*view).size() == count; }, 20'000);
    };
    if (!QTest::qWaitFor(found, 15'000)) {
        talk.failed << QStringLiteral("the chat with ") + DemoChat::friendName;
    } else {
        chat->click();
        if (!settled(1))
            talk.failed << QStringLiteral("the greeting");
        auto* draft = view->findChild<FittedTextEdit*>(QStringLiteral("chatMessageDraft"));
        auto* send = view->findChild<QAbstractButton*>(QStringLiteral("chatSend"));
        if (draft && send) {
            // Typed as a Russian keyboard's input method hands in its text.
            draft->setFocus();
            QInputMethodEvent typed;
            typed.setCommitString(QStringLiteral("Как дела?"));
            QApplication::sendEvent(draft, &typed);
            if (!QTest::qWaitFor([send] { return send->isEnabled(); }, 5'000))
                talk.failed << QStringLiteral("the send button");
            send->click();
            if (!settled(3))
                talk.failed << QStringLiteral("the answer");
        } else {
            talk.failed << QStringLiteral("the composer");
        }
    }
    talk.messages = shownMessages(*view);
    talk.note = view->store().note();
    talk.screenshot = ScreenshotCheck::save(window, QStringLiteral("DemoMessenger"));
}

// What a cabinet store over the signed-in model made of the demo's answers: each field or step that
// came out empty or failed, and the notes the store showed.
struct Cabinet {
    QStringList failed;
    QStringList notes;
};

// Runs one store operation to its end; a step that never ends, or ends without `done`, counts as failed.
void step(NativeAccountStore& store, Cabinet& cabinet, const QString& name, QCoro::Task<> task,
          const std::function<bool()>& done) {
    if (!QTest::qWaitFor([&] { return task.isReady(); }, 10'000) || !done())
        cabinet.failed << name;
    if (!store.note().isEmpty() && !cabinet.notes.contains(store.note()))
        cabinet.notes << store.note();
}

// Every request of the cabinet against the demo: each section's load, the thread and its older page, the
// security events, and each purchase, switch, session end, confirmation and support message.
void driveCabinet(VelmoraModel& model, const FakeUrlOpener& browser, Cabinet& cabinet) {
    NativeAccountStore store(model);
    const auto load = [&](const QString& section, const std::function<bool()>& filled) {
        store.section.set(section);
        step(store, cabinet, u"load "_s + section, store.load(), filled);
    };
    load(u"account"_s, [&] {
        return !store.subscriptions().isEmpty() && !store.payments().isEmpty() && !store.offers().isEmpty();
    });
    load(u"protect"_s, [&] { return !store.protection().isEmpty() && !store.prices().isEmpty(); });
    load(u"traffic"_s, [&] { return !store.traffic().isEmpty(); });
    load(u"sessions"_s, [&] { return store.sessions().size() > 1; });
    load(u"support"_s, [&] { return !store.supportTickets().isEmpty(); });
    step(store, cabinet, u"thread"_s, store.openSupport(DemoCabinet::pagedTicket), [&] {
        return !store.supportMessages().isEmpty() && store.supportBefore() == DemoCabinet::olderPage &&
               !store.supportTitle().isEmpty();
    });
    const qsizetype latest = store.supportMessages().size();
    step(store, cabinet, u"older messages"_s, store.olderSupport(),
         [&] { return store.supportMessages().size() > latest && store.supportBefore() == 0; });
    store.replyDraft.set(u"Проверила: всё работает."_s);
    step(store, cabinet, u"reply"_s, store.replySupport(), [&] { return store.replyDraft().isEmpty(); });
    step(store, cabinet, u"ticket list"_s, store.openSupport(0), [&] { return store.supportTicket() == 0; });
    store.message.set(u"Не открывается приложение банка."_s);
    step(store, cabinet, u"new ticket"_s, store.sendSupport(), [&] { return store.message().isEmpty(); });

    step(store, cabinet, u"security events"_s, store.checkLoginEvents(), [&] {
        return std::any_of(store.loginEvents().begin(), store.loginEvents().end(), [](const auto& e) {
            return e.value.value(u"current") != QJsonValue(true) &&
                   e.value.value(u"seen") != QJsonValue(true);
        });
    });
    const NativeAccountStore::LoginSession event = store.loginEvents().value(1);
    step(store, cabinet, u"confirm sign-in"_s, store.readLoginEvent(event),
         [&] { return !store.loginEvents().contains(event); });
    const NativeAccountStore::LoginSession other = store.sessions().value(1);
    step(store, cabinet, u"end session"_s, store.endSession(other),
         [&] { return !store.sessions().isEmpty() && !store.sessions().contains(other); });

    // A new subscription, an extension and a protection option, each priced and paid: the payment page
    // opens.
    const auto buy = [&](const QString& name, const std::function<void()>& prepare) {
        prepare();
        if (!store.purchase()) {
            cabinet.failed << name + u" priced"_s;
            return;
        }
        const NativeAccountStore::Purchase order = *store.purchase();
        store.purchase.set(std::nullopt);
        const qsizetype opened = browser.opened.size();
        step(store, cabinet, name + u" paid"_s, store.pay(order),
             [&] { return browser.opened.size() == opened + 1; });
    };
    buy(u"new subscription"_s, [&] {
        store.selectedSubscription.set(0);
        store.days.set(30);
        step(store, cabinet, u"new subscription quote"_s, store.quote(), [] { return true; });
    });
    buy(u"extension"_s, [&] {
        store.selectedSubscription.set(DemoAccount::ownSubscription);
        store.days.set(90);
        step(store, cabinet, u"extension quote"_s, store.quote(), [] { return true; });
    });
    store.section.set(u"protect"_s);
    buy(u"security"_s, [&] { store.prepareProtection(store.protection().value(1), u"s"_s); });
    step(store, cabinet, u"protection switch"_s, store.toggle(store.protection().value(0)),
         [&] { return !store.protection().isEmpty(); });
}

} // namespace

TEST(DemoRunTest, SignsInToTheSampleAccountAndServesEveryPageTheWindowOpens) {
    const ScratchProfile scratch("velmora-demo",
                                 [](const char* name, const char* value) { qputenv(name, value); });
    const std::filesystem::path& profile = scratch.root;

    PortalProcess portal((profile / "config/VelmoraHub/origins.json").string());
    const std::string originLine = portal.line();
    const std::string loginLine = portal.line();
    ASSERT_EQ(originLine.rfind("origin http://127.0.0.1:", 0), 0u) << originLine;
    ASSERT_EQ(loginLine.rfind("login velmoravpn://login/", 0), 0u) << loginLine;
    const std::string origin = originLine.substr(7);
    std::string link = loginLine.substr(6);

    Seen seen;
    Walk walk;
    Cabinet cabinet;
    Conversation talk;
    FakeUrlOpener browser;
    AppStart start;
    start.urls = &browser;
    start.firstPainted = [&seen, &walk, &cabinet, &talk, &browser](VelmoraModel& model, MainWindow& window) {
        seen.originsOnLoopback = allOnLoopback(Service::origins());
        auto* poll = new QTimer(&window);
        auto* deadline = new QTimer(&window);
        const auto finish = [&seen, &walk, &cabinet, &talk, &browser, &model, &window] {
            seen.accountName = model.accountName();
            for (const VPNSubscription& s : model.subscriptions())
                seen.subscriptions.append(s.id);
            seen.hasRouter = model.hasRouter();
            seen.servers = model.nodes().size();
            seen.signedIn = model.isAuthenticated();
            seen.cloudFigures = cloudFiguresShown(window);
            seen.screenshot = ScreenshotCheck::save(window, QStringLiteral("DemoSignedInWindow"));
            if (seen.signedIn) {
                walkEveryPage(window, browser, walk);
                driveCabinet(model, browser, cabinet);
                converse(window, talk);
            }
            QApplication::quit();
        };
        QObject::connect(poll, &QTimer::timeout, &window, [&model, &window, finish, poll, deadline] {
            if (model.accountName() == DemoAccount::accountName && model.nodes().size() == 6 &&
                !model.isLoadingServers() && !model.activationBusy() && cloudFiguresShown(window)) {
                poll->stop();
                deadline->stop();
                finish();
            }
        });
        QObject::connect(deadline, &QTimer::timeout, &window, [finish, poll] {
            poll->stop();
            finish();
        });
        deadline->setSingleShot(true);
        poll->start(50);
        deadline->start(30'000);
    };
    std::string program = "VelmoraHub";
    char* argv[] = {program.data(), link.data(), nullptr};
    EXPECT_EQ(runVelmoraHub(2, argv, start), 0);
    const QString log = QString::fromStdString(portal.stop());

    EXPECT_TRUE(seen.signedIn);
    EXPECT_EQ(seen.accountName, DemoAccount::accountName);
    // The router subscription is kept out of the list and marks the account as having one.
    EXPECT_EQ(seen.subscriptions,
              (QList<qint64>{DemoAccount::ownSubscription, DemoAccount::sharedSubscription}));
    EXPECT_TRUE(seen.hasRouter);
    EXPECT_EQ(seen.servers, 6);
    EXPECT_TRUE(seen.cloudFigures);
    EXPECT_FALSE(seen.screenshot.isEmpty());
    EXPECT_TRUE(seen.originsOnLoopback);

    // The launch requests, each in the portal's log; every request the log holds reached the portal.
    const QString base = QString::fromStdString(origin);
    for (const QString& path :
         {FakePortal::configPath, QString::fromStdString(link).replace("velmoravpn://login", "/login"),
          FakePortal::overviewPath, FakePortal::activationPath(DemoAccount::ownSubscription),
          FakePortal::linkPath(DemoAccount::ownSubscription)})
        EXPECT_TRUE(log.contains(QStringLiteral("request GET ") + base + path)) << path.toStdString() << "\n"
                                                                                << log.toStdString();
    const QStringList lines = log.split(u'\n', Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        EXPECT_TRUE(line.startsWith(QStringLiteral("request ")) &&
                    QUrl(line.section(u' ', 2, 2)).host() == QStringLiteral("127.0.0.1"))
            << line.toStdString();
        // Whatever the window asked for, the demo had an answer.
        EXPECT_FALSE(line.endsWith(DemoLog::unanswered)) << line.toStdString();
    }

    // The cabinet got every section filled, and each of its requests an answer.
    EXPECT_TRUE(cabinet.failed.isEmpty()) << cabinet.failed.join(u", ").toStdString() << "\n"
                                          << cabinet.notes.join(u"\n").toStdString();
    const qint64 ticket = DemoCabinet::pagedTicket;
    const qint64 own = DemoAccount::ownSubscription;
    for (const QString& path :
         {FakeCabinet::overviewPath, FakeCabinet::plansPath, FakeCabinet::orderPath,
          FakeCabinet::quotePath(own), FakeCabinet::extendPath(own), FakeCabinet::protectPath,
          FakeCabinet::buyPath, FakeCabinet::togglePath, FakeCabinet::trafficPath, FakeCabinet::sessionsPath,
          FakeCabinet::endPath, FakeCabinet::eventsPath, FakeCabinet::readPath, FakeCabinet::ticketsPath,
          FakeCabinet::ticketPath(ticket), FakeCabinet::replyPath(ticket), FakeCabinet::newTicketPath}) {
        const bool answered = std::any_of(lines.begin(), lines.end(), [&](const QString& line) {
            return QUrl(line.section(u' ', 2, 2)).path() == path && line.section(u' ', 3, 3) == u"200";
        });
        EXPECT_TRUE(answered) << path.toStdString();
    }

    // The AI tab's chat asked for its requests left and its chats, and got them.
    for (const QString& path : {FakeAI::mePath, FakeAI::chatsPath}) {
        const bool answered = std::any_of(lines.begin(), lines.end(), [&](const QString& line) {
            return QUrl(line.section(u' ', 2, 2)).path() == path && line.section(u' ', 3, 3) == u"200";
        });
        EXPECT_TRUE(answered) << path.toStdString();
    }

    // The messenger signed in as the demo's chat user: the sample person greeted the account and
    // answered what it sent.
    EXPECT_TRUE(talk.failed.isEmpty()) << talk.failed.join(u", ").toStdString() << "\n"
                                       << talk.note.toStdString();
    EXPECT_EQ(talk.note.toStdString(), "");
    EXPECT_TRUE(talk.messages.value(0).startsWith(u"Привет! Это Борис."_s))
        << talk.messages.join(u"\n").toStdString();
    EXPECT_EQ(talk.messages.mid(1).join(u"\n").toStdString(), "Как дела?\nПолучил, спасибо!");
    EXPECT_FALSE(talk.screenshot.isEmpty());

    // Each page the window opened got its sample, titled as the page.
    EXPECT_TRUE(walk.failed.isEmpty()) << walk.failed.join(u", ").toStdString();
    EXPECT_EQ(walk.filmsTitle.toStdString(), "VelmoraКино");
    EXPECT_FALSE(walk.filmsScreenshot.isEmpty());
    const QList<Page> pages{
        {QStringLiteral("/cabinet"), QStringLiteral("Кабинет")},
        {QStringLiteral("/kino"), QStringLiteral("VelmoraКино")},
        {QStringLiteral("/protect/enter"), QStringLiteral("Подключение другого устройства")},
        {QStringLiteral("/protect/enter"), QStringLiteral("Маршруты роутера Keenetic")},
        {QStringLiteral("/privacy"), QStringLiteral("Политика конфиденциальности")},
        {QStringLiteral("/soglasie"), QStringLiteral("Согласие на обработку персональных данных")},
        {QStringLiteral("/offer"), QStringLiteral("Оферта")},
        {QStringLiteral("/refund"), QStringLiteral("Возврат и отмена")},
        {QStringLiteral("/account"), QStringLiteral("Личный кабинет")},
    };
    for (const Page& page : pages) {
        const bool served = std::any_of(lines.begin(), lines.end(), [&](const QString& line) {
            return QUrl(line.section(u' ', 2, 2)).path() == page.path && line.section(u' ', 3, 3) == "200" &&
                   line.endsWith(DemoLog::pageMark(page.title));
        });
        EXPECT_TRUE(served) << page.path.toStdString() << " " << page.title.toStdString();
    }
    // The browser got only the portal's own pages: the two protection pages and the five documents.
    EXPECT_EQ(walk.opened.size(), 7);
    for (const QUrl& url : walk.opened)
        EXPECT_EQ(url.toString(QUrl::RemovePath | QUrl::RemoveQuery), base) << url.toString().toStdString();
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
