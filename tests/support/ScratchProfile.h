#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

// Fresh home, configuration, data and cache folders under the temporary folder, named after `name` and
// this process, made this process's XDG locations; removed again when the profile goes.
struct ScratchProfile {
    // Writes one environment variable. The C library's own writer suits a process without threads; one
    // whose threads read the environment through Qt must write it through Qt too, under Qt's lock.
    using SetVariable = void (*)(const char* name, const char* value);

    explicit ScratchProfile(const std::string& name, SetVariable set = setUnlocked)
        : root(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()))) {
        std::filesystem::remove_all(root);
        for (const char* folder : {"config", "data", "cache", "home"})
            std::filesystem::create_directories(root / folder);
        set("HOME", (root / "home").c_str());
        set("XDG_CONFIG_HOME", (root / "config").c_str());
        set("XDG_DATA_HOME", (root / "data").c_str());
        set("XDG_CACHE_HOME", (root / "cache").c_str());
    }
    ~ScratchProfile() { std::filesystem::remove_all(root); }
    ScratchProfile(const ScratchProfile&) = delete;
    ScratchProfile& operator=(const ScratchProfile&) = delete;

    const std::filesystem::path root;

private:
    static void setUnlocked(const char* name, const char* value) { ::setenv(name, value, 1); }
};
