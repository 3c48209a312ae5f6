// Defined in the test program, these calls come before the C library's for the program and for the
// libraries it loads; each hands on to the C library's own unless told to refuse.
#include "RefusingFileSystem.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Shared by the whole process and atomic, since a library may make these calls from a thread other
// than the test's.
std::atomic<bool> refuseNoReplace = false;
std::atomic<bool> refuseLinks = false;
std::atomic<int> refused = 0;

// RTLD_NEXT searches the libraries loaded after this program, so the lookup skips the definitions
// below; a plain lookup by name would find them again and recurse.
template <typename Function>
Function next(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

// Fails as the C library does, with -1 and the reason in errno.
int refuse(int error) {
    ++refused;
    errno = error;
    return -1;
}

} // namespace

extern "C" int renameat2(int fromFolder, const char* from, int toFolder, const char* to,
                         unsigned int flags) noexcept {
    // A rename without the no-replace flag still goes through, so a fallback to it can be tested.
    if ((flags & RENAME_NOREPLACE) && refuseNoReplace)
        return refuse(EINVAL);
    static const auto call = next<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
    return call(fromFolder, from, toFolder, to, flags);
}

extern "C" int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) noexcept {
    if (refuseLinks)
        return refuse(EPERM);
    static const auto call = next<int (*)(int, const char*, int, const char*, int)>("linkat");
    return call(fromFolder, from, toFolder, to, flags);
}

extern "C" int link(const char* from, const char* to) noexcept {
    if (refuseLinks)
        return refuse(EPERM);
    static const auto call = next<int (*)(const char*, const char*)>("link");
    return call(from, to);
}

// The counter runs for the whole process, so its value at the start is kept: 3 then and 5 now make
// 2 refusals.
RefusingFileSystem::RefusingFileSystem(Refused what)
    : refusalsBefore_(refused) {
    refuseNoReplace = what.noReplaceRename;
    refuseLinks = what.links;
}

// Clears both switches instead of putting earlier values back, so objects must not overlap.
RefusingFileSystem::~RefusingFileSystem() {
    refuseNoReplace = false;
    refuseLinks = false;
}

int RefusingFileSystem::refusals() const {
    return refused - refusalsBefore_;
}
