#pragma once

#include "SyncSelection.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class CloudSync;
class QCheckBox;
class QLabel;
class QTreeView;
class SyncTreeModel;

// The window in which the user picks what the sync folder holds. It edits a snapshot of the cloud tree
// and the excluded paths; nothing reaches the engine before Save.
class SyncChooser : public QWidget {
    Q_OBJECT
public:
    struct Source {
        SyncListing tree; // the last cloud listing, excluded paths included
        QSet<QString> excluded;
        QString folder; // the sync folder's absolute path
        bool enabled = false;
        // Saving: the new excluded set, and whether newly unticked items leave the computer for the Trash.
        std::function<void(const QSet<QString>&, bool trash)> save;
    };

    explicit SyncChooser(Source source, QWidget* parent = nullptr);
    ~SyncChooser() override;

    // Brings the open chooser to the front, or opens one over `source` that goes away when closed.
    static void show(Source source);
    using QWidget::show;
    // The same over the engine's last cloud listing and settings; Save applies the selection to it.
    static void show(CloudSync& sync);
    static SyncChooser* current() { return current_; }

    const SyncSelection& selection() const { return selection_; }
    // After a click on a row's checkbox.
    void toggle(int node);

private:
    void changed();
    void saveTap();

    Source source_;
    SyncSelection selection_;
    SyncTreeModel* model_ = nullptr;
    QTreeView* outline_ = nullptr;
    QLabel* summary_ = nullptr;
    QCheckBox* trash_ = nullptr;
    static QPointer<SyncChooser> current_;
};
