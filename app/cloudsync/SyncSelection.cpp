/*
 * Turns a flat cloud listing into a tree and edits a set of excluded paths against it. The nodes
 * sit in one vector and refer to one another by index, each parent before its children; once the
 * constructor has built, summed and sorted them, only the excluded set changes. Each edit ends in
 * changed(), which derives from that set the folders holding an exclusion, and state() reads both
 * sets to tell off, on and mixed apart. An exclusion covers everything beneath its path, so one
 * entry stands for a whole subtree.
 */
#include "SyncSelection.h"

#include "ByteCount.h"
#include "IsolatedName.h"
#include "SyncPaths.h"
#include "Translation.h"

#include <algorithm>

using namespace Qt::StringLiterals;

SyncSelection::SyncSelection(const SyncListing& listing, QSet<QString> excluded)
    : ex_(std::move(excluded)) {
    // The root takes index 0 and has no parent (-1), so loops that read a node's parent must stop
    // before it.
    nodes_.push_back(Node{{}, {}, true, 0, -1, 0, {}});
    std::vector<SyncListing::const_iterator> entries;
    entries.reserve(std::size_t(listing.size()));
    for (auto it = listing.cbegin(); it != listing.cend(); ++it)
        entries.push_back(it);
    // A listed folder is met before anything under it.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.key() < b.key(); });
    byPath_.reserve(listing.size());
    for (const auto& entry : entries) {
        int at = root;
        QString path;
        const QList<QStringView> components = QStringView(entry.key()).split(u'/', Qt::SkipEmptyParts);
        for (qsizetype i = 0; i < components.size(); ++i) {
            path = SyncPaths::join(path, components[i].toString());
            const bool last = i + 1 == components.size();
            // A component already in the tree is walked through, so files of one folder share its
            // node.
            if (const auto found = byPath_.constFind(path); found != byPath_.cend()) {
                at = *found;
                continue;
            }
            // A component before the last becomes a folder even when the listing has no entry for
            // it.
            at = add(components[i].toString(), path, !last || entry->dir, at);
            if (last)
                nodes_[std::size_t(at)].size = entry->size;
        }
    }
    // Children always come after their parent, so one backward sweep sums every folder.
    for (Node& n : nodes_) {
        // A folder's listed size is dropped, or it would be added to the sum of its children.
        if (n.dir)
            n.size = 0;
    }
    // With a/x of 3 bytes and a/b/y of 5, a/b gets 5 before it is added to a, which ends at 8, as
    // does the root.
    for (std::size_t i = nodes_.size(); i-- > 1;) {
        Node& parent = nodes_[std::size_t(nodes_[i].parent)];
        if (parent.dir)
            parent.size += nodes_[i].size;
    }
    std::vector<QString> folded(nodes_.size());
    for (std::size_t i = 0; i < nodes_.size(); ++i)
        folded[i] = nodes_[i].name.toLower();
    for (Node& n : nodes_) {
        // Only the index lists are sorted; the nodes stay in place, so the indices in byPath_ and
        // parent remain valid. Names equal but for case keep the order they were added in.
        std::stable_sort(n.kids.begin(), n.kids.end(), [&](int a, int b) {
            const Node& x = nodes_[std::size_t(a)];
            const Node& y = nodes_[std::size_t(b)];
            if (x.dir != y.dir)
                return x.dir;
            return folded[std::size_t(a)] < folded[std::size_t(b)];
        });
        for (std::size_t row = 0; row < n.kids.size(); ++row)
            nodes_[std::size_t(n.kids[row])].row = int(row);
    }
    changed();
}

// Growing the vector can move the nodes, so a reference to one must not be held across this call.
int SyncSelection::add(const QString& name, const QString& path, bool dir, int parent) {
    const int index = int(nodes_.size());
    nodes_.push_back(Node{name, path, dir, 0, parent, 0, {}});
    nodes_[std::size_t(parent)].kids.push_back(index);
    byPath_.insert(path, index);
    return index;
}

std::optional<int> SyncSelection::find(const QString& path) const {
    const auto found = byPath_.constFind(path);
    return found == byPath_.cend() ? std::nullopt : std::optional<int>(*found);
}

// Must follow every change to ex_, or state() answers from old folders. Excluding a/b/c puts a/b
// and a here; the root's empty path ends the climb and is not entered.
void SyncSelection::changed() {
    holdsExcluded_.clear();
    for (const QString& path : std::as_const(ex_)) {
        for (QString up = SyncPaths::parent(path); !up.isEmpty(); up = SyncPaths::parent(up))
            holdsExcluded_.insert(up);
    }
}

SyncSelection::State SyncSelection::state(int index) const {
    const Node& n = node(index);
    if (SyncPaths::isExcluded(n.path, ex_))
        return State::Off;
    if (!n.dir)
        return State::On;
    return holdsExcluded_.contains(n.path) ? State::Mixed : State::On;
}

// Exclusions at or below the node go first in both directions, as the new choice replaces them.
// The slash in the prefix keeps "Docs 2" out when "Docs" is set.
void SyncSelection::setOn(int index, bool on) {
    const Node& n = node(index);
    const QString inside = n.path + u'/';
    ex_.removeIf([&](const QString& path) { return path == n.path || path.startsWith(inside); });
    if (!on) {
        ex_.insert(n.path);
        changed();
        return;
    }
    // The ancestors from the top: for a/b/c, a then a/b.
    std::vector<int> ancestors;
    for (int up = n.parent; up > root; up = node(up).parent)
        ancestors.insert(ancestors.begin(), up);
    // With a excluded and a/b/c turned on, a leaves the set, then the other children of a and the
    // other children of a/b enter it, so only a/b/c becomes included.
    for (std::size_t i = 0; i < ancestors.size(); ++i) {
        if (!ex_.remove(node(ancestors[i]).path))
            continue;
        // Exclude again what lies beside the way down from that folder to the node.
        for (std::size_t j = i; j < ancestors.size(); ++j) {
            const int onTheWay = j + 1 < ancestors.size() ? ancestors[j + 1] : index;
            for (const int kid : node(ancestors[j]).kids) {
                if (kid != onTheWay)
                    ex_.insert(node(kid).path);
            }
        }
        break;
    }
    changed();
}

void SyncSelection::all() {
    ex_.clear();
    changed();
}

void SyncSelection::none() {
    ex_.clear();
    for (const int kid : node(root).kids)
        ex_.insert(node(kid).path);
    changed();
}

// An empty tree gives nothing to check the paths against, so the set is returned whole instead of
// being emptied.
QSet<QString> SyncSelection::saved() const {
    if (empty())
        return ex_;
    QSet<QString> kept;
    for (const QString& path : ex_) {
        if (byPath_.contains(path))
            kept.insert(path);
    }
    return kept;
}

SyncSelection::Sums SyncSelection::sums() const {
    Sums sums;
    // Files only, reached through folders: a listed file never holds anything.
    std::vector<int> pending{root};
    while (!pending.empty()) {
        const Node& n = node(pending.back());
        pending.pop_back();
        for (const int kid : n.kids) {
            const Node& k = node(kid);
            if (k.dir) {
                pending.push_back(kid);
                continue;
            }
            sums.total += k.size;
            if (!SyncPaths::isExcluded(k.path, ex_))
                sums.kept += k.size;
        }
    }
    return sums;
}

// A folder's size counts its excluded contents too, so the title stays the same whatever is
// chosen.
QString SyncSelection::title(int index) const {
    const Node& n = node(index);
    return (n.dir ? u"📁 "_s : u"📄 "_s) + isolatedName(n.name) + u"   "_s + byteCount(n.size);
}

QString SyncSelection::summary(const Sums& sums, std::optional<qint64> freeBytes) {
    QString text =
        L(u"На компьютере будет: "_s) + byteCount(sums.kept) + L(u" из "_s) + byteCount(sums.total);
    // Tests whether the value is present, so zero free bytes are still shown.
    if (freeBytes)
        text += L(u" · свободно на компьютере: "_s) + byteCount(*freeBytes);
    return text;
}
