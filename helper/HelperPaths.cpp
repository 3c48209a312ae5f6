/*
 * Fills the four base paths, either from fixed system locations or by putting a root in front; the
 * paths of single files derive from the folder and follow either choice.
 */
#include "HelperPaths.h"

#include "SystemPaths.h"
#include "VPNServiceWire.h"

using namespace Qt::StringLiterals;

HelperPaths HelperPaths::installed() {
    return {QString::fromLatin1(SystemPaths::helperFolder), QString::fromLatin1(VPNServiceWire::socketPath),
            u"/run/systemd/resolve"_s, u"/usr/bin/resolvectl"_s};
}

HelperPaths HelperPaths::underRoot(const QString& root) {
    return {root + u"/opt/VelmoraVPN"_s, root + u"/run/helper.sock"_s, root + u"/run/systemd/resolve"_s,
            root + u"/bin/resolvectl"_s};
}
