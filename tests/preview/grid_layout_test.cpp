// The grid's layout rules: sizes with their fallbacks, header texts, the extent a sheet shows, merge
// spans and the scale taken from the font metrics.

#include <gtest/gtest.h>

#include "common/utf8_text.h"
#include "preview/grid_layout.h"

namespace tabulon {
namespace {

// The maps are keyed by column or row, and key -1 holds the sheet's default size.
PreviewSheet SheetWithSizes(std::map<int32_t, int32_t> widths, std::map<int32_t, int32_t> heights) {
    PreviewSheet sheet;
    sheet.columnWidths = std::move(widths);
    sheet.rowHeights = std::move(heights);
    return sheet;
}

TEST(GridLayout, ColumnWidths) {
    struct Case {
        std::map<int32_t, int32_t> widths;
        int column;
        int expected;
    };
    // A column's own entry wins over the default. A width of 0, or of 500 or more, falls back to
    // 85, and that includes a zero or oversized default. A width of 499 is kept.
    const Case cases[] = {
        {{}, 0, 85},                     // no width at all
        {{{-1, 64}}, 3, 64},             // the default
        {{{-1, 64}, {3, 140}}, 3, 140},  // own entry before the default
        {{{-1, 64}, {3, 140}}, 4, 64},
        {{{2, 0}}, 2, 85},               // zero
        {{{2, 499}}, 2, 499},
        {{{2, 500}}, 2, 85},             // too wide
        {{{2, 600}}, 2, 85},
        {{{-1, 0}, {1, 30}}, 0, 85},     // a zero default
        {{{-1, 700}}, 200, 85},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ColumnWidthPixels(SheetWithSizes(c.widths, {}), c.column), c.expected) << "column " << c.column;
}

TEST(GridLayout, RowHeights) {
    struct Case {
        std::map<int32_t, int32_t> heights;
        int row;
        int expected;
    };
    // Heights from 24 to 199 are kept. Anything below 24 (10, 23, or a default of 17) or at 200
    // and above gives 24. Row 65535 is looked up like any other row.
    const Case cases[] = {
        {{}, 0, 24},
        {{{-1, 30}}, 7, 30},
        {{{-1, 30}, {7, 40}}, 7, 40},
        {{{7, 10}}, 7, 24},   // too low
        {{{7, 23}}, 7, 24},
        {{{7, 24}}, 7, 24},
        {{{7, 199}}, 7, 199},
        {{{7, 200}}, 7, 24},  // too high
        {{{-1, 17}}, 3, 24},
        {{{65535, 50}}, 65535, 50},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RowHeightPixels(SheetWithSizes({}, c.heights), c.row), c.expected) << "row " << c.row;
}

TEST(GridLayout, HeaderTexts) {
    // The letters count in base 26 with no zero digit. Traced: 27 = 1 × 26 + 1 gives "A" then "B",
    // that is AB. 701 gives ZZ, and 702 is the first three-letter header.
    const std::pair<int, const char*> columns[] = {{0, "A"},   {6, "G"},    {25, "Z"},  {26, "AA"}, {27, "AB"},
                                                   {51, "AZ"}, {52, "BA"},  {255, "IV"}, {701, "ZZ"}, {702, "AAA"}};
    for (const auto& [column, text] : columns) EXPECT_EQ(Utf16ToUtf8(ColumnHeaderText(column)), text) << column;
    // Row headers count from one: row 0 shows "1".
    EXPECT_EQ(Utf16ToUtf8(RowHeaderText(0)), "1");
    EXPECT_EQ(Utf16ToUtf8(RowHeaderText(999)), "1000");
    EXPECT_EQ(Utf16ToUtf8(RowHeaderText(65535)), "65536");
}

PreviewCell CellAt(uint16_t row, uint16_t column) {
    PreviewCell cell;
    cell.row = row;
    cell.column = column;
    cell.text = u"x";
    return cell;
}

TEST(GridLayout, ExtentIsTheWholeUsedRange) {
    struct Case {
        std::vector<std::pair<uint16_t, uint16_t>> cells;
        int rows, columns;
    };
    // The extent is the last used row and column plus one, but never less than 10 rows and 6
    // columns. For example, cells at (3,1), (900,40) and (5,3) give 901 rows and 41 columns.
    const Case cases[] = {
        {{}, 10, 6},                   // an empty sheet: 10 rows, A to F
        {{{0, 6}}, 10, 7},             // a cell in G
        {{{14, 2}}, 15, 6},
        {{{0, 26}}, 10, 27},           // past Z
        {{{2000, 0}}, 2001, 6},        // past row 1000
        {{{65535, 255}}, 65536, 256},  // the last cell of a sheet
        {{{3, 1}, {900, 40}, {5, 3}}, 901, 41},
    };
    for (const Case& c : cases) {
        PreviewSheet sheet;
        for (auto [row, column] : c.cells) sheet.cells.push_back(CellAt(row, column));
        GridExtent extent = UsedExtent(sheet);
        EXPECT_EQ(extent.rows, c.rows);
        EXPECT_EQ(extent.columns, c.columns);
    }
    // A merged range reaches further than its anchor's text.
    PreviewSheet merged;
    merged.cells.push_back(CellAt(0, 0));
    // The key and the value each pack row × 65536 + column. This value is row 19, column 9, so the
    // extent grows to 20 rows and 10 columns.
    merged.mergeAnchors[0] = 19u * 65536u + 9u;
    GridExtent extent = UsedExtent(merged);
    EXPECT_EQ(extent.rows, 20);
    EXPECT_EQ(extent.columns, 10);
}

TEST(GridLayout, MergeSpansFromTheAnchors) {
    PreviewSheet sheet;
    // Each span is the last cell minus the anchor, plus one: A1 to row 1, column 2 gives rowSpan 2
    // and columnSpan 3. The test expects the spans in ascending anchor order.
    sheet.mergeAnchors[0u * 65536u + 0u] = 1u * 65536u + 2u;    // A1:C2
    sheet.mergeAnchors[10u * 65536u + 3u] = 14u * 65536u + 3u;  // D11:D15
    sheet.mergeAnchors[20u * 65536u + 5u] = 20u * 65536u + 5u;  // one cell: no span
    sheet.mergeAnchors[30u * 65536u + 5u] = 31u * 65536u + 2u;  // last column before the first: ignored
    std::vector<MergeSpan> spans = MergeSpans(sheet);
    ASSERT_EQ(spans.size(), 2u);
    EXPECT_EQ(spans[0].row, 0);
    EXPECT_EQ(spans[0].column, 0);
    EXPECT_EQ(spans[0].rowSpan, 2);
    EXPECT_EQ(spans[0].columnSpan, 3);
    EXPECT_EQ(spans[1].row, 10);
    EXPECT_EQ(spans[1].column, 3);
    EXPECT_EQ(spans[1].rowSpan, 5);
    EXPECT_EQ(spans[1].columnSpan, 1);
}

TEST(GridLayout, ScaleFromFontMetrics) {
    // pixelsPerPoint is dpi / 96, so 144 gives 1.5. Non-positive inputs give a default
    // PreviewScale.
    PreviewScale usual = ScaleFromFontMetrics(7.0, 96.0);
    EXPECT_DOUBLE_EQ(usual.characterWidth, 7.0);
    EXPECT_DOUBLE_EQ(usual.pixelsPerPoint, 1.0);
    PreviewScale dense = ScaleFromFontMetrics(11.0, 144.0);
    EXPECT_DOUBLE_EQ(dense.characterWidth, 11.0);
    EXPECT_DOUBLE_EQ(dense.pixelsPerPoint, 1.5);
    PreviewScale broken = ScaleFromFontMetrics(0.0, -3.0);
    EXPECT_DOUBLE_EQ(broken.characterWidth, PreviewScale().characterWidth);
    EXPECT_DOUBLE_EQ(broken.pixelsPerPoint, PreviewScale().pixelsPerPoint);
    // PointsToPixels uses dpi / 72. For example, 10 × 96 / 72 = 13.33, which shows as 13, and 12 ×
    // 144 / 72 = 24. Negative sizes give 0.
    EXPECT_EQ(PointsToPixels(10.0, 96.0), 13);
    EXPECT_EQ(PointsToPixels(24.0, 96.0), 32);
    EXPECT_EQ(PointsToPixels(12.0, 144.0), 24);
    EXPECT_EQ(PointsToPixels(-1.0, 96.0), 0);
}

}  // namespace
}  // namespace tabulon
