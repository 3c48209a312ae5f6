#pragma once

#include <QString>

class UserDefaults;
struct HttpRequest;

// The persistent device id ("hardware id" in the service's headers) by which the service counts this
// computer among the user's devices: made once at random and kept in the user defaults.
namespace DeviceIdentity {

inline constexpr auto storageKey = "ru.velmoravpn.mac.device-hwid.v1";

// The id of this process: read once from the standard user defaults, made and stored when missing
// or malformed.
QString hwid();

// The same rule on a given store, without caching.
QString loadOrCreate(UserDefaults& defaults);

// 10 to 64 characters, each an ASCII letter, digit, "-" or "=".
bool isValid(const QString& id);

// The platform and the system as the portal knows this client: the names the device headers send.
QString platformName();
QString systemName(); // the platform's name, a space and the system's own name and version

// Sets the device headers of a subscription-body request, replacing values already present.
void addSubscriptionHeaders(HttpRequest& request);

} // namespace DeviceIdentity
