// The real main window on FAT images made with mkfs.fat and mtools: load, browse, save, stop, close,
// refuse a save onto the source, and rebuild a deleted workbook from its fragments.

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <functional>

#include "app/progress_state.h"
#include "app/scan_context.h"
#include "app/strings.h"
#include "gui/main_window.h"
#include "gui/preview_panel.h"
#include "gui/result_tree_model.h"
#include "gui/status_progress_bar.h"
#include "gui/ui_text.h"
#include "scripted_dialogs.h"
#include "support/mtools_image.h"
#include "support/test_environment.h"

namespace tabulon::gui {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using Command = MainWindow::Command;

constexpr int kWorkTimeoutMs = 120000;

QString Q(const char16_t* text) { return QString::fromUtf16(text); }

// Runs `start` and waits until the worker it started has ended and the window has shown its results;
// false when no worker ran to its end in time.
bool RunAndWait(MainWindow& window, const std::function<void()>& start) {
    QSignalSpy finished(&window, &MainWindow::workFinished);
    start();
    return finished.count() > 0 || finished.wait(kWorkTimeoutMs);
}

// The row below `parent` whose text is `name`, fetching the rows first.
QModelIndex Child(ResultTreeModel& model, const QModelIndex& parent, const QString& name) {
    model.fetchChildrenOf(parent);
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        if (index.data().toString() == name) return index;
    }
    return {};
}

QStringList RowTexts(ResultTreeModel& model, const QModelIndex& parent) {
    model.fetchChildrenOf(parent);
    QStringList texts;
    for (int row = 0; row < model.rowCount(parent); ++row) texts << model.index(row, 0, parent).data().toString();
    return texts;
}

// The file holds `original` from its start, padded with whatever followed it in its last cluster.
void ExpectSavedWhole(const std::string& path, const Bytes& original) {
    ASSERT_TRUE(fs::exists(path)) << path;
    const Bytes saved = test::ReadFileBytes(path);
    ASSERT_GE(saved.size(), original.size()) << path;
    EXPECT_TRUE(std::equal(original.begin(), original.end(), saved.begin())) << path;
    EXPECT_EQ(saved.size() % 512, 0u) << path;
}

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::MtoolsImage::ToolsAvailable()) << "needs mkfs.fat and mtools (scripts/install-deps.sh)";
        ScanContext::Global().hasResults = false;
        ScanContext::Global().sourceName.clear();
        ScanSettings::Global() = ScanSettings {};
    }
    void TearDown() override {
        // Later tests start from a window without unsaved results.
        ScanContext::Global().hasResults = false;
    }

    Bytes Workbook(const std::string& name, int rows, int cols, int sheets, int seed) {
        const std::string path = dir.File(name);
        EXPECT_TRUE(test::MakeWorkbook(path, rows, cols, sheets, seed));
        return test::ReadFileBytes(path);
    }

    // A stick with a live workbook at the root, a folder with Chinese long names and a deleted workbook.
    std::string MakeStick() {
        budget = Workbook("budget.xls", 40, 6, 1, 1);
        annual = Workbook("annual.xls", 300, 8, 2, 2);
        old = Workbook("old.xls", 60, 5, 1, 3);
        test::MtoolsImage image(dir.File("stick.img"));
        EXPECT_TRUE(image.Create(test::MtoolsImage::Format::Of(16, 16384, 4))) << image.LastOutput();
        EXPECT_TRUE(image.WriteFile("/budget.xls", budget)) << image.LastOutput();
        EXPECT_TRUE(image.MakeDirectory("/财务")) << image.LastOutput();
        EXPECT_TRUE(image.WriteFile("/财务/年度报表.xls", annual)) << image.LastOutput();
        EXPECT_TRUE(image.WriteFile("/财务/旧账.xls", old)) << image.LastOutput();
        EXPECT_TRUE(image.DeleteFile("/财务/旧账.xls")) << image.LastOutput();
        return image.Path();
    }

    test::TempDir dir;
    ScriptedDialogs dialogs;
    Bytes budget, annual, old;
};

TEST_F(MainWindowTest, ALoadShowsTheCategoriesAndTheNamesFound) {
    const std::string stick = MakeStick();
    MainWindow window(&dialogs);
    EXPECT_EQ(window.minimumSize(), QSize(800, 600));
    EXPECT_FALSE(window.button(Command::Save)->isEnabled());
    EXPECT_FALSE(window.button(Command::Stop)->isEnabled());
    ASSERT_TRUE(RunAndWait(window, [&] { window.loadSource(stick); }));
    EXPECT_TRUE(dialogs.informed.isEmpty()) << dialogs.informed.join("|").toStdString();

    ResultTreeModel& model = *window.treeModel();
    EXPECT_EQ(RowTexts(model, {}), (QStringList {Q(u"根目录"), Q(u"丢失的目录"), Q(u"原始的文件"), Q(u"碎片扫描的文件")}));
    const QModelIndex root = model.index(0, 0);
    EXPECT_EQ(window.treeView()->currentIndex(), root);  // the root category is selected after a load
    EXPECT_TRUE(window.treeView()->isExpanded(root));
    const QModelIndex folder = Child(model, root, Q(u"财务"));
    ASSERT_TRUE(folder.isValid()) << RowTexts(model, root).join("|").toStdString();
    EXPECT_TRUE(Child(model, root, Q(u"budget.xls")).isValid());
    const QModelIndex annualRow = Child(model, folder, Q(u"年度报表.xls"));
    ASSERT_TRUE(annualRow.isValid()) << RowTexts(model, folder).join("|").toStdString();
    const ResultNode* annualNode = model.nodeAt(annualRow);
    ASSERT_NE(annualNode, nullptr);
    EXPECT_FALSE(annualNode->Has(ResultNodeFlags::Deleted));
    // The deleted entry keeps its long name except the first letter, which deletion overwrote.
    bool deletedListed = false;
    for (const QString& name : RowTexts(model, folder))
        if (name.endsWith(Q(u"账.xls"))) deletedListed = true;
    EXPECT_TRUE(deletedListed) << RowTexts(model, folder).join("|").toStdString();

    const QStringList labels = window.labelTexts();
    ASSERT_EQ(labels.size(), 5);
    EXPECT_TRUE(labels[0].contains(QString::fromStdString(stick)));
    EXPECT_TRUE(labels[1].contains(Q(u"16.00M"))) << labels[1].toStdString();
    EXPECT_TRUE(labels[2].contains(Q(u"FAT16"))) << labels[2].toStdString();
    EXPECT_TRUE(labels[3].contains(Q(u"2K"))) << labels[3].toStdString();  // 4 sectors per cluster
    EXPECT_TRUE(labels[4].contains(Q(u"3"))) << labels[4].toStdString();
    EXPECT_TRUE(window.button(Command::Save)->isEnabled());
    EXPECT_TRUE(window.button(Command::Data)->isEnabled());
    EXPECT_FALSE(window.button(Command::Stop)->isEnabled());

    // Selecting a file hands its bytes to the preview, off the window's thread.
    QSignalSpy shown(&window, &MainWindow::previewShown);
    window.treeView()->setCurrentIndex(annualRow);
    ASSERT_TRUE(shown.count() > 0 || shown.wait(10000));
    EXPECT_TRUE(shown.back()[0].toString().contains(Q(u"年度报表.xls")));
    EXPECT_EQ(shown.back()[1].value<qsizetype>(), qsizetype(annualNode->ByteSize()));
}

TEST_F(MainWindowTest, ANodeGivenAtStartIsSelectedAndPreviewed) {
    const std::string stick = MakeStick();
    MainWindow window(&dialogs);
    window.selectAfterLoad("0/1");
    QSignalSpy shown(&window, &MainWindow::previewShown);
    ASSERT_TRUE(RunAndWait(window, [&] { window.loadSource(stick); }));
    ASSERT_TRUE(shown.count() > 0 || shown.wait(10000));
    EXPECT_TRUE(shown.back()[0].toString().contains(Q(u"budget.xls"))) << shown.back()[0].toString().toStdString();

    window.selectAfterLoad("0/9/9");
    ASSERT_TRUE(RunAndWait(window, [&] { window.loadSource(stick); }));
    ASSERT_EQ(dialogs.informed.size(), 1);
    EXPECT_EQ(dialogs.informed[0], Text(StringId::NodeNotFound, {Q(u"0/9/9")}));
}

TEST_F(MainWindowTest, SavesAFolderAndAFileWithTheAnswersGiven) {
    const std::string stick = MakeStick();
    MainWindow window(&dialogs);
    ASSERT_TRUE(RunAndWait(window, [&] { window.loadSource(stick); }));
    ASSERT_TRUE(ScanContext::Global().hasResults);
    ResultTreeModel& model = *window.treeModel();

    const std::string out = dir.File("out");
    dialogs.saveFolder = QString::fromStdString(out);
    window.treeView()->setCurrentIndex(model.index(0, 0));
    ASSERT_TRUE(RunAndWait(window, [&] { window.saveSelected(); }));
    ExpectSavedWhole(out + "/根目录/budget.xls", budget);
    ExpectSavedWhole(out + "/根目录/财务/年度报表.xls", annual);
    ASSERT_EQ(dialogs.summaries.size(), 1u);
    EXPECT_EQ(dialogs.summaries[0].target, QString::fromStdString(out));
    EXPECT_EQ(dialogs.summaries[0].report.filesWritten, 3u);
    EXPECT_TRUE(dialogs.summaries[0].report.problems.empty());
    EXPECT_FALSE(ScanContext::Global().hasResults);  // everything was saved whole

    // One file through the save-file dialog: ".xls" is added, and a taken name gets a number.
    const QModelIndex file = Child(model, model.index(0, 0), Q(u"budget.xls"));
    window.treeView()->setCurrentIndex(file);
    dialogs.saveFile = QString::fromStdString(dir.File("copy"));
    ASSERT_TRUE(RunAndWait(window, [&] { window.saveSelected(); }));
    ASSERT_TRUE(RunAndWait(window, [&] { window.saveSelected(); }));
    ASSERT_EQ(dialogs.summaries.size(), 3u);
    EXPECT_EQ(dialogs.summaries[1].target, QString::fromStdString(dir.File("copy.xls")));
    EXPECT_EQ(dialogs.summaries[2].target, QString::fromStdString(dir.File("copy_1.xls")));
    ExpectSavedWhole(dir.File("copy.xls"), budget);
    ExpectSavedWhole(dir.File("copy_1.xls"), budget);
    EXPECT_EQ(dialogs.summaries[2].report.filesWritten, 1u);
}

TEST_F(MainWindowTest, AFailedSaveIsSaidAndKeepsTheResultsUnsaved) {
    const std::string stick = MakeStick();
    MainWindow window(&dialogs);
    ASSERT_TRUE(RunAndWait(window, [&] { window.loadSource(stick); }));
    // A folder that cannot be made: a file stands where it would go.
    ASSERT_TRUE(test::WriteFileBytes(dir.File("blocked"), {1}));
    dialogs.saveFolder = QString::fromStdString(dir.File("blocked"));
    window.treeView()->setCurrentIndex(window.treeModel()->index(0, 0));
    ASSERT_TRUE(RunAndWait(window, [&] { window.saveSelected(); }));
    ASSERT_EQ(dialogs.summaries.size(), 1u);
    const SaveSummary& summary = dialogs.summaries[0];
    EXPECT_FALSE(summary.report.Ok());
    EXPECT_EQ(summary.report.filesWritten, 0u);
    // Said either as the folder that could not be made or as the files that could not be created.
    const QString text = SaveSummaryText(summary);
    EXPECT_TRUE(text.contains(Q(u"创建目录失败")) || text.contains(Text(StringId::SaveNotCreated))) << text.toStdString();
    EXPECT_TRUE(ScanContext::Global().hasResults);

    // Closing now asks, and Cancel keeps the window open.
    window.show();
    dialogs.confirmAnswer = false;
    EXPECT_FALSE(window.close());
    ASSERT_EQ(dialogs.confirmed.size(), 1);
    EXPECT_EQ(dialogs.confirmed[0], Text(StringId::ConfirmExit));
    // A new load asks before it discards them, and Cancel keeps them.
    window.loadSource(stick);
    EXPECT_FALSE(window.isWorking());
    ASSERT_EQ(dialogs.confirmed.size(), 2);
    EXPECT_EQ(dialogs.confirmed[1], Text(StringId::ConfirmDiscard));
}

// Saving onto the device being recovered is refused: here the source is named by a device node of
// the very file system the target folder lies on.
TEST_F(MainWindowTest, RefusesToSaveOntoTheSourceDevice) {
    const std::string stick = MakeStick();
    MainWindow window(&dialogs);
    ASSERT_TRUE(RunAndWait(window, [&] { window.loadSource(stick); }));
    struct stat folder {};
    ASSERT_EQ(stat(dir.Path().c_str(), &folder), 0);
    const std::string device = dir.File("same-device");
    ASSERT_EQ(mknod(device.c_str(), S_IFBLK | 0400, folder.st_dev), 0) << "mknod needs root";
    ScanContext::Global().sourceName = device;

    const std::string out = dir.File("out");
    dialogs.saveFolder = QString::fromStdString(out);
    window.treeView()->setCurrentIndex(window.treeModel()->index(0, 0));
    window.saveSelected();
    EXPECT_FALSE(window.isWorking());
    ASSERT_EQ(dialogs.informed.size(), 1);
    EXPECT_EQ(dialogs.informed[0], Text(StringId::SaveOntoSource, {QString::fromStdString(out)}));
    EXPECT_FALSE(fs::exists(out));

    const QModelIndex file = Child(*window.treeModel(), window.treeModel()->index(0, 0), Q(u"budget.xls"));
    window.treeView()->setCurrentIndex(file);
    dialogs.saveFile = QString::fromStdString(dir.File("one.xls"));
    window.saveSelected();
    EXPECT_FALSE(window.isWorking());
    EXPECT_EQ(dialogs.informed.size(), 2);
    EXPECT_FALSE(fs::exists(dir.File("one.xls")));
    EXPECT_TRUE(dialogs.summaries.empty());
}

TEST_F(MainWindowTest, StopEndsALoadAndTheWindowReturnsToIdle) {
    // A 1 GiB source without a file system is scanned by content from end to end.
    const std::string big = dir.File("big.img");
    ASSERT_EQ(test::RunCommand("truncate -s 1G " + big).exitStatus, 0);
    MainWindow window(&dialogs);
    QSignalSpy finished(&window, &MainWindow::workFinished);
    window.loadSource(big);
    ASSERT_TRUE(window.isWorking());
    EXPECT_FALSE(window.button(Command::Data)->isEnabled());
    EXPECT_FALSE(window.button(Command::Settings)->isEnabled());
    EXPECT_FALSE(window.button(Command::Save)->isEnabled());
    EXPECT_TRUE(window.button(Command::Stop)->isEnabled());
    // While the worker fills the categories the tree shows their titles only.
    EXPECT_TRUE(window.treeModel()->titlesOnly());
    EXPECT_EQ(window.treeModel()->rowCount(window.treeModel()->index(0, 0)), 0);
    QTest::qWait(200);
    window.stop();
    EXPECT_FALSE(window.button(Command::Stop)->isEnabled());
    ASSERT_TRUE(finished.count() > 0 || finished.wait(kWorkTimeoutMs));
    EXPECT_FALSE(window.isWorking());
    EXPECT_FALSE(ProgressState::Global().IsBusy());
    EXPECT_TRUE(window.button(Command::Data)->isEnabled());
    EXPECT_FALSE(window.button(Command::Stop)->isEnabled());
    EXPECT_FALSE(window.treeModel()->titlesOnly());
    EXPECT_TRUE(window.progressBar()->statusText().isEmpty());
}

TEST_F(MainWindowTest, ClosingDuringASaveAsksStopsAndWaits) {
    // Many workbooks, so that the save is still running when the window is closed.
    const Bytes book = Workbook("book.xls", 200, 6, 1, 4);
    test::MtoolsImage image(dir.File("many.img"));
    ASSERT_TRUE(image.Create(test::MtoolsImage::Format::Of(16, 32768, 4))) << image.LastOutput();
    for (int i = 0; i < 60; ++i) ASSERT_TRUE(image.WriteFile("/book" + std::to_string(i) + ".xls", book));
    const std::string out = dir.File("out");
    {
        MainWindow window(&dialogs);
        window.show();
        ASSERT_TRUE(RunAndWait(window, [&] { window.loadSource(image.Path()); }));
        dialogs.saveFolder = QString::fromStdString(out);
        window.treeView()->setCurrentIndex(window.treeModel()->index(0, 0));
        window.saveSelected();
        ASSERT_TRUE(window.isWorking());
        EXPECT_TRUE(window.close());
        EXPECT_FALSE(window.isWorking());
        EXPECT_FALSE(ProgressState::Global().IsBusy());
        ASSERT_EQ(dialogs.confirmed.size(), 1);
        EXPECT_EQ(dialogs.confirmed[0], Text(StringId::ConfirmExit));
        EXPECT_TRUE(dialogs.summaries.empty());  // no dialog once the window is closing
    }
    // Every file written is whole: the one being written when the stop came was finished.
    if (fs::exists(out + "/根目录"))
        for (const auto& entry : fs::directory_iterator(out + "/根目录")) ExpectSavedWhole(entry.path().string(), book);
}

TEST_F(MainWindowTest, TheContextMenuOffersWhatTheNodeAllows) {
    const std::string stick = MakeStick();
    MainWindow window(&dialogs);
    ASSERT_TRUE(RunAndWait(window, [&] { window.loadSource(stick); }));
    ResultTreeModel& model = *window.treeModel();
    const QModelIndex root = model.index(0, 0);
    const QModelIndex folder = Child(model, root, Q(u"财务"));
    const QModelIndex file = Child(model, root, Q(u"budget.xls"));
    struct Case {
        const char* what;
        QModelIndex index;
        bool save;
        bool fragmentScan;
    };
    const Case cases[] = {
        {"category with children", root, true, false},
        {"empty category", model.index(3, 0), false, false},
        {"folder", folder, true, false},
        {"file", file, true, true},
    };
    for (const Case& c : cases) {
        const MainWindow::MenuState state = window.menuStateFor(c.index);
        EXPECT_TRUE(state.offered) << c.what;
        EXPECT_EQ(state.save, c.save) << c.what;
        EXPECT_EQ(state.fragmentScan, c.fragmentScan) << c.what;
    }
    EXPECT_FALSE(window.menuStateFor({}).offered);
}

// A deleted workbook in two pieces around a live file: the fragment scan finds its continuation and
// the new folder is selected.
TEST_F(MainWindowTest, AFragmentScanFindsTheDeletedWorkbooksFolder) {
    const Bytes book = Workbook("book.xls", 700, 5, 2, 9);
    test::MtoolsImage image(dir.File("frag.img"));
    ASSERT_TRUE(image.Create(test::MtoolsImage::Format::Of(16, 16384, 4))) << image.LastOutput();
    ASSERT_TRUE(image.WriteFile("/hole.bin", test::PatternBytes(2048 * 16, 1)));
    ASSERT_TRUE(image.WriteFile("/live.bin", test::PatternBytes(2048 * 3, 2)));
    ASSERT_TRUE(image.DeleteFile("/hole.bin"));
    ASSERT_TRUE(image.CopyIn(dir.File("book.xls"), "/REPORT.XLS"));
    ASSERT_TRUE(image.DeleteFile("/REPORT.XLS"));

    MainWindow window(&dialogs);
    ASSERT_TRUE(RunAndWait(window, [&] { window.loadSource(image.Path()); }));
    ASSERT_TRUE(window.selectNodeById("0/0"));
    ASSERT_TRUE(RunAndWait(window, [&] { window.fragmentScanSelected(); }));
    EXPECT_TRUE(dialogs.informed.isEmpty()) << dialogs.informed.join("|").toStdString();

    ResultTreeModel& model = *window.treeModel();
    const QModelIndex category = model.index(3, 0);
    ASSERT_EQ(model.rowCount(category), 1);
    const QModelIndex folder = model.index(0, 0, category);
    EXPECT_EQ(folder.data().toString(), Q(u"_EPORT"));
    EXPECT_EQ(window.treeView()->currentIndex(), folder);
    EXPECT_TRUE(window.progressBar()->statusText().contains(Q(u"_EPORT")));
    const QModelIndex candidate = Child(model, folder, Q(u"_EPORT_1.xls"));
    ASSERT_TRUE(candidate.isValid()) << RowTexts(model, folder).join("|").toStdString();
    EXPECT_FALSE(window.menuStateFor(candidate).fragmentScan);  // a result is not scanned again

    // Saved, the candidate begins with the original workbook.
    window.treeView()->setCurrentIndex(candidate);
    dialogs.saveFile = QString::fromStdString(dir.File("rebuilt.xls"));
    ASSERT_TRUE(RunAndWait(window, [&] { window.saveSelected(); }));
    ExpectSavedWhole(dir.File("rebuilt.xls"), book);
}

// `tabulon-gui SOURCE --node ID`: the node named at start is selected and previewed once the load ends;
// an ID the source does not hold is said.
TEST_F(MainWindowTest, ANodeNamedAtStartIsSelectedAndPreviewed) {
    const std::string stick = MakeStick();
    {
        MainWindow window(&dialogs);
        QSignalSpy shown(window.previewPanel(), &PreviewPanel::workbookShown);
        window.selectAfterLoad("0/1");  // the root's folder comes first, then its files
        ASSERT_TRUE(RunAndWait(window, [&] { window.loadSource(stick); }));
        ASSERT_EQ(window.treeView()->currentIndex().data().toString(), QStringLiteral("budget.xls"));
        ASSERT_TRUE(shown.count() > 0 || shown.wait(kWorkTimeoutMs));
        const PreviewContent* content = window.previewPanel()->content();
        ASSERT_NE(content, nullptr);
        ASSERT_EQ(content->sheets.size(), 1u);
        EXPECT_GE(content->sheets[0].cells.size(), 40u * 6u);
        EXPECT_TRUE(window.previewPanel()->saveButton()->isEnabled());
        EXPECT_TRUE(dialogs.informed.isEmpty()) << dialogs.informed.join("|").toStdString();
    }
    ScanContext::Global().hasResults = false;
    MainWindow window(&dialogs);
    window.selectAfterLoad("0/9/9");
    ASSERT_TRUE(RunAndWait(window, [&] { window.loadSource(stick); }));
    ASSERT_EQ(dialogs.informed.size(), 1);
    EXPECT_EQ(dialogs.informed[0], Text(StringId::NodeNotFound, {QStringLiteral("0/9/9")}));
    EXPECT_EQ(window.previewPanel()->content(), nullptr);
}

// Without a file system the block size is asked before the scan starts; only the block size is taken
// from the answer, and a scan that finds nothing says why.
TEST_F(MainWindowTest, TheBlockSizeQuestionKeepsTheOtherSettings) {
    const Bytes book = Workbook("book.xls", 200, 5, 1, 5);
    Bytes disk(512 * 4096, 0);
    std::copy(book.begin(), book.begin() + 512 * 8, disk.begin() + 512 * 64);  // only its first 4 KiB
    const std::string bare = dir.File("bare.img");
    ASSERT_TRUE(test::WriteFileBytes(bare, disk));

    MainWindow window(&dialogs);
    ASSERT_TRUE(RunAndWait(window, [&] { window.loadSource(bare); }));
    ASSERT_TRUE(window.selectNodeById("2/0")) << "the content scan found no workbook start";
    SettingsValues answer = window.settings();
    answer.scan.blockSectors = 16;
    answer.scan.loadIntoMemory = !answer.scan.loadIntoMemory;
    answer.scan.scanByDirectory = !answer.scan.scanByDirectory;
    dialogs.settingsAnswer = answer;
    const SettingsValues before = window.settings();
    ASSERT_TRUE(RunAndWait(window, [&] { window.fragmentScanSelected(); }));
    ASSERT_EQ(dialogs.settingsShown.size(), 1u);
    EXPECT_EQ(dialogs.settingsShown[0].scan.blockSectors, 8);  // preselected
    EXPECT_EQ(window.settings().scan.blockSectors, 16);
    EXPECT_EQ(window.settings().scan.loadIntoMemory, before.scan.loadIntoMemory);
    EXPECT_EQ(window.settings().scan.scanByDirectory, before.scan.scanByDirectory);
    ASSERT_GE(dialogs.informed.size(), 2);
    EXPECT_EQ(dialogs.informed[0], Text(StringId::SetBlockSize));
    EXPECT_NE(dialogs.informed.back(), Text(StringId::SetBlockSize));  // the outcome is said
}

TEST_F(MainWindowTest, SettingsAreAppliedOnOkOnly) {
    MainWindow window(&dialogs);
    SettingsValues answer = window.settings();
    answer.scan.blockSectors = 32;
    answer.scan.loadIntoMemory = true;
    answer.codePage = "CP437";
    dialogs.settingsAnswer = answer;
    window.editSettings();
    EXPECT_EQ(window.settings().scan.blockSectors, 32);
    EXPECT_TRUE(ScanSettings::Global().loadIntoMemory);
    EXPECT_EQ(window.settings().codePage, "CP437");
    dialogs.settingsAnswer.reset();  // Cancel
    window.editSettings();
    EXPECT_EQ(window.settings().scan.blockSectors, 32);
    answer.codePage = "CP936";
    dialogs.settingsAnswer = answer;
    window.editSettings();
    EXPECT_EQ(window.settings().codePage, "CP936");
}

TEST_F(MainWindowTest, AnUnopenableSourceIsSaidAndKeepsThePreviousResults) {
    const std::string stick = MakeStick();
    MainWindow window(&dialogs);
    ASSERT_TRUE(RunAndWait(window, [&] { window.loadSource(stick); }));
    ScanContext::Global().hasResults = false;
    window.loadSource(dir.File("missing.img"));
    EXPECT_FALSE(window.isWorking());
    ASSERT_EQ(dialogs.informed.size(), 1);
    EXPECT_TRUE(dialogs.informed[0].startsWith(Text(StringId::SourceUnopenable, {QString::fromStdString(dir.File("missing.img"))})));
    EXPECT_EQ(ScanContext::Global().sourceName, stick);
    EXPECT_TRUE(Child(*window.treeModel(), window.treeModel()->index(0, 0), Q(u"budget.xls")).isValid());
}

}  // namespace
}  // namespace tabulon::gui
