// The recovery actions of an e-mail account: the confirmation message again, a reset code, a new
// password with that code. None needs a session.
#include "AccountReply.h"
#include "Dialogs.h"
#include "ModelKeys.h"
#include "TextRules.h"
#include "Translation.h"
#include "UserDefaults.h"
#include "VelmoraModel.h"

#include <QPointer>
#include <QRegularExpression>
#include <algorithm>
#include <iterator>

using namespace Qt::StringLiterals;

namespace {

struct RecoveryMode {
    QStringView name;
    QStringView title;
    QStringView informativeText;
    QStringView passwordLabel; // empty: no password field
    bool newPassword;          // the code and a repeated password as well
    int height;                // of the field stack
    QStringView action;
    QStringView path;
    QStringView done; // the text of a 200 reply
};

constexpr RecoveryMode modes[] = {
    {u"resend", u"Повторить письмо подтверждения",
     u"Введите почту и пароль, указанные при регистрации. Новое письмо заменит прежнюю ссылку.",
     u"Пароль при регистрации", false, 110, u"Отправить письмо", u"api/account/verify/resend",
     u"Если почта ещё не подтверждена и пароль верный, письмо отправлено. Проверьте папку «Спам»."},
    {u"forgot", u"Восстановить пароль",
     u"Отправим письмо с кодом. Новый пароль можно задать прямо в VelmoraHub.", u"", false, 55,
     u"Отправить письмо", u"api/account/password/forgot",
     u"Если почта зарегистрирована и подтверждена, код отправлен. Нажмите «Ввести код из письма»."},
    {u"reset", u"Новый пароль",
     u"Код из письма действует 20 минут. После смены пароля войдите заново на всех устройствах.",
     u"Новый пароль (от 10 символов)", true, 210, u"Сохранить пароль", u"api/account/password/reset",
     u"Пароль изменён. Войдите с новым паролем на всех устройствах."},
};

const RecoveryMode* recoveryMode(const QString& name) {
    const auto found = std::find_if(std::begin(modes), std::end(modes),
                                    [&](const RecoveryMode& m) { return m.name == name; });
    return found == std::end(modes) ? nullptr : found;
}

// The e-mail field's example is an address, the same in every language.
const QString emailExample = u"name@example.com"_s;

DialogRequest::Field field(const QString& label, const QString& placeholder, bool masked,
                           const QString& text = {}) {
    return {label, text, placeholder, masked, QSize(350, -1)};
}

DialogRequest recoveryDialog(const RecoveryMode& mode, const QString& email) {
    DialogRequest request;
    request.message = L(mode.title.toString());
    request.informativeText = L(mode.informativeText.toString());
    request.buttons = {L(mode.action.toString()), L(u"Отмена"_s)};
    request.roles = {DialogRequest::Role::Accept, DialogRequest::Role::Cancel};
    request.accessorySize = QSize(360, mode.height);
    request.fields.append(field(L(u"Почта"_s), emailExample, false, email));
    if (mode.newPassword)
        request.fields.append(field(L(u"Код из 8 цифр"_s), L(u"Код из письма"_s), false));
    if (!mode.passwordLabel.isEmpty())
        request.fields.append(field(L(mode.passwordLabel.toString()), L(u"Пароль"_s), true));
    if (mode.newPassword)
        request.fields.append(field(L(u"Повторите новый пароль"_s), L(u"Пароль ещё раз"_s), true));
    return request;
}

// The first local check the input fails, as its text; nothing when it may be sent.
std::optional<QString> inputFault(const RecoveryMode& mode, const QString& email, const QString& code,
                                  const QString& password, const QString& repeated) {
    if (!email.contains(u'@') || TextRules::characterCount(email) > 254)
        return L(u"Проверьте почту."_s);
    // The whole value: a blank or a line break around the digits is not a code.
    static const QRegularExpression eightDigits(QRegularExpression::anchoredPattern(u"[0-9]{8}"_s));
    if (mode.newPassword && (!eightDigits.match(code).hasMatch() ||
                             TextRules::characterCount(password) < 10 || password != repeated))
        return L(u"Нужны 8 цифр из письма и два одинаковых пароля не короче 10 символов."_s);
    if (!mode.newPassword && !mode.passwordLabel.isEmpty() && password.isEmpty())
        return L(u"Введите пароль, указанный при регистрации."_s);
    return std::nullopt;
}

} // namespace

void VelmoraModel::accountRecovery(const QString& modeName) {
    const RecoveryMode* mode = recoveryMode(modeName);
    if (accountBusy() || !mode)
        return;
    const DialogAnswer answer = services_.dialogs.run(recoveryDialog(*mode, accountEmail()), *this);
    if (answer.button != 0)
        return;

    // The fields in the dialog's order: e-mail, [code], [password], [repeated password].
    qsizetype next = 0;
    const QString email = TextRules::trimmed(answer.texts.value(next++));
    const QString code = mode->newPassword ? answer.texts.value(next++) : QString();
    const QString password = mode->passwordLabel.isEmpty() ? QString() : answer.texts.value(next++);
    const QString repeated = mode->newPassword ? answer.texts.value(next++) : QString();
    if (const std::optional<QString> fault = inputFault(*mode, email, code, password, repeated)) {
        accountInfo.set(*fault);
        return;
    }

    accountEmail.set(email);
    services_.defaults.setString(ModelKeys::accountEmail, email);
    // The password goes out as typed; the repeated one never does.
    QJsonObject body{{u"email"_s, email}};
    if (mode->newPassword)
        body.insert(u"code"_s, code);
    if (!mode->passwordLabel.isEmpty())
        body.insert(u"password"_s, password);
    accountBusy.set(true);
    accountInfo.set(L(u"Выполняем запрос…"_s));
    QCoro::connect(sendAccountRecovery(modeName, std::move(body)), this, [] {});
}

// Applied whenever it arrives: the request cannot be cancelled and does not follow the account generation.
QCoro::Task<> VelmoraModel::sendAccountRecovery(QString modeName, QJsonObject body) {
    QPointer<VelmoraModel> self(this);
    const RecoveryMode& mode = *recoveryMode(modeName);
    std::optional<HttpResult> reply;
    try {
        reply = co_await loginEndpoint(mode.path.toString(), std::move(body));
    } catch (const NetFailure&) {
        // No reply, or one from another address than the one asked: nothing the portal said.
    }
    if (!self)
        co_return;
    if (!reply) {
        accountInfo.set(L(u"Нет связи с VelmoraHub. Проверьте интернет и повторите запрос."_s));
    } else if (reply->status == 200) {
        accountInfo.set(L(mode.done.toString()));
        // The old password is void: this computer signs out too (the text stays).
        if (mode.newPassword)
            logout();
    } else {
        accountInfo.set(accountError(AccountReply::errorCode(reply->body), reply->status));
    }
    accountBusy.set(false);
}
