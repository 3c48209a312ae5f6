/*
 * Hands arbitrary bytes to the parser and traps when a returned record has a port outside
 * 1..65535, an empty host or an id that parseLink refuses; a VPNError counts as a normal refusal.
 */
#include "VPNError.h"
#include "VPNParser.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        for (const VPNNode& node : VPNParser::parse(body)) {
            // Every record must be one the parser itself accepts again.
            if (node.port < 1 || node.port > 65535 || node.host.isEmpty() || !VPNParser::parseLink(node.id))
                __builtin_trap();
        }
    } catch (const VPNError&) {
    }
    return 0;
}
