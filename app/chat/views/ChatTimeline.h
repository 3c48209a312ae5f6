#pragma once

#include "ChatFeedRoutes.h"
#include "ChatPostCard.h"
#include "LazyRows.h"

#include <QList>
#include <QWidget>

class ChatImageLoaders;
class FittedTextEdit;
class NativeChatStore;
class QLabel;
class QLineEdit;
class QPushButton;
class RowListView;

// The feed's column on every tab but "messages": one row list whose live leading rows are the search
// bar, the profile header and the composer, and whose trailing rows are the empty text and the paging
// button, so everything scrolls together. Rows are post cards, or notification rows on that tab.
class ChatTimeline final : public QWidget {
    Q_OBJECT
public:
    explicit ChatTimeline(NativeChatStore& store, QWidget* parent = nullptr);

    void present();

    RowListView& list() const { return *list_; }
    ChatImageLoaders& images() const { return *images_; }

signals:
    void chosen(const QList<ChatAction>& actions, QWidget* origin);

private:
    QWidget* searchBar();
    QWidget* profileHeader();
    QWidget* composer();
    // Rows of the kind the tab lists; a switch between posts and notifications starts the list anew.
    void listEvents(bool events);
    void pressed(QWidget* control, ChatAction ChatFeedRoutes::PostCard::*action);
    void rowShown(qsizetype row);
    void fitImages();

    NativeChatStore& store_;
    ChatImageLoaders* images_;
    RowListView* list_;
    std::optional<bool> listingEvents_;
    // Made row by row as they are shown: a redraw for the composer alone, or of a long feed, costs the
    // rows in view.
    LazyRows<ChatPostCard::Shown> posts_;
    QList<ChatRow> keptPosts_; // the posts whose image loaders are kept
    quint64 imageArrivals_ = 0;
    LazyRows<ChatFeedRoutes::Notification> events_;
    ChatFeedRoutes::Timeline shown_;
    ChatFeedRoutes::Profile profile_;
    ChatFeedRoutes::Composer composer_;

    QWidget* search_;
    QLineEdit* searchField_;
    QPushButton* find_;
    QWidget* profileCard_;
    QLabel* profileName_;
    QLabel* profileBio_;
    QLabel* profileCounts_;
    QWidget* profileButtons_;
    QPushButton* follow_;
    QPushButton* message_;
    QWidget* composerCard_;
    FittedTextEdit* draft_;
    QLabel* counter_;
    QPushButton* publish_;
    QLabel* empty_;
    QPushButton* more_;
};
