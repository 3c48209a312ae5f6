#include "ViewPresence.h"

#include <QEvent>
#include <QWidget>

ViewPresence::ViewPresence(QWidget& view)
    : view_(&view) {
    view.installEventFilter(this);
    // Made for a view that is already on screen: it stands shown, with nobody yet to tell.
    if (view.isVisible())
        context_ = std::make_unique<QObject>();
}

ViewPresence::~ViewPresence() {
    disappear();
}

bool ViewPresence::eventFilter(QObject* watched, QEvent* event) {
    // Spontaneous shows and hides are the window system's: minimising and restoring.
    if (watched == view_ && !event->spontaneous()) {
        if (event->type() == QEvent::Show)
            appear();
        else if (event->type() == QEvent::Hide)
            disappear();
    }
    return false;
}

void ViewPresence::appear() {
    if (context_)
        return;
    context_ = std::make_unique<QObject>();
    emit appeared();
}

void ViewPresence::disappear() {
    if (!context_)
        return;
    context_.reset();
    emit disappeared();
}
