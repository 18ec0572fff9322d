/*
 * Tests saving recovered files from a raw source image into a target folder. SaveFile copies one
 * node's sectors into one file. SafeFileName and JoinSafe make names that stay inside the folder,
 * and SaveTree walks a ResultNode tree into matching folders, collecting problems in the session's
 * report. RunSaveWorker and StartSaveWorker drive a whole save through a shared ProgressState and
 * optional WorkerEvents. The fixture's source has recognisable bytes in each sector, so Expected
 * can rebuild what any sector list must produce and compare it with what landed on disk.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>

#include <filesystem>

#include "app/make_directories.h"
#include "app/safe_name.h"
#include "app/save_file.h"
#include "app/save_tree.h"
#include "app/strings.h"
#include "app/utf_text.h"
#include "support/test_environment.h"

namespace tabulon {
namespace {

namespace fs = std::filesystem;

// A source of `sectors` sectors whose sector k is filled with the byte k + 1.
class SaveTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Sector k holds byte k + 1 truncated to uint8_t, so sector 9 holds 10 and sector 299
        // holds 44; Expected applies the same truncation, so the two always agree.
        std::vector<uint8_t> bytes(kSourceSectors * 512);
        for (size_t k = 0; k < kSourceSectors; ++k) std::fill_n(bytes.begin() + k * 512, 512, uint8_t(k + 1));
        ASSERT_TRUE(test::WriteFileBytes(source, bytes));
        target = dir.File("out");
        // create_directory returns false when the folder already exists, so this also proves each
        // test starts from an empty target.
        ASSERT_TRUE(fs::create_directory(target));
    }

    // Builds a File node from a name and its sector list, both moved in; tests pass such nodes to
    // SaveFile or attach them to a tree with AddChild.
    static std::unique_ptr<ResultNode> File(std::u16string name, std::vector<uint32_t> sectors) {
        auto node = std::make_unique<ResultNode>(ResultNodeKind::File, std::move(name));
        node->sectors = std::move(sectors);
        return node;
    }
    // Concatenates 512 bytes of s + 1 for each listed sector in list order; for {3, 4} that is 512
    // bytes of 4 followed by 512 bytes of 5.
    static std::vector<uint8_t> Expected(const std::vector<uint32_t>& sectors) {
        std::vector<uint8_t> bytes;
        for (uint32_t s : sectors) bytes.insert(bytes.end(), 512, uint8_t(s + 1));
        return bytes;
    }
    // Lists every entry below root relative to it, with a trailing slash on folders, sorted so
    // comparisons do not depend on the iteration order.
    std::vector<std::string> FilesBelow(const std::string& root) {
        std::vector<std::string> found;
        for (const auto& entry : fs::recursive_directory_iterator(root))
            found.push_back(fs::relative(entry.path(), root).string() + (entry.is_directory() ? "/" : ""));
        std::sort(found.begin(), found.end());
        return found;
    }

    // Sectors 0 to 299 can be read; any sector number from 300 up lies past the end of the source.
    static constexpr size_t kSourceSectors = 300;
    test::TempDir dir;
    // dir is declared before source, so it is built first and dir.File already has a folder to
    // point into.
    std::string source = dir.File("source.img");
    std::string target;
    // One ProgressState shared by the sessions and workers of a test; the worker test checks its
    // counters, status and flags after a run.
    ProgressState progress;
};

TEST_F(SaveTest, NeverOverwritesAndNumbersTakenNames) {
    auto node = File(u"book.xls", {3, 4, 9, 200, 201});
    ASSERT_TRUE(test::WriteFileBytes(target + "/book.xls", {1, 2, 3}));
    fs::create_directory(target + "/book_1.xls");  // a folder takes a name as well
    // book.xls is a file and book_1.xls is a folder, so numbering skips both and the copy lands at
    // book_2.xls while the old file keeps its bytes.
    SaveFileOutcome outcome = SaveFile(*node, source, target + "/book.xls");
    EXPECT_EQ(outcome.result, SaveResult::Written);
    EXPECT_EQ(outcome.path, target + "/book_2.xls");
    EXPECT_EQ(test::ReadFileBytes(target + "/book_2.xls"), Expected(node->sectors));
    EXPECT_EQ(test::ReadFileBytes(target + "/book.xls"), (std::vector<uint8_t> {1, 2, 3}));

    // The numbering replaces the last four characters whatever they are, but never reaches into the
    // folder part of the path.
    ASSERT_TRUE(test::WriteFileBytes(target + "/notes", {}));
    // "notes" loses its last four characters "otes", leaving "n", which gives n_1.xls.
    EXPECT_EQ(SaveFile(*node, source, target + "/notes").path, target + "/n_1.xls");
    ASSERT_TRUE(test::WriteFileBytes(target + "/ab", {}));
    // "ab" has fewer than four characters, and taking four would reach the '/' of the folder, so
    // all of "ab" stays.
    EXPECT_EQ(SaveFile(*node, source, target + "/ab").path, target + "/ab_1.xls");
    ASSERT_TRUE(test::WriteFileBytes(target + "/报表统计表", {}));
    // Characters are counted, not bytes: five characters lose four and leave 报, though each is
    // three bytes in UTF-8.
    EXPECT_EQ(SaveFile(*node, source, target + "/报表统计表").path, target + "/报_1.xls");
}

TEST_F(SaveTest, UnreadableSectorsAndMissingSourceAreReported) {
    // A run that crosses the end of the source keeps every sector before it.
    auto node = File(u"cut.xls", {290, 291, 292, 293, 294, 295, 296, 297, 298, 299, 300, 301, 5});
    // Sector 300 is the first past the end. Writing stops there, so 290 to 299 are kept and the
    // trailing 5 is not written.
    SaveFileOutcome outcome = SaveFile(*node, source, target + "/cut.xls");
    EXPECT_EQ(outcome.result, SaveResult::Incomplete);
    EXPECT_EQ(test::ReadFileBytes(outcome.path), Expected({290, 291, 292, 293, 294, 295, 296, 297, 298, 299}));
    // An Incomplete result counts as a failure even though a partial file exists.
    EXPECT_TRUE(IsSaveFailure(outcome.result));

    auto far = File(u"far.xls", {7, 4'000'000, 8});
    // Sector 7 is written, 4,000,000 stops the copy, and 8 after it is dropped.
    outcome = SaveFile(*far, source, target + "/far.xls");
    EXPECT_EQ(outcome.result, SaveResult::Incomplete);
    EXPECT_EQ(test::ReadFileBytes(outcome.path), Expected({7}));

    // A missing source and an empty sector list each get their own result and leave no file
    // behind, as the checks below show.
    EXPECT_EQ(SaveFile(*node, dir.File("missing.img"), target + "/x.xls").result, SaveResult::SourceUnreadable);
    EXPECT_EQ(SaveFile(*File(u"e.xls", {}), source, target + "/e.xls").result, SaveResult::NoSectors);
    EXPECT_FALSE(fs::exists(target + "/x.xls"));
    EXPECT_FALSE(fs::exists(target + "/e.xls"));
}

TEST(SafeName, NamesCannotLeaveTheTargetFolder) {
    // The explicit length 7 keeps the embedded NUL in the view; the plain literal constructor
    // would stop at it. ".", ".." and "" get a leading '_', and '/' and NUL become '_'.
    const std::pair<std::u16string_view, std::string_view> cases[] = {
        {u"book.xls", "book.xls"}, {u"..", "_.."}, {u".", "_."}, {u"", "_"},
        {u"../../evil.xls", ".._.._evil.xls"}, {u"/etc/passwd", "_etc_passwd"},
        {std::u16string_view(u"a\0b.xls", 7), "a_b.xls"}, {u"根目录", "根目录"},
    };
    for (const auto& [name, safe] : cases) EXPECT_EQ(SafeFileName(name), safe) << ToUtf8(name);

    // 200 three-byte characters plus ".xls" make 604 UTF-8 bytes, which must be shortened to
    // kMaxSafeNameBytes while keeping the extension.
    std::u16string longName(200, u'表');
    longName += u".xls";
    std::string safe = SafeFileName(longName);
    EXPECT_LE(safe.size(), kMaxSafeNameBytes);
    EXPECT_EQ(safe.substr(safe.size() - 4), ".xls");
    // A cut through the middle of a character would decode to U+FFFD.
    EXPECT_EQ(FromUtf8(safe).find(u'\uFFFD'), std::u16string::npos);  // cut at a character boundary
    // JoinSafe sanitises the name and adds a '/' only when the folder lacks one, so "/t/" does not
    // become "/t//".
    EXPECT_EQ(JoinSafe("/t", u".."), "/t/_..");
    EXPECT_EQ(JoinSafe("/t/", u"a.xls"), "/t/a.xls");
}

TEST_F(SaveTest, SavesATreeInsideTheTargetWhateverTheNames) {
    ResultNode category(ResultNodeKind::Category, u"根目录");
    ResultNode& folder = category.AddChild(std::make_unique<ResultNode>(ResultNodeKind::Folder, u".."));
    folder.AddChild(File(u"../../evil.xls", {1, 2}));
    folder.AddChild(std::make_unique<ResultNode>(ResultNodeKind::Folder, u"empty"));
    category.AddChild(File(u"a/b.xls", {10}));
    category.AddChild(File(u"a/b.xls", {11}));
    category.AddChild(File(u"none.xls", {}));
    // CountFiles counts file nodes, including the one without sectors; children[1] is the first
    // a/b.xls, a single file.
    EXPECT_EQ(CountFiles(category), 4);
    EXPECT_EQ(CountFiles(*category.children[1]), 1);

    // Fields in order: source, progress, no event sink, and an empty report.
    SaveSession session {source, progress, nullptr, {}};
    SaveTree(category, target, session);
    // The sectorless file is neither written nor recorded as a problem, so the report stays Ok
    // with three files written.
    EXPECT_TRUE(session.report.Ok());
    EXPECT_EQ(session.report.filesWritten, 3u);
    // The second a/b.xls is numbered a_b_1.xls, and the folder with no files is still created.
    EXPECT_EQ(FilesBelow(target), (std::vector<std::string> {"根目录/", "根目录/_../", "根目录/_../.._.._evil.xls",
                                                              "根目录/_../empty/", "根目录/a_b.xls", "根目录/a_b_1.xls"}));
    EXPECT_EQ(test::ReadFileBytes(target + "/根目录/a_b_1.xls"), Expected({11}));
    // Nothing is written outside the target: the only extra entries under dir are source.img and
    // out/.
    EXPECT_EQ(FilesBelow(dir.Path()).size(), FilesBelow(target).size() + 2);  // source.img and out/ only
}

TEST_F(SaveTest, FolderProblemsAreReported) {
    ResultNode category(ResultNodeKind::Category, u"根目录");
    ResultNode& blocked = category.AddChild(std::make_unique<ResultNode>(ResultNodeKind::Folder, u"blocked"));
    blocked.AddChild(File(u"inside.xls", {1}));
    category.AddChild(File(u"fine.xls", {2}));
    ASSERT_TRUE(fs::create_directory(target + "/根目录"));
    // mkdir of the blocked folder fails with ENOTDIR, while fine.xls beside it is still saved.
    ASSERT_TRUE(test::WriteFileBytes(target + "/根目录/blocked", {0}));  // a file where the folder should go

    SaveSession session {source, progress, nullptr, {}};
    SaveTree(category, target, session);
    ASSERT_EQ(session.report.problems.size(), 1u);
    EXPECT_EQ(session.report.problems[0].path, target + "/根目录/blocked");
    EXPECT_EQ(session.report.problems[0].result, SaveResult::NotCreated);
    EXPECT_EQ(session.report.problems[0].error, ENOTDIR);
    // folderFiles counts the files under the folder that could not be created, here the one
    // inside.xls.
    EXPECT_EQ(session.report.problems[0].folderFiles, 1);
    EXPECT_EQ(session.report.filesWritten, 1u);
    EXPECT_FALSE(session.report.Ok());

    // A target that is not absolute is refused with the folder message, and the save ends.
    SaveSession relative {source, progress, nullptr, {}};
    // A relative target fails folder creation with EINVAL. folderError pairs the formatted message
    // with the error text after CRLF, and the whole save stops.
    SaveTree(category, "relative/dir", relative);
    EXPECT_EQ(relative.report.folderError,
              FormatText(LoadString(StringId::CreateFolderFailed), {u"relative/dir/根目录"}) + u"\r\nInvalid argument");
    EXPECT_TRUE(relative.report.stopped);
    EXPECT_TRUE(progress.StopRequested());
    int error = 0;
    // MakeDirectories reports failure by returning false and leaves the error code in its out
    // parameter.
    EXPECT_FALSE(MakeDirectories("relative", error));
    EXPECT_EQ(error, EINVAL);
    EXPECT_TRUE(MakeDirectories(target + "/x/y/z", error));
    EXPECT_TRUE(fs::is_directory(target + "/x/y/z"));
    // A folder that already exists counts as success.
    EXPECT_TRUE(MakeDirectories(target + "/x/y/z", error));  // there already
    // What mkdir said is no longer dropped: a file in the way, a parent that is a file, no permission.
    EXPECT_FALSE(MakeDirectories(target + "/根目录/blocked", error));
    EXPECT_EQ(error, ENOTDIR);
    EXPECT_FALSE(MakeDirectories(target + "/根目录/blocked/deeper", error));
    EXPECT_EQ(error, ENOTDIR);
    // The first missing level under /proc cannot be made, and ENOENT is what comes back.
    EXPECT_FALSE(MakeDirectories("/proc/tabulon/x", error));
    EXPECT_EQ(error, ENOENT);
}

// Stops the save after the first file is written.
class StopAfterFirst : public WorkerEvents {
public:
    // Counts WorkStarted and WorkEnded calls, records each saved path, and requests a stop from
    // the first FileSaved.
    explicit StopAfterFirst(ProgressState& state) : progress(state) {}
    void WorkStarted() override { ++started; }
    void WorkEnded() override { ++ended; }
    void FileSaved(std::string_view path, bool whole) override {
        saved.emplace_back(path);
        EXPECT_TRUE(whole);
        // The worker is expected to check for a stop between files, so only the file just finished
        // should remain.
        progress.RequestStop();
    }
    ProgressState& progress;
    int started = 0, ended = 0;
    std::vector<std::string> saved;
};

TEST_F(SaveTest, WorkerReportsProgressAndAStopLeavesOnlyCompleteFiles) {
    ResultNode category(ResultNodeKind::Category, u"丢失的目录");
    std::vector<uint32_t> big;
    // first.xls spans sectors 0 to 249, so its copy is large and is checked byte for byte.
    for (uint32_t s = 0; s < 250; ++s) big.push_back(s);
    category.AddChild(File(u"first.xls", big));
    category.AddChild(File(u"second.xls", {1}));
    category.AddChild(File(u"third.xls", {2}));
    StopAfterFirst events(progress);
    progress.RequestStop();  // left over from an earlier worker: the save resets it
    SaveReport report = RunSaveWorker(category, target, source, progress, &events);
    EXPECT_TRUE(report.stopped);
    EXPECT_EQ(report.filesWritten, 1u);
    EXPECT_EQ(FilesBelow(target), (std::vector<std::string> {"丢失的目录/", "丢失的目录/first.xls"}));
    EXPECT_EQ(test::ReadFileBytes(target + "/丢失的目录/first.xls"), Expected(big));
    EXPECT_EQ(events.started, 1);
    EXPECT_EQ(events.ended, 1);
    // Max is the number of files in the category and Pos the number finished; after the run busy
    // and stop are both cleared.
    EXPECT_EQ(progress.Max(), 3);
    EXPECT_EQ(progress.Pos(), 1);
    EXPECT_EQ(progress.StatusText(), u"正在保存 [first.xls]");
    EXPECT_FALSE(progress.IsBusy());
    EXPECT_FALSE(progress.StopRequested());

    // An empty category posts nothing and writes nothing.
    ResultNode empty(ResultNodeKind::Category, u"碎片扫描的文件");
    StopAfterFirst quiet(progress);
    // An empty category never calls WorkStarted and creates no category folder.
    RunSaveWorker(empty, target, source, progress, &quiet);
    EXPECT_EQ(quiet.started, 0);
    EXPECT_FALSE(fs::exists(target + "/碎片扫描的文件"));

    // A second worker is refused while one is busy.
    progress.SetBusy(true);
    // While busy, StartSaveWorker hands back a default thread, which is not joinable, and starts
    // nothing.
    EXPECT_FALSE(StartSaveWorker(category, target, source, progress, nullptr, nullptr).joinable());
    progress.SetBusy(false);
    SaveReport threaded;
    // The report is written into threaded, so it is read only after join.
    std::thread worker = StartSaveWorker(category, target, source, progress, nullptr, &threaded);
    ASSERT_TRUE(worker.joinable());
    worker.join();
    EXPECT_EQ(threaded.filesWritten, 3u);
    // first.xls is left from the stopped run, so this run numbers its copy; second and third were
    // never saved before and keep their names.
    EXPECT_TRUE(fs::exists(target + "/丢失的目录/first_1.xls"));
}

}  // namespace
}  // namespace tabulon
