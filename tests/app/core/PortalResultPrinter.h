/*
 * Lets googletest show a PortalResult in failure messages as readable text, such as (401, nil, no
 * stored session).
 */
#pragma once

#include "PortalResult.h"

#include <QJsonDocument>
#include <ostream>

inline void PrintTo(const PortalResult& result, std::ostream* os) {
    *os << "(" << result.status << ", "
        << (result.reply ? QJsonDocument(*result.reply).toJson(QJsonDocument::Compact).toStdString() : "nil")
        << (result.noStoredSession ? ", no stored session" : "") << ")";
}
