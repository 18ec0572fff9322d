// Real workbooks whose workbook stream does not follow their header closely (other streams, embedded
// documents or the directory first, a stream in the mini stream, the older Book stream, encrypted
// records), planted whole on zeroed space and in the free clusters of a FAT volume: found by their
// header, confirmed through their own tables, and recovered byte for byte.

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>

#include "support/mtools_image.h"
#include "support/test_environment.h"

namespace tabulon {
namespace {

using test::RunCommand;
using test::ShellQuote;

struct Planted {
    std::string sha256;
    std::string path;
    bool intact = false;  // python3-olefile finds no defect in the container
};

// Plants the corpus files with tools/plant_corpus_workbooks.py; `extra` holds its options.
std::vector<Planted> Plant(const std::string& image, const std::string& extra) {
    std::string command = "/usr/bin/python3 " + ShellQuote(test::SourceDir() + "/tools/plant_corpus_workbooks.py") +
                          " " + ShellQuote(image) + " --only-late-stream " + extra;
    for (const std::string& file : test::CorpusFiles()) command += " " + ShellQuote(file);
    auto result = RunCommand(command + " 2>/dev/null");
    EXPECT_EQ(result.exitStatus, 0) << result.output;
    std::vector<Planted> planted;
    std::istringstream lines(result.output);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::istringstream parts(line);
        for (std::string field; std::getline(parts, field, '\t');) fields.push_back(field);
        if (fields.size() == 5) planted.push_back({fields[2], fields[3], fields[4] == "1"});
    }
    return planted;
}

std::set<std::string> SavedHashes(const std::string& folder) {
    auto result = RunCommand("find " + ShellQuote(folder) +
                             " -type f -name '*.xls' -print0 | xargs -0 -r sha256sum | cut -d' ' -f1");
    std::set<std::string> hashes;
    std::istringstream lines(result.output);
    for (std::string line; std::getline(lines, line);) hashes.insert(line);
    return hashes;
}

TEST(HeaderFoundWorkbooks, CorpusFilesAreRecoveredWholeFromZeroedSpaceAndFreeClusters) {
    if (test::CorpusFiles().empty()) GTEST_SKIP() << "the workbook corpus is absent";
    if (!test::MtoolsImage::ToolsAvailable()) GTEST_SKIP() << "needs mkfs.fat and mtools";
    test::TempDir dir;
    for (bool inFat : {false, true}) {
        SCOPED_TRACE(inFat ? "free clusters of a FAT32 volume" : "zeroed space");
        const std::string image = dir.File(inFat ? "fat.img" : "zeroed.img");
        if (inFat) {
            test::MtoolsImage volume(image);
            ASSERT_TRUE(volume.Create(test::MtoolsImage::Format::Of(32, 131072)));
            ASSERT_TRUE(volume.WriteFile("/notes.txt", {'n', 'o', 't', 'e', 's'}));
        }
        const auto planted = Plant(image, inFat ? "--into-fat" : "");
        ASSERT_GE(planted.size(), 20u);
        const std::string out = dir.File(inFat ? "fat-out" : "zeroed-out");
        auto recover = RunCommand(ShellQuote(test::CliPath()) + " recover " + ShellQuote(image) + " --to " +
                                  ShellQuote(out) + " 2>&1");
        EXPECT_EQ(recover.exitStatus, 0) << recover.output;
        // Every intact container comes back whole; damaged ones (fuzzer cases, broken tables) are
        // counted, and most of them come back too.
        const auto saved = SavedHashes(out);
        size_t intact = 0, damaged = 0, damagedRecovered = 0;
        for (const Planted& file : planted) {
            if (file.intact) {
                ++intact;
                EXPECT_TRUE(saved.count(file.sha256)) << "not recovered whole: " << file.path;
            } else {
                ++damaged;
                damagedRecovered += saved.count(file.sha256);
            }
        }
        EXPECT_GE(intact, 20u);
        std::printf("%zu intact containers planted; %zu of %zu damaged ones recovered whole\n", intact,
                    damagedRecovered, damaged);
    }
}

}  // namespace
}  // namespace tabulon
