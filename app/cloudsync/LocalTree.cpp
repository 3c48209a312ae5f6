/*
 * Walks a local folder depth first and records its contents in a LocalTree. Both entry points open
 * the starting folder and hand its descriptor to a Walker, whose walk and visit call each other
 * for subfolders. Items are filed under a composed key and keep their spelling on disk. What
 * cannot be listed is noted in the tree's other sets, so that a missing item is not taken for a
 * deleted one.
 */
#include "LocalTree.h"

#include "FileOperations.h"
#include "SyncPaths.h"
#include "Unseen.h"

#include <QFile>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A name that is not UTF-8, readable in a log line: its bytes past ASCII as \xNN.
QString shown(const char* rawName) {
    QString text;
    // A name of "caf" followed by the byte E9 is shown as caf\xE9; toUpper touches the two digits
    // and not the x.
    for (const char* c = rawName; *c; ++c) {
        const auto byte = static_cast<unsigned char>(*c);
        if (byte < 0x80)
            text += QChar(byte);
        else
            text += QStringLiteral("\\x") + QStringLiteral("%1").arg(byte, 2, 16, QChar(u'0')).toUpper();
    }
    return text;
}

class Walker {
public:
    Walker(LocalTree& tree, const QSet<QString>& excluded)
        : tree_(tree)
        , excluded_(excluded) {}

    // Lists the folder open at `fd` (taken over), whose items are spelled `spelling` + name and keyed
    // `key` + name in the composed form (most often the very same text).
    void walk(int fd, const QString& spelling, const QString& key) {
        DIR* folder = ::fdopendir(fd);
        // On success the stream owns the descriptor and closedir closes it; on failure it still
        // has to be closed by hand.
        if (!folder) {
            ::close(fd);
            unreadable(key);
            return;
        }
        for (;;) {
            // readdir returns null both at the end and on an error, and errno alone tells them
            // apart. It is cleared on each round because visit may have left a value in it. After
            // an error the items already listed stay, and the folder is marked unreadable.
            errno = 0;
            const dirent* entry = ::readdir(folder);
            if (!entry) {
                if (errno != 0)
                    unreadable(key);
                break;
            }
            visit(::dirfd(folder), entry->d_name, spelling, key);
        }
        ::closedir(folder);
    }

private:
    void visit(int folder, const char* rawName, const QString& parentSpelling, const QString& parentKey) {
        // Skips exactly "." and "..": names such as "..a" or ".b" go on to the tests below.
        if (rawName[0] == '.' && (rawName[1] == 0 || (rawName[1] == '.' && rawName[2] == 0)))
            return;
        const QString name = QFile::decodeName(rawName);
        if (SyncPaths::ignored(name)) {
            struct stat info {};
            // A folder or link that bears a temporary name is no leftover of a transfer; it is
            // noted as an ignored name instead of being listed for removal.
            if (SyncPaths::isTemporaryName(name) &&
                ::fstatat(folder, rawName, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode))
                tree_.leftovers << SyncPaths::join(parentSpelling, name); // removed before the pass looks
            else
                noteHoldingUnseen(tree_.holdingUnseen, SyncPaths::join(parentKey, SyncPaths::key(name)),
                                  Unseen::IgnoredName);
            return;
        }
        const QString spelling = SyncPaths::join(parentSpelling, name);
        const QString nameKey = SyncPaths::key(name);
        // Composed names under a composed parent share one text for key and spelling.
        const QString key = parentKey.isSharedWith(parentSpelling) && nameKey.isSharedWith(name)
                                ? spelling
                                : SyncPaths::join(parentKey, nameKey);
        // Tested by key, so the spelling on disk does not matter. An excluded folder is not
        // entered.
        if (excluded_.contains(key)) {
            noteHoldingUnseen(tree_.holdingUnseen, key, Unseen::ExcludedPath);
            return;
        }

        struct stat info {};
        // A name that does not come back as the same bytes (not UTF-8) could not be addressed again.
        const bool addressable =
            !name.contains(QChar::ReplacementCharacter) || QFile::encodeName(name) == rawName;
        // The replacement character alone does not condemn a name, since valid UTF-8 may contain
        // it. Only a name that encodes back to different bytes ends here.
        if (!addressable) {
            noteHoldingUnseen(tree_.holdingUnseen, key, Unseen::UncarriedName);
            tree_.unlisted.insert(key);
            tree_.skipped << SyncPaths::join(parentSpelling, shown(rawName));
            return;
        }
        const bool known = ::fstatat(folder, rawName, &info, AT_SYMLINK_NOFOLLOW) == 0;
        // An item that vanished between listing and fstatat is treated like a link: kept in
        // unlisted, without a line in skipped. Devices, pipes and sockets do get that line.
        if (!known || !(S_ISDIR(info.st_mode) || S_ISREG(info.st_mode))) {
            noteHoldingUnseen(tree_.holdingUnseen, key, Unseen::LinkOrSpecialFile);
            tree_.unlisted.insert(key);
            if (known && !S_ISLNK(info.st_mode))
                tree_.skipped << spelling;
            return;
        }
        const bool dir = S_ISDIR(info.st_mode);
        const qsizetype before = tree_.items.size();
        tree_.items.emplace(key, walkedItem(info, spelling));
        // An unchanged size means the key was already there, as when a composed and a decomposed
        // "é" lie side by side. A folder found this way is not entered.
        if (tree_.items.size() == before) {
            // Two spellings of one name: neither can be told apart.
            tree_.unreadable.insert(key);
            noteHoldingUnseen(tree_.holdingUnseen, key, Unseen::SecondSpelling);
            return;
        }
        if (!dir)
            return;
        // Opened relative to its parent and without following links: if the folder was swapped for
        // a link or a file since fstatat, the open fails and it counts as unreadable.
        const int fd = ::openat(folder, rawName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            unreadable(key);
            return;
        }
        walk(fd, spelling, key);
    }

    void unreadable(const QString& folderKey) {
        tree_.unreadable.insert(folderKey);
        noteHoldingUnseen(tree_.holdingUnseen, folderKey, Unseen::UnreadableFolder);
    }

    LocalTree& tree_;
    const QSet<QString>& excluded_;
};

} // namespace

// Folders carry 0 for size, inode and change time; their modification time is kept.
SyncItem walkedItem(const struct stat& info, const QString& spelling) {
    const bool dir = S_ISDIR(info.st_mode);
    return SyncItem{dir,      dir ? 0 : qint64(info.st_size), FileOperations::modificationTime(info),
                    spelling, dir ? 0 : quint64(info.st_ino), dir ? 0 : FileOperations::changeTime(info)};
}

LocalTree walkLocalTree(const QString& root, const QSet<QString>& excluded) {
    LocalTree tree;
    // No O_NOFOLLOW here, so the root itself may be a link to a folder, unlike the items below it.
    const int fd = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        // Missing, no folder, a dangling link or unreadable: nothing in it may look deleted.
        tree.unreadable.insert(QString());
        return tree;
    }
    Walker(tree, excluded).walk(fd, QString(), QString());
    return tree;
}

LocalTree walkLocalFolder(const QString& root, const QString& spelling, const QString& key,
                          const QSet<QString>& excluded) {
    LocalTree tree;
    const std::optional<FileOperations::Folder> folder = FileOperations::openFolder(root, spelling, false);
    // walk closes the descriptor it is given, while folder keeps its own, so the walker gets a
    // duplicate.
    const int fd = folder ? ::fcntl(folder->fd(), F_DUPFD_CLOEXEC, 0) : -1;
    if (fd < 0) {
        // Marks this one folder, where walkLocalTree marks the whole tree with the empty key.
        tree.unreadable.insert(key);
        return tree;
    }
    // Starting from the folder's own spelling and key gives its items the same paths a walk from
    // the root would.
    Walker(tree, excluded).walk(fd, spelling, key);
    return tree;
}
