// The table of BIFF record types: one row per code, display names where the fragment search judges
// the type, the documented names behind the labels listings show.

#include "common/biff_records.h"

#include <gtest/gtest.h>

#include <set>
#include <string_view>

namespace tabulon {
namespace {

TEST(BiffRecords, EachCodeHasOneRow) {
    std::set<uint16_t> codes;
    for (const RecordTypeInfo& info : kRecordTypes) EXPECT_TRUE(codes.insert(Code(info.type)).second) << Code(info.type);
    for (const RecordTypeInfo& info : kRecordTypes) EXPECT_EQ(FindRecordType(Code(info.type)), &info);
}

TEST(BiffRecords, DisplayNamesByCode) {
    struct Case {
        RecordType type;
        uint16_t code;
        std::u16string_view shown;
    };
    const Case cases[] = {
        {RecordType::Bof, 0x0809, u"BOF **************"},
        {RecordType::Eof, 0x000A, u"EOF"},
        {RecordType::Continue, 0x003C, u"CONTINUE"},
        {RecordType::Sst, 0x00FC, u"SST"},
        {RecordType::LabelSst, 0x00FD, u"LABELSST"},
        {RecordType::Array, 0x0221, u"ARRAY"},
        {RecordType::ArrayOld, 0x0021, u"ARRAY"},
        {RecordType::Table, 0x0236, u"TABLEOP"},
        {RecordType::RangeProtection, 0x0868, u"RANGEPROTECTION"},
        // The drawing records keep the labels listings have always shown for them.
        {RecordType::Obj, 0x005D, u"Unknown55555"},
        {RecordType::ImData, 0x007F, u"Unknown3333"},
        {RecordType::MsoDrawingGroup, 0x00EB, u"Unknown111"},
        {RecordType::MsoDrawing, 0x00EC, u"Unknown666"},
        // Named here for the code that needs them, but not judged by the fragment search.
        {RecordType::FileLock, 0x0195, u""},
        {RecordType::InterfaceHdr, 0x00E1, u""},
        {RecordType::ClrtClient, 0x105C, u""},
        {RecordType::ShrFmlaOld, 0x00BC, u""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Code(c.type), c.code);
        EXPECT_EQ(RecordDisplayName(c.code), c.shown) << c.code;
        EXPECT_EQ(IsNamedRecordType(c.code), !c.shown.empty()) << c.code;
    }
}

TEST(BiffRecords, CodesWithoutARowHaveNoName) {
    for (const uint16_t code : {0x0000, 0x0001, 0x0016, 0x0800 + 1, 0x0809 + 1, 0x1234, 0xFFFF}) {
        EXPECT_EQ(FindRecordType(uint16_t(code)), nullptr) << code;
        EXPECT_FALSE(IsNamedRecordType(uint16_t(code))) << code;
        EXPECT_TRUE(RecordDisplayName(uint16_t(code)).empty()) << code;
    }
    int named = 0;
    for (uint32_t code = 0; code <= 0xFFFF; ++code) {
        named += IsNamedRecordType(uint16_t(code));
        EXPECT_EQ(IsNamedRecordType(uint16_t(code)), !RecordDisplayName(uint16_t(code)).empty()) << code;
    }
    EXPECT_EQ(named, kNamedRecordTypeCount);
    EXPECT_EQ(kNamedRecordTypeCount, 106);  // the types the fragment search's rules and tables cover
}

}  // namespace
}  // namespace tabulon
