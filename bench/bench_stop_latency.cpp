// How soon each worker ends after Stop, on a 2 GiB FAT32 stick: the load (directory analysis), the raw
// content scan (--no-directories), the save, and the fragment scan with the block store on disk and in
// memory. Each command is started as a user starts it, stopped with SIGINT (the Ctrl-C of the command
// line, which sets the same stop flag as the window's Stop button) at several moments, and the time from
// the signal to the process's end is measured. Prints every figure and the worst case (the promise: 0.5 s).
//
// The image is built once below bench-data/: python3-xlwt workbooks written, deleted and written again by
// tools/make_allocated_image.py among other files, so that deleted workbooks lie fragmented. It is a little
// over 2 GiB, the most that fragment scanning reads into memory by itself, so that a scan without
// --in-memory reads the blocks from the image.
//
// usage: bench_stop_latency [IMAGE]

#include <fmt/core.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using tabulon::bench::Quote;
using tabulon::bench::Run;

bool BuildImage(const std::string& image) {
    return tabulon::bench::BuildAllocatedImage(image, "--seed 7 --xlwt 160 --max-kib 2048",
                                               "--fat 32 --cluster-kib 4 --size-mib 2100 --seed 7 --workbooks 160 "
                                               "--other-max-kib 8192");
}

// The node id of the deleted workbook with the most pieces that the load lists in the root folder.
std::string FragmentedNode(const std::string& cli, const std::string& image) {
    std::ifstream manifestFile(image + ".json");
    const auto manifest = nlohmann::json::parse(manifestFile, nullptr, false);
    if (manifest.is_discarded()) return {};
    std::string name;
    int pieces = 0;
    for (const auto& file : manifest["files"])
        if (file.value("entryKept", false) && file.value("pieces", 1) > pieces) {
            pieces = file["pieces"].get<int>();
            name = file["name"].get<std::string>().substr(1);  // a deleted entry's first letter is gone
        }
    if (name.empty()) return {};
    const std::string listing = image + ".scan.json";
    if (!Run(Quote(cli) + " --quiet scan " + Quote(image) + " --json > " + Quote(listing))) return {};
    std::ifstream listingFile(listing);
    const auto scan = nlohmann::json::parse(listingFile, nullptr, false);
    if (scan.is_discarded()) return {};
    std::vector<const nlohmann::json*> pending {&scan};
    while (!pending.empty()) {
        const nlohmann::json* node = pending.back();
        pending.pop_back();
        if (node->is_object() && node->contains("name") && node->contains("id") && (*node)["name"].is_string()) {
            const std::string shown = (*node)["name"].get<std::string>();
            if (shown.size() >= name.size() && shown.compare(shown.size() - name.size(), name.size(), name) == 0)
                return (*node)["id"].get<std::string>();
        }
        if (node->is_structured())
            for (const auto& child : *node) pending.push_back(&child);
    }
    return {};
}

struct Stop {
    bool endedFirst = false;  // the command was done before the stop
    double latency = 0;       // seconds from the signal to the end
    int status = 0;
};

Stop StopAfter(const std::vector<std::string>& args, double after) {
    Stop stop;
    std::fflush(nullptr);  // else the child writes what this process still holds
    const auto started = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(127);
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    const auto signalAt = started + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(after));
    while (Clock::now() < signalAt) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            stop.endedFirst = true;
            stop.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return stop;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const auto signalled = Clock::now();
    kill(pid, SIGINT);
    waitpid(pid, &status, 0);
    stop.latency = std::chrono::duration<double>(Clock::now() - signalled).count();
    stop.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return stop;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string image = fs::absolute(argc > 1 ? argv[1] : "bench-data/stick-2100m.img").string();
    if (!tabulon::bench::EnsureImage(image, BuildImage, "mkfs.fat, python3-xlwt")) return 1;
    const std::string cli = TABULON_CLI_PATH;
    const std::string node = FragmentedNode(cli, image);
    if (node.empty()) {
        fmt::print(stderr, "no deleted fragmented workbook found in {}\n", image);
        return 1;
    }
    const std::string out = image + ".out";
    struct Work {
        const char* what;
        std::vector<std::string> args;
    };
    const std::vector<Work> works {
        {"load (directories)", {cli, "scan", image}},
        {"raw scan", {cli, "scan", image, "--no-directories"}},
        {"save", {cli, "save", image, "--to", out}},
        {"fragment scan, on disk", {cli, "fragments", image, "--node", node, "--max-steps", "0"}},
        {"fragment scan, in memory", {cli, "fragments", image, "--node", node, "--max-steps", "0", "--in-memory"}},
    };
    fmt::print("image: {} ({:.0f} MiB), fragment-scanned node {}\n", image, double(fs::file_size(image)) / 1048576.0, node);
    Run("cat " + Quote(image) + " > /dev/null");
    double worst = 0;
    for (const Work& work : works) {
        fmt::print("{}:", work.what);
        for (const double after : {0.02, 0.05, 0.1, 0.2, 0.7, 1.5, 3.0, 6.0}) {
            fs::remove_all(out);
            const Stop stop = StopAfter(work.args, after);
            if (stop.endedFirst) {
                fmt::print("  done before {:.2f} s (status {})", after, stop.status);
                break;
            }
            worst = std::max(worst, stop.latency);
            fmt::print("  stop at {:.2f} s: ended {:.3f} s later (status {})", after, stop.latency, stop.status);
        }
        fmt::print("\n");
    }
    fs::remove_all(out);
    fmt::print("worst stop latency: {:.3f} s (promise: at most 0.5 s)\n", worst);
    return worst <= 0.5 ? 0 : 2;
}
