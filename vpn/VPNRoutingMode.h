#pragma once

#include <QString>
#include <QStringView>
#include <array>
#include <optional>

// How traffic is split: "smart" sends Russian destinations direct, "full" sends everything through
// the server. The raw value travels to the helper and is stored as the user's choice.
class VPNRoutingMode {
public:
    enum Value { smart, full };

    constexpr VPNRoutingMode(Value value)
        : value_(value) {}
    constexpr operator Value() const { return value_; }

    // Exactly "smart" or "full", case-sensitive.
    static std::optional<VPNRoutingMode> fromRawValue(QStringView raw);
    static constexpr std::array<VPNRoutingMode, 2> allCases() { return {smart, full}; }

    QString rawValue() const;
    QString id() const { return rawValue(); }
    // The title shown in the mode picker, in the interface language.
    QString title() const;

private:
    Value value_;
};
