#pragma once

#include "CloudAction.h"
#include "CloudBrowserRoutes.h"
#include "FeatureView.h"
#include "NativeCloudStore.h"
#include "ViewDialog.h"

#include <memory>

class CloudStoragePage;
class QLabel;
class QPushButton;
class QStackedWidget;
class RowListView;
class SectionPicker;
class ViewPresence;

// The cloud browser over the cloud store of one account generation: the header, the section picker, the
// back row, the note, and the grid of tiles or the storage page; the deletion dialog. What it shows is
// `CloudBrowserRoutes`; it loads the shared section when it appears and when that section changes while
// it is shown.
class NativeCloudView final : public FeatureView<NativeCloudStore, CloudAction> {
    Q_OBJECT
public:
    NativeCloudView(NativeCloudStore& store, const HubViewServices& services, QWidget* parent = nullptr);
    // A browser over a store of its own, made with the feature cache's services; it lives as long as the
    // view.
    explicit NativeCloudView(const HubViewServices& services, QWidget* parent = nullptr);
    ~NativeCloudView() override;

    void present();

signals:
    void chosen(const QList<CloudAction>& actions, QWidget* origin);

private:
    void build();
    void perform(const CloudAction& action) const;
    QWidget* tile();
    void askDeletion();

    // Where a listing stands: a reload of the same one keeps its rows until the new ones come.
    struct Listing {
        QString section, folder, album;
        bool operator==(const Listing&) const = default;
    };

    CloudBrowserRoutes::Browser shown_;
    std::optional<QString> seenSection_;
    std::optional<Listing> gridListing_;
    // What the grid's tiles were made of.
    struct TilesOf {
        QList<CloudItem> items;
        QString section;
        bool busy = false;
        QHash<QString, QImage> thumbnails;
    };
    std::optional<TilesOf> tilesOf_;
    int gridWidth_ = 0;
    QLabel* title_;
    QPushButton* refresh_;
    QPushButton* upload_;
    QPushButton* newFolder_;
    SectionPicker* picker_;
    QWidget* backRow_;
    QPushButton* back_;
    QLabel* backFolder_;
    QLabel* note_;
    QStackedWidget* content_;
    RowListView* grid_;
    CloudStoragePage* storage_;
    ViewDialog deletion_;
    std::unique_ptr<ViewPresence> presence_; // last, so that it goes first
};
