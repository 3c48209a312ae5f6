// Moving to the Trash through GIO, in a library of its own so that programs which never trash anything
// (the helper) do not load GLib's file layer.
#include "FileOperations.h"

#include <QFile>
#include <QLoggingCategory>
#include <cerrno>
#include <memory>

// GIO's headers name a struct member "signals", a word Qt's headers define as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

namespace FileOperations {
namespace {

Q_LOGGING_CATEGORY(trashLog, "velmora.trash")

struct ObjectUnref {
    void operator()(void* object) const { g_object_unref(object); }
};
struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};

// The errno nearest to why GIO could not move an item to the Trash.
int errnoOf(const GError& error) {
    if (error.domain != G_IO_ERROR)
        return EIO;
    switch (error.code) {
    case G_IO_ERROR_NOT_FOUND:
        return ENOENT;
    case G_IO_ERROR_PERMISSION_DENIED:
        return EACCES;
    case G_IO_ERROR_NOT_SUPPORTED:
        return ENOTSUP;
    default:
        return EIO;
    }
}

} // namespace

bool moveToTrash(const QString& path) {
    if (path.isEmpty()) {
        errno = ENOENT; // GIO would take an empty path for the working folder
        return false;
    }
    // GIO keeps to the freedesktop.org Trash: the home Trash in the user's data folder, made when
    // missing, and another volume's own Trash for an item on it; where neither can be had, it fails
    // and the item stays. Through GIO's own local files, so the move needs no desktop file service
    // nor session bus.
    const std::unique_ptr<GFile, ObjectUnref> file(
        g_vfs_get_file_for_path(g_vfs_get_local(), QFile::encodeName(path).constData()));
    GError* failure = nullptr;
    if (g_file_trash(file.get(), nullptr, &failure))
        return true;
    const std::unique_ptr<GError, ErrorFree> error(failure);
    qCWarning(trashLog) << "not moved to the Trash:" << error->message;
    errno = errnoOf(*error);
    return false;
}

} // namespace FileOperations
