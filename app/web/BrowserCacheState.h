#pragma once

// Whether the chat tab is on screen; written by the main window whenever the selected tab changes.
namespace BrowserCacheState {
inline bool chatVisible = false;
} // namespace BrowserCacheState
