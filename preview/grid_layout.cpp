/*
 * Derives the pixel sizes, header labels, extent and merge spans the grid draws a PreviewSheet
 * with, and the preview scale from font metrics. Widths and heights come from maps keyed by column
 * or row, where key -1 holds the sheet default. Merges are stored as anchor-to-last pairs packed
 * as row * 65536 + column, which UsedExtent and MergeSpans unpack the same way.
 */
#include "preview/grid_layout.h"

#include <algorithm>
#include <cmath>

namespace tabulon {
namespace {

// The own entry first, then the default under -1, else 0, which both callers treat as unusable.
int Lookup(const std::map<int32_t, int32_t>& sizes, int key) {
    auto own = sizes.find(key);
    if (own != sizes.end()) return own->second;
    auto fallback = sizes.find(-1);
    return fallback != sizes.end() ? fallback->second : 0;
}

}  // namespace

int ColumnWidthPixels(const PreviewSheet& sheet, int column) {
    const int width = Lookup(sheet.columnWidths, column);
    // A width of 0 becomes 85 pixels, and so does 500. A width of 499 is kept.
    if (width <= 0 || width >= GridLayout::kMaxColumnWidth) return GridLayout::kFallbackColumnWidth;
    return width;
}

int RowHeightPixels(const PreviewSheet& sheet, int row) {
    const int height = Lookup(sheet.rowHeights, row);
    // A height of 15 becomes 24, 199 is kept and 200 becomes 24.
    if (height < GridLayout::kMinRowHeight || height > GridLayout::kMaxRowHeight) return GridLayout::kFallbackRowHeight;
    return height;
}

std::u16string ColumnHeaderText(int column) {
    if (column < 0) return std::u16string();
    // Bijective base 26: after Z comes AA, not BA.
    std::u16string text;
    // Column 26 gives n = 27: (26 % 26) is 'A', then n = 1 gives 'A', so "AA". Column 255 gives n
    // = 256: 'V', then n = 9 gives 'I', so "IV".
    for (int n = column + 1; n > 0; n = (n - 1) / 26) text.insert(text.begin(), static_cast<char16_t>(u'A' + (n - 1) % 26));
    return text;
}

std::u16string RowHeaderText(int row) {
    std::u16string text;
    // Widened before the +1 so that the largest int row cannot overflow.
    for (char c : std::to_string(static_cast<long long>(row) + 1)) text.push_back(static_cast<char16_t>(c));
    return text;
}

GridExtent UsedExtent(const PreviewSheet& sheet) {
    GridExtent extent;
    auto include = [&extent](int row, int column) {
        // The extent starts at 10 x 6 and only grows; each coordinate is capped at 65536 rows or
        // 256 columns.
        extent.rows = std::max(extent.rows, std::min(row + 1, GridLayout::kMaxRows));
        extent.columns = std::max(extent.columns, std::min(column + 1, GridLayout::kMaxColumns));
    };
    for (const PreviewCell& cell : sheet.cells) include(cell.row, cell.column);
    // A merged range counts by its bottom-right cell, so a merge reaching past the last value is
    // shown whole.
    for (const auto& [anchor, last] : sheet.mergeAnchors) include(static_cast<int>(last >> 16), static_cast<int>(last & 0xFFFF));
    return extent;
}

std::vector<MergeSpan> MergeSpans(const PreviewSheet& sheet) {
    std::vector<MergeSpan> spans;
    for (const auto& [anchor, last] : sheet.mergeAnchors) {
        MergeSpan span;
        span.row = static_cast<int>(anchor >> 16);
        span.column = static_cast<int>(anchor & 0xFFFF);
        span.rowSpan = static_cast<int>(last >> 16) - span.row + 1;
        span.columnSpan = static_cast<int>(last & 0xFFFF) - span.column + 1;
        // A range whose end lies before its anchor gives a span below 1 and is skipped, as is a
        // single cell.
        if (span.rowSpan < 1 || span.columnSpan < 1 || (span.rowSpan == 1 && span.columnSpan == 1)) continue;
        spans.push_back(span);
    }
    return spans;
}

PreviewScale ScaleFromFontMetrics(double digitWidthPixels, double dotsPerInch) {
    PreviewScale scale;
    // Values outside these ranges leave PreviewScale's defaults.
    if (digitWidthPixels >= 1.0 && digitWidthPixels <= 100.0) scale.characterWidth = digitWidthPixels;
    // Heights in twips / 15 are pixels at 96 dpi; other displays scale them by their resolution.
    if (dotsPerInch >= 24.0 && dotsPerInch <= 1200.0) scale.pixelsPerPoint = dotsPerInch / 96.0;
    return scale;
}

int PointsToPixels(double points, double dotsPerInch) {
    // The negated tests also turn NaN away. 12 points at 96 dpi gives 12 * 96 / 72 = 16 pixels.
    if (!(points > 0.0 && points < 10000.0) || !(dotsPerInch > 0.0 && dotsPerInch < 10000.0)) return 0;
    return static_cast<int>(std::lround(points * dotsPerInch / 72.0));
}

}  // namespace tabulon
