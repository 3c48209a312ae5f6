/*
 * Shows either posts or notifications in one list view, with search, profile and composer as its
 * leading widget and the empty note and paging button as its trailing one. present() reads the
 * store through ChatFeedRoutes, updates the widgets around the rows and hands the list its rows.
 * When a post row is shown, rowShown() asks the loaders for its images; each arrival raises a
 * counter and runs present() again, which brings the image into the card. Clicks read their action
 * from the latest values and leave as chosen.
 */
#include "ChatTimeline.h"

#include "BindText.h"
#include "ChatImageLoaders.h"
#include "FittedTextEdit.h"
#include "FramePieces.h"
#include "NativeChatImage.h"
#include "NativeChatStore.h"
#include "PanelPieces.h"
#include "RowListView.h"
#include "Translation.h"

#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace PanelPieces;

namespace {

// What the post cards are made of: the posts, what every card shares and the images arrived so far.
struct Posts {
    // A shared copy: it keeps these rows as they were even if the store's list changes later.
    QList<ChatRow> rows;
    ChatFeedRoutes::CardInput cards;
    const ChatImageLoaders* images = nullptr;
    // The loaders pointer stays the same when an image arrives, so without this count same() would
    // treat the states before and after as equal.
    quint64 imageArrivals = 0;
    // isSharedWith() compares storage and not elements, so the check costs the same for a list of
    // any length. Equal rows in separate storage count as different.
    bool same(const Posts& other) const {
        return rows.isSharedWith(other.rows) && cards == other.cards && images == other.images &&
               imageArrivals == other.imageArrivals;
    }
};

QString rowKey(const QList<ChatRow>& rows, qsizetype index) {
    return QString::number(rows.at(index).id);
}

// Callers add their content by casting the card's layout to QVBoxLayout, so the layout type here
// must stay as it is.
QFrame* chatCard(const QString& name, int spacing, int padding) {
    auto* card = new QFrame;
    card->setObjectName(name);
    card->setProperty("chatCard", true);
    FramePieces::laidOut<QVBoxLayout>(*card, spacing, padding);
    return card;
}

} // namespace

ChatTimeline::ChatTimeline(NativeChatStore& store, QWidget* parent)
    : QWidget(parent)
    , store_(store)
    , images_(new ChatImageLoaders(store, this)) {
    setObjectName(u"chatTimeline"_s);
    list_ = new RowListView(RowListView::Scrolling);
    list_->setObjectName(u"chatTimelineList"_s);
    list_->setSpacing(14);
    FramePieces::laidOut<QVBoxLayout>(*this)->addWidget(list_);

    // The three parts sit in one leading widget, and present() shows or hides each of them on its
    // own.
    auto* leading = FramePieces::group(u"chatTimelineLeading"_s, 14);
    leading->setContentsMargins(0, 8, 0, 0);
    leading->addWidget(searchBar());
    leading->addWidget(profileHeader());
    leading->addWidget(composer());
    list_->setLeading(leading->parentWidget());

    auto* trailing = FramePieces::group(u"chatTimelineTrailing"_s, 14);
    trailing->setContentsMargins(0, 0, 0, 8);
    empty_ = note(u"chatEmpty"_s, L(u"Публикаций пока нет."_s), TextSize::Body);
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setContentsMargins(32, 32, 32, 32);
    trailing->addWidget(empty_);
    more_ = button(u"chatMore"_s, L(u"Ещё публикации"_s));
    connect(more_, &QPushButton::clicked, this, [this] { emit chosen({shown_.more}, more_); });
    trailing->addWidget(more_, 0, Qt::AlignHCenter);
    list_->setTrailing(trailing->parentWidget());

    connect(list_, &RowListView::rowShown, this, &ChatTimeline::rowShown);
    connect(images_, &ChatImageLoaders::loaded, this, [this] {
        // Raised before present(), which copies the count into the new Posts; the other way round
        // the redraw would look unchanged.
        ++imageArrivals_;
        present();
    });
    // The loaders get their size bounds here, before this object's first present() hands the list
    // any rows.
    fitImages();
}

QWidget* ChatTimeline::searchBar() {
    auto* row = FramePieces::group<QHBoxLayout>(u"chatSearchBar"_s, 8);
    search_ = row->parentWidget();
    searchField_ = new QLineEdit;
    searchField_->setObjectName(u"chatSearch"_s);
    searchField_->setPlaceholderText(L(u"Найти публикации"_s));
    bindText(*searchField_, store_.search);
    // Return in the field runs nothing: the search waits for its button.
    find_ = button(u"chatFind"_s, L(u"Найти"_s));
    connect(find_, &QPushButton::clicked, this, [this] { emit chosen({shown_.find}, find_); });
    row->addWidget(searchField_, 1);
    row->addWidget(find_);
    return search_;
}

QWidget* ChatTimeline::profileHeader() {
    QFrame* card = chatCard(u"chatProfile"_s, 10, 18);
    profileCard_ = card;
    auto* column = static_cast<QVBoxLayout*>(card->layout());
    profileName_ = modelText(u"profileName"_s, TextSize::Title2);
    setSize(*profileName_, TextSize::Title2, QFont::Bold);
    profileBio_ = modelText(u"profileBio"_s, TextSize::Body, true);
    profileCounts_ = modelText(u"profileCounts"_s, TextSize::Subheadline);
    profileCounts_->setProperty("secondary", true);
    column->addWidget(profileName_);
    column->addWidget(profileBio_);
    column->addWidget(profileCounts_);
    auto* buttons = FramePieces::group<QHBoxLayout>(u"profileButtons"_s, 8);
    profileButtons_ = buttons->parentWidget();
    follow_ = button(u"profileFollow"_s, {});
    // profile_ is refreshed only while the profile card is shown, which is also the only time this
    // button can be clicked.
    connect(follow_, &QPushButton::clicked, this, [this] { emit chosen({profile_.toggleFollow}, follow_); });
    message_ = button(u"profileMessage"_s, L(u"Написать сообщение"_s));
    connect(message_, &QPushButton::clicked, this, [this] { emit chosen({profile_.message}, message_); });
    buttons->addWidget(follow_);
    buttons->addWidget(message_);
    buttons->addStretch(1);
    column->addWidget(profileButtons_);
    return card;
}

QWidget* ChatTimeline::composer() {
    QFrame* card = chatCard(u"chatComposer"_s, 8, 16);
    composerCard_ = card;
    auto* column = static_cast<QVBoxLayout*>(card->layout());
    draft_ = new FittedTextEdit(u"chatDraft"_s, 3, 8);
    draft_->setLimit(ChatFeedRoutes::draftLimit);
    bindText(*draft_, store_.draft);
    column->addWidget(draft_);
    auto* row = new QHBoxLayout;
    counter_ = modelText(u"chatDraftCounter"_s, TextSize::Caption);
    counter_->setProperty("secondary", true);
    counter_->setWordWrap(false);
    publish_ = button(u"chatPublish"_s, {}, true);
    connect(publish_, &QPushButton::clicked, this, [this] { emit chosen({composer_.publish}, publish_); });
    row->addWidget(counter_);
    row->addStretch(1);
    row->addWidget(publish_);
    column->addLayout(row);
    return card;
}

// Switches the list between its two row types. The early return keeps the callbacks in place
// across ordinary redraws, so setRows() runs only when the kind of row changes.
void ChatTimeline::listEvents(bool events) {
    if (listingEvents_ == events)
        return;
    listingEvents_ = events;
    if (events) {
        list_->setRows<ChatFeedRoutes::Notification>({
            .key = [](const ChatFeedRoutes::Notification& row) { return QString::number(row.id); },
            .make =
                [this] {
                    return ChatPostCard::makeNotification([this](QWidget* control) {
                        // The row is looked up at the click, and an index outside events_ drops
                        // it.
                        const qsizetype row = list_->rowOf(control);
                        if (row >= 0 && row < events_.size())
                            emit chosen({events_.at(row).open}, control);
                    });
                },
            .update =
                [](QWidget& row, const ChatFeedRoutes::Notification& value) {
                    ChatPostCard::showNotification(row, value);
                },
            .name = [](const ChatFeedRoutes::Notification& row) { return row.label; },
        });
    } else {
        list_->setRows<ChatPostCard::Shown>({
            .key = [](const ChatPostCard::Shown& row) { return QString::number(row.card.id); },
            .make =
                [this] {
                    return ChatPostCard::make(
                        {[this](QWidget* control, ChatAction ChatFeedRoutes::PostCard::*action) {
                            pressed(control, action);
                        }});
                },
            .update =
                [this](QWidget& card, const ChatPostCard::Shown& row) {
                    // Shown carries only cache keys, so the images themselves are fetched at
                    // drawing time, one for each media name and in the same order. An image not
                    // loaded yet is passed on as null.
                    QList<QImage> shown;
                    for (const QString& media : row.card.images)
                        shown.append(images_->image(row.card.id, media));
                    ChatPostCard::show(card, row.card, shown);
                },
            .name = [](const ChatPostCard::Shown& row) { return row.card.author; },
        });
    }
}

// Serves all the buttons of a card: the member pointer picks the action from the row's current
// card. A press of like in row 3 arrives with &PostCard::toggleLike and emits
// posts_.at(3).card.toggleLike.
void ChatTimeline::pressed(QWidget* control, ChatAction ChatFeedRoutes::PostCard::*action) {
    const qsizetype row = list_->rowOf(control);
    if (row >= 0 && row < posts_.size())
        emit chosen({posts_.at(row).card.*action}, control);
}

void ChatTimeline::rowShown(qsizetype row) {
    // posts_ keeps its last value while notifications are listed, so without the first check the
    // index of a notification would request the images of an unrelated post.
    if (listingEvents_ == false && row >= 0 && row < posts_.size())
        images_->want(posts_.at(row).card.id, posts_.at(row).card.images);
}

// Screen geometry is in device-independent pixels, so the bounds are scaled to physical ones and
// rounded up: a width of 1366 at a ratio of 1.25 gives 1707.5 and becomes 1708. Without a screen
// the width is 1920 at a ratio of 1.
void ChatTimeline::fitImages() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const qreal ratio = screen ? screen->devicePixelRatio() : 1;
    const int width = screen ? screen->geometry().width() : 1920;
    images_->setBounds(QSize(qCeil(width * ratio), qCeil(NativeChatImage::maxHeight * ratio)), ratio);
}

void ChatTimeline::present() {
    const ChatFeedRoutes::Input input = ChatFeedRoutes::inputOf(store_);
    shown_ = ChatFeedRoutes::timeline(input);

    FramePieces::setVisible(*search_, shown_.search);
    showText(*searchField_, store_.search());
    FramePieces::setEnabled(*find_, shown_.searchEnabled);

    FramePieces::setVisible(*profileCard_, shown_.profile);
    // profile_ is worked out only for a visible card; while hidden, the card and profile_ keep
    // their last values.
    if (shown_.profile) {
        profile_ = ChatFeedRoutes::profile(input);
        FramePieces::setText(*profileName_, profile_.name);
        FramePieces::setText(*profileBio_, profile_.bio);
        FramePieces::setText(*profileCounts_, profile_.counts);
        FramePieces::setVisible(*profileButtons_, profile_.buttons);
        follow_->setText(profile_.follow);
        FramePieces::setEnabled(*follow_, profile_.enabled);
        FramePieces::setEnabled(*message_, profile_.enabled);
    }

    FramePieces::setVisible(*composerCard_, shown_.composer);
    // As with the profile, a hidden composer is not updated, and composer_ keeps the values from
    // its last showing.
    if (shown_.composer) {
        composer_ = ChatFeedRoutes::composer(input);
        draft_->setPlaceholderText(composer_.placeholder);
        showText(*draft_, store_.draft());
        FramePieces::setText(*counter_, composer_.counter);
        publish_->setText(composer_.publishTitle);
        FramePieces::setEnabled(*publish_, composer_.publishEnabled);
    }

    // Has to come before the rows are handed over, because events_ and posts_ hold different types
    // and each needs its own callbacks.
    listEvents(shown_.events);
    if (shown_.events) {
        const QList<ChatRow>& rows = store_.events();
        // LazyRows gets the source list, its length and two functions that derive a key and a row
        // from an index, instead of a list of finished rows.
        events_ = LazyRows<ChatFeedRoutes::Notification>(
            rows, rows.size(), &rowKey, [](const QList<ChatRow>& events, qsizetype index) {
                return ChatFeedRoutes::notification(events.at(index));
            });
        list_->present(events_);
    } else {
        const QList<ChatRow>& rows = store_.posts();
        // keptPosts_ holds on to the storage last seen, so a changed list shows up as new storage.
        // Redraws for an image or a draft skip the block and do not build the id set again.
        if (!keptPosts_.isSharedWith(rows)) {
            keptPosts_ = rows;
            QSet<qint64> listed;
            listed.reserve(rows.size());
            for (const ChatRow& row : rows)
                listed.insert(row.id);
            // Tells the loaders which post ids are in the list now.
            images_->keep(listed);
        }
        // The two functions capture nothing and work from Posts alone. Anything new that a card
        // depends on therefore has to go into Posts and into its same(), or a change to it would
        // go unnoticed there.
        posts_ = LazyRows<ChatPostCard::Shown>(
            Posts{rows, ChatFeedRoutes::cardInputOf(store_), images_, imageArrivals_}, rows.size(),
            [](const Posts& posts, qsizetype index) { return rowKey(posts.rows, index); },
            [](const Posts& posts, qsizetype index) {
                const ChatRow& row = posts.rows.at(index);
                ChatPostCard::Shown post{ChatFeedRoutes::post(row, posts.cards), {}};
                // A null image has the cache key 0. When one of two images arrives, the keys go
                // from 0, 0 to a nonzero value and 0, so the row compares as changed and can be
                // drawn again.
                for (const QString& media : post.card.images)
                    post.imageKeys.append(posts.images->image(row.id, media).cacheKey());
                return post;
            });
        list_->present(posts_);
    }

    FramePieces::setVisible(*empty_, shown_.empty);
    FramePieces::setVisible(*more_, shown_.paging);
    // Visibility and enabling are separate flags, so the paging button can stay in place while it
    // is disabled.
    FramePieces::setEnabled(*more_, shown_.pagingEnabled);
}
