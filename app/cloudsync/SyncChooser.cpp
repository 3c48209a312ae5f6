/*
 * Shows the cloud tree with checkboxes and hands the resulting excluded set to a save callback.
 * The tick state lives only in the chooser's selection: the model reads it from there and passes
 * clicks back to the chooser. A click goes from setData() to toggle(), which changes the
 * selection, and then to changed(), which makes the view reread the ticks and rewrites the summary
 * line. So any new way of editing the selection must end in changed(). Closing without saving
 * drops the edits.
 */
#include "SyncChooser.h"

#include "CloudSync.h"
#include "IsolatedName.h"
#include "SyncPaths.h"
#include "Translation.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStorageInfo>
#include <QTreeView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

QPointer<SyncChooser> SyncChooser::current_;

// The tree as rows made on demand: a row's internal id is its node, and its texts and checkbox state are
// read from the selection whenever the view asks.
class SyncTreeModel : public QAbstractItemModel {
public:
    SyncTreeModel(SyncChooser& chooser, const SyncSelection& selection)
        : QAbstractItemModel(&chooser)
        , chooser_(chooser)
        , selection_(selection) {}

    QModelIndex index(int row, int column, const QModelIndex& parent) const override {
        const auto& kids = selection_.node(nodeOf(parent)).kids;
        // The view may ask for rows that do not exist; they get an invalid index, never a node out
        // of range.
        if (column != 0 || row < 0 || std::size_t(row) >= kids.size())
            return {};
        // A view needs an index before it can show a row, so the parents noted here cover the rows
        // refresh() has to update.
        shownParents_.insert(nodeOf(parent));
        return createIndex(row, 0, quintptr(kids[std::size_t(row)]));
    }

    QModelIndex parent(const QModelIndex& child) const override {
        if (!child.isValid())
            return {};
        // Top-level rows report an invalid parent, since the root node has no row of its own.
        const int up = selection_.node(nodeOf(child)).parent;
        if (up <= SyncSelection::root)
            return {};
        return createIndex(selection_.node(up).row, 0, quintptr(up));
    }

    int rowCount(const QModelIndex& parent) const override {
        // By Qt's convention only column 0 has children.
        return parent.column() > 0 ? 0 : int(selection_.node(nodeOf(parent)).kids.size());
    }

    int columnCount(const QModelIndex&) const override { return 1; }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid())
            return {};
        const int node = nodeOf(index);
        if (role == Qt::DisplayRole)
            return selection_.title(node);
        if (role == Qt::CheckStateRole) {
            switch (selection_.state(node)) {
            case SyncSelection::State::Off:
                return Qt::Unchecked;
            case SyncSelection::State::Mixed:
                return Qt::PartiallyChecked;
            case SyncSelection::State::On:
                return Qt::Checked;
            }
        }
        return {};
    }

    // Checkable but never tristate by itself: the state after a click is the selection's, not the box's.
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable
                               : Qt::NoItemFlags;
    }

    bool setData(const QModelIndex& index, const QVariant&, int role) override {
        if (!index.isValid() || role != Qt::CheckStateRole)
            return false;
        // The value the view proposes is ignored. No dataChanged is emitted here because toggle()
        // leads to refresh(), which covers this row too.
        chooser_.toggle(nodeOf(index));
        return true;
    }

    // A click changes rows anywhere in the tree: every row made so far reads its state again.
    void refresh() {
        for (const int node : std::as_const(shownParents_)) {
            const int rows = int(selection_.node(node).kids.size());
            if (rows == 0)
                continue;
            // The root is named by an invalid index, as nodeOf() expects; another node's index is
            // rebuilt from its row and id.
            const QModelIndex parent = node == SyncSelection::root
                                           ? QModelIndex()
                                           : createIndex(selection_.node(node).row, 0, quintptr(node));
            // One signal spans all the children of this parent, from the first row to the last,
            // and only their ticks: titles do not change with a click.
            emit dataChanged(index(0, 0, parent), index(rows - 1, 0, parent), {Qt::CheckStateRole});
        }
    }

    static int nodeOf(const QModelIndex& index) {
        return index.isValid() ? int(index.internalId()) : SyncSelection::root;
    }

private:
    SyncChooser& chooser_;
    // The chooser's own selection, not a copy, so a toggle is visible to data() at once.
    const SyncSelection& selection_;
    mutable QSet<int> shownParents_;
};

// The selection is built from source_, not from the parameter, which has already been moved from;
// source_ must therefore stay declared before selection_.
SyncChooser::SyncChooser(Source source, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , source_(std::move(source))
    , selection_(source_.tree, source_.excluded) {
    setObjectName(u"syncChooser"_s);
    setWindowTitle(L(u"Что синхронизировать с этим компьютером"_s));
    resize(560, 600);
    setMinimumSize(460, 420);

    auto* note = new QLabel(
        L(u"Отмеченные папки и файлы хранятся на компьютере в папке «"_s) +
            isolatedName(SyncPaths::name(QDir::cleanPath(source_.folder))) +
            L(u"» и синхронизируются. Снятые остаются только в облаке — их всегда видно в приложении."_s),
        this);
    note->setObjectName(u"syncChooserNote"_s);
    // A folder name that contains markup is shown literally.
    note->setTextFormat(Qt::PlainText);
    note->setWordWrap(true);
    note->setForegroundRole(QPalette::PlaceholderText);

    model_ = new SyncTreeModel(*this, selection_);
    outline_ = new QTreeView(this);
    outline_->setObjectName(u"syncChooserOutline"_s);
    outline_->setHeaderHidden(true);
    outline_->setAlternatingRowColors(true);
    // Lets the view measure one row instead of each, which matters for a long listing; the style
    // sheet's fixed height keeps it true.
    outline_->setUniformRowHeights(true);
    outline_->setModel(model_);
    outline_->setMinimumHeight(220);
    outline_->setStyleSheet(u"QTreeView::item { height: 24px; }"_s);

    summary_ = new QLabel(this);
    summary_->setObjectName(u"syncChooserSummary"_s);
    summary_->setTextFormat(Qt::PlainText);

    trash_ = new QCheckBox(L(u"Переместить снятое с компьютера в Корзину (в облаке всё останется)"_s), this);
    trash_->setObjectName(u"syncChooserTrash"_s);
    trash_->setChecked(true);

    auto button = [this](const QString& text, const QString& name, auto action) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        connect(b, &QPushButton::clicked, this, action);
        return b;
    };
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(button(L(u"Отметить всё"_s), u"syncChooserAll"_s, [this] {
        selection_.all();
        changed();
    }));
    buttons->addWidget(button(L(u"Снять всё"_s), u"syncChooserNone"_s, [this] {
        selection_.none();
        changed();
    }));
    buttons->addStretch(1);
    buttons->addWidget(button(L(u"Отмена"_s), u"syncChooserCancel"_s, [this] { close(); }));
    QPushButton* save = button(L(u"Сохранить"_s), u"syncChooserSave"_s, [this] { saveTap(); });
    save->setDefault(true);
    save->setShortcut(Qt::Key_Return);
    buttons->addWidget(save);

    auto* column = new QVBoxLayout(this);
    column->setSpacing(10);
    column->setContentsMargins(16, 16, 16, 16);
    column->addWidget(note);
    column->addWidget(outline_, 1);
    column->addWidget(summary_);
    column->addWidget(trash_);
    column->addLayout(buttons);

    // A short top-level folder opens, a long one stays closed.
    const auto& top = selection_.node(SyncSelection::root).kids;
    // Folders with 1 to 39 direct children open: 39 passes the test, 40 does not. Only the top
    // level is expanded, so folders inside stay closed.
    for (std::size_t row = 0; row < top.size(); ++row) {
        const SyncSelection::Node& n = selection_.node(top[row]);
        if (n.dir && !n.kids.empty() && n.kids.size() < 40)
            outline_->expand(model_->index(int(row), 0, {}));
    }

    // changed() would overwrite the hint with a summary, so an empty tree skips it and says why
    // there is nothing to pick.
    if (!selection_.empty())
        changed();
    else
        summary_->setText(
            source_.enabled ? L(u"Загружаю список из облака… Откройте окно ещё раз через несколько секунд."_s)
                            : L(u"Включите синхронизацию, чтобы выбрать папки."_s));
}

SyncChooser::~SyncChooser() = default;

// While a window is open, the new source is dropped and the user's unsaved ticks stay. Once
// closed, the window deletes itself and current_ becomes null, so the next call builds a fresh
// one.
void SyncChooser::show(Source source) {
    if (!current_) {
        current_ = new SyncChooser(std::move(source));
        current_->setAttribute(Qt::WA_DeleteOnClose);
        // On an available area of 1440 by 900 at the origin, the centre (719, 449) minus the
        // window's own (279, 299) puts its corner at (440, 150).
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            current_->move(screen->availableGeometry().center() - current_->rect().center());
        current_->QWidget::show();
    }
    current_->raise();
    current_->activateWindow();
}

void SyncChooser::show(CloudSync& sync) {
    // The window may outlive the engine; saving then does nothing.
    QPointer<CloudSync> engine(&sync);
    show(Source{sync.fullRemote(), sync.excluded(), sync.folder(), sync.enabled(),
                [engine](const QSet<QString>& excluded, bool trash) {
                    if (engine)
                        engine->apply(excluded, trash);
                }});
}

void SyncChooser::toggle(int node) {
    selection_.toggle(node);
    changed();
}

// Call after each change of the selection. Free space is asked anew each time, for the volume of
// the home folder, and stays unset when that volume is not ready.
void SyncChooser::changed() {
    model_->refresh();
    std::optional<qint64> free;
    const QStorageInfo home(QDir::homePath());
    if (home.isValid() && home.isReady())
        free = home.bytesAvailable();
    summary_->setText(SyncSelection::summary(selection_.sums(), free));
}

// The choice is handed over before close(), which starts the window's deletion.
void SyncChooser::saveTap() {
    if (source_.save)
        source_.save(selection_.saved(), trash_->isChecked());
    close();
}
