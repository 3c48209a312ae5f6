#pragma once

#include <QJsonObject>
#include <QtGlobal>

// A row of a portal list, kept whole for the views, with its number id.
struct PortalListRow {
    qint64 id = 0;
    QJsonObject value;
    bool operator==(const PortalListRow&) const = default;
};
