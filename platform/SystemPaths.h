#pragma once

// Where the installed helper and its files live on this system.
namespace SystemPaths {

// Root-only folder of the helper, its engine, rule sets, configuration and logs.
inline constexpr char helperFolder[] = "/opt/VelmoraVPN";
// The systemd unit that runs the helper.
inline constexpr char helperUnit[] = "/etc/systemd/system/ru.velmoravpn.desktop.helper.service";
// The daemon's label, and that of the older daemon every install removes.
inline constexpr char helperLabel[] = "ru.velmoravpn.desktop.helper";
inline constexpr char olderHelperLabel[] = "ru.velmoravpn.desktop.tunnel";
// Where units live, and where a helper started without systemd records its process id.
inline constexpr char unitFolder[] = "/etc/systemd/system";
inline constexpr char pidFolder[] = "/run";
// Present exactly when systemd is the running service manager.
inline constexpr char systemdRuntime[] = "/run/systemd/system";
// Where, after the application's own folder, the outside programs it runs are looked for, in this order.
inline constexpr const char* programFolders[] = {"/usr/bin", "/usr/local/bin"};

} // namespace SystemPaths
