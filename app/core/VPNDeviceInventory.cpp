/*
 * Reads the portal's device list from JSON and makes the two lines of text shown for a device.
 * Parsing is all or nothing: each object is read through a JsonFieldReader whose failed() is asked
 * at the end, and a bad device or status rejects the whole inventory.
 */
#include "VPNDeviceInventory.h"

#include "IsolatedName.h"
#include "JsonFieldReader.h"
#include "SubscriptionEnd.h"
#include "TextRules.h"
#include "Translation.h"

#include <QDateTime>
#include <QJsonArray>
#include <QLocale>

using namespace Qt::StringLiterals;

std::optional<VPNDevice> VPNDevice::fromJson(const QJsonObject& object) {
    JsonFieldReader r(object);
    VPNDevice d;
    d.id = r.integer(u"id"_s);
    d.model = r.string(u"model"_s);
    d.os = r.string(u"os"_s);
    d.osVersion = r.string(u"osVersion"_s);
    d.lastSeen = r.integer(u"lastSeen"_s);
    d.firstSeen = r.integer(u"firstSeen"_s);
    d.fingerprint = r.string(u"fingerprint"_s);
    return r.failed() ? std::nullopt : std::optional(d);
}

QString VPNDevice::displayName() const {
    const QString trimmedModel = TextRules::trimmed(model);
    // A model of blanks alone counts as missing; the system's name comes next and the id last.
    if (!trimmedModel.isEmpty())
        return trimmedModel;
    if (!os.isEmpty())
        return os;
    return L(u"Устройство №"_s + QString::number(id));
}

QString VPNDevice::detail() const {
    QStringList parts;
    for (const QString* part : {&os, &osVersion})
        if (!part->isEmpty())
            parts.append(isolatedName(*part));
    QString text = parts.join(u" · "_s);
    if (lastSeen >= 1) {
        // 1,800,000,000,000 becomes 1,800,000,000. The limit is ten times lower than in
        // SubscriptionEnd::seconds, so the two conversions are not interchangeable.
        const qint64 seconds = lastSeen > 10'000'000'000 ? lastSeen / 1000 : lastSeen;
        const QDate date = QDateTime::fromSecsSinceEpoch(seconds).date();
        text += L(u" · Последняя активность: "_s) + SubscriptionEnd::shortDate(date);
    }
    return text;
}

std::optional<VPNDeviceStatus> VPNDeviceStatus::fromJson(const QJsonObject& object) {
    JsonFieldReader r(object);
    // The values fill the members by position, so their order must follow the struct's
    // declaration.
    VPNDeviceStatus s{r.boolean(u"active"_s), r.integer(u"limit"_s), r.integer(u"registered"_s),
                      r.integer(u"remaining"_s)};
    return r.failed() ? std::nullopt : std::optional(s);
}

std::optional<VPNDeviceInventory> VPNDeviceInventory::fromJson(const QJsonObject& object) {
    JsonFieldReader r(object);
    VPNDeviceInventory inventory;
    inventory.ok = r.boolean(u"ok"_s);
    for (const QJsonValue& item : r.array(u"devices"_s)) {
        const auto device = item.isObject() ? VPNDevice::fromJson(item.toObject()) : std::nullopt;
        if (!device)
            return std::nullopt;
        inventory.devices.append(*device);
    }
    if (const auto status = r.optionalObject(u"status"_s)) {
        // Without a status object the inventory stands and its status remains empty.
        inventory.status = VPNDeviceStatus::fromJson(*status);
        if (!inventory.status)
            return std::nullopt;
    }
    return r.failed() ? std::nullopt : std::optional(inventory);
}
