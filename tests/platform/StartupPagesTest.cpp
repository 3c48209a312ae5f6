/*
 * Checks which of five kinds of file mapping StartupPages::release() empties: the private,
 * read-only, never written one must leave memory and the other four must stay. Each case maps the
 * same small file, touches every page, and compares the mapping's resident size before and after
 * the release. The contents are read back last, so a release that threw away a private write fails
 * too.
 */
#include "StartupPages.h"

#include <QFile>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// The resident kilobytes of the mapping that starts at `address`, from the kernel's own listing.
qint64 rssKbOf(const void* address) {
    QFile file(QStringLiteral("/proc/self/smaps"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    // The listing writes addresses in lower-case hex padded to eight digits, so 0x12345 is looked
    // for as "00012345-". The dash keeps a longer address with the same leading digits from
    // matching.
    const QByteArray header = QByteArray::number(quintptr(address), 16).rightJustified(8, '0') + '-';
    bool inMapping = false;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith(header))
            inMapping = true;
        else if (inMapping && line.startsWith("Rss:"))
            return line.mid(4).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

struct MappingCase {
    const char* name;
    int protection;
    int share;
    bool write;
    // Written, then made read-only: the copy-on-write pages of a relocated RELRO segment.
    bool protectAfterWrite;
    bool released;
};

} // namespace

TEST(StartupPagesTest, ReleasesOnlyMappingsEqualToTheirFiles) {
    const qsizetype size = 4 * ::sysconf(_SC_PAGESIZE);
    QByteArray contents(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        contents[i] = char(i % 251);
    QTemporaryDir dir;
    // A space in the name, as in any path the listing may show.
    const QString path = dir.filePath(QStringLiteral("start up data.bin"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(contents), size);
    file.close();

    const MappingCase cases[] = {
        {"read-only private, only read", PROT_READ, MAP_PRIVATE, false, false, true},
        {"writable private, written", PROT_READ | PROT_WRITE, MAP_PRIVATE, true, false, false},
        // Equal to its file for now, but a write may come between the listing and the release.
        {"writable private, only read", PROT_READ | PROT_WRITE, MAP_PRIVATE, false, false, false},
        {"private, written then made read-only", PROT_READ | PROT_WRITE, MAP_PRIVATE, true, true, false},
        {"read-only shared", PROT_READ, MAP_SHARED, false, false, false},
    };
    for (const MappingCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Read-only access is enough for the writable cases too: writes to a private mapping go to
        // copies, not to the file.
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        void* mapped = ::mmap(nullptr, size_t(size), c.protection, c.share, fd, 0);
        ::close(fd);
        ASSERT_NE(mapped, MAP_FAILED);
        char* bytes = static_cast<char*>(mapped);
        QByteArray expected = contents;
        volatile char sink = 0;
        // One access makes a whole page resident; with 4096-byte pages the four must then count as
        // 16 kB.
        for (qsizetype page = 0; page < size; page += ::sysconf(_SC_PAGESIZE)) {
            if (c.write) {
                bytes[page] = char(~contents[page]);
                expected[page] = char(~contents[page]);
            }
            sink = sink + bytes[page + 1];
        }
        if (c.protectAfterWrite) {
            ASSERT_EQ(::mprotect(mapped, size_t(size), PROT_READ), 0);
        }
        const qint64 before = rssKbOf(mapped);
        ASSERT_EQ(before, size / 1024);

        StartupPages::release();

        // The size is taken before the bytes are compared, because reading them brings released
        // pages back in. A mapping not found gives -1, which matches neither expectation.
        EXPECT_EQ(rssKbOf(mapped), c.released ? 0 : before);
        EXPECT_EQ(QByteArray(bytes, size), expected);
        ::munmap(mapped, size_t(size));
    }
}
