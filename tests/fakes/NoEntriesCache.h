#pragma once

#include "EntryPick.h"

// An entries list that was never fetched: the entry choice leaves every server as it is.
class NoEntriesCache final : public EntriesCache {
public:
    std::optional<QByteArray> entriesJSON() const override { return std::nullopt; }
    std::optional<QDateTime> entriesAt() const override { return std::nullopt; }
    void store(const QByteArray&, const QDateTime&) override {}
};
