// Account recovery: the dialog of each mode, the local checks, the request and its outcome.
#include "DesktopDialogs.h"
#include "ModelHarness.h"
#include "ModelKeys.h"
#include "TestTunnel.h"
#include "VelmoraModel.h"

#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const QString checkEmail = u"Проверьте почту."_s;
const QString codeAndPasswords = u"Нужны 8 цифр из письма и два одинаковых пароля не короче 10 символов."_s;
const QString enterPassword = u"Введите пароль, указанный при регистрации."_s;
const QString noConnection = u"Нет связи с VelmoraHub. Проверьте интернет и повторите запрос."_s;
const QString passwordChanged = u"Пароль изменён. Войдите с новым паролем на всех устройствах."_s;
const QString email = u"me@example.com"_s;
// The leading zero matters: handled as a number, the code would lose it and go out with 7 digits.
const QString goodCode = u"01234567"_s;
// Exactly the shortest length allowed; the case with 9 characters stands just below it.
const QString goodPassword = u"new secret"_s; // 10 characters

class AccountRecoveryTest : public ::testing::Test, public ModelHarness {
protected:
    // Runs `mode` with the dialog left by `button` after `texts` were typed, and waits for the request.
    void recover(const QString& mode, const QStringList& texts, int button = 0) {
        // The answer is queued before the call, because the fake dialogs take it from there when
        // the model asks.
        DialogAnswer answer;
        answer.button = button;
        answer.texts = texts;
        seams.dialogs.answers.append(answer);
        model.accountRecovery(mode);
        // A call refused by the local checks, or a dialog left without its action, has no request
        // to wait for. An ASSERT in a helper leaves only the helper: the test itself goes on to
        // its own checks.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model.accountBusy(); }, 5000));
    }
    QJsonObject sentBody(const QString& mode) {
        // value(0) gives an empty request when none was sent, so a missing one shows up as an
        // empty object in the comparison instead of a read past the end of the list. It reads the
        // first request since the log was cleared.
        return QJsonDocument::fromJson(portal.server.requests(FakePortal::recoveryPath(mode)).value(0).body)
            .object();
    }
    // The session named here is the one the tests pass to answerRecovery when a signed-in request
    // is expected.
    void signIn() {
        store(sessionCookie("mail-session"));
        model.isAuthenticated.set(true);
    }
};

} // namespace

TEST_F(AccountRecoveryTest, TheDialogOfEachMode) {
    struct Field {
        QString label, placeholder;
        bool masked;
    };
    struct Mode {
        QString mode, title, informative, action;
        // Height of the whole stack of labels and fields. It is written out for each mode as it
        // does not grow by a fixed step: 55 for one field, 110 for two, but 210 for four.
        int height;
        QList<Field> more; // after the e-mail field
    };
    const Mode modes[] = {
        {u"resend"_s,
         u"Повторить письмо подтверждения"_s,
         u"Введите почту и пароль, указанные при регистрации. Новое письмо заменит прежнюю ссылку."_s,
         u"Отправить письмо"_s,
         110,
         {{u"Пароль при регистрации"_s, u"Пароль"_s, true}}},
        {u"forgot"_s,
         u"Восстановить пароль"_s,
         u"Отправим письмо с кодом. Новый пароль можно задать прямо в VelmoraHub."_s,
         u"Отправить письмо"_s,
         55,
         {}},
        {u"reset"_s,
         u"Новый пароль"_s,
         u"Код из письма действует 20 минут. После смены пароля войдите заново на всех устройствах."_s,
         u"Сохранить пароль"_s,
         210,
         {{u"Код из 8 цифр"_s, u"Код из письма"_s, false},
          {u"Новый пароль (от 10 символов)"_s, u"Пароль"_s, true},
          {u"Повторите новый пароль"_s, u"Пароль ещё раз"_s, true}}},
    };
    // The blanks around the address are in the model but not in the stored setting, so trimming
    // it, or writing either one over the other, would show.
    model.accountEmail.set(u" typed@example.com "_s);
    defaults.setString(ModelKeys::accountEmail, u"typed@example.com"_s);
    model.accountInfo.set(u"earlier"_s);
    for (const Mode& m : modes) {
        SCOPED_TRACE(m.mode.toStdString());
        // Each mode is asked twice below, so the log must start empty for the count of 2 to hold.
        seams.dialogs.requests.clear();
        // Left with the second button, with Escape: nothing changes, not even the address.
        for (const int button : {1, -1}) {
            // One text for each field: 2 for resend, 1 for forgot, 4 for reset. Every field holds
            // another address, so one taken from a dialog that was left would be seen.
            recover(m.mode, QStringList(m.more.size() + 1, u"other@example.com"_s), button);
            EXPECT_EQ(model.accountEmail(), u" typed@example.com "_s);
            EXPECT_EQ(defaults.stringValue(ModelKeys::accountEmail), u"typed@example.com"_s);
            EXPECT_EQ(model.accountInfo(), u"earlier"_s);
        }
        ASSERT_EQ(seams.dialogs.requests.size(), 2);
        const DialogRequest& asked = seams.dialogs.requests[0];
        EXPECT_EQ(asked.message, m.title);
        EXPECT_EQ(asked.informativeText, m.informative);
        EXPECT_EQ(asked.buttons, (QStringList{m.action, u"Отмена"_s}));
        EXPECT_EQ(asked.accessorySize, QSize(360, m.height));
        // One more than the list in the table, which leaves out the e-mail field; for the same
        // reason the loop below compares field i + 1 with entry i.
        ASSERT_EQ(asked.fields.size(), m.more.size() + 1);
        EXPECT_EQ(asked.fields[0].label, u"Почта"_s);
        EXPECT_EQ(asked.fields[0].text, u" typed@example.com "_s) << "untrimmed";
        EXPECT_TRUE(asked.fields[0].placeholder.contains(u'@'));
        EXPECT_FALSE(asked.fields[0].masked);
        for (qsizetype i = 0; i < m.more.size(); ++i) {
            EXPECT_EQ(asked.fields[i + 1].label, m.more[i].label);
            EXPECT_EQ(asked.fields[i + 1].placeholder, m.more[i].placeholder);
            EXPECT_EQ(asked.fields[i + 1].masked, m.more[i].masked);
            EXPECT_TRUE(asked.fields[i + 1].text.isEmpty());
        }
        // Every field is 350 wide, inside a stack of 360.
        for (const DialogRequest::Field& field : asked.fields)
            EXPECT_EQ(field.size.width(), 350);
    }
    // Checked once for all the modes: six dialogs were left and none of them sent a request.
    EXPECT_TRUE(portal.server.requests().isEmpty());
}

TEST_F(AccountRecoveryTest, LocalChecksInOrderAndTheBodyOfEachMode) {
    // 240 emoji (one character, two UTF-16 units each) and "@example.com": 252 characters.
    const QString longLocal = u"👍"_s.repeated(240);
    struct Case {
        const char* what;
        QString mode;
        QStringList texts;
        QString refusal;  // empty: sent
        QJsonObject body; // what was sent
    };
    // "e-mail before code" breaks all the rules at once, and the address is the one reported,
    // which fixes the order of the checks. Blanks around the address are trimmed, but the code is
    // taken as typed, so a blank or a line break refuses it, as does a digit outside 0 to 9.
    // Resend asks only that the password is not empty and sends " x" with its blank.
    const Case cases[] = {
        {"254 characters",
         u"forgot"_s,
         {longLocal + u"xx@example.com"_s},
         {},
         {{"email", longLocal + u"xx@example.com"_s}}},
        {"255 characters", u"forgot"_s, {longLocal + u"xxx@example.com"_s}, checkEmail, {}},
        {"no @", u"forgot"_s, {u"me.example.com"_s}, checkEmail, {}},
        {"e-mail before code", u"reset"_s, {u"me.example.com"_s, u"1"_s, u""_s, u""_s}, checkEmail, {}},
        {"code of 7", u"reset"_s, {email, u"0123456"_s, goodPassword, goodPassword}, codeAndPasswords, {}},
        {"code of 9", u"reset"_s, {email, u"012345678"_s, goodPassword, goodPassword}, codeAndPasswords, {}},
        {"code after a blank",
         u"reset"_s,
         {email, u" "_s + goodCode, goodPassword, goodPassword},
         codeAndPasswords,
         {}},
        {"code before a line break",
         u"reset"_s,
         {email, goodCode + u"\n"_s, goodPassword, goodPassword},
         codeAndPasswords,
         {}},
        {"other digits",
         u"reset"_s,
         {email, u"0123456٧"_s, goodPassword, goodPassword},
         codeAndPasswords,
         {}},
        {"passwords differ",
         u"reset"_s,
         {email, goodCode, goodPassword, u"new secreT"_s},
         codeAndPasswords,
         {}},
        {"passwords of 9",
         u"reset"_s,
         {email, goodCode, u"123456789"_s, u"123456789"_s},
         codeAndPasswords,
         {}},
        {"reset sent",
         u"reset"_s,
         {u" me@example.com\n"_s, goodCode, goodPassword, goodPassword},
         {},
         {{"email", email}, {"code", goodCode}, {"password", goodPassword}}},
        {"resend without a password", u"resend"_s, {email, u""_s}, enterPassword, {}},
        {"resend, any password", u"resend"_s, {email, u" x"_s}, {}, {{"email", email}, {"password", " x"}}},
    };
    // Every mode is answered with the same refusal, so each row that is sent must end with the
    // same text, and no reset succeeds and signs out between rows.
    for (const char* mode : {"resend", "forgot", "reset"})
        portal.answerRecovery(QString::fromUtf8(mode),
                              FakePortal::accountRefusal(u"too_many_attempts"_s, 429));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // sentBody reads the first request in the log, so the one of the row before has to go.
        portal.server.clearLog();
        // Put back for each row, because a row that is sent replaces the address. The setting is
        // removed rather than set, so that after a refusal nullopt proves nothing was written.
        model.accountEmail.set(u"before@example.com"_s);
        defaults.remove(ModelKeys::accountEmail);
        recover(c.mode, c.texts);
        if (!c.refusal.isEmpty()) {
            EXPECT_EQ(model.accountInfo(), c.refusal);
            EXPECT_TRUE(portal.server.requests().isEmpty());
            EXPECT_EQ(model.accountEmail(), u"before@example.com"_s);
            EXPECT_EQ(defaults.stringValue(ModelKeys::accountEmail), std::nullopt);
            continue;
        }
        EXPECT_EQ(sentBody(c.mode), c.body);
        // The checked address is taken even though the request failed.
        EXPECT_EQ(model.accountEmail(), c.body.value("email").toString());
        // The address is stored as it was sent, that is, trimmed.
        EXPECT_EQ(defaults.stringValue(ModelKeys::accountEmail), c.body.value("email").toString());
        EXPECT_EQ(model.accountInfo(), u"Слишком много попыток. Подождите 15 минут."_s);
    }
}

TEST_F(AccountRecoveryTest, RepliesAndNoReply) {
    portal.answerRecovery(u"resend"_s, FakeResponse::json({{"ok", false}}));
    recover(u"resend"_s, {email, u"secret"_s});
    EXPECT_EQ(model.accountInfo(), u"Если почта ещё не подтверждена и пароль верный, письмо отправлено. "
                                   u"Проверьте папку «Спам»."_s)
        << "a 200 is success whatever its body";

    // Signed in, the request carries the session.
    signIn();
    portal.answerRecovery(u"forgot"_s, FakeResponse::json({{"ok", true}}), QByteArray("mail-session"));
    recover(u"forgot"_s, {email});
    EXPECT_EQ(model.accountInfo(),
              u"Если почта зарегистрирована и подтверждена, код отправлен. Нажмите «Ввести "
              u"код из письма»."_s);
    // A known error code brings its own text even under a 502; the plain 500 below has no code and
    // gets the text with the status.
    portal.answerRecovery(u"forgot"_s, FakePortal::accountRefusal(u"email_delivery_failed"_s, 502),
                          QByteArray("mail-session"));
    recover(u"forgot"_s, {email});
    EXPECT_EQ(model.accountInfo(),
              u"Не удалось отправить письмо. Попробуйте позже или войдите через Telegram."_s);
    portal.server.route(FakePortal::recoveryPath(u"forgot"_s), FakeResponse::text("oops", 500));
    recover(u"forgot"_s, {email});
    EXPECT_EQ(model.accountInfo(), u"Сервер не принял запрос (HTTP 500). Попробуйте позже."_s);

    // A reply from another address is no reply.
    FakeHttpServer foreign;
    foreign.route(FakePortal::recoveryPath(u"forgot"_s), FakeResponse::json({{"ok", true}}));
    portal.redirectTo(FakePortal::recoveryPath(u"forgot"_s), foreign);
    recover(u"forgot"_s, {email});
    EXPECT_EQ(model.accountInfo(), noConnection);
    EXPECT_TRUE(foreign.requests().isEmpty());

    ServiceOrigins origins;
    // Nothing listens on this port, so the connection itself fails; the text is the same as for
    // the redirect.
    origins.portal = QUrl(u"http://127.0.0.1:"_s + QString::number(unusedLoopbackPort()));
    // Comes last in the test: from here on requests no longer go to the fake portal, and its
    // answers are out of reach.
    ASSERT_TRUE(Service::configure(origins));
    recover(u"forgot"_s, {email});
    EXPECT_EQ(model.accountInfo(), noConnection);
    // No outcome here, the successes of resend and forgot included, counts as a change of account;
    // a completed reset does, as the next test shows.
    EXPECT_EQ(model.nativeAccountGeneration(), 0);
}

TEST_F(AccountRecoveryTest, ANewPasswordSignsOutAndItsTextStays) {
    for (const bool vpnOn : {false, true}) {
        SCOPED_TRACE(vpnOn ? "VPN on" : "VPN off");
        // Repeated in each round, because the round with the VPN off ends signed out.
        signIn();
        model.vpnActive.set(vpnOn);
        portal.answerRecovery(u"reset"_s, FakeResponse::json({{"ok", true}}), QByteArray("mail-session"));
        // The count carries over from round to round, so each one compares with its own start: 0
        // to 1 first, then 1 to 2.
        const qint64 before = model.nativeAccountGeneration();
        recover(u"reset"_s, {email, goodCode, goodPassword, goodPassword});
        QTest::qWait(50); // the sign-out's own steps
        // Read after the sign-out has run its steps, so this shows that the sign-out does not
        // write its own text over the message.
        EXPECT_EQ(model.accountInfo(), passwordChanged);
        EXPECT_EQ(model.nativeAccountGeneration(), before + 1);
        // With the VPN on, the sign-out keeps the session, as it always does then.
        EXPECT_EQ(model.isAuthenticated(), vpnOn);
        // The jar is empty after the round with the VPN off and still holds the session after the
        // one with it on.
        EXPECT_EQ(QCoro::waitFor(cookies.allCookies()).isEmpty(), !vpnOn);
    }
}

// What the user sees of the "reset" dialog: the stack of labels and fields, unclipped.
TEST_F(AccountRecoveryTest, ResetDialogScreenshot) {
    model.accountEmail.set(email);
    // The fake dialogs only record what the model asks for; the real dialog is then built from
    // that record, so the picture shows the model's own request.
    model.accountRecovery(u"reset"_s);
    ASSERT_EQ(seams.dialogs.requests.size(), 1);
    DesktopDialog dialog(seams.dialogs.requests[0]);
    dialog.show();
    // The window has to be shown and laid out before it is grabbed and its sizes are read.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // Lands next to the test program under a fixed name, so each run replaces the picture of the
    // run before.
    const QString shot = QCoreApplication::applicationDirPath() + u"/AccountResetDialog.png"_s;
    ASSERT_TRUE(dialog.grab().save(shot)) << shot.toStdString();

    const auto* stack = dialog.findChild<QWidget*>(u"dialogAccessory"_s);
    ASSERT_TRUE(stack);
    EXPECT_EQ(stack->size(), QSize(360, 210));
    const QList<QWidget*> rows = stack->findChildren<QWidget*>();
    // Four labels and four fields. The search goes down through all levels, so a widget placed
    // inside a field would be counted as well.
    EXPECT_EQ(rows.size(), 8);
    for (const QWidget* row : rows) {
        // Each position is mapped into the stack, so nested widgets are compared in the same
        // coordinates as the direct children.
        const QRect within(row->mapTo(stack, QPoint(0, 0)), row->size());
        EXPECT_TRUE(stack->rect().contains(within)) << row->objectName().toStdString();
        // Lying within the stack is not enough: a row squeezed below its minimum height would
        // still cut its text.
        EXPECT_GE(row->height(), row->minimumSizeHint().height()) << row->objectName().toStdString();
        if (const auto* field = qobject_cast<const QLineEdit*>(row)) {
            EXPECT_EQ(field->width(), 350) << row->objectName().toStdString();
        }
    }
    // Fields are numbered from 0, starting with the e-mail: 1 is the code, which stays readable,
    // and 2 and 3 are the new password and its repeat, both masked.
    EXPECT_EQ(dialog.findChild<QLineEdit*>(u"dialogField2"_s)->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dialog.findChild<QLineEdit*>(u"dialogField3"_s)->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dialog.findChild<QLineEdit*>(u"dialogField1"_s)->echoMode(), QLineEdit::Normal);
}
