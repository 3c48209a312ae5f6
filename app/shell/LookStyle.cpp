/*
 * Supplies a Fusion-based style and puts off loading the two toolbar overflow icons. standardIcon
 * wraps such a request in an icon engine that keeps only what was asked; the first call that needs
 * pixels, sizes or nullness resolves it through the base style, and later calls reuse the result.
 * Other icons, and requests that carry an option, are answered at once.
 */
#include "LookStyle.h"

#include <QIconEngine>
#include <QPainter>
#include <QPointer>
#include <QStyleFactory>
#include <QWidget>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// One standard icon of `style`, asked for when it is first needed.
class DeferredStandardIcon final : public QIconEngine {
public:
    DeferredStandardIcon(QStyle* style, QStyle::StandardPixmap which, const QWidget* widget)
        : style_(style)
        , which_(which)
        , widget_(widget) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon().actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        return icon().pixmap(size, scale, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return icon().availableSizes(mode, state);
    }
    bool isNull() override { return icon().isNull(); }
    // A copy made after the first use carries the resolved icon; one made earlier resolves its
    // own.
    QIconEngine* clone() const override { return new DeferredStandardIcon(*this); }

private:
    // The optional tells "not asked yet" from "asked and got an empty icon", so an empty result is
    // kept as well. If the style is gone before the first use, the icon stays empty.
    const QIcon& icon() {
        if (!icon_)
            icon_ = style_ ? style_->standardIcon(which_, nullptr, widget_) : QIcon();
        return *icon_;
    }

    QPointer<QStyle> style_; // the application may replace its style while the icon lives on
    QStyle::StandardPixmap which_;
    QPointer<const QWidget> widget_;
    std::optional<QIcon> icon_;
};

} // namespace

LookStyle::LookStyle()
    : QProxyStyle(QStyleFactory::create(u"Fusion"_s)) {}

QIcon LookStyle::standardIcon(StandardPixmap which, const QStyleOption* option, const QWidget* widget) const {
    const bool overflow =
        which == SP_ToolBarHorizontalExtensionButton || which == SP_ToolBarVerticalExtensionButton;
    // An option describes the moment of asking, which a later drawing cannot keep.
    if (!overflow || option)
        return QProxyStyle::standardIcon(which, option, widget);
    // The QIcon owns the engine. The engine gets the base style, not this one: asking this style
    // again without an option would return another deferred icon, and resolving would never end.
    return QIcon(new DeferredStandardIcon(baseStyle(), which, widget));
}
