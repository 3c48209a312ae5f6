/*
 * Moves the process into a scratch home once, then has GLib read its folders from there, so the
 * path returned is the one GLib itself will use.
 */
#include "ProcessTrash.h"

#include "ScratchProfile.h"

#include <QFile>
#include <glib.h>

QString ProcessTrash::dataFolder() {
    // The first call may come while Qt threads already read the environment.
    static const ScratchProfile profile("velmora-trash",
                                        [](const char* name, const char* value) { qputenv(name, value); });
    // Must stay below `profile`: function statics are set up in order, and GLib asked earlier
    // would keep the real home.
    static const QString data = [] {
        const QString home = QFile::decodeName(g_get_home_dir());
        const QString folder = QFile::decodeName(g_get_user_data_dir());
        if (home != QFile::decodeName(qgetenv("HOME")) ||
            folder != QFile::decodeName(qgetenv("XDG_DATA_HOME")))
            qFatal("GLib read the home folder before the test's scratch home was set: the user's own "
                   "Trash would be used");
        return folder;
    }();
    return data;
}
