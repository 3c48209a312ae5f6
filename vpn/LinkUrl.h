#pragma once

#include <QList>
#include <QString>
#include <optional>
#include <utility>

// The parts of a server link ("scheme://user:password@host:port/path?query#fragment"), read by the
// rules of RFC 3986. User, password, host, query names and values and the fragment come back
// percent-decoded; "+" stays "+". A bracketed IPv6 host comes back without its brackets.
//
// The authority is read strictly: a character RFC 3986 does not allow there fails the link. Path, query
// and fragment take such characters (spaces, raw emoji) literally, as subscriptions often carry them.
// A malformed percent escape anywhere, or an escape that does not decode to UTF-8, fails the link.
struct LinkUrl {
    struct QueryItem {
        QString name;
        std::optional<QString> value; // absent for an item without "="
    };

    QString scheme;
    std::optional<QString> user;
    std::optional<QString> password; // present when the user information holds a ":"
    QString host;
    std::optional<int> port; // absent when no digits follow the host; values past 65535 stay as written
    QList<QueryItem> queryItems;
    std::optional<QString> fragment;

    static std::optional<LinkUrl> parse(const QString& link);
};

// Decodes %XX escapes into UTF-8 text; nothing when an escape is malformed or the bytes are not UTF-8.
std::optional<QString> percentDecoded(QStringView text);
