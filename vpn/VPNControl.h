#pragma once

#include "VPNNode.h"
#include "VPNRoutingMode.h"

#include <QString>
#include <optional>

// What the application's model asks of VPN control. Every operation blocks (helper exchanges, the
// install with its approval prompt, waits), so callers run them off the main thread. Failures throw
// VPNError with the text to show, except isRunning and logs.
class VPNControl {
public:
    virtual ~VPNControl() = default;

    // Starts the engine through the helper for `node` (installing the helper when it does not answer).
    virtual void connect(const VPNNode& node, VPNRoutingMode mode, bool dnsTunnel) = 0;
    virtual void disconnect() = 0;
    virtual bool isRunning() = 0;
    // Reinstalls the helper, then waits for it.
    virtual void repair() = 0;
    // The encoded log bundle; nothing when anything fails.
    virtual std::optional<QString> logs() = 0;
};
