/*
 * Turns the store and the model into the cabinet's widgets, and clicks back into account calls.
 * Buttons, the picker, the pages and the confirmations emit chosen(), which build() connects to
 * dispatch(); the call given to the base class hands an action to AccountCalls::perform.
 * ViewRedraw is given present(), which computes a new frame into shown_ and copies it to the
 * widgets, so click handlers read the actions of the last drawn frame. A view constructed without
 * a store adopts one in appeared(); until then present() returns at once.
 */
#include "NativeAccountView.h"

#include "AccountCalls.h"
#include "AccountDialogRoutes.h"
#include "AccountPage.h"
#include "AccountPages.h"
#include "FramePieces.h"
#include "PanelPieces.h"
#include "SectionPicker.h"
#include "VelmoraModel.h"
#include "ViewPresence.h"
#include "ViewRedraw.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using AccountFrameRoutes::Page;

namespace {

// The lambda holds references and asks for view.store() only when an action arrives. That is why
// the constructors can build it before the view is complete, and one of them before there is a
// store.
FeatureView<NativeAccountStore, AccountAction>::Call callOf(NativeAccountView& view, VelmoraModel& model) {
    return [&view, &model](const AccountAction& action, QWidget*) {
        AccountCalls::perform(view.store(), model, action);
    };
}

QList<SectionPicker::Section> pickerSections(const AccountFrameRoutes::Frame& frame) {
    QList<SectionPicker::Section> sections;
    for (const AccountFrameRoutes::Segment& segment : frame.segments)
        sections.append({segment.key, segment.title});
    return sections;
}

} // namespace

NativeAccountView::NativeAccountView(NativeAccountStore& store, const HubViewServices& services,
                                     bool autoLoad, QWidget* parent)
    : FeatureView(store, services, callOf(*this, services.model), parent)
    , autoLoad_(autoLoad)
    , ending_(*this, services.dialogs)
    , payment_(*this, services.dialogs) {
    build();
}

NativeAccountView::NativeAccountView(const HubViewServices& services, QWidget* parent)
    : FeatureView(services, callOf(*this, services.model), parent)
    , autoLoad_(true)
    , ending_(*this, services.dialogs)
    , payment_(*this, services.dialogs) {
    build();
}

// Defaulted here and not in the header, where ViewPresence is only declared: destroying the
// unique_ptr needs the full type.
NativeAccountView::~NativeAccountView() = default;

void NativeAccountView::build() {
    setObjectName(u"accountView"_s);
    setAttribute(Qt::WA_StyledBackground);
    connect(this, &NativeAccountView::chosen, this, &NativeAccountView::dispatch);

    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(24, 24, 24, 24);
    rows->setSpacing(16);

    auto* header = new QHBoxLayout;
    title_ = PanelPieces::title(u"accountTitle"_s, {}, PanelPieces::TextSize::Title);
    header->addWidget(title_);
    header->addStretch(1);
    accountName_ = PanelPieces::note(u"accountName"_s, {}, PanelPieces::TextSize::Body);
    accountName_->setWordWrap(false);
    header->addWidget(accountName_);
    progress_ = PanelPieces::spinner(u"accountProgress"_s);
    header->addWidget(progress_);
    refresh_ = PanelPieces::button(u"accountRefresh"_s, {});
    // The action is read from shown_ at the click, not captured here, so the button does what the
    // last present() computed for it.
    connect(refresh_, &QPushButton::clicked, this, [this] { emit chosen({shown_.refresh}, refresh_); });
    header->addWidget(refresh_);
    rows->addLayout(header);

    // The picker's sections are taken once, from the frame of a default input. Later redraws
    // change only the chosen key and whether the picker is enabled, so the handler below looks the
    // key up in the current frame's segments; a key that matches none emits nothing.
    const AccountFrameRoutes::Frame fixed = AccountFrameRoutes::frame({});
    picker_ = new SectionPicker(u"accountSection"_s, fixed.pickerName, pickerSections(fixed));
    connect(picker_, &SectionPicker::chosen, this, [this](const QString& key) {
        for (const AccountFrameRoutes::Segment& segment : shown_.segments)
            if (segment.key == key)
                emit chosen({segment.choose}, picker_);
    });
    rows->addWidget(picker_, 0, Qt::AlignLeading);

    note_ = PanelPieces::modelText(u"accountNote"_s, PanelPieces::TextSize::Body, true);
    note_->setProperty("secondary", true);
    rows->addWidget(note_);

    scroll_ = new QScrollArea;
    scroll_->setObjectName(u"accountScroll"_s);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* column = new QWidget;
    column->setObjectName(u"column"_s);
    pageStack_ = new QVBoxLayout(column);
    // Room between the cards and the scroll bar.
    pageStack_->setContentsMargins(0, 0, 10, 0);
    pageStack_->setSpacing(16);
    // Pages are inserted at index 0, above this stretch, which takes the spare height below a
    // short page.
    pageStack_->addStretch(1);
    scroll_->setWidget(column);
    rows->addWidget(scroll_, 1);

    // With a store at hand the redraw is wired now; otherwise appeared() wires it after adopting
    // one.
    if (hasStore()) {
        auto* redraw = new ViewRedraw(*this, [this] { present(); }, {&store(), &services().model});
        Q_UNUSED(redraw);
    }
    presence_ = std::make_unique<ViewPresence>(*this);
    connect(presence_.get(), &ViewPresence::appeared, this, &NativeAccountView::appeared);
    if (hasStore())
        present();
}

void NativeAccountView::appeared() {
    VelmoraModel& model = services().model;
    // Only the first showing of a view without a store comes in here, so the store and its redraw
    // are made once.
    if (!hasStore()) {
        adopt(std::make_unique<NativeAccountStore>(model));
        new ViewRedraw(*this, [this] { present(); }, {&store(), &model});
    }
    // The values this showing starts from: only a change after it loads again.
    seenModelSection_ = model.nativeAccountSection();
    if (autoLoad_) {
        // Set before the load is asked for, so that the load finds the wanted section in the
        // store.
        store().section.set(seenModelSection_);
        AccountCalls::perform(store(), model, AccountAction::of(AccountCall::Load));
    }
    // Read back from the store, not copied from the model: without autoLoad_ the store keeps its
    // own section, which may be another one. It has to be recorded before present(), which would
    // take the difference for a change and load.
    seenSection_ = store().section();
    present();
}

void NativeAccountView::present() {
    if (!hasStore())
        return;
    NativeAccountStore& store = this->store();
    VelmoraModel& model = services().model;
    // Changes are followed only while the view is shown; the next appeared() takes new starting
    // values. Say both remembered sections are "x" and the model moves to "y": the first test sets
    // the store to "y", the second sees it differ from "x" and loads once, and the next redraw
    // finds nothing changed. A change made in the store alone skips the first test and is caught
    // by the second.
    if (presence_ && presence_->shown()) {
        // Another part of the window asked for a section; then any new section loads.
        if (model.nativeAccountSection() != seenModelSection_) {
            seenModelSection_ = model.nativeAccountSection();
            store.section.set(seenModelSection_);
        }
        if (store.section() != seenSection_) {
            // Recorded before the load, so a redraw that the load brings about does not start
            // another.
            seenSection_ = store.section();
            AccountCalls::perform(store, model, AccountAction::of(AccountCall::Load));
        }
    }

    // Computed after the checks above, so the frame already reflects a section just taken over.
    shown_ = AccountFrameRoutes::frame(AccountFrameRoutes::inputOf(store, model));
    title_->setText(shown_.title);
    FramePieces::setText(*accountName_, shown_.accountName);
    refresh_->setText(shown_.refreshTitle);
    progress_->setVisible(shown_.progress);
    refresh_->setEnabled(shown_.refreshEnabled);
    // A negative index means that no segment is chosen, and the picker then gets an empty key.
    picker_->setKey(shown_.chosen >= 0 ? shown_.segments.at(shown_.chosen).key : QString());
    picker_->setEnabled(shown_.pickerEnabled);
    note_->setText(shown_.note);
    note_->setVisible(!shown_.note.isEmpty());

    // The other pages are hidden before the current one shows, so two never stand in the column
    // together. They are not redrawn here: a page is brought up to date when it becomes the
    // current one again.
    for (auto it = pages_.begin(); it != pages_.end(); ++it)
        if (it.key() != shown_.page)
            it.value()->hide();
    AccountPage& current = page(shown_.page);
    current.present();
    current.show();
    confirm();
}

// A missing key gives a null pointer, which leads on to making the page. Making it needs store(),
// so this may be called only once a store exists. The layout gives the new page to the column
// widget, which owns it from then on, while pages_ keeps plain pointers for reuse.
AccountPage& NativeAccountView::page(Page which) {
    if (AccountPage* made = pages_.value(which))
        return *made;
    AccountPage* made = AccountPages::make(which, store());
    connect(made, &AccountPage::chosen, this, &NativeAccountView::chosen);
    pageStack_->insertWidget(0, made);
    pages_.insert(which, made);
    return *made;
}

// Runs at the end of each full redraw. Each dialog gets a function that reads the store when
// called, not a copy of the present value, and its answer goes out through chosen() like a click,
// with the view as origin. The two tests are independent, so one pass may ask both.
void NativeAccountView::confirm() {
    const auto handOn = [this](const AccountAction& action) { emit chosen({action}, this); };
    if (store().ending())
        ending_.ask<AccountAction>([this] { return AccountDialogRoutes::ending(store().ending()); }, handOn);
    if (store().purchase())
        payment_.ask<AccountAction>([this] { return AccountDialogRoutes::payment(store().purchase()); },
                                    handOn);
}
