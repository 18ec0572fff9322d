/*
 * Runs the preview subcommand on workbook files and checks its three output forms, an aligned text
 * grid, CSV and JSON, along with its errors and its refusal of disk and volume images. Workbooks
 * come from test::MakeWorkbook or from a python3 script that uses xlwt, and the tests that need
 * xlwt skip when it cannot be imported. Lines splits captured output into lines for the per-line
 * checks.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>

#include "support/test_environment.h"

namespace tabulon {
namespace {

using test::RunCommand;
using test::ShellQuote;

// The arguments are appended as given, so callers quote them.
std::string Preview(const std::string& arguments) { return ShellQuote(test::CliPath()) + " preview " + arguments; }

// getline removes each '\n' and still counts a last line that has none. An empty text gives an
// empty vector, and a '\r' before a newline stays in its line.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

// True only when python3 can import xlwt (exit status 0).
bool HaveXlwt() { return RunCommand("/usr/bin/python3 -c 'import xlwt'").exitStatus == 0; }

// A workbook with texts that CSV must quote and that the grid must keep on one line.
bool WriteTrickyWorkbook(const std::string& path) {
    // Sheet Tricky has row 0 with a comma, quotes and a line break in A to C; row 1 empty; and in
    // row 2 the number 1.5 in B and wide characters in D. Sheet Empty has no cells.
    const std::string script =
        "import sys, xlwt\n"
        "book = xlwt.Workbook(encoding='utf-8')\n"
        "s = book.add_sheet('Tricky')\n"
        "s.write(0, 0, 'a, b'); s.write(0, 1, 'say \"hi\"'); s.write(0, 2, 'two\\nlines')\n"
        "s.write(2, 1, 1.5); s.write(2, 3, '中文')\n"
        "book.add_sheet('Empty')\n"
        "book.save(sys.argv[1])\n";
    // The script goes to python3 as one quoted argument, and the output path arrives as
    // sys.argv[1].
    return RunCommand("/usr/bin/python3 -c " + ShellQuote(script) + " " + ShellQuote(path)).exitStatus == 0;
}

TEST(PreviewCommand, TextGridIsAlignedUnderColumnLetters) {
    if (!HaveXlwt()) GTEST_SKIP() << "python3-xlwt is not installed";
    test::TempDir dir;
    const std::string book = dir.File("sales.xls");
    ASSERT_TRUE(test::MakeWorkbook(book, 12, 4, 2, 3));
    auto result = RunCommand(Preview(ShellQuote(book)));
    ASSERT_EQ(result.exitStatus, 0) << result.output;
    auto lines = Lines(result.output);
    // The workbook has 12 rows, 4 columns and 2 sheets, so the grid is a title line, a header line
    // and 12 row lines.
    ASSERT_EQ(lines.size(), 2u + 12u) << result.output;
    EXPECT_EQ(lines[0], "sheet 1 of 2: Sales1");
    // The header's letters stand where each column's texts start.
    const std::string& header = lines[1];
    const std::string& first = lines[2];
    // Row numbers are right-aligned to the width of "12", so row 1 starts with a space, then two
    // spaces before its text.
    EXPECT_EQ(first.rfind(" 1  Column 1", 0), 0u) << first;
    for (const char* column : {"B", "C", "D"}) {
        // The text of each column starts 2 places after the match, at the letter itself. For "C",
        // column[0] - 'A' + 1 = 3 expects the 8 characters "Column 3" there.
        size_t at = header.find(std::string("  ") + column);
        ASSERT_NE(at, std::string::npos) << header;
        EXPECT_EQ(first.substr(at + 2, 8), "Column " + std::to_string(column[0] - 'A' + 1)) << header << "\n" << first;
    }
    // Row 12 fills the number's width, so its line starts with no space.
    EXPECT_EQ(lines.back().rfind("12  ", 0), 0u) << lines.back();

    auto second = RunCommand(Preview(ShellQuote(book) + " --sheet 2"));
    EXPECT_EQ(second.exitStatus, 0);
    EXPECT_EQ(Lines(second.output).at(0), "sheet 2 of 2: Sales2");
}

TEST(PreviewCommand, CsvAndJson) {
    if (!HaveXlwt()) GTEST_SKIP() << "python3-xlwt is not installed";
    test::TempDir dir;
    const std::string book = dir.File("tricky.xls");
    ASSERT_TRUE(WriteTrickyWorkbook(book));

    auto csv = RunCommand(Preview(ShellQuote(book) + " --format csv"));
    ASSERT_EQ(csv.exitStatus, 0) << csv.output;
    // Fields with a comma, quotes or a line break are quoted, with inner quotes doubled and the
    // line break kept. Rows end in CRLF, and every row has four fields, so the empty row 1 is
    // ",,," and row 0 ends in a comma.
    EXPECT_EQ(csv.output, "\"a, b\",\"say \"\"hi\"\"\",\"two\nlines\",\r\n,,,\r\n,1.5,,中文\r\n");

    auto grid = RunCommand(Preview(ShellQuote(book)));
    ASSERT_EQ(grid.exitStatus, 0);
    // The line break shows as a space; the wide characters count twice, so column D is 4 places wide.
    EXPECT_EQ(grid.output,
              "sheet 1 of 2: Tricky\n"
              "   A     B         C          D\n"
              "1  a, b  say \"hi\"  two lines\n"
              "2\n"
              "3        1.5                  中文\n");

    auto json = RunCommand(Preview(ShellQuote(book) + " --format json"));
    ASSERT_EQ(json.exitStatus, 0) << json.output;
    // parse throws on output that is not valid JSON, which fails the test.
    auto document = nlohmann::json::parse(json.output);
    ASSERT_EQ(document["sheets"].size(), 2u);
    EXPECT_EQ(document["sheets"][0]["name"], "Tricky");
    EXPECT_EQ(document["sheets"][1]["name"], "Empty");
    EXPECT_TRUE(document["sheets"][1]["cells"].empty());
    const auto& cells = document["sheets"][0]["cells"];
    // Empty cells are left out, giving three cells in row 0 and two in row 2. In row and column
    // order, index 2 is (0, 2) and index 4 is (2, 3).
    ASSERT_EQ(cells.size(), 5u);
    EXPECT_EQ(cells[2], (nlohmann::json {{"row", 0}, {"column", 2}, {"text", "two\nlines"}}));
    EXPECT_EQ(cells[4], (nlohmann::json {{"row", 2}, {"column", 3}, {"text", "中文"}}));

    // --sheet limits the array to that one sheet.
    auto one = nlohmann::json::parse(RunCommand(Preview(ShellQuote(book) + " --format json --sheet 2")).output);
    ASSERT_EQ(one["sheets"].size(), 1u);
    EXPECT_EQ(one["sheets"][0]["name"], "Empty");
    auto empty = RunCommand(Preview(ShellQuote(book) + " --sheet 2"));
    EXPECT_EQ(empty.output, "sheet 2 of 2: Empty\n(no cells)\n");
}

TEST(PreviewCommand, ErrorsAndFilesWithoutSheets) {
    test::TempDir dir;
    struct Case {
        std::string arguments;
        int status;
        std::string message;
    };
    const std::string garbage = dir.File("garbage.bin");
    std::vector<uint8_t> bytes(4000);
    // A fixed pattern that wraps past 255 with no workbook structure: i = 0 gives 3, i = 1 gives
    // 10, and i = 37 gives 262 mod 256 = 6.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    ASSERT_TRUE(test::WriteFileBytes(garbage, bytes));
    const std::string empty = dir.File("empty.xls");
    ASSERT_TRUE(test::WriteFileBytes(empty, {}));
    // Files with no sheets are not errors (status 0) and say so. A sheet number past the count is
    // a failed run (1), while an unknown format, sheet 0 or a missing FILE are usage errors (2).
    for (const Case& c : std::vector<Case> {
             {ShellQuote(dir.File("missing.xls")), 1, "cannot read"},
             {ShellQuote(dir.Path()), 1, "it is a folder"},
             {ShellQuote(garbage), 0, "no sheets found in " + garbage},
             {ShellQuote(empty), 0, "no sheets found"},
             {ShellQuote(garbage) + " --format json", 0, "\"sheets\": []"},
             {ShellQuote(garbage) + " --sheet 2", 1, "has 0 sheets; there is no sheet 2"},
             {ShellQuote(garbage) + " --format xml", 2, "--format"},
             {ShellQuote(garbage) + " --sheet 0", 2, "--sheet"},
             {"", 2, "FILE"},
         }) {
        SCOPED_TRACE(c.arguments);
        auto result = RunCommand(Preview(c.arguments));
        EXPECT_EQ(result.exitStatus, c.status) << result.output;
        EXPECT_NE(result.output.find(c.message), std::string::npos) << result.output;
        // A failed run prints exactly one line.
        if (c.status == 1) {
            EXPECT_EQ(Lines(result.output).size(), 1u) << result.output;
        }
    }
}

// A disk or volume given where a workbook file belongs is named as such: the tolerant reader would
// otherwise show sheets made up from whatever its sectors hold.
TEST(PreviewCommand, ADiskOrVolumeIsNotReadAsAWorkbook) {
    // This is an ASSERT, so a missing mkfs.fat fails the test rather than skipping it.
    ASSERT_TRUE(test::HasProgram("mkfs.fat")) << "needs mkfs.fat (scripts/install-deps.sh)";
    test::TempDir dir;
    const std::string volume = dir.File("volume.img");
    ASSERT_EQ(RunCommand("truncate -s 1440K " + ShellQuote(volume) + " && mkfs.fat -F 12 " + ShellQuote(volume) + " >/dev/null").exitStatus, 0);
    // A whole disk: a partition table naming one FAT32 partition, no boot sector in sector 0.
    std::vector<uint8_t> disk(64 * 512, 0);
    // The partition table's first entry starts at byte 446. Byte 4 holds the type 0x0C. Bytes 8
    // and 9 hold the little-endian first sector, 2048 = 0x0800, stored as 0x00 then 0x08. Byte 12
    // starts a sector count of 0x10 = 16.
    disk[446 + 4] = 0x0C;
    disk[446 + 8] = 2048 & 0xFF;
    disk[446 + 9] = 2048 >> 8;
    disk[446 + 12] = 0x10;
    // The 55 AA signature ends the sector, as on a partition table.
    disk[510] = 0x55;
    disk[511] = 0xAA;
    ASSERT_TRUE(test::WriteFileBytes(dir.File("disk.img"), disk));
    // Both sources with both commands give the same single line, with stderr merged in by 2>&1.
    for (const std::string& source : {volume, dir.File("disk.img")}) {
        for (const std::string& command : {" preview " + ShellQuote(source),
                                           " export " + ShellQuote(source) + " --to " + ShellQuote(dir.File("out.xls"))}) {
            SCOPED_TRACE(command);
            auto result = RunCommand(ShellQuote(test::CliPath()) + command + " 2>&1");
            EXPECT_EQ(result.exitStatus, 1);
            EXPECT_EQ(result.output, "tabulon: '" + source +
                                         "' is a disk image or volume, not a workbook file: give a file on it with --node ID "
                                         "(see tabulon scan)\n");
        }
    }
    // export refuses before writing anything, so no output file appears.
    EXPECT_FALSE(std::filesystem::exists(dir.File("out.xls")));
}

}  // namespace
}  // namespace tabulon
