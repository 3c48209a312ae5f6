#pragma once

#include "EntryPick.h"

class UserDefaults;

// The entries list kept in the user defaults: the body as Base64 text, the date as seconds since 1970.
// A value of the wrong type or not Base64 reads as absent.
class StoredEntriesCache final : public EntriesCache {
public:
    explicit StoredEntriesCache(UserDefaults& defaults)
        : defaults_(defaults) {}

    std::optional<QByteArray> entriesJSON() const override;
    std::optional<QDateTime> entriesAt() const override;
    void store(const QByteArray& json, const QDateTime& at) override;

private:
    UserDefaults& defaults_;
};
