// The cloud web app's rules for navigations, new windows, failed loads and download names.
#include "CloudNavigation.h"

#include "CloudDownloads.h"
#include "FakePortal.h"
#include "PageDelegate.h"
#include "TextCases.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Decision = CloudNavigation::Decision;

namespace {

// Checks the pure decisions behind the cloud web view: what happens to a navigation, to a request
// for a new window and to a failed load, and which file name a download gets. The first three
// tests are tables of input and expected answer, run row by row without a browser page. The fake
// portal must be alive while the first two run, as their own-site addresses are built from its
// origin. The last test works on a real temporary folder, because the free number depends on what
// is already there.
const auto click = QWebEnginePage::NavigationTypeLinkClicked;
const auto other = QWebEnginePage::NavigationTypeOther;
const auto typed = QWebEnginePage::NavigationTypeTyped;
const auto redirect = QWebEnginePage::NavigationTypeRedirect;

// The answer depends on address and navigation type together: example.com opens outside after a
// click and is cancelled otherwise. Under /s/, the token alone is a page that may load, while a
// further path segment makes it a download.
TEST(CloudNavigation, NavigationsStayDownloadLeaveOnAClickOrStop) {
    FakePortal portal;
    const QString p = portal.server.origin();
    const struct {
        QString url;
        QWebEnginePage::NavigationType type;
        Decision decision;
    } cases[] = {
        {p + u"/cloud/app"_s, typed, Decision::Allow},
        {p + u"/cloud/app#files"_s, click, Decision::Allow},
        {p + u"/api/cloud/download?path=/a.pdf"_s, click, Decision::Download},
        {p + u"/api/cloud/download"_s, other, Decision::Download}, // into a frame as well
        {p + u"/s/tok/f"_s, click, Decision::Download},
        {p + u"/s/tok"_s, click, Decision::Allow},
        {u"about:blank"_s, other, Decision::Allow},
        {u"blob:"_s + p + u"/5c1e"_s, other, Decision::Allow},
        {u"data:text/plain,hi"_s, other, Decision::Allow},
        {u"https://example.com/page"_s, click, Decision::Outside},
        {u"http://example.com/page"_s, click, Decision::Outside},
        {u"mailto:a@example.com"_s, click, Decision::Outside},
        // Without a click, nothing leaves: a frame of another site navigating itself, a redirect.
        {u"https://example.com/ad"_s, other, Decision::Cancel},
        {u"https://example.com/ad"_s, redirect, Decision::Cancel},
        {u"https://example.com/ad"_s, typed, Decision::Cancel},
        // Local files (the downloads among them) and other programs' schemes never reach the opener.
        {u"file:///root/Downloads/report.pdf"_s, click, Decision::Cancel},
        {u"ssh://host"_s, click, Decision::Cancel},
        {u"velmoravpn://login/x"_s, click, Decision::Cancel},
        {u"javascript:alert(1)"_s, click, Decision::Cancel},
        {u""_s, click, Decision::Cancel},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CloudNavigation::navigation(QUrl(c.url), c.type), c.decision) << c.url.toStdString();
}

// The same outside address goes to the opener or is cancelled depending only on the user flag.
// Being on the portal's origin is not enough to stay in the view: /ai goes outside, while a page
// under /cloud/app is allowed even without the flag.
TEST(CloudNavigation, NewWindowsReplaceTheCloudPageOrGoOutOnlyWhenAskedFor) {
    FakePortal portal;
    const QString p = portal.server.origin();
    const struct {
        QString url;
        bool user;
        Decision decision;
    } cases[] = {
        {p + u"/cloud/app/photo/1"_s, false, Decision::Allow},
        {u"https://example.com/"_s, true, Decision::Outside},
        {u"https://example.com/"_s, false, Decision::Cancel},
        {p + u"/ai"_s, true, Decision::Outside},
        {u"file:///etc/passwd"_s, true, Decision::Cancel},
        {u""_s, true, Decision::Cancel},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CloudNavigation::newWindow(QUrl(c.url), c.user), c.decision) << c.url.toStdString();
}

TEST(CloudNavigation, FailedLoadsBringTheStartPageBackExceptWhenAborted) {
    using D = QWebEngineLoadingInfo::ErrorDomain;
    // The two rows with InternalErrorDomain and -20 differ only in shown: the start page is
    // reloaded when nothing is on screen yet, but a page already shown is left alone. The 404 row
    // counts as a finished load, so it asks for no reload.
    const struct {
        LoadEnd end;
        bool shown;
        bool reload;
    } cases[] = {
        {{false, true, D::NoErrorDomain, -3}, false, false},
        {{false, true, D::InternalErrorDomain, -3}, true, false},
        {{false, false, D::ConnectionErrorDomain, -102}, true, true},
        {{false, false, D::DnsErrorDomain, -105}, true, true},
        {{false, false, D::CertificateErrorDomain, -202}, true, true},
        {{false, false, D::HttpErrorDomain, -320}, true, true},
        {{false, false, D::FtpErrorDomain, -1}, true, true},
        {{false, false, D::InternalErrorDomain, -20}, true, false},
        {{false, false, D::InternalErrorDomain, -20}, false, true}, // no page shown yet
        {{true, false, D::HttpStatusCodeDomain, 404}, true, false},
    };
    // The message prints domain, code and shown, which together tell the rows apart when one
    // fails.
    for (const auto& c : cases)
        EXPECT_EQ(CloudNavigation::reloadsStartPage(c.end, c.shown), c.reload)
            << int(c.end.domain) << " " << c.end.code << " shown " << c.shown;
}

TEST(CloudDownloads, NamesStayInTheFolderAndTakeTheFirstFreeNumber) {
    // Only the last path component survives, with backslashes counting as separators too. When
    // that component is empty, "." or "..", as in "a/..", the name falls back to "download".
    const TextCase names[] = {
        {u"report.pdf"_s, u"report.pdf"_s},
        {u"../x"_s, u"x"_s},
        {u"a/b"_s, u"b"_s},
        {u"/etc/passwd"_s, u"passwd"_s},
        {u".."_s, u"download"_s},
        {u"."_s, u"download"_s},
        {u""_s, u"download"_s},
        {u"a/.."_s, u"download"_s},
        {u"..\\..\\x"_s, u"x"_s},
    };
    expectEachText(CloudDownloads::safeName, names);

    QTemporaryDir dir;
    // The ASSERT returns from the lambda alone, so a failed open is reported but the test goes on.
    const auto touch = [&](const QString& name) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    };
    const auto next = [&](const QString& name) {
        return QFileInfo(CloudDownloads::destination(dir.path(), name)).fileName();
    };
    EXPECT_EQ(next(u"report.pdf"_s), u"report.pdf");
    touch(u"report.pdf"_s);
    // Numbering starts at 2, since the unnumbered file counts as the first.
    EXPECT_EQ(next(u"report.pdf"_s), u"report (2).pdf");
    touch(u"report (2).pdf"_s);
    EXPECT_EQ(next(u"report.pdf"_s), u"report (3).pdf");
    touch(u"README"_s);
    EXPECT_EQ(next(u"README"_s), u"README (2)");
    // README is on disk and "README (2)" is only in the list passed in, so both are skipped and 3
    // is the first free number.
    EXPECT_EQ(QFileInfo(CloudDownloads::destination(dir.path(), u"README"_s, {dir.filePath(u"README (2)"_s)}))
                  .fileName(),
              u"README (3)")
        << "a name a download under way holds is taken";
    touch(u".bashrc"_s);
    // A leading dot does not begin an extension, so the number goes at the end of the whole name.
    EXPECT_EQ(next(u".bashrc"_s), u".bashrc (2)");
    touch(u"a.tar.gz"_s);
    // Only the last suffix is split off, so the number lands between ".tar" and ".gz".
    EXPECT_EQ(next(u"a.tar.gz"_s), u"a.tar (2).gz");
    // QFile::exists follows links and reports false for a dangling one, so a plain existence check
    // would hand out this name.
    ASSERT_TRUE(QFile::link(dir.filePath(u"nowhere"_s), dir.filePath(u"dangling"_s)));
    EXPECT_EQ(next(u"dangling"_s), u"dangling (2)") << "a dangling link holds its name too";
    EXPECT_EQ(QFileInfo(CloudDownloads::destination(dir.path(), u"x"_s)).absolutePath(), dir.path());
}

} // namespace
