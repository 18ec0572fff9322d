// The dialogs around the main window, and screenshots of each for a person to look at.

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QSignalSpy>
#include <QTreeView>

#include <gtest/gtest.h>

#include "app/strings.h"
#include "gui/data_dialog.h"
#include "gui/help_dialog.h"
#include "gui/main_window.h"
#include "gui/preview_panel.h"
#include "gui/result_tree_model.h"
#include "gui/save_folder_dialog.h"
#include "gui/save_summary_dialog.h"
#include "gui/settings_dialog.h"
#include "gui/about_dialog.h"
#include "gui/ui_text.h"
#include "scripted_dialogs.h"
#include "support/mtools_image.h"
#include "support/test_environment.h"

namespace tabulon::gui {
namespace {

// Searches every descendant push button of `parent` and returns the first whose text matches
// exactly, or null when there is none; callers that click the result straight away rely on the
// button existing.
QPushButton* ButtonWithText(QWidget& parent, const QString& text) {
    for (QPushButton* button : parent.findChildren<QPushButton*>())
        if (button->text() == text) return button;
    return nullptr;
}

class DataDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A zero-filled image of 512 * 2048 bytes, so the stick source names a file that really
        // opens.
        ASSERT_TRUE(test::WriteFileBytes(stick, std::vector<uint8_t>(512 * 2048, 0)));
        found.sources.push_back({DiscoveredSource::Kind::Volume, stick, stick, "FAT32", "PHOTOS", 2048,
                                 SourceLabel(stick, "PHOTOS", 2048)});
        // The disk source points at "/dev/gone", which the first test relies on failing to open,
        // so accepting it is refused with a warning.
        found.sources.push_back({DiscoveredSource::Kind::Disk, "HD7", "/dev/gone", "", "", 4096, SourceLabel("HD7", "", 4096)});
    }
    test::TempDir dir;
    std::string stick = dir.File("stick.img");
    DiscoveryResult found;
};

TEST_F(DataDialogTest, OkIsEnabledForASourceAndAcceptsOnlyOneThatOpens) {
    DataDialog dialog(found);
    QStringList warnings;
    dialog.setWarning([&](const QString& text) { warnings << text; });
    QPushButton* ok = ButtonWithText(dialog, Text(StringId::ConfirmButton));
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(dialog.localSourceCount(), 2);
    EXPECT_FALSE(ok->isEnabled());  // the group is selected

    ASSERT_TRUE(dialog.selectSource("HD7"));
    EXPECT_TRUE(ok->isEnabled());
    dialog.accept();  // the disk went away since the list was made
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_EQ(warnings[0], Text(StringId::SetDataSource));

    ASSERT_TRUE(dialog.selectSource(stick));
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.chosenSource(), stick);
}

TEST_F(DataDialogTest, AnImageIsAddedOnlyWhenItOpensAndHoldsData) {
    // An empty discovery result, so only images added through the dialog can ever be listed.
    DataDialog dialog(DiscoveryResult {});
    EXPECT_EQ(dialog.localSourceCount(), 0);
    const std::string empty = dir.File("empty.img");
    ASSERT_TRUE(test::WriteFileBytes(empty, {}));
    // A missing file, a zero-byte file and a folder are each refused, and none of them is added.
    EXPECT_FALSE(dialog.addImage(QString::fromStdString(dir.File("missing.img"))));
    EXPECT_FALSE(dialog.addImage(QString::fromStdString(empty)));
    EXPECT_FALSE(dialog.addImage(QString::fromStdString(dir.Path())));  // a folder
    // Stands in for the file chooser, so the click below adds `stick` without user input.
    dialog.setImageChooser([&] { return QString::fromStdString(stick); });
    ButtonWithText(dialog, Text(StringId::OpenImageButton))->click();
    EXPECT_TRUE(ButtonWithText(dialog, Text(StringId::ConfirmButton))->isEnabled());  // the new image is selected
    dialog.accept();
    EXPECT_EQ(dialog.chosenSource(), stick);
}

TEST(SettingsDialogTest, OnlyTheOfferedBlockSizesCanBeSelected) {
    // Each pair is the block size handed to the dialog and the size read back. 0, 8 and 64 come
    // back unchanged, while 1 and 128 come back as 0; for example, {1, 0} shows 1 and expects
    // `out.scan.blockSectors` to be 0.
    const std::pair<int, int> cases[] = {{0, 0}, {8, 8}, {64, 64}, {1, 0}, {128, 0}};
    for (const auto& [shown, onOk] : cases) {
        SettingsValues values;
        values.scan.blockSectors = shown;
        values.scan.loadIntoMemory = true;
        values.scan.scanByDirectory = false;
        values.codePage = "CP950";
        SettingsDialog dialog(values);
        // Read without showing or accepting the dialog, so every field set above must survive the
        // round trip unchanged.
        const SettingsValues out = dialog.values();
        EXPECT_EQ(out.scan.blockSectors, onOk) << shown;
        EXPECT_TRUE(out.scan.loadIntoMemory);
        EXPECT_FALSE(out.scan.scanByDirectory);
        EXPECT_EQ(out.codePage, "CP950");
    }
}

TEST(SaveSummaryTest, NamesEveryFileNotSavedWholeWithItsReason) {
    SaveSummary summary;
    summary.target = QStringLiteral("/media/backup");
    summary.report.filesWritten = 7;
    // Two problems with different reasons; the text must pair each path with its own reason after
    // the " — " separator.
    summary.report.problems.push_back({"/media/backup/根目录/a.xls", SaveResult::Incomplete});
    summary.report.problems.push_back({"/media/backup/根目录/b.xls", SaveResult::NotCreated});
    const QString text = SaveSummaryText(summary);
    // The text opens with the written count and the target, here "7" and "/media/backup".
    EXPECT_TRUE(text.startsWith(Text(StringId::SavedCount, {QStringLiteral("7"), summary.target})));
    EXPECT_TRUE(text.contains(QString::fromUtf8("/media/backup/根目录/a.xls  —  ") + Text(StringId::SaveIncomplete)));
    EXPECT_TRUE(text.contains(QString::fromUtf8("/media/backup/根目录/b.xls  —  ") + Text(StringId::SaveNotCreated)));
}

// Screenshots of the window and the dialogs in both languages, written under /tmp/tabulon-screens
// (the English ones with "-en") for a person to look at; nothing is compared pixel by pixel.
class Screenshots : public ::testing::TestWithParam<const char*> {
protected:
    // Restores the language recorded when the fixture was built, so the parameter's language does
    // not leak into later tests.
    void TearDown() override { SelectLanguage(before_); }

private:
    std::string before_ {CurrentLanguage()};
};

INSTANTIATE_TEST_SUITE_P(Languages, Screenshots, ::testing::Values("zh", "en"));

TEST_P(Screenshots, WindowAndDialogs) {
    ASSERT_TRUE(test::MtoolsImage::ToolsAvailable());
    ASSERT_TRUE(SelectLanguage(GetParam()));
    // Empty when the chosen language is "zh", otherwise "-" plus the parameter, giving names such
    // as "main-window-en.png".
    const QString suffix = CurrentLanguage() == "zh" ? QString() : QStringLiteral("-") + QLatin1String(GetParam());
    const QString folder = QStringLiteral("/tmp/tabulon-screens");
    ASSERT_TRUE(QDir().mkpath(folder));
    auto save = [&](QWidget& widget, const char* name) {
        widget.show();
        QApplication::processEvents();
        const QPixmap shot = widget.grab();
        EXPECT_FALSE(shot.isNull()) << name;
        EXPECT_TRUE(shot.save(folder + QLatin1Char('/') + QLatin1String(name) + suffix + QStringLiteral(".png"))) << name;
    };

    test::TempDir dir;
    test::MtoolsImage image(dir.File("stick.img"));
    ASSERT_TRUE(image.Create(test::MtoolsImage::Format::Of(16, 16384, 4)));
    ASSERT_TRUE(test::MakeWorkbook(dir.File("a.xls"), 50, 5));
    ASSERT_TRUE(image.CopyIn(dir.File("a.xls"), "/季度报表.xls"));
    ASSERT_TRUE(image.MakeDirectory("/财务"));
    ASSERT_TRUE(image.CopyIn(dir.File("a.xls"), "/财务/预算.xls"));
    // Copied in and then deleted, so the folder holds a deleted entry for the tree to show.
    ASSERT_TRUE(image.CopyIn(dir.File("a.xls"), "/财务/删除的.xls"));
    ASSERT_TRUE(image.DeleteFile("/财务/删除的.xls"));
    // Answers the window's questions in place of real dialogs, so nothing waits for a person.
    ScriptedDialogs dialogs;
    {
        // Scoped so the window is destroyed before the stand-alone dialogs are built and captured.
        MainWindow window(&dialogs);
        QSignalSpy finished(&window, &MainWindow::workFinished);
        window.loadSource(image.Path());
        ASSERT_TRUE(finished.wait(60000));
        // The categories are named in the language chosen, whatever it was when the tree was made.
        EXPECT_EQ(window.treeModel()->index(0, 0).data().toString(),
                  CurrentLanguage() == "zh" ? QString::fromUtf16(u"根目录") : QStringLiteral("Root folder"));
        window.treeView()->expandAll();
        // The cells come from a parse off the window's thread: the picture waits until they are shown.
        QSignalSpy shown(window.previewPanel(), &PreviewPanel::workbookShown);
        // "0/1" is the root's second child: its folder comes first, so this is the workbook at the
        // root.
        window.selectNodeById("0/1");
        // Checking the count first covers a signal that arrived before the wait began.
        ASSERT_TRUE(shown.count() > 0 || shown.wait(60000));
        ASSERT_NE(window.previewPanel()->content(), nullptr);
        EXPECT_FALSE(window.previewPanel()->content()->sheets.empty());
        save(window, "main-window");
        // Clears the unsaved-results state that the load set, so the window torn down at the end
        // of this scope, and later tests, start without it.
        ScanContext::Global().hasResults = false;
    }

    DiscoveryResult found;
    // The volume and the disk are built only for the picture; nothing here opens them.
    found.sources.push_back({DiscoveredSource::Kind::Volume, "/dev/sdb1", "/dev/sdb1", "FAT32", "PHOTOS", 15728640,
                             SourceLabel("/dev/sdb1", "PHOTOS", 15728640)});
    found.sources.push_back({DiscoveredSource::Kind::Disk, "HD1", "/dev/sdb", "", "", 15730688, SourceLabel("HD1", "", 15730688)});
    found.refused = 2;
    DataDialog data(found);
    // Adds the image made above as a further source, so the dialog shows a selected image beside
    // the discovered ones.
    data.addImage(QString::fromStdString(image.Path()));
    save(data, "data-dialog");

    SettingsValues values;
    // 8 is one of the sizes the dialog offers, so it appears selected in the screenshot.
    values.scan.blockSectors = 8;
    SettingsDialog settings(values);
    save(settings, "settings-dialog");
    HelpDialog help;
    save(help, "help-dialog");
    AboutDialog about;
    save(about, "about-dialog");
    SaveFolderDialog folderDialog;
    save(folderDialog, "save-folder-dialog");

    SaveSummary summary;
    summary.target = QStringLiteral("/media/backup");
    summary.report.filesWritten = 12;
    // One incomplete file, so the summary shows a problem line below the written count.
    summary.report.problems.push_back({"/media/backup/根目录/财务/删除的.xls", SaveResult::Incomplete});
    SaveSummaryDialog summaryDialog(summary);
    save(summaryDialog, "save-summary");
}

}  // namespace
}  // namespace tabulon::gui
