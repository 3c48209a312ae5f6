/*
 * Runs the helper on its installed paths and generated engine configuration.
 */
#include "VelmoraVPNHelper.h"

int main(int argc, char** argv) {
    return VelmoraVPNHelper::main(argc, argv, HelperPaths::installed(), generatedEngineConfig());
}
