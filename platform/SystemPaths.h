#pragma once

// Where the installed helper and its files live on this system.
namespace SystemPaths {

// Root-only folder of the helper, its engine, rule sets, configuration and logs.
inline constexpr char helperFolder[] = "/opt/VelmoraVPN";
// The systemd unit that runs the helper.
inline constexpr char helperUnit[] = "/etc/systemd/system/ru.velmoravpn.desktop.helper.service";

} // namespace SystemPaths
