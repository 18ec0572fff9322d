#pragma once
// How a previewed cell is drawn: the font, alignment and wrapping its cell format (XF record) names.
//
// An XF body begins: font index (u16), number format (u16), type and protection (u16), then the
// alignment byte at offset 6 (horizontal bits 0-2, wrap bit 3, vertical bits 4-6) and the rotation at
// offset 7. In PreviewFormat's words the alignment byte is therefore bits 16-23 of word 1; the low
// bits of word 1 are the locked, hidden and style flags.

#include <cstdint>
#include <string>

#include "preview/preview_workbook.h"

namespace tabulon {

enum class HorizontalAlignment : uint8_t { Left, Centre, Right };
enum class VerticalAlignment : uint8_t { Top, Centre, Bottom };

struct CellStyle {
    bool hasFont = false;  // false: the format or its font is not in the workbook; the grid's own font
    double heightPoints = 10.0;
    uint16_t weight = 400;  // 400 normal, 700 bold
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    std::u16string faceName;
    HorizontalAlignment horizontal = HorizontalAlignment::Left;
    VerticalAlignment vertical = VerticalAlignment::Bottom;
    bool wrap = false;
};

// The values of the alignment byte as the format stores them.
namespace XfAlignment {
constexpr uint8_t General = 0, Left = 1, Centre = 2, Right = 3, Fill = 4, Justify = 5, CentreAcross = 6, Distributed = 7;
constexpr uint8_t Top = 0, VerticalCentre = 1, Bottom = 2, VerticalJustify = 3, VerticalDistributed = 4;
}  // namespace XfAlignment

uint8_t XfHorizontal(const PreviewFormat& format);  // 0-7
uint8_t XfVertical(const PreviewFormat& format);    // 0-7
bool XfWrap(const PreviewFormat& format);
uint16_t XfFontIndex(const PreviewFormat& format);

// The position in the FONT record list of a font index. BIFF8 has no font 4: indexes 0-3 are the first
// four FONT records, an index n above 4 is record n - 1. Index 4 gives -1.
int FontRecordIndex(uint16_t fontIndex);

// The style of a cell. General alignment puts texts from the string table on the left, numbers on the
// right and booleans and error codes in the centre, as spreadsheet programs do; "fill" and "justify"
// start on the left, "centre across selection" and "distributed" centre. Vertically, justified and
// distributed text starts at the top.
CellStyle StyleOfCell(const PreviewContent& content, const PreviewCell& cell);

}  // namespace tabulon
