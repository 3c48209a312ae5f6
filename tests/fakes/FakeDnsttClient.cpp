// A stand-in for the DNS-tunnel client, with its real command line:
//   dnstt-client -udp RESOLVERS -pubkey KEY ZONE 127.0.0.1:PORT
// It carries no DNS: it listens on the local address and joins every stream to a loopback port, or
// echoes it. Told by the environment:
//   FAKE_DNSTT_FORWARD   "127.0.0.1:PORT" or "PORT": where streams go; unset: each stream is echoed
//   FAKE_DNSTT_MODE      "serve" (default), "die" (exits at once with status 3), "never-listen" (runs
//                        until ended without ever listening)
//   FAKE_DNSTT_ARGS_FILE a file to which each start appends one line: its arguments joined by " "
//   FAKE_DNSTT_PID_FILE  a file that each start replaces with its process id, so a test can end it
// A wrong command line exits with status 2, so a test notices it.
#include "StreamSockets.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// "127.0.0.1:PORT" or "PORT"; 0 when neither.
uint16_t loopbackPort(const std::string& address) {
    static const std::regex form(R"((?:127\.0\.0\.1:)?(\d{1,5}))");
    std::smatch match;
    if (!std::regex_match(address, match, form))
        return 0;
    const long port = std::stol(match[1]);
    return port > 0 && port < 65536 ? uint16_t(port) : 0;
}

bool validCommandLine(const std::vector<std::string>& args) {
    static const std::regex key("[0-9a-fA-F]{64}");
    return args.size() == 6 && args[0] == "-udp" && !args[1].empty() && args[2] == "-pubkey" &&
           std::regex_match(args[3], key) && !args[4].empty() && args[5].rfind("127.0.0.1:", 0) == 0 &&
           loopbackPort(args[5]) != 0;
}

void echo(int fd) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0 || !StreamSockets::writeAll(fd, buffer, size_t(n), -1))
            break;
    }
    ::close(fd);
}

void forward(int fd, uint16_t port) {
    const int upstream = StreamSockets::connectLoopback(port);
    if (upstream >= 0) {
        StreamSockets::joinStreams(fd, upstream, -1);
        ::close(upstream);
    }
    ::close(fd);
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (const std::string log = env("FAKE_DNSTT_ARGS_FILE"); !log.empty()) {
        std::ofstream out(log, std::ios::app);
        for (size_t i = 0; i < args.size(); ++i)
            out << (i ? " " : "") << args[i];
        out << '\n';
    }
    if (const std::string pidFile = env("FAKE_DNSTT_PID_FILE"); !pidFile.empty()) {
        // Replaced whole, so a test never reads an emptied or half-written id.
        const std::string next = pidFile + ".next";
        std::ofstream(next, std::ios::trunc) << ::getpid() << '\n';
        std::rename(next.c_str(), pidFile.c_str());
    }
    if (!validCommandLine(args))
        return 2;
    const std::string mode = env("FAKE_DNSTT_MODE");
    if (mode == "die")
        return 3;
    if (mode == "never-listen") {
        for (;;)
            ::pause();
    }

    std::signal(SIGPIPE, SIG_IGN);
    const int listener = StreamSockets::listenLoopback(loopbackPort(args[5]));
    if (listener < 0)
        return 4;
    const std::string target = env("FAKE_DNSTT_FORWARD");
    const uint16_t forwardPort = target.empty() ? 0 : loopbackPort(target);
    if (!target.empty() && forwardPort == 0)
        return 2;
    for (;;) {
        const int fd = StreamSockets::acceptStream(listener, -1);
        if (fd < 0)
            continue;
        if (forwardPort != 0)
            std::thread(forward, fd, forwardPort).detach();
        else
            std::thread(echo, fd).detach();
    }
}
