#include "FramePieces.h"

#include "OutsideText.h"

#include <QAbstractButton>
#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Where a parent keeps the control whose focus waits with it while that control is disabled.
constexpr const char* parkedFocus = "velmoraParkedFocus";

// `text` of a control that reads "&&" as one "&", bounded as outside text: a cut that falls inside a
// run of "&" keeps whole pairs, so no "&" of data turns into a shortcut.
QString boundedControlText(const QString& text) {
    QString shown = OutsideText::bounded(text);
    if (shown == text)
        return shown;
    const qsizetype kept = shown.size() - 1; // before the ellipsis
    qsizetype ampersands = 0;
    while (ampersands < kept && shown.at(kept - 1 - ampersands) == u'&')
        ++ampersands;
    if (ampersands % 2 == 1)
        shown.remove(kept - 1, 1);
    return shown;
}

} // namespace

QFrame* FramePieces::card(const QString& name, QWidget* parent) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(name);
    frame->setProperty("card", true);
    return frame;
}

QFrame* FramePieces::slot(const QString& name, int height, QWidget* parent) {
    QFrame* frame = card(name, parent);
    frame->setMinimumHeight(height);
    return frame;
}

QWidget* FramePieces::centred(QWidget* content, int maxWidth) {
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("column"));
    auto* row = FramePieces::laidOut<QHBoxLayout>(*holder, -1, 24);
    content->setMaximumWidth(maxWidth);
    // The spacers take only what the capped content leaves, half on each side.
    row->addStretch(0);
    row->addWidget(content, 1);
    row->addStretch(0);
    return holder;
}

QScrollArea* FramePieces::column(const QString& name, QWidget* content, int maxWidth, QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setObjectName(name);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(centred(content, maxWidth));
    return scroll;
}

QLabel* FramePieces::plainLabel(const QString& name, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    makePlain(*label);
    label->setWordWrap(true);
    return label;
}

void FramePieces::makePlain(QLabel& label) {
    label.setTextFormat(Qt::PlainText);
    label.setOpenExternalLinks(false);
    label.setTextInteractionFlags(label.textInteractionFlags() &
                                  ~(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard));
}

void FramePieces::setText(QLabel& label, const QString& text) {
    const QString shown = OutsideText::bounded(text);
    if (label.text() != shown)
        label.setText(shown);
}

void FramePieces::setText(QAbstractButton& button, const QString& text) {
    const QString shown = boundedControlText(text);
    if (button.text() != shown)
        button.setText(shown);
}

void FramePieces::setText(QAction& action, const QString& text) {
    const QString shown = boundedControlText(text);
    if (action.text() != shown)
        action.setText(shown);
}

void FramePieces::setVisible(QWidget& widget, bool visible) {
    if (widget.isHidden() == visible)
        widget.setVisible(visible);
}

void FramePieces::setEnabled(QWidget& widget, bool enabled) {
    // The widget's own setting, not isEnabled(): under a disabled parent that reads false either way.
    if (widget.testAttribute(Qt::WA_ForceDisabled) != enabled)
        return;
    // Qt hands the focus of a control it disables to the next one in the window, often the sidebar, where
    // typing then goes; the focus waits with the control's parent (or whom the parent's focus goes to)
    // instead, and comes back with the control.
    QWidget* holder = widget.parentWidget();
    while (holder && holder->focusProxy())
        holder = holder->focusProxy();
    if (!holder || holder == &widget || widget.isAncestorOf(holder)) {
        widget.setEnabled(enabled);
        return;
    }
    QWidget* focus = widget.window()->focusWidget();
    if (!enabled && focus && (focus == &widget || widget.isAncestorOf(focus))) {
        holder->setFocus(Qt::OtherFocusReason);
        holder->setProperty(parkedFocus, QVariant::fromValue(QPointer<QWidget>(focus)));
    }
    widget.setEnabled(enabled);
    if (!enabled)
        return;
    const auto parked = holder->property(parkedFocus).value<QPointer<QWidget>>();
    if (parked && (parked == &widget || widget.isAncestorOf(parked))) {
        holder->setProperty(parkedFocus, {});
        // Unless the user has gone elsewhere meanwhile.
        if (holder->window()->focusWidget() == holder)
            parked->setFocus(Qt::OtherFocusReason);
    }
}
