#pragma once

// The memory a long-lived process needed only to start.
namespace StartupPages {

// Hands back the memory only the start-up used: the pages of mapped files that are still identical to
// their files (the loader's symbol and relocation tables, read-only data, start-up code), and the
// allocator's free memory. The file pages stay in the page cache and come back on their next use at
// the cost of a minor fault, so nothing the process does changes. Failures are silent: it is only an
// optimisation.
//
// Call it when no other thread loads or unloads libraries or changes the protection of mapped files:
// the mappings are read first and released afterwards.
void release();

} // namespace StartupPages
