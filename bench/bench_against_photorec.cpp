// recover --fragments against a signature carver (PhotoRec, Debian package testdisk) on one 2 GiB FAT32
// stick, side by side in one run: the time of each, their ratio, and how many of the stick's deleted
// workbooks each gives back byte for byte (all of them, and those that lie in several pieces).
//
// The image is built once below bench-data/: python3-xlwt workbooks written, deleted and written again by
// tools/make_allocated_image.py among other files, so that some deleted workbooks lie fragmented; its
// manifest names every deleted workbook whose clusters still hold its bytes. A saved file gives a workbook
// back when it begins with the workbook's bytes: both programs save whole sectors or clusters.
//
// usage: bench_against_photorec [IMAGE]

#include <fmt/core.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bench/bench_support.h"

namespace {

namespace fs = std::filesystem;
using tabulon::bench::Quote;
using tabulon::bench::Run;
using tabulon::bench::SecondsOf;
using Bytes = std::vector<char>;

bool BuildImage(const std::string& image) {
    return tabulon::bench::BuildAllocatedImage(image, "--seed 11 --xlwt 230 --max-kib 1024",
                                               "--fat 32 --cluster-kib 4 --size-mib 2048 --seed 11 --workbooks 230 "
                                               "--other-max-kib 8192");
}

Bytes ReadPrefix(const fs::path& path, size_t limit) {
    std::ifstream in(path, std::ios::binary);
    Bytes bytes(limit);
    in.read(bytes.data(), std::streamsize(limit));
    bytes.resize(size_t(in.gcount()));
    return bytes;
}

// The files saved below a folder, found by their first sector (a compound header, which differs between
// workbooks of one writer by their sector counts at least).
class SavedFiles {
public:
    explicit SavedFiles(const fs::path& folder) {
        if (!fs::exists(folder)) return;
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            if (!entry.is_regular_file()) continue;
            bytes_ += entry.file_size();
            if (entry.path().extension() == ".xls") byHeader_[ReadPrefix(entry.path(), 512)].push_back(entry.path());
        }
    }

    bool Holds(const Bytes& original) const {
        const auto found = byHeader_.find(Bytes(original.begin(), original.begin() + std::min<size_t>(512, original.size())));
        if (found == byHeader_.end()) return false;
        return std::any_of(found->second.begin(), found->second.end(),
                           [&](const fs::path& path) { return ReadPrefix(path, original.size()) == original; });
    }

    uint64_t TotalBytes() const { return bytes_; }

private:
    std::map<std::vector<char>, std::vector<fs::path>> byHeader_;
    uint64_t bytes_ = 0;
};

struct Planted {
    std::vector<Bytes> whole, fragmented;
};

Planted ReadManifest(const std::string& image) {
    Planted planted;
    std::ifstream file(image + ".json");
    const auto manifest = nlohmann::json::parse(file, nullptr, false);
    if (manifest.is_discarded()) return planted;
    for (const auto& entry : manifest["files"]) {
        std::ifstream original(entry["original"].get<std::string>(), std::ios::binary);
        Bytes bytes((std::istreambuf_iterator<char>(original)), std::istreambuf_iterator<char>());
        (entry.value("pieces", 1) > 1 ? planted.fragmented : planted.whole).push_back(std::move(bytes));
    }
    return planted;
}

size_t CountHeld(const SavedFiles& saved, const std::vector<Bytes>& originals) {
    return size_t(std::count_if(originals.begin(), originals.end(), [&](const Bytes& o) { return saved.Holds(o); }));
}

}  // namespace

int main(int argc, char** argv) {
    const std::string image = fs::absolute(argc > 1 ? argv[1] : "bench-data/stick-2g-photorec.img").string();
    if (!tabulon::bench::EnsureImage(image, BuildImage, "mkfs.fat, python3-xlwt")) return 1;
    if (!Run("command -v photorec > /dev/null")) {
        fmt::print(stderr, "needs photorec (Debian package testdisk)\n");
        return 1;
    }
    const Planted planted = ReadManifest(image);
    if (planted.whole.empty() && planted.fragmented.empty()) {
        fmt::print(stderr, "no deleted workbooks in the manifest {}.json\n", image);
        return 1;
    }
    const fs::path ours = image + ".tabulon", carved = image + ".photorec";
    fs::remove_all(ours);
    fs::remove_all(carved);
    fs::create_directories(carved);
    Run("cat " + Quote(image) + " > /dev/null");  // both read from the page cache

    const double tabulonSeconds = SecondsOf([&] {
        Run(Quote(TABULON_CLI_PATH) + " --quiet recover " + Quote(image) + " --to " + Quote(ours.string()) +
            " --fragments > /dev/null 2>&1");
    });
    // PhotoRec writes its log into the current folder.
    const double photorecSeconds = SecondsOf([&] {
        Run("cd " + Quote(carved.string()) + " && photorec /log /d " + Quote((carved / "r").string()) + " /cmd " + Quote(image) +
            " options,keep_corrupted_file,fileopt,everything,disable,doc,enable,wholespace,search > /dev/null 2>&1");
    });

    const SavedFiles fromTabulon(ours), fromPhotorec(carved);
    const double sourceBytes = double(fs::file_size(image));
    fmt::print("image: {} ({:.0f} MiB), {} deleted workbooks whole, {} fragmented\n", image, sourceBytes / 1048576.0,
               planted.whole.size(), planted.fragmented.size());
    fmt::print("tabulon recover --fragments: {:6.2f} s, whole {}/{}, fragmented {}/{}, wrote {:.2f}x the source\n",
               tabulonSeconds, CountHeld(fromTabulon, planted.whole), planted.whole.size(),
               CountHeld(fromTabulon, planted.fragmented), planted.fragmented.size(), double(fromTabulon.TotalBytes()) / sourceBytes);
    fmt::print("photorec:                    {:6.2f} s, whole {}/{}, fragmented {}/{}, wrote {:.2f}x the source\n",
               photorecSeconds, CountHeld(fromPhotorec, planted.whole), planted.whole.size(),
               CountHeld(fromPhotorec, planted.fragmented), planted.fragmented.size(),
               double(fromPhotorec.TotalBytes()) / sourceBytes);
    const double ratio = tabulonSeconds / photorecSeconds;
    fmt::print("time ratio tabulon/photorec: {:.2f} (target: at most 2)\n", ratio);
    return ratio <= 2 ? 0 : 2;
}
