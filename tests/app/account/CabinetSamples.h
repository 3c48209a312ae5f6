#pragma once

#include <QJsonArray>
#include <QJsonObject>

// Realistic rows of the cabinet's sections, as the portal sends them.
namespace CabinetSamples {

// The account page: an own subscription, one shared with the account, one without an end and inactive.
inline QJsonArray subscriptionRows() {
    return {
        QJsonObject{{"id", 7},
                    {"title", "Дом · 5 устройств"},
                    {"email", "anna.petrova@example.com"},
                    {"active", true},
                    {"shared", false},
                    {"expiresAt", 1'767'139'200}},
        QJsonObject{{"id", 12},
                    {"title", "👥 Семья · от Ивана"},
                    {"email", "ivan@example.com"},
                    {"active", true},
                    {"shared", true},
                    {"expires_at", qint64(1'760'000'000'000)}},
        QJsonObject{{"id", 19}, {"title", ""}, {"email", "work-laptop@example.com"}, {"active", false}},
    };
}

inline QJsonArray planRows() {
    return {
        QJsonObject{{"days", 30}, {"name", "1 месяц"}, {"price", 299}, {"router_price", 499}},
        QJsonObject{{"days", 90}, {"name", "3 месяца"}, {"price", 799}, {"router_price", 1199}},
        QJsonObject{
            {"days", 365}, {"name", "1 год — выгоднее на 30%"}, {"price", 2490}, {"router_price", 3990}},
    };
}

inline QJsonArray paymentRows() {
    return {
        QJsonObject{{"id", 10452}, {"amount", 799}, {"tariff", "3 месяца"}, {"status", "approved"}},
        QJsonObject{{"id", 10511}, {"amount", 299}, {"tariff", "1 месяц"}, {"status", "pending"}},
        QJsonObject{{"id", 10518}, {"amount", 2490}, {"tariff", "1 год"}, {"status", "processing"}},
        QJsonObject{{"id", 9981}, {"amount", 499}, {"tariff", "1 месяц · роутер"}, {"status", "rejected"}},
    };
}

} // namespace CabinetSamples
