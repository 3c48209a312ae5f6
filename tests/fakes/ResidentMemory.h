#pragma once

#include <QtGlobal>
#include <cstring>
#include <fstream>
#include <string>

// This process's resident memory, from the kernel's own account.
namespace ResidentMemory {

// A field of /proc/self/status in bytes: "VmRSS:" now, "VmHWM:" the peak since the last reset.
inline qint64 bytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::stoll(line.substr(std::strlen(field))) * 1024;
    return -1;
}

inline void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// How far the peak rose above the present while `work` ran.
template <typename Work>
qint64 growthDuring(Work work) {
    const qint64 before = bytes("VmRSS:");
    resetPeak();
    work();
    return bytes("VmHWM:") - before;
}

} // namespace ResidentMemory
