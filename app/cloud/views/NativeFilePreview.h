#pragma once

#include "MediaPlayback.h"
#include "NativeMediaAsset.h"

#include <QWidget>

class ShownPlayer;

// The look at one local file the AI hub shows its results in: a ShownPlayer for video and audio, with its
// own controls, playing while the view is on screen and paused while it is not; a QuickLookView for any
// other file. Nothing here moves or deletes the file. Shown in a PreviewSheet of
// PreviewSheet::playerMinimum, whose header carries the name.
class NativeFilePreview final : public QWidget {
    Q_OBJECT
public:
    // `make` stands in for the application's player in tests.
    explicit NativeFilePreview(NativeMediaAsset asset, QWidget* parent = nullptr, MakePlayback make = {});
    ~NativeFilePreview() override;

    // A type the player takes: exactly "video/…" or "audio/…", letter case included.
    static bool playsMedia(const QString& mime);

    const NativeMediaAsset& asset() const { return asset_; }
    // The player, once made; none for a file shown by QuickLookView.
    MediaPlayback* playback() const;

private:
    NativeMediaAsset asset_;
    ShownPlayer* player_ = nullptr;
};
