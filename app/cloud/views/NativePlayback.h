#pragma once

#include "MediaPlayback.h"

#include <QPointer>

class QAudioOutput;
class QMediaPlayer;
class QVideoWidget;

// The player of one local video or audio file, with a picture to draw the video in when asked for one.
// Stopped and released with the object.
class NativePlayback final : public MediaPlayback {
    Q_OBJECT
public:
    NativePlayback(const QString& file, bool withPicture, QObject* parent = nullptr);
    ~NativePlayback() override;

    // The playback of an asset; a sound has nothing to draw, so its player shows a symbol instead.
    static std::unique_ptr<MediaPlayback> of(const NativeMediaAsset& asset);

    void play() override;
    void pause() override;
    void seek(qint64 milliseconds) override;
    bool playing() const override;
    qint64 position() const override;
    qint64 duration() const override;
    QString error() const override;
    QWidget* takePicture() override;

private:
    QMediaPlayer* player_;
    QAudioOutput* audio_;
    QPointer<QVideoWidget> picture_;
    bool pictureTaken_ = false;
};
