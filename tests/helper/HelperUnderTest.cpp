// The test build of the daemon: the same server as the installed VelmoraVPNHelper, with every path
// under the temporary root named by VELMORA_HELPER_TEST_ROOT and the stand-in configuration source.
// Never installed: the installed daemon accepts nothing but "--uid N".
#include "FakeEngineConfig.h"
#include "VelmoraVPNHelper.h"

int main(int argc, char** argv) {
    const QString root = qEnvironmentVariable("VELMORA_HELPER_TEST_ROOT");
    if (root.isEmpty())
        return VelmoraVPNHelper::exitUsage;
    const HelperPaths paths = HelperPaths::underRoot(root);
    static const FakeEngineConfig configs;
    return VelmoraVPNHelper::main(argc, argv, paths, configs);
}
