/*
 * Tests the pieces of a recovery report: sector lists turned into byte runs, SHA-256 and MD5
 * digests of buffers, files and sources, the description of files saved by SaveTree, and the DFXML
 * text written to a report file. A fixture builds a small tree across four categories over a
 * 64-sector image and saves it for real. DescribeSavedFiles then ties each saved file back to its
 * node id, original path, kind, runs and digests. The XML is checked by parsing it with Python's
 * ElementTree.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "app/content_digest.h"
#include "app/dfxml_report.h"
#include "app/recovery_report.h"
#include "app/save_tree.h"
#include "app/utf_text.h"
#include "support/test_environment.h"

namespace tabulon {
namespace {

// A ByteRun holds a file offset, a disk offset (sector × 512) and a length. Sector 7 starts at
// 3584, 20 at 10240 and 3 at 1536; 1100 bytes leave 76 for the second run.
TEST(ByteRuns, ConsecutiveSectorsJoinAndTheSizeCutsTheLast) {
    struct Case {
        std::vector<uint32_t> sectors;
        uint64_t bytes;
        std::vector<ByteRun> runs;
    };
    const Case cases[] = {
        {{}, 0, {}},
        {{7}, 512, {{0, 3584, 512}}},
        {{7, 8, 9}, 1536, {{0, 3584, 1536}}},
        {{7, 8, 20, 21, 3}, 2560, {{0, 3584, 1024}, {1024, 10240, 1024}, {2048, 1536, 512}}},
        {{7, 8, 20, 21}, 1100, {{0, 3584, 1024}, {1024, 10240, 76}}},  // a file cut inside its third sector
        {{9, 8}, 1024, {{0, 4608, 512}, {512, 4096, 512}}},            // backwards is not consecutive
        {{0xFFFFFFFFu}, 512, {{0, 0xFFFFFFFFull * 512, 512}}},          // offsets beyond 32 bits
    };
    // Streaming the byte count labels which case failed.
    for (const Case& c : cases) EXPECT_EQ(ByteRunsOf(c.sectors, c.bytes), c.runs) << c.bytes;
}

// Known answers for the empty input and "abc", fed as "a" then "bc", show that splitting the input
// does not change the digest.
TEST(ContentDigest, KnownAnswersWhateverThePieces) {
    ContentDigest digest;
    Digests empty = digest.Finish();
    EXPECT_EQ(empty.sha256, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(empty.md5, "d41d8cd98f00b204e9800998ecf8427e");
    digest.Update("a", 1);
    digest.Update("bc", 2);
    Digests abc = digest.Finish();
    EXPECT_EQ(abc.sha256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(abc.md5, "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(abc.byteCount, 3u);
    EXPECT_EQ(digest.Finish().sha256, empty.sha256);  // Finish starts again

    test::TempDir dir;
    ASSERT_TRUE(test::WriteFileBytes(dir.File("abc"), {'a', 'b', 'c'}));
    Digests file;
    ASSERT_TRUE(DigestFile(dir.File("abc"), file));
    EXPECT_EQ(file.sha256, abc.sha256);
    // A missing file gives false. DigestSource does the same and also reports into the
    // ProgressState.
    EXPECT_FALSE(DigestFile(dir.File("missing"), file));
    ProgressState progress;
    Digests source;
    ASSERT_TRUE(DigestSource(dir.File("abc"), progress, source));
    EXPECT_EQ(source.md5, abc.md5);
    EXPECT_FALSE(DigestSource(dir.File("missing"), progress, source));
}

// A tree like a load makes, saved for real from a source whose sector k holds the byte k + 1.
class DescribeSavedFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<uint8_t> bytes(64 * 512);
        // Sector k is filled with k + 1, so any saved byte shows which sector it came from.
        for (size_t k = 0; k < 64; ++k) std::fill_n(bytes.begin() + k * 512, 512, uint8_t(k + 1));
        ASSERT_TRUE(test::WriteFileBytes(source, bytes));
        context.TitleCategories();
        ResultNode& docs = context.rootCategory.AddChild(std::make_unique<ResultNode>(ResultNodeKind::Folder, u"Docs"));
        // The modification text is stored here in its display form; the description turns it into
        // 2024-02-29T23:59:58.
        File(docs, u"budget.xls", {4, 5, 6}, ResultNodeFlags::Deleted | ResultNodeFlags::FromDirectory)
            .modificationText = u"2024-02-29 23:59:58";
        // The lost folder's own name is left out of the original path, which starts at Sub.
        ResultNode& lost = context.lostCategory.AddChild(std::make_unique<ResultNode>(ResultNodeKind::Folder, u"DIR000123"));
        ResultNode& sub = lost.AddChild(std::make_unique<ResultNode>(ResultNodeKind::Folder, u"Sub"));
        File(sub, u"old.xls", {10}, ResultNodeFlags::FromDirectory);
        File(context.originalCategory, u"File20__Q1.xls", {20, 21}, ResultNodeFlags::ContentFound);
        ResultNode& rebuilt = context.fragmentCategory.AddChild(std::make_unique<ResultNode>(ResultNodeKind::Folder, u"budget"));
        // Sectors 4 and 5 join into one run; 30 and 31 start at 15360; and 6 comes last at 3072,
        // as checked below.
        File(rebuilt, u"budget_1.xls", {4, 5, 30, 31, 6}, ResultNodeFlags::FragmentResult);
    }
    // AddChild's returned reference lets a caller set further fields on the new node.
    static ResultNode& File(ResultNode& parent, std::u16string name, std::vector<uint32_t> sectors, uint16_t flags) {
        auto node = std::make_unique<ResultNode>(ResultNodeKind::File, std::move(name));
        node->sectors = std::move(sectors);
        node->flags = flags;
        return parent.AddChild(std::move(node));
    }

    // dir must come before source, whose initialiser calls dir.File.
    test::TempDir dir;
    std::string source = dir.File("source.img");
    ScanContext context;
};

TEST_F(DescribeSavedFilesTest, EachFileGetsItsPlaceOriginRunsAndDigests) {
    const std::string target = dir.Path() + "/out";
    ASSERT_TRUE(std::filesystem::create_directory(target));
    ProgressState progress;
    SaveSession session {source, progress, nullptr, {}};
    // Each category is saved in turn into the same target, giving four saved files in category
    // order.
    for (ResultCategory* category : context.Categories()) SaveTree(*category, target, session);
    ASSERT_EQ(session.report.saved.size(), 4u);

    // The descriptions follow the saved order: root, lost, original, then fragment category, which
    // is why files[3] has id 3/0/0.
    const auto files = DescribeSavedFiles(context, session.report.saved, target);
    ASSERT_EQ(files.size(), 4u);
    const std::string root = ToUtf8(context.rootCategory.name), lost = ToUtf8(context.lostCategory.name);
    EXPECT_EQ(files[0].savedPath, root + "/Docs/budget.xls");
    EXPECT_EQ(files[0].nodeId, "0/0/0");
    EXPECT_EQ(files[0].originalPath, "/Docs/budget.xls");
    EXPECT_EQ(files[0].kind, RecoveredKind::Deleted);
    EXPECT_EQ(files[0].modified, "2024-02-29T23:59:58");
    // A file with no creation time gets an empty string.
    EXPECT_EQ(files[0].created, "");
    EXPECT_EQ(files[1].savedPath, lost + "/DIR000123/Sub/old.xls");
    EXPECT_EQ(files[1].originalPath, "Sub/old.xls");  // the lost folder's own name is not the volume's
    EXPECT_EQ(files[1].kind, RecoveredKind::Lost);
    EXPECT_EQ(files[2].originalPath, "");
    EXPECT_EQ(files[2].kind, RecoveredKind::ContentFound);
    EXPECT_EQ(files[3].nodeId, "3/0/0");
    EXPECT_EQ(files[3].kind, RecoveredKind::Rebuilt);
    EXPECT_EQ(files[3].runs, (std::vector<ByteRun> {{0, 2048, 1024}, {1024, 15360, 1024}, {2048, 3072, 512}}));
    // Each file must be whole, and its recorded digest and size must match a fresh digest of the
    // file on disk.
    for (const RecoveredFile& file : files) {
        EXPECT_TRUE(file.whole);
        Digests digests;
        ASSERT_TRUE(DigestFile(target + "/" + file.savedPath, digests));
        EXPECT_EQ(file.digests.sha256, digests.sha256);
        EXPECT_EQ(file.size, digests.byteCount);
    }
}

TEST(DfxmlReport, TextsFromADiskStayReadableXml) {
    RecoveryReport report;
    report.version = "1.0";
    // A command line that is not valid UTF-8 must still produce parseable XML.
    report.commandLine = "tabulon recover '\xff\xfe' --to x";  // not UTF-8
    report.sourcePath = "/dev/sdz";
    RecoveredFile file;
    // The name mixes a control byte, the XML specials <&>", and a line-separator character.
    file.name = "a\x01" "b<&>\"\xe2\x80\xa8.xls";
    file.savedPath = file.name;
    file.runs = {{0, 512, 512}};
    file.digests.sha256 = std::string(64, 'a');
    file.digests.md5 = std::string(32, 'b');
    report.files.push_back(file);

    test::TempDir dir;
    const std::string path = WriteReportFile(dir.Path(), DfxmlText(report));
    ASSERT_EQ(path, dir.File("report.xml"));
    // An existing report.xml is never replaced; the next name takes a numeric suffix. A missing
    // directory gives an empty path.
    EXPECT_EQ(WriteReportFile(dir.Path(), "<x/>"), dir.File("report_1.xml"));  // never replaces
    EXPECT_EQ(WriteReportFile(dir.File("missing"), "<x/>"), "");
    auto parsed = test::RunCommand(
        "/usr/bin/python3 -c \"import sys, xml.etree.ElementTree as E; r = E.parse(sys.argv[1]).getroot(); "
        "n = '{http://www.forensicswiki.org/wiki/Category:Digital_Forensics_XML}'; "
        "print(r.find(n + 'fileobject').findtext(n + 'filename'))\" " + test::ShellQuote(path));
    ASSERT_EQ(parsed.exitStatus, 0) << parsed.output;
    // The control byte comes back as the replacement character, while the escaped specials and the
    // line separator come back unchanged.
    EXPECT_EQ(parsed.output, "a\xef\xbf\xbd" "b<&>\"\xe2\x80\xa8.xls\n");
}

}  // namespace
}  // namespace tabulon
