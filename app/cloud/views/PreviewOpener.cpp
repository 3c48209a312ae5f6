#include "PreviewOpener.h"

#include "ObservableModel.h"
#include "PreviewSheet.h"
#include "ViewRedraw.h"

#include <QWidget>

PreviewOpener::PreviewOpener(QWidget& view, ObservableModel& store, Current current, Make make,
                             std::function<void()> close)
    : QObject(&view)
    , view_(view)
    , store_(&store)
    , current_(std::move(current))
    , make_(std::move(make))
    , close_(std::move(close)) {
    new ViewRedraw(*this, [this] { present(); }, {&store});
    present();
}

std::optional<QUuid> PreviewOpener::current() const {
    return store_ ? current_() : std::nullopt;
}

void PreviewOpener::present() {
    const std::optional<QUuid> id = current();
    if (id == shown_)
        return;
    shown_ = id;
    // The old sheet goes on a later turn: the new one need not wait for it.
    if (PreviewSheet* old = std::exchange(sheet_, nullptr))
        old->reject();
    if (id)
        QMetaObject::invokeMethod(
            this, [this, shown = *id] { open(shown); }, Qt::QueuedConnection);
}

void PreviewOpener::open(const QUuid& id) {
    if (shown_ != id || current() != id || sheet_)
        return;
    // Whatever the sheet outlives (this opener, the view, the store), it calls only a store that stands.
    auto closed = [store = store_, current = current_, close = close_, id] {
        if (!store)
            return;
        const std::optional<QUuid> now = current();
        if (!now || *now == id)
            close();
    };
    sheet_ = make_(view_, std::move(closed));
    sheet_->open();
}
