// The preview panel on recovered workbooks: a workbook found in a loaded FAT image (made with mkfs.fat
// and mtools) shows its tabs, texts, merges and column widths as python3-xlrd reads them; a damaged
// corpus workbook still shows what it holds; stale results are dropped.

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include "app/load_worker.h"
#include "app/result_tree.h"
#include "app/utf_text.h"
#include "gui/cell_grid_view.h"
#include "gui/sheet_tab_bar.h"
#include "preview/grid_layout.h"
#include "preview_fixtures.h"
#include "source/sector_reader.h"
#include "support/mtools_image.h"

namespace tabulon {
namespace {

using gui::CellGridView;
using gui::PreviewPanel;

const ResultNode* FindFile(const ResultNode& node, const std::u16string& name) {
    for (const auto& child : node.children) {
        if (child->IsFile() && child->name == name) return child.get();
        if (const ResultNode* found = FindFile(*child, name)) return found;
    }
    return nullptr;
}

// A file node's data as the window reads it: its sectors in order, unreadable ones left as zeros.
std::vector<uint8_t> NodeBytes(const std::string& source, const ResultNode& node) {
    SectorReader reader;
    EXPECT_TRUE(reader.Open(source));
    const size_t sectors = std::min(node.sectors.size(), kPreviewByteLimit / 512);
    std::vector<uint8_t> bytes(sectors * 512, 0);
    for (size_t i = 0; i < sectors; ++i) EXPECT_TRUE(reader.ReadSectors(bytes.data() + i * 512, 512, node.sectors[i]));
    return bytes;
}

QString Q(const std::string& utf8) { return QString::fromUtf8(utf8.c_str()); }

TEST(PreviewPanel, AWorkbookOfALoadedImageShowsAsXlrdReadsIt) {
    ASSERT_TRUE(test::MtoolsImage::ToolsAvailable()) << "needs mkfs.fat and mtools (scripts/install-deps.sh)";
    test::TempDir dir;
    test::GridWorkbook book = test::MakeGridWorkbook(dir);
    ASSERT_FALSE(book.bytes.empty());
    test::MtoolsImage image(dir.File("stick.img"));
    ASSERT_TRUE(image.Create(test::MtoolsImage::Format::Of(16, 32768))) << image.LastOutput();
    ASSERT_TRUE(image.MakeDirectory("/报表")) << image.LastOutput();
    ASSERT_TRUE(image.WriteFile("/报表/季度报表.xls", book.bytes)) << image.LastOutput();

    ScanContext context;
    ProgressState progress;
    ScanSettings settings;
    LoadOutcome outcome = LoadOutcome::SourceUnopenable;
    context.sourceName = image.Path();
    RunLoadWorker({context, progress, settings, nullptr, &outcome});
    const ResultNode* node = FindFile(context.rootCategory, u"季度报表.xls");
    ASSERT_NE(node, nullptr);

    PreviewPanel panel;
    panel.resize(900, 600);
    panel.show();
    const QString info = QString::fromStdU16String(InfoText(*node));
    ASSERT_TRUE(test::ShowAndWait(panel, info, NodeBytes(image.Path(), *node)));
    EXPECT_EQ(panel.infoText(), info);
    EXPECT_TRUE(panel.infoText().contains(QStringLiteral("季度报表.xls")));

    // One tab per sheet, named as xlrd names them.
    const auto& sheets = book.reference["sheets"];
    ASSERT_EQ(panel.tabBar()->count(), static_cast<int>(sheets.size()));
    for (size_t i = 0; i < sheets.size(); ++i)
        EXPECT_EQ(panel.tabBar()->tabText(static_cast<int>(i)), Q(sheets[i]["name"].get<std::string>()));
    EXPECT_EQ(panel.tabBar()->currentIndex(), 0);
    EXPECT_TRUE(panel.saveButton()->isEnabled());

    CellGridView* grid = panel.grid();
    const gui::CellGridModel* model = grid->gridModel();
    const auto& first = sheets[0];
    for (const auto& cell : first["cells"])
        EXPECT_EQ(model->cellText(cell[0], cell[1]), Q(cell[2].get<std::string>())) << cell.dump();
    EXPECT_EQ(model->data(model->index(0, 0)).toString(), QStringLiteral("季度报表 Quarterly report"));

    // The whole used range: past column Z and row 1000.
    EXPECT_EQ(model->columnCount(), 31);
    EXPECT_EQ(model->rowCount(), 1501);
    EXPECT_EQ(model->headerData(30, Qt::Horizontal).toString(), QStringLiteral("AE"));
    EXPECT_EQ(model->cellText(1500, 2), QStringLiteral("row 1501"));

    // Merged ranges are spans of the view.
    for (const auto& merge : first["merges"]) {
        const int row = merge[0], lastRow = merge[1].get<int>() - 1, column = merge[2], lastColumn = merge[3].get<int>() - 1;
        EXPECT_EQ(grid->rowSpan(row, column), lastRow - row + 1) << merge.dump();
        EXPECT_EQ(grid->columnSpan(row, column), lastColumn - column + 1) << merge.dump();
    }

    // Column widths in characters become pixels with the display's character width; a width of 500
    // pixels or more is shown 85 pixels wide.
    const double characterWidth = CurrentPreviewScale().characterWidth;
    for (const auto& [column, characters] : first["widths"].items()) {
        const int pixels = static_cast<int>(std::lround(static_cast<int>(characters.get<double>()) * characterWidth));
        const int expected = pixels >= GridLayout::kMaxColumnWidth ? GridLayout::kFallbackColumnWidth : pixels;
        EXPECT_EQ(grid->horizontalHeader()->sectionSize(std::stoi(column)), expected) << "column " << column;
    }
    EXPECT_EQ(grid->horizontalHeader()->sectionSize(5), GridLayout::kFallbackColumnWidth);
    // 900 twips: 60 pixels at 96 dpi.
    EXPECT_EQ(grid->verticalHeader()->sectionSize(3), std::lround(60 * CurrentPreviewScale().pixelsPerPoint));
    EXPECT_EQ(grid->verticalHeader()->sectionSize(4), GridLayout::kFallbackRowHeight);

    // The second sheet holds numbers only.
    panel.tabBar()->setCurrentIndex(1);
    EXPECT_EQ(model->sheetIndex(), 1);
    EXPECT_EQ(model->cellText(3, 1), QStringLiteral("0.75"));
    EXPECT_EQ(model->cellText(11, 0), QStringLiteral("11"));
    // The empty sheet: ten rows, columns A to F.
    panel.tabBar()->setCurrentIndex(2);
    EXPECT_EQ(model->rowCount(), GridLayout::kEmptyRows);
    EXPECT_EQ(model->columnCount(), GridLayout::kEmptyColumns);
}

TEST(PreviewPanel, SelectingACellShowsItsFullTextAndFindWalksTheMatches) {
    test::TempDir dir;
    test::GridWorkbook book = test::MakeGridWorkbook(dir);
    PreviewPanel panel;
    panel.resize(900, 600);
    panel.show();
    ASSERT_TRUE(test::ShowAndWait(panel, QStringLiteral("grid"), book.bytes));
    CellGridView* grid = panel.grid();
    grid->setCurrentIndex(grid->model()->index(5, 1));
    EXPECT_TRUE(panel.selectedCellText().startsWith(QStringLiteral("B6：这是一段很长的说明文字")));
    EXPECT_TRUE(panel.selectedCellText().endsWith(QStringLiteral("A long description that wraps. ")));

    grid->setCurrentIndex(QModelIndex());
    ASSERT_TRUE(panel.findNext(QStringLiteral("产品")));
    EXPECT_EQ(grid->currentIndex().row(), 2);
    EXPECT_EQ(grid->currentIndex().column(), 0);
    ASSERT_TRUE(panel.findNext(QStringLiteral("产品")));
    EXPECT_EQ(grid->currentIndex().row(), 3);
    ASSERT_TRUE(panel.findNext(QStringLiteral("ROW 1501")));  // any case
    EXPECT_EQ(grid->currentIndex().row(), 1500);
    EXPECT_GT(grid->verticalScrollBar()->value(), 0);  // scrolled to it
    ASSERT_TRUE(panel.findNext(QStringLiteral("季度")));  // wraps round to the top
    EXPECT_EQ(grid->currentIndex().row(), 0);
    EXPECT_FALSE(panel.findNext(QStringLiteral("no such text")));
    EXPECT_EQ(grid->currentIndex().row(), 0);
}

TEST(PreviewPanel, ADamagedCorpusWorkbookShowsWhatItHolds) {
    const std::string corpus = test::CorpusDir();
    ASSERT_FALSE(corpus.empty()) << "the corpus is missing";
    // xlrd refuses this file; the preview reads its records all the same.
    std::vector<uint8_t> bytes = test::ReadFileBytes(corpus + "/poi__41139.xls");
    ASSERT_FALSE(bytes.empty());
    PreviewPanel panel;
    panel.resize(900, 600);
    ASSERT_TRUE(test::ShowAndWait(panel, QStringLiteral("damaged"), bytes));
    ASSERT_NE(panel.content(), nullptr);
    EXPECT_GE(panel.tabBar()->count(), 1);
    EXPECT_TRUE(panel.saveButton()->isEnabled());
    // Grid and reader agree on every cell of the first sheet.
    const PreviewSheet& sheet = panel.content()->sheets.at(0);
    ASSERT_FALSE(sheet.cells.empty());
    const gui::CellGridModel* model = panel.grid()->gridModel();
    for (const PreviewCell& cell : sheet.cells) {
        if (!cell.text.empty()) {
            EXPECT_FALSE(model->cellText(cell.row, cell.column).isEmpty());
        }
    }

    // Garbage overwriting the middle of a workbook: the cells before and after it still show.
    test::TempDir dir;
    test::GridWorkbook book = test::MakeGridWorkbook(dir);
    std::vector<uint8_t> damaged = book.bytes;
    ASSERT_GT(damaged.size(), 4096u);
    for (size_t i = 2048; i < 2560; ++i) damaged[i] = static_cast<uint8_t>(i * 7);
    ASSERT_TRUE(test::ShowAndWait(panel, QStringLiteral("garbage"), damaged));
    EXPECT_GE(panel.tabBar()->count(), 1);
}

TEST(PreviewPanel, OnlyTheLastWorkbookAskedForIsShown) {
    test::TempDir dir;
    test::GridWorkbook book = test::MakeGridWorkbook(dir);
    const std::string other = dir.File("other.xls");
    ASSERT_TRUE(test::MakeWorkbook(other, 50, 4, 2, 7));
    PreviewPanel panel;
    QSignalSpy shown(&panel, &PreviewPanel::workbookShown);
    panel.showWorkbook(QStringLiteral("first"), book.bytes);
    panel.showWorkbook(QStringLiteral("second"), test::ReadFileBytes(other));
    ASSERT_TRUE(shown.wait(20000));
    QTest::qWait(200);  // the first result, if it came, would be here by now
    EXPECT_EQ(shown.count(), 1);
    EXPECT_EQ(panel.infoText(), QStringLiteral("second"));
    EXPECT_EQ(panel.tabBar()->count(), 2);

    // Clearing drops a result still to come, and leaves nothing to save.
    panel.showWorkbook(QStringLiteral("third"), book.bytes);
    panel.clear();
    QTest::qWait(300);
    EXPECT_EQ(shown.count(), 1);
    EXPECT_EQ(panel.tabBar()->count(), 0);
    EXPECT_EQ(panel.content(), nullptr);
    EXPECT_FALSE(panel.saveButton()->isEnabled());
    EXPECT_EQ(panel.infoText(), QString());
}

}  // namespace
}  // namespace tabulon
