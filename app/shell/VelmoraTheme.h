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
// Pane backgrounds; the hub views' background too. Their own figure, 0.965, 0.96, 0.99, rounds to
// 246, 245, 252 in 8-bit channels against this 246, 247, 251: a step too small to keep two colours for.
inline const QColor surface = srgb(0.965, 0.967, 0.986);
// The chat screen's own background.
inline const QColor chatSurface = srgb(0.965, 0.96, 0.99);
inline const QColor sidebar = srgb(0.94, 0.94, 0.97);
inline const QColor card = Qt::white;
inline const QColor secondaryText = srgb(0.12, 0.13, 0.23, 0.6);
inline const QColor disabledText = srgb(0.12, 0.13, 0.23, 0.35);
// Failure and success lines of the panels.
inline const QColor failure = srgb(0.85, 0.18, 0.15);
inline const QColor success = srgb(0.13, 0.55, 0.25);
// The VPN card's tones and the server list's latencies.
inline const QColor green = srgb(0.18, 0.63, 0.35);
inline const QColor amber = srgb(0.84, 0.63, 0.08);
inline const QColor orange = srgb(0.93, 0.53, 0.10);
inline const QColor red = srgb(0.84, 0.27, 0.27);
// An unselected cloud section of the sidebar.
inline const QColor softInk = srgb(0.12, 0.13, 0.23, 0.8);
// The running VPN's dot and badge in the sidebar, and the dot while it is off.
inline const QColor running = QColor(52, 199, 89);
inline const QColor stopped = srgb(0.12, 0.13, 0.23, 0.3);
// The MAX plan's badge: dark text on a gold gradient.
inline const QColor goldInk = QColor(59, 38, 0);
inline const QColor goldLight = QColor(245, 196, 82);
inline const QColor goldDark = QColor(212, 148, 43);
// Lines between sections, rows and around a page.
inline const QColor divider = srgb(0.12, 0.13, 0.23, 0.12);
inline const QColor rowDivider = QColor(0, 0, 0, 20);
inline const QColor outline = srgb(0.12, 0.13, 0.23, 0.06);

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
