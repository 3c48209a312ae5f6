#include "FocusChain.h"

#include <QList>
#include <QWidget>

namespace {

// `within` and its descendants in the window's focus chain, in its order, but for those whose focus a
// proxy takes: Qt links the proxy in their place, and the proxy has its own.
QList<QWidget*> focusChain(QWidget& within) {
    QList<QWidget*> chain;
    QWidget* widget = &within;
    do {
        if ((widget == &within || within.isAncestorOf(widget)) && !widget->focusProxy())
            chain.append(widget);
        widget = widget->nextInFocusChain();
    } while (widget != &within);
    return chain;
}

} // namespace

void FocusChain::link(QWidget& first, QWidget& second) {
    const auto lend = [](QWidget& widget) {
        const bool lent = widget.focusPolicy() == Qt::NoFocus;
        if (lent)
            widget.setFocusPolicy(Qt::TabFocus);
        return lent;
    };
    const bool firstLent = lend(first);
    const bool secondLent = lend(second);
    QWidget::setTabOrder(&first, &second);
    if (firstLent)
        first.setFocusPolicy(Qt::NoFocus);
    if (secondLent)
        second.setFocusPolicy(Qt::NoFocus);
}

void FocusChain::placeAfter(QWidget& before, QWidget& part) {
    const QList<QWidget*> previous = focusChain(before);
    if (previous.isEmpty())
        return;
    QWidget* last = previous.last();
    for (QWidget* widget : focusChain(part)) {
        link(*last, *widget);
        last = widget;
    }
}
