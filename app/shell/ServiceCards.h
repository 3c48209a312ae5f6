#pragma once

#include "DesktopSettings.h"
#include "ShellAction.h"

#include <QList>
#include <QString>
#include <optional>

// The home page's grid of service cards, as plain values of the remote settings and the account.
namespace ServiceCards {

struct Card {
    QString title; // translated, or a name shown as is
    QString symbol;
    QString detail;
    int code = 0;
    QList<ShellAction> actions; // in order

    friend bool operator==(const Card&, const Card&) = default;
};

// The shown cards in grid order; hidden ones leave no gap.
QList<Card> cards(const std::optional<DesktopSettings>& settings, bool hasRouter);

// What a card of `code` does, in order.
QList<ShellAction> actions(int code);

// The grid's columns at `width`: each at least 150 wide, 10 apart, never none.
int columns(int width);

inline constexpr int tileHeight = 104;
inline constexpr int spacing = 10;
inline constexpr int minimumTileWidth = 150;

} // namespace ServiceCards
