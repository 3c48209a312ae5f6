/*
 * Checks which notes posted by the chat page become local notifications and what those
 * notifications contain. Fixture tests pass a JSON body and a host name through receive() and read
 * the outcome from the fake notification center. The handler fetches the focus through a callback,
 * so a test that depends on it sets focus before calling receive().
 */
#include "ChatNotifyHandler.h"

#include "ExpiryNotice.h"
#include "FakeClock.h"
#include "FakeNotificationCenter.h"
#include "FakeScheduler.h"
#include "FakeUrlOpener.h"
#include "MemoryUserDefaults.h"
#include "PageBridge.h"
#include "Service.h"

#include <QJsonObject>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class ChatNotifyHandlerTest : public ::testing::Test {
protected:
    ChatNotifyHandlerTest() { Service::configure(ServiceOrigins{}); }

    void receive(const QJsonValue& body, const QString& host = u"chat.velmoravpn.ru"_s) {
        handler.didReceive({u"vvpnNotify"_s, host, body});
    }

    FakeNotificationCenter center;
    MemoryUserDefaults defaults;
    FakeClock clock;
    FakeClock timersClock;
    FakeScheduler timers{timersClock};
    FakeUrlOpener urls;
    // Built from the fakes above and used by the handler below, so the declaration order matters:
    // members are constructed top down and destroyed in reverse.
    ExpiryNotice notice{{center, defaults, clock, timers, [] {}, urls}};
    ChatFocus focus;
    ChatNotifyHandler handler{notice, [this] { return focus; }};
};

} // namespace

TEST(ChatNotifySuppressionTest, OnlyAPlainMessageWhileTheUserLooksAtTheChat) {
    struct Case {
        ChatFocus focus;
        QString kind;
        bool suppressed;
    };
    // With all three flags set only the plain message is held back; the last three rows clear one
    // flag each, which is enough to let it through.
    const Case cases[] = {
        {{true, true, true}, u"message"_s, true},   {{true, true, true}, u"call"_s, false},
        {{true, true, true}, u"callend"_s, false},  {{true, true, true}, u"other"_s, false},
        {{false, true, true}, u"message"_s, false}, {{true, false, true}, u"message"_s, false},
        {{true, true, false}, u"message"_s, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChatNotifyHandler::suppressed(c.focus, c.kind), c.suppressed)
            << c.kind.toStdString() << c.focus.applicationActive << c.focus.keyWindowVisible
            << c.focus.chatVisible;
}

TEST_F(ChatNotifyHandlerTest, CallsPassWhileTheChatIsInFrontMessagesDoNot) {
    focus = {true, true, true};
    receive(QJsonObject{{u"kind"_s, u"call"_s}, {u"chat"_s, 5}, {u"video"_s, true}, {u"title"_s, u"Оля"_s}});
    receive(QJsonObject{{u"kind"_s, u"message"_s}});
    // The call alone was added. ASSERT ends the test here on a mismatch, before index 0 is read
    // from a list that may be empty.
    ASSERT_EQ(center.added.size(), 1);
    EXPECT_EQ(center.added[0].identifier, u"chat-call");
    EXPECT_EQ(center.added[0].threadIdentifier, u"chat-5");
    EXPECT_EQ(center.added[0].body, u"🎥 Входящий видеозвонок");
}

TEST_F(ChatNotifyHandlerTest, MissingOrMistypedMembersTakeTheirDefaults) {
    focus = {true, true, false};
    receive(QJsonObject{{u"kind"_s, u"message"_s}});
    // Every member has the wrong JSON type: the string "12" is not parsed into chat 12, and a
    // numeric kind is handled as a plain message.
    receive(QJsonObject{{u"chat"_s, u"12"_s}, {u"title"_s, 7}, {u"body"_s, true}, {u"kind"_s, 3}});
    // 4.5 is no whole number, so the chat becomes 0; "yes" is not a boolean, so the call is
    // announced without video.
    receive(QJsonObject{{u"chat"_s, 4.5}, {u"video"_s, u"yes"_s}, {u"kind"_s, u"call"_s}});
    ASSERT_EQ(center.added.size(), 3);
    for (const LocalNotification& n : center.added)
        EXPECT_EQ(n.userInfo, (QVariantMap{{u"chat"_s, qint64(0)}, {u"scope"_s, QString()}}));
    EXPECT_EQ(center.added[0].title, u"VelmoraChat");
    EXPECT_EQ(center.added[0].body, u"Новое сообщение");
    EXPECT_TRUE(center.added[0].identifier.startsWith(u"chat-0-"));
    EXPECT_EQ(center.added[1].title, u"VelmoraChat");
    EXPECT_EQ(center.added[1].body, u"Новое сообщение");
    EXPECT_EQ(center.added[2].body, u"📞 Входящий звонок");
}

TEST_F(ChatNotifyHandlerTest, OtherHostsAndNonObjectsAreDropped) {
    // The host must match exactly: the parent domain, another letter case and an empty host are
    // all refused.
    receive(QJsonObject{{u"title"_s, u"x"_s}}, u"velmoravpn.ru"_s);
    receive(QJsonObject{{u"title"_s, u"x"_s}}, u"CHAT.velmoravpn.ru"_s);
    receive(QJsonObject{{u"title"_s, u"x"_s}}, QString());
    receive(u"just text"_s);
    receive(QJsonValue());
    EXPECT_TRUE(center.added.isEmpty());
}
