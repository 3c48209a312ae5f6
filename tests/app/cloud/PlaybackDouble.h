#pragma once

#include "MediaPlayback.h"
#include "NativeMediaAsset.h"

#include <QWidget>

// What a test sees of the playbacks a preview made.
struct PlaybackLog {
    int made = 0;
    int alive = 0;
    QStringList calls; // "play", "pause", "seek N"
};

// A player that plays nothing: it records what it is told and shows what the test sets.
class PlaybackDouble final : public MediaPlayback {
public:
    explicit PlaybackDouble(PlaybackLog& log)
        : log_(log) {
        ++log_.made;
        ++log_.alive;
    }
    ~PlaybackDouble() override { --log_.alive; }

    // The maker a preview takes; each playback it makes reports to `log` and starts from `start`.
    static MakePlayback maker(PlaybackLog& log, qint64 position = 0, qint64 duration = 0,
                              QString error = {}) {
        return [&log, position, duration, error](const NativeMediaAsset&) {
            auto playback = std::make_unique<PlaybackDouble>(log);
            playback->position_ = position;
            playback->duration_ = duration;
            playback->error_ = error;
            return playback;
        };
    }

    void play() override {
        log_.calls << QStringLiteral("play");
        playing_ = true;
        emit changed();
    }
    void pause() override {
        log_.calls << QStringLiteral("pause");
        playing_ = false;
        emit changed();
    }
    void seek(qint64 milliseconds) override {
        log_.calls << QStringLiteral("seek %1").arg(milliseconds);
        position_ = milliseconds;
        emit changed();
    }
    bool playing() const override { return playing_; }
    qint64 position() const override { return position_; }
    qint64 duration() const override { return duration_; }
    QString error() const override { return error_; }
    QWidget* takePicture() override { return nullptr; }

private:
    PlaybackLog& log_;
    bool playing_ = false;
    qint64 position_ = 0;
    qint64 duration_ = 0;
    QString error_;
};
