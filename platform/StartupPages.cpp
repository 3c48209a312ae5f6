#include "StartupPages.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <malloc.h>
#include <sys/mman.h>

namespace {

// One record of /proc/self/smaps: its header line, then the fields that decide whether it may go.
struct Mapping {
    quintptr start = 0;
    quintptr end = 0;
    // Private, not writable, and backed by a file that still has its name.
    bool privateReadOnlyFile = false;
    qint64 rssKb = -1;
    qint64 anonymousKb = -1;
    qint64 swapKb = -1;
};

// A private mapping that cannot be written and holds no anonymous page, present or swapped out, shows
// exactly its file: dropping its page-table entries loses nothing, and the next touch maps the page
// cache's copy again. Everything else stays: a writable mapping may be written at any moment, a shared
// one is live data rather than a start-up leftover, copy-on-write pages (relocated RELRO, a debugger's
// breakpoint) exist nowhere else, and a mapping without a file ([heap], [stack], [vdso]) has nothing to
// come back from. A field that could not be read counts as a reason to keep the mapping.
bool equalsItsFile(const Mapping& mapping) {
    return mapping.privateReadOnlyFile && mapping.anonymousKb == 0 && mapping.swapKb == 0 &&
           mapping.rssKb > 0 && mapping.end > mapping.start;
}

QByteArrayView nextField(QByteArrayView& line) {
    line = line.trimmed();
    const qsizetype space = line.indexOf(' ');
    const QByteArrayView field = space < 0 ? line : line.first(space);
    line = space < 0 ? QByteArrayView() : line.sliced(space);
    return field;
}

// "start-end perms offset device inode   path", where the path may hold spaces and ends in
// " (deleted)" once the file is gone.
Mapping parseHeader(QByteArrayView line) {
    Mapping mapping;
    const QByteArrayView range = nextField(line);
    const QByteArrayView perms = nextField(line);
    nextField(line); // offset
    nextField(line); // device
    nextField(line); // inode
    const QByteArrayView path = line.trimmed();
    const qsizetype dash = range.indexOf('-');
    bool startOk = false;
    bool endOk = false;
    if (dash > 0) {
        mapping.start = quintptr(range.first(dash).toULongLong(&startOk, 16));
        mapping.end = quintptr(range.sliced(dash + 1).toULongLong(&endOk, 16));
    }
    // A deleted file is left alone: its path no longer says what is mapped.
    mapping.privateReadOnlyFile = startOk && endOk && perms.size() == 4 && perms[1] == '-' &&
                                  perms[3] == 'p' && path.startsWith('/') && !path.endsWith(" (deleted)");
    return mapping;
}

// "Name:   1234 kB"; -1 when the value is not a number.
qint64 kilobytes(QByteArrayView value) {
    bool ok = false;
    const qint64 number = nextField(value).toLongLong(&ok);
    return ok ? number : -1;
}

void dropPageTableEntries(const Mapping& mapping) {
    if (equalsItsFile(mapping))
        ::madvise(reinterpret_cast<void*>(mapping.start), mapping.end - mapping.start, MADV_DONTNEED);
}

} // namespace

void StartupPages::release() {
    // Read whole before anything is released, so that the listing describes one moment.
    QFile file(QStringLiteral("/proc/self/smaps"));
    const QByteArray smaps =
        file.open(QIODevice::ReadOnly | QIODevice::Unbuffered) ? file.readAll() : QByteArray();
    Mapping mapping;
    for (qsizetype at = 0; at < smaps.size();) {
        qsizetype next = smaps.indexOf('\n', at);
        if (next < 0)
            next = smaps.size();
        const QByteArrayView line = QByteArrayView(smaps).sliced(at, next - at);
        at = next + 1;
        // Field lines start with "Name:"; a header line starts with its address range.
        const qsizetype colon = line.indexOf(':');
        const qsizetype space = line.indexOf(' ');
        if (colon < 0 || (space >= 0 && space < colon)) {
            dropPageTableEntries(mapping);
            mapping = parseHeader(line);
        } else if (line.startsWith("Rss:")) {
            mapping.rssKb = kilobytes(line.sliced(colon + 1));
        } else if (line.startsWith("Anonymous:")) {
            mapping.anonymousKb = kilobytes(line.sliced(colon + 1));
        } else if (line.startsWith("Swap:")) {
            mapping.swapKb = kilobytes(line.sliced(colon + 1));
        }
    }
    dropPageTableEntries(mapping);
    // Last, so that the listing's own buffer goes back too.
    ::malloc_trim(0);
}
