/*
 * Runs a loop between the controls and a playback: the button and the slider call the playback,
 * its changed signal runs present(), and present() rereads the whole state into the widgets. The
 * flag presenting_ keeps that last step from being taken for user input. The playback is held by
 * reference, so it must outlive any click or redraw here.
 */
#include "PlayerView.h"

#include "FramePieces.h"
#include "MediaPlayback.h"
#include "PanelPieces.h"
#include "Symbols.h"
#include "Translation.h"
#include "VelmoraTheme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Negative times count as zero and part seconds are dropped: 65,900 ms gives "1:05", and 3,725,000
// ms gives "62:05".
QString clock(qint64 milliseconds) {
    const qint64 seconds = std::max<qint64>(0, milliseconds) / 1000;
    return u"%1:%2"_s.arg(seconds / 60).arg(seconds % 60, 2, 10, QChar(u'0'));
}

} // namespace

QString PlayerView::timeText(qint64 position, qint64 duration) {
    return clock(position) + u" / "_s + clock(duration);
}

PlayerView::PlayerView(MediaPlayback& playback, QWidget* parent)
    : QWidget(parent)
    , playback_(playback)
    , toggle_(new QToolButton)
    , position_(new QSlider(Qt::Horizontal))
    , time_(FramePieces::plainLabel(u"playerTime"_s))
    , error_(FramePieces::plainLabel(u"playerError"_s)) {
    setObjectName(u"player"_s);
    toggle_->setObjectName(u"playerToggle"_s);
    toggle_->setAutoRaise(true);
    position_->setObjectName(u"playerPosition"_s);
    position_->setAccessibleName(L(u"Позиция"_s));
    time_->setWordWrap(false);
    PanelPieces::setSize(*time_, PanelPieces::TextSize::Callout);
    error_->setProperty("failure", true);
    auto* controls = new QHBoxLayout;
    controls->setContentsMargins(16, 8, 16, 12);
    controls->setSpacing(10);
    controls->addWidget(toggle_);
    controls->addWidget(position_, 1);
    controls->addWidget(time_);
    auto* column = FramePieces::laidOut<QVBoxLayout>(*this, 0);
    // Asked for once, here, because the playback gives its picture away; the layout then makes it
    // a child of this view.
    if (QWidget* picture = playback.takePicture()) {
        column->addWidget(picture, 1);
    } else {
        auto* symbol = new QLabel;
        symbol->setObjectName(u"playerSymbol"_s);
        symbol->setPixmap(Symbols::icon(u"play.rectangle"_s, VelmoraTheme::secondaryText).pixmap(96, 96));
        symbol->setAlignment(Qt::AlignCenter);
        column->addWidget(symbol, 1);
    }
    column->addWidget(error_);
    column->addLayout(controls);
    error_->setContentsMargins(16, 8, 16, 0);

    connect(toggle_, &QToolButton::clicked, this, [this] {
        if (playback_.playing())
            playback_.pause();
        else
            playback_.play();
    });
    // Only the user's moves seek: the position shown while playing is not sent back.
    connect(position_, &QSlider::valueChanged, this, [this](int value) {
        if (!presenting_)
            playback_.seek(value);
    });
    connect(&playback, &MediaPlayback::changed, this, &PlayerView::present);
    // Fills the controls from the current state without waiting for the first change.
    present();
}

void PlayerView::present() {
    // Both setRange() and setValue() can emit valueChanged: a range shrinking to 3000 pulls a
    // value of 4000 down to 3000, which would otherwise seek the playback.
    presenting_ = true;
    const bool playing = playback_.playing();
    toggle_->setIcon(style()->standardIcon(playing ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
    toggle_->setAccessibleName(playing ? L(u"Пауза"_s) : L(u"Воспроизвести"_s));
    toggle_->setToolTip(toggle_->accessibleName());
    // The slider counts in int, so a duration above 2,147,483,647 ms is capped there, and the
    // position below is capped to the same maximum.
    position_->setRange(0, int(std::min<qint64>(playback_.duration(), std::numeric_limits<int>::max())));
    // While the user holds the handle, playback progress must not pull it away; the time text
    // still follows.
    if (!position_->isSliderDown())
        position_->setValue(int(std::min<qint64>(playback_.position(), position_->maximum())));
    FramePieces::setText(*time_, timeText(playback_.position(), playback_.duration()));
    const QString error = playback_.error();
    FramePieces::setText(*error_, error);
    FramePieces::setVisible(*error_, !error.isEmpty());
    presenting_ = false;
}
