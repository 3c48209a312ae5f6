#pragma once

#include <QColor>

// The application's colours and sizes, named once; widgets and the style sheet take them from here.
namespace VelmoraTheme {

inline QColor srgb(double red, double green, double blue, double alpha = 1) {
    return QColor::fromRgbF(float(red), float(green), float(blue), float(alpha));
}

// Text.
inline const QColor ink = srgb(0.12, 0.13, 0.23);
// Accents and selection; the server list calls it the accent.
inline const QColor tint = srgb(0.38, 0.30, 0.91);
inline const QColor& accent = tint;
// Pane backgrounds.
inline const QColor surface = srgb(0.965, 0.967, 0.986);
inline const QColor sidebar = srgb(0.94, 0.94, 0.97);
inline const QColor card = Qt::white;
inline const QColor secondaryText = srgb(0.12, 0.13, 0.23, 0.6);
// Failure and success lines of the panels.
inline const QColor failure = srgb(0.85, 0.18, 0.15);
inline const QColor success = srgb(0.13, 0.55, 0.25);

// Codes the user reads or types: a fixed-pitch family that scripts/bootstrap installs, so every machine
// draws them alike whatever its own idea of "monospace".
inline constexpr char codeFontFamily[] = "DejaVu Sans Mono";

inline constexpr int cardRadius = 22;
inline constexpr int noticeRadius = 12;
// A block of rows under a section header, as the server list groups them.
inline constexpr int groupRadius = 11;
inline constexpr int dropRadius = 18;
inline constexpr int sidebarWidth = 220;
inline constexpr int sidebarInset = 8;
inline constexpr int homeColumn = 900;
inline constexpr int promoColumn = 650;
inline constexpr int deviceColumn = 670;
// The side-by-side home cards: the VPN card at least this wide beside a cloud card of this width.
inline constexpr int vpnCardMinimum = 380;
inline constexpr int cloudCardWidth = 330;
inline constexpr int cardSpacing = 16;

} // namespace VelmoraTheme
