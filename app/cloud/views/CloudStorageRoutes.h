#pragma once

#include "CloudAction.h"

#include <QJsonObject>
#include <QList>
#include <QString>

// What the cloud browser's storage page shows and what its controls do, as plain values of the store's
// storage figures and the folder sync's state.
namespace CloudStorageRoutes {

struct Plan {
    qint64 gb = 0;
    qint64 price = 0;
    QJsonObject plan; // handed whole to the purchase
    friend bool operator==(const Plan&, const Plan&) = default;
};

struct Info {
    qint64 used = 0;  // bytes
    qint64 quota = 0; // bytes
    QList<Plan> plans;
    friend bool operator==(const Info&, const Info&) = default;
};

// The figures of an "info" reply: a number is cut to a whole one; anything else, or a plan list holding
// anything but objects, reads as nothing.
Info parse(const QJsonObject& info);

struct Input {
    QJsonObject info;
    bool busy = false;
    QString syncStatus;
    bool syncEnabled = false;
    bool syncPaused = false;
};

struct Button {
    QString name;
    QString title;
    CloudAction action;
    friend bool operator==(const Button&, const Button&) = default;
};

struct PlanRow {
    QString text;
    QString buyTitle;
    CloudAction buy;
    bool buyEnabled = true;
    friend bool operator==(const PlanRow&, const PlanRow&) = default;
};

struct Page {
    QString usage;
    QString syncStatus; // the engine's, unchanged
    QList<Button> syncButtons;
    QList<PlanRow> plans;
    friend bool operator==(const Page&, const Page&) = default;
};

Page page(const Input& input);

} // namespace CloudStorageRoutes
