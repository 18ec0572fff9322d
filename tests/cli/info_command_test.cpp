/*
 * Runs the info subcommand against FAT volumes made by mkfs.fat, a whole disk built with sfdisk
 * and dd, and sources that are missing, a folder or empty, then checks its exit status and
 * searches its captured output for fixed lines. Each test builds its inputs in a TempDir through
 * shell commands passed to RunCommand. Tests that need mkfs.fat or sfdisk skip when the tool is
 * not installed.
 */
#include <gtest/gtest.h>

#include "support/test_environment.h"

namespace tabulon {
namespace {

using test::RunCommand;
using test::ShellQuote;

TEST(InfoCommand, ReportsTheBootSectorKindOfMkfsImages) {
    // A missing mkfs.fat skips the test instead of failing it, so the suite still passes on
    // machines without dosfstools.
    if (!test::HasProgram("mkfs.fat")) GTEST_SKIP() << "mkfs.fat is not installed";
    test::TempDir dir;
    struct Case {
        const char* fatBits;
        const char* size;
        const char* kind;
    };
    // FAT12 and FAT16 volumes both expect the kind "FAT12/16", so the program is not required to
    // tell them apart; only FAT32 is named on its own.
    for (const Case& c : {Case {"12", "1440K", "FAT12/16"}, Case {"16", "32M", "FAT12/16"}, Case {"32", "40M", "FAT32"}}) {
        SCOPED_TRACE(c.fatBits);
        const std::string image = dir.File(std::string("fat") + c.fatBits + ".img");
        // truncate makes a file of the given size and mkfs.fat formats it in place; the ASSERT
        // ends this case if either fails, since info on an unformatted file would test nothing.
        ASSERT_EQ(RunCommand("truncate -s " + std::string(c.size) + " " + image + " && mkfs.fat -F " + c.fatBits + " " +
                             image + " >/dev/null")
                      .exitStatus,
                  0);
        auto result = RunCommand(ShellQuote(test::CliPath()) + " info " + ShellQuote(image));
        EXPECT_EQ(result.exitStatus, 0) << result.output;
        EXPECT_NE(result.output.find("kind: image"), std::string::npos) << result.output;
        // The trailing newline requires the kind to end the line, so "FAT12/16" cannot pass by
        // matching the start of a longer text.
        EXPECT_NE(result.output.find(std::string("sector 0 boot sector: ") + c.kind + "\n"), std::string::npos)
            << result.output;
        // A volume's boot sector ends in 55 AA like a partition table, but holds none.
        EXPECT_NE(result.output.find("partition table: none (sector 0 is the volume's boot sector)\n"), std::string::npos)
            << result.output;
        // Partition entries print as "type 0x..." (see the disk test below), so a volume must list
        // none.
        EXPECT_EQ(result.output.find("type 0x"), std::string::npos) << result.output;
    }
}

TEST(InfoCommand, ListsPartitionsOfAWholeDiskImage) {
    if (!test::HasProgram("mkfs.fat") || !test::HasProgram("sfdisk")) GTEST_SKIP() << "needs mkfs.fat and sfdisk";
    test::TempDir dir;
    const std::string disk = dir.File("disk.img");
    const std::string volume = dir.File("vol.img");
    // The partition starts at sector 2048 (1 MiB) and spans 81920 sectors, which is 81920 × 512 =
    // 40 MiB, exactly the volume's size. dd writes the volume there, and conv=notrunc keeps the
    // disk at 48 MiB.
    ASSERT_EQ(RunCommand("truncate -s 48M " + disk + " && truncate -s 40M " + volume + " && mkfs.fat -F 32 " + volume +
                         " >/dev/null && printf 'start=2048, size=81920, type=c\\n' | sfdisk -q " + disk +
                         " && dd if=" + volume + " of=" + disk + " bs=512 seek=2048 conv=notrunc status=none")
                  .exitStatus,
              0);
    auto result = RunCommand(ShellQuote(test::CliPath()) + " info " + ShellQuote(disk));
    EXPECT_EQ(result.exitStatus, 0) << result.output;
    // Sector 0 of the disk holds only the partition table, so no boot sector is reported there.
    EXPECT_NE(result.output.find("sector 0 boot sector: none"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("1: type 0x0C boot 0x00 first sector 2048 sectors 81920, boot sector: FAT32"),
              std::string::npos)
        << result.output;
    // 48 MiB is 48 × 1048576 = 50331648 bytes.
    EXPECT_NE(result.output.find("total bytes: 50331648"), std::string::npos) << result.output;
}

TEST(InfoCommand, ErrorsAndUsage) {
    test::TempDir dir;
    auto missing = RunCommand(ShellQuote(test::CliPath()) + " info " + ShellQuote(dir.File("nope.img")));
    // A source that cannot be opened is a run failure (status 1), not a usage error.
    EXPECT_EQ(missing.exitStatus, 1);
    EXPECT_NE(missing.output.find("cannot open source"), std::string::npos) << missing.output;

    auto directory = RunCommand(ShellQuote(test::CliPath()) + " info " + ShellQuote(dir.Path()));
    EXPECT_EQ(directory.exitStatus, 1);

    // Status 2 marks usage errors: a missing SOURCE argument or an unknown subcommand.
    EXPECT_EQ(RunCommand(ShellQuote(test::CliPath()) + " info").exitStatus, 2);
    EXPECT_EQ(RunCommand(ShellQuote(test::CliPath()) + " no-such-command").exitStatus, 2);
    auto help = RunCommand(ShellQuote(test::CliPath()) + " info --help");
    EXPECT_EQ(help.exitStatus, 0);
    EXPECT_NE(help.output.find("SOURCE"), std::string::npos);

    // An empty file opens but has no sectors.
    ASSERT_TRUE(test::WriteFileBytes(dir.File("empty.img"), {}));
    auto empty = RunCommand(ShellQuote(test::CliPath()) + " info " + ShellQuote(dir.File("empty.img")));
    // Opening the empty file succeeds, so the status is 0 even though there is nothing to report.
    EXPECT_EQ(empty.exitStatus, 0);
    EXPECT_NE(empty.output.find("sector 0: none (the source holds less than one sector)"), std::string::npos) << empty.output;
}

}  // namespace
}  // namespace tabulon
