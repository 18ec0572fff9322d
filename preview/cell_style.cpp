/*
 * Turns a cell's XF record and the workbook's font list into a CellStyle. StyleOfCell looks the
 * cell's format up by index, splits its alignment byte with the Xf accessors, maps the raw codes
 * onto three horizontal and three vertical choices, then follows the format's font index through
 * FontRecordIndex to a FONT record. Each lookup that falls outside the lists keeps CellStyle's
 * defaults.
 */
#include "preview/cell_style.h"

namespace tabulon {
namespace {

constexpr int kAlignmentShift = 16;  // the alignment byte (body offset 6) within word 1

// Shifting word 1 by 16 and truncating to a byte keeps bits 16-23; for example, 0x00A21234 gives
// 0xA2: horizontal 2, no wrap, vertical 2.
uint8_t AlignmentByte(const PreviewFormat& format) { return static_cast<uint8_t>(format[1] >> kAlignmentShift); }

// Only the first character is tested, so "-5", ".5" and "1abc" count as numbers, while "True" or
// "#N/A" do not.
bool IsNumberText(const std::u16string& text) {
    if (text.empty()) return false;
    const char16_t first = text.front();
    return (first >= u'0' && first <= u'9') || first == u'-' || first == u'.';
}

HorizontalAlignment Horizontal(uint8_t value, const PreviewCell& cell) {
    switch (value) {
        case XfAlignment::Centre:
        case XfAlignment::CentreAcross:
        case XfAlignment::Distributed: return HorizontalAlignment::Centre;
        case XfAlignment::Right: return HorizontalAlignment::Right;
        case XfAlignment::General:
            // General places any text with a shared-string index on the left whatever its
            // characters. Other texts that start like a number go right. All the rest, including
            // inline LABEL texts, booleans and error codes, are centred.
            if (cell.sharedStringIndex >= 0) return HorizontalAlignment::Left;
            return IsNumberText(cell.text) ? HorizontalAlignment::Right : HorizontalAlignment::Centre;
        // Left, Fill, Justify and any value not listed.
        default: return HorizontalAlignment::Left;
    }
}

VerticalAlignment Vertical(uint8_t value) {
    switch (value) {
        case XfAlignment::VerticalCentre: return VerticalAlignment::Centre;
        case XfAlignment::Bottom: return VerticalAlignment::Bottom;
        case XfAlignment::Top:
        case XfAlignment::VerticalJustify:
        case XfAlignment::VerticalDistributed: return VerticalAlignment::Top;
        // Codes 5-7 are not defined and fall to the bottom.
        default: return VerticalAlignment::Bottom;
    }
}

}  // namespace

uint8_t XfHorizontal(const PreviewFormat& format) { return AlignmentByte(format) & 0x07; }
uint8_t XfVertical(const PreviewFormat& format) { return (AlignmentByte(format) >> 4) & 0x07; }
bool XfWrap(const PreviewFormat& format) { return (AlignmentByte(format) & 0x08) != 0; }
uint16_t XfFontIndex(const PreviewFormat& format) { return static_cast<uint16_t>(format[0] & 0xFFFF); }

// Index 3 gives record 3, index 5 gives record 4, and index 4 gives -1, which leaves the grid's
// own font.
int FontRecordIndex(uint16_t fontIndex) {
    if (fontIndex < 4) return fontIndex;
    if (fontIndex == 4) return -1;
    return fontIndex - 1;
}

CellStyle StyleOfCell(const PreviewContent& content, const PreviewCell& cell) {
    CellStyle style;
    PreviewFormat format {};
    // Without a format the zeroed one reads as General, no wrap and font 0; the vertical is forced
    // to Bottom and no font is taken.
    const bool hasFormat = cell.formatIndex < content.formats.size();
    if (hasFormat) format = content.formats[cell.formatIndex];
    style.horizontal = Horizontal(XfHorizontal(format), cell);
    style.vertical = hasFormat ? Vertical(XfVertical(format)) : VerticalAlignment::Bottom;
    style.wrap = XfWrap(format);
    if (!hasFormat) return style;
    const int font = FontRecordIndex(XfFontIndex(format));
    if (font < 0 || static_cast<size_t>(font) >= content.fonts.size()) return style;
    const PreviewFont& source = content.fonts[static_cast<size_t>(font)];
    style.hasFont = true;
    // Heights are in twentieths of a point, so 200 gives 10.0 points; a zero height keeps the
    // default.
    if (source.height > 0) style.heightPoints = source.height / 20.0;
    style.weight = source.weight;
    style.italic = source.italic;
    style.underline = source.underline != 0;
    style.strikeOut = source.strikeOut;
    style.faceName = source.faceName;
    return style;
}

}  // namespace tabulon
