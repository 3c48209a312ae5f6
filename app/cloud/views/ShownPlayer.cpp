/*
 * Puts off making the playback until the widget first comes on screen, then lets visibility alone
 * drive it: appearing plays, disappearing pauses.
 */
#include "ShownPlayer.h"

#include "FramePieces.h"
#include "NativePlayback.h"
#include "PlayerView.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

ShownPlayer::ShownPlayer(NativeMediaAsset asset, MakePlayback make, QWidget* parent)
    : QWidget(parent)
    , asset_(std::move(asset))
    , make_(make ? std::move(make) : MakePlayback(&NativePlayback::of)) {
    setObjectName(u"shownPlayer"_s);
    FramePieces::laidOut<QVBoxLayout>(*this, 0);
    connect(&presence_, &ViewPresence::appeared, this, &ShownPlayer::appeared);
    // Until the first appearance there is no playback, so a disappearance before it has nothing to
    // pause.
    connect(&presence_, &ViewPresence::disappeared, this, [this] {
        if (playback_)
            playback_->pause();
    });
}

ShownPlayer::~ShownPlayer() = default;

void ShownPlayer::appeared() {
    if (!playback_) {
        // Later appearances find playback_ set, skip this block and only play the same playback
        // again.
        playback_ = make_(asset_);
        auto* player = new PlayerView(*playback_);
        layout()->addWidget(player);
        // Laid out while this view is being shown: a new child would show only on a later turn.
        player->show();
    }
    playback_->play();
}
