#include "CookieStore.h"

#include "FileMode.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QNetworkCookie cookie(const QByteArray& name, const QByteArray& value, const QString& domain,
                      const QString& path = u"/"_s) {
    QNetworkCookie c(name, value);
    c.setDomain(domain);
    c.setPath(path);
    c.setSecure(true);
    return c;
}

} // namespace

TEST(CookieStore, PersistsOwnerOnlyAndReplacesByNameDomainAndPath) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"state/cookies.json"_s);
    const QDateTime expiry = QDateTime::currentDateTimeUtc().addDays(3);
    {
        CookieStore store(path);
        QNetworkCookie session = cookie("velmoravpn_session", "one", u"portal.example"_s);
        session.setExpirationDate(expiry);
        session.setHttpOnly(true);
        QCoro::waitFor(store.setCookie(session));
        QCoro::waitFor(store.setCookie(cookie("velmoravpn_session", "two", u"portal.example"_s)));
        QCoro::waitFor(
            store.setCookie(cookie("velmoravpn_session", "other-path", u"portal.example"_s, u"/x"_s)));
        QCoro::waitFor(store.setCookie(cookie("theme", "dark", u".portal.example"_s)));
        QCoro::waitFor(store.deleteCookie(cookie("theme", "", u".portal.example"_s)));
    }
    EXPECT_EQ(fileMode(path), 0600u);

    CookieStore reopened(path);
    const QList<QNetworkCookie> cookies = QCoro::waitFor(reopened.allCookies());
    ASSERT_EQ(cookies.size(), 2);
    EXPECT_EQ(cookies[0].value(), "two") << "the same name, domain and path replace the cookie";
    EXPECT_FALSE(cookies[0].expirationDate().isValid()) << "the replacement is a session cookie";
    EXPECT_TRUE(cookies[0].isSecure());
    EXPECT_EQ(cookies[1].path(), u"/x");
}

TEST(CookieStore, AnswersOnALaterTurn) {
    QTemporaryDir dir;
    CookieStore store(dir.filePath(u"cookies.json"_s));
    bool answered = false;
    QCoro::connect(store.allCookies(), &store, [&](const QList<QNetworkCookie>&) { answered = true; });
    EXPECT_FALSE(answered) << "no answer before the caller's turn ends";
    QCoro::waitFor(store.allCookies());
    EXPECT_TRUE(answered);
}

TEST(CookieStore, KeepsExpiredCookiesAndSignalsChanges) {
    QTemporaryDir dir;
    CookieStore store(dir.filePath(u"cookies.json"_s));
    int sets = 0;
    int deletes = 0;
    QObject::connect(&store, &CookieStore::cookieSet, [&] { ++sets; });
    QObject::connect(&store, &CookieStore::cookieDeleted, [&] { ++deletes; });

    QNetworkCookie expired = cookie("velmoravpn_session", "old", u"portal.example"_s);
    expired.setExpirationDate(QDateTime::currentDateTimeUtc().addDays(-1));
    QCoro::waitFor(store.setCookie(expired));
    QCoro::waitFor(store.deleteCookie(cookie("absent", "", u"portal.example"_s)));
    EXPECT_EQ(QCoro::waitFor(store.allCookies()).size(), 1);
    EXPECT_EQ(QCoro::waitFor(store.allCookies()).size(), 1) << "listing leaves the store as it was";
    EXPECT_EQ(sets, 1);
    EXPECT_EQ(deletes, 0);
}
