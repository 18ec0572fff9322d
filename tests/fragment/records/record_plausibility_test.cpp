/*
 * Tests RecordPlausibility::IsPlausible, which takes a byte buffer, a start position and the
 * buffer size and judges whether a record header at that position looks like a real record of a
 * known type. Helpers build each record with BiffBytes as a type, a length and a body. They then
 * leave trailing bytes (Full, FullWithLength), end the buffer at the record's end (Exact), or
 * truncate it (Cut). Table-driven cases pass through ExpectCases, which also checks that the call
 * leaves the buffer unchanged. The cases cover per-type length and value rules, guards that skip
 * checks when the buffer ends early, types with no rule, and a sweep of every position in many
 * truncated buffers.
 */
#include "fragment/records/record_plausibility.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/biff_records.h"
#include "support/biff_bytes.h"

namespace tabulon {
namespace {

using test::BiffBytes;
using Bytes = std::vector<uint8_t>;

// The record followed by a few bytes of something else, so that the buffer holds all of it.
Bytes Full(uint16_t type, const BiffBytes& body) {
    BiffBytes b;
    // The eight bytes after the record put the buffer end past the record, so guards that depend
    // on the buffer size are passed and every field of the body is judged.
    b.Record(type, body).U32(0x12345678).U32(0x9ABCDEF0);
    return b.Bytes();
}
// Unlike Full, the declared length is given apart from the body, so a case can claim a length that
// disagrees with the bytes that follow (for example 18 for a 21-byte font body).
Bytes FullWithLength(uint16_t type, uint16_t length, const BiffBytes& body) {
    // Builds the record with the given length field, then adds the same eight trailing bytes as
    // Full.
    BiffBytes b;
    b.Record(type, length, body).U32(0x12345678).U32(0x9ABCDEF0);
    return b.Bytes();
}
// No trailing bytes: the buffer ends exactly where the record ends, which is the starting point
// for the truncation cases built with Cut.
Bytes Exact(uint16_t type, const BiffBytes& body) { return BiffBytes().Record(type, body).Bytes(); }
// The first n bytes: the buffer ends inside the record.
Bytes Cut(Bytes bytes, size_t n) {
    // Shrinks the buffer in place; every caller passes n no larger than the size, since a larger n
    // would pad with zero bytes instead of cutting.
    bytes.resize(n);
    return bytes;
}

// The six-byte row, column and XF prefix shared by the cell records; callers chain the
// type-specific fields onto the returned builder.
BiffBytes Cell(uint16_t row, uint16_t column, uint16_t xf) { return BiffBytes().U16(row).U16(column).U16(xf); }

// One table row: a label printed on failure, the whole buffer, with the record at position 0, and
// the expected verdict.
struct PlausibilityCase {
    std::string what;
    Bytes buffer;
    bool plausible;
};

// Runs each case on a copy so that any write by IsPlausible shows up as a difference from the
// original buffer.
void ExpectCases(const std::vector<PlausibilityCase>& cases) {
    for (const PlausibilityCase& c : cases) {
        Bytes copy = c.buffer;
        // Position 0 and the full size: the record under test always starts the buffer, and the
        // size includes any trailing or cut bytes.
        EXPECT_EQ(RecordPlausibility::IsPlausible(copy.data(), 0, uint32_t(copy.size())), c.plausible) << c.what;
        EXPECT_EQ(copy, c.buffer) << c.what << ": the buffer was modified";
    }
}

// Each cell body is the six-byte Cell prefix plus its own fields: LABELSST adds 4 bytes (10 in
// all, so 11 fails), NUMBER adds 8 (14, so 12 fails), FORMULA adds 14 (20, so 19 fails) and BLANK
// adds nothing. Row 0x3FFF and column 500 are the largest values that pass here, and 0x4000 and
// 501 fail. ROW's 16-byte body is the row, first column, last column and ten more bytes.
TEST(RecordPlausibility, CellRecordsCheckRowColumnAndFormat) {
    ExpectCases({
        {"LABELSST row 0x3FFF, column 500", Full(0x00FD, Cell(0x3FFF, 500, 15).U32(7)), true},
        {"LABELSST row 0x4000", Full(0x00FD, Cell(0x4000, 0, 15).U32(7)), false},
        {"LABELSST column 501", Full(0x00FD, Cell(1, 501, 15).U32(7)), false},
        {"LABELSST XF 1001", Full(0x00FD, Cell(1, 1, 1001).U32(7)), false},
        {"LABELSST length 11", Full(0x00FD, Cell(1, 1, 15).U32(7).U8(0)), false},
        {"NUMBER", Full(0x0203, Cell(2, 3, 15).Zeros(8)), true},
        {"NUMBER length 12", Full(0x0203, Cell(2, 3, 15).Zeros(6)), false},
        {"RK column 600", Full(0x027E, Cell(2, 600, 15).U32(0)), false},
        {"BLANK", Full(0x0201, Cell(7, 8, 20)), true},
        {"BLANK XF 2000", Full(0x0201, Cell(7, 8, 2000)), false},
        {"FORMULA", Full(0x0006, Cell(1, 1, 15).Zeros(14)), true},
        {"FORMULA length 19", Full(0x0006, Cell(1, 1, 15).Zeros(13)), false},
        {"FORMULA row 0x4000", Full(0x0006, Cell(0x4000, 1, 15).Zeros(14)), false},
        {"ROW", Full(0x0208, BiffBytes().U16(9).U16(0).U16(12).Zeros(10)), true},
        {"ROW last column 501", Full(0x0208, BiffBytes().U16(9).U16(0).U16(501).Zeros(10)), false},
        // Formatted empty rows reach the sheet's last row; the field after the height is always 0.
        {"ROW of a formatted row past 0x3FFF", Full(0x0208, BiffBytes().U16(0xFFF2).U16(0).U16(0).U16(0xFF).Zeros(8)), true},
        {"ROW with its unused field set", Full(0x0208, BiffBytes().U16(9).U16(0).U16(12).U16(0xFF).U16(7).Zeros(6)), false},
        {"BOOLERR error flag 2", Full(0x0205, Cell(1, 1, 15).U8(1).U8(2)), false},
        {"BOOLERR", Full(0x0205, Cell(1, 1, 15).U8(1).U8(0)), true},
    });
}

// Each record is built with out-of-range values and then truncated. FORMULA's whole record is 4 +
// 20 = 24 bytes. With 19 bytes in the buffer the guard at 20 is not reached and the bad fields go
// unjudged, while 21 bytes reach it and the case fails. ROW, 4 + 16 = 20 bytes, behaves the same
// around 16 and 17.
TEST(RecordPlausibility, GuardsStopChecksAtTheBufferEnd) {
    // Rows, columns and XF indices that would fail, behind a guard the buffer end falls inside.
    const Bytes formula = Exact(0x0006, Cell(0xFFFF, 0xFFFF, 0xFFFF).Zeros(14));
    // Row 0xFFFF and columns 999 would fail if read. The ten zero bytes make the body the 16 bytes
    // a ROW needs, so only the guard decides.
    const Bytes row = Exact(0x0208, BiffBytes().U16(0xFFFF).U16(999).U16(999).Zeros(10));
    // A cut of 5 leaves the 4-byte header and one byte of the first field, which is too little to
    // read that field. A cut of 2 or 3 leaves only part of the header and still passes for these
    // types, but one byte, less than the type itself, fails. The wrong-length ROW at 6 bytes fails
    // because its length field, 14 rather than 16, is in the buffer.
    ExpectCases({
        {"FORMULA with 19 bytes in the buffer (guard 20)", Cut(formula, 19), true},
        {"FORMULA with 21 bytes in the buffer", Cut(formula, 21), false},
        {"ROW with 16 bytes in the buffer (guard 16)", Cut(row, 16), true},
        {"ROW with 17 bytes in the buffer", Cut(row, 17), false},
        {"ROW of the wrong length is judged before the guard", Cut(Full(0x0208, BiffBytes().Zeros(14)), 6), false},
        // Fields that no guard covers are not read when they lie beyond the buffer.
        {"BLANK whose row is cut off", Cut(Full(0x0201, Cell(0xFFFF, 0xFFFF, 0xFFFF)), 5), true},
        {"BOF whose version is cut off", Cut(Full(0x0809, BiffBytes().U16(0x0500).Zeros(14)), 5), true},
        {"REFMODE whose flag is cut off", Cut(Full(0x000F, BiffBytes().U16(7)), 5), true},
        {"DVAL whose options are cut off", Cut(Full(0x01B2, BiffBytes().U16(99).Zeros(16)), 4), true},
        {"the length field cut off", Cut(Full(0x0208, BiffBytes()), 3), true},
        {"only the type in the buffer", Cut(Full(0x00FD, BiffBytes()), 2), true},
        {"not even a whole type", Cut(Full(0x00FD, BiffBytes()), 1), false},
    });
}

// Records whose body has one fixed length or fixed values. BOF needs 16 bytes and version 0x0600.
// EOF needs length 0. CONTINUE accepts 8224 but not 0 or 8225. SHEETPROTECTION passes with length
// 23, or with another length when its first two bytes repeat its own type 0x0867. The two drawing
// records pass on the leading words shown, and 0x0012 in place of 0x000F fails.
TEST(RecordPlausibility, FixedLengthAndValueRules) {
    ExpectCases({
        {"BOF of BIFF8", Full(0x0809, BiffBytes().U16(0x0600).U16(0x0005).Zeros(12)), true},
        {"BOF of BIFF5 (0x0500)", Full(0x0809, BiffBytes().U16(0x0500).U16(0x0005).Zeros(12)), false},
        {"BOF length 8", Full(0x0809, BiffBytes().U16(0x0600).Zeros(6)), false},
        {"EOF", Full(0x000A, BiffBytes()), true},
        {"EOF length 2", Full(0x000A, BiffBytes().U16(0)), false},
        {"CONTINUE length 0", Full(0x003C, BiffBytes()), false},
        {"CONTINUE length 8224", FullWithLength(0x003C, 8224, BiffBytes().Zeros(8224)), true},
        {"CONTINUE length 8225", FullWithLength(0x003C, 8225, BiffBytes().Zeros(8225)), false},
        {"CALCMODE -1", Full(0x000D, BiffBytes().U16(0xFFFF)), true},
        {"CALCMODE 2", Full(0x000D, BiffBytes().U16(2)), false},
        {"PASSWORD set", Full(0x0013, BiffBytes().U16(0xCE4B)), false},
        {"GUTS", Full(0x0080, BiffBytes().Zeros(8)), true},
        {"WRITEACCESS length 112", Full(0x005C, BiffBytes().Zeros(112)), true},
        {"WRITEACCESS length 100", Full(0x005C, BiffBytes().Zeros(100)), false},
        {"STANDARDWIDTH 0", Full(0x0099, BiffBytes().U16(0)), false},
        {"DIMENSIONS", Full(0x0200, BiffBytes().U32(0).U32(10).U16(0).U16(4).U16(0)), true},
        {"DIMENSIONS reserved field set", Full(0x0200, BiffBytes().U32(0).U32(10).U16(0).U16(4).U16(1)), false},
        {"WINDOW2 length 18", Full(0x023E, BiffBytes().U16(0x6B6).U16(0).U16(0).Zeros(12)), true},
        {"WINDOW2 length 12", Full(0x023E, BiffBytes().Zeros(12)), false},
        {"XF", Full(0x00E0, BiffBytes().U16(5).U16(0xA4).Zeros(16)), true},
        {"XF format index 0x4000", Full(0x00E0, BiffBytes().U16(5).U16(0x4000).Zeros(16)), false},
        {"DEFAULTROWHEIGHT flags 16", Full(0x0225, BiffBytes().U16(16).U16(255)), false},
        {"SHEETPROTECTION length 23", Full(0x0867, BiffBytes().U16(0x0867).Zeros(21)), true},
        {"SHEETPROTECTION other length, right type echo", Full(0x0867, BiffBytes().U16(0x0867).Zeros(9)), true},
        {"SHEETPROTECTION other length, wrong echo", Full(0x0867, BiffBytes().U16(0x0868).Zeros(9)), false},
        {"MSODRAWINGGROUP of length 0x2020", FullWithLength(0x00EB, 0x2020, BiffBytes().Zeros(0x2020)), true},
        {"MSODRAWINGGROUP drawing header", Full(0x00EB, BiffBytes().U16(0x000F).U16(0xF000).Zeros(4)), true},
        {"MSODRAWING drawing container", Full(0x00EC, BiffBytes().U16(0x000F).U16(0xF002).Zeros(4)), true},
        {"MSODRAWING other", Full(0x00EC, BiffBytes().U16(0x0012).U16(0xF002).Zeros(4)), false},
    });
}

// These type codes have no rule. Each is rejected with the whole buffer and also with a 3-byte
// buffer, so a missing rule fails even where a known type cut to 2 or 3 bytes passes.
TEST(RecordPlausibility, TypesWithoutARuleAreNeverPlausible) {
    // The 3-byte call covers a buffer that ends inside the length field, the case that passes for
    // known types in GuardsStopChecksAtTheBufferEnd.
    for (uint16_t type : {0x0021, 0x0051, 0x015F, 0x1234, 0x0001}) {
        const Bytes bytes = Full(type, BiffBytes().Zeros(4));
        EXPECT_FALSE(RecordPlausibility::IsPlausible(bytes.data(), 0, uint32_t(bytes.size()))) << type;
        EXPECT_FALSE(RecordPlausibility::IsPlausible(bytes.data(), 0, 3)) << type;
    }
}

// Records whose length must match their text. LongString writes a 16-bit count, an option byte and
// the characters, so LongString("&P") is 5 bytes and one extra byte fails. An option byte of 0x20
// in place of LongString's own fails LABEL. BOUNDSHEET carries a one-byte count and an option byte
// before the name: two UTF-16 characters with option 1 take 4 bytes. RSTRING's run count of 2
// matches the 8 bytes of runs after the text, and 3 does not. A STRING of zero characters fails.
TEST(RecordPlausibility, StringRecordsMatchTheirLength) {
    ExpectCases({
        {"HEADER empty", Full(0x0014, BiffBytes()), true},
        {"HEADER text", Full(0x0014, BiffBytes().LongString("&P")), true},
        {"HEADER one byte too long", Full(0x0014, BiffBytes().LongString("&P").U8(0)), false},
        {"FOOTER length 3", Full(0x0015, BiffBytes().U16(0).U8(0)), false},
        {"LABEL", Full(0x0204, Cell(1, 2, 15).LongString("hello")), true},
        {"LABEL with bad option byte", Full(0x0204, Cell(1, 2, 15).U16(5).U8(0x20).Latin1("hello")), false},
        {"STRING", Full(0x0207, BiffBytes().LongString("abc")), true},
        {"STRING of no characters", Full(0x0207, BiffBytes().U16(0).U8(0).U8(0)), false},
        {"STRING of 300 characters", Full(0x0207, BiffBytes().LongString(std::string(300, 'x'))), true},
        {"STRING one byte longer than its text", Full(0x0207, BiffBytes().LongString("abc").U8(0)), false},
        {"FORMAT", Full(0x041E, BiffBytes().U16(164).LongString("0.00%")), true},
        {"FORMAT index 0x4000", Full(0x041E, BiffBytes().U16(0x4000).LongString("0.00%")), false},
        {"STYLE built-in", Full(0x0293, BiffBytes().U16(0x8000).U8(0).U8(0xFF)), true},
        {"STYLE user-defined", Full(0x0293, BiffBytes().U16(0x0010).LongString("Mine")), true},
        {"STYLE user-defined, length off", Full(0x0293, BiffBytes().U16(0x0010).LongString("Mine").U8(0)), false},
        {"BOUNDSHEET", Full(0x0085, BiffBytes().U32(0x1000).U8(0).U8(0).U8(6).U8(0).Latin1("Sheet1")), true},
        {"BOUNDSHEET kind 3", Full(0x0085, BiffBytes().U32(0x1000).U8(0).U8(3).U8(6).U8(0).Latin1("Sheet1")), false},
        {"BOUNDSHEET 16-bit name", Full(0x0085, BiffBytes().U32(0x1000).U8(0).U8(0).U8(2).U8(1).Utf16(u"表一")), true},
        {"FILESHARING with 8-bit count", Full(0x005B, BiffBytes().U16(1).U16(0).U8(3).U8(0).Latin1("bob")), true},
        {"NOTE", Full(0x001C, BiffBytes().U16(1).U16(1).U16(0).U16(1).LongString("ann").U8(0)), true},
        {"NOTE, length off", Full(0x001C, BiffBytes().U16(1).U16(1).U16(0).U16(1).LongString("ann").U16(0)), false},
        {"RSTRING with two runs",
         Full(0x00D6, Cell(1, 1, 15).LongString("rich").U16(2).U16(0).U16(1).U16(2).U16(2)), true},
        {"RSTRING run count off",
         Full(0x00D6, Cell(1, 1, 15).LongString("rich").U16(3).U16(0).U16(1).U16(2).U16(2)), false},
        {"EXTERNNAME", Full(0x0023, BiffBytes().U16(0).U32(0).LongString("Func").U16(0)), true},
        {"EXTERNNAME reserved field set", Full(0x0023, BiffBytes().U16(0).U16(0).U16(1).LongString("Func")), false},
    });
}

// The font body is five 16-bit fields, six single bytes ending in the name's count 5 and option 0,
// then "Arial", 21 bytes in all. Only the weight and the byte passed as family vary between cases.
TEST(RecordPlausibility, FontRule) {
    auto font = [](uint16_t weight, uint8_t family) {
        return BiffBytes().U16(200).U16(0).U16(0x7FFF).U16(weight).U16(0).U8(0).U8(family).U8(0).U8(0).U8(5).U8(0).Latin1(
            "Arial");
    };
    // Weights 400 and 700 pass while 450 and 0 fail; family 6 fails. A declared length of 18 cuts
    // the 21-byte body short.
    ExpectCases({
        {"regular Arial", Full(0x0031, font(400, 2)), true},
        {"bold Arial", Full(0x0031, font(700, 2)), true},
        {"weight 450", Full(0x0031, font(450, 2)), false},
        {"weight 0", Full(0x0031, font(0, 2)), false},
        {"family 6", Full(0x0031, font(400, 6)), false},
        {"name one character short", FullWithLength(0x0031, 18, font(400, 2)), false},
    });
}

// Lists of fixed-size entries after a count, where an entry cut by the buffer end is not judged.
TEST(RecordPlausibility, EntryListsAreClippedToTheBuffer) {
    // A count of 2, a first entry of three zero words, then a second entry of 0xFFFF, 300, 300
    // that fails: 2 + 12 = 14 bytes.
    const BiffBytes goodAndBad = BiffBytes().U16(2).U16(0).U16(0).U16(0).U16(0xFFFF).U16(300).U16(300);
    const Bytes externSheet = Exact(0x0017, goodAndBad);
    // The cut at 4 + 2 + 6 + 4 keeps the header, the count, the whole first entry and only four
    // bytes of the second, so only the good entry is judged. The full buffer reaches the bad one
    // and fails.
    ExpectCases({
        {"EXTERNSHEET with a bad second entry", Full(0x0017, goodAndBad), false},
        {"EXTERNSHEET whose bad entry is cut off", Cut(externSheet, 4 + 2 + 6 + 4), true},
        {"EXTERNSHEET length not 2 + 6n", Full(0x0017, BiffBytes().U16(1).U16(0).U16(0)), false},
        {"EXTERNSHEET naming the workbook itself", Full(0x0017, BiffBytes().U16(1).U16(0).U16(0xFFFE).U16(0xFFFE)), true},
        {"MERGEDCELLS", Full(0x00E5, BiffBytes().U16(1).U16(0).U16(1).U16(0).U16(2)), true},
        {"MERGEDCELLS column 501", Full(0x00E5, BiffBytes().U16(1).U16(0).U16(1).U16(0).U16(501)), false},
        {"DBCELL", Full(0x00D7, BiffBytes().U32(100).U16(20).U16(30)), true},
        {"DBCELL offset too large", Full(0x00D7, BiffBytes().U32(100).U16(20).U16(0x4000)), false},
        {"DBCELL offset cut off", Cut(Full(0x00D7, BiffBytes().U32(100).U16(20).U16(0x4000)), 11), true},
        {"PALETTE", Full(0x0092, BiffBytes().U16(2).U32(0x00FFFFFF).U32(0x00000000)), true},
        {"PALETTE colour with a fourth byte", Full(0x0092, BiffBytes().U16(2).U32(0x01FFFFFF).U32(0)), false},
        {"PALETTE of 57 colours", Full(0x0092, BiffBytes().U16(57).U32(0)), false},
        {"EXTSST", Full(0x00FF, BiffBytes().U16(8).U32(0x1234).U16(12).U16(0)), true},
        {"EXTSST first bucket's position too large", Full(0x00FF, BiffBytes().U16(8).U32(0x10000000).U16(12).U16(0)), false},
        {"EXTSST empty with 8 per bucket", Full(0x00FF, BiffBytes().U16(8)), true},
        {"EXTSST empty with 14 per bucket", Full(0x00FF, BiffBytes().U16(14)), true},
        {"EXTSST all zeros", Full(0x00FF, BiffBytes().Zeros(10)), true},
        // A writer that sets aside more buckets than it fills leaves the rest as they were in memory.
        {"EXTSST with unused buckets left unset",
         Full(0x00FF, BiffBytes().U16(8).U32(0x636).U16(12).U16(0xC148).U32(0x8C07B4A2).U16(0xFFFF).U16(0x1234)), true},
        {"EXTSST strings per bucket beyond any table", Full(0x00FF, BiffBytes().U16(0x9000)), false},
        {"EXTSST length not 2 + 8n", Full(0x00FF, BiffBytes().U16(8).U32(0x636).U16(12)), false},
        {"HORIZONTALPAGEBREAKS", Full(0x001B, BiffBytes().U16(1).U16(20).U16(0).U16(255)), true},
        {"HORIZONTALPAGEBREAKS count off", Full(0x001B, BiffBytes().U16(2).U16(20).U16(0).U16(255)), false},
        {"VERTICALPAGEBREAKS", Full(0x001A, BiffBytes().U16(1).U16(20).U16(0).U16(0x3FFF)), true},
        {"SELECTION", Full(0x001D, BiffBytes().U8(3).U16(4).U16(2).U16(0).U16(1).U16(4).U16(4).U8(2).U8(2)), true},
        {"SELECTION count off", Full(0x001D, BiffBytes().U8(3).U16(4).U16(2).U16(0).U16(2).U16(4).U16(4).U8(2).U8(2)),
         false},
        {"SELECTION reference row too large",
         Full(0x001D, BiffBytes().U8(3).U16(4).U16(2).U16(0).U16(1).U16(0x4000).U16(4).U8(2).U8(2)), false},
    });
}

// MULRK is a row, a first column, six bytes per cell and a last column. Two cells from column 3
// must end at column 4. Exact leaves no bytes past the record, so the guard at length + 4 is not
// passed and columns 3 to 9 go unchecked, while Full with 3 to 5 fails.
TEST(RecordPlausibility, MultipleCellRecordsMatchTheirColumnRange) {
    // Two cells: each is a 16-bit XF followed by a 32-bit value.
    auto mulrk = [](uint16_t firstColumn, uint16_t lastColumn) {
        return BiffBytes().U16(4).U16(firstColumn).U16(15).U32(0).U16(15).U32(0).U16(lastColumn);
    };
    // Three XFs from column 3, so the last column must be 5. The middle XF is the one the xf
    // argument sets.
    auto mulblank = [](uint16_t lastColumn, uint16_t xf) {
        return BiffBytes().U16(4).U16(3).U16(15).U16(xf).U16(15).U16(lastColumn);
    };
    // The cut MULBLANK keeps 12 bytes: the header, the row, the first column and the first two
    // XFs. XF 1001 is the last whole field in the buffer and is judged even though the record is
    // cut.
    ExpectCases({
        {"MULRK of two cells, columns 3 to 4", Full(0x00BD, mulrk(3, 4)), true},
        {"MULRK of two cells, columns 3 to 5", Full(0x00BD, mulrk(3, 5)), false},
        {"MULRK first column 501", Full(0x00BD, mulrk(501, 502)), false},
        {"MULRK ending the buffer is not checked (guard len + 4)", Exact(0x00BD, mulrk(3, 9)), true},
        {"MULBLANK of three cells", Full(0x00BE, mulblank(5, 15)), true},
        {"MULBLANK last column off", Full(0x00BE, mulblank(6, 15)), false},
        {"MULBLANK XF 1001 inside a cut record", Cut(Full(0x00BE, mulblank(6, 1001)), 12), false},
    });
}

TEST(RecordPlausibility, NameRule) {
    // A built-in name of one character with an 11-byte formula: 14 + 2 + 11.
    auto name = [](uint16_t reserved) {
        // Option flags 0x0020, one name character, an 11-byte formula and a reserved word. The
        // name itself is option byte 0 and character 0x06, followed by the formula's bytes.
        return BiffBytes().U16(0x0020).U8(0).U8(1).U16(11).U16(reserved).U16(1).Zeros(4).U8(0).U8(0x06).Zeros(11);
    };
    ExpectCases({
        {"built-in print area name", Full(0x0018, name(0)), true},
        {"reserved field set", Full(0x0018, name(1)), false},
        {"length off by one", FullWithLength(0x0018, 28, name(0).U8(0)), false},
    });
}

TEST(RecordPlausibility, PrinterRule) {
    // Builds a body of a zero environment word and the UTF-16 device name, padded with zero bytes
    // up to the given length.
    auto printer = [](std::u16string_view device, size_t length) {
        BiffBytes body;
        body.U16(0).Utf16(device);
        // A name that already fills the length gets no padding, so the size is never cut below the
        // name.
        if (body.Size() < length) body.Zeros(length - body.Size());
        return body;
    };
    auto devmode = [&printer](std::u16string_view device, uint16_t version, uint16_t size) {
        // Padding to 66 bytes fills the 2-byte environment and a 64-byte name field. The version
        // word and the size word follow at fixed offsets, and the size is the third word.
        return printer(device, 66).U16(version).U16(0x0600).U16(size).U16(0x204C).Zeros(40);
    };
    // Known names pass in any case, and the fax name passes only as the two characters alone. A
    // 7-letter word fails. Ten capitals take 2 + 20 bytes: a 24-byte body leaves a whole zero
    // character after them and passes, while 23 leaves a single byte and fails. A body of only one
    // byte has no room for the environment word.
    ExpectCases({
        {"HP in capitals, compared in lower case", Full(0x004D, printer(u"HP LaserJet 4", 40)), true},
        {"Canon", Full(0x004D, printer(u"Canon iP4200", 40)), true},
        {"network printer", Full(0x004D, printer(u"\\\\srv\\p", 40)), true},
        {"fax", Full(0x004D, printer(u"传真", 40)), true},
        {"fax with more text", Full(0x004D, printer(u"传真机", 40)), false},
        {"name starting with U+5728", Full(0x004D, printer(u"在线打印", 40)), true},
        {"plain word of 7 letters", Full(0x004D, printer(u"Printer", 40)), false},
        // A short name is taken where a DEVMODE's version and size follow the 32-character name field.
        {"short name, then a DEVMODE", Full(0x004D, devmode(u"Innoveo", 0x0401, 0xDC)), true},
        {"short name, then an unknown version", Full(0x004D, devmode(u"Innoveo", 0x0502, 0xDC)), false},
        {"short name, then an oversized DEVMODE", Full(0x004D, devmode(u"Innoveo", 0x0401, 0x4000)), false},
        {"10 capital letters in 24 bytes", Full(0x004D, printer(u"ABCDEFGHIJ", 24)), true},
        {"10 capital letters in 23 bytes", Full(0x004D, printer(u"ABCDEFGHIJ", 23)), false},
        {"control character in the name", Full(0x004D, printer(u"ABCDE\x01GHIJ", 40)), false},
        {"empty name in a zeroed record", Full(0x004D, printer(u"", 40)), true},
        // Settings made elsewhere than Windows are structures of their own, not judged.
        {"environment code set", Full(0x004D, BiffBytes().U16(1).Utf16(u"HP LaserJet").Zeros(10)), true},
        {"another writer's settings", Full(0x004D, BiffBytes().U16(0x2003).U16(1).U16(1).U16(100).Zeros(22)), true},
        {"no room for the environment", Full(0x004D, BiffBytes().U8(0)), false},
    });
}

// Values are typed: type 1 is followed by 8 bytes and type 2 by a LongString. With type 2 the body
// is 1 + 1 + 2 + 9 + 1 + 5 = 19 bytes, and another type adds 4 bytes.
TEST(RecordPlausibility, CachedValuesRule) {
    // Two cached values in columns 2 to 3 of row 5: a number and a text.
    auto crn = [](uint8_t last, uint8_t first, uint8_t secondType) {
        // The last and first column bytes come before the row, so crn(3, 2, 2) describes columns 2
        // to 3.
        return BiffBytes().U8(last).U8(first).U16(5).U8(1).Zeros(8).U8(secondType).LongString("ab").Zeros(
            secondType == 2 ? 0 : 4);
    };
    // Cut at 17, the buffer ends just after the first value, at offset 4 + 4 + 9. Cut at 19 it
    // ends one byte into the text's count. Both pass, but at 18 with type 3 the unknown type byte
    // is present and fails. A declared length of 12 stops before the first value ends at 13.
    ExpectCases({
        {"number and text", Full(0x005A, crn(3, 2, 2)), true},
        {"last column before first", Full(0x005A, crn(2, 3, 2)), false},
        {"unknown value type", Full(0x005A, crn(3, 2, 3)), false},
        {"one value fewer than the body holds", Full(0x005A, crn(2, 2, 2)), false},
        {"values beyond the record", FullWithLength(0x005A, 12, crn(3, 2, 2)), false},
        // A long record's values run on past the bytes at hand: what is there cannot be judged further.
        {"bytes end before the second value", Cut(Full(0x005A, crn(3, 2, 2)), 17), true},
        {"bytes end inside the text's count", Cut(Full(0x005A, crn(3, 2, 2)), 19), true},
        {"bytes end after an unknown value type", Cut(Full(0x005A, crn(3, 2, 3)), 18), false},
    });
}

TEST(RecordPlausibility, SortRule) {
    // A zero option word, the lengths of the first and second keys, a zero third length, the key
    // bytes and a trailing zero.
    auto sort = [](uint8_t k1, uint8_t k2, std::string_view keys) {
        return BiffBytes().U16(0).U8(k1).U8(k2).U8(0).Latin1(keys).U8(0);
    };
    // One key of length 3: option byte 0 and "abc". Its body is 2 + 3 + 4 + 1 = 10 bytes, so a
    // length of 11 with one more byte fails.
    const BiffBytes oneKey = sort(3, 0, std::string("\0abc", 4));
    // Two keys, of 3 and 2 characters, each behind its own option byte: 13 bytes in all.
    const BiffBytes twoKeys = sort(3, 2, std::string("\0abc\0de", 7));
    // Claiming 9 characters for the second key runs past the record's end. Option byte 0x20 fails
    // the first key. A 34-byte body fails however it is filled.
    ExpectCases({
        {"one key", Full(0x0090, oneKey), true},
        {"two keys", Full(0x0090, twoKeys), true},
        {"one key, a byte too long", FullWithLength(0x0090, 11, BiffBytes().Append(oneKey.Bytes()).U8(0)), false},
        {"second key longer than the record", Full(0x0090, sort(3, 9, std::string("\0abc\0de", 7))), false},
        {"invalid option byte", Full(0x0090, sort(3, 0, std::string("\x20" "abc", 4))), false},
        {"longer than 33 bytes", Full(0x0090, BiffBytes().Zeros(34)), false},
    });
}

TEST(RecordPlausibility, SupportingBookRule) {
    // A sheet count, the path as a LongString, then one LongString per sheet name.
    auto external = [](uint16_t sheets, std::string_view path, std::vector<std::string> names) {
        BiffBytes body;
        body.U16(sheets).LongString(path);
        for (const std::string& n : names) body.LongString(n);
        return body;
    };
    // The self reference and the add-in reference are each exactly four bytes. One more word fails
    // the self reference, and 2 sheets fail the add-in reference. A count of 3 over two names
    // passes, while a count of 1 fails because the second name is left over. Length 8 ends inside
    // the path.
    ExpectCases({
        {"self reference", Full(0x01AE, BiffBytes().U16(3).U16(0x0401)), true},
        {"self reference with more bytes", Full(0x01AE, BiffBytes().U16(3).U16(0x0401).U16(0)), false},
        {"add-in reference", Full(0x01AE, BiffBytes().U16(1).U16(0x3A01)), true},
        {"add-in reference of 2 sheets", Full(0x01AE, BiffBytes().U16(2).U16(0x3A01)), false},
        {"external book with two sheets", Full(0x01AE, external(2, "\x01" "book.xls", {"One", "Two"})), true},
        {"external book, sheet count too high", Full(0x01AE, external(3, "\x01" "book.xls", {"One", "Two"})), true},
        {"external book, sheet count too low", Full(0x01AE, external(1, "\x01" "book.xls", {"One", "Two"})), false},
        {"external book, path longer than the record",
         FullWithLength(0x01AE, 8, external(0, "\x01" "book.xls", {})), false},
    });
}

TEST(RecordPlausibility, SharedStringRule) {
    // The total and unique counts, 4 bytes each, then one LongString per text.
    auto sst = [](uint32_t total, uint32_t unique, std::vector<std::string> texts) {
        BiffBytes body;
        body.U32(total).U32(unique);
        for (const std::string& t : texts) body.LongString(t);
        return body;
    };
    // A full 8224-byte record whose last text continues in the next record.
    BiffBytes fullRecord = BiffBytes().U32(400).U32(400);
    while (fullRecord.Size() + 53 + 10 <= 8224) fullRecord.LongString(std::string(50, 'x'));
    // Every LongString of 50 characters takes 53 bytes, and the loop stops while fewer than 63
    // bytes but at least 10 are left. That leaves room for a 3-byte header and 7 to 59 characters.
    const size_t room = 8224 - fullRecord.Size();
    // The count of 200 exceeds the characters written, so the last text is unfinished where the
    // record ends at 8224.
    fullRecord.U16(200).U8(0).Latin1(std::string(room - 3, 'y'));
    ASSERT_EQ(fullRecord.Size(), 8224u);
    // A full record of few texts whose last one, 24,001 UTF-16 characters, runs on through several
    // continuation records.
    BiffBytes longLast = sst(5, 5, {"Foo", "This is a test string"});
    // The two short texts bring the body to 38 bytes, and the count with option byte 1 brings it
    // to 41. The text's characters are 16-bit.
    longLast.U16(24001).U8(1);
    // (8223 - 41) / 2 = 4091 UTF-16 characters, 8182 bytes, giving 8223. That is one byte under
    // 8224 because a whole character no longer fits.
    longLast.Utf16(std::u16string((8223 - longLast.Size()) / 2, u'x'));
    ASSERT_EQ(longLast.Size(), 8223u);

    // A unique count above the total fails, as do unique texts with a total of 0 and any bytes
    // after both counts of 0. Counts of 0x40000 fail. A declared length of 16 ends inside "bb", at
    // byte 17 of the body. A cut at 14 leaves only two bytes of the first text's header, so the
    // case passes.
    ExpectCases({
        {"three texts", Full(0x00FC, sst(5, 3, {"a", "bb", "ccc"})), true},
        {"no unique texts", Full(0x00FC, sst(5, 0, {})), true},
        {"more unique texts than texts", Full(0x00FC, sst(2, 3, {"a", "bb", "ccc"})), false},
        {"a workbook without texts: both counts 0", Full(0x00FC, sst(0, 0, {})), true},
        {"no texts, yet a text after the counts", Full(0x00FC, sst(0, 0, {"a"})), false},
        {"unique texts without a total", Full(0x00FC, sst(0, 3, {"a", "bb", "ccc"})), false},
        {"counts beyond 0x3FFFF", Full(0x00FC, sst(0x40000, 3, {"a", "bb", "ccc"})), false},
        {"full record with a continued last text", Full(0x00FC, fullRecord), true},
        {"full record whose last text runs on for 48 KB", Full(0x00FC, longLast), true},
        {"text runs past a short record", FullWithLength(0x00FC, 16, sst(5, 3, {"a", "bb", "ccc"})), false},
        {"invalid option byte", Full(0x00FC, BiffBytes().U32(5).U32(3).U16(1).U8(0x40).Latin1("a").Zeros(12)), false},
        {"first text header cut by the buffer end", Cut(Full(0x00FC, sst(5, 3, {"a", "bb", "ccc"})), 14), true},
    });
}

TEST(RecordPlausibility, ConditionalFormatRule) {
    // The rules' count, a flag with the format's number above it, the range around all ranges, the
    // ranges' count and the ranges.
    auto condfmt = [](uint16_t flags, uint16_t firstRow, uint16_t lastRow, uint16_t lastColumn, uint16_t count) {
        // The rules' count, then the flags, then the enclosing range as rows then columns, with
        // the first column always 0. Then come the ranges' count and two copies of that same
        // range.
        BiffBytes body;
        body.U16(1).U16(flags).U16(firstRow).U16(lastRow).U16(0).U16(lastColumn).U16(count);
        // The body is 14 bytes of header plus 8 per range, 30 for two.
        for (int k = 0; k < 2; ++k) body.U16(firstRow).U16(lastRow).U16(0).U16(lastColumn);
        return body;
    };
    // Flags 0x0007 with rows 0 to 0xFFFF pass as whole columns. A first row of 41 above a last row
    // of 40 fails, and a ranges' count of 3 over two ranges fails.
    ExpectCases({
        {"two ranges", Full(0x01B0, condfmt(1, 2, 40, 5, 2)), true},
        {"whole columns, format number 3", Full(0x01B0, condfmt(0x0007, 0, 0xFFFF, 5, 2)), true},
        {"first row after the last", Full(0x01B0, condfmt(1, 41, 40, 5, 2)), false},
        {"last column 501", Full(0x01B0, condfmt(1, 2, 40, 501, 2)), false},
        {"ranges' count off", Full(0x01B0, condfmt(1, 2, 40, 5, 3)), false},
    });
}

TEST(RecordPlausibility, AnyPositionOfAnyBufferIsSafe) {
    // Every position of a buffer of known types with maximal values: no read outside (ASan checks).
    BiffBytes b;
    // Each named type in 0 to 0x08FF gets a 10-byte block: a maximal length, a maximal 32-bit word
    // and two more bytes.
    for (uint16_t type = 0; type < 0x0900; ++type)
        if (IsNamedRecordType(type)) b.U16(type).U16(0xFFFF).U32(0xFFFFFFFF).U16(0x0C0D);
    const Bytes bytes = b.Bytes();
    // A step of 7 against 10-byte blocks lands the cut on every offset inside a block across the
    // sweep. Each prefix is a fresh vector of exactly cut bytes, so reads past its end leave the
    // allocation.
    for (uint32_t cut = 0; cut <= bytes.size(); cut += 7) {
        Bytes prefix(bytes.begin(), bytes.begin() + cut);
        // Positions run to cut + 1, one past the buffer's end, so starts at and beyond the end are
        // also called. Only the absence of faults is checked, not the verdict.
        for (uint32_t position = 0; position <= cut + 1; ++position)
            (void)RecordPlausibility::IsPlausible(prefix.data(), position, cut);
    }
    // A null buffer of size 0 is judged not plausible rather than read.
    EXPECT_FALSE(RecordPlausibility::IsPlausible(nullptr, 0, 0));
}

}  // namespace
}  // namespace tabulon
