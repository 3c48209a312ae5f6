#pragma once

#include <QObject>
#include <QPointer>
#include <QUuid>
#include <functional>
#include <optional>

class ObservableModel;
class PreviewSheet;
class QWidget;

// Shows a store's preview in a PreviewSheet over `view`: each new preview id opens its sheet on a later
// turn of the event loop, never inside a redraw; a preview that goes or gives way to another closes its
// sheet. However a sheet closes, `close` runs once, only while the store lives and still shows that
// preview or none (so a sheet that gives way never clears its successor). A child of `view`.
class PreviewOpener : public QObject {
    Q_OBJECT
public:
    // The id of the store's preview now; none without one.
    using Current = std::function<std::optional<QUuid>()>;
    // The sheet of the store's current preview over `view`, not shown yet, running `closed` as it goes.
    using Make = std::function<PreviewSheet*(QWidget& view, std::function<void()> closed)>;

    PreviewOpener(QWidget& view, ObservableModel& store, Current current, Make make,
                  std::function<void()> close);

    // The sheet on screen, if any.
    PreviewSheet* sheet() const { return sheet_; }

private:
    void present();
    void open(const QUuid& id);
    std::optional<QUuid> current() const;

    QWidget& view_;
    QPointer<ObservableModel> store_;
    Current current_;
    Make make_;
    std::function<void()> close_;
    std::optional<QUuid> shown_; // the preview whose sheet is open or queued
    QPointer<PreviewSheet> sheet_;
};
