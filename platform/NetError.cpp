/*
 * Maps each error to a fixed, untranslated English phrase. The switch has no default label, so a
 * compiler that warns about unhandled enumerators can point out a new NetError that has no case
 * here.
 */
#include "NetError.h"

QString netErrorName(NetError error) {
    switch (error) {
    case NetError::None:
        return QStringLiteral("none");
    case NetError::TimedOut:
        return QStringLiteral("timed out");
    case NetError::TooSlow:
        return QStringLiteral("too slow");
    case NetError::CannotConnectToHost:
        return QStringLiteral("cannot connect to host");
    case NetError::NetworkConnectionLost:
        return QStringLiteral("network connection lost");
    case NetError::CannotFindHost:
        return QStringLiteral("cannot find host");
    case NetError::DNSLookupFailed:
        return QStringLiteral("DNS lookup failed");
    case NetError::SecureConnectionFailed:
        return QStringLiteral("secure connection failed");
    case NetError::ServerCertificateUntrusted:
        return QStringLiteral("server certificate untrusted");
    case NetError::Cancelled:
        return QStringLiteral("cancelled");
    case NetError::TooManyRedirects:
        return QStringLiteral("too many redirects");
    case NetError::BadURL:
        return QStringLiteral("bad URL");
    case NetError::CannotOpenFile:
        return QStringLiteral("cannot open file");
    case NetError::CannotWriteToFile:
        return QStringLiteral("cannot write to file");
    case NetError::FileDoesNotExist:
        return QStringLiteral("file does not exist");
    case NetError::UserAuthenticationRequired:
        return QStringLiteral("user authentication required");
    case NetError::BadServerResponse:
        return QStringLiteral("bad server response");
    // Leaves the switch to share the fallback below, instead of returning the same text twice.
    case NetError::Unknown:
        break;
    }
    // Also reached by a value that matches no enumerator, such as one cast from an integer, so the
    // result is never an empty string.
    return QStringLiteral("unknown");
}
