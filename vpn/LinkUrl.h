#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <QVarLengthArray>
#include <optional>
#include <utility>

// One percent-decoded component of a link: a view into the link where the component held no escape,
// else the decoded text. Most components hold none, so reading them copies nothing.
class LinkPart {
public:
    LinkPart() = default;
    explicit LinkPart(QStringView raw)
        : raw_(raw) {}
    explicit LinkPart(QString decoded)
        : decoded_(std::move(decoded))
        , owned_(true) {}

    QStringView view() const { return owned_ ? QStringView(decoded_) : raw_; }
    QString toString() const { return owned_ ? decoded_ : raw_.toString(); }
    bool isEmpty() const { return view().isEmpty(); }

private:
    QStringView raw_;
    QString decoded_;
    bool owned_ = false;
};

// The parts of a server link ("scheme://user:password@host:port/path?query#fragment"), read by the
// rules of RFC 3986, as views into the link: it must outlive them. User, password, host, query names
// and values and the fragment are percent-decoded; "+" stays "+". A bracketed IPv6 host comes without
// its brackets.
//
// The authority is read strictly: a character RFC 3986 does not allow there fails the link. Path, query
// and fragment take such characters (spaces, raw emoji) literally, as subscriptions often carry them.
// A malformed percent escape anywhere, or an escape that does not decode to UTF-8, fails the link.
struct LinkParts {
    struct QueryItem {
        LinkPart name;
        std::optional<LinkPart> value; // absent for an item without "="
    };

    QStringView scheme;
    std::optional<LinkPart> user;
    std::optional<LinkPart> password; // present when the user information holds a ":"
    LinkPart host;
    std::optional<int> port; // absent when no digits follow the host; values past 65535 stay out of range
    QVarLengthArray<QueryItem, 12> queryItems;
    std::optional<LinkPart> fragment;

    static std::optional<LinkParts> parse(QStringView link);
};

// The same parts as texts of their own, for callers that keep them beyond the link.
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

// The position of the first "://" in a text, or -1.
qsizetype schemeSeparator(QStringView text);

// Decodes %XX escapes into UTF-8 text; nothing when an escape is malformed or the bytes are not UTF-8.
std::optional<QString> percentDecoded(QStringView text);
