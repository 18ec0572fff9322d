// The cell grid as a user drives it: merges whose anchor is scrolled away, wheel and keys, zoom,
// copying cells, and a workbook of numbers only.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include "../preview/biff_test_stream.h"
#include "gui/cell_grid_view.h"
#include "gui/sheet_tab_bar.h"
#include "preview/grid_layout.h"
#include "preview_fixtures.h"

namespace tabulon {
namespace {

using gui::CellGridView;
using gui::PreviewPanel;

// Each test writes the grid workbook into its own temporary directory, shows it in a 900 by 600
// panel and keeps the panel's grid view, so every test starts from row 0 with nothing scrolled.
class GridTest : public ::testing::Test {
protected:
    void SetUp() override {
        book = test::MakeGridWorkbook(dir);
        ASSERT_FALSE(book.bytes.empty());
        panel.resize(900, 600);
        panel.show();
        // The window must be exposed before the workbook is shown, because the position,
        // visualRect and mouse-click checks need real viewport geometry.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
        ASSERT_TRUE(test::ShowAndWait(panel, QStringLiteral("grid"), book.bytes));
        // This is taken only after workbookShown has fired, so it is the view that holds this
        // workbook.
        grid = panel.grid();
    }

    // Sends a wheel event straight to the viewport at (100, 100) with no pixel delta, so only the
    // angle delta counts; 120 is one notch. Pass Qt::ControlModifier to zoom instead of scroll.
    void Wheel(QPoint angle, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        const QPointF at(100, 100);
        QWheelEvent event(at, grid->viewport()->mapToGlobal(at), QPoint(), angle, Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(grid->viewport(), &event);
    }

    test::TempDir dir;
    test::GridWorkbook book;
    PreviewPanel panel;
    CellGridView* grid = nullptr;
};

TEST_F(GridTest, AMergeWhoseAnchorIsScrolledAwayIsStillDrawnAndSelectedWhole) {
    // Rows 31 to 71, columns A and B form one merge; scroll its first rows out of view.
    const int anchorRow = 30;
    // The row's viewport position plus the scroll value gives its absolute offset. Adding 5 * 24
    // scrolls about five rows past the anchor, so the anchor's top lies above the viewport, which
    // the next line checks.
    const int pastAnchor = grid->rowViewportPosition(anchorRow) + grid->verticalScrollBar()->value() + 5 * 24;
    grid->verticalScrollBar()->setValue(pastAnchor);
    ASSERT_LT(grid->rowViewportPosition(anchorRow), 0);
    // The anchor index still reports the rectangle of the whole span, not just its own row.
    const QRect merge = grid->visualRect(grid->model()->index(anchorRow, 0));
    EXPECT_TRUE(merge.intersects(grid->viewport()->rect()));  // painted over the visible cells
    EXPECT_NEAR(merge.width(), grid->columnWidth(0) + grid->columnWidth(1), 1);  // less the grid line

    // This point is in column B, 10 pixels below the viewport top, so it falls in a covered row
    // rather than the anchor row; indexAt must still map it to the anchor.
    const QPoint inside(grid->columnViewportPosition(1) + 5, 10);
    EXPECT_EQ(grid->indexAt(inside), grid->model()->index(anchorRow, 0));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, inside);
    EXPECT_EQ(grid->currentIndex(), grid->model()->index(anchorRow, 0));
    const QModelIndexList selected = grid->selectionModel()->selectedIndexes();
    // Rows 30 to 70 are 41 rows, and two columns make 82 indexes, so the click selected the whole
    // merge.
    EXPECT_EQ(selected.size(), 41 * 2);
    EXPECT_TRUE(panel.selectedCellText().endsWith(QStringLiteral("a tall merge")));
}

TEST_F(GridTest, WheelNotchesAndTouchpadStepsScrollByLines) {
    QScrollBar* vertical = grid->verticalScrollBar();
    QScrollBar* horizontal = grid->horizontalScrollBar();
    ASSERT_EQ(vertical->value(), 0);
    Wheel(QPoint(0, -120));  // one notch towards the user
    // A negative vertical angle scrolls down. -120 is one notch, which is one line.
    EXPECT_EQ(vertical->value(), GridLayout::kVerticalLinePixels);
    Wheel(QPoint(0, -360));
    // -360 is three notches: 1 + 3 = 4 lines.
    EXPECT_EQ(vertical->value(), 4 * GridLayout::kVerticalLinePixels);
    Wheel(QPoint(0, 120));
    EXPECT_EQ(vertical->value(), 3 * GridLayout::kVerticalLinePixels);
    // A touchpad's small steps add up to a line.
    for (int i = 0; i < 3; ++i) Wheel(QPoint(0, -40));
    EXPECT_EQ(vertical->value(), 4 * GridLayout::kVerticalLinePixels);
    // -100 is less than a notch, so nothing moves, but it is kept; the next -20 brings it to 120
    // and scrolls a fifth line.
    Wheel(QPoint(0, -100));
    EXPECT_EQ(vertical->value(), 4 * GridLayout::kVerticalLinePixels);
    Wheel(QPoint(0, -20));
    EXPECT_EQ(vertical->value(), 5 * GridLayout::kVerticalLinePixels);
    // -240 horizontally is two notches, each kHorizontalLinePixels.
    Wheel(QPoint(-240, 0));
    EXPECT_EQ(horizontal->value(), 2 * GridLayout::kHorizontalLinePixels);
    // Never past the ends.
    Wheel(QPoint(0, 120 * 100));
    EXPECT_EQ(vertical->value(), 0);
    // The scroll bar's own arrows step by a line too.
    vertical->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(vertical->value(), GridLayout::kVerticalLinePixels);
    // Resetting first makes the single step start from a known value.
    horizontal->setValue(0);
    horizontal->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(horizontal->value(), GridLayout::kHorizontalLinePixels);
}

TEST_F(GridTest, KeysMoveTheSelectionAndScroll) {
    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(2, 0));
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(grid->currentIndex().row(), 3);
    QTest::keyClick(grid, Qt::Key_Right);
    EXPECT_EQ(grid->currentIndex().column(), 1);
    // Ctrl+End goes to row 1500, the last row of the used range, and scrolls the view to it.
    QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(grid->currentIndex().row(), 1500);
    EXPECT_GT(grid->verticalScrollBar()->value(), 0);
    // Page Up moves up a page; its size depends on the window, so only the direction is checked.
    QTest::keyClick(grid, Qt::Key_PageUp);
    EXPECT_LT(grid->currentIndex().row(), 1500);
    QTest::keyClick(grid, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(grid->currentIndex(), grid->model()->index(0, 0));
    EXPECT_EQ(grid->verticalScrollBar()->value(), 0);
}

TEST_F(GridTest, CtrlWheelZoomsFontsAndSizes) {
    const int width = grid->horizontalHeader()->sectionSize(1);
    const int fontPixels = grid->model()->data(grid->model()->index(0, 0), Qt::FontRole).value<QFont>().pixelSize();
    ASSERT_GT(fontPixels, 0);
    // +240 with Ctrl is two zoom steps. 1.21 is 1.1 squared, so each notch multiplies by 1.1; a
    // width of 100 would become lround(121.0) = 121.
    Wheel(QPoint(0, 240), Qt::ControlModifier);
    EXPECT_NEAR(grid->zoom(), 1.21, 1e-9);
    EXPECT_EQ(grid->horizontalHeader()->sectionSize(1), std::lround(width * 1.21));
    EXPECT_GT(grid->model()->data(grid->model()->index(0, 0), Qt::FontRole).value<QFont>().pixelSize(), fontPixels);
    EXPECT_EQ(grid->verticalScrollBar()->value(), 0);  // zooming does not scroll
    // Ctrl+0 returns to exactly 1.0 and the original section sizes.
    QTest::keyClick(grid, Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(grid->zoom(), 1.0);
    EXPECT_EQ(grid->horizontalHeader()->sectionSize(1), width);
}

TEST_F(GridTest, CtrlCCopiesTheSelectedCellsAsTabSeparatedText) {
    grid->setFocus();
    // A2:C4 (the merged title's second row, the header row and the first product).
    grid->selectionModel()->select(QItemSelection(grid->model()->index(2, 0), grid->model()->index(3, 2)),
                                   QItemSelectionModel::ClearAndSelect);
    // Clearing first means stale clipboard text cannot pass the check.
    QApplication::clipboard()->clear();
    QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
    // Cells are joined by tabs and every row ends in a newline. The middle cell of row 4 is read
    // from the model, because its text is not fixed here.
    const QString expected = QStringLiteral("产品\t说明 Description\t数量\n产品 1\t") +
                             grid->gridModel()->cellText(3, 1) + QStringLiteral("\t37.5\n");
    EXPECT_EQ(QApplication::clipboard()->text(), expected);

    // Two separate cells: their bounding rectangle, with the places between them empty.
    grid->selectionModel()->select(grid->model()->index(0, 0), QItemSelectionModel::ClearAndSelect);
    grid->selectionModel()->select(grid->model()->index(2, 2), QItemSelectionModel::Select);
    QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("季度报表 Quarterly report\t\t\n\t\t\n\t\t数量\n"));
}

// A text holding a tab, line break or quote is wrapped in double quotes, with inner quotes
// doubled: say "hi" becomes "say ""hi""".
TEST(GridCopy, TextsWithTabsLineBreaksOrQuotesAreQuoted) {
    auto content = std::make_shared<PreviewContent>();
    content->sheets.emplace_back();
    const std::u16string texts[] = {u"plain", u"two\tfields", u"two\nlines", u"say \"hi\""};
    for (uint16_t column = 0; column < 4; ++column) {
        PreviewCell cell;
        cell.column = column;
        cell.text = texts[column];
        content->sheets[0].cells.push_back(cell);
    }
    // The view works here without a panel and without being shown.
    CellGridView grid;
    grid.showSheet(content, 0);
    grid.selectionModel()->select(QItemSelection(grid.model()->index(0, 0), grid.model()->index(0, 3)),
                                  QItemSelectionModel::ClearAndSelect);
    EXPECT_EQ(grid.selectedText(), QStringLiteral("plain\t\"two\tfields\"\t\"two\nlines\"\t\"say \"\"hi\"\"\"\n"));
}

TEST(GridModel, OfCellsAtOnePlaceTheLastOneShowsInAnyOrder) {
    auto content = std::make_shared<PreviewContent>();
    content->sheets.emplace_back();
    // Row 5, column 1 is given three times with other cells in between; only the last one, third,
    // must show.
    const std::tuple<uint16_t, uint16_t, const char16_t*> cells[] = {
        {5, 1, u"first"}, {0, 0, u"a1"}, {5, 1, u"second"}, {2, 3, u"d3"}, {5, 1, u"third"}};
    for (const auto& [row, column, text] : cells) {
        PreviewCell cell;
        cell.row = row;
        cell.column = column;
        cell.text = text;
        content->sheets[0].cells.push_back(cell);
    }
    gui::CellGridModel model;
    model.setSheet(content, 0);
    EXPECT_EQ(model.cellText(5, 1), QStringLiteral("third"));
    EXPECT_EQ(model.cellText(0, 0), QStringLiteral("a1"));
    EXPECT_EQ(model.cellText(2, 3), QStringLiteral("d3"));
    // A place with no cell gives a null QString.
    EXPECT_EQ(model.cellText(2, 2), QString());
    int row = -1, column = -1;
    // find ignores case ("D3" matches "d3") and returns the place through its out parameters.
    ASSERT_TRUE(model.find(QStringLiteral("D3"), row, column));
    EXPECT_EQ(row, 2);
    EXPECT_EQ(column, 3);
    // Overwritten texts cannot be found.
    EXPECT_FALSE(model.find(QStringLiteral("second"), row, column));
}

// A workbook stream of numbers only: no string table at all.
std::vector<uint8_t> NumbersOnlyWorkbook() {
    test::BiffStream stream;
    // In BIFF8, BOF type 0x0005 starts the workbook globals and 0x0010 starts a worksheet. The
    // globals name two sheets, and no SST record is ever written.
    stream.Bof(0x0005).BoundSheet("First").BoundSheet("Second").Eof();
    for (int sheet = 0; sheet < 2; ++sheet) {
        stream.Bof(0x0010);
        // Sheet 0 fills column A and sheet 1 fills column B, with values row + 0.5, so row 2 of
        // the first sheet is 2.5.
        for (uint16_t row = 0; row < 3; ++row) stream.Number(row, static_cast<uint16_t>(sheet), row + 0.5);
        stream.Eof();
    }
    std::vector<uint8_t> bytes = stream.File();
    bytes.resize(bytes.size() + 512, 0);
    return bytes;
}

TEST(GridNumbersOnly, AWorkbookWithoutAStringTableGetsItsTabsAndCanBeSaved) {
    PreviewPanel panel;
    ASSERT_TRUE(test::ShowAndWait(panel, QStringLiteral("numbers"), NumbersOnlyWorkbook()));
    ASSERT_EQ(panel.tabBar()->count(), 2);
    EXPECT_EQ(panel.tabBar()->tabText(0), QStringLiteral("First"));
    EXPECT_EQ(panel.tabBar()->tabText(1), QStringLiteral("Second"));
    // The first sheet is shown by default, and a whole-valued double plus 0.5 prints as 2.5.
    EXPECT_EQ(panel.grid()->gridModel()->cellText(2, 0), QStringLiteral("2.5"));
    EXPECT_TRUE(panel.saveButton()->isEnabled());
}

}  // namespace
}  // namespace tabulon
