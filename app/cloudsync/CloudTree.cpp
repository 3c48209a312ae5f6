#include "CloudTree.h"

#include "SyncPaths.h"
#include "Unseen.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QStringView>
#include <cmath>

namespace CloudTree {
namespace {

bool readDir(const QJsonValue& value) {
    if (value.isBool())
        return value.toBool();
    return value.isDouble() && value.toDouble() == 1;
}

// A file's size: a whole number of bytes, 0 or more, within 64 bits.
std::optional<qint64> readSize(const QJsonValue& value) {
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (!(number >= 0) || number != std::trunc(number) || number >= 9.2e18)
        return std::nullopt;
    return qint64(number);
}

// What a listed path is to the sync.
struct ListedPath {
    enum Kind {
        Usable,   // `spelling` is an item of the folder
        Ignored,  // a name in it is one the sync leaves out on both sides: `spelling` is the path up to
                  // that name
        Unusable, // no item of the folder: taken as such it would go elsewhere, or nowhere
    } kind;
    QString spelling = {};
};

// The path as its components joined by "/", empty ones dropped (most paths come tidy and are kept as
// they are). A NUL would cut the name short in every file-system call, a lone surrogate has no spelling
// on disk, and "." and ".." name another folder than the one the path seems to.
ListedPath readPath(const QString& path) {
    if (path.contains(QChar(0)) || !QStringView(path).isValidUtf16())
        return {ListedPath::Unusable};
    bool tidy = true;
    bool named = false;
    qsizetype ignoredAt = -1; // where the first ignored name starts
    for (qsizetype start = 0; start <= path.size();) {
        qsizetype slash = path.indexOf(u'/', start);
        if (slash < 0)
            slash = path.size();
        const QStringView component = QStringView(path).mid(start, slash - start);
        if (component.isEmpty()) {
            tidy = false;
        } else if (component == u"." || component == u"..") {
            return {ListedPath::Unusable};
        } else {
            named = true;
            if (ignoredAt < 0 && SyncPaths::ignored(component))
                ignoredAt = start;
        }
        start = slash + 1;
    }
    if (!named)
        return {ListedPath::Unusable};
    const auto tidied = [](QStringView text) {
        QString joined;
        for (const QStringView component : text.split(u'/', Qt::SkipEmptyParts)) {
            if (!joined.isEmpty())
                joined += u'/';
            joined += component;
        }
        return joined;
    };
    if (ignoredAt >= 0) {
        const qsizetype end = path.indexOf(u'/', ignoredAt);
        return {ListedPath::Ignored, tidied(QStringView(path).first(end < 0 ? path.size() : end))};
    }
    return {ListedPath::Usable, tidy ? path : tidied(path)};
}

} // namespace

std::optional<Tree> parse(const QByteArray& body) {
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        return std::nullopt;
    const QJsonValue items = document.object().value(QLatin1StringView("items"));
    if (!items.isArray())
        return std::nullopt;
    const QJsonArray array = items.toArray();
    Tree tree;
    tree.items.reserve(array.size());
    for (const QJsonValue& value : array) {
        if (!value.isObject())
            return std::nullopt;
        const QJsonObject object = value.toObject();
        // Left out, an entry the sync cannot take as an item of the folder would look deleted in the
        // cloud and send the folder's copy to the Trash: such a tree is no listing at all.
        const QJsonValue path = object.value(QLatin1StringView("path"));
        if (!path.isString())
            return std::nullopt;
        ListedPath listed = readPath(path.toString());
        if (listed.kind == ListedPath::Unusable)
            return std::nullopt;
        if (listed.kind == ListedPath::Ignored) {
            noteHoldingUnseen(tree.holdingUnseen, SyncPaths::key(listed.spelling), Unseen::IgnoredName);
            continue;
        }
        const bool dir = readDir(object.value(QLatin1StringView("dir")));
        // Without its true size, a file would be fetched again and again, or taken as changed.
        const std::optional<qint64> size =
            dir ? std::optional<qint64>(0) : readSize(object.value(QLatin1StringView("size")));
        if (!size)
            return std::nullopt;
        const QJsonValue mtime = object.value(QLatin1StringView("mtime"));
        SyncItem item{dir, *size, mtime.isDouble() ? mtime.toDouble() : 0, std::move(listed.spelling)};
        const QString key = SyncPaths::key(item.spelling);
        // Keys are one of canonical equivalence: an item of the same spelling is a repeat, and one of
        // another spelling a second item.
        if (const auto at = tree.items.constFind(key);
            at != tree.items.cend() && at->spelling != item.spelling) {
            tree.twoSpellings.insert(key);
            noteHoldingUnseen(tree.holdingUnseen, key, Unseen::SecondSpelling); // one of them is left out
        }
        tree.items.insert(key, std::move(item));
    }
    return tree;
}

} // namespace CloudTree
