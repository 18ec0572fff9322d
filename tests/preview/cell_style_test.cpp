// Cell styles from the workbook's formats and fonts: the alignment byte and the font index decoded
// from XF bodies, and every styled cell of a python3-xlwt workbook compared with python3-xlrd's
// formatting info.

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "biff_test_stream.h"
#include "common/utf8_text.h"
#include "preview/cell_style.h"
#include "support/test_environment.h"

namespace tabulon {
namespace {

// The words of an XF body as the reader keeps them, from its font index and alignment byte.
PreviewFormat Xf(uint16_t font, uint8_t alignment, uint16_t protection = 0x0001) {
    // The body is laid out little-endian: the font, a zero number format, the protection word, and
    // the alignment byte at offset 6, padded to 20 bytes. It is then packed four bytes to a word,
    // low byte first. For example, Xf(3, 0x20) gives word 0 = 3 and word 1 = 0x00200001. The loop
    // reads at most 20 bytes, so PreviewFormat must hold no more than five words.
    test::Bytes body;
    test::PutU16(body, font);
    test::PutU16(body, 0);           // number format
    test::PutU16(body, protection);  // locked, not a style
    body.push_back(alignment);
    body.resize(20, 0);
    PreviewFormat format {};
    for (size_t i = 0; i < format.size(); ++i)
        format[i] = uint32_t(body[4 * i]) | uint32_t(body[4 * i + 1]) << 8 | uint32_t(body[4 * i + 2]) << 16 |
                    uint32_t(body[4 * i + 3]) << 24;
    return format;
}

TEST(CellStyle, AlignmentComesFromTheAlignmentByte) {
    struct Case {
        uint8_t alignment;
        uint16_t protection;
        uint8_t horizontal, vertical;
        bool wrap;
    };
    // The cases follow horizontal = low three bits, wrap = bit 3 and vertical = bits 4 to 6. For
    // example, 0x0B gives horizontal 3, wrap set and vertical 0. 0x46 gives horizontal 6 and
    // vertical 4.
    const Case cases[] = {
        {0x20, 0x0001, 0, 2, false},  // general, bottom: the usual format, locked
        {0x22, 0x0001, 2, 2, false},  // centred
        {0x23, 0x0000, 3, 2, false},  // right
        {0x00, 0x0007, 0, 0, false},  // top; the protection word's low bits are not alignment
        {0x10, 0x0003, 0, 1, false},  // vertically centred
        {0x28, 0x0001, 0, 2, true},   // wrapped
        {0x0B, 0x0001, 3, 0, true},
        {0x46, 0xFFF5, 6, 4, false},  // centre across selection, distributed
    };
    for (const Case& c : cases) {
        PreviewFormat format = Xf(0, c.alignment, c.protection);
        EXPECT_EQ(XfHorizontal(format), c.horizontal) << int(c.alignment);
        EXPECT_EQ(XfVertical(format), c.vertical) << int(c.alignment);
        EXPECT_EQ(XfWrap(format), c.wrap) << int(c.alignment);
    }
}

TEST(CellStyle, FontIndexesSkipTheMissingFourth) {
    // Index 4 has no record, and every index above 4 shifts down by one: 5 maps to record 4 and 30
    // to 29.
    const std::pair<uint16_t, int> cases[] = {{0, 0}, {1, 1}, {3, 3}, {4, -1}, {5, 4}, {6, 5}, {30, 29}};
    for (auto [index, record] : cases) EXPECT_EQ(FontRecordIndex(index), record) << index;

    PreviewContent content;
    // Heights are in twentieths of a point, so 200 is 10 points.
    for (uint16_t height : {200, 220, 240, 260, 280, 300}) {
        PreviewFont font;
        font.height = height;
        content.fonts.push_back(font);
    }
    // Traced: format 1 uses font 3, which is record 3 at 260, giving 13 points. Format 3 uses font
    // 5, which is record 4 at 280, giving 14 points. Format 2 uses font 4, which has no record, so
    // there is no font and the 10-point fallback applies. Format 5 uses font 40, which maps to
    // record 39 past the six records, so there is no font.
    content.formats = {Xf(0, 0x20), Xf(3, 0x20), Xf(4, 0x20), Xf(5, 0x20), Xf(6, 0x20), Xf(40, 0x20)};
    struct Case {
        uint16_t format;
        bool hasFont;
        double points;
    };
    const Case styled[] = {{0, true, 10}, {1, true, 13}, {2, false, 10}, {3, true, 14}, {4, true, 15},
                           {5, false, 10},  // a font beyond the list
                           {9, false, 10}}; // a format beyond the list
    for (const Case& c : styled) {
        PreviewCell cell;
        cell.formatIndex = c.format;
        CellStyle style = StyleOfCell(content, cell);
        EXPECT_EQ(style.hasFont, c.hasFont) << c.format;
        EXPECT_DOUBLE_EQ(style.heightPoints, c.points) << c.format;
    }
}

TEST(CellStyle, GeneralAlignmentFollowsTheValue) {
    PreviewContent content;
    content.formats = {Xf(0, 0x20)};
    struct Case {
        const char16_t* text;
        int32_t sharedString;
        HorizontalAlignment expected;
    };
    // The shared-string index decides the case, not the text. "12" with index 3 aligns left, while
    // numeric texts with index -1 align right.
    const Case cases[] = {{u"12", 3, HorizontalAlignment::Left},  // a text, even when it looks like a number
                          {u"12.5", -1, HorizontalAlignment::Right},
                          {u"-3", -1, HorizontalAlignment::Right},
                          {u"True", -1, HorizontalAlignment::Centre},
                          {u"ErrCode:7", -1, HorizontalAlignment::Centre}};
    for (const Case& c : cases) {
        PreviewCell cell;
        cell.text = c.text;
        cell.sharedStringIndex = c.sharedString;
        EXPECT_EQ(StyleOfCell(content, cell).horizontal, c.expected) << Utf16ToUtf8(c.text);
    }
}

// Maps xlrd's horizontal codes onto the preview's three alignments: 2, 6 and 7 mean centre, 3
// means right, and 0 depends on the cell kind. Every other code means left.
HorizontalAlignment ExpectedHorizontal(int xlrdAlignment, int kind) {
    switch (xlrdAlignment) {
        case 2:
        case 6:
        case 7: return HorizontalAlignment::Centre;
        case 3: return HorizontalAlignment::Right;
        case 0:
            if (kind == 2) return HorizontalAlignment::Right;   // a number
            if (kind == 4) return HorizontalAlignment::Centre;  // a boolean
            return HorizontalAlignment::Left;
        default: return HorizontalAlignment::Left;
    }
}

// Only 1 and 2 map to centre and bottom; every other code, including 0, expects top.
VerticalAlignment ExpectedVertical(int xlrdAlignment) {
    if (xlrdAlignment == 1) return VerticalAlignment::Centre;
    if (xlrdAlignment == 2) return VerticalAlignment::Bottom;
    return VerticalAlignment::Top;
}

TEST(CellStyle, EveryStyledCellOfAnXlwtWorkbookAgreesWithXlrd) {
    test::TempDir dir;
    const std::string book = dir.File("styles.xls"), reference = dir.File("styles.jsonl");
    // The script writes both the workbook and one JSON line per styled cell, giving xlrd's view of
    // that cell.
    auto made = test::RunCommand("/usr/bin/python3 " +
                                 test::ShellQuote(test::SourceDir() + "/tests/preview/make_style_workbook.py") + " " +
                                 test::ShellQuote(book) + " " + test::ShellQuote(reference));
    ASSERT_EQ(made.exitStatus, 0) << made.output;

    std::vector<uint8_t> bytes = test::ReadFileBytes(book);
    PreviewWorkbook preview;
    preview.Load(bytes.data(), bytes.size());
    PreviewContent content = preview.Snapshot();
    ASSERT_EQ(content.sheets.size(), 1u);
    const PreviewSheet& sheet = content.sheets[0];

    std::ifstream in(reference);
    std::string line;
    int checked = 0, bold = 0, top = 0, centred = 0, wrapped = 0, large = 0;
    while (std::getline(in, line)) {
        auto expected = nlohmann::json::parse(line);
        // Each reference line names a cell. If the preview lacks that cell, the ASSERT below stops
        // the test at that line.
        const int row = expected["row"], column = expected["column"], kind = expected["kind"];
        auto cell = std::find_if(sheet.cells.begin(), sheet.cells.end(),
                                 [&](const PreviewCell& c) { return c.row == row && c.column == column; });
        ASSERT_NE(cell, sheet.cells.end()) << line;
        CellStyle style = StyleOfCell(content, *cell);
        ASSERT_TRUE(style.hasFont) << line;
        EXPECT_EQ(style.horizontal, ExpectedHorizontal(expected["horizontal"], kind)) << line;
        EXPECT_EQ(style.vertical, ExpectedVertical(expected["vertical"])) << line;
        EXPECT_EQ(style.wrap, expected["wrap"].get<bool>()) << line;
        // xlrd gives heights in twentieths of a point: 240 expects 12.0.
        EXPECT_DOUBLE_EQ(style.heightPoints, expected["height"].get<int>() / 20.0) << line;
        EXPECT_EQ(style.weight, expected["weight"].get<int>()) << line;
        EXPECT_EQ(style.italic, expected["italic"].get<bool>()) << line;
        EXPECT_EQ(style.underline, expected["underline"].get<int>() != 0) << line;
        EXPECT_EQ(style.strikeOut, expected["struck"].get<bool>()) << line;
        EXPECT_EQ(Utf16ToUtf8(style.faceName), expected["face"].get<std::string>()) << line;
        ++checked;
        // Each comparison adds 0 or 1. A weight of 700 or more counts as bold, and 18 points or
        // more counts as large.
        bold += style.weight >= 700;
        top += style.vertical == VerticalAlignment::Top;
        centred += style.horizontal == HorizontalAlignment::Centre;
        wrapped += style.wrap;
        large += style.heightPoints >= 18;
    }
    // Fewer than 50 lines would mean the generated reference is too small to exercise the
    // comparison.
    EXPECT_GE(checked, 50);
    // The fixture holds each kind of style, so the comparison above covers them all.
    EXPECT_GT(bold, 0);
    EXPECT_GT(top, 0);
    EXPECT_GT(centred, 0);
    EXPECT_GT(wrapped, 0);
    EXPECT_GT(large, 0);
}

}  // namespace
}  // namespace tabulon
