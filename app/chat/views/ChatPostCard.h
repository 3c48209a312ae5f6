#pragma once

#include "ChatFeedRoutes.h"

#include <QImage>
#include <QList>

class QWidget;

// The card of one post and the row of one notification as row widgets of the timeline. The widgets are
// reused for other rows, so `show` draws all a row shows.
namespace ChatPostCard {

// A post with the images its loaders have so far (null while none), in the order of its media.
struct Shown {
    ChatFeedRoutes::PostCard card;
    QList<qint64> imageKeys; // what a redraw compares: the loaded images' cache keys, 0 while none
    friend bool operator==(const Shown&, const Shown&) = default;
};

// `pressed` gets each control's click with the control: the caller finds its row.
struct Controls {
    std::function<void(QWidget* control, ChatAction ChatFeedRoutes::PostCard::*action)> pressed;
};

QWidget* make(const Controls& controls);
void show(QWidget& card, const ChatFeedRoutes::PostCard& post, const QList<QImage>& images);

QWidget* makeNotification(const std::function<void(QWidget* control)>& pressed);
void showNotification(QWidget& row, const ChatFeedRoutes::Notification& notification);

} // namespace ChatPostCard
