#pragma once

#include "VPNCardRoutes.h"

#include <QColor>
#include <QString>
#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;
class QWidget;

// What the VPN card's widgets share: the colours of its tones and how a presented button is shown.
namespace CardPieces {

QColor color(VPNCardRoutes::Tone tone);

// The button's title (or, with `symbolOnly`, its help and accessible name), symbol, tint and state;
// only what differs is set.
void apply(QAbstractButton& button, const VPNCardRoutes::Button& shown, bool symbolOnly = false);

// The name the window's style sheet knows `tone` by.
QString toneName(VPNCardRoutes::Tone tone);

// A label for a text of the model or the portal: plain, wrapped, in `tone` (else the window's text colour).
QLabel* label(const QString& name, std::optional<VPNCardRoutes::Tone> tone = {}, QWidget* parent = nullptr);

} // namespace CardPieces
