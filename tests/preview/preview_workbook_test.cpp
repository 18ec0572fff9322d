// The preview reader on real workbooks: files written by python3-xlwt and the corpus, checked cell by
// cell against python3-xlrd, whole and damaged; naming by content.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>

#include "common/utf8_text.h"
#include "preview/name_from_content.h"
#include "preview/preview_workbook.h"
#include "preview_load.h"
#include "support/test_environment.h"
#include "xlrd_reference.h"

namespace tabulon {
namespace {

using Bytes = std::vector<uint8_t>;

// BIFF record types of the cells the preview reads.
const std::vector<int> kPreviewCellRecords = {0x00FD, 0x0203, 0x027E, 0x00BD, 0x0205, 0x0006, 0x0204, 0x00D6};

using test::LoadBytes;

// Builds the tail of a failure message with at most `limit` disagreements, each on its own
// indented line, so thousands of mismatches still print briefly. An empty list gives an empty
// string.
std::string Joined(const std::vector<test::Disagreement>& disagreements, size_t limit = 10) {
    std::string out;
    for (size_t i = 0; i < disagreements.size() && i < limit; ++i) out += "\n  " + test::Describe(disagreements[i]);
    return out;
}

// Runs python3 with all three imports on each call. Any nonzero exit, whether from a missing
// interpreter or any one missing module, counts as absent.
bool HaveXlwt() { return test::RunCommand("/usr/bin/python3 -c 'import xlwt, xlrd, olefile'").exitStatus == 0; }

// Returns the first preview sheet whose UTF-8 name equals `name`, or nullptr when none does.
const PreviewSheet* SheetNamed(const PreviewContent& content, const std::string& name) {
    for (const PreviewSheet& sheet : content.sheets)
        if (Utf16ToUtf8(sheet.name) == name) return &sheet;
    return nullptr;
}

// Fixture for tests that build workbooks with the Python scripts. Each test gets its own temporary
// directory in dir_, and the test is skipped when the modules are missing.
class XlwtWorkbook : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HaveXlwt()) GTEST_SKIP() << "python3-xlwt, python3-xlrd or python3-olefile is not installed";
    }
    test::TempDir dir_;
};

TEST_F(XlwtWorkbook, EveryCellAgreesWithXlrd) {
    const std::string path = dir_.File("preview.xls");
    // Both paths are shell-quoted because the source and temporary directories may contain spaces.
    ASSERT_EQ(test::RunCommand("/usr/bin/python3 " +
                               test::ShellQuote(test::SourceDir() + "/tests/preview/make_preview_workbook.py") + " " +
                               test::ShellQuote(path))
                  .exitStatus,
              0);
    auto reference = test::ReadWithXlrd({path});
    // An empty result from a failed script stops the test here, before reference[0] is read.
    ASSERT_EQ(reference.size(), 1u);
    ASSERT_TRUE(reference[0].error.empty()) << reference[0].error;
    // The strings fill several records, so the table's CONTINUE records are exercised.
    EXPECT_GE(reference[0].sstContinues, 3);

    PreviewContent content = LoadBytes(test::ReadFileBytes(path));
    // The generator writes three sheets, and the layout checks below use the third.
    ASSERT_EQ(content.sheets.size(), 3u);
    size_t checked = 0;
    // An empty record list compares every reference cell. checked receives how many were compared.
    auto disagreements = test::Compare(content, reference[0], {}, &checked);
    EXPECT_TRUE(disagreements.empty()) << disagreements.size() << " of " << checked << Joined(disagreements);
    EXPECT_GE(checked, 2716u);  // 2100 texts, 600 numbers and booleans, 14 error cells and labels, 2 merges
    // Counts reference cells by kind. Anything that is not text, number or bool (the error cells)
    // goes in the last slot, so the test fails if the generator stops making any of the four
    // kinds.
    size_t kinds[4] = {};
    for (const auto& sheet : reference[0].sheets)
        for (const auto& cell : sheet.cells)
            kinds[cell.kind == "text" ? 0 : cell.kind == "number" ? 1 : cell.kind == "bool" ? 2 : 3]++;
    EXPECT_GT(kinds[0], 0u);
    EXPECT_GT(kinds[1], 0u);
    EXPECT_GT(kinds[2], 0u);
    EXPECT_GT(kinds[3], 0u);

    // Layout of the third sheet: merged ranges, widths and heights as the grid needs them.
    const PreviewScale scale = CurrentPreviewScale();
    // Merge keys and values pack a zero-based cell as row * 65536 + column. So 14 * 65536 + 3 is
    // D15 and 1200 * 65536 + 3 is D1201, and each entry maps a top-left cell to its bottom-right
    // cell; the first merge spans A11:C12.
    const PreviewSheet& layout = content.sheets[2];
    // Both merges are kept, also D15:D1201 past row 1000; edges are laid out for the first one only.
    EXPECT_EQ(layout.mergeAnchors, (std::map<uint32_t, uint32_t> {{10u * 65536 + 0, 11u * 65536 + 2},
                                                                  {14u * 65536 + 3, 1200u * 65536 + 3}}));
    EXPECT_EQ(layout.mergeEdges.size(), 6u);
    // Column A was written 20 characters wide. The expected pixels are 20 times the current
    // scale's character width, rounded by lround, so the check holds at any scale.
    EXPECT_EQ(layout.columnWidths.at(0), static_cast<int32_t>(std::lround(20 * scale.characterWidth)));
    // Column AE's width (past Z) is kept as python3-xlrd reads it: in 1/256 characters, whole
    // characters in the high byte.
    const auto xlrdWidth = test::RunCommand("/usr/bin/python3 -c " +
                                            test::ShellQuote("import sys, xlrd; b = xlrd.open_workbook(sys.argv[1], formatting_info=True); "
                                                             "print(b.sheet_by_index(2).colinfo_map[30].width)") +
                                            " " + test::ShellQuote(path));
    ASSERT_EQ(xlrdWidth.exitStatus, 0) << xlrdWidth.output;
    // The integer division by 256 drops any fraction of a character before scaling. With 12 * 256
    // this gives lround(12 * characterWidth).
    EXPECT_EQ(layout.columnWidths.at(30),
              static_cast<int32_t>(std::lround(std::stoi(xlrdWidth.output) / 256 * scale.characterWidth)));
    // Pins the raw value xlrd reports, 3072, so the pixel check above is tied to a 12-character
    // column.
    EXPECT_EQ(std::stoi(xlrdWidth.output), 12 * 256);
    // Row 4 (index 3) holds the raw height 600. The expected value is 600 / 15.0 = 40, scaled by
    // pixelsPerPoint and rounded.
    EXPECT_EQ(layout.rowHeights.at(3), static_cast<int32_t>(std::lround(600 / 15.0 * scale.pixelsPerPoint)));
}

TEST_F(XlwtWorkbook, GeneratedWorkbooksOfSeveralShapesAgreeWithXlrd) {
    struct Shape {
        int rows, cols, sheets, seed;
    };
    std::vector<std::string> paths;
    // Three shapes: a single cell in one sheet, four small sheets, and two sheets of 3000 rows.
    // Each seed fixes the generated content, so a failure repeats.
    for (const Shape& shape : {Shape {1, 1, 1, 3}, Shape {40, 8, 4, 4}, Shape {3000, 6, 2, 5}}) {
        // The file name uses the number of paths made so far, giving shape0.xls, shape1.xls and
        // shape2.xls.
        paths.push_back(dir_.File("shape" + std::to_string(paths.size()) + ".xls"));
        ASSERT_TRUE(test::MakeWorkbook(paths.back(), shape.rows, shape.cols, shape.sheets, shape.seed));
    }
    // All paths go to one xlrd run. The loop below pairs each result with its path by index.
    auto reference = test::ReadWithXlrd(paths);
    ASSERT_EQ(reference.size(), paths.size());
    for (size_t i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE(paths[i]);
        PreviewContent content = LoadBytes(test::ReadFileBytes(paths[i]));
        EXPECT_EQ(content.sheets.size(), reference[i].sheets.size());
        size_t checked = 0;
        auto disagreements = test::Compare(content, reference[i], {}, &checked);
        EXPECT_TRUE(disagreements.empty()) << disagreements.size() << " of " << checked << Joined(disagreements);
        EXPECT_GT(checked, 0u);
    }
}

// Builds one clean workbook per test (400 rows, 6 columns, 3 sheets), keeping its bytes and its
// xlrd reading. The reference must report the stream as contiguous, and total_ counts all
// reference cells.
class DamagedWorkbook : public XlwtWorkbook {
protected:
    void SetUp() override {
        XlwtWorkbook::SetUp();
        // GTEST_SKIP in the base SetUp returns only from that function. This check keeps the
        // derived setup from calling the Python tools when they are missing.
        if (IsSkipped()) return;
        path_ = dir_.File("clean.xls");
        ASSERT_TRUE(test::MakeWorkbook(path_, 400, 6, 3, 7));
        clean_ = test::ReadFileBytes(path_);
        auto reference = test::ReadWithXlrd({path_});
        ASSERT_EQ(reference.size(), 1u);
        reference_ = reference[0];
        ASSERT_TRUE(reference_.contiguous);
        for (const auto& sheet : reference_.sheets) total_ += sheet.cells.size();
    }

    // Checks a damaged copy: whatever the preview shows is right, and no more than `maxMissing` cells
    // are lost; the last sheet, after the damage, must be whole.
    void ExpectPreviewAfterDamage(const Bytes& damaged, size_t maxMissing) {
        PreviewContent content = LoadBytes(damaged);
        // Without a record filter every reference cell is compared. A missing cell counts toward
        // the budget; any other text, including "<no sheet>", is an immediate failure.
        auto disagreements = test::Compare(content, reference_);
        size_t missing = 0;
        for (const auto& d : disagreements) {
            if (d.got == "<missing>") {
                ++missing;
                continue;
            }
            ADD_FAILURE() << "wrong text " << test::Describe(d);
        }
        EXPECT_LE(missing, maxMissing) << Joined(disagreements);
        ReferenceOnlyLastSheet(content);
    }

    void ReferenceOnlyLastSheet(const PreviewContent& content) {
        test::ReferenceWorkbook last = reference_;
        // Keeps only the last reference sheet. Erasing up to end() - 1 relies on the workbook
        // having at least one sheet, and SetUp makes three.
        last.sheets.erase(last.sheets.begin(), last.sheets.end() - 1);
        auto disagreements = test::Compare(content, last);
        EXPECT_TRUE(disagreements.empty()) << Joined(disagreements);
    }

    std::string path_;
    Bytes clean_;
    test::ReferenceWorkbook reference_;
    size_t total_ = 0;
};

TEST_F(DamagedWorkbook, AFatSectorInTheMiddleOfTheStream) {
    // A sector of a FAT32 allocation table (media byte, end marks, then a chain) lands among the
    // stream's sectors, as when a file is recovered with one wrong cluster.
    Bytes fat(512);
    // Fills one 512-byte sector with 128 four-byte entries written little-endian, byte by byte.
    // Entries 0 and 1 hold the fixed marks, and each later entry i holds i + 1.
    for (uint32_t i = 0; i < 128; ++i) {
        uint32_t entry = i == 0 ? 0x0FFFFFF8u : i == 1 ? 0x0FFFFFFFu : i + 1;
        for (int b = 0; b < 4; ++b) fat[4 * i + b] = static_cast<uint8_t>(entry >> (8 * b));
    }
    for (size_t where : {clean_.size() / 3, clean_.size() / 2}) {
        SCOPED_TRACE(where);
        // Rounds down to a multiple of 512, so the inserted sector starts on a sector boundary;
        // for example, where = 1300 gives at = 1024.
        const size_t at = where / 512 * 512;
        Bytes damaged = clean_;
        // Inserting rather than overwriting shifts every later byte by one sector. The preview may
        // lose at most 40 cells.
        damaged.insert(damaged.begin() + static_cast<long>(at), fat.begin(), fat.end());
        ExpectPreviewAfterDamage(damaged, 40);
    }
}

TEST_F(DamagedWorkbook, GarbageOverwritingPartOfTheStream) {
    // The fixed seed makes the garbage identical on every run.
    std::mt19937 random(11);
    Bytes damaged = clean_;
    const size_t at = clean_.size() / 2 + 77;
    // Overwrites in place, so the file keeps its length. The budget passed below, 400 * 6 / 2 =
    // 1200, is half of one sheet's 2400 cells.
    for (size_t i = 0; i < 700; ++i) damaged[at + i] = static_cast<uint8_t>(random());
    // An oversized length in the garbage sends the walk to the next BOF: the rest of that sheet is
    // lost, the sheets after it are not.
    ExpectPreviewAfterDamage(damaged, 400 * 6 / 2);
}

TEST_F(DamagedWorkbook, ATruncatedFilePreviewsWhatItHolds) {
    // Keeps the first 60% of the bytes; for example, 10000 bytes keep 6000. Cells past the cut may
    // be missing but must never show other text.
    Bytes truncated(clean_.begin(), clean_.begin() + static_cast<long>(clean_.size() * 6 / 10));
    PreviewContent content = LoadBytes(truncated);
    auto disagreements = test::Compare(content, reference_);
    size_t missing = 0;
    for (const auto& d : disagreements) {
        if (d.got == "<missing>") ++missing;
        else ADD_FAILURE() << "wrong text " << test::Describe(d);
    }
    // Some cells are cut off, the first sheet is whole.
    EXPECT_GT(missing, 0u);
    // At least one cell survives, so the cut did not wipe out everything.
    EXPECT_LT(missing, total_);
    test::ReferenceWorkbook first = reference_;
    // resize(1) keeps only the first reference sheet, which must be read completely.
    first.sheets.resize(1);
    EXPECT_TRUE(test::Compare(content, first).empty());
}

TEST_F(XlwtWorkbook, NameFromContentUsesA1AndTheSheetName) {
    const std::string path = dir_.File("named.xls");
    // Two sheets, so two names are expected. Each name joins the text of cell A1 and the sheet
    // name with "__".
    ASSERT_TRUE(test::MakeWorkbook(path, 30, 3, 2, 9));
    Bytes bytes = test::ReadFileBytes(path);
    std::vector<std::u16string> names;
    // The load worker hands over the first sectors of a found file.
    bytes.resize(std::min<size_t>(bytes.size(), 16 * 512));
    ASSERT_TRUE(NameFromContent(bytes.data(), bytes.size(), names));
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(Utf16ToUtf8(names[0]), "Column 1__Sales1");
    EXPECT_EQ(Utf16ToUtf8(names[1]), "Column 1__Sales2");
}

class Corpus : public ::testing::Test {
protected:
    // files_ is filled once per test, and every corpus test is skipped when it is empty.
    void SetUp() override {
        files_ = test::CorpusFiles();
        if (files_.empty()) GTEST_SKIP() << "the workbook corpus (../shared/corpus/xls) is absent";
    }
    std::vector<std::string> files_;
};

TEST_F(Corpus, EveryFileLoadsAndNames) {
    size_t withSheets = 0, named = 0;
    for (const std::string& file : files_) {
        SCOPED_TRACE(file);
        Bytes bytes = test::ReadFileBytes(file);
        // Cuts each file to kPreviewByteLimit, so large files are read only as far as the preview
        // reads them.
        if (bytes.size() > kPreviewByteLimit) bytes.resize(kPreviewByteLimit);
        PreviewContent content = LoadBytes(bytes);
        if (!content.sheets.empty()) ++withSheets;
        std::vector<std::u16string> names;
        // Naming is given only the first 8192 bytes, the same amount as the 16 sectors used in
        // NameFromContentUsesA1AndTheSheetName.
        Bytes head(bytes.begin(), bytes.begin() + static_cast<long>(std::min<size_t>(bytes.size(), 8192)));
        if (NameFromContent(head.data(), head.size(), names)) ++named;
        for (const auto& name : names) EXPECT_FALSE(name.empty());
    }
    // More than 80% of the files must show at least one sheet; with 50 files, that means more than
    // 40.
    EXPECT_GT(withSheets, files_.size() * 8 / 10);
    EXPECT_GT(named, 0u);
    std::printf("corpus: %zu files, %zu with sheets, %zu named from their first 8192 bytes\n", files_.size(), withSheets,
                named);
}

TEST_F(Corpus, CellsAgreeWithXlrd) {
    // HaveXlwt also checks for xlwt, which this test does not use, so a system with xlrd but no
    // xlwt skips the test too.
    if (!HaveXlwt()) GTEST_SKIP() << "python3-xlrd or python3-olefile is not installed";
    auto reference = test::ReadWithXlrd(files_);
    ASSERT_EQ(reference.size(), files_.size());

    // Where the preview cannot agree, by design: the cells of files where xlrd itself succeeds are
    // counted by reason; only cells that the preview reads from a stream stored in one piece must agree.
    // Two files whose streams the walk cannot follow exactly, by how it works.
    const std::map<std::string, std::string> known = {
        {"poi__BOOK_in_capitals.xls",
         "stray bytes in the stream (after a LEFTMARGIN record): the walk skips to the next signature"},
        {"poi__excel_with_embeded.xls",
         "embedded workbooks lie before the main stream: their sheets and shared strings come first"}};
    std::map<std::string, size_t> reasons;
    // all counts compared cells and agreeing counts matches. strict counts unexplained
    // disagreements, which fail the test. refused counts files xlrd could not open, and wrong
    // counts cells shown with other text rather than absent.
    size_t all = 0, agreeing = 0, strict = 0, refused = 0, wrong = 0;
    std::vector<std::string> failures;
    for (const auto& book : reference) {
        if (!book.error.empty()) {
            ++refused;
            continue;
        }
        Bytes bytes = test::ReadFileBytes(book.file);
        if (bytes.size() > kPreviewByteLimit) bytes.resize(kPreviewByteLimit);
        PreviewContent content = LoadBytes(bytes);
        size_t checked = 0;
        auto disagreements = test::Compare(content, book, {}, &checked);
        all += checked;
        agreeing += checked - disagreements.size();
        for (const auto& d : disagreements) {
            if (d.got != "<missing>" && d.got != "<no sheet>") ++wrong;
            const bool read = std::find(kPreviewCellRecords.begin(), kPreviewCellRecords.end(), d.cell.record) !=
                              kPreviewCellRecords.end();
            // Empty preview text for an xlrd text longer than 1500 characters is put down to the
            // length limit.
            const bool longText = d.got.empty() && d.cell.kind == "text" && d.cell.expected.size() > 1500;
            const std::string name = std::filesystem::path(book.file).filename().string();
            // Reasons are tried in order and the first match wins: a known file, then a non-BIFF8
            // workbook, then an unread record type, then a stream in pieces, then an over-long
            // string. A disagreement with no reason is strict and is reported.
            std::string reason = known.count(name)           ? known.at(name)
                                 : !book.biff8                               ? "not a BIFF8 workbook (BIFF5 and older)"
                                 : !read                     ? "cell record the preview does not read (" +
                                                                   std::to_string(d.cell.record) + ")"
                                 : !book.contiguous          ? "workbook stream stored in several pieces"
                                 : longText                  ? "string above the 1500/3000-character limit"
                                                             : "";
            if (reason.empty()) {
                ++strict;
                failures.push_back(name + " " + test::Describe(d));
                reason = "other";
            }
            ++reasons[reason];
        }
    }
    // The summary prints even when the test passes. The percentage is 0 when no cell was compared.
    std::printf("corpus agreement: %zu of %zu xlrd cells (%.2f%%), %zu shown with another text (%zu files xlrd cannot "
                "open); disagreements:\n",
                agreeing, all, all ? 100.0 * double(agreeing) / double(all) : 0.0, wrong, refused);
    for (const auto& [reason, count] : reasons) std::printf("  %zu  %s\n", count, reason.c_str());
    EXPECT_EQ(strict, 0u);
    // At most 20 strict failures are reported one by one, but strict still counts them all.
    for (size_t i = 0; i < failures.size() && i < 20; ++i) ADD_FAILURE() << failures[i];
}

TEST_F(Corpus, ChartSheetsBeforeAWorksheetKeepTheirPlace) {
    // This file mixes chart sheets with worksheets. The expected list pins the sheet order, with
    // the chart sheets present but empty.
    const std::string file = test::CorpusDir() + "/poi__34775.xls";
    if (!std::filesystem::exists(file)) GTEST_SKIP() << file << " is absent";
    PreviewContent content = LoadBytes(test::ReadFileBytes(file));
    std::vector<std::string> names;
    for (const auto& sheet : content.sheets) names.push_back(Utf16ToUtf8(sheet.name));
    EXPECT_EQ(names, (std::vector<std::string> {"Sheet1", "Chart1", "Chart2", "Pareto", "Chart3", "Chart4",
                                                "Pareto (2)", "Sheet2", "Sheet3"}));
    EXPECT_TRUE(SheetNamed(content, "Chart1")->cells.empty());
    EXPECT_FALSE(SheetNamed(content, "Pareto")->cells.empty());
    // Without the Python tools the order checks still run; only the xlrd comparison is skipped.
    if (!HaveXlwt()) return;
    auto reference = test::ReadWithXlrd({file});
    ASSERT_EQ(reference.size(), 1u);
    size_t checked = 0;
    // Only cells from record types the preview reads are compared.
    auto disagreements = test::Compare(content, reference[0], kPreviewCellRecords, &checked);
    EXPECT_TRUE(disagreements.empty()) << Joined(disagreements);
    EXPECT_GT(checked, 100u);
}

}  // namespace
}  // namespace tabulon
