/*
 * Maps a transport error to one translated sentence. Errors that call for the same advice share a
 * group of cases, and those without advice of their own leave the switch for the general sentence
 * at the end.
 */
#include "NetErrorText.h"

#include "Translation.h"

using namespace Qt::StringLiterals;

QString netErrorText(NetError error) {
    switch (error) {
    case NetError::TimedOut:
    case NetError::TooSlow:
        return L(u"Сервер не ответил вовремя. Проверьте интернет и повторите."_s);
    case NetError::CannotConnectToHost:
    case NetError::NetworkConnectionLost:
        return L(u"Нет связи с сервером. Проверьте интернет и повторите."_s);
    case NetError::CannotFindHost:
    case NetError::DNSLookupFailed:
        return L(u"Не удалось найти сервер. Проверьте интернет и настройки DNS."_s);
    case NetError::SecureConnectionFailed:
    case NetError::ServerCertificateUntrusted:
        return L(u"Не удалось установить защищённое соединение. Проверьте дату и время на компьютере."_s);
    case NetError::Cancelled:
        return L(u"Запрос отменён."_s);
    case NetError::CannotOpenFile:
        return L(u"Не удалось прочитать файл."_s);
    case NetError::CannotWriteToFile:
        return L(u"Не удалось сохранить файл. Проверьте свободное место на диске."_s);
    case NetError::FileDoesNotExist:
        return L(u"Файл недоступен."_s);
    case NetError::UserAuthenticationRequired:
        return L(u"Войдите в аккаунт ещё раз."_s);
    case NetError::TooManyRedirects:
    case NetError::BadURL:
    case NetError::BadServerResponse:
        return L(u"Сервер вернул неожиданный ответ. Повторите позже."_s);
    // Named here instead of under a default, so a compiler that checks switches over enums can
    // point out a newly added error.
    case NetError::None:
    case NetError::Unknown:
        break;
    }
    // A value outside the named errors ends here too, so there is a text for whatever comes in.
    return L(u"Запрос не выполнен. Повторите попытку."_s);
}
