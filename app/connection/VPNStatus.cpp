// Whether the engine runs, read through VPN control in the background.
#include "VelmoraModel.h"

// Stand-in until the VPN toggle is built: it only counts that it was asked for.
void VelmoraModel::updateVPNStatus() {
    ++vpnStatusUpdatesStarted_;
}
