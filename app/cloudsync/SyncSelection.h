#pragma once

#include "SyncItem.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <optional>
#include <vector>

// What the chooser edits: the cloud tree of the last listing and a working copy of the excluded paths.
// Nothing here touches the engine; the window saves `saved()` through it.
class SyncSelection {
public:
    enum class State { Off, On, Mixed };

    struct Node {
        QString name;
        QString path; // relative, key form; empty for the root
        bool dir = false;
        qint64 size = 0; // a file's listed size; for a folder the sum of its children
        int parent = -1;
        int row = 0;           // position among the parent's kids
        std::vector<int> kids; // folders first, then by name ignoring case
    };

    // The tree of `listing` (excluded paths included), and `excluded` as the working copy.
    SyncSelection(const SyncListing& listing, QSet<QString> excluded);

    static constexpr int root = 0;
    const Node& node(int index) const { return nodes_[std::size_t(index)]; }
    std::size_t nodeCount() const { return nodes_.size(); }
    // The node of a path, or nothing.
    std::optional<int> find(const QString& path) const;
    bool empty() const { return nodes_.size() == 1; }

    const QSet<QString>& excluded() const { return ex_; }
    // Off when the node or a folder above it is excluded; a folder with something excluded inside is mixed.
    State state(int index) const;
    // Includes or excludes the node and everything under it. Including an item under an excluded folder
    // includes the folders on the way to it and leaves their other contents excluded.
    void setOn(int index, bool on);
    // The click on a row: an item that is on turns off, one that is off or mixed turns on.
    void toggle(int index) { setOn(index, state(index) != State::On); }
    void all();
    void none();
    // The set to store: only paths the tree still has, unless the tree is empty.
    QSet<QString> saved() const;

    struct Sums {
        qint64 kept = 0;  // files not excluded
        qint64 total = 0; // every file
    };
    Sums sums() const;

    // The checkbox title of a row (a name through isolatedName(), not translated).
    QString title(int index) const;
    // The line under the tree; `freeBytes` is the free space of the home volume when it could be read.
    static QString summary(const Sums& sums, std::optional<qint64> freeBytes);

private:
    int add(const QString& name, const QString& path, bool dir, int parent);
    void changed();

    std::vector<Node> nodes_;
    QHash<QString, int> byPath_;
    QSet<QString> ex_;
    // Every folder that holds a member of `ex_` somewhere beneath it, so a row's state costs a few
    // lookups however many paths are excluded.
    QSet<QString> holdsExcluded_;
};
