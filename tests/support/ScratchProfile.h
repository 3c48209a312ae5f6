#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

// Fresh home, configuration, data and cache folders under the temporary folder, named after `name` and
// this process, made this process's XDG locations; removed again when the profile goes.
struct ScratchProfile {
    explicit ScratchProfile(const std::string& name)
        : root(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()))) {
        std::filesystem::remove_all(root);
        for (const char* folder : {"config", "data", "cache", "home"})
            std::filesystem::create_directories(root / folder);
        ::setenv("HOME", (root / "home").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
    }
    ~ScratchProfile() { std::filesystem::remove_all(root); }
    ScratchProfile(const ScratchProfile&) = delete;
    ScratchProfile& operator=(const ScratchProfile&) = delete;

    const std::filesystem::path root;
};
