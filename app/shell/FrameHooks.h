#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <chrono>
#include <functional>
#include <optional>

class Scheduler;
class VelmoraModel;

// The main window's recurring work, as plain steps over the calls it makes, so tests can hold and
// count each call.
namespace FrameHooks {

// The four steps of the window's first appearance.
struct Appearance {
    std::function<void()> prepareFeatures;
    std::function<void()> refreshCloud;
    std::function<void()> loadSettings;
    std::function<void(std::function<void()> done)> migrateSession;
    std::function<void()> refreshAccount;
};

// Starts the steps without waiting for one another; only the account refresh waits, for the session
// migration to report that it is done.
void appear(const Appearance& steps);

inline constexpr std::chrono::seconds diagnosticsInterval{600};
inline constexpr std::chrono::seconds settingsInterval{1800};

// The two repeating timers of the window, on `scheduler`, for as long as `owner` lives; each first
// fires one full interval from now.
void startTimers(Scheduler& scheduler, QObject* owner, std::function<void()> diagnostics,
                 std::function<void()> settings);

// The 1800 s tick: the settings document, then, while signed in, the account.
void settingsTick(VelmoraModel& model);

// What a click on a chat notification does: nothing (no tab), or the chat tab, with the chat to open
// when the notification names one. Only the current account's scope of this run counts.
struct OpenChat {
    bool showChatTab = false;
    std::optional<qint64> chat;

    friend bool operator==(const OpenChat&, const OpenChat&) = default;
};
OpenChat openChat(const QVariantMap& userInfo, const QString& currentScope);

} // namespace FrameHooks
