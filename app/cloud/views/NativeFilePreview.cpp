/*
 * Chooses one child widget from the asset's MIME type at construction and keeps it for good;
 * player_ stays null beside a QuickLookView, which is what playback() tests.
 */
#include "NativeFilePreview.h"

#include "FramePieces.h"
#include "QuickLookView.h"
#include "ShownPlayer.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

NativeFilePreview::NativeFilePreview(NativeMediaAsset asset, QWidget* parent, MakePlayback make)
    : QWidget(parent)
    , asset_(std::move(asset)) {
    setObjectName(u"filePreview"_s);
    auto* column = FramePieces::laidOut<QVBoxLayout>(*this, 0);
    if (!playsMedia(asset_.mime)) {
        column->addWidget(new QuickLookView(asset_.file));
        return;
    }
    // The parameter was moved from in the initializer list, so children are built from asset_.
    player_ = new ShownPlayer(asset_, std::move(make));
    column->addWidget(player_);
}

NativeFilePreview::~NativeFilePreview() = default;

bool NativeFilePreview::playsMedia(const QString& mime) {
    return mime.startsWith(u"video/"_s) || mime.startsWith(u"audio/"_s);
}

MediaPlayback* NativeFilePreview::playback() const {
    return player_ ? player_->playback() : nullptr;
}
