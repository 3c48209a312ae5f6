/*
 * Creates the errors of VPN control, each with a kind, a payload and a text to show. The factories
 * compose the text once, at creation, and the constructor keeps a UTF-8 copy beside it.
 */
#include "VPNError.h"

#include "VPNText.h"

using namespace Qt::StringLiterals;

// utf8_ reads text_, not the parameter, which has been moved from by then; text_ must therefore be
// declared before utf8_ in the class.
VPNError::VPNError(Kind kind, QString payload, QString text)
    : kind_(kind)
    , payload_(std::move(payload))
    , text_(std::move(text))
    , utf8_(text_.toUtf8()) {}

VPNError VPNError::invalidSubscription(const QString& detail) {
    return VPNError(Kind::InvalidSubscription, detail, vpnText(u"Некорректная подписка: "_s + detail));
}

VPNError VPNError::unsupported(const QString& detail) {
    return VPNError(Kind::Unsupported, detail, vpnText(u"Неподдерживаемая конфигурация: "_s + detail));
}

// The text is shown as given, without a prefix or vpnText().
VPNError VPNError::command(const QString& text) {
    return VPNError(Kind::Command, text, text);
}

// The payload stays empty; the places appear only in the text, joined by commas.
VPNError VPNError::noEngine(const QStringList& places) {
    // Debian's archive carries no engine: the user installs one where the application looks.
    return VPNError(Kind::NoEngine, {},
                    vpnText(u"Не найден движок sing-box. Установите его в одно из этих мест: "_s +
                            places.join(u", "_s) +
                            u". Файл должен принадлежать root и быть недоступен для записи остальным."_s));
}
