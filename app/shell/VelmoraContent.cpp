/*
 * Holds the window's main content: the sidebar, and beside it a banner slot above a stack of
 * pages. State flows down through present(), which runs on each redraw; choices flow up as
 * `chosen` signals into perform() and on to the dispatcher. Fixed pages are made on first use and
 * kept. Native pages and the banner belong to one account generation, and they must be deleted
 * before the feature stores they use are replaced.
 */
#include "VelmoraContent.h"

#include "BrowserCacheState.h"
#include "CloudSummary.h"
#include "CloudSync.h"
#include "DevicePanel.h"
#include "ExpiryNotice.h"
#include "FeatureViews.h"
#include "FocusChain.h"
#include "FrameHooks.h"
#include "FrameOverlays.h"
#include "FramePieces.h"
#include "HomeView.h"
#include "NativeFeatureCache.h"
#include "PromoPanel.h"
#include "RecoveryButtons.h"
#include "ServicePageView.h"
#include "ShellDispatcher.h"
#include "SidebarView.h"
#include "SignInPanel.h"
#include "SoftwareUpdater.h"
#include "VPNCardView.h"
#include "VelmoraModel.h"
#include "VelmoraTheme.h"
#include "ViewRedraw.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QMimeData>
#include <QProgressBar>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using FrameRoutes::Detail;

namespace {

QWidget* progressPage() {
    auto* page = new QWidget;
    page->setObjectName(u"progress"_s);
    auto* bar = new QProgressBar;
    bar->setObjectName(u"progressIndicator"_s);
    // No progress value exists for this page, so the bar runs as a busy indicator.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedWidth(160);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(bar, 0, Qt::AlignCenter);
    return page;
}

QWidget* signInPage(QWidget* panel) {
    QFrame* card = FramePieces::card(u"signInPageCard"_s);
    (new QVBoxLayout(card))->addWidget(panel);
    // QWIDGETSIZE_MAX is Qt's value for an unlimited width, given where the devices and promo
    // pages pass a column width.
    return FramePieces::column(u"signIn"_s, card, QWIDGETSIZE_MAX);
}

// Puts `widget` into the empty `holder`, filling it.
void fill(QWidget& holder, QWidget* widget) {
    auto* layout = FramePieces::laidOut<QVBoxLayout>(holder);
    layout->addWidget(widget);
}

// Native details get their pages from services_.views, one set per account generation; the others
// come from fixedPage(). A new Detail has to be handled in one of the two places, or
// presentDetail() has no page for it.
bool isNative(Detail detail) {
    return detail == Detail::Account || detail == Detail::AIHub || detail == Detail::Chat ||
           detail == Detail::Cloud;
}

} // namespace

VelmoraContent::VelmoraContent(FrameServices services, const FeatureCacheServices& cache, QWidget* parent)
    : QWidget(parent)
    , services_(std::move(services))
    , features_(std::make_unique<NativeFeatureCache>(cache)) {
    using namespace FramePieces;
    setObjectName(u"velmoraContent"_s);
    // Without this the drag and drop handlers below would not be called.
    setAcceptDrops(true);

    sidebar_ = new SidebarView;

    auto* divider = new QFrame;
    divider->setObjectName(u"divider"_s);
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setProperty("line", true);

    auto* paneRows = FramePieces::group(u"detailPane"_s, 0);
    QWidget* pane = paneRows->parentWidget();
    bannerSlot_ = new QVBoxLayout;
    paneRows->addLayout(bannerSlot_);
    pages_ = new QStackedWidget;
    pages_->setObjectName(u"tabContent"_s);
    paneRows->addWidget(pages_, 1);

    home_ = new HomeView;
    // The first entry is the home page's panel. The separate sign-in page appends its own, and
    // present() updates both.
    signInPanels_ = {new SignInPanel(services_.model)};
    fill(home_->signInCard(), signInPanels_[0]);
    homeRecovery_ = new RecoveryButtons;
    fill(home_->recoveryHolder(), homeRecovery_);
    // The first paint shows the home page; the other pages are made when first shown.
    fixedPages_ = {{Detail::Home, home_}};
    pages_->addWidget(home_);
    pages_->setCurrentWidget(home_);

    auto* columns = FramePieces::laidOut<QHBoxLayout>(*this, 0);
    columns->addWidget(sidebar_);
    columns->addWidget(divider);
    columns->addWidget(pane, 1);

    // The capsule is a child of the pane but in none of its layouts, so it can float over the
    // pages.
    capsule_ = new UploadCapsule(pane);
    // Dismissing only clears the field; present() then hands the empty text to the capsule.
    connect(capsule_, &UploadCapsule::dismissed, this, [this] { services_.cloud.uploading.set(QString()); });
    dropHint_ = new DropHint(this);
    connect(this, &VelmoraContent::filesDropped, &services_.cloud, &CloudSummary::upload);

    connect(sidebar_, &SidebarView::chosen, this, &VelmoraContent::perform);
    connect(home_, &HomeView::chosen, this, &VelmoraContent::perform);
    connect(signInPanels_[0], &SignInPanel::chosen, this, &VelmoraContent::perform);
    connect(homeRecovery_, &RecoveryButtons::chosen, this, &VelmoraContent::perform);
    // Owned by the content, so no redraw arrives once it is gone.
    new ViewRedraw(*this, [this] { present(); },
                   {&services_.model, features_.get(), &services_.cloud, &services_.sync});
    connect(&services_.notices, &ExpiryNotice::vvpnOpenChat, this, &VelmoraContent::openChat);
    // A code or link is often copied in another application, so the clipboard is looked at
    // whenever this one becomes active.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            services_.model.checkTelegramClipboard();
    });
    FrameHooks::startTimers(
        services_.scheduler, this, [this] { services_.diagnosticsTick(); },
        [this] { FrameHooks::settingsTick(services_.model); });
    // appeared_ is still false here, so this pass skips the account check and leaves preparing the
    // features to the first show event.
    present();
}

// Child widgets would otherwise be deleted by the QWidget base, after features_ is gone, and the
// native views may still use its stores while going.
VelmoraContent::~VelmoraContent() {
    dropNativeViews();
}

void VelmoraContent::checkUpdatesRequested() {
    services_.updater.checkForUpdates();
}

// Works in two stages: the chat tab is selected at once, while the chat itself is opened from the
// event loop. A notification that names no chat stops after the first stage.
void VelmoraContent::openChat(const QVariantMap& userInfo) {
    const FrameHooks::OpenChat open =
        FrameHooks::openChat(userInfo, ExpiryNotice::chatScope(services_.model.nativeAccountGeneration()));
    if (!open.showChatTab)
        return;
    services_.model.selectedTab.set(FrameRoutes::chatTab);
    if (!open.chat)
        return;
    // Awaited apart from the switch, which has happened already.
    QMetaObject::invokeMethod(
        this,
        [cache = QPointer<NativeFeatureCache>(features_.get()), chat = *open.chat] {
            // By the time this queued call runs the cache may be gone, or it may hold no chat
            // store, so both are checked again.
            if (!cache || !cache->chat())
                return;
            QCoro::Task<> opening = cache->chat()->openFromNotification(chat);
            QCoro::connect(std::move(opening), cache.data(), [] {});
        },
        Qt::QueuedConnection);
}

void VelmoraContent::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Qt sends a show event each time the window is shown again; the start-up work runs for the
    // first one only.
    if (std::exchange(appeared_, true))
        return;
    VelmoraModel& model = services_.model;
    // Recorded before the start-up work, so that present() does not take the current account for a
    // change and prepare everything twice.
    seenGeneration_ = model.nativeAccountGeneration();
    seenAuthenticated_ = model.isAuthenticated();
    // The steps are handed over as callbacks, and FrameHooks::appear decides when each one runs.
    FrameHooks::appear(FrameHooks::Appearance{
        [this] { prepareFeatures(); },
        [this] { services_.cloud.refresh(); },
        [&model] { model.loadRemoteSettings(false); },
        [&model](std::function<void()> done) { model.migrateOldSession(std::move(done)); },
        [&model] { model.refresh(); },
    });
}

void VelmoraContent::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    if (!std::exchange(painted_, true)) // after this paint has reached the screen
        QMetaObject::invokeMethod(this, &VelmoraContent::firstPainted, Qt::QueuedConnection);
}

void VelmoraContent::dragEnterEvent(QDragEnterEvent* event) {
    // Drags without URLs are refused here, so the drop hint does not appear for plain text.
    if (!event->mimeData()->hasUrls())
        return event->ignore();
    event->acceptProposedAction();
    // Only the flag is set; present() shows the hint from it.
    services_.cloud.dropping.set(true);
}

void VelmoraContent::dragLeaveEvent(QDragLeaveEvent* event) {
    event->accept();
    services_.cloud.dropping.set(false);
}

void VelmoraContent::dropEvent(QDropEvent* event) {
    // Qt sends no leave event after a drop, so the flag has to be cleared here as well.
    services_.cloud.dropping.set(false);
    const QList<QUrl> files = droppedFiles(*event->mimeData());
    if (!files.isEmpty())
        emit filesDropped(files);
    event->acceptProposedAction(); // accepted, whatever it held
}

// The first value tells whether the stores belong to the current account generation, the other
// four whether each store exists. The routes get these plain values instead of the cache itself.
FrameRoutes::CacheView VelmoraContent::cacheView() const {
    const NativeFeatureCache& cache = *features_;
    return FrameRoutes::CacheView{cache.ownerGeneration() == services_.model.nativeAccountGeneration(),
                                  cache.account() != nullptr, cache.ai() != nullptr, cache.chat() != nullptr,
                                  cache.cloud() != nullptr};
}

// The order matters: a changed account prepares its stores first, since the banner and the page
// chosen below depend on them. Panels are updated after presentDetail(), so one made in this pass
// is filled in the same pass.
void VelmoraContent::present() {
    VelmoraModel& model = services_.model;
    const qint64 generation = model.nativeAccountGeneration();
    const bool signedIn = model.isAuthenticated();
    // The generation is no published field: its change is noticed here, as is a sign-in or sign-out.
    if (appeared_ && (seenGeneration_ != generation || seenAuthenticated_ != signedIn)) {
        // Stored before the work below, so that a redraw caused by that work does not see the same
        // change again.
        seenGeneration_ = generation;
        seenAuthenticated_ = signedIn;
        prepareFeatures();
        // The figures of the appearance belong to whoever was signed in then, often nobody: a login
        // link opened with the application signs in only after the window has appeared.
        services_.cloud.refresh();
    }
    const qint64 tab = model.selectedTab();
    // Runs once for each switch of tab, so the chat is woken on entering its tab and not on every
    // redraw while it stays open.
    if (seenTab_ != tab) {
        seenTab_ = tab;
        BrowserCacheState::chatVisible = tab == FrameRoutes::chatTab;
        if (tab == FrameRoutes::chatTab && features_->chat())
            features_->chat()->wake();
    }

    const FrameRoutes::CacheView cache = cacheView();
    presentBanner(FrameRoutes::bannerShown(signedIn, cache), generation);
    presentDetail(FrameRoutes::detail(tab, signedIn, cache), generation);
    const FrameRoutes::HomePage homePage = FrameRoutes::homePage(model.remoteSettings(), signedIn);
    // The card is made when the home page first needs its row, and before home_->present() lays
    // that page out. It is kept from then on, even when the row goes away.
    if (!vpnCard_ && homePage.rows.contains(FrameRoutes::HomeRow::Cards))
        makeVPNCard();
    home_->present(homePage, FrameRoutes::mailGroup(model.accountBusy(), model.accountInfo()));
    presentPanels();
    for (SignInPanel* panel : std::as_const(signInPanels_))
        panel->present();
    // In the mail group the buttons follow the group's own rule.
    homeRecovery_->present(SignInRoutes::recovery(signedIn, true));
    // These three panels are null until their page has been needed for the first time.
    if (vpnCard_)
        vpnCard_->present();
    if (devicePanel_)
        devicePanel_->present();
    if (promoPanel_)
        promoPanel_->present();
    capsule_->present(services_.cloud.uploading());
    FramePieces::setVisible(*dropHint_, services_.cloud.dropping());
    // Raised on each pass during a drag, as siblings created or raised later would cover the hint.
    if (services_.cloud.dropping())
        dropHint_->raise();
}

void VelmoraContent::prepareFeatures() {
    // A new generation replaces the stores: their views go first, as a view going may still use its
    // store (a section leaving deletes its preview).
    if (features_->ownerGeneration() != services_.model.nativeAccountGeneration()) {
        // The shown view leaves first, to the progress of the next generation, so that none of the
        // others comes on screen in its place only to go.
        for (const QPointer<QWidget>& page : std::as_const(nativePages_))
            if (page && page == pages_->currentWidget())
                pages_->setCurrentWidget(fixedPage(Detail::Progress));
        dropNativeViews();
    }
    // Runs also when the generation is unchanged, so stores can be prepared after a sign-in within
    // the same generation.
    features_->prepare(services_.model);
}

// Must run while the stores still exist; the destructor and prepareFeatures() both call it before
// features_ changes or goes. Deleting a null banner does nothing.
void VelmoraContent::dropNativeViews() {
    dropNativePages();
    delete banner_;
}

void VelmoraContent::dropNativePages() {
    // Deleting a page also takes it out of the stack, which then shows a neighbour if the page was
    // current. That is why prepareFeatures() moves to the progress page first.
    qDeleteAll(nativePages_);
    nativePages_.clear();
}

// May run only once, as it gives the holder its layout and a widget takes just one; present()
// guards it with the null check on vpnCard_.
void VelmoraContent::makeVPNCard() {
    vpnCard_ = new VPNCardView(services_.model);
    auto* fill = new QVBoxLayout(home_->cards().vpnCard());
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(vpnCard_);
    // The card is created after the rest of the home page and would otherwise come too late in the
    // tab order.
    FocusChain::placeAfter(*homeRecovery_, *vpnCard_);
    connect(vpnCard_, &VPNCardView::chosen, this, &VelmoraContent::perform);
}

void VelmoraContent::presentDetail(Detail detail, qint64 generation) {
    // With nativeGeneration_ at 3 and a generation of 4, the pages made for 3 are deleted and the
    // lookup below starts from an empty map.
    if (nativeGeneration_ != generation) {
        // A new account gets fresh views: those of the last one go.
        dropNativePages();
        nativeGeneration_ = generation;
    }
    QWidget* page = isNative(detail) ? nullptr : fixedPage(detail);
    if (isNative(detail)) {
        // Looking up a missing detail inserts an empty pointer. The reference is held across
        // makeTab(), so nothing called there may change nativePages_.
        QPointer<QWidget>& made = nativePages_[detail];
        // The QPointer also reads as null when the page was deleted elsewhere, and the page is
        // then made again.
        if (!made) {
            made = services_.views.makeTab(detail, *features_, generation);
            pages_->addWidget(made);
        }
        page = made;
    }
    shown_ = detail;
    if (pages_->currentWidget() != page)
        pages_->setCurrentWidget(page);
}

// The one way out for choices from the sidebar, pages and panels connected here; the control goes
// along so the dispatcher knows where the choice came from.
void VelmoraContent::perform(const QList<ShellAction>& actions, QWidget* control) {
    services_.dispatcher.perform(actions, control);
}

// Returns the page for a detail that does not depend on the account generation, building it on the
// first request and returning the same widget afterwards.
QWidget* VelmoraContent::fixedPage(Detail detail) {
    using namespace FramePieces;
    if (QWidget* made = fixedPages_.value(detail))
        return made;
    QWidget* page = nullptr;
    switch (detail) {
    case Detail::SignIn: {
        auto* panel = new SignInPanel(services_.model);
        connect(panel, &SignInPanel::chosen, this, &VelmoraContent::perform);
        // Appending is what lets present() reach this panel; without it the page would keep its
        // construction state.
        signInPanels_.append(panel);
        page = signInPage(panel);
        break;
    }
    case Detail::Progress:
        page = progressPage();
        break;
    case Detail::Devices: {
        QFrame* holder = card(u"devicePanel"_s);
        devicePanel_ = new DevicePanel(services_.model, services_.model.dialogs());
        connect(devicePanel_, &DevicePanel::chosen, this, &VelmoraContent::perform);
        (new QVBoxLayout(holder))->addWidget(devicePanel_);
        page = column(u"devices"_s, holder, VelmoraTheme::deviceColumn);
        break;
    }
    case Detail::Promo: {
        QFrame* holder = card(u"promoCard"_s);
        promoPanel_ = new PromoPanel(services_.model);
        connect(promoPanel_, &PromoPanel::chosen, this, &VelmoraContent::perform);
        (new QVBoxLayout(holder))->addWidget(promoPanel_);
        page = column(u"promo"_s, holder, VelmoraTheme::promoColumn);
        break;
    }
    case Detail::ServicePage:
        servicePage_ = new ServicePageView;
        page = servicePage_;
        break;
    // Native details belong to presentDetail(), and Home is already in the map from the
    // constructor. Returning here keeps a null page out of both the map and the stack.
    default:
        return nullptr;
    }
    fixedPages_.insert(detail, page);
    // The stack becomes the page's parent and so owns it; the map only finds it again.
    pages_->addWidget(page);
    return page;
}

void VelmoraContent::presentBanner(bool shown, qint64 generation) {
    // The banner carries its generation as a property. One made for 3 is deleted when 4 is asked
    // for, and the next step makes its successor in the same call. This relies on banner_ reading
    // as null once its widget is deleted.
    if (banner_ && (!shown || banner_->property("generation").toLongLong() != generation))
        delete banner_;
    if (shown && !banner_) {
        banner_ = services_.views.makeBanner(*features_, generation);
        // No banner may come back; nothing is added then, and the next pass asks again.
        if (banner_) {
            banner_->setProperty("generation", generation);
            bannerSlot_->addWidget(banner_);
        }
    }
}
