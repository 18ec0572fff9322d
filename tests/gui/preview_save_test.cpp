// "保存预览": the save dialog's answers (injected), the ".xls" rule before the replacement question,
// the messages for nothing to export and for a failed write, and the saved workbook read back with
// python3-xlrd.

#include <gtest/gtest.h>

#include <QFile>
#include <QPushButton>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "app/strings.h"
#include "gui/save_preview_command.h"
#include "gui/sheet_tab_bar.h"
#include "preview_fixtures.h"

namespace tabulon {
namespace {

using gui::PreviewPanel;
using gui::SavePreviewOutcome;

// Answers the dialogs as a test says and records what they were asked.
struct ScriptedDialogs {
    // An empty answer stands for a cancelled dialog: XlsIsAppendedBeforeTheReplacementQuestion
    // clears it and expects Cancelled with no message.
    QString path;          // the save dialog's answer
    bool replace = false;  // the answer to the replacement question
    QString offeredName, offeredFilter;
    QStringList questions, messages;

    // Each callback captures this and reads the fields when it is called. A test can therefore
    // change path or replace after setSaveDialogs, and the next save sees the new answer. The
    // object must stay alive while the panel can still call the callbacks.
    gui::SavePreviewDialogs Dialogs() {
        gui::SavePreviewDialogs dialogs;
        // Keeps the suggested name and filter so that a test can check them afterwards. If they
        // are still empty after a save, the save dialog was never asked.
        dialogs.askPath = [this](QWidget*, const QString& name, const QString& filter) {
            offeredName = name;
            offeredFilter = filter;
            return path;
        };
        // Each question is appended, so the list's size counts how often the replacement question
        // came up across several saves.
        dialogs.confirm = [this](QWidget*, const QString& question) {
            questions << question;
            return replace;
        };
        // Messages pile up across calls. SavePreviewNothing relies on this when it expects two
        // messages from two NothingToExport saves.
        dialogs.tell = [this](QWidget*, const QString& message) { messages << message; };
        return dialogs;
    }
};

// Turns the string resource into a QString so that it compares directly with the text the panel
// told.
QString Text(int id) { return QString::fromStdU16String(std::u16string(LoadString(id))); }

// The saved workbook as python3-xlrd reads it: per sheet "name" then "row,column=text" lines.
std::string ReadBackWithXlrd(const std::string& path) {
    // Prints each sheet's name and then, in row-major order, only the non-empty cells. The
    // expected text must therefore list only the cells the preview holds, sorted by row and then
    // by column.
    const std::string script =
        "import sys, xlrd\n"
        "b = xlrd.open_workbook(sys.argv[1])\n"
        "for s in b.sheets():\n"
        "    print(s.name)\n"
        "    for r in range(s.nrows):\n"
        "        for c in range(s.ncols):\n"
        "            v = s.cell_value(r, c)\n"
        "            if v != '': print('%d,%d=%s' % (r, c, v))\n";
    test::TempDir dir;
    std::ofstream(dir.File("read.py")) << script;
    // Both paths are shell-quoted, so paths with spaces reach python3 as single arguments.
    test::CommandResult result =
        test::RunCommand("/usr/bin/python3 " + test::ShellQuote(dir.File("read.py")) + " " + test::ShellQuote(path));
    // This is EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns
    // a value. On a failure, the output is still returned and shown by the caller's comparison.
    EXPECT_EQ(result.exitStatus, 0) << result.output;
    return result.output;
}

class SavePreviewTest : public ::testing::Test {
protected:
    // SetUp uses ASSERT, so a workbook that fails to show stops each test before it clicks or
    // saves.
    void SetUp() override {
        book = test::MakeGridWorkbook(dir);
        // The name line holds a slash. TheSavedWorkbookHoldsWhatThePreviewShows expects the slash
        // to come back as "_" in the offered name.
        ASSERT_TRUE(test::ShowAndWait(panel, QStringLiteral("名称： 季度/报表.xls\n长度： 6K"), book.bytes));
        panel.setSaveDialogs(answers.Dialogs());
    }
    test::TempDir dir;
    test::GridWorkbook book;
    PreviewPanel panel;
    ScriptedDialogs answers;
};

TEST_F(SavePreviewTest, TheSavedWorkbookHoldsWhatThePreviewShows) {
    answers.path = QString::fromStdString(dir.File("saved"));  // no extension typed
    ASSERT_TRUE(panel.saveButton()->isEnabled());
    panel.saveButton()->click();
    // The previewed file's name made safe; the filter of workbooks.
    EXPECT_EQ(answers.offeredName, QStringLiteral("季度_报表.xls"));
    EXPECT_EQ(answers.offeredFilter, QStringLiteral("Excel Files (*.xls)"));
    EXPECT_TRUE(answers.messages.isEmpty()) << answers.messages.join(QLatin1Char('\n')).toStdString();
    // The answer had no extension, so ".xls" is appended: "saved" becomes "saved.xls".
    const std::string saved = dir.File("saved.xls");
    ASSERT_TRUE(std::filesystem::exists(saved));

    std::string expected;
    // The expected text is built from the preview's own cells, not from the reference's cells. The
    // test thus checks that the file matches what the panel shows.
    for (const auto& sheet : book.reference["sheets"]) {
        expected += sheet["name"].get<std::string>() + "\n";
        // Texts and the numbers as the preview shows them, in reading order.
        const PreviewSheet* shown = nullptr;
        // No break: if two sheets share a name, the last one matches.
        for (const PreviewSheet& candidate : panel.content()->sheets)
            if (QString::fromStdU16String(candidate.name).toStdString() == sheet["name"].get<std::string>()) shown = &candidate;
        ASSERT_NE(shown, nullptr);
        // The map orders cells by (row, column), which is the order xlrd's nested loops print. A
        // duplicate position keeps the last cell's text.
        std::map<std::pair<int, int>, std::string> cells;
        for (const PreviewCell& cell : shown->cells)
            cells[{cell.row, cell.column}] = QString::fromStdU16String(cell.text).toStdString();
        for (const auto& [place, text] : cells) expected += std::to_string(place.first) + "," + std::to_string(place.second) + "=" + text + "\n";
    }
    EXPECT_EQ(ReadBackWithXlrd(saved), expected);
}

TEST_F(SavePreviewTest, XlsIsAppendedBeforeTheReplacementQuestion) {
    const std::string target = dir.File("report.xls");
    // The existing target holds four known bytes so that a declined replacement can be seen to
    // leave it untouched.
    ASSERT_TRUE(test::WriteFileBytes(target, {'k', 'e', 'e', 'p'}));
    answers.path = QString::fromStdString(dir.File("report"));
    answers.replace = false;
    EXPECT_EQ(panel.savePreview(), SavePreviewOutcome::NotReplaced);
    ASSERT_EQ(answers.questions.size(), 1);
    // The question names "report.xls" although the answer was "report". The extension is therefore
    // added before the existence check, and that check is what raised the question.
    EXPECT_TRUE(answers.questions[0].contains(QStringLiteral("report.xls")));
    EXPECT_EQ(test::ReadFileBytes(target), std::vector<uint8_t>({'k', 'e', 'e', 'p'}));
    EXPECT_FALSE(std::filesystem::exists(dir.File("report.xls.xls")));

    answers.replace = true;
    EXPECT_EQ(panel.savePreview(), SavePreviewOutcome::Saved);
    EXPECT_EQ(answers.questions.size(), 2);
    // More than 512 bytes means a workbook replaced the four kept bytes.
    EXPECT_GT(test::ReadFileBytes(target).size(), 512u);

    // The extension check ignores case: "other.XLS" keeps its name and gets no second ".xls".
    answers.path = QString::fromStdString(dir.File("other.XLS"));  // already has the extension
    EXPECT_EQ(panel.savePreview(), SavePreviewOutcome::Saved);
    // The file did not exist, so there is no new question and the count stays at 2.
    EXPECT_EQ(answers.questions.size(), 2);  // a new file: nothing to replace
    EXPECT_GT(test::ReadFileBytes(dir.File("other.XLS")).size(), 512u);
    EXPECT_FALSE(std::filesystem::exists(dir.File("other.XLS.xls")));

    answers.path.clear();  // cancelled
    EXPECT_EQ(panel.savePreview(), SavePreviewOutcome::Cancelled);
    EXPECT_TRUE(answers.messages.isEmpty());
}

TEST_F(SavePreviewTest, AFailedWriteIsSaid) {
    // The folder does not exist, so the write fails. The message's second line is
    // strerror(ENOENT).
    answers.path = QString::fromStdString(dir.File("no such folder/out.xls"));
    EXPECT_EQ(panel.savePreview(), SavePreviewOutcome::Failed);
    ASSERT_EQ(answers.messages.size(), 1);
    // The text, then the system's reason on a line of its own.
    EXPECT_EQ(answers.messages[0], QStringLiteral("保存预览过程中出现错误！\n") + QString::fromLocal8Bit(std::strerror(ENOENT)));
}

TEST(SavePreviewNothing, AWorkbookWithoutTextSaysThereIsNothingToExport) {
    PreviewPanel panel;
    ScriptedDialogs answers;
    panel.setSaveDialogs(answers.Dialogs());
    // Nothing shown yet.
    EXPECT_FALSE(panel.saveButton()->isEnabled());
    // Calling savePreview directly with nothing shown still returns NothingToExport and tells the
    // user. That is the first of the two messages counted below.
    EXPECT_EQ(panel.savePreview(), SavePreviewOutcome::NothingToExport);
    // A workbook with a sheet but no cells.
    test::TempDir dir;
    const std::string path = dir.File("empty.xls");
    // xlwt writes a workbook with one sheet named Only and no cells.
    ASSERT_EQ(test::RunCommand("/usr/bin/python3 -c \"import xlwt, sys; b = xlwt.Workbook(); b.add_sheet('Only'); "
                               "b.save(sys.argv[1])\" " + test::ShellQuote(path)).exitStatus, 0);
    ASSERT_TRUE(test::ShowAndWait(panel, QStringLiteral("empty"), test::ReadFileBytes(path)));
    // The sheet gets a tab, but saving stays disabled because it has no cells.
    EXPECT_EQ(panel.tabBar()->count(), 1);
    EXPECT_FALSE(panel.saveButton()->isEnabled());
    EXPECT_EQ(panel.savePreview(), SavePreviewOutcome::NothingToExport);
    ASSERT_EQ(answers.messages.size(), 2);
    EXPECT_EQ(answers.messages[1], Text(StringId::NothingToExport));
    // The save dialog was never asked, because the empty offered name was never set.
    EXPECT_TRUE(answers.offeredName.isEmpty());  // no dialog was shown
}

TEST(SavePreviewName, TheInitialNameIsTheFilesNameMadeSafe) {
    // ".." gets a "_" prefix and then ".xls", giving "_...xls". "a/b" becomes "a_b" plus ".xls".
    // Text after the length is ignored. An upper-case ".XLS" is kept as it is. Empty or
    // unrecognised info falls back to "preview.xls".
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("名称： budget.xls\n长度： 2K"), QStringLiteral("budget.xls")},
        {QStringLiteral("名称： ..\n长度： 2K"), QStringLiteral("_...xls")},
        {QStringLiteral("名称： a/b\n长度： 2K  创建时间：2007-03-05 09:41:07"), QStringLiteral("a_b.xls")},
        {QStringLiteral("名称： FILE 12.XLS\n长度： 1M"), QStringLiteral("FILE 12.XLS")},
        {QString(), QStringLiteral("preview.xls")},
        {QStringLiteral("something else"), QStringLiteral("preview.xls")},
    };
    for (const auto& [info, expected] : cases) EXPECT_EQ(gui::InitialSaveName(info), expected) << info.toStdString();
}

}  // namespace
}  // namespace tabulon
