/*
 * Tests how the model loads the portal's settings document and what it derives from it: the update
 * notice, the result line of a check and the page addresses. Loads are limited by a period
 * measured on the virtual clock, and a refused reply must leave the last accepted document in
 * force. The version comparison behind the notice is also tested on its own. The installed version
 * is process-wide state, which the fixture sets and clears again.
 */
#include "ModelHarness.h"
#include "VelmoraModel.h"
#include "VersionCompare.h"

#include <QCoreApplication>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const QString failedText = u"Не удалось проверить обновления. Повторите позже."_s;
const QString currentText = u"Установлена актуальная версия."_s;

using Links = DesktopSettings::Links;

// Links with one of them published.
Links link(std::optional<QString> Links::*member, const QString& value) {
    // The member pointer lets a table row name the one link it publishes; the others stay empty.
    Links links;
    links.*member = value;
    return links;
}

// The default version is newer than the fixture's 1.2.2, so accepting this document always
// produces a notice.
QJsonObject document(const QString& latest = u"1.3.0"_s) {
    return {{"ok", true}, {"latest_version", latest}};
}

class RemoteSettingsTest : public ::testing::Test, public ModelHarness {
protected:
    RemoteSettingsTest() {
        // The session cookie is there to be left out: the fake refuses a settings request carrying it.
        store(sessionCookie());
        QCoreApplication::setApplicationVersion(u"1.2.2"_s);
    }
    ~RemoteSettingsTest() override { QCoreApplication::setApplicationVersion({}); }

    // Loads and waits for the result line; false when no load ran.
    bool load(bool force) {
        // A line left by an earlier load would end the wait below at once, so it is cleared first.
        // A load held back by the period writes no line, and the wait then runs its full 5 s and
        // gives false.
        model.updateCheckStatus.set({});
        model.loadRemoteSettings(force);
        return QTest::qWaitFor([&] { return !model.updateCheckStatus().isEmpty(); }, 5000);
    }
    qsizetype sent() const { return portal.server.requests(FakePortal::configPath).size(); }
};

} // namespace

TEST_F(RemoteSettingsTest, UnforcedLoadsWaitOutTheirPeriodAndForcedOnesRestartIt) {
    portal.answerConfig(document());
    ASSERT_TRUE(load(false));
    EXPECT_EQ(sent(), 1);
    clock.advance(299);
    // Called directly, because load() would wait 5 s for a result line that is not expected here.
    model.loadRemoteSettings(false);
    clock.advance(1);
    ASSERT_TRUE(load(false));
    EXPECT_EQ(sent(), 2) << "299 s after a load nothing is sent, 300 s after it one request";

    // 100 s into the period an unforced load would be held back; the forced one goes out anyway.
    clock.advance(100);
    ASSERT_TRUE(load(true));
    EXPECT_EQ(sent(), 3);
    // This is 399 s after the last unforced load but only 299 s after the forced one. The call is
    // held back only if the forced load restarted the period.
    clock.advance(299);
    model.loadRemoteSettings(false);
    clock.advance(1);
    ASSERT_TRUE(load(false));
    EXPECT_EQ(sent(), 4) << "the forced load started a new period";
}

TEST_F(RemoteSettingsTest, ARefusedReplyKeepsTheDocumentAndTheNotice) {
    FakeHttpServer elsewhere;
    elsewhere.route(FakePortal::configPath, FakeResponse::json(document(u"9.0.0"_s)));
    FakeResponse noBody = FakeResponse::json({});
    // Leaves a 200 reply without a single byte of body, which is not the same as an empty JSON
    // object.
    noBody.body.clear();
    struct Case {
        const char* name;
        FakeResponse reply;
    };
    // 203 is a success status too, but only 200 is accepted.
    const Case cases[] = {
        {"200 after a redirect to another host",
         FakeResponse::redirect("http://localhost:" + QByteArray::number(elsewhere.port()) +
                                FakePortal::configPath.toUtf8())},
        {"a status other than 200", FakeResponse::json(document(u"9.0.0"_s), 203)},
        {"no body", noBody},
        {"a document the parser refuses", FakeResponse::json({{"ok", false}, {"latest_version", "9.0.0"}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        portal.answerConfig(document());
        // The load is forced because the clock stands still between the rows; an unforced one
        // would fall into the period of the load before it.
        ASSERT_TRUE(load(true));
        const std::optional<DesktopSettings> accepted = model.remoteSettings();
        ASSERT_TRUE(accepted);
        EXPECT_EQ(model.updateNotice(), u"Доступна новая версия VelmoraHub: 1.3.0");

        portal.answerConfig(c.reply);
        ASSERT_TRUE(load(true));
        EXPECT_EQ(model.updateCheckStatus(), failedText);
        EXPECT_EQ(model.remoteSettings(), accepted);
        EXPECT_EQ(model.updateNotice(), u"Доступна новая версия VelmoraHub: 1.3.0");
    }
    // One request over all the rows shows that the redirect is followed and the reply is judged by
    // the address it finally came from.
    EXPECT_EQ(elsewhere.requests().size(), 1) << "the redirect was followed, and its reply refused";
}

TEST_F(RemoteSettingsTest, NoticeFollowsTheVersionComparison) {
    struct Case {
        QString installed;
        std::optional<QString> latest;
        QString notice;
        QString status;
    };
    // Compared as plain text, 1.10.0 would come before 1.9.9; by number it is newer. An older
    // version, the same version and a document without a version all count as up to date.
    const Case cases[] = {
        {u"1.9.9"_s, u"1.10.0"_s, u"Доступна новая версия VelmoraHub: 1.10.0"_s, u"Доступна версия 1.10.0"_s},
        {u"1.2.9"_s, u"1.2.10"_s, u"Доступна новая версия VelmoraHub: 1.2.10"_s, u"Доступна версия 1.2.10"_s},
        {u"1.10.0"_s, u"1.9.9"_s, {}, currentText},
        {u"1.2.2"_s, u"1.2.2"_s, {}, currentText},
        {u"1.2.2"_s, std::nullopt, {}, currentText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.installed + u" / "_s + c.latest.value_or(u"none"_s)).toStdString());
        QCoreApplication::setApplicationVersion(c.installed);
        // Put there so that the rows without an update show that an accepted document also clears
        // an outdated notice.
        model.updateNotice.set(u"an earlier notice"_s);
        portal.answerConfig(c.latest ? document(*c.latest) : QJsonObject{{"ok", true}});
        ASSERT_TRUE(load(true));
        EXPECT_EQ(model.updateNotice(), c.notice);
        EXPECT_EQ(model.updateCheckStatus(), c.status);
    }
}

TEST(VersionCompareTest, DigitRunsByValueOtherCharactersByCode) {
    struct Case {
        const char16_t* a;
        const char16_t* b;
        std::strong_ordering order;
    };
    // Leading zeros do not count, so 02 equals 2, and a text that is the beginning of another
    // comes first. The numbers of 23 digits exceed 64 bits, so digit runs cannot be compared by
    // converting them to an ordinary integer. In the row with "-beta" the texts part at '-' (45)
    // and '.' (46).
    const Case cases[] = {
        {u"1.10.0", u"1.9.9", std::strong_ordering::greater},
        {u"1.2.10", u"1.2.9", std::strong_ordering::greater},
        {u"1.2.2", u"1.2.2", std::strong_ordering::equal},
        {u"1.02", u"1.2", std::strong_ordering::equal},
        {u"1.2", u"1.2.1", std::strong_ordering::less},
        {u"1.2b", u"1.2a", std::strong_ordering::greater},
        {u"1.2-beta", u"1.2.0", std::strong_ordering::less}, // '-' before '.'
        {u"99999999999999999999999", u"99999999999999999999998", std::strong_ordering::greater},
        {u"2", u"10", std::strong_ordering::less},
        {u"", u"0", std::strong_ordering::less},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(compareVersions(QStringView(c.a), QStringView(c.b)) == c.order)
            << QString::fromUtf16(c.a).toStdString() << " vs " << QString::fromUtf16(c.b).toStdString();
    }
}

TEST_F(RemoteSettingsTest, DestinationsPreferCheckedLinksAndFallBackToBuiltInPages) {
    const QString portalRoot = portal.server.origin();
    // "buy" has no built-in page of its own and leads to the account page; an unknown name leads
    // to the portal's root.
    for (const char* name : {"account", "buy", "ai", "kino", "bot", "chat", "elsewhere"}) {
        SCOPED_TRACE(name);
        const QString expected = QHash<QString, QString>{
            {u"account"_s, portalRoot + u"/account"_s},
            {u"buy"_s, portalRoot + u"/account"_s},
            {u"ai"_s, portalRoot + u"/ai"_s},
            {u"kino"_s, portalRoot + u"/kino"_s},
            {u"bot"_s, u"https://t.me/VelmoraVPNBot"_s},
            {u"chat"_s, u"https://chat.velmoravpn.ru/"_s},
            {u"elsewhere"_s,
             portalRoot}}.value(QString::fromLatin1(name));
        EXPECT_EQ(model.destination(QString::fromLatin1(name)), QUrl(expected)) << "no settings: built in";
    }

    struct Case {
        QString name;
        Links links;
        QString expected;
    };
    const QString account = portalRoot + u"/account"_s;
    // The fallback addresses contain the fake portal's port and the published link does not, so
    // the first row can pass only if the link was used. A query, another port or another path
    // disqualifies a link. A link also serves its own name only: "buy" does not borrow the one
    // published for "account".
    const Case cases[] = {
        {u"buy"_s, link(&Links::buy, u"https://127.0.0.1/account"_s), u"https://127.0.0.1/account"_s},
        {u"buy"_s, link(&Links::buy, u"https://127.0.0.1/account?plan=1"_s), account},
        {u"buy"_s, link(&Links::buy, u"https://127.0.0.1:8443/account"_s), account},
        {u"buy"_s, link(&Links::buy, u"https://127.0.0.1/pay"_s), account},
        {u"buy"_s, link(&Links::account, u"https://127.0.0.1/account"_s), account},
        {u"bot"_s, link(&Links::bot, u"https://t.me/VelmoraVPNBot"_s), u"https://t.me/VelmoraVPNBot"_s},
        {u"kino"_s, link(&Links::kino, u"https://127.0.0.1/ai"_s), portalRoot + u"/kino"_s},
        {u"chat"_s, link(&Links::bot, u"https://t.me/VelmoraVPNBot"_s), u"https://chat.velmoravpn.ru/"_s},
        {u"elsewhere"_s, link(&Links::bot, u"https://t.me/VelmoraVPNBot"_s), portalRoot},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.name + u' ' + c.expected).toStdString());
        DesktopSettings settings;
        settings.ok = true;
        settings.links = c.links;
        // Sets the document directly, without a load, so these rows test the choice of address
        // alone.
        model.remoteSettings.set(settings);
        EXPECT_EQ(model.destination(c.name), QUrl(c.expected));
    }
}
