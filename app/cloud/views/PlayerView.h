#pragma once

#include <QString>
#include <QWidget>

class MediaPlayback;
class QLabel;
class QSlider;
class QToolButton;

// A player's picture (a symbol for a playback without one) with its controls below: play or pause, the
// position to drag, and the time played of the whole; a playback's failure shows above them as plain text.
class PlayerView final : public QWidget {
    Q_OBJECT
public:
    explicit PlayerView(MediaPlayback& playback, QWidget* parent = nullptr);

    // "m:ss / m:ss" of milliseconds: the minutes are not capped at an hour.
    static QString timeText(qint64 position, qint64 duration);

private:
    void present();

    MediaPlayback& playback_;
    QToolButton* toggle_;
    QSlider* position_;
    QLabel* time_;
    QLabel* error_;
    bool presenting_ = false;
};
