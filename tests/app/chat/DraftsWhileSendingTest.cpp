// The typed fields that stay editable while their text is sent: the chat's message and post, the support
// reply and new ticket, and the AI memory. A success empties the field only when it still holds what was
// sent.
#include "ChatRoomFixture.h"
#include "FakeAI.h"
#include "FakeCabinet.h"
#include "NativeAIExtrasStore.h"
#include "NativeAccountStore.h"

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// The chat room, with the portal's cabinet and AI routes beside the chat's sign-in on the one fake portal.
class DraftsWhileSendingTest : public ChatRoomFixture {
protected:
    void SetUp() override {
        // The cabinet's overview has no user id, which the chat's sign-in needs.
        cabinet.answer(
            FakeCabinet::overviewPath,
            QJsonObject{{"ok", true}, {"user", QJsonObject{{"id", portalUser}, {"name", "Test"}}}});
        ChatRoomFixture::SetUp();
    }
    void TearDown() override {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !accountStore.busy() && !extras.busy(); }, 5000));
        EXPECT_EQ(cabinet.violations(), QStringList());
        EXPECT_EQ(ai.violations(), QStringList());
        ChatRoomFixture::TearDown();
    }

    FakeCabinet cabinet{portal};
    FakeAI ai{portal};
    NativeAccountStore accountStore{model};
    NativeAIExtrasStore extras{model, AIServices{seams.urls, files, seams.dialogs}};
};

TEST_F(DraftsWhileSendingTest, ASuccessKeepsWhatWasTypedDuringTheRequest) {
    struct Field {
        const char* name;
        FakeHttpServer& server;
        QString path; // held until the field was typed into
        std::function<void()> prepare;
        std::function<Published<QString>&()> draft;
        std::function<QCoro::Task<>()> send;
        std::function<QList<QJsonObject>()> bodies; // what reached the server
        QString sentKey;                            // the member of a body that carries the text
    };
    const QString messages = u"/api/chats/%1/messages"_s.arg(anna);
    const QString posts = u"/api/social/posts"_s;
    const auto chatBodies = [this](const QString& path) {
        QList<QJsonObject> found;
        for (const FakeRequest& r : chat.http.requests(path))
            if (r.method == "POST")
                found.append(QJsonDocument::fromJson(r.body).object());
        return found;
    };
    const Field fields[] = {
        {"message", chat.http, messages, [&] { open(anna); }, [&]() -> auto& {return chatStore->messageDraft;
}
, [&] { return chatStore->send(); },
    [&] {
        QList<QJsonObject> read;
        for (const FakeChatServer::Message& m : chat.messages(anna))
            read.append(QJsonDocument::fromJson(annaPhone.read(m).value_or(QByteArray())).object());
        return read;
    },
    u"text"_s
} // namespace
, {"post", chat.http, posts, [] {}, [&]() -> auto& {return chatStore->draft;
}
, [&] { return chatStore->publish(); }, [&] { return chatBodies(posts); }, u"body"_s
}
, {"support reply", portal.server, FakeCabinet::replyPath(5),
   [&] { QCoro::waitFor(accountStore.openSupport(5)); }, [&]() -> auto& {return accountStore.replyDraft;
}
, [&] { return accountStore.replySupport(); }, [&] { return cabinet.bodies(FakeCabinet::replyPath(5)); },
    u"message"_s
}
, {"new ticket", portal.server, FakeCabinet::newTicketPath,
   [] {}, [&]() -> auto& {return accountStore.message;
}
, [&] { return accountStore.sendSupport(); }, [&] { return cabinet.bodies(FakeCabinet::newTicketPath); },
    u"message"_s
}
, {"AI memory", portal.server, FakeAI::memoriesPath, [] {}, [&]() -> auto& {return extras.draft;
}
, [&] { return extras.add(); },
    [&] {
        QList<QJsonObject> posted;
        for (const FakeRequest& r : portal.server.requests(FakeAI::memoriesPath))
            if (r.method == "POST")
                posted.append(QJsonDocument::fromJson(r.body).object());
        return posted;
    },
    u"content"_s
}
,
}
;
const struct {
    const char* what;
    QString typed; // the field while the request runs; none: left alone
    QString afterwards;
} edits[] = {
    {"left alone", {}, u""_s},
    {"typed on", u"  Привет, мир second thought"_s, u"  Привет, мир second thought"_s},
    {"emptied and typed anew", u"другое"_s, u"другое"_s},
    {"only blanks added", u"  Привет, мир \n\n"_s, u""_s},
};
for (const Field& f : fields) {
    f.prepare();
    for (const auto& e : edits) {
        SCOPED_TRACE(std::string(f.name) + ", " + e.what);
        const qsizetype before = f.bodies().size();
        f.draft().set(u"  Привет, мир \n"_s);
        f.server.hold(f.path);
        QCoro::Task<> sending = f.send();
        ASSERT_TRUE(QTest::qWaitFor([&] { return f.server.held(f.path) == 1; }, 5000));
        if (!e.typed.isEmpty())
            f.draft().set(e.typed);
        f.server.release(f.path);
        QCoro::waitFor(std::move(sending));

        const QList<QJsonObject> bodies = f.bodies();
        ASSERT_EQ(bodies.size(), before + 1);
        EXPECT_EQ(bodies.last().value(f.sentKey).toString(), u"Привет, мир"_s);
        EXPECT_EQ(f.draft()(), e.afterwards);
    }
}
}

// A chat left during its send keeps what was typed there before leaving, and loses only what was sent.
TEST_F(DraftsWhileSendingTest, AChatLeftDuringItsSendKeepsWhatWasTypedThere) {
    const QString path = u"/api/chats/%1/messages"_s.arg(anna);
    for (const bool typed : {false, true}) {
        SCOPED_TRACE(typed);
        open(anna);
        chatStore->messageDraft.set(u"для Анны"_s);
        QCoro::Task<> sending = held(path, [&] { return chatStore->send(); });
        if (typed)
            chatStore->messageDraft.set(u"для Анны и ещё"_s);
        open(boris);
        release(path, std::move(sending));
        EXPECT_EQ(chatStore->savedDraft(anna), typed ? u"для Анны и ещё"_s : u""_s);
        open(anna);
        EXPECT_EQ(chatStore->messageDraft(), typed ? u"для Анны и ещё"_s : u""_s);
    }
}

} // namespace
