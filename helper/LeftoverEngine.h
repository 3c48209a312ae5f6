#pragma once

#include "HelperPaths.h"

#include <chrono>
#include <optional>
#include <sys/types.h>

// An engine that an earlier helper left running when it was killed, found through the pid file that
// each engine start writes. A process counts only while it still runs our engine executable on our
// configuration, so a process id that another program took over is never touched.
namespace LeftoverEngine {

// Ends the leftover engine, if one runs (SIGTERM, then SIGKILL after `grace`), and removes the pid file.
// Returns the engine's process id, or nothing when none ran.
std::optional<pid_t> stop(const HelperPaths& paths, std::chrono::milliseconds grace);

} // namespace LeftoverEngine
