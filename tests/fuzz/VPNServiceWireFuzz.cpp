// The helper decodes every request line a local client sends; any bytes must give a checked command or
// an error, and a decoded command must survive the application's encoding unchanged.
#include "VPNError.h"
#include "VPNServiceWire.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray line(reinterpret_cast<const char*>(data), qsizetype(size));
    VPNServiceWire::Command command;
    try {
        command = VPNServiceWire::decode(line);
    } catch (const VPNError&) {
        return 0;
    }
    const QString action = command.value(QStringLiteral("action"));
    if (action != u"start" && command.size() != 1)
        __builtin_trap();
    if (action == u"start" && !command.value(QStringLiteral("uri")).startsWith(u"vless://"))
        __builtin_trap();
    QByteArray encoded;
    try {
        encoded = VPNServiceWire::encode(command);
    } catch (const VPNError&) {
        return 0; // re-encoding may outgrow the limit; it never refuses what decode accepted otherwise
    }
    if (!encoded.endsWith('\n') || encoded.count('\n') != 1 ||
        VPNServiceWire::decode(encoded.chopped(1)) != command)
        __builtin_trap();
    return 0;
}
