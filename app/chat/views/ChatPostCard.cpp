/*
 * Makes post cards and notification rows as empty widgets and fills them in a separate step, so
 * that one widget can serve many rows. make() gives the parts object names and show() finds them
 * by those names without null checks, so the two have to change together. A click goes out through
 * the pressed callback with the control, and for a card also with a pointer to the PostCard member
 * that holds the action; the caller finds the row and reads the action there.
 */
#include "ChatPostCard.h"

#include "FramePieces.h"
#include "NativeChatImage.h"
#include "OutsideTextLabel.h"
#include "PanelPieces.h"
#include "Translation.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace PanelPieces;
using Card = ChatFeedRoutes::PostCard;

namespace ChatPostCard {

namespace {

QPushButton* plainButton(const QString& name, TextSize size) {
    auto* button = new QPushButton;
    button->setObjectName(name);
    button->setFlat(true);
    button->setProperty("chatPlain", true);
    setSize(*button, size);
    return button;
}

} // namespace

QWidget* make(const Controls& controls) {
    auto* card = new QFrame;
    card->setProperty("chatCard", true);
    auto* column = FramePieces::laidOut<QVBoxLayout>(*card, 12, 18);
    // The action is passed as a member pointer because no post is known yet when the card is made.
    // The inner lambda copies controls.pressed, so the connection does not depend on the caller's
    // Controls outliving make().
    const auto wire = [&controls](QPushButton* button, ChatAction Card::*action) {
        QObject::connect(button, &QPushButton::clicked, button,
                         [pressed = controls.pressed, button, action] { pressed(button, action); });
        return button;
    };
    QPushButton* author = wire(plainButton(u"postAuthor"_s, TextSize::Headline), &Card::openAuthor);
    column->addWidget(author, 0, Qt::AlignLeft);
    column->addWidget(outsideText(u"postBody"_s, TextSize::Body, true));
    OutsideTextLabel* quote = outsideText(u"postQuote"_s, TextSize::Callout);
    quote->setProperty("chatQuote", true);
    column->addWidget(quote);
    auto* images = FramePieces::group(u"postImages"_s, 8);
    column->addWidget(images->parentWidget());

    auto* actions = FramePieces::group<QHBoxLayout>(u"postActions"_s, 14);
    actions->addWidget(wire(plainButton(u"postReplies"_s, TextSize::Caption), &Card::openReplies));
    actions->addWidget(wire(plainButton(u"postLike"_s, TextSize::Caption), &Card::toggleLike));
    actions->addWidget(wire(plainButton(u"postRepost"_s, TextSize::Caption), &Card::toggleRepost));
    actions->addStretch(1);
    QPushButton* remove = wire(plainButton(u"postRemove"_s, TextSize::Caption), &Card::askRemoval);
    remove->setProperty("destructive", true);
    remove->setText(L(u"Удалить"_s));
    actions->addWidget(remove);
    column->addWidget(actions->parentWidget());
    return card;
}

void show(QWidget& card, const Card& post, const QList<QImage>& images) {
    card.setObjectName(u"post%1"_s.arg(post.id));
    FramePieces::setText(*card.findChild<QPushButton*>(u"postAuthor"_s), post.author);
    card.findChild<OutsideTextLabel*>(u"postBody"_s)->setFullText(post.body);
    auto* quote = card.findChild<OutsideTextLabel*>(u"postQuote"_s);
    quote->setFullText(post.quote);
    FramePieces::setVisible(*quote, post.quoted);

    QWidget* box = card.findChild<QWidget*>(u"postImages"_s);
    // A reused card may hold more or fewer image widgets than this post needs. With three widgets
    // and one image, two are deleted from the end; with none and two images, two are added.
    // Afterwards both lists have the same length, which keeps at(i) in range.
    QList<NativeChatImage*> shown = box->findChildren<NativeChatImage*>(Qt::FindDirectChildrenOnly);
    while (shown.size() > images.size())
        delete shown.takeLast();
    while (shown.size() < images.size()) {
        auto* image = new NativeChatImage;
        // The layout makes the image a direct child of the box, which is how the next show() finds
        // it again.
        box->layout()->addWidget(image);
        shown.append(image);
    }
    for (qsizetype i = 0; i < images.size(); ++i)
        shown.at(i)->showImage(images.at(i));
    // Measured at once by the list, before the posted layout requests arrive.
    box->layout()->invalidate();
    card.layout()->invalidate();
    FramePieces::setVisible(*box, !images.isEmpty());

    QWidget* actions = card.findChild<QWidget*>(u"postActions"_s);
    // Qt passes the disabled state on to child widgets, so this covers replies, like, repost and
    // remove at once. The author button lies outside the box and is not affected.
    FramePieces::setEnabled(*actions, post.enabled);
    card.findChild<QPushButton*>(u"postReplies"_s)->setText(post.replies);
    QPushButton* like = card.findChild<QPushButton*>(u"postLike"_s);
    like->setText(post.like);
    FramePieces::setVisible(*like, post.reactions);
    QPushButton* repost = card.findChild<QPushButton*>(u"postRepost"_s);
    repost->setText(post.repost);
    FramePieces::setVisible(*repost, post.reactions);
    FramePieces::setVisible(*card.findChild<QPushButton*>(u"postRemove"_s), post.removable);
}

QWidget* makeNotification(const std::function<void(QWidget* control)>& pressed) {
    auto* button = new QPushButton;
    button->setProperty("chatNotification", true);
    // The callback is copied into the connection, and with the button as context the connection
    // ends when the button is destroyed.
    QObject::connect(button, &QPushButton::clicked, button, [pressed, button] { pressed(button); });
    return button;
}

void showNotification(QWidget& row, const ChatFeedRoutes::Notification& notification) {
    row.setObjectName(u"notification%1"_s.arg(notification.id));
    // The cast relies on the row coming from makeNotification(), which returns a QPushButton.
    FramePieces::setText(static_cast<QPushButton&>(row), notification.label);
}

} // namespace ChatPostCard
