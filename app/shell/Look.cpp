/*
 * Gives the application its look: a style object, a light palette and one style sheet written out
 * from the theme's colours. The sheet finds its widgets by class, object name and dynamic
 * property, so a view changes its look by setting a property, and a name changed in a view must be
 * changed here too. apply installs the style and palette before the sheet. Once a widget has been
 * shown, a property the sheet matches has to go through setProperty, which makes the style look at
 * the widget again.
 */
#include "Look.h"

#include "LookStyle.h"
#include "VelmoraTheme.h"

#include <QApplication>
#include <QFontInfo>
#include <QPalette>
#include <QStyle>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace {

// An opaque colour becomes #rrggbb, a translucent one #aarrggbb, the order Qt reads, with the
// alpha first. Alpha 0.45 is 115 of 255, so such a colour starts with #73.
QString css(const QColor& colour) {
    return colour.name(colour.alpha() == 255 ? QColor::HexRgb : QColor::HexArgb);
}

QPalette lightPalette() {
    using namespace VelmoraTheme;
    QPalette palette;
    // Active and inactive windows get the same colours, so a window that loses the focus does not
    // change its look. Disabled is set apart below: its fields and buttons take the surface colour
    // instead of white.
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
    palette.setColor(QPalette::Disabled, QPalette::Window, surface);
    palette.setColor(QPalette::Disabled, QPalette::Base, surface);
    palette.setColor(QPalette::Disabled, QPalette::Button, surface);
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, disabledText);
    return palette;
}

// Replaces the alpha rather than scaling it: a colour already at 0.5, faded to 0.45, comes out at
// 0.45. The colour is a copy, so the theme's own value stays as it is.
QColor faded(QColor colour, double alpha) {
    colour.setAlphaF(float(alpha));
    return colour;
}

// The form the VPN card has always written its translucent fills in.
QString rgba(const QColor& colour, double alpha) {
    // The alpha is written as a plain fraction with a point in any locale; 0.10 comes out as 0.1.
    return u"rgba(%1, %2, %3, %4)"_s.arg(colour.red()).arg(colour.green()).arg(colour.blue()).arg(alpha);
}

// The sign-in, device and promo panels.
QString panelStyleSheet() {
    using namespace VelmoraTheme;
    // arg with several strings fills the places in the order of their numbers, the lowest number
    // taking the first argument. Dropping a number from the text without its argument would
    // therefore shift the colours of all higher numbers.
    return uR"(
QLabel[ink="true"] { color: %1; }
QLabel[failure="true"] { color: %2; }
QLabel[success="true"] { color: %3; }
QPushButton[prominent="true"] { background: %4; color: white; border: none; border-radius: 6px;
                                padding: 6px 14px; }
QPushButton[prominent="true"]:disabled { background: %5; }
QFrame[deviceRow="true"] { background: %6; border-radius: 12px; }
QLabel#deviceSymbol { background: %6; border-radius: 9px; }
QToolButton#otherWaysToggle { border: none; font-weight: 600; }
QFrame[line="true"] { color: %7; }
)"_s.arg(css(ink), css(failure), css(success), css(tint), css(faded(tint, 0.45)), css(surface), css(divider));
}

// The sidebar, the home page's cards and the service page.
QString frameStyleSheet() {
    using namespace VelmoraTheme;
    // %10 is read as ten, not as %1 and a zero, so a digit must not directly follow a place in
    // this text. The dot has the stopped colour until its property on is true, when the more
    // specific rule wins.
    return uR"(
QLabel#sideBadge { color: white; background: %1; border-radius: 7px; padding: 2px 5px; }
QLabel#maxBadge { color: %2; padding: 2px 6px; border-radius: 5px;
                  background: qlineargradient(x1: 0, y1: 0, x2: 1, y2: 1, stop: 0 %3, stop: 1 %4); }
QPushButton#vpnBlock { background: white; border-radius: 10px; border: none; }
QLabel#vpnDot { background: %5; border-radius: 4px; }
QLabel#vpnDot[on="true"] { background: %1; }
QPushButton#openCloud { background: %6; color: white; border: none; border-radius: 8px; padding: 6px 12px;
                        font-weight: 600; }
QFrame#servicePageFrame { background: white; border: 1px solid %7; border-radius: %8px; }
QWidget#accountView { background: %9; }
QWidget#loginBanner { background: %10; }
)"_s.arg(css(running), css(goldInk), css(goldLight), css(goldDark), css(stopped), css(tint), css(outline),
         QString::number(cardRadius), css(surface), rgba(orange, 0.10));
}

// The VPN card: its boxes and server list, and its parts coloured by the tone the card shows.
QString cardStyleSheet() {
    using namespace VelmoraTheme;
    // Both values of reserve are spelled out, so a box on which the property was never set gets
    // neither fill.
    QString sheet = uR"(
QFrame#subscriptionSection { background: %1; border-radius: 13px; }
QFrame[box="true"][reserve="false"] { background: %2; border-radius: 10px; }
QFrame[box="true"][reserve="true"] { background: %3; border-radius: 10px; }
QPushButton[serverRow="true"] { border: none; text-align: left; padding: 0; }
QPushButton#serverOrder { border: none; color: %4; }
QLabel#connectTitle { color: white; }
)"_s.arg(css(surface), css(faded(tint, 0.08)), css(faded(orange, 0.12)), css(accent));
    // These names are the values that tone, filled and bordered may take in the rules below. A
    // value missing from this table gets no colour from them.
    const std::pair<const char*, QColor> tones[] = {{"ink", ink},
                                                    {"tint", tint},
                                                    {"green", green},
                                                    {"amber", amber},
                                                    {"orange", orange},
                                                    {"red", red},
                                                    {"secondary", secondaryText},
                                                    {"softInk", softInk}};
    for (const auto& [name, colour] : tones) {
        const QString n = QString::fromLatin1(name);
        // One block of rules for each tone: ink, for example, yields QLabel[tone="ink"] and
        // QPushButton[filled="ink"]. Labels keep the tone's own alpha, while %5 comes from
        // colour.name(), which drops it, so filled buttons are opaque. The disabled label colour
        // is the same for every tone.
        sheet += uR"(QLabel[tone="%1"] { color: %2; }
QLabel[tone="%1"]:disabled { color: %8; }
QToolButton#powerButton[tone="%1"] { border: none; border-radius: 68px; background: %3; }
QFrame#paidDays[tone="%1"] { background: %4; border-radius: 16px; }
QPushButton[filled="%1"] { background: %5; color: white; border: none; border-radius: 10px; padding: 6px 14px; }
QPushButton[filled="%1"]:disabled { background: %6; }
QPushButton[bordered="%1"] { color: %5; background: %7; border: 1px solid %6; border-radius: 8px;
                             padding: 5px 12px; }
QPushButton[bordered="%1"]:disabled { color: %8; }
)"_s.arg(n, css(colour), rgba(colour, 0.09), rgba(colour, 0.10), colour.name(), rgba(colour, 0.35),
         rgba(colour, 0.08), css(disabledText));
    }
    return sheet;
}

// The segmented section pickers of the hub views: the chosen segment stands out white on a tinted track.
QString sectionPickerStyleSheet() {
    using namespace VelmoraTheme;
    // The hover fill is the track's own translucent colour, laid over the track once more, so the
    // segment looks deeper; :!checked keeps it off the chosen one. The transparent border reserves
    // its pixel, so focus recolours it without moving the text.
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

// The chat screen: its own surface, the tab bar, the white cards and the message bubbles in the accent,
// where a selection is white, as the accent would hide it.
QString chatStyleSheet() {
    using namespace VelmoraTheme;
    // The rules for a selected tab and for a disabled one weigh the same, so a tab that is both
    // would mix them: disabled text on the full accent. The rule naming both states settles that
    // with white on the faded accent.
    return uR"(
QWidget#chatView { background: %1; }
QPushButton[chatTab="true"] { background: white; color: %2; border: none; border-radius: 10px; padding: 8px 12px; }
QPushButton[chatTab="true"][selected="true"] { background: %3; color: white; }
QPushButton[chatTab="true"]:disabled { color: %4; }
QPushButton[chatTab="true"][selected="true"]:disabled { background: %5; color: white; }
QFrame[chatCard="true"], QWidget#chatMessenger { background: white; border-radius: 16px; }
QPushButton[chatPlain="true"] { border: none; background: transparent; text-align: left; padding: 0; color: %2; }
QPushButton[chatPlain="true"]:disabled { color: %4; }
QPushButton[chatPlain="true"][destructive="true"] { color: %6; }
QLabel[chatQuote="true"] { background: %7; border-radius: 10px; padding: 12px; }
OutsideTextLabel[chatQuote="true"] { background: %7; border-radius: 10px; padding: 12px 12px 12px 15px; }
QPushButton[chatRow="true"] { border: none; border-radius: 10px; background: transparent; text-align: left; }
QPushButton[chatRow="true"][selected="true"] { background: %8; }
QPushButton[chatNotification="true"] { padding: 12px; }
QFrame#messageBubble { background: %9; border-radius: 14px; }
QFrame#messageBubble[own="true"] { background: %3; }
QFrame#messageBubble[own="true"] QLabel, QFrame#messageBubble[own="true"] OutsideTextLabel {
    color: white; selection-background-color: white; selection-color: %3; }
QScrollArea#chatTimelineList, RowListView#chatTimelineList, RowListView#chatList, RowListView#messageList {
    background: transparent; border: none; }
)"_s.arg(css(chatSurface), css(ink), css(accent), css(disabledText), css(faded(accent, 0.45)), css(red),
         css(faded(accent, 0.06)), css(faded(accent, 0.12)), css(faded(accent, 0.08)));
}

// The AI chat: the chosen chat's row tinted, the user's bubbles filled with the accent (a selection in them
// white), answers faintly.
QString aiChatStyleSheet() {
    using namespace VelmoraTheme;
    // A label whose aiBubble is neither mine nor answer falls back to the transparent
    // OutsideTextLabel rule of styleSheet.
    return uR"(
QPushButton[aiChatRow="true"] { border: 1px solid transparent; border-radius: 10px; background: transparent;
                                text-align: left; padding: 0; }
QPushButton[aiChatRow="true"][chosen="true"] { background: %1; }
QPushButton[aiChatRow="true"]:focus { border-color: %2; }
OutsideTextLabel[aiBubble="mine"] { color: white; background: %2; border-radius: 16px; padding: 14px;
                                    selection-background-color: white; selection-color: %2; }
OutsideTextLabel[aiBubble="answer"] { color: %3; background: %4; border-radius: 16px; padding: 14px; }
)"_s.arg(css(faded(accent, 0.12)), css(accent), css(ink), css(faded(ink, 0.05)));
}

// The cloud browser: its tiles a faint shade of the ink on the window's background.
QString cloudStyleSheet() {
    using namespace VelmoraTheme;
    // The destructive rules are not bound to cloudView and reach every push button with that
    // property. A chatPlain button keeps the chat's red while enabled, as two attributes outweigh
    // one; when disabled it takes the faded colour here, because the weights are then equal and
    // this sheet comes later.
    return uR"(
QWidget#cloudView { background: %1; }
QFrame[cloudTile="true"] { background: %2; border-radius: 14px; }
QPushButton[destructive="true"] { color: %3; }
QPushButton[destructive="true"]:disabled { color: %4; }
)"_s.arg(css(surface), css(faded(ink, 0.04)), css(failure), css(faded(failure, 0.45)));
}

QString styleSheet() {
    using namespace VelmoraTheme;
    // The order of the parts matters, since of two rules of equal weight the later wins. A
    // prominent button that is not flat matches 4px 12px here and 6px 14px in the panel sheet, and
    // gets the latter because that sheet is appended after this text.
    return uR"(
QWidget#sidebar { background: %1; }
QFrame[card="true"] { background: %2; border-radius: %3px; }
QFrame[hubCard="page"] { background: %2; border-radius: 16px; }
QFrame[hubCard="message"] { background: %2; border-radius: 14px; }
QLabel#notice { background: %4; border-radius: %5px; padding: 10px 14px; }
QLabel[secondary="true"] { color: %6; }
QLabel#uploadCapsule { background: rgba(0, 0, 0, 199); color: white; font-weight: 500;
                       min-height: 18px; border-radius: 15px; padding: 6px 16px; }
QScrollArea, QScrollArea > QWidget > QWidget#column { background: %7; border: none; }
OutsideTextLabel { background: transparent; }
QToolButton#mailGroupToggle { border: none; font-weight: 600; }
QPushButton:!flat { padding: 4px 12px; }
QPushButton[paired="true"]:!flat { padding: 4px 8px; }
)"_s.arg(css(sidebar), css(card), QString::number(cardRadius), css(faded(tint, 0.08)),
           QString::number(noticeRadius), css(secondaryText), css(surface)) +
           panelStyleSheet() + frameStyleSheet() + cardStyleSheet() + sectionPickerStyleSheet() +
           chatStyleSheet() + aiChatStyleSheet() + cloudStyleSheet();
}

} // namespace

void Look::setProperty(QWidget& widget, const char* name, const QVariant& value) {
    // Setting the same value again costs no new polish. A property not set yet is an invalid
    // value, which differs from false, so a first false is stored and can match a rule such as
    // reserve="false".
    if (widget.property(name) == value)
        return;
    widget.setProperty(name, value);
    // The style sheet matches properties when a widget is polished. One not polished yet is at its first
    // showing, and polishing it early would have that showing put back the fonts of this moment.
    if (!widget.testAttribute(Qt::WA_WState_Polished))
        return;
    // The style keeps the rules it matched for a widget; unpolish drops them and polish matches
    // again with the new value. Just this widget is passed, not its children.
    widget.style()->unpolish(&widget);
    widget.style()->polish(&widget);
    widget.update();
}

void Look::preferEmojiFont(QWidget& widget) {
    QFont font = widget.font();
    // QFontInfo gives the family really in use, which may differ from the one requested. It stays
    // first, so ordinary text keeps its look and the emoji font serves the characters it lacks.
    // The widget then has its own families and no longer follows a change of the application's.
    font.setFamilies({QFontInfo(font).family(), u"Noto Color Emoji"_s});
    widget.setFont(font);
}

void Look::apply(QApplication& app) {
    applyStyle(app);
    applyStyleSheet(app);
}

void Look::applyStyle(QApplication& app) {
    // The application takes ownership of the style. The palette follows it, as a change of style
    // can bring other colours.
    app.setStyle(new LookStyle);
    app.setPalette(lightPalette());
}

void Look::applyStyleSheet(QApplication& app) {
    // Replaces the application's whole sheet with one text built anew at each call.
    app.setStyleSheet(styleSheet());
}
