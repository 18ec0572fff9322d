#pragma once
// The sizes and texts the cell grid lays a previewed sheet out with: column widths, row heights,
// header texts, the sheet's extent and its merged ranges as spans. The grid draws with these numbers
// and nothing else, so every rule of its layout can be checked without a display.

#include <cstdint>
#include <string>
#include <vector>

#include "preview/preview_scale.h"
#include "preview/preview_workbook.h"

namespace tabulon {

namespace GridLayout {
constexpr int kFallbackColumnWidth = 85;  // pixels, for a width of 0 or of kMaxColumnWidth and more
constexpr int kMaxColumnWidth = 500;
constexpr int kFallbackRowHeight = 24;    // pixels, for a height outside kMinRowHeight..kMaxRowHeight
constexpr int kMinRowHeight = 24;
constexpr int kMaxRowHeight = 199;
constexpr int kRowHeaderWidth = 60;       // the row-number column
constexpr int kColumnHeaderHeight = 18;   // the column-letter row
constexpr int kEmptyRows = 10;            // what an empty sheet shows
constexpr int kEmptyColumns = 6;
constexpr int kMaxRows = 65536;           // a BIFF8 sheet's size
constexpr int kMaxColumns = 256;
constexpr int kTitleHeight = 40;          // the panel's title strip
constexpr int kTitleInset = 2;
constexpr int kTabBarHeight = 20;
constexpr int kCellTextInset = 2;         // text is drawn inside the cell shrunk by this on each side
constexpr int kVerticalLinePixels = 20;   // one line of vertical scrolling
constexpr int kHorizontalLinePixels = 5;  // one line of horizontal scrolling
constexpr int kWheelNotch = 120;          // angle delta of one wheel notch: one line
}  // namespace GridLayout

struct Rgb {
    uint8_t red, green, blue;
};

namespace GridColour {
constexpr Rgb kBackground {250, 250, 250};
constexpr Rgb kGridLine {200, 200, 200};  // also the headers' background
constexpr Rgb kSelection {100, 100, 200};
constexpr Rgb kSelectedTabText {200, 0, 100};
constexpr Rgb kTitleBackground {220, 230, 220};
constexpr Rgb kTabArrow {150, 150, 150};
constexpr Rgb kTabArrowPressed {150, 120, 255};
}  // namespace GridColour

// The column's own width, else the sheet's default width; 0 (or no width at all) and widths of
// kMaxColumnWidth pixels or more become kFallbackColumnWidth.
int ColumnWidthPixels(const PreviewSheet& sheet, int column);
// The row's own height, else the sheet's default height; heights outside kMinRowHeight..kMaxRowHeight
// (or no height at all) become kFallbackRowHeight.
int RowHeightPixels(const PreviewSheet& sheet, int row);

// "A" for column 0 ... "Z", "AA" ... "IV" for column 255, and so on past it.
std::u16string ColumnHeaderText(int column);
// The row number counted from 1.
std::u16string RowHeaderText(int row);

struct GridExtent {
    int rows = GridLayout::kEmptyRows;
    int columns = GridLayout::kEmptyColumns;
};

// The rows and columns the grid shows: the sheet's whole used range (every cell and merged range),
// at least kEmptyRows x kEmptyColumns, at most the size of a sheet.
GridExtent UsedExtent(const PreviewSheet& sheet);

struct MergeSpan {
    int row = 0;
    int column = 0;
    int rowSpan = 1;
    int columnSpan = 1;
};

// The merged ranges of the sheet as spans from their top-left cells, in anchor order; ranges of a
// single cell are left out (they span nothing).
std::vector<MergeSpan> MergeSpans(const PreviewSheet& sheet);

// The scale the reader turns widths and heights into pixels with, from the grid font's metrics: the
// width of its digit "0" in pixels and the display's vertical dots per inch. Values that are not
// usable (zero, negative, absurd) keep the defaults of PreviewScale.
PreviewScale ScaleFromFontMetrics(double digitWidthPixels, double dotsPerInch);

// Pixels for a font height in points at the display's vertical dots per inch (points x dpi / 72).
int PointsToPixels(double points, double dotsPerInch);

}  // namespace tabulon
