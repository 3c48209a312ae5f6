#pragma once

#include "MediaPlayback.h"
#include "NativeMediaAsset.h"
#include "ViewPresence.h"

#include <QWidget>
#include <memory>

// A PlayerView over the playback `make` (the application's NativePlayback::of when empty) makes of `asset`
// the first time this is shown, once. It plays while on screen and pauses while not; the playback goes
// with it, which stops it and lets go of the file.
class ShownPlayer final : public QWidget {
    Q_OBJECT
public:
    ShownPlayer(NativeMediaAsset asset, MakePlayback make, QWidget* parent = nullptr);
    ~ShownPlayer() override;

    // The playback, once made.
    MediaPlayback* playback() const { return playback_.get(); }

private:
    void appeared();

    NativeMediaAsset asset_;
    MakePlayback make_;
    std::unique_ptr<MediaPlayback> playback_;
    // Last, so it goes first and the playback is still there to pause.
    ViewPresence presence_{*this};
};
