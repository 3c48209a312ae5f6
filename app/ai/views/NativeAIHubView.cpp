/*
 * Shows a section picker above one section's view and swaps that view when the hub state names
 * another. Both constructors end in `build`, which needs a store: one is handed it, the other
 * makes and adopts its own first. A pick leaves through `chosen`, the call from `callOf` applies
 * it to the store, and `present` brings picker and view into line.
 */
#include "NativeAIHubView.h"

#include "AIDispatcher.h"
#include "FramePieces.h"
#include "NativeAIExtrasView.h"
#include "NativeAIMediaView.h"
#include "NativeAIView.h"
#include "SectionPicker.h"
#include "VelmoraModel.h"
#include "ViewRedraw.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

NativeAIHubView::NativeAIHubView(NativeAIHubState& store, const HubViewServices& services, QWidget* parent)
    : FeatureView(store, services, callOf(*this), parent) {
    build();
}

NativeAIHubView::NativeAIHubView(const HubViewServices& services, QWidget* parent)
    : FeatureView(services, callOf(*this), parent) {
    adopt(std::make_unique<NativeAIHubState>(services.model, services.ai));
    build();
}

// Captures the view, not a store, because the second constructor has none yet when this runs. The
// store is looked up only when an action arrives.
NativeAIHubView::Call NativeAIHubView::callOf(NativeAIHubView& view) {
    return [&view](const AIAction& action, QWidget*) {
        if (action.kind == AICall::ChooseSection)
            AIDispatcher::chooseSection(view.store(), action.text);
    };
}

void NativeAIHubView::build() {
    setObjectName(u"aiHubView"_s);
    connect(this, &NativeAIHubView::chosen, this, &NativeAIHubView::dispatch);
    // The picker's segments are taken from this first snapshot. Later redraws change only its key
    // and enabled state.
    shown_ = AIHubRoutes::hub(AIHubRoutes::inputOf(store()));

    body_ = FramePieces::laidOut<QVBoxLayout>(*this, 0);
    QList<SectionPicker::Section> sections;
    for (const AIHubRoutes::Segment& segment : std::as_const(shown_.segments))
        sections.append({segment.key, segment.title});
    picker_ = new SectionPicker(u"aiSection"_s, shown_.pickerName, sections);
    connect(picker_, &SectionPicker::chosen, this, [this](const QString& key) {
        for (const AIHubRoutes::Segment& segment : std::as_const(shown_.segments))
            if (segment.key == key)
                emit chosen({segment.choose}, picker_);
        present(); // a refused choice shows the hub's section again
    });
    auto* top = new QHBoxLayout;
    top->setContentsMargins(16, 16, 16, 16);
    top->addWidget(picker_, 0, Qt::AlignHCenter);
    body_->addLayout(top);

    new ViewRedraw(*this, [this] { present(); }, {&store()});
    present();
}

QWidget* NativeAIHubView::makeSection(const QString& key) {
    NativeAIHubState& hub = store();
    if (key == u"memory" || key == u"purchase")
        return new NativeAIExtrasView(hub.extras(), services());
    if (key == u"images")
        return new NativeAIMediaView(hub.images(), services());
    if (key == u"videos")
        return new NativeAIMediaView(hub.videos(), services());
    // A key not matched above falls back to the chat.
    return new NativeAIView(hub.chat(), services());
}

void NativeAIHubView::present() {
    shown_ = AIHubRoutes::hub(AIHubRoutes::inputOf(store()));
    picker_->setKey(shown_.chosen);
    FramePieces::setEnabled(*picker_, shown_.pickerEnabled);
    // The QPointer is null on the first call and also after the view has been destroyed elsewhere;
    // both lead to a new view. A redraw with the same key leaves the view alone.
    if (!section_ || shown_.view != sectionKey_) {
        // The last section's view goes before the next one comes, so it disappears first.
        delete section_;
        sectionKey_ = shown_.view;
        section_ = makeSection(sectionKey_);
        body_->addWidget(section_, 1);
    }
}
