#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

// A subscription's device list, sent by the portal with keys exactly as the member names.

struct VPNDevice {
    qint64 id = 0;
    QString model;
    QString os;
    QString osVersion;
    qint64 lastSeen = 0; // Unix time, seconds or (above 10,000,000,000) milliseconds; below 1 not shown
    qint64 firstSeen = 0;
    QString fingerprint;

    static std::optional<VPNDevice> fromJson(const QJsonObject& object);

    // The title of a device row.
    QString displayName() const;
    // The second line: system and version, and the last activity's date when known.
    QString detail() const;

    bool operator==(const VPNDevice&) const = default;
};

struct VPNDeviceStatus {
    bool active = false; // the device limit is enforced
    qint64 limit = 0;
    qint64 registered = 0;
    qint64 remaining = 0;

    static std::optional<VPNDeviceStatus> fromJson(const QJsonObject& object);

    bool operator==(const VPNDeviceStatus&) const = default;
};

struct VPNDeviceInventory {
    bool ok = false;
    QList<VPNDevice> devices;
    std::optional<VPNDeviceStatus> status;

    static std::optional<VPNDeviceInventory> fromJson(const QJsonObject& object);
};
