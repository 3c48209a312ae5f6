// Cold start to the first painted main window, signed in against the demo portal, alternating with a bare
// window of one label started the same way: each start is a new process of the probe, timed from its
// launch to the "painted" line it writes.
#include "ScratchProfile.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// A program whose output is read line by line; stopped when it goes.
class Child {
public:
    explicit Child(std::vector<std::string> args) {
        int out[2];
        if (::pipe(out) != 0)
            throw std::runtime_error("pipe");
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::close(out[0]);
            ::close(out[1]);
            std::vector<char*> argv;
            for (std::string& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        output_ = ::fdopen(out[0], "r");
    }
    ~Child() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            wait();
        }
    }
    std::string line() {
        char buffer[4096];
        if (!std::fgets(buffer, sizeof buffer, output_))
            return {};
        std::string text(buffer);
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        return text;
    }
    int wait() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        std::fclose(output_);
        return status;
    }

private:
    pid_t pid_ = -1;
    FILE* output_ = nullptr;
};

// The demo portal and a profile signed in to it, for the whole run.
struct Demo {
    Demo() {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        // The web engine's sandbox refuses root.
        if (::geteuid() == 0)
            ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
        portal = std::make_unique<Child>(std::vector<std::string>{
            VELMORA_DEMO_PORTAL, "--origins", (profile.root / "config/VelmoraHub/origins.json").string()});
        portal->line(); // the origin
        const std::string login = portal->line();
        Child signIn({STARTUP_PROBE, "--sign-in", login.substr(login.find(' ') + 1)});
        signIn.wait();
    }
    ScratchProfile profile{"velmora-startup"};
    std::unique_ptr<Child> portal; // stops before its profile is removed
};

// Seconds from launching the probe to its first paint; the probe's exit is waited for outside that time.
double start(const std::vector<std::string>& args) {
    const auto begin = std::chrono::steady_clock::now();
    Child probe(args);
    if (probe.line() != "painted")
        throw std::runtime_error("the probe did not paint");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    probe.wait();
    return seconds;
}

void BM_StartToFirstPaint(benchmark::State& state) {
    static Demo demo;
    double app = 0;
    double bare = 0;
    for (auto _ : state) {
        const double a = start({STARTUP_PROBE});
        bare += start({STARTUP_PROBE, "--bare"});
        app += a;
        state.SetIterationTime(a);
    }
    const double n = double(state.iterations());
    state.counters["app_ms"] = 1000 * app / n;
    state.counters["bare_ms"] = 1000 * bare / n;
    state.counters["ratio"] = app / bare;
}
BENCHMARK(BM_StartToFirstPaint)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
