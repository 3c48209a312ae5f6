// Resident memory of the demo left idle: the application started signed in against the demo portal, its
// window shown on the home page, and after the idle time the memory of its whole process tree (the
// application and any web-engine processes it started). Reported as the sum of the processes' resident
// sizes (pages shared between them counted in each) and as their proportional share (each shared page
// divided among its sharers). `--idle-seconds=N` shortens the idle minute for a quick run.
#include "DemoStart.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

int idleSeconds = 60;

// The parent of every process now running.
std::map<pid_t, pid_t> parents() {
    std::map<pid_t, pid_t> parent;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string text;
        std::getline(stat, text);
        // The command name in parentheses may hold spaces; the fields after it do not.
        const auto close = text.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream rest(text.substr(close + 2));
        char state = 0;
        pid_t ppid = 0;
        rest >> state >> ppid;
        parent[std::stoi(name)] = ppid;
    }
    return parent;
}

std::vector<pid_t> tree(pid_t root) {
    const std::map<pid_t, pid_t> parent = parents();
    std::vector<pid_t> found{root};
    for (std::size_t i = 0; i < found.size(); ++i)
        for (const auto& [pid, ppid] : parent)
            if (ppid == found[i])
                found.push_back(pid);
    return found;
}

// A "Name:   123 kB" line of a /proc file, in kilobytes; 0 when the process or the line is gone.
double kilobytes(pid_t pid, const char* file, const char* field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0)
            return std::stod(line.substr(std::strlen(field)));
    return 0;
}

void BM_DemoIdleMemory(benchmark::State& state) {
    static Demo demo("velmora-memory", VELMORA_DEMO_PORTAL, STARTUP_PROBE);
    double rss = 0;
    double pss = 0;
    double processes = 0;
    for (auto _ : state) {
        Child app({VELMORA_HUB}, false);
        std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
        const std::vector<pid_t> pids = tree(app.pid());
        for (const pid_t pid : pids) {
            rss += kilobytes(pid, "status", "VmRSS:") / 1024;
            pss += kilobytes(pid, "smaps_rollup", "Pss:") / 1024;
        }
        processes += double(pids.size());
    }
    const double n = double(state.iterations());
    state.counters["rss_MB"] = rss / n;
    state.counters["pss_MB"] = pss / n;
    state.counters["processes"] = processes / n;
    state.counters["idle_s"] = idleSeconds;
}
BENCHMARK(BM_DemoIdleMemory)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--idle-seconds=", 15) == 0)
            idleSeconds = std::stoi(argv[i] + 15);
        else
            rest.push_back(argv[i]);
    }
    int count = int(rest.size());
    benchmark::Initialize(&count, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
