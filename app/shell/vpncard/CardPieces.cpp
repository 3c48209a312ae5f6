#include "CardPieces.h"

#include "FramePieces.h"
#include "Symbols.h"
#include "VelmoraTheme.h"

#include <QAbstractButton>
#include <QLabel>

using VPNCardRoutes::Tone;

QColor CardPieces::color(Tone tone) {
    using namespace VelmoraTheme;
    switch (tone) {
    case Tone::Ink:
        return ink;
    case Tone::Tint:
        return tint;
    case Tone::Green:
        return srgb(0.18, 0.63, 0.35);
    case Tone::Orange:
        return srgb(0.93, 0.53, 0.10);
    case Tone::Red:
        return srgb(0.84, 0.27, 0.27);
    case Tone::Secondary:
        return secondaryText;
    }
    return ink;
}

void CardPieces::apply(QAbstractButton& button, const VPNCardRoutes::Button& shown, bool symbolOnly) {
    const QString text = symbolOnly ? QString() : shown.title;
    if (button.text() != text)
        button.setText(text);
    if (button.toolTip() != (symbolOnly ? shown.title : QString()))
        button.setToolTip(symbolOnly ? shown.title : QString());
    if (button.accessibleName() != shown.title)
        button.setAccessibleName(shown.title);
    const QString key = shown.symbol + u'/' + color(shown.tone).name(QColor::HexArgb);
    if (button.property("symbolKey").toString() != key) {
        button.setProperty("symbolKey", key);
        button.setIcon(shown.symbol.isEmpty() ? QIcon() : Symbols::icon(shown.symbol, color(shown.tone)));
    }
    FramePieces::setEnabled(button, shown.enabled);
}

QLabel* CardPieces::label(const QString& name, const QColor& color, QWidget* parent) {
    QLabel* label = FramePieces::plainLabel(name, parent);
    if (color.isValid())
        setColor(*label, color);
    return label;
}

void CardPieces::setColor(QLabel& label, const QColor& color) {
    QPalette palette = label.palette();
    if (palette.color(QPalette::WindowText) == color)
        return;
    palette.setColor(QPalette::WindowText, color);
    label.setPalette(palette);
}
