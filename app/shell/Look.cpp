#include "Look.h"

#include "VelmoraTheme.h"

#include <QApplication>
#include <QPalette>
#include <QStyleFactory>

using namespace Qt::StringLiterals;

namespace {

QString css(const QColor& colour) {
    return colour.name(colour.alpha() == 255 ? QColor::HexRgb : QColor::HexArgb);
}

QPalette lightPalette() {
    using namespace VelmoraTheme;
    QPalette palette;
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Window, surface);
        palette.setColor(group, QPalette::WindowText, ink);
        palette.setColor(group, QPalette::Base, Qt::white);
        palette.setColor(group, QPalette::AlternateBase, sidebar);
        palette.setColor(group, QPalette::Text, ink);
        palette.setColor(group, QPalette::Button, Qt::white);
        palette.setColor(group, QPalette::ButtonText, ink);
        palette.setColor(group, QPalette::Highlight, tint);
        palette.setColor(group, QPalette::HighlightedText, Qt::white);
        palette.setColor(group, QPalette::Link, tint);
        palette.setColor(group, QPalette::ToolTipBase, Qt::white);
        palette.setColor(group, QPalette::ToolTipText, ink);
        palette.setColor(group, QPalette::PlaceholderText, secondaryText);
    }
    const QColor disabled = srgb(0.12, 0.13, 0.23, 0.35);
    palette.setColor(QPalette::Disabled, QPalette::Window, surface);
    palette.setColor(QPalette::Disabled, QPalette::Base, surface);
    palette.setColor(QPalette::Disabled, QPalette::Button, surface);
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, disabled);
    return palette;
}

// The sign-in, device and promo panels.
QString panelStyleSheet() {
    using namespace VelmoraTheme;
    return uR"(
QLabel[ink="true"] { color: %1; }
QLabel[failure="true"] { color: %2; }
QLabel[success="true"] { color: %3; }
QPushButton[prominent="true"] { background: %4; color: white; border: none; border-radius: 6px;
                                padding: 6px 14px; }
QPushButton[prominent="true"]:disabled { background: %5; }
QFrame[deviceRow="true"] { background: %6; border-radius: 12px; }
QToolButton#otherWaysToggle { border: none; font-weight: 600; }
)"_s.arg(css(ink), css(failure), css(success), css(tint), css(srgb(0.38, 0.30, 0.91, 0.45)), css(surface));
}

// The segmented section pickers of the hub views: the chosen segment stands out white on a tinted track.
QString sectionPickerStyleSheet() {
    using namespace VelmoraTheme;
    return uR"(
SectionPicker { background: %1; border-radius: 9px; }
SectionPicker > QPushButton { background: transparent; color: %2; border: 1px solid transparent;
                              border-radius: 7px; padding: 4px 14px; font-weight: 500; }
SectionPicker > QPushButton:hover:!checked { background: %1; }
SectionPicker > QPushButton:checked { background: %3; color: %4; }
SectionPicker > QPushButton:focus { border-color: %4; }
SectionPicker > QPushButton:disabled { color: %5; }
)"_s.arg(css(srgb(0.38, 0.30, 0.91, 0.08)), css(ink), css(card), css(tint),
         css(srgb(0.12, 0.13, 0.23, 0.35)));
}

QString styleSheet() {
    using namespace VelmoraTheme;
    return uR"(
QWidget#sidebar { background: %1; }
QFrame[card="true"] { background: %2; border-radius: %3px; }
QLabel#notice { background: %4; border-radius: %5px; padding: 10px 14px; }
QLabel[secondary="true"] { color: %6; }
QLabel#uploadCapsule { background: rgba(0, 0, 0, 199); color: white; font-weight: 500;
                       min-height: 18px; border-radius: 15px; padding: 6px 16px; }
QScrollArea, QScrollArea > QWidget > QWidget#column { background: %7; border: none; }
QToolButton#mailGroupToggle { border: none; font-weight: 600; }
QPushButton:!flat { padding: 4px 12px; }
QPushButton[paired="true"]:!flat { padding: 4px 8px; }
)"_s.arg(css(sidebar), css(card), QString::number(cardRadius), css(srgb(0.38, 0.30, 0.91, 0.08)),
           QString::number(noticeRadius), css(secondaryText), css(surface)) +
           panelStyleSheet() + sectionPickerStyleSheet();
}

} // namespace

void Look::apply(QApplication& app) {
    app.setStyle(QStyleFactory::create(u"Fusion"_s));
    app.setPalette(lightPalette());
    app.setStyleSheet(styleSheet());
}
