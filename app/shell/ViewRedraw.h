#pragma once

#include <QObject>
#include <functional>
#include <initializer_list>

class ObservableModel;

// Redraws a view once on the next turn of the event loop, however many of the models it follows changed
// in this one: a burst of stores changing together costs one `present()`. Queued on this object, which the
// view owns, so nothing is drawn once the view is gone.
class ViewRedraw : public QObject {
    Q_OBJECT
public:
    ViewRedraw(QObject& view, std::function<void()> present,
               std::initializer_list<ObservableModel*> sources = {});

    // Redraws after every change of `source` too.
    void follow(ObservableModel& source);
    // Asks for the one redraw of this turn.
    void schedule();

private:
    std::function<void()> present_;
    bool pending_ = false;
};
