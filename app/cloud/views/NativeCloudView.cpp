/*
 * Runs the cloud browser's screen: a header, a section picker, a back row, a note, and either the
 * tile grid or the storage page. build() makes the widgets once; present() reads the store and the
 * shared section afresh, keeps the result in shown_ and fills the widgets from it. Clicks look up
 * their actions in shown_ or in the clicked row's value and emit chosen(), which goes to
 * dispatch(). Changes of the store, the shared cloud state or the sync run present() again, which
 * also starts a load after a section change and opens the deletion dialog.
 */
#include "NativeCloudView.h"

#include "CloudDispatcher.h"
#include "CloudPreviewOpener.h"
#include "CloudStoragePage.h"
#include "CloudStorageRoutes.h"
#include "CloudSummary.h"
#include "CloudSync.h"
#include "CloudTileView.h"
#include "FramePieces.h"
#include "PanelPieces.h"
#include "RowListView.h"
#include "SectionPicker.h"
#include "VelmoraModel.h"
#include "ViewPresence.h"
#include "ViewRedraw.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace PanelPieces;

// Works on a store passed in by reference. The callback captures `this` while the base is still
// being built, so it must not run before the members exist.
NativeCloudView::NativeCloudView(NativeCloudStore& store, const HubViewServices& services, QWidget* parent)
    : FeatureView(
          store, services, [this](const CloudAction& action, QWidget*) { perform(action); }, parent)
    , deletion_(*this, services.dialogs) {
    build();
}

// Makes its own store and hands it to the base before build(), which already calls store() to wire
// the redraws and to present.
NativeCloudView::NativeCloudView(const HubViewServices& services, QWidget* parent)
    : FeatureView(
          services, [this](const CloudAction& action, QWidget*) { perform(action); }, parent)
    , deletion_(*this, services.dialogs) {
    adopt(std::make_unique<NativeCloudStore>(services.model, services.cloudStore));
    build();
}

void NativeCloudView::build() {
    setObjectName(u"cloudView"_s);
    setAttribute(Qt::WA_StyledBackground);
    connect(this, &NativeCloudView::chosen, this, &NativeCloudView::dispatch);

    auto* rows = FramePieces::laidOut<QVBoxLayout>(*this, CloudBrowserRoutes::spacing, 22);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    title_ = title(u"cloudTitle"_s, {}, TextSize::Title);
    header->addWidget(title_);
    header->addStretch(1);
    refresh_ = button(u"cloudRefresh"_s, {});
    upload_ = button(u"cloudUpload"_s, {});
    newFolder_ = button(u"cloudNewFolder"_s, {});
    // Pointers to members rather than copies of the action lists, so a click sends what shown_
    // holds at that moment.
    for (auto [control, actions] : {std::pair{refresh_, &CloudBrowserRoutes::Browser::refresh},
                                    std::pair{upload_, &CloudBrowserRoutes::Browser::upload},
                                    std::pair{newFolder_, &CloudBrowserRoutes::Browser::newFolder}}) {
        connect(control, &QPushButton::clicked, this,
                [this, control, actions] { emit chosen(shown_.*actions, control); });
        header->addWidget(control);
    }
    rows->addLayout(header);

    // The picker's sections are fixed; their titles and actions come from the routes.
    const CloudBrowserRoutes::Browser first = CloudBrowserRoutes::browser({});
    QList<SectionPicker::Section> sections;
    for (const CloudBrowserRoutes::Segment& segment : first.segments)
        sections.append({segment.key, segment.title});
    picker_ = new SectionPicker(u"cloudPicker"_s, first.pickerName, sections);
    const auto segmentActions = [this](const QString& key, bool again) {
        for (const CloudBrowserRoutes::Segment& segment : shown_.segments)
            if (segment.key == key)
                emit chosen(again ? segment.rechoose : segment.choose, picker_);
        present(); // a refused choice snaps back to the shared section
    };
    connect(picker_, &SectionPicker::chosen, this,
            [segmentActions](const QString& key) { segmentActions(key, false); });
    connect(picker_, &SectionPicker::rechosen, this,
            [segmentActions](const QString& key) { segmentActions(key, true); });
    rows->addWidget(picker_);

    backRow_ = new QWidget;
    backRow_->setObjectName(u"cloudBackRow"_s);
    auto* backLine = FramePieces::laidOut<QHBoxLayout>(*backRow_, 10);
    back_ = button(u"cloudBack"_s, {});
    connect(back_, &QPushButton::clicked, this, [this] { emit chosen(shown_.back, back_); });
    backLine->addWidget(back_);
    backFolder_ = modelText(u"cloudFolder"_s, TextSize::Subheadline);
    backFolder_->setProperty("secondary", true);
    backLine->addWidget(backFolder_, 1);
    rows->addWidget(backRow_);

    note_ = modelText(u"cloudNote"_s, TextSize::Subheadline, true);
    note_->setProperty("secondary", true);
    rows->addWidget(note_);

    content_ = new QStackedWidget;
    content_->setObjectName(u"cloudContent"_s);
    grid_ = new RowListView(RowListView::Scrolling);
    grid_->setObjectName(u"cloudGrid"_s);
    // Kept on so that the width left for the columns does not change when a listing grows past the
    // view.
    grid_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    grid_->setSpacing(CloudBrowserRoutes::spacing);
    grid_->setRows<CloudTileRoutes::Tile>({
        .key = [](const CloudTileRoutes::Tile& tile) { return tile.key; },
        .make = [this] { return tile(); },
        .update = [](QWidget& frame,
                     const CloudTileRoutes::Tile& tile) { static_cast<CloudTileView&>(frame).show(tile); },
        .name = [](const CloudTileRoutes::Tile& tile) { return tile.title; },
    });
    content_->addWidget(grid_);
    storage_ = new CloudStoragePage;
    connect(storage_, &CloudStoragePage::chosen, this, &NativeCloudView::chosen);
    content_->addWidget(storage_);
    rows->addWidget(content_, 1);

    new ViewRedraw(*this, [this] { present(); }, {&store(), &services().cloud, &services().sync});
    new CloudPreviewOpener(*this, store()); // a child of the view
    presence_ = std::make_unique<ViewPresence>(*this);
    // Each appearance loads the current section, which covers a section that changed while the
    // view was hidden.
    connect(presence_.get(), &ViewPresence::appeared, this,
            [this] { emit chosen({CloudAction::of(CloudCall::Load)}, this); });
    // Fills the titles left empty above and records the first section. seenSection_ is unset until
    // then, so this call starts no load of its own.
    present();
}

// Defined here, where ViewPresence is a complete type, as the unique_ptr needs that to delete it.
NativeCloudView::~NativeCloudView() = default;

void NativeCloudView::perform(const CloudAction& action) const {
    CloudDispatcher::perform({store(), services().cloud, services().pasteboard}, action);
}

void NativeCloudView::present() {
    const CloudBrowserRoutes::Input input = CloudBrowserRoutes::inputOf(store(), services().cloud);
    // Replaced before any widget is touched, because the header, picker and back handlers take
    // their actions from it.
    shown_ = CloudBrowserRoutes::browser(input);
    FramePieces::setText(*title_, shown_.title);
    refresh_->setText(shown_.refreshTitle);
    upload_->setText(shown_.uploadTitle);
    FramePieces::setEnabled(*upload_, shown_.uploadEnabled);
    newFolder_->setText(shown_.newFolderTitle);
    FramePieces::setEnabled(*newFolder_, shown_.newFolderEnabled);
    // A negative index means that no segment is chosen, and the picker gets an empty key.
    picker_->setKey(shown_.chosen >= 0 ? shown_.segments.at(shown_.chosen).key : QString());
    FramePieces::setVisible(*backRow_, shown_.backShown);
    back_->setText(shown_.backTitle);
    FramePieces::setText(*backFolder_, shown_.backFolder);
    FramePieces::setText(*note_, shown_.note);
    FramePieces::setVisible(*note_, !shown_.note.isEmpty());

    // Only the page about to be shown is filled. The grid keeps its rows, and tilesOf_ its record
    // of them, while the storage page is up.
    if (shown_.page == CloudBrowserRoutes::Page::Storage) {
        const CloudSync& sync = services().sync;
        storage_->present(CloudStorageRoutes::page(
            {store().info(), input.busy, sync.status(), sync.enabled(), sync.paused()}));
        content_->setCurrentWidget(storage_);
    } else {
        // Setting the grid lays every tile out again: only when the columns' width changes.
        if (std::exchange(gridWidth_, shown_.tileWidth) != shown_.tileWidth)
            grid_->setGrid(shown_.tileWidth, CloudBrowserRoutes::spacing);
        const Listing listing{input.section, input.folder, input.album};
        // The rows on screen stay while their listing reloads, with the scroll position and the focus.
        if (!(input.loading && input.items.isEmpty() && gridListing_ == listing)) {
            // With the items, section and busy flag unchanged, only the thumbnails are left to
            // compare, so the tiles are patched one by one: when 1 of 500 photos gets its image,
            // one row is updated. Any other difference presents the whole listing.
            if (tilesOf_ && tilesOf_->items == input.items && tilesOf_->section == input.section &&
                tilesOf_->busy == input.busy) {
                for (const qsizetype row : CloudTileRoutes::thumbnailChanges(
                         input.items, input.section, tilesOf_->thumbnails, input.thumbnails)) {
                    const CloudItem& item = input.items.at(row);
                    // Starts from the tile the grid already holds and replaces just its image and
                    // the action that opens it.
                    grid_->updateRow(row,
                                     CloudTileRoutes::withThumbnail(grid_->value<CloudTileRoutes::Tile>(row),
                                                                    item, input.thumbnails.value(item.id)));
                }
            } else {
                grid_->present(CloudBrowserRoutes::tiles(input));
            }
            // Recorded only when the rows were brought up to date, since the next call compares
            // against what the grid shows. Recording it while rows are held back would let a later
            // change pass as already drawn.
            tilesOf_ = TilesOf{input.items, input.section, input.busy, input.thumbnails};
            gridListing_ = listing;
        }
        content_->setCurrentWidget(grid_);
    }

    // A change of the shared section, from here or from anywhere else, loads it while the browser is shown.
    if (seenSection_ && *seenSection_ != input.section && presence_ && presence_->shown())
        emit chosen({CloudAction::of(CloudCall::Load)}, this);
    seenSection_ = input.section;

    // Reached on every present() while a confirmation is pending, not just the first, so open()
    // may be called again while its dialog stands.
    if (input.confirmation)
        askDeletion();
}

// Wires a tile's controls once. The view can be refilled for another row, so the handlers look up
// the row and its tile at each click instead of capturing them.
QWidget* NativeCloudView::tile() {
    auto* view = new CloudTileView;
    const auto rowOf = [this](QWidget* control) -> const CloudTileRoutes::Tile* {
        // A control whose row is negative or past the grid's count gives null, and its click is
        // ignored.
        const qsizetype row = grid_->rowOf(control);
        return row >= 0 && row < grid_->count() ? &grid_->value<CloudTileRoutes::Tile>(row) : nullptr;
    };
    connect(view->thumbnail(), &QAbstractButton::clicked, this, [this, rowOf, thumbnail = view->thumbnail()] {
        if (const CloudTileRoutes::Tile* shown = rowOf(thumbnail))
            emit chosen(shown->openThumbnail, thumbnail);
    });
    for (QPushButton* button : view->buttons())
        connect(button, &QPushButton::clicked, this, [this, rowOf, button] {
            const CloudTileRoutes::Tile* shown = rowOf(button);
            // The tag written by CloudTileView::show() is an index into the controls of the tile
            // the row holds now; one that does not fit is ignored.
            const int control = button->property("control").toInt();
            if (shown && control >= 0 && control < shown->controls.size())
                emit chosen(shown->controls.at(control).actions, button);
        });
    return view;
}

void NativeCloudView::askDeletion() {
    // Reads the state afresh on each call, so each callback below sees that of its own moment
    // rather than of the time the dialog was asked for.
    const auto input = [this] { return CloudBrowserRoutes::inputOf(store(), services().cloud); };
    deletion_.open(
        [input]() -> std::optional<DialogRequest> {
            const std::optional<CloudBrowserRoutes::Deletion> deletion =
                CloudBrowserRoutes::deletion(input());
            if (!deletion)
                return std::nullopt;
            DialogRequest request;
            request.message = deletion->message;
            // Titles and roles match by position, and the answer handler takes button 0 as the
            // deletion, so the order must stay the same in all three places.
            request.buttons = {deletion->destroyTitle, deletion->cancelTitle};
            request.roles = {DialogRequest::Role::Destructive, DialogRequest::Role::Cancel};
            return request;
        },
        [this, input](const DialogAnswer& answer) {
            // The section and the item of this moment: either may have changed while the dialog stood.
            const std::optional<CloudBrowserRoutes::Deletion> deletion =
                CloudBrowserRoutes::deletion(input());
            // With no deletion pending any more, the answer is dropped and no action is sent.
            if (!deletion)
                return;
            // Only 0 deletes; every other value sends the cancel actions.
            emit chosen(answer.button == 0 ? deletion->destroy : deletion->cancel, this);
        });
}
