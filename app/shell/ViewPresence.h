#pragma once

#include <QObject>
#include <QPointer>
#include <memory>

class QWidget;

// Whether a view is on screen for the user, for the work that runs only while it is: a load on each
// showing, polls, a player. The view appears when the application shows it and disappears when the
// application hides it: the view or its page hidden, its tab left, its window hidden to the tray. The
// window system's minimising and restoring is neither. A view destroyed while shown disappears as its
// presence is destroyed, since no hide event reaches a widget that is being deleted: hold the presence
// as the view's last member, so it goes first and the view's own members still stand for `disappeared`.
class ViewPresence final : public QObject {
    Q_OBJECT
public:
    explicit ViewPresence(QWidget& view);
    ~ViewPresence() override;

    bool shown() const { return context_ != nullptr; }

    // Lives from an appearance to the next disappearance, as the context of `Scheduler::every` timers and
    // connections that stop while the view is not shown; null meanwhile.
    QObject* context() const { return context_.get(); }

signals:
    // A new context() stands.
    void appeared();
    // The context is gone already.
    void disappeared();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void appear();
    void disappear();

    QPointer<QWidget> view_;
    std::unique_ptr<QObject> context_;
};
