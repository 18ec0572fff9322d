/*
 * Tests the workbook writer by building the BIFF8 record stream for small and large workbooks and
 * checking it record by record. The checks cover the default globals layout, the compact cell
 * records chosen for numbers and shared strings, and the INDEX and DBCELL offsets that lead a
 * reader to rows. Records splits a built stream into type, offset and body; OfType and At then
 * look records up by type or by stream offset, which is how offsets stored inside records are
 * followed. ExpectIndependentReadersAgree saves a workbook and compares the stream olefile
 * extracts, and every cell xlrd reads, with the worksheet grids. Further tests reload a grid from
 * its records and check that failed saves report an errno value.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <map>

#include "common/little_endian.h"
#include "support/test_environment.h"
#include "workbook/independent_readers.h"
#include "workbook/rk_value.h"
#include "common/utf8_text.h"
#include "workbook/workbook.h"

namespace tabulon {
namespace {

using test::TempDir;

// One record of the stream: its type, the offset of its four-byte header within the stream, and a
// copy of its body.
struct StreamRecord {
    uint16_t type;
    size_t offset;
    std::vector<uint8_t> body;
};

// Each record is a 16-bit type, a 16-bit body length and that many body bytes. A length that runs
// past the end fails the test and stops parsing. The final check demands that the records cover
// the stream exactly, with no trailing bytes.
std::vector<StreamRecord> Records(const std::vector<uint8_t>& stream) {
    std::vector<StreamRecord> records;
    size_t at = 0;
    while (at + 4 <= stream.size()) {
        size_t length = LoadU16(&stream[at + 2]);
        EXPECT_LE(at + 4 + length, stream.size());
        if (at + 4 + length > stream.size()) break;
        records.push_back({LoadU16(&stream[at]), at, {stream.begin() + at + 4, stream.begin() + at + 4 + length}});
        at += 4 + length;
    }
    EXPECT_EQ(at, stream.size());
    return records;
}

// Returns pointers into records, so they stay valid only while that vector is neither changed nor
// destroyed.
std::vector<const StreamRecord*> OfType(const std::vector<StreamRecord>& records, uint16_t type) {
    std::vector<const StreamRecord*> found;
    for (const auto& record : records)
        if (record.type == type) found.push_back(&record);
    return found;
}

// Finds the record whose header starts at offset, or returns nullptr. Offsets stored in
// BOUNDSHEET, INDEX and DBCELL records are followed through this.
const StreamRecord* At(const std::vector<StreamRecord>& records, size_t offset) {
    for (const auto& record : records)
        if (record.offset == offset) return &record;
    return nullptr;
}

TEST(WorkbookWriterTest, OneTextCellGivesTheDefaultLayout) {
    Workbook book;
    book.NewWorkbook(1);
    book.WorksheetAt(0)->CellAt(0, 0)->SetText(u"Hello");
    std::vector<uint8_t> stream = book.BuildStream();
    auto records = Records(stream);
    ASSERT_FALSE(records.empty());

    // Globals: BOF, WINDOW1, 4 FONT, 21 XF, 6 STYLE, BOUNDSHEET, SST, EOF.
    std::vector<uint16_t> globals;
    for (const auto& record : records) {
        globals.push_back(record.type);
        // The globals end at the first EOF record (0x000A).
        if (record.type == 0x000A) break;
    }
    std::vector<uint16_t> expected = {0x0809, 0x003D};
    expected.insert(expected.end(), 4, 0x0031);
    expected.insert(expected.end(), 21, 0x00E0);
    expected.insert(expected.end(), 6, 0x0293);
    expected.insert(expected.end(), {0x0085, 0x00FC, 0x000A});
    EXPECT_EQ(globals, expected);

    auto bound = OfType(records, 0x0085);
    ASSERT_EQ(bound.size(), 1u);
    // The first four bytes of a BOUNDSHEET body give the stream offset of its sheet's BOF record.
    size_t sheetStart = LoadU32(bound[0]->body.data());
    // EOF has an empty body, so the next record starts four bytes after EOF's own offset.
    const StreamRecord* eof = OfType(records, 0x000A)[0];
    EXPECT_EQ(sheetStart, eof->offset + 4);  // the first sheet follows the globals
    const StreamRecord* bof = At(records, sheetStart);
    ASSERT_NE(bof, nullptr);
    EXPECT_EQ(bof->type, 0x0809);
    // Bytes 2 to 3 of a BOF body hold the substream type; 0x0010 marks a worksheet.
    EXPECT_EQ(LoadU16(&bof->body[2]), 0x0010);

    auto sst = OfType(records, 0x00FC);
    ASSERT_EQ(sst.size(), 1u);
    EXPECT_EQ(LoadU32(&sst[0]->body[0]), 1u);  // total
    EXPECT_EQ(LoadU32(&sst[0]->body[4]), 1u);  // unique

    // 100 rows: 4 row blocks, each with a DBCELL that the INDEX points at.
    auto index = OfType(records, 0x020B);
    ASSERT_EQ(index.size(), 1u);
    // Body bytes 8 to 11 hold the row count the index covers, here 100. At 32 rows per block that
    // is ceil(100 / 32) = 4 blocks, so the body is 16 fixed bytes plus one 4-byte DBCELL offset
    // per block.
    EXPECT_EQ(LoadU32(&index[0]->body[8]), 100u);
    ASSERT_EQ(index[0]->body.size(), 16u + 4 * 4);
    for (int b = 0; b < 4; ++b) {
        const StreamRecord* dbCell = At(records, LoadU32(&index[0]->body[16 + 4 * b]));
        ASSERT_NE(dbCell, nullptr);
        EXPECT_EQ(dbCell->type, 0x00D7);
    }
    auto rows = OfType(records, 0x0208);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(LoadU16(&rows[0]->body[0]), 0);
    EXPECT_EQ(LoadU16(&rows[0]->body[4]), 1);    // last column + 1
    EXPECT_EQ(LoadU16(&rows[0]->body[6]), 255);  // height
    auto labels = OfType(records, 0x00FD);
    ASSERT_EQ(labels.size(), 1u);
    // LABELSST keeps row, column and XF in its first six bytes. The string index at byte 6 is 0,
    // the only SST entry.
    EXPECT_EQ(LoadU32(&labels[0]->body[6]), 0u);
    auto window2 = OfType(records, 0x023E);
    ASSERT_EQ(window2.size(), 1u);
    EXPECT_EQ(LoadU16(&window2[0]->body[0]), 0x06B6);
}

TEST(WorkbookWriterTest, CellsBecomeTheCompactRecords) {
    Workbook book;
    book.NewWorkbook(2);
    Worksheet* sheet = book.WorksheetAt(0);
    // Three integers side by side in one row are expected to become a single MULRK.
    for (int c = 0; c < 3; ++c) sheet->CellAt(0, c)->SetInteger(5 + c);
    sheet->CellAt(1, 0)->SetReal(0.5);
    sheet->CellAt(2, 0)->SetReal(2.0);
    sheet->CellAt(3, 0)->SetReal(0.125);
    sheet->CellAt(4, 0)->SetInteger(1 << 29);  // past the 30-bit RK integer
    sheet->CellAt(5, 0)->SetText(u"same");
    sheet->CellAt(5, 1)->SetText(u"same");
    // Narrow and wide text with the same letters are kept as different shared strings.
    sheet->CellAt(5, 2)->SetNarrowText("same");
    sheet->CellAt(6, 3)->SetReal(1.25);
    sheet->CellAt(6, 4)->SetReal(1.5);
    sheet->CellAt(6, 5)->SetReal(0.001);
    std::vector<uint8_t> stream = book.BuildStream();
    auto records = Records(stream);

    auto mulRk = OfType(records, 0x00BD);
    ASSERT_EQ(mulRk.size(), 2u);
    // The first MULRK covers row 0 from column 0. Each cell is a 2-byte XF of 0 and a 4-byte RK
    // holding the value shifted left two bits, with bit 1 marking an integer, so 5, 6 and 7 give
    // 22, 26 and 30. The last two bytes give the last column, 2.
    EXPECT_EQ(mulRk[0]->body, (std::vector<uint8_t> {0, 0, 0, 0, 0, 0, 22, 0, 0, 0, 0, 0, 26, 0, 0, 0, 0, 0, 30, 0, 0, 0, 2, 0}));
    // The second MULRK holds row 6: 1.25 and 1.5 go in as RK values, while 0.001 in the next
    // column is written as a NUMBER.
    EXPECT_EQ(DecodeRk(LoadU32(&mulRk[1]->body[6])), 1.25);
    EXPECT_EQ(DecodeRk(LoadU32(&mulRk[1]->body[12])), 1.5);
    auto rk = OfType(records, 0x027E);
    ASSERT_EQ(rk.size(), 2u);
    // Bit 0 set with bit 1 clear means a floating value that must be divided by 100.
    EXPECT_EQ(LoadU32(&rk[0]->body[6]) & 3, 1u);  // 0.5 as 50 / 100
    EXPECT_EQ(DecodeRk(LoadU32(&rk[0]->body[6])), 0.5);
    // 2.0 is stored as the top 32 bits of its double, 0x4000000000000000, with both flag bits
    // clear.
    EXPECT_EQ(LoadU32(&rk[1]->body[6]), 0x40000000u);  // 2.0
    auto numbers = OfType(records, 0x0203);
    ASSERT_EQ(numbers.size(), 3u);  // 0.125, 2^29 and 0.001
    // NUMBER bodies carry row, column and XF in six bytes, then the 8-byte double.
    EXPECT_EQ(std::bit_cast<double>(LoadU64(&numbers[0]->body[6])), 0.125);
    EXPECT_EQ(std::bit_cast<double>(LoadU64(&numbers[1]->body[6])), double(1 << 29));

    // After a build, totalCount counts the three text cells and uniqueCount the distinct strings
    // among them.
    SstRecord& sst = book.Globals().sst;
    EXPECT_EQ(sst.totalCount, 3u);
    EXPECT_EQ(sst.uniqueCount, 2u);  // the wide "same" once, the narrow "same" once

    // The untouched second sheet: BOF, INDEX with one position 0, DIMENSIONS of zeros, WINDOW2, EOF.
    size_t second = LoadU32(OfType(records, 0x0085)[1]->body.data());
    std::vector<uint16_t> types;
    for (const auto& record : records)
        if (record.offset >= second) types.push_back(record.type);
    EXPECT_EQ(types, (std::vector<uint16_t> {0x0809, 0x020B, 0x0200, 0x023E, 0x000A}));
    // INDEX follows the 20-byte BOF record (a 4-byte header and a 16-byte body). Its body of 20
    // zero bytes is 16 fixed bytes plus one DBCELL position of 0.
    const StreamRecord* index = At(records, second + 20);
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(index->body, std::vector<uint8_t>(20, 0));
    EXPECT_EQ(LoadU16(&OfType(records, 0x023E)[1]->body[0]) & 0x0200, 0);  // not selected
}

TEST(WorkbookWriterTest, DbCellOffsetsLeadToEveryRowsFirstCell) {
    Workbook book;
    book.NewWorkbook(1);
    Worksheet* sheet = book.WorksheetAt(0);
    // Rows with different numbers of cells in two blocks; a later row starts further left.
    for (unsigned r : {1u, 2u, 5u, 31u, 32u, 40u}) {
        // Row r gets r % 4 + 1 text cells from column 3 on, so rows 1, 2, 5, 31, 32 and 40 get 2,
        // 3, 2, 4, 1 and 1. Rows up to 31 fall in block 0, and rows 32 and 40 in block 1.
        for (unsigned c = 3; c < 3 + r % 4 + 1; ++c) sheet->CellAt(r, c)->SetText(u"t" + std::u16string(r, u'a'));
    }
    // The integer at column 1 makes row 40 start left of its text cells.
    sheet->CellAt(40, 1)->SetInteger(9);
    auto stream = book.BuildStream();
    auto records = Records(stream);
    auto dims = OfType(records, 0x0200);
    ASSERT_EQ(dims.size(), 1u);
    EXPECT_EQ(LoadU32(&dims[0]->body[0]), 1u);  // first row
    EXPECT_EQ(LoadU16(&dims[0]->body[8]), 1);   // leftmost column of any row
    auto index = OfType(records, 0x020B);
    ASSERT_EQ(index.size(), 1u);
    size_t blocks = (index[0]->body.size() - 16) / 4;
    // One DBCELL per 32 rows, rounded up.
    EXPECT_EQ(blocks, 1u * (sheet->RowCount() + 31) / 32);
    size_t checkedRows = 0;
    for (size_t b = 0; b < blocks; ++b) {
        size_t dbCellAt = LoadU32(&index[0]->body[16 + 4 * b]);
        const StreamRecord* dbCell = At(records, dbCellAt);
        ASSERT_NE(dbCell, nullptr);
        ASSERT_EQ(dbCell->type, 0x00D7);
        // The first four bytes of a DBCELL count back from the DBCELL to its block's first ROW
        // record. ROW records follow one another, 20 bytes each.
        size_t firstRow = dbCellAt - LoadU32(&dbCell->body[0]);
        // The first 2-byte offset counts from the end of the first ROW record, and each later one
        // from the previous row's first cell, so the offsets are summed.
        size_t cellAt = firstRow + 20;
        // After its four bytes, the body holds one 2-byte offset per row in the block.
        for (size_t k = 0; 4 + 2 * k < dbCell->body.size(); ++k) {
            const StreamRecord* row = At(records, firstRow + 20 * k);
            ASSERT_NE(row, nullptr);
            ASSERT_EQ(row->type, 0x0208);
            cellAt += LoadU16(&dbCell->body[4 + 2 * k]);
            const StreamRecord* cell = At(records, cellAt);
            ASSERT_NE(cell, nullptr);
            // A cell's first body field is its row, which must match the ROW record.
            EXPECT_EQ(LoadU16(&cell->body[0]), LoadU16(&row->body[0])) << "block " << b << " row " << k;
            ++checkedRows;
        }
    }
    // All six rows must be reached through the DBCELL offsets.
    EXPECT_EQ(checkedRows, 6u);
}

// Writes `book`, then checks the file with olefile (the stream is what was built) and xlrd
// (names and every cell as the grids hold them).
void ExpectIndependentReadersAgree(Workbook& book, const std::string& path) {
    // The stream is built before saving, so that the bytes olefile extracts can be compared with
    // it.
    std::vector<uint8_t> stream = book.BuildStream();
    ASSERT_TRUE(book.SaveAs(path));
    auto ole = test::ReadWithOlefile(path);
    ASSERT_TRUE(ole.opened) << ole.output;
    ASSERT_EQ(ole.streams.size(), 1u);
    EXPECT_TRUE(ole.streams["Workbook"] == stream) << "olefile stream of " << ole.streams["Workbook"].size()
                                                    << " bytes, built " << stream.size();

    auto xlrd = test::ReadWithXlrd(path);
    ASSERT_TRUE(xlrd.opened) << xlrd.error;
    ASSERT_EQ(static_cast<int>(xlrd.sheets.size()), book.SheetCount());
    for (int s = 0; s < book.SheetCount(); ++s) {
        Worksheet* sheet = book.WorksheetAt(s);
        EXPECT_EQ(xlrd.sheets[s].name, Utf16ToUtf8(sheet->Name()));
        std::vector<test::XlrdCell> expected;
        // Expected cells are gathered row by row, left to right, skipping absent and empty cells,
        // and are compared with xlrd's list by position.
        for (unsigned r = 0; r < sheet->RowCount(); ++r) {
            for (unsigned c = 0; c < sheet->ColumnCount(); ++c) {
                const SheetCell* cell = sheet->FindCell(r, c);
                if (!cell || cell->IsEmpty()) continue;
                test::XlrdCell want {static_cast<int>(r), static_cast<int>(c), "", ""};
                switch (cell->Kind()) {
                    case CellKind::Integer:
                    case CellKind::Real: {
                        // Integers are compared as numbers, since a reader gets only numbers back
                        // from the file.
                        double v = cell->Kind() == CellKind::Integer ? cell->IntegerValue() : cell->RealValue();
                        want.kind = "number";
                        want.value = test::NumberHex(v);
                        break;
                    }
                    case CellKind::NarrowText: {
                        want.kind = "text";
                        // Narrow text is widened by BiffText::Narrow(...).ToWide() before
                        // conversion to UTF-8, so its 8-bit bytes are compared as characters.
                        want.value = Utf16ToUtf8(BiffText::Narrow(cell->NarrowText()).ToWide());
                        break;
                    }
                    default:
                        want.kind = "text";
                        want.value = Utf16ToUtf8(cell->WideText());
                }
                expected.push_back(want);
            }
        }
        ASSERT_EQ(xlrd.sheets[s].cells.size(), expected.size()) << "sheet " << s;
        for (size_t i = 0; i < expected.size(); ++i) {
            const auto& got = xlrd.sheets[s].cells[i];
            EXPECT_TRUE(got == expected[i]) << "sheet " << s << " cell (" << expected[i].row << "," << expected[i].column
                                            << ") expected " << expected[i].value << " got " << got.kind << " "
                                            << got.value;
        }
    }
}

TEST(WorkbookWriterTest, MixedWorkbookReadsBackInIndependentReaders) {
    TempDir dir;
    Workbook book;
    book.NewWorkbook(4);
    ASSERT_TRUE(book.WorksheetAt(1)->Rename(u"\u9500\u552e\u6570\u636e"));  // wide name
    ASSERT_TRUE(book.WorksheetAt(3)->Rename(u"Empty"));
    Worksheet* sheet = book.WorksheetAt(0);
    for (unsigned c = 0; c < 10; ++c) sheet->CellAt(0, c)->SetInteger(static_cast<int32_t>(c * 1000 - 3000));
    for (unsigned c = 0; c < 6; ++c) sheet->CellAt(1, c)->SetReal(c * 0.25 - 0.5);
    const double reals[] = {3.14159, -1e-7, 1e15, 123456.78, 0.29, -0.01};
    for (unsigned c = 0; c < 6; ++c) sheet->CellAt(2, c)->SetReal(reals[c]);
    // -2^29 is the lowest 30-bit RK integer, and 2^31 - 1 lies far beyond the RK range.
    sheet->CellAt(3, 0)->SetInteger(-(1 << 29));
    sheet->CellAt(3, 1)->SetInteger(2147483647);
    sheet->CellAt(4, 2)->SetNarrowText("caf\xe9 8-bit");
    sheet->CellAt(4, 3)->SetText(u"caf\u00e9 wide \u4e2d\u6587 \U0001F600");
    sheet->CellAt(4, 4)->SetText(u"repeated");
    sheet->CellAt(5, 4)->SetText(u"repeated");
    // Column 255 and row 65535 are the last column and row a BIFF8 sheet has.
    sheet->CellAt(100, 255)->SetText(u"far right");
    sheet->CellAt(65535, 0)->SetText(u"last row");
    // Sheet 2: enough long strings that the shared string table spans many CONTINUE records,
    // some of them cut in the middle.
    Worksheet* strings = book.WorksheetAt(1);
    for (unsigned r = 0; r < 60; ++r) {
        // Wide strings of 300 to 2483 characters and narrow ones of 500 to 3627 bytes make the
        // shared string table much longer than one record.
        std::u16string wide(300 + r * 37, static_cast<char16_t>(0x4E00 + r));
        strings->CellAt(r, 0)->SetText(wide);
        strings->CellAt(r, 1)->SetNarrowText(std::string(500 + r * 53, static_cast<char>('a' + r % 26)));
    }
    book.WorksheetAt(2)->CellAt(7, 7)->SetText(u"only cell");
    // CellAt creates the cell without giving it a value, so the reader check skips it as empty.
    book.WorksheetAt(2)->CellAt(8, 7);  // touched, left empty
    EXPECT_GT(book.BuildStream().size(), 8224u * 4);
    ExpectIndependentReadersAgree(book, dir.File("mixed.xls"));

    // Saving again rewrites the whole file from the grids.
    sheet->CellAt(0, 0)->SetText(u"changed");
    // Saving to the same path replaces the earlier file, which must then match the changed grid.
    ExpectIndependentReadersAgree(book, dir.File("mixed.xls"));
}

TEST(WorkbookWriterTest, StreamSizesAtTheMiniStreamCutoff) {
    TempDir dir;
    // Returns the stream size of a one-cell workbook whose narrow string is length bytes long.
    auto streamSize = [](size_t length) {
        Workbook book;
        book.NewWorkbook(1);
        book.WorksheetAt(0)->CellAt(0, 0)->SetNarrowText(std::string(length, 'q'));
        return book.BuildStream().size();
    };
    // base is the size of everything except the string, assuming each narrow character adds one
    // byte. For example, a 2,100-byte stream would give a base of 2,000, and the 4095 case would
    // then use 2,095 characters; the assert below proves the assumption.
    size_t base = streamSize(100) - 100;
    // 4095 and 4096 bytes fall on either side of the container's mini-stream cutoff, so the
    // Workbook stream lands in the mini stream once and in ordinary sectors once.
    for (size_t target : {4095u, 4096u}) {
        Workbook book;
        book.NewWorkbook(1);
        book.WorksheetAt(0)->CellAt(0, 0)->SetNarrowText(std::string(target - base, 'q'));
        ASSERT_EQ(book.BuildStream().size(), target);
        ExpectIndependentReadersAgree(book, dir.File("edge" + std::to_string(target) + ".xls"));
    }
}

TEST(WorkbookWriterTest, StreamLargerThanTheHeaderFatCanAddress) {
    TempDir dir;
    Workbook book;
    book.NewWorkbook(2);
    Worksheet* sheet = book.WorksheetAt(1);
    // About 8 MB of distinct long strings, plus MULRK rows.
    for (unsigned r = 0; r < 2000; ++r) {
        std::string text(4000, static_cast<char>('A' + r % 26));
        text.replace(0, 4, std::to_string(1000 + r));
        sheet->CellAt(r, 0)->SetNarrowText(text);
        for (unsigned c = 1; c < 6; ++c) sheet->CellAt(r, c)->SetInteger(static_cast<int32_t>(r * c));
    }
    // 109 × 128 × 512 = 7,143,424 bytes, the most the FAT sectors listed in the header can
    // address.
    EXPECT_GT(book.BuildStream().size(), 109u * 128 * 512);
    ExpectIndependentReadersAgree(book, dir.File("large.xls"));
}

TEST(WorkbookWriterTest, GridsComeBackFromTheirRecords) {
    Workbook book;
    book.NewWorkbook(1);
    Worksheet* sheet = book.WorksheetAt(0);
    sheet->CellAt(0, 0)->SetInteger(42);
    sheet->CellAt(0, 1)->SetInteger(43);
    sheet->CellAt(1, 0)->SetReal(0.75);
    sheet->CellAt(1, 1)->SetReal(1.0 / 3);
    sheet->CellAt(2, 5)->SetText(u"wide \u00fc");
    sheet->CellAt(3, 6)->SetNarrowText("narrow");
    // Building fills SheetRecords and the shared string table, which LoadFromRecords reads back;
    // the returned stream is not needed.
    book.BuildStream();
    // A fresh worksheet for sheet 0 of the same book, filled only from the built records.
    Worksheet loaded(book, 0);
    loaded.LoadFromRecords(book.SheetRecords()[0], book.Globals().sst);
    EXPECT_EQ(loaded.RowCount(), sheet->RowCount());
    EXPECT_EQ(loaded.ColumnCount(), sheet->ColumnCount());
    for (unsigned r = 0; r < sheet->RowCount(); ++r) {
        for (unsigned c = 0; c < sheet->ColumnCount(); ++c) {
            const SheetCell* want = sheet->FindCell(r, c);
            const SheetCell* got = loaded.FindCell(r, c);
            // The loaded grid must hold a cell at each position of the original's range and match
            // it in kind, both numbers and both texts.
            ASSERT_NE(got, nullptr);
            EXPECT_EQ(got->Kind(), want->Kind()) << r << "," << c;
            EXPECT_EQ(got->IntegerValue(), want->IntegerValue());
            EXPECT_EQ(got->RealValue(), want->RealValue());
            EXPECT_EQ(got->WideText(), want->WideText());
            EXPECT_EQ(got->NarrowText(), want->NarrowText());
        }
    }
}

TEST(WorkbookWriterTest, SaveFailuresAreReportedAndLeaveNoFile) {
    TempDir dir;
    Workbook empty;
    EXPECT_FALSE(empty.SaveAs(dir.File("none.xls")));  // no sheet: no workbook to write
    EXPECT_FALSE(std::filesystem::exists(dir.File("none.xls")));
    Workbook book;
    book.NewWorkbook(1);
    EXPECT_FALSE(book.SaveAs(dir.File("missing/out.xls")));
    // SaveError keeps the errno of the failed save: ENOENT for the missing folder, ENOSPC when
    // /dev/full refuses data.
    EXPECT_EQ(book.SaveError(), ENOENT);
    EXPECT_FALSE(book.SaveAs(std::string("/dev/full")));
    EXPECT_EQ(book.SaveError(), ENOSPC);
    EXPECT_TRUE(std::filesystem::exists("/dev/full"));  // a device is never removed, even for root
    // Prefixing an empty std::u16string selects the UTF-16 path overload. The accented name must
    // then arrive on disk as the same UTF-8 file name.
    EXPECT_TRUE(book.SaveAs(std::u16string(u"") + Utf8ToUtf16(dir.File("\u00e9t\u00e9.xls"))));
    EXPECT_TRUE(std::filesystem::exists(dir.File("\u00e9t\u00e9.xls")));
}

}  // namespace
}  // namespace tabulon
