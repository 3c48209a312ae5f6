#pragma once

#include "FakeHttpServer.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>
#include <set>
#include <utility>

class FakeChatServer;

// The social feed of the fake chat server: profiles and follows, posts with replies, likes and reposts,
// notifications with the read markers received, and feed pages with opaque cursors. Reads of the feed,
// a profile or a post need no token (a wrong one is refused); everything else does. Requests that break
// the exchange's rules (method, query, body) are answered 400 and recorded as the server's violations;
// any path can be scripted and held through the server.
class FakeChatFeed {
public:
    struct Post {
        qint64 id = 0;
        qint64 author = 0;
        QString body;
        qint64 parent = 0;
        QString nonce;
        QSet<qint64> likes;
        QSet<qint64> reposts;
        QJsonArray media; // as served: objects with "id" and "mime"
    };

    explicit FakeChatFeed(FakeChatServer& server);

    void addProfile(qint64 user, const QString& name, const QString& nick);
    // A post (a reply when `parent` is given); returns its id. Newer posts come first in the feed.
    qint64 addPost(qint64 author, const QString& body, qint64 parent = 0);
    void like(qint64 post, qint64 user);
    // The media a post lists (images through the server's "/api/social/media/").
    void setMedia(qint64 post, const QJsonArray& media);
    void setFollowing(qint64 follower, qint64 followed);
    // A notification shown to `user`, as it is served.
    void addNotification(qint64 user, const QJsonObject& item);
    // Posts per feed page (20 unless set).
    void setPageSize(int size);

    std::optional<Post> post(qint64 id) const;
    qsizetype postCount() const;
    bool follows(qint64 follower, qint64 followed) const;
    // The "through" values `user` sent, in order.
    QList<qint64> readMarkers(qint64 user) const;
    // The cursor that the page starting at `offset` is asked for with.
    static QString cursor(int offset);

private:
    FakeResponse feed(const FakeRequest& request);
    FakeResponse posts(const FakeRequest& request);
    FakeResponse profiles(const FakeRequest& request);
    FakeResponse notifications(const FakeRequest& request);
    FakeResponse read(const FakeRequest& request);
    FakeResponse publish(const FakeRequest& request, qint64 user);
    // The chat user of a valid token; 0 without one; nothing for a wrong one.
    std::optional<qint64> viewer(const FakeRequest& request) const;
    QJsonObject postJson(const Post& post, qint64 viewer) const; // with the lock held
    FakeResponse page(const QList<Post>& listed, int offset, bool paged, qint64 viewer) const;
    // Posts that are not replies and pass `shown`, newest first; with the lock held.
    QList<Post> newestFirst(const std::function<bool(const Post&)>& shown) const;

    FakeChatServer& server_;
    mutable QMutex mutex_;
    QMap<qint64, QJsonObject> profiles_;
    QMap<qint64, Post> posts_;
    std::set<std::pair<qint64, qint64>> follows_; // follower, followed
    QHash<qint64, QList<QJsonObject>> notifications_;
    QHash<qint64, QList<qint64>> markers_;
    int pageSize_ = 20;
    qint64 nextPost_ = 100;
};
