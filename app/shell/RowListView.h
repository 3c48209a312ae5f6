#pragma once

#include "LazyRows.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <typeinfo>

class ViewRedraw;

class QLabel;

// A list of row widgets over plain values, keyed so that a redraw keeps what did not change.
//
//   RowListView list(RowListView::Scrolling);
//   list.setRows<Device>({
//       .key = [](const Device& d) { return d.id; },
//       .make = [] { return new DeviceRow; },
//       .update = [](QWidget& row, const Device& d) { static_cast<DeviceRow&>(row).present(d); },
//       .name = [](const Device& d) { return d.name; },
//   });
//   list.present(devices); // again after every change; `Device` needs ==
//
// A row whose key and value are unchanged keeps its widget untouched; one whose value changed keeps its
// widget and gets `update` again, so the focus and the scroll position stay. Rows of the same key are told
// apart by their order among equals. `make` builds one empty row widget; widgets are reused for other rows
// from a pool, so `update` must draw everything a row shows. A long list whose values cost to make is
// presented as LazyRows: only the rows that become widgets are made.
//
// Scrolling: only the rows in or near the viewport are widgets (the visible rows and at most one more
// viewport's height of them), and the row holding the focus wherever it is. Natural: no scroll bar of its
// own, as tall as its rows; for lists in a page's scroll column. Up to `everyRowUpTo` rows, every row is a
// widget; a longer list makes only the rows in or near the part of it the window shows through the scroll
// areas around it, and the focused row, the estimate standing in for rows not measured.
//
// Rows, headers and the leading, trailing and placeholder widgets are children of the viewport; the view
// owns them. Signals name rows by their index in the last presented list; a control's own handler finds
// its row with rowOf(). `make` builds the row's controls at once, so the view can watch their keys.
class RowListView : public QAbstractScrollArea {
    Q_OBJECT
public:
    enum Mode { Scrolling, Natural };
    // The longest natural list whose rows are all widgets, each in the focus chain and a screen reader's
    // reach; the longer ones, whose rows come from a portal, make only what can be seen.
    static constexpr qsizetype everyRowUpTo = 100;

    template <class Value>
    struct Rows {
        std::function<QString(const Value&)> key;
        std::function<QWidget*()> make;
        std::function<void(QWidget&, const Value&)> update;
        // What a screen reader calls the row.
        std::function<QString(const Value&)> name;
        // Optional: consecutive rows of one non-empty title stand under it in one rounded block.
        std::function<QString(const Value&)> section = {};
    };

    explicit RowListView(Mode mode = Scrolling, QWidget* parent = nullptr);
    ~RowListView() override;

    // Forgets every row and its widget; the next present() builds them with `rows`.
    template <class Value>
    void setRows(Rows<Value> rows) {
        clearRows();
        rows_ = std::make_shared<const Rows<Value>>(std::move(rows));
        rowsType_ = &typeid(Value);
    }

    template <class Value>
    void present(QList<Value> values) {
        Q_ASSERT(rowsType_ && *rowsType_ == typeid(Value));
        replace(std::make_unique<Values<Value>>(std::static_pointer_cast<const Rows<Value>>(rows_),
                                                std::move(values)));
    }
    // Rows made only as they are drawn or asked for, keyed by the list's own keys (which must be the ones
    // `Rows::key` gives): a redraw costs the keys and the rows that are widgets, however long the list; a
    // row without a widget keeps its last measure as its guess. Rows of the same source as those shown
    // (LazyRows::sameSource) leave the list alone. Sections group rows by their values, so a list with
    // sections makes every row.
    template <class Value>
    void present(LazyRows<Value> values) {
        Q_ASSERT(rowsType_ && *rowsType_ == typeid(Value));
        if (const auto* shown = dynamic_cast<const Lazy<Value>*>(source_.get());
            shown && shown->values.sameSource(values))
            return;
        replace(std::make_unique<Lazy<Value>>(std::static_pointer_cast<const Rows<Value>>(rows_),
                                              std::move(values)));
    }

    // One row's new value, of the same key, drawn at once: for a change of one row among many, which
    // present() would compare all over again.
    template <class Value>
    void updateRow(qsizetype index, Value value) {
        Q_ASSERT(rowsType_ && *rowsType_ == typeid(Value) && index >= 0 && index < entries_.size());
        auto& values = static_cast<Typed<Value>&>(*source_);
        if (values.at(index) == value)
            return;
        const QString section = source_->section(index);
        values.set(index, std::move(value));
        Q_ASSERT(source_->key(index) == entries_[index].key);
        rowChanged(index, section);
    }
    // The value row `index` shows now (a row made only as drawn is made now).
    template <class Value>
    const Value& value(qsizetype index) const {
        Q_ASSERT(rowsType_ && *rowsType_ == typeid(Value) && index >= 0 && index < entries_.size());
        return static_cast<const Typed<Value>&>(*source_).at(index);
    }

    qsizetype count() const { return entries_.size(); }
    // The row's widget, or null while it has none.
    QWidget* rowWidget(qsizetype index) const;
    // The row `widget` is, or lies in; -1 for none.
    qsizetype rowOf(const QWidget* widget) const;

    // Space between lines of rows; none at first. Rows of one section block are a divider apart instead.
    void setSpacing(int spacing);
    // Lays rows out as tiles in equal columns at least `minimumWidth` wide and `spacing` apart, each line as
    // tall as its tallest tile; tiles stand at the top of their line, or in its middle when `centred`.
    void setGrid(int minimumWidth, int spacing, bool centred = false);
    int columnCount() const { return columns_; }
    // Arrows move the choice from the focused row to its neighbour: rowChosen() and the focus follow.
    void setExclusive(bool exclusive);

    // Live widgets above and below the rows, and the one shown instead of rows while there are none.
    void setLeading(QWidget* widget);
    void setTrailing(QWidget* widget);
    void setPlaceholder(QWidget* widget);

    // Shows the end of the list now and after every layout until the user scrolls away.
    void scrollToBottom();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return mode_ == Natural; }
    int heightForWidth(int width) const override;

signals:
    // The row came into view (again), for work worth doing only once a row is seen.
    void rowShown(qsizetype index);
    // An arrow key moved the choice to the row.
    void rowChosen(qsizetype index);
    // A right click on the row, or the Menu key or Shift+F10 while a control of the row has the focus.
    void menuRequested(qsizetype index, const QPoint& globalPos);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Source {
        virtual ~Source() = default;
        virtual qsizetype size() const = 0;
        virtual QString key(qsizetype index) const = 0;
        // Whether the row's value is at hand without making it.
        virtual bool made(qsizetype index) const = 0;
        virtual bool same(qsizetype index, const Source& old, qsizetype oldIndex) const = 0;
        virtual QWidget* make() const = 0;
        virtual void update(QWidget& widget, qsizetype index) const = 0;
        virtual QString name(qsizetype index) const = 0;
        virtual QString section(qsizetype index) const = 0;
    };

    // The rows' values, whether given whole or made as asked for.
    template <class Value>
    struct Typed : Source {
        explicit Typed(std::shared_ptr<const Rows<Value>> rows)
            : rows(std::move(rows)) {}
        virtual const Value& at(qsizetype index) const = 0;
        // The value when it is at hand; none for a row not made yet.
        virtual const Value* madeAt(qsizetype index) const = 0;
        virtual void set(qsizetype index, Value value) = 0;
        bool made(qsizetype index) const override { return madeAt(index); }
        bool same(qsizetype index, const Source& old, qsizetype oldIndex) const override {
            const Value* before = static_cast<const Typed&>(old).madeAt(oldIndex);
            return before && *before == at(index);
        }
        QWidget* make() const override { return rows->make(); }
        void update(QWidget& widget, qsizetype index) const override { rows->update(widget, at(index)); }
        QString name(qsizetype index) const override {
            return rows->name ? rows->name(at(index)) : QString();
        }
        QString section(qsizetype index) const override {
            return rows->section ? rows->section(at(index)) : QString();
        }
        std::shared_ptr<const Rows<Value>> rows;
    };

    template <class Value>
    struct Values final : Typed<Value> {
        Values(std::shared_ptr<const Rows<Value>> rows, QList<Value> values)
            : Typed<Value>(std::move(rows))
            , values(std::move(values)) {}
        qsizetype size() const override { return values.size(); }
        QString key(qsizetype index) const override { return this->rows->key(values.at(index)); }
        const Value& at(qsizetype index) const override { return values.at(index); }
        const Value* madeAt(qsizetype index) const override { return &values.at(index); }
        void set(qsizetype index, Value value) override { values[index] = std::move(value); }
        QList<Value> values;
    };

    template <class Value>
    struct Lazy final : Typed<Value> {
        Lazy(std::shared_ptr<const Rows<Value>> rows, LazyRows<Value> values)
            : Typed<Value>(std::move(rows))
            , values(std::move(values)) {}
        qsizetype size() const override { return values.size(); }
        QString key(qsizetype index) const override { return values.key(index); }
        void update(QWidget& widget, qsizetype index) const override {
            Q_ASSERT(this->rows->key(values.at(index)) == values.key(index));
            Typed<Value>::update(widget, index);
        }
        const Value& at(qsizetype index) const override { return values.at(index); }
        const Value* madeAt(qsizetype index) const override { return values.made(index); }
        void set(qsizetype index, Value value) override { values.replace(index, std::move(value)); }
        LazyRows<Value> values;
    };

    struct Entry {
        QString key;
        int height = -1; // measured at the present width; -1 for not yet
        QWidget* widget = nullptr;
        bool inView = false;
    };
    // A section's header, or one line of rows (one row, or a line of tiles).
    struct Line {
        qsizetype first = 0;
        qsizetype count = 0; // rows; 0 for a header
        int section = -1;
        int top = 0;
        int height = 0;
    };
    struct Section {
        QLabel* header = nullptr;
        qsizetype headerLine = -1;
        qsizetype lastLine = -1;
    };
    // Where the first row in view stands, to keep it there across a change.
    struct Anchor {
        qsizetype row = -1;
        int offset = 0;
    };

    void clearRows();
    void replace(std::unique_ptr<Source> next);
    void rowChanged(qsizetype index, const QString& oldSection);
    struct Extent {
        int rowsTop = -1;
        int trailingTop = -1;
        int height = 0;
    };

    QList<Line> linesFor(int columns) const;
    void rebuildLines();
    Extent stack(QList<Line>& lines, int width, bool asWidgets) const;
    void measureLines();
    int gapAfter(const QList<Line>& lines, qsizetype line) const;
    int rowWidth() const;
    int scrollTop() const;
    Anchor anchor() const;
    void restore(const Anchor& anchor);
    void layoutPass(Anchor anchor);
    void layoutPass() { layoutPass(anchor()); }
    void schedulePass();
    std::pair<qsizetype, qsizetype> wantedLines() const;
    // Natural: the span of the list the window shows now, in its own coordinates; empty when none.
    std::pair<int, int> seenSpan() const;
    bool windowed() const { return mode_ == Natural && entries_.size() > everyRowUpTo; }
    void followPage();
    void attach(qsizetype row);
    void release(qsizetype row);
    // A row widget no longer wanted: back to the pool, or (natural) out of the view and deleted.
    void discard(QWidget* widget);
    void place();
    void chainTabs();
    void announceShown();
    void ensureVisible(int top, int height);
    void ensureRowVisible(qsizetype row);
    qsizetype lineOf(qsizetype row) const;
    qsizetype focusedRow() const;
    void moveChoice(qsizetype from, int key);
    void requestMenu(qsizetype row, QWidget* origin);
    void setChild(QPointer<QWidget>& slot, QWidget* widget);
    // A widget's height at `width` as a layout would give it; none while it is hidden.
    static int heightAt(QWidget& widget, int width);
    int widestChild(QSize (QWidget::*hint)() const) const;

    Mode mode_;
    std::shared_ptr<const void> rows_;
    const std::type_info* rowsType_ = nullptr;
    std::unique_ptr<Source> source_;
    QList<Entry> entries_;
    QList<Line> lines_;
    QList<Section> sections_;
    QList<QLabel*> headers_;
    QList<QWidget*> pool_;
    QHash<const QWidget*, qsizetype> widgetRows_;
    QList<QWidget*> chained_;
    QList<QPointer<QWidget>> pageViewports_; // natural: the viewports of the scroll areas around the list
    QPointer<QWidget> leading_, trailing_, placeholder_;
    int spacing_ = 0;
    int gridMinimum_ = 0, gridSpacing_ = 0;
    bool centred_ = false;
    bool exclusive_ = false;
    int columns_ = 1;
    int laidWidth_ = -1;
    int estimate_ = 0;
    qint64 measuredSum_ = 0;
    qint64 measuredCount_ = 0;
    int rowsTop_ = 0;
    int trailingTop_ = 0;
    int contentHeight_ = 0;
    int reportedHeight_ = -1;
    // Natural: the heights asked for at each width since the rows or their measures last changed.
    mutable QHash<int, int> heightsForWidths_;
    bool followBottom_ = false;
    bool laying_ = false;
    ViewRedraw* pass_; // one layout pass per turn of the event loop
    bool remeasure_ = false;
    quint64 generation_ = 0;
};
