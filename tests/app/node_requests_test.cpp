// What the front ends ask of a node: its bytes for preview, its id, and the fragment-scan request.

#include <gtest/gtest.h>

#include "app/fragment_request.h"
#include "app/help_text.h"
#include "app/node_bytes.h"
#include "app/node_id.h"
#include "app/strings.h"
#include "support/test_environment.h"

namespace tabulon {
namespace {

class NodeRequests : public ::testing::Test {
protected:
    void SetUp() override {
        // 16 sectors; sector n holds the byte n + 1 throughout.
        std::vector<uint8_t> bytes(16 * 512);
        // i / 512 is the sector index, so bytes 0–511 hold 1, bytes 512–1023 hold 2, and sector 15
        // holds 16. The values stay within 1..16, so the uint8_t cast never wraps.
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i / 512 + 1);
        // Asserting here stops the test before any read runs against a source that was never
        // written.
        ASSERT_TRUE(test::WriteFileBytes(image, bytes));
        context.sourceName = image;
    }
    // Members are initialised in declaration order, and image's initialiser calls dir.File, so dir
    // must stay declared first.
    test::TempDir dir;
    std::string image = dir.File("source.img");
    ScanContext context;
};

TEST_F(NodeRequests, NodeBytesFollowTheSectorListAndZeroWhatCannotBeRead) {
    // Sectors are read in list order, not sorted. The 1 MiB limit is far above four sectors, so
    // nothing is cut: 3, 1, 40 and 2 land at offsets 0, 512, 1024 and 1536.
    NodeBytes read = ReadNodeBytes({3, 1, 40, 2}, image, 1 << 20);  // sector 40 lies beyond the end
    ASSERT_TRUE(read.sourceOpened);
    ASSERT_EQ(read.bytes.size(), 4u * 512);
    // Sector 3 holds 4 and sector 1 holds 2. The unreadable sector 40 leaves its whole 512-byte
    // slot at 1024–1535 zeroed, and sector 2's byte 3 follows at 1536.
    EXPECT_EQ(read.bytes[0], 4);
    EXPECT_EQ(read.bytes[512], 2);
    EXPECT_EQ(read.bytes[1024], 0);
    EXPECT_EQ(read.bytes[1535], 0);
    EXPECT_EQ(read.bytes[1536], 3);
    // Unreadable sectors are counted and the first one is remembered, rather than failing the
    // read.
    EXPECT_EQ(read.unreadableSectors, 1u);
    EXPECT_EQ(read.firstUnreadableSector, 40);

    // The limit cuts at whole sectors.
    EXPECT_EQ(ReadNodeBytes({0, 1, 2}, image, 1100).bytes.size(), 1024u);
    // A source that cannot be opened is reported through sourceOpened, not as zeroed bytes.
    EXPECT_FALSE(ReadNodeBytes({0}, dir.File("missing.img"), 512).sourceOpened);
}

// An id is the category's index, then one child index per level, joined by slashes. "0" is the
// root category, "3" is the fragment category, and "0/0/0" walks root, then folder a, then b.xls.
TEST_F(NodeRequests, NodeIdsWalkChildIndexesFromTheCategory) {
    ResultNode& folder = context.rootCategory.AddChild(std::make_unique<ResultNode>(ResultNodeKind::Folder, u"a"));
    ResultNode& file = folder.AddChild(std::make_unique<ResultNode>(ResultNodeKind::File, u"b.xls"));
    EXPECT_EQ(FindNodeById(context, "0"), &context.rootCategory);
    EXPECT_EQ(FindNodeById(context, "3"), &context.fragmentCategory);
    EXPECT_EQ(FindNodeById(context, "0/0/0"), &file);
    // Each of these must fail: an empty id, category 4 out of range, child 1 of a one-child
    // folder, empty segments, leading or trailing slashes, non-digits, a sign, a path one level
    // deeper than the file, and a number too large to be an index.
    for (const char* bad : {"", "4", "0/1", "0//0", "0/", "/0", "x", "-1", "0/0/0/0", "99999999999"})
        EXPECT_EQ(FindNodeById(context, bad), nullptr) << bad;
    // A fragment candidate: the scanned file's id and the candidate's index.
    EXPECT_EQ(FragmentCandidateIdText("0/2", 1), "0/2:1");
    // The text before the colon is kept whole as fileId; only the part after it becomes the
    // candidate index.
    const auto candidate = ParseFragmentCandidateId("0/2:1");
    ASSERT_TRUE(candidate);
    EXPECT_EQ(candidate->fileId, "0/2");
    EXPECT_EQ(candidate->candidate, 1u);
    // An empty index after the colon still parses, with no candidate set; it names the folder
    // holding all of that file's candidates.
    const auto folderOfAll = ParseFragmentCandidateId("0/2:");
    ASSERT_TRUE(folderOfAll);
    EXPECT_FALSE(folderOfAll->candidate);
    // Rejected: no colon, an empty file id, a non-numeric, signed, repeated or too-large index.
    for (const char* other : {"0/2", ":1", "0/2:x", "0/2:-1", "0/2:1:1", "0/2:9999999999"})
        EXPECT_FALSE(ParseFragmentCandidateId(other)) << other;

    // Printed ids: a node's plain id, and below the fragment-scanned category the candidate form where
    // the scanned file was recorded.
    EXPECT_EQ(NodeIdOf(context, file), "0/0/0");
    // A node not found in the context's tree has no id and yields an empty string rather than a
    // guess.
    EXPECT_EQ(NodeIdOf(context, ResultNode(ResultNodeKind::File, u"elsewhere")), "");
    context.fragmentCategory.AddChild(std::make_unique<ResultNode>(ResultNodeKind::Folder, u"unrecorded"));
    ResultNode& rebuilt = context.fragmentCategory.AddChild(std::make_unique<ResultNode>(ResultNodeKind::Folder, u"b"));
    rebuilt.AddChild(std::make_unique<ResultNode>(ResultNodeKind::File, u"b_1.xls"));
    // fragmentOrigins is indexed by child position under the fragment category. Entry 0 is empty,
    // so "unrecorded" keeps its plain id. Entry 1 records "0/0/0" as the file whose scan built
    // folder b.
    context.fragmentOrigins = {"", "0/0/0"};
    // Trace: "3/1" prints as "0/0/0:" (the folder of all candidates) and "3/1/0" as "0/0/0:0".
    // "3/0" has an empty origin. "3/2/0" has no entry in the two-element list. "0/0" lies outside
    // category 3. Those last three print unchanged.
    for (const auto& [path, printed] : std::vector<std::pair<std::string, std::string>> {
             {"3", "3"}, {"3/0", "3/0"}, {"3/1", "0/0/0:"}, {"3/1/0", "0/0/0:0"}, {"3/2/0", "3/2/0"}, {"0/0", "0/0"}})
        EXPECT_EQ(LastingNodeId(context, path), printed) << path;
}

// A deleted, directory-listed file of four sectors with a file system found is accepted. The base
// name drops the extension, the first sector is the list's first, and sizeLimit is 4 × 512 = 2048.
TEST_F(NodeRequests, TheFragmentRequestIsBuiltFromTheNode) {
    ResultNode file(ResultNodeKind::File, u"Book1.xls");
    file.flags = ResultNodeFlags::Deleted | ResultNodeFlags::FromDirectory;
    file.sectors = {8, 9, 10, 11};
    ScanSettings settings;
    context.fatFound = true;
    FragmentRequest request = MakeFragmentRequest(file, context, settings);
    EXPECT_EQ(request.refusal, FragmentRequestRefusal::None);
    EXPECT_EQ(request.baseName, u"Book1");
    EXPECT_EQ(request.firstSector, 8u);
    EXPECT_EQ(request.sizeLimit, 2048u);
    EXPECT_FALSE(request.largeSource);
    EXPECT_FALSE(request.needsBlockSize);

    // Without a file system and a block size the user is asked before the scan.
    context.fatFound = false;
    // No file system and no block size in the settings ask for a block size; setting blockSectors
    // to 8 clears the question.
    EXPECT_TRUE(MakeFragmentRequest(file, context, settings).needsBlockSize);
    settings.blockSectors = 8;
    EXPECT_FALSE(MakeFragmentRequest(file, context, settings).needsBlockSize);

    // A content-found file's size is a guess and does not bound the search.
    file.flags = ResultNodeFlags::Deleted | ResultNodeFlags::ContentFound;
    // A sizeLimit of 0 stands for no bound.
    EXPECT_EQ(MakeFragmentRequest(file, context, settings).sizeLimit, 0u);
}

TEST_F(NodeRequests, SizesAboveFourGigabytesAreClampedAndLargeSourcesWarned) {
    ResultNode huge(ResultNodeKind::File, u"big.xls");
    huge.flags = ResultNodeFlags::FromDirectory;
    // 8388608 × 512 is exactly 4,294,967,296 bytes (2^32), so 8388609 sectors is 512 bytes past it
    // and the limit is clamped to the largest 32-bit value.
    huge.sectors.assign(8388609, 5);  // one sector more than 4 GiB
    ScanSettings settings;
    EXPECT_EQ(MakeFragmentRequest(huge, context, settings).sizeLimit, 0xFFFFFFFFu);

    // 1,171,875 sectors warn not; one more does.
    const std::string large = dir.File("large.img");
    // truncate gives the image an exact size: 1171875 × 512 = 600,000,000 bytes, which does not
    // warn, while one more sector does.
    ASSERT_EQ(test::RunCommand("truncate -s " + std::to_string(1171875ull * 512) + " " + large).exitStatus, 0);
    context.sourceName = large;
    EXPECT_FALSE(MakeFragmentRequest(huge, context, settings).largeSource);
    ASSERT_EQ(test::RunCommand("truncate -s " + std::to_string(1171876ull * 512) + " " + large).exitStatus, 0);
    EXPECT_TRUE(MakeFragmentRequest(huge, context, settings).largeSource);
}

// Each node fails a different check. The folder also has no sectors yet is refused as NotAFile, so
// the kind is tested before the sector list.
TEST_F(NodeRequests, OnlyFilesWithDataThatNoScanMadeAreScanned) {
    ScanSettings settings;
    ResultNode folder(ResultNodeKind::Folder, u"f");
    ResultNode empty(ResultNodeKind::File, u"e.xls");
    ResultNode result(ResultNodeKind::File, u"r_1.xls");
    result.flags = ResultNodeFlags::FragmentResult | ResultNodeFlags::Deleted;
    result.sectors = {1};
    ResultNode file(ResultNodeKind::File, u"f.xls");
    file.sectors = {1};
    EXPECT_EQ(MakeFragmentRequest(folder, context, settings).refusal, FragmentRequestRefusal::NotAFile);
    EXPECT_EQ(MakeFragmentRequest(empty, context, settings).refusal, FragmentRequestRefusal::NoSectors);
    EXPECT_EQ(MakeFragmentRequest(result, context, settings).refusal, FragmentRequestRefusal::FragmentResult);
    // CanFragmentScan takes no context, so it agrees with the refusals that depend only on the
    // node and knows nothing of the source.
    EXPECT_FALSE(CanFragmentScan(folder) || CanFragmentScan(empty) || CanFragmentScan(result));
    EXPECT_TRUE(CanFragmentScan(file));
    context.sourceName = dir.File("gone.img");
    // A node that passes every node check is still refused when its source path cannot be opened.
    EXPECT_EQ(MakeFragmentRequest(file, context, settings).refusal, FragmentRequestRefusal::SourceUnopenable);
}

// Chinese is the language in effect when no other has been selected, and it backs the string
// table.
TEST(StringTable, TextsComeFromTheSelectedLanguageWithChineseBehind) {
    EXPECT_EQ(CurrentLanguage(), "zh");
    EXPECT_EQ(LoadString(StringId::FragmentScanMenu), u"扫描文件碎片内容");
    // FormatText puts each argument into its placeholder in the loaded text.
    EXPECT_EQ(FormatText(LoadString(StringId::ScanningFragments), {u"3"}), u"正在扫描文件内容.... 找到 3 个");
    // An unknown locale is refused, while a full locale name with a charset suffix is accepted for
    // Chinese.
    EXPECT_FALSE(SelectLanguage("xx_YY.UTF-8"));
    EXPECT_TRUE(SelectLanguage("zh_CN.UTF-8"));
    // An id with no entry yields an empty string rather than failing.
    EXPECT_TRUE(LoadString(99999).empty());
    const std::u16string help = HelpText();
    // The help text must contain each of these phrases.
    for (std::u16string_view part : {u"块大小", u"按目录结构扫描文件", u"将U盘读入内存以加快扫描速度", u"root", u"disk 组"})
        EXPECT_NE(help.find(part), std::u16string::npos);
}

}  // namespace
}  // namespace tabulon
