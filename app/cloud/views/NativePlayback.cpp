/*
 * Wraps a QMediaPlayer and folds its state, position, duration and error signals into the single
 * changed signal, so a listener rereads the getters instead of receiving values. The player and
 * the audio output are children of this object, while the picture starts without a parent and is
 * handed out at most once.
 */
#include "NativePlayback.h"

#include "NativeMediaAsset.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QUrl>
#include <QVideoWidget>

using namespace Qt::StringLiterals;

NativePlayback::NativePlayback(const QString& file, bool withPicture, QObject* parent)
    : MediaPlayback(parent)
    , player_(new QMediaPlayer(this))
    , audio_(new QAudioOutput(this))
    , picture_(withPicture ? new QVideoWidget : nullptr) {
    player_->setAudioOutput(audio_);
    if (picture_) {
        picture_->setObjectName(u"playerPicture"_s);
        player_->setVideoOutput(picture_.get());
    }
    connect(player_, &QMediaPlayer::playbackStateChanged, this, &MediaPlayback::changed);
    connect(player_, &QMediaPlayer::positionChanged, this, &MediaPlayback::changed);
    connect(player_, &QMediaPlayer::durationChanged, this, &MediaPlayback::changed);
    connect(player_, &QMediaPlayer::errorOccurred, this, &MediaPlayback::changed);
    // Set last, so that whatever the player reports while loading already has its outputs and its
    // forwarding in place.
    player_->setSource(QUrl::fromLocalFile(file));
}

NativePlayback::~NativePlayback() {
    // Stopping reports a change, and nobody should read a playback that is going.
    player_->disconnect(this);
    player_->stop();
    // A picture nobody laid out is still ours.
    if (!pictureTaken_)
        delete picture_.get();
}

std::unique_ptr<MediaPlayback> NativePlayback::of(const NativeMediaAsset& asset) {
    // "audio/mpeg" passes false and gets no picture; "video/mp4" passes true.
    return std::make_unique<NativePlayback>(asset.file, !asset.mime.startsWith(u"audio/"_s));
}

void NativePlayback::play() {
    player_->play();
}

void NativePlayback::pause() {
    player_->pause();
}

void NativePlayback::seek(qint64 milliseconds) {
    player_->setPosition(milliseconds);
}

bool NativePlayback::playing() const {
    return player_->playbackState() == QMediaPlayer::PlayingState;
}

qint64 NativePlayback::position() const {
    return player_->position();
}

qint64 NativePlayback::duration() const {
    return player_->duration();
}

QString NativePlayback::error() const {
    return player_->error() == QMediaPlayer::NoError ? QString() : player_->errorString();
}

QWidget* NativePlayback::takePicture() {
    if (pictureTaken_ || !picture_)
        return nullptr;
    // From here the picture belongs to the caller: the destructor skips it and later calls return
    // null.
    pictureTaken_ = true;
    return picture_.get();
}
