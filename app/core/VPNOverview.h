#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

// The account overview, sent by the portal with snake_case keys.

struct VPNUser {
    QString name;
    qint64 id = 0; // the portal's user id; 0 when absent or not a whole number

    static std::optional<VPNUser> fromJson(const QJsonObject& object);
};

struct MaxInfo {
    bool active = false;

    static std::optional<MaxInfo> fromJson(const QJsonObject& object);
};

struct VPNSubscription {
    qint64 id = 0;
    QString email; // the label shown as the subscription's name
    bool active = false;
    std::optional<qint64>
        expiresAt; // Unix seconds; readers take values above 100,000,000,000 as milliseconds
    std::optional<qint64> countriesCount;
    bool hasConnectionLink = false;
    std::optional<bool> isRouter;
    std::optional<bool> shared;
    std::optional<QString> sharedBy;

    static std::optional<VPNSubscription> fromJson(const QJsonObject& object);

    // Usable on this computer: active, with a connection link, and not meant for a router.
    bool isDesktopEligible() const;
    // The label without the shared-subscription mark and owner tail, or a generic name.
    QString displayName() const;

    bool operator==(const VPNSubscription&) const = default;
};

struct VPNOverview {
    bool ok = false;
    std::optional<VPNUser> user;
    std::optional<QList<VPNSubscription>> subscriptions;
    std::optional<MaxInfo> max;

    static std::optional<VPNOverview> fromJson(const QJsonObject& object);
};

// The reply of a subscription's link request.
struct SubscriptionLink {
    bool ok = false;
    std::optional<QString> url;

    static std::optional<SubscriptionLink> fromJson(const QJsonObject& object);
};
