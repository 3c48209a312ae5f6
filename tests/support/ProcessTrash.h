#pragma once

#include <QString>

// The Trash of a test process, never the real user's: a scratch home of its own under the temporary
// folder, made this process's HOME and XDG_DATA_HOME at the first call. GLib reads both once per
// process and keeps them, so the first call also has it read them, before anything is trashed; a test
// that sets XDG_DATA_HOME later does not move the Trash. The home lies on the device of the tests'
// own temporary folders, so what they trash goes to this home Trash, not to a per-volume one.
namespace ProcessTrash {

// The scratch home's data folder, where the Trash is made; it need not exist yet.
QString dataFolder();

} // namespace ProcessTrash
