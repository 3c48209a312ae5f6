/*
 * Makes, checks and keeps the device id, and writes it with the platform names into request
 * headers. addSubscriptionHeaders() takes the id from hwid(), which goes to the defaults through
 * loadOrCreate() on its first call and answers from memory afterwards.
 */
#include "DeviceIdentity.h"

#include "AppDefaults.h"
#include "HttpTransport.h"
#include "UserDefaults.h"

#include <QSysInfo>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace DeviceIdentity {

bool isValid(const QString& id) {
    if (id.size() < 10 || id.size() > 64)
        return false;
    return std::all_of(id.begin(), id.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') ||
               u == u'-' || u == u'=';
    });
}

QString loadOrCreate(UserDefaults& defaults) {
    const QString key = QString::fromLatin1(storageKey);
    if (const auto stored = defaults.stringValue(key); stored && isValid(*stored))
        return *stored;
    // Id128 gives 32 hexadecimal digits without dashes, so the id has 4 + 32 = 36 characters and
    // passes isValid() when it is read back.
    const QString id = u"VVPN"_s + QUuid::createUuid().toString(QUuid::Id128).toLower();
    defaults.setString(key, id);
    return id;
}

QString hwid() {
    // Set once per process: a later change in the defaults is not seen until the next start.
    static const QString id = loadOrCreate(AppDefaults::standard());
    return id;
}

QString platformName() {
    // The service knows its clients by the names of the platform it started on.
    return u"macOS"_s;
}

QString systemName() {
    return platformName() + u' ' + QSysInfo::prettyProductName();
}

void addSubscriptionHeaders(HttpRequest& request) {
    request.setHeader("X-HWID", hwid().toUtf8());
    request.setHeader("X-Device-OS", platformName().toUtf8());
    request.setHeader("X-Ver-OS", QSysInfo::prettyProductName().toUtf8());
    request.setHeader("X-Device-Model", "Mac");
    request.setHeader("User-Agent", "VelmoraVPN-macOS/0.7");
}

} // namespace DeviceIdentity
