// The user texts of the portal's refusals of e-mail account requests.
#include "Translation.h"
#include "VelmoraModel.h"

using namespace Qt::StringLiterals;

namespace {

// One row of the refusal table. Both views point at string literals, which live as long as the
// program, so the table owns no memory and a QString is made only for the row that matches.
struct Refusal {
    QStringView code;
    QStringView text;
};

// Two delivery failures share one text.
constexpr QStringView deliveryFailed =
    u"Не удалось отправить письмо. Попробуйте позже или войдите через Telegram.";

// Searched from the top with an exact, case-sensitive comparison, so each code needs just one row;
// a code without a row gets the general text with the HTTP status.
constexpr Refusal refusals[] = {
    {u"invalid_reset", u"Код неверный, использован или истёк. Запросите новое письмо."},
    {u"account_merge_review_required",
     u"В почтовом профиле уже есть данные. Для объединения с Telegram без потери подписок обратитесь в "
     u"поддержку. Ничего не изменено."},
    {u"telegram_already_linked", u"Этот Telegram уже привязан к другой почте. Ничего не изменено."},
    {u"account_already_linked", u"К аккаунту уже привязан другой Telegram."},
    {u"login_required",
     u"Войдите по почте. Если вы вошли через Telegram, сначала добавьте почту в кабинете."},
    {u"account_busy", u"Дождитесь завершения текущих запросов и повторите привязку."},
    {u"invalid_credentials", u"Неверная почта или пароль."},
    {u"email_not_verified", u"Почта ещё не подтверждена. Откройте ссылку из письма VelmoraVPN."},
    {u"too_many_attempts", u"Слишком много попыток. Подождите 15 минут."},
    {u"email_taken", u"Аккаунт с этой почтой уже есть. Войдите или восстановите пароль на сайте."},
    {u"invalid_email_or_password", u"Проверьте почту. Пароль — от 10 символов."},
    {u"smtp_not_configured", deliveryFailed},
    {u"email_delivery_failed", deliveryFailed},
};

} // namespace

// An empty code, which AccountReply::errorCode gives when the body has no string "error", matches
// no row and falls through to the general text.
QString VelmoraModel::accountError(const QString& code, int status) {
    // A known code wins whatever the status.
    for (const Refusal& refusal : refusals)
        if (code == refusal.code)
            return L(refusal.text.toString());
    // L receives the finished sentence with the number already in it, for example "HTTP 500", not
    // a fixed text.
    return L(u"Сервер не принял запрос (HTTP "_s + QString::number(status) + u"). Попробуйте позже."_s);
}
