#pragma once

#include "VPNCardRoutes.h"

#include <QColor>
#include <QString>
#include <functional>

class QAbstractButton;
class QLabel;
class QWidget;

// What the VPN card's widgets share: the colours of its tones and how a presented button is shown.
namespace CardPieces {

QColor color(VPNCardRoutes::Tone tone);

// The button's title (or, with `symbolOnly`, its help and accessible name), symbol, tint and state;
// only what differs is set.
void apply(QAbstractButton& button, const VPNCardRoutes::Button& shown, bool symbolOnly = false);

// A label for a text of the model or the portal: plain, wrapped, in `color`.
QLabel* label(const QString& name, const QColor& color = {}, QWidget* parent = nullptr);

// Sets a label's colour through its palette, once.
void setColor(QLabel& label, const QColor& color);

} // namespace CardPieces
