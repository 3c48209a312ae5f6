#include "ChatCryptoFailure.h"

#include "Translation.h"

#include <QLoggingCategory>
#include <openssl/err.h>

namespace {
Q_LOGGING_CATEGORY(cryptoLog, "velmora.chat.crypto")
}

const char* ChatCryptoFailure::what() const noexcept {
    return kind_ == Kind::Invalid ? "chat crypto: invalid input" : "chat crypto: library failure";
}

QString ChatCryptoFailure::text() {
    return L(QStringLiteral("Не удалось расшифровать данные чата."));
}

void ChatCryptoFailure::library(const char* step) {
    // Only the library's reason codes: no key, secret or payload byte is ever part of them.
    char reason[256] = {};
    const unsigned long code = ERR_get_error();
    if (code != 0)
        ERR_error_string_n(code, reason, sizeof reason);
    ERR_clear_error();
    // A box that does not authenticate leaves no reason: that is an ordinary outcome (a message for
    // another device), not worth a warning.
    if (code != 0)
        qCWarning(cryptoLog) << step << "failed:" << reason;
    else
        qCDebug(cryptoLog) << step << "failed";
    throw ChatCryptoFailure(Kind::Library);
}
