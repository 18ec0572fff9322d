#pragma once
// What the whole-process benchmarks share: running shell commands, quoting, timing.

#include <fmt/core.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace tabulon::bench {

inline bool Run(const std::string& command) { return std::system(command.c_str()) == 0; }

// Single-quotes an argument for the shell.
inline std::string Quote(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Builds `image` with `build` unless it is there; false, said on stderr, when it could not be built.
inline bool EnsureImage(const std::string& image, const std::function<bool(const std::string&)>& build,
                        const std::string& needs) {
    if (std::filesystem::exists(image)) return true;
    std::filesystem::create_directories(std::filesystem::path(image).parent_path());
    fmt::print(stderr, "building {} ...\n", image);
    if (build(image)) return true;
    fmt::print(stderr, "could not build the image (needs {})\n", needs);
    return false;
}

// A FAT image written as a stick is used (tools/make_allocated_image.py with `imageOptions`), its workbooks
// from a python3-xlwt pool made beside it (tools/make_workbook_pool.py with `poolOptions`).
inline bool BuildAllocatedImage(const std::string& image, const std::string& poolOptions, const std::string& imageOptions) {
    const std::string tools = std::string(TABULON_SOURCE_DIR) + "/tools";
    const std::string pool = image + ".pool";
    return Run("set -e; rm -rf " + Quote(pool) + "; /usr/bin/python3 " + tools + "/make_workbook_pool.py " + Quote(pool) +
               " " + poolOptions + " && /usr/bin/python3 " + tools + "/make_allocated_image.py " + Quote(image) +
               " --pool " + Quote(pool) + " " + imageOptions);
}

inline double SecondsOf(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace tabulon::bench
