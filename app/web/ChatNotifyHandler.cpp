/*
 * Turns a chat page's message into a desktop notification. Each message passes an origin and shape
 * check, then the focus test, and only then are its remaining members read, with a default for
 * each one missing or of the wrong type.
 */
#include "ChatNotifyHandler.h"

#include "BrowserCacheState.h"
#include "ExpiryNotice.h"
#include "PageBridge.h"
#include "Service.h"
#include "Translation.h"

#include <QApplication>
#include <QJsonObject>
#include <QWidget>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// The default replaces a missing or non-string member only; an empty string from the page is kept.
QString textMember(const QJsonObject& body, const QString& key, const QString& missing) {
    const QJsonValue value = body.value(key);
    return value.isString() ? value.toString() : missing;
}

// A JSON number that is a whole number in range; anything else counts as missing.
qint64 integerMember(const QJsonObject& body, const QString& key) {
    const QJsonValue value = body.value(key);
    if (!value.isDouble())
        return 0;
    const double number = value.toDouble();
    // Up to 2^53 a double holds every whole number exactly, so the cast below loses nothing. 42
    // gives 42, while 1.5 gives 0.
    if (std::trunc(number) != number || std::abs(number) > 9007199254740992.0)
        return 0;
    return qint64(number);
}

} // namespace

ChatNotifyHandler::ChatNotifyHandler(ExpiryNotice& notice, std::function<ChatFocus()> focus)
    : notice_(notice)
    , focus_(std::move(focus)) {}

ChatFocus ChatNotifyHandler::currentFocus() {
    // No active window means that none of the application's windows has the focus; the null test
    // then reports it as not visible.
    const QWidget* window = QApplication::activeWindow();
    return {QGuiApplication::applicationState() == Qt::ApplicationActive, window && window->isVisible(),
            BrowserCacheState::chatVisible};
}

bool ChatNotifyHandler::suppressed(const ChatFocus& focus, const QString& kind) {
    return focus.applicationActive && focus.keyWindowVisible && focus.chatVisible && kind == u"message";
}

void ChatNotifyHandler::didReceive(const ScriptMessage& message) {
    // A view keeps its handlers when it navigates to another site, so the host is checked for each
    // message.
    if (message.originHost != Service::origins().chat.host() || !message.body.isObject())
        return;
    const QJsonObject body = message.body.toObject();
    // A message without a kind counts as a plain one and can be suppressed.
    const QString kind = textMember(body, u"kind"_s, u"message"_s);
    if (suppressed(focus_(), kind))
        return;
    const QJsonValue video = body.value(u"video"_s);
    notice_.postChat(kind, textMember(body, u"title"_s, u"VelmoraChat"_s),
                     textMember(body, u"body"_s, L(u"Новое сообщение"_s)), integerMember(body, u"chat"_s),
                     video.isBool() && video.toBool(), QString(), [] { return true; });
}
