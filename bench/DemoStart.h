#pragma once

// The pieces of the demo for the benchmarks that start the application as its own process: a child
// program read line by line, and the demo portal with a profile signed in to it.
#include "ScratchProfile.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// A program whose output is read line by line (or dropped, when nobody reads it); stopped when it goes.
class Child {
public:
    explicit Child(std::vector<std::string> args, bool readOutput = true) {
        int out[2];
        if (::pipe(out) != 0)
            throw std::runtime_error("pipe");
        pid_ = ::fork();
        if (pid_ == 0) {
            if (readOutput) {
                ::dup2(out[1], STDOUT_FILENO);
            } else if (const int null = ::open("/dev/null", O_WRONLY); null >= 0) {
                ::dup2(null, STDOUT_FILENO);
                ::dup2(null, STDERR_FILENO);
            }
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
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }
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

// The demo portal and a profile signed in to it (by `probe --sign-in LINK`), for the whole run.
struct Demo {
    Demo(const std::string& name, const std::string& portalProgram, const std::string& probe)
        : profile(name) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        // The web engine's sandbox refuses root.
        if (::geteuid() == 0)
            ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
        portal = std::make_unique<Child>(std::vector<std::string>{
            portalProgram, "--origins", (profile.root / "config/VelmoraHub/origins.json").string()});
        portal->line(); // the origin
        const std::string login = portal->line();
        Child signIn({probe, "--sign-in", login.substr(login.find(' ') + 1)});
        signIn.wait();
    }
    ScratchProfile profile;
    std::unique_ptr<Child> portal; // stops before its profile is removed
};
