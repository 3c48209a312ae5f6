/*
 * Shows a portal page under its heading. The constructor builds the labels and an empty frame, and
 * present() later puts a web view into it, replacing the view only when the address differs. An
 * event filter on the view trims its corners to the frame's shape.
 */
#include "ServicePageView.h"

#include "FramePieces.h"
#include "PanelPieces.h"
#include "VelmoraTheme.h"
#include "Website.h"

#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QPainterPath>
#include <QRegion>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int radius = VelmoraTheme::cardRadius;

// Clips what the frame holds to its rounded outline.
class RoundedClip final : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A mask does not follow the widget's size, so it is built anew on each resize.
        if (event->type() == QEvent::Resize) {
            auto* widget = static_cast<QWidget*>(watched);
            QPainterPath outline;
            // One pixel further in with a radius one smaller keeps the curve concentric with the
            // outer one.
            outline.addRoundedRect(QRectF(widget->rect()).adjusted(1, 1, -1, -1), radius - 1, radius - 1);
            widget->setMask(QRegion(outline.toFillPolygon().toPolygon()));
        }
        // The filter only watches; the web view still handles the event itself.
        return false;
    }
};

} // namespace

ServicePageView::ServicePageView(QWidget* parent)
    : QWidget(parent) {
    setObjectName(u"servicePage"_s);
    setAttribute(Qt::WA_StyledBackground);
    auto* stack = FramePieces::laidOut<QVBoxLayout>(*this, 12, 20);
    auto* heading = new QVBoxLayout;
    heading->setSpacing(5);
    title_ = FramePieces::plainLabel(u"servicePageTitle"_s, this);
    PanelPieces::setSize(*title_, PanelPieces::TextSize::Title);
    subtitle_ = FramePieces::plainLabel(u"servicePageSubtitle"_s, this);
    subtitle_->setProperty("secondary", true);
    heading->addWidget(title_);
    heading->addWidget(subtitle_);
    stack->addLayout(heading);
    frame_ = new QFrame(this);
    frame_->setObjectName(u"servicePageFrame"_s);
    FramePieces::laidOut<QVBoxLayout>(*frame_, -1, 1); // the page view goes in later
    stack->addWidget(frame_, 1);
}

void ServicePageView::present(const ServicePageRoutes::Page& page, const QUrl& url, BrowserCache& pages) {
    FramePieces::setText(*title_, page.title);
    FramePieces::setText(*subtitle_, page.subtitle);
    // The texts above are already updated, so a new heading shows even when the page stays. A web
    // view destroyed elsewhere reads as null here and is created again.
    if (website_ && website_->url.toString() == url.toString())
        return;
    // Deleting the old view also takes it out of the frame's layout, so two views never share the
    // frame.
    delete website_;
    website_ = new Website(pages, url, frame_);
    website_->setObjectName(u"website"_s);
    // The filter is the web view's child and goes away with it.
    website_->installEventFilter(new RoundedClip(website_));
    frame_->layout()->addWidget(website_);
}
