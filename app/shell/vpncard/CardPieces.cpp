/*
 * Turns a `Tone` into a colour for painted icons and into a word for style-sheet labels, and
 * brings buttons up to date from a presented value. `color` and `toneName` must cover the same
 * tones, since icons take the one and labels the other. `apply` compares before it sets, so
 * repeating it with the same value leaves the texts and the icon alone.
 */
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
        return green;
    case Tone::Amber:
        return amber;
    case Tone::Orange:
        return orange;
    case Tone::Red:
        return red;
    case Tone::Secondary:
        return secondaryText;
    }
    // A value outside the listed tones falls back to ink; `toneName` ends the same way, which
    // keeps the two in step.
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
    // QIcon has no equality test, so the button keeps the symbol and ARGB colour its icon was
    // drawn from, in the form "power/#ff112233"; a change of either draws it again.
    const QString key = shown.symbol + u'/' + color(shown.tone).name(QColor::HexArgb);
    if (button.property("symbolKey").toString() != key) {
        button.setProperty("symbolKey", key);
        button.setIcon(shown.symbol.isEmpty() ? QIcon() : Symbols::icon(shown.symbol, color(shown.tone)));
    }
    FramePieces::setEnabled(button, shown.enabled);
}

QString CardPieces::toneName(Tone tone) {
    switch (tone) {
    case Tone::Ink:
        return QStringLiteral("ink");
    case Tone::Tint:
        return QStringLiteral("tint");
    case Tone::Green:
        return QStringLiteral("green");
    case Tone::Amber:
        return QStringLiteral("amber");
    case Tone::Orange:
        return QStringLiteral("orange");
    case Tone::Red:
        return QStringLiteral("red");
    case Tone::Secondary:
        return QStringLiteral("secondary");
    }
    return QStringLiteral("ink");
}

QLabel* CardPieces::label(const QString& name, std::optional<Tone> tone, QWidget* parent) {
    QLabel* label = FramePieces::plainLabel(name, parent);
    // Without a tone the property stays unset, so style rules that select by it do not match.
    if (tone)
        label->setProperty("tone", toneName(*tone));
    return label;
}
