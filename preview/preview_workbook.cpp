#include "preview/preview_workbook.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <optional>
#include <set>

#include "common/biff_records.h"
#include "common/little_endian.h"
#include "preview/biff_strings.h"
#include "preview/merge_coverage.h"
#include "preview/preview_number_text.h"
#include "preview/workbook_stream_reader.h"

namespace tabulon {
namespace {

// The naming walk reads an SST of the full length as if it were this long.
constexpr uint16_t kNamingSstLength = 8024;

constexpr size_t kMaxFontNameCharacters = 31;
constexpr uint16_t kSheetColumns = 256;   // a BIFF8 sheet's columns; widths and merges are kept for all of them
// A sheet keeps this many merged ranges; real sheets hold far fewer, a crafted one could name millions.
constexpr size_t kMaxMergeRangesPerSheet = 65536;
// Edges are laid out for the first 1001 x 27 cells of a sheet only, but a crafted file can hold
// thousands of sheets: past this many edge entries in the whole workbook, further sheets' merges get none.
constexpr size_t kMaxMergeEdges = 1000000;

// Record starts the walk resynchronises on: LABELSST of length 10, ROW of length 16, BOF of length 16.
constexpr uint8_t kLabelSstSignature[4] = {0xFD, 0x00, 0x0A, 0x00};
constexpr uint8_t kRowSignature[4] = {0x08, 0x02, 0x10, 0x00};
constexpr uint8_t kBofSignature[4] = {0x09, 0x08, 0x10, 0x00};

bool StartsWith(const uint8_t* p, const uint8_t (&signature)[4]) { return std::memcmp(p, signature, 4) == 0; }

// Finds the next position at or after a start where a 4-byte signature begins. Searches only move
// forward, so each one remembers its last answer: a walk that asks again from a later position gets it
// without scanning the same bytes twice, which keeps garbage full of oversized lengths linear.
class SignatureSearch {
public:
    static constexpr size_t npos = static_cast<size_t>(-1);

    SignatureSearch(const uint8_t* data, size_t length, const uint8_t (&signature)[4])
        : data_(data), length_(length), signature_(signature) {}

    // The position, or npos when none lies before the end.
    size_t From(size_t start) {
        if (start >= searchedFrom_ && searchedFrom_ != npos && (found_ == npos || found_ >= start)) return found_;
        searchedFrom_ = start;
        found_ = npos;
        // memchr finds candidates for the first byte quickly; each is then compared whole.
        for (size_t p = start; length_ >= 4 && p <= length_ - 4; ++p) {
            const void* hit = std::memchr(data_ + p, signature_[0], length_ - 3 - p);
            if (!hit) break;
            p = static_cast<size_t>(static_cast<const uint8_t*>(hit) - data_);
            if (StartsWith(data_ + p, signature_)) {
                found_ = p;
                break;
            }
        }
        return found_;
    }

private:
    const uint8_t* data_;
    size_t length_;
    const uint8_t (&signature_)[4];
    size_t searchedFrom_ = npos;
    size_t found_ = npos;
};

// Error values as Excel shows them; other codes keep the form the error cells use.
std::u16string ErrorText(uint8_t code) {
    switch (code) {
        case 0x00: return u"#NULL!";
        case 0x07: return u"#DIV/0!";
        case 0x0F: return u"#VALUE!";
        case 0x17: return u"#REF!";
        case 0x1D: return u"#NAME?";
        case 0x24: return u"#NUM!";
        case 0x2A: return u"#N/A";
        default: break;
    }
    std::u16string text;
    for (char c : "ErrCode:" + std::to_string(code)) text.push_back(static_cast<char16_t>(c));
    return text;
}

int32_t ToPixels(double value) {
    if (!(value > -1e9 && value < 1e9)) return 0;
    return static_cast<int32_t>(std::lround(value));
}

// The length a record must have for the reader to take its values; any other length makes the walk
// resynchronise. Records the reader takes values from must also lie wholly inside the data (`fits`).
bool LengthAccepted(uint16_t type, uint16_t length, bool fits) {
    switch (type) {
        case 0x0000:
        case 0xFFFF: return false;
        case Code(RecordType::Eof): return length == 0;
        case Code(RecordType::BoundSheet): return length >= 8 && fits;
        case Code(RecordType::Sst): return length >= 9;  // a cut-off table still gives the strings it holds
        case Code(RecordType::LabelSst): return length >= 10 && fits;
        case Code(RecordType::Number): return length == 14 && fits;
        case Code(RecordType::Rk): return length >= 10 && fits;
        case Code(RecordType::MulRk): return length > 6 && (length - 6) % 6 == 0 && fits;
        case Code(RecordType::BoolErr): return length == 8 && fits;
        // Row, column, format, the 8-byte result, option flags, 4 reserved bytes and the formula's size.
        case Code(RecordType::Formula): return length >= 22 && fits;
        // Row, column, format and a string header of at least the 2-byte character count.
        case Code(RecordType::Label):
        case Code(RecordType::RString): return length >= 8 && fits;
        case Code(RecordType::String): return length >= 2 && fits;
        // 14 bytes of attributes and the name's 2-byte header: some writers leave the name empty.
        case Code(RecordType::Font): return length >= 16 && fits;
        case Code(RecordType::Xf): return length == 20 && fits;
        case Code(RecordType::DefColWidth): return length == 2 && fits;
        case Code(RecordType::ColInfo): return length == 12 && fits;
        case Code(RecordType::DefaultRowHeight): return length == 4 && fits;
        case Code(RecordType::Row): return length == 16 && fits;
        case Code(RecordType::MergedCells): return length >= 10 && (length - 2) % 8 == 0 && fits;
        // The stride word, then 8 bytes per bucket: an empty table's index is 2 bytes long.
        case Code(RecordType::ExtSst): return length >= 2;
        // The format number and a string header: "@" or "0" make records of 6 bytes.
        case Code(RecordType::Format): return length >= 5;
        default: return true;
    }
}

// Records that put values into the current sheet.
bool IsSheetContent(uint16_t type) {
    switch (type) {
        case Code(RecordType::LabelSst):
        case Code(RecordType::Number):
        case Code(RecordType::Rk):
        case Code(RecordType::MulRk):
        case Code(RecordType::BoolErr):
        case Code(RecordType::Formula):
        case Code(RecordType::String):
        case Code(RecordType::Label):
        case Code(RecordType::RString):
        case Code(RecordType::DefColWidth):
        case Code(RecordType::ColInfo):
        case Code(RecordType::DefaultRowHeight):
        case Code(RecordType::Row):
        case Code(RecordType::MergedCells): return true;
        default: return false;
    }
}

// Records the reader takes values from or that change where values go.
bool IsRead(uint16_t type) {
    switch (type) {
        case Code(RecordType::Eof):
        case Code(RecordType::Bof):
        case Code(RecordType::BoundSheet):
        case Code(RecordType::Sst):
        case Code(RecordType::Font):
        case Code(RecordType::Xf): return true;
        default: return IsSheetContent(type);
    }
}

}  // namespace

struct PreviewWorkbook::State {
    PreviewScale scale;
    // Sheets that receive the cells of worksheet BOFs, in order: every BOUNDSHEET except charts and
    // VB modules, whose substreams are not counted.
    std::vector<size_t> worksheetSlots;
    // Worksheet BOF number -> unnamed sheet made for it when there were more worksheet BOFs than sheets.
    std::map<int32_t, size_t> extraSlots;
    // Sheets whose merged ranges changed since their edges were laid out. During Load the edges are
    // laid out once at the end, so that many MERGEDCELLS records cost no more than one.
    std::set<size_t> mergesChanged;
    bool walking = false;
    size_t mergeEdgeCount = 0;  // entries in all sheets' mergeEdges
    std::unique_ptr<MergeCoverage> coverage;
    // Chart substreams open at the position: a chart sheet's, or one embedded in a worksheet. Their
    // NUMBER and LABEL-like records are the chart's cached series values, not cells of any sheet.
    int32_t chartDepth = 0;
    // The version word of the last BOF record: workbooks before BIFF8 store 8-bit strings
    // without an option byte.
    uint16_t biffVersion = kBiff8Version;
    // A formula whose result is a string: the STRING record after it gives the text.
    bool formulaStringPending = false;
    size_t pendingSheet = 0;
    size_t pendingCell = 0;
};

PreviewWorkbook::PreviewWorkbook() : state_(std::make_unique<State>()) {}
PreviewWorkbook::~PreviewWorkbook() = default;

std::unique_lock<std::mutex> PreviewWorkbook::Lock() const { return std::unique_lock<std::mutex>(mutex_); }

PreviewContent PreviewWorkbook::Snapshot() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return content_;
}

void PreviewWorkbook::SetLoadedCallback(std::function<void()> callback) {
    std::lock_guard<std::mutex> guard(mutex_);
    loaded_ = std::move(callback);
}

void PreviewWorkbook::Clear() {
    std::lock_guard<std::mutex> guard(mutex_);
    content_ = PreviewContent();
    *state_ = State();
    state_->scale = CurrentPreviewScale();
}

void PreviewWorkbook::Load(const uint8_t* data, size_t length) {
    Clear();
    constexpr size_t kStreamStart = 512;
    // Where the container is intact, its workbook stream is walked in its own order; otherwise the raw
    // bytes are, from the sector after the header, and the walk steps over what is not the stream.
    std::optional<std::vector<uint8_t>> stream = ReadWorkbookStream(data, length);
    if (stream && (stream->size() < 4 || LoadU16(stream->data()) != Code(RecordType::Bof))) stream.reset();
    const uint8_t* walked = stream ? stream->data() : data;
    const size_t walkedLength = stream ? stream->size() : length;
    const size_t start = stream ? 0 : kStreamStart;
    if (walked != nullptr && walkedLength > start + 4) Walk(walked, walkedLength, start);
    std::function<void()> loaded;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (!content_.sheets.empty()) loaded = loaded_;
    }
    if (loaded) loaded();
}

void PreviewWorkbook::Walk(const uint8_t* data, size_t length, size_t start) {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        state_->walking = true;
    }
    SignatureSearch nextBof(data, length, kBofSignature);
    SignatureSearch nextLabelSst(data, length, kLabelSstSignature);
    SignatureSearch nextRow(data, length, kRowSignature);
    size_t position = start;
    while (position + 4 <= length) {
        if (LoadU16(data + position + 2) > kMaxRecordBody) {
            // Not a record: the stream was left. Pick it up again at the next sheet or workbook start.
            size_t bof = nextBof.From(position + 1);
            if (bof != SignatureSearch::npos) {
                position = bof;
                continue;
            }
        } else if (uint16_t advance = ReadRecord(data, position, length - position)) {
            position += advance;
            continue;
        }
        // Resynchronise: the next cell, row or BOF signature, searched to the end of the data.
        size_t next = std::min({nextLabelSst.From(position + 1), nextRow.From(position + 1), nextBof.From(position + 1)});
        if (next == SignatureSearch::npos) break;
        position = next;
    }
    {
        std::lock_guard<std::mutex> guard(mutex_);
        state_->walking = false;
        LayOutMergeEdges();
    }
    ResolveSharedStrings();
}

bool PreviewWorkbook::LoadForNaming(const uint8_t* data, size_t length) {
    Clear();
    constexpr size_t kNamingMinimum = 3072;
    if (data == nullptr || length < kNamingMinimum) return false;
    size_t position = SignatureSearch::npos;
    for (size_t boundary = 0; boundary < kNamingMinimum; boundary += 512) {
        if (StartsWith(data + boundary, kBofSignature)) {
            position = boundary;
            break;
        }
    }
    if (position == SignatureSearch::npos) return false;
    while (position + 4 <= length) {
        if (LoadU16(data + position + 2) > kMaxRecordBody) break;
        uint16_t advance = HandleRecord(data, position, length - position, true);
        if (advance == 0) break;
        position += advance;
    }
    ResolveSharedStrings();
    return true;
}

void PreviewWorkbook::ResolveSharedStrings() {
    std::lock_guard<std::mutex> guard(mutex_);
    const auto& strings = content_.sharedStrings;
    for (PreviewSheet& sheet : content_.sheets)
        for (PreviewCell& cell : sheet.cells)
            if (cell.text.empty() && cell.sharedStringIndex >= 0 &&
                static_cast<size_t>(cell.sharedStringIndex) < strings.size())
                cell.text = strings[static_cast<size_t>(cell.sharedStringIndex)];
}

uint16_t PreviewWorkbook::ReadRecord(const uint8_t* data, size_t position, size_t remaining) {
    return HandleRecord(data, position, remaining, false);
}

PreviewSheet& PreviewWorkbook::TargetSheet() {
    // Worksheet BOF n (counting from 1) fills the n-th worksheet slot; cells before any BOF go to the
    // first one. A BOF without a BOUNDSHEET gets an unnamed sheet of its own.
    State& state = *state_;
    int32_t slot = content_.currentSheet > 0 ? content_.currentSheet - 1 : 0;
    if (static_cast<size_t>(slot) < state.worksheetSlots.size()) return content_.sheets[state.worksheetSlots[slot]];
    auto found = state.extraSlots.find(slot);
    if (found != state.extraSlots.end()) return content_.sheets[found->second];
    content_.sheets.emplace_back();
    state.extraSlots.emplace(slot, content_.sheets.size() - 1);
    return content_.sheets.back();
}

void PreviewWorkbook::RecordMerges(const uint8_t* record, uint16_t length) {
    PreviewSheet& sheet = TargetSheet();
    size_t ranges = std::min<size_t>(LoadU16(record + 4), (length - 2u) / 8u);
    for (size_t i = 0; i < ranges; ++i) {
        const uint8_t* range = record + 6 + 8 * i;
        uint16_t firstRow = LoadU16(range), lastRow = LoadU16(range + 2);
        uint16_t firstColumn = LoadU16(range + 4), lastColumn = LoadU16(range + 6);
        if (lastColumn >= kSheetColumns || lastRow < firstRow || lastColumn < firstColumn) continue;
        const uint32_t anchor = uint32_t(firstRow) * 65536u + firstColumn;
        if (sheet.mergeAnchors.size() >= kMaxMergeRangesPerSheet && !sheet.mergeAnchors.count(anchor)) continue;
        sheet.mergeAnchors[anchor] = uint32_t(lastRow) * 65536u + lastColumn;
    }
    state_->mergesChanged.insert(static_cast<size_t>(&sheet - content_.sheets.data()));
    if (!state_->walking) LayOutMergeEdges();
}

void PreviewWorkbook::LayOutMergeEdges() {
    State& state = *state_;
    for (size_t index : state.mergesChanged) {
        PreviewSheet& sheet = content_.sheets[index];
        state.mergeEdgeCount -= sheet.mergeEdges.size();
        sheet.mergeEdges.clear();
        if (state.mergeEdgeCount >= kMaxMergeEdges) continue;
        if (!state.coverage) state.coverage = std::make_unique<MergeCoverage>();
        for (const auto& [anchor, last] : sheet.mergeAnchors)
            state.coverage->AddRange(static_cast<uint16_t>(anchor >> 16), static_cast<uint16_t>(last >> 16),
                                     static_cast<uint16_t>(anchor & 0xFFFF), static_cast<uint16_t>(last & 0xFFFF));
        state.coverage->WriteEdges(sheet.mergeEdges);
        state.coverage->Clear();
        state.mergeEdgeCount += sheet.mergeEdges.size();
    }
    state.mergesChanged.clear();
}

uint16_t PreviewWorkbook::HandleRecord(const uint8_t* data, size_t position, size_t remaining, bool naming) {
    if (data == nullptr || remaining < 4) return 0;
    const uint8_t* record = data + position;
    const uint16_t type = LoadU16(record);
    const uint16_t length = LoadU16(record + 2);
    if (length > kMaxRecordBody) return 0;
    const uint16_t advance = static_cast<uint16_t>(length + 4);
    const bool fits = length <= remaining - 4;

    if (naming && type != Code(RecordType::BoundSheet) && type != Code(RecordType::Sst) && type != Code(RecordType::LabelSst) &&
        type != Code(RecordType::Bof) && type != Code(RecordType::Eof))
        return advance;

    if (!LengthAccepted(type, length, fits)) return 0;
    if (!IsRead(type)) return advance;

    std::lock_guard<std::mutex> guard(mutex_);
    State& state = *state_;
    auto addCell = [&](uint16_t row, uint16_t column, uint16_t format, std::u16string text, int32_t sharedString) {
        PreviewCell cell;
        cell.text = std::move(text);
        cell.row = row;
        cell.column = column;
        cell.formatIndex = format;
        cell.sharedStringIndex = sharedString;
        PreviewSheet& sheet = TargetSheet();
        sheet.cells.push_back(std::move(cell));
        state.formulaStringPending = false;
        return std::make_pair(static_cast<size_t>(&sheet - content_.sheets.data()), sheet.cells.size() - 1);
    };
    const bool biff8 = state.biffVersion >= kBiff8Version;

    // Inside a chart, cell-like records are its cached series values: stepped over.
    if (state.chartDepth > 0 && IsSheetContent(type)) return advance;

    switch (type) {
        case Code(RecordType::Eof):
            if (state.chartDepth > 0) --state.chartDepth;
            return advance;
        case Code(RecordType::Bof):
            if (length >= 4 && remaining >= 8) {
                state.biffVersion = LoadU16(record + 4);
                uint16_t substream = LoadU16(record + 6);
                if (substream == bof_substream::kChart) {
                    ++state.chartDepth;
                } else {
                    state.chartDepth = 0;
                    if (substream != bof_substream::kWorkbookGlobals) ++content_.currentSheet;
                }
            }
            return advance;
        case Code(RecordType::BoundSheet): {
            PreviewSheet sheet;
            const uint8_t sheetType = record[9];
            sheet.sheetType = sheetType;
            sheet.name = biff8 ? ReadShortString(record + 10, length - 6u, 255)
                               : ReadByteCountedNarrowString(record + 10, length - 6u);
            content_.sheets.push_back(std::move(sheet));
            if (sheetType != PreviewSheetType::Chart && sheetType != PreviewSheetType::VbModule)
                state.worksheetSlots.push_back(content_.sheets.size() - 1);
            return advance;
        }
        case Code(RecordType::Sst): {
            if (remaining < 12) return 0;
            uint32_t count = LoadU32(record + 8);
            size_t bodyLength = std::min<size_t>(length, remaining - 4);
            if (naming && length == kMaxRecordBody) bodyLength = std::min<size_t>(bodyLength, kNamingSstLength);
            std::vector<ByteSpan> segments {{record + 12, bodyLength - 8}};
            if (!naming) {
                // The table goes on in the CONTINUE records right after it.
                size_t next = position + 4 + length;
                const size_t end = position + remaining;
                while (next + 4 <= end && next > position) {
                    uint16_t nextType = LoadU16(data + next);
                    uint16_t nextLength = LoadU16(data + next + 2);
                    if (nextType != Code(RecordType::Continue) || nextLength > kMaxRecordBody) break;
                    segments.push_back({data + next + 4, std::min<size_t>(nextLength, end - next - 4)});
                    next += 4 + size_t(nextLength);
                }
            }
            std::vector<std::u16string> strings = ReadSharedStrings(segments, count);
            for (auto& text : strings) content_.sharedStrings.push_back(std::move(text));
            return advance;
        }
        case Code(RecordType::LabelSst):
            addCell(LoadU16(record + 4), LoadU16(record + 6), LoadU16(record + 8), std::u16string(),
                    static_cast<int32_t>(LoadU32(record + 10)));
            return advance;
        case Code(RecordType::Number): {
            double value = 0;
            uint64_t bits = LoadU64(record + 10);
            std::memcpy(&value, &bits, sizeof value);
            addCell(LoadU16(record + 4), LoadU16(record + 6), LoadU16(record + 8), PreviewNumberText(value), -1);
            return advance;
        }
        case Code(RecordType::Label):
        case Code(RecordType::RString):
            addCell(LoadU16(record + 4), LoadU16(record + 6), LoadU16(record + 8),
                    ReadLongString(record + 10, length - 6u, biff8), -1);
            return advance;
        case Code(RecordType::Formula): {
            const uint16_t row = LoadU16(record + 4), column = LoadU16(record + 6), format = LoadU16(record + 8);
            const uint8_t* result = record + 10;
            if (LoadU16(result + 6) != 0xFFFF) {
                double value = 0;
                uint64_t bits = LoadU64(result);
                std::memcpy(&value, &bits, sizeof value);
                addCell(row, column, format, PreviewNumberText(value), -1);
                return advance;
            }
            switch (result[0]) {
                case 0: {  // a string: its text is in the STRING record that follows
                    const auto [sheet, cell] = addCell(row, column, format, std::u16string(), -1);
                    state.formulaStringPending = true;
                    state.pendingSheet = sheet;
                    state.pendingCell = cell;
                    break;
                }
                case 1: addCell(row, column, format, result[2] != 0 ? u"True" : u"False", -1); break;
                case 2: addCell(row, column, format, ErrorText(result[2]), -1); break;
                case 3: addCell(row, column, format, std::u16string(), -1); break;  // an empty string
                default: break;
            }
            return advance;
        }
        case Code(RecordType::String):
            if (state.formulaStringPending && state.pendingSheet < content_.sheets.size() &&
                state.pendingCell < content_.sheets[state.pendingSheet].cells.size())
                content_.sheets[state.pendingSheet].cells[state.pendingCell].text =
                    ReadLongString(record + 4, length, biff8);
            state.formulaStringPending = false;
            return advance;
        case Code(RecordType::Rk):
            addCell(LoadU16(record + 4), LoadU16(record + 6), LoadU16(record + 8), RkText(LoadU32(record + 10)), -1);
            return advance;
        case Code(RecordType::MulRk): {
            uint16_t row = LoadU16(record + 4);
            uint16_t column = LoadU16(record + 6);
            for (size_t i = 0, entries = (length - 6u) / 6u; i < entries; ++i, ++column) {
                const uint8_t* entry = record + 8 + 6 * i;
                std::u16string text = RkText(LoadU32(entry + 2));
                if (!text.empty()) addCell(row, column, LoadU16(entry), std::move(text), -1);
            }
            return advance;
        }
        case Code(RecordType::BoolErr): {
            uint8_t value = record[10];
            std::u16string text;
            if (record[11] != 0) {
                for (char c : "ErrCode:" + std::to_string(value)) text.push_back(static_cast<char16_t>(c));
            } else {
                text = value != 0 ? u"True" : u"False";
            }
            addCell(LoadU16(record + 4), LoadU16(record + 6), LoadU16(record + 8), std::move(text), -1);
            return advance;
        }
        case Code(RecordType::Font): {
            PreviewFont font;
            font.height = LoadU16(record + 4);
            uint16_t options = LoadU16(record + 6);
            font.italic = (options & 0x0002) != 0;
            font.strikeOut = (options & 0x0008) != 0;
            font.weight = LoadU16(record + 10);
            font.underline = record[14];
            font.family = record[15];
            font.characterSet = record[16];
            font.faceName = ReadShortString(record + 18, length - 14u, kMaxFontNameCharacters);
            content_.fonts.push_back(std::move(font));
            return advance;
        }
        case Code(RecordType::Xf): {
            PreviewFormat format {};
            for (size_t i = 0; i < format.size(); ++i) format[i] = LoadU32(record + 4 + 4 * i);
            content_.formats.push_back(format);
            return advance;
        }
        case Code(RecordType::DefColWidth):
            // The body is the default width in characters.
            TargetSheet().columnWidths[-1] = ToPixels(LoadU16(record + 4) * state.scale.characterWidth);
            return advance;
        case Code(RecordType::ColInfo): {
            uint16_t first = LoadU16(record + 4), last = LoadU16(record + 6);
            // Some writers end a range at 256, one past the last column: it is cut there.
            if (first < kSheetColumns && first <= last) {
                last = std::min<uint16_t>(last, kSheetColumns - 1);
                // The high byte of the width in 1/256 characters is the width in whole characters.
                int32_t width = ToPixels(record[9] * state.scale.characterWidth);
                PreviewSheet& sheet = TargetSheet();
                for (uint16_t column = first; column <= last; ++column) sheet.columnWidths[column] = width;
            }
            return advance;
        }
        case Code(RecordType::DefaultRowHeight):
            TargetSheet().rowHeights[-1] = ToPixels(LoadU16(record + 6) / 15.0 * state.scale.pixelsPerPoint);
            return advance;
        case Code(RecordType::Row): {
            uint16_t height = LoadU16(record + 10);
            // Bit 15 set: the row keeps the default height.
            if ((height & 0x8000) == 0) {
                auto& heights = TargetSheet().rowHeights;
                const int32_t row = LoadU16(record + 4);
                const int32_t pixels = ToPixels(height / 15.0 * state.scale.pixelsPerPoint);
                // ROW records come in ascending order: append without a search.
                if (heights.empty() || std::prev(heights.end())->first < row)
                    heights.emplace_hint(heights.end(), row, pixels);
                else
                    heights[row] = pixels;
            }
            return advance;
        }
        case Code(RecordType::MergedCells):
            RecordMerges(record, length);
            return advance;
        default:
            return advance;
    }
}

}  // namespace tabulon
