#include "NativeFilePreview.h"

#include "FramePieces.h"
#include "NativePlayback.h"
#include "PlayerView.h"
#include "QuickLookView.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

NativeFilePreview::NativeFilePreview(NativeMediaAsset asset, QWidget* parent, MakePlayback make)
    : QWidget(parent)
    , asset_(std::move(asset))
    , make_(std::move(make)) {
    setObjectName(u"filePreview"_s);
    auto* column = FramePieces::laidOut<QVBoxLayout>(*this, 0);
    if (!playsMedia(asset_.mime)) {
        column->addWidget(new QuickLookView(asset_.file));
        return;
    }
    if (!make_)
        make_ = [](const NativeMediaAsset& shown) {
            // A sound has nothing to draw: its player shows a symbol instead.
            return std::make_unique<NativePlayback>(shown.file, !shown.mime.startsWith(u"audio/"_s));
        };
    connect(&presence_, &ViewPresence::appeared, this, &NativeFilePreview::appeared);
    connect(&presence_, &ViewPresence::disappeared, this, [this] {
        if (playback_)
            playback_->pause();
    });
}

NativeFilePreview::~NativeFilePreview() = default;

bool NativeFilePreview::playsMedia(const QString& mime) {
    return mime.startsWith(u"video/"_s) || mime.startsWith(u"audio/"_s);
}

void NativeFilePreview::appeared() {
    if (!playback_) {
        playback_ = make_(asset_);
        auto* player = new PlayerView(*playback_);
        layout()->addWidget(player);
        // Laid out while this view is being shown: a new child would show only on a later turn.
        player->show();
    }
    playback_->play();
}
