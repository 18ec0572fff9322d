#pragma once
// BIFF8 records: the type codes by their documented names, the names the program shows for them, and
// the record header and size limit. Everything that reads or writes workbook streams takes these from
// here.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tabulon {

// A record starts with its 16-bit type and 16-bit body length.
inline constexpr uint32_t kRecordHeaderBytes = 4;
// The longest body a record may have; longer data goes on in CONTINUE records.
inline constexpr uint32_t kMaxRecordBody = 8224;

// BIFF8 as the version field of a BOF record gives it.
inline constexpr uint16_t kBiff8Version = 0x0600;

// What a BOF record opens: its substream type field.
namespace bof_substream {
inline constexpr uint16_t kWorkbookGlobals = 0x0005;
inline constexpr uint16_t kWorksheet = 0x0010;
inline constexpr uint16_t kChart = 0x0020;
}  // namespace bof_substream

// Type codes, by the names the file format documentation gives them. ArrayOld, TableOld and
// ShrFmlaOld are the numbers of earlier versions that BIFF8 readers still meet.
enum class RecordType : uint16_t {
    Formula = 0x0006,
    Eof = 0x000A,
    CalcCount = 0x000C,
    CalcMode = 0x000D,
    Precision = 0x000E,
    RefMode = 0x000F,
    Delta = 0x0010,
    Iteration = 0x0011,
    Protect = 0x0012,
    Password = 0x0013,
    Header = 0x0014,
    Footer = 0x0015,
    ExternSheet = 0x0017,
    Name = 0x0018,
    WindowProtect = 0x0019,
    VerticalPageBreaks = 0x001A,
    HorizontalPageBreaks = 0x001B,
    Note = 0x001C,
    Selection = 0x001D,
    ArrayOld = 0x0021,
    DateMode = 0x0022,
    ExternName = 0x0023,
    LeftMargin = 0x0026,
    RightMargin = 0x0027,
    TopMargin = 0x0028,
    BottomMargin = 0x0029,
    PrintHeaders = 0x002A,
    PrintGridlines = 0x002B,
    FilePass = 0x002F,
    Font = 0x0031,
    TableOld = 0x0036,
    Continue = 0x003C,
    Window1 = 0x003D,
    Backup = 0x0040,
    Pane = 0x0041,
    CodePage = 0x0042,
    Printer = 0x004D,
    DconRef = 0x0051,
    DefColWidth = 0x0055,
    Xct = 0x0059,
    Crn = 0x005A,
    FileSharing = 0x005B,
    WriteAccess = 0x005C,
    Obj = 0x005D,
    Uncalced = 0x005E,
    SaveRecalc = 0x005F,
    ObjectProtect = 0x0063,
    ColInfo = 0x007D,
    ImData = 0x007F,
    Guts = 0x0080,
    WsBool = 0x0081,
    GridSet = 0x0082,
    HCenter = 0x0083,
    VCenter = 0x0084,
    BoundSheet = 0x0085,
    WriteProt = 0x0086,
    Country = 0x008C,
    HideObj = 0x008D,
    Sort = 0x0090,
    Palette = 0x0092,
    StandardWidth = 0x0099,
    Scl = 0x00A0,
    Setup = 0x00A1,
    ShrFmlaOld = 0x00BC,
    MulRk = 0x00BD,
    MulBlank = 0x00BE,
    RString = 0x00D6,
    DbCell = 0x00D7,
    BookBool = 0x00DA,
    ScenProtect = 0x00DD,
    Xf = 0x00E0,
    InterfaceHdr = 0x00E1,
    MergedCells = 0x00E5,
    Bitmap = 0x00E9,
    MsoDrawingGroup = 0x00EB,
    MsoDrawing = 0x00EC,
    Phonetic = 0x00EF,
    Sst = 0x00FC,
    LabelSst = 0x00FD,
    ExtSst = 0x00FF,
    RrdHead = 0x0138,
    LabelRanges = 0x015F,
    UseSelfs = 0x0160,
    Dsf = 0x0161,
    UsrExcl = 0x0194,
    FileLock = 0x0195,
    RrdInfo = 0x0196,
    SupBook = 0x01AE,
    CondFmt = 0x01B0,
    DVal = 0x01B2,
    HLink = 0x01B8,
    Dv = 0x01BE,
    Dimensions = 0x0200,
    Blank = 0x0201,
    Number = 0x0203,
    Label = 0x0204,
    BoolErr = 0x0205,
    String = 0x0207,
    Row = 0x0208,
    Index = 0x020B,
    Array = 0x0221,
    DefaultRowHeight = 0x0225,
    Table = 0x0236,
    Window2 = 0x023E,
    Rk = 0x027E,
    Style = 0x0293,
    Format = 0x041E,
    ShrFmla = 0x04BC,
    QuickTip = 0x0800,
    Bof = 0x0809,
    SheetLayout = 0x0862,
    SheetProtection = 0x0867,
    RangeProtection = 0x0868,
    Theme = 0x0896,
    ClrtClient = 0x105C,
};

inline constexpr uint16_t Code(RecordType type) { return static_cast<uint16_t>(type); }

struct RecordTypeInfo {
    RecordType type;
    // The name shown in block listings, or null for a type the fragment search does not judge. OBJ,
    // IMDATA, MSODRAWINGGROUP and MSODRAWING keep the labels their listings have always shown; the
    // BOF label carries fourteen asterisks so that stream starts stand out.
    const char16_t* displayName;
};

inline constexpr RecordTypeInfo kRecordTypes[] = {
    {RecordType::Formula, u"FORMULA"},
    {RecordType::Eof, u"EOF"},
    {RecordType::CalcCount, u"CALCCOUNT"},
    {RecordType::CalcMode, u"CALCMODE"},
    {RecordType::Precision, u"PRECISION"},
    {RecordType::RefMode, u"REFMODE"},
    {RecordType::Delta, u"DELTA"},
    {RecordType::Iteration, u"ITERATION"},
    {RecordType::Protect, u"PROTECT"},
    {RecordType::Password, u"PASSWORD"},
    {RecordType::Header, u"HEADER"},
    {RecordType::Footer, u"FOOTER"},
    {RecordType::ExternSheet, u"EXTERNSHEET"},
    {RecordType::Name, u"NAME"},
    {RecordType::WindowProtect, u"WINDOWPROTECT"},
    {RecordType::VerticalPageBreaks, u"VERTICALPAGEBREAKS"},
    {RecordType::HorizontalPageBreaks, u"HORIZONTALPAGEBREAKS"},
    {RecordType::Note, u"NOTE"},
    {RecordType::Selection, u"SELECTION"},
    {RecordType::ArrayOld, u"ARRAY"},
    {RecordType::DateMode, u"DATEMODE"},
    {RecordType::ExternName, u"EXTERNNAME"},
    {RecordType::LeftMargin, u"LEFTMARGIN"},
    {RecordType::RightMargin, u"RIGHTMARGIN"},
    {RecordType::TopMargin, u"TOPMARGIN"},
    {RecordType::BottomMargin, u"BOTTOMMARGIN"},
    {RecordType::PrintHeaders, u"PRINTHEADERS"},
    {RecordType::PrintGridlines, u"PRINTGRIDLINES"},
    {RecordType::FilePass, u"FILEPASS"},
    {RecordType::Font, u"FONT"},
    {RecordType::TableOld, nullptr},
    {RecordType::Continue, u"CONTINUE"},
    {RecordType::Window1, u"WINDOW1"},
    {RecordType::Backup, u"BACKUP"},
    {RecordType::Pane, u"PANE"},
    {RecordType::CodePage, u"CODEPAGE"},
    {RecordType::Printer, u"PRINTER"},
    {RecordType::DconRef, u"DCONREF"},
    {RecordType::DefColWidth, u"DEFCOLWIDTH"},
    {RecordType::Xct, u"XCT"},
    {RecordType::Crn, u"CRN"},
    {RecordType::FileSharing, u"FILESHARING"},
    {RecordType::WriteAccess, u"WRITEACCESS"},
    {RecordType::Obj, u"Unknown55555"},
    {RecordType::Uncalced, u"UNCALCED"},
    {RecordType::SaveRecalc, u"SAVERECALC"},
    {RecordType::ObjectProtect, u"OBJECTPROTECT"},
    {RecordType::ColInfo, u"COLINFO"},
    {RecordType::ImData, u"Unknown3333"},
    {RecordType::Guts, u"GUTS"},
    {RecordType::WsBool, u"WSBOOL"},
    {RecordType::GridSet, u"GRIDSET"},
    {RecordType::HCenter, u"HCENTER"},
    {RecordType::VCenter, u"VCENTER"},
    {RecordType::BoundSheet, u"BOUNDSHEET"},
    {RecordType::WriteProt, u"WRITEPROT"},
    {RecordType::Country, u"COUNTRY"},
    {RecordType::HideObj, u"HIDEOBJ"},
    {RecordType::Sort, u"SORT"},
    {RecordType::Palette, u"PALETTE"},
    {RecordType::StandardWidth, u"STANDARDWIDTH"},
    {RecordType::Scl, u"SCL"},
    {RecordType::Setup, u"SETUP"},
    {RecordType::ShrFmlaOld, nullptr},
    {RecordType::MulRk, u"MULRK"},
    {RecordType::MulBlank, u"MULBLANK"},
    {RecordType::RString, u"RSTRING"},
    {RecordType::DbCell, u"DBCELL"},
    {RecordType::BookBool, u"BOOKBOOL"},
    {RecordType::ScenProtect, u"SCENPROTECT"},
    {RecordType::Xf, u"XF"},
    {RecordType::InterfaceHdr, nullptr},
    {RecordType::MergedCells, u"MERGEDCELLS"},
    {RecordType::Bitmap, u"BITMAP"},
    {RecordType::MsoDrawingGroup, u"Unknown111"},
    {RecordType::MsoDrawing, u"Unknown666"},
    {RecordType::Phonetic, u"PHONETIC"},
    {RecordType::Sst, u"SST"},
    {RecordType::LabelSst, u"LABELSST"},
    {RecordType::ExtSst, u"EXTSST"},
    {RecordType::RrdHead, nullptr},
    {RecordType::LabelRanges, u"LABELRANGES"},
    {RecordType::UseSelfs, u"USESELFS"},
    {RecordType::Dsf, u"DSF"},
    {RecordType::UsrExcl, nullptr},
    {RecordType::FileLock, nullptr},
    {RecordType::RrdInfo, nullptr},
    {RecordType::SupBook, u"SUPBOOK"},
    {RecordType::CondFmt, u"CONDFMT"},
    {RecordType::DVal, u"DVAL"},
    {RecordType::HLink, u"HLINK"},
    {RecordType::Dv, u"DV"},
    {RecordType::Dimensions, u"DIMENSIONS"},
    {RecordType::Blank, u"BLANK"},
    {RecordType::Number, u"NUMBER"},
    {RecordType::Label, u"LABEL"},
    {RecordType::BoolErr, u"BOOLERR"},
    {RecordType::String, u"STRING"},
    {RecordType::Row, u"ROW"},
    {RecordType::Index, u"INDEX"},
    {RecordType::Array, u"ARRAY"},
    {RecordType::DefaultRowHeight, u"DEFAULTROWHEIGHT"},
    {RecordType::Table, u"TABLEOP"},
    {RecordType::Window2, u"WINDOW2"},
    {RecordType::Rk, u"RK"},
    {RecordType::Style, u"STYLE"},
    {RecordType::Format, u"FORMAT"},
    {RecordType::ShrFmla, u"SHRFMLA"},
    {RecordType::QuickTip, u"QUICKTIP"},
    {RecordType::Bof, u"BOF **************"},
    {RecordType::SheetLayout, u"SHEETLAYOUT"},
    {RecordType::SheetProtection, u"SHEETPROTECTION"},
    {RecordType::RangeProtection, u"RANGEPROTECTION"},
    {RecordType::Theme, nullptr},
    {RecordType::ClrtClient, nullptr},
};

// The types that have a display name: the fragment search judges only these, and counts every other
// code as unknown.
inline constexpr int kNamedRecordTypeCount = [] {
    int count = 0;
    for (const RecordTypeInfo& info : kRecordTypes) count += info.displayName != nullptr;
    return count;
}();

namespace detail {
// For each 16-bit code, one more than its row in kRecordTypes, or 0: a lookup is a single index.
inline constexpr std::array<uint8_t, 65536> kRecordTypeRow = [] {
    std::array<uint8_t, 65536> rows {};
    for (size_t i = 0; i < std::size(kRecordTypes); ++i) rows[Code(kRecordTypes[i].type)] = uint8_t(i + 1);
    return rows;
}();
static_assert(std::size(kRecordTypes) < 255);
}  // namespace detail

// The row of `code` in kRecordTypes, or null when the code has no name here.
inline const RecordTypeInfo* FindRecordType(uint16_t code) {
    const uint8_t row = detail::kRecordTypeRow[code];
    return row == 0 ? nullptr : &kRecordTypes[row - 1];
}

// True when the type has a display name.
inline bool IsNamedRecordType(uint16_t code) {
    const RecordTypeInfo* info = FindRecordType(code);
    return info != nullptr && info->displayName != nullptr;
}

// The type's display name, or an empty view for a type without one.
inline std::u16string_view RecordDisplayName(uint16_t code) {
    const RecordTypeInfo* info = FindRecordType(code);
    return info != nullptr && info->displayName != nullptr ? std::u16string_view(info->displayName) : std::u16string_view();
}

}  // namespace tabulon
