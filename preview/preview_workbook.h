#pragma once
// The preview's own workbook reader. It does not open the compound document: it walks the BIFF8
// records of the workbook stream straight from a recovered file's raw bytes, skips stretches that are
// not part of the stream (a foreign sector, garbage, a gap) by resynchronising on record signatures,
// and collects what the cell grid shows: sheets, shared strings, cell texts, column widths, row
// heights, fonts, cell formats and merged ranges.
//
// Every read is checked against the bytes given: whatever they hold, the reader never reads outside
// them, never loops forever and never throws. Callers need not pad the data.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "preview/preview_scale.h"

namespace tabulon {

// The most bytes of a file the preview reads (the window and the command line cut files there).
constexpr size_t kPreviewByteLimit = 5u * 1024u * 1024u;

// BOUNDSHEET sheet types (the byte at offset 9 of the record).
namespace PreviewSheetType {
constexpr uint8_t Worksheet = 0x00;
constexpr uint8_t MacroSheet = 0x01;
constexpr uint8_t Chart = 0x02;
constexpr uint8_t VbModule = 0x06;
}  // namespace PreviewSheetType

struct PreviewCell {
    std::u16string text;
    uint16_t row = 0;
    uint16_t column = 0;
    uint16_t formatIndex = 0;       // index into PreviewContent::formats (the XF records)
    int32_t sharedStringIndex = -1; // LABELSST cells: the SST entry; its text is filled in after the walk
};

struct PreviewSheet {
    std::u16string name;  // empty for a sheet made for cells that no BOUNDSHEET named
    uint8_t sheetType = PreviewSheetType::Worksheet;
    std::vector<PreviewCell> cells;  // in record order
    std::map<int32_t, int32_t> columnWidths;  // column -> pixels; key -1 = default width
    std::map<int32_t, int32_t> rowHeights;    // row -> pixels; key -1 = default height
    // Merged ranges anywhere on the sheet (columns 0-255): key row * 65536 + column of a range's
    // top-left cell -> lastRow * 65536 + lastColumn (a later range with the same top-left cell replaces one).
    std::map<uint32_t, uint32_t> mergeAnchors;
    // Every cell inside a merged range that lies within rows 0-1000 and columns 0-26 (row * 65536 +
    // column) -> the MergeEdge bits of the range edges it lies on, 0 inside. Laid out from mergeAnchors
    // when Load ends; ranges reaching past that corner get no edges; a workbook keeps at most a
    // million such entries over all its sheets (only crafted files come near).
    std::map<uint32_t, uint8_t> mergeEdges;
};

// Bits of PreviewSheet::mergeEdges values.
namespace MergeEdge {
constexpr uint8_t Left = 1;
constexpr uint8_t Top = 2;
constexpr uint8_t Right = 4;
constexpr uint8_t Bottom = 8;
}  // namespace MergeEdge

struct PreviewFont {
    uint16_t height = 0;  // twentieths of a point
    bool italic = false;
    uint8_t underline = 0;  // 0 none, 1 single, 2 double, 0x21 single accounting, 0x22 double accounting
    bool strikeOut = false;
    uint16_t weight = 400;
    uint8_t family = 0;
    uint8_t characterSet = 0;
    std::u16string faceName;  // at most 31 characters
};

// The five 32-bit words of an XF record's body. Word 0: font index (bits 0-15), number format
// (16-31); word 1: type and protection (bits 0-15), then the alignment byte at body offset 6 (bits 16-23:
// horizontal 16-18, wrap 19, vertical 20-22) and the rotation (24-31). preview/cell_style.h decodes them.
using PreviewFormat = std::array<uint32_t, 5>;

// Everything the reader found. Guarded by PreviewWorkbook's lock.
struct PreviewContent {
    std::vector<PreviewSheet> sheets;  // one per BOUNDSHEET in record order, plus sheets made for unnamed cells
    std::vector<std::u16string> sharedStrings;  // SST entries in order
    std::vector<PreviewFont> fonts;              // one per FONT record
    std::vector<PreviewFormat> formats;          // one per XF record
    int32_t currentSheet = 0;  // worksheet BOF records seen so far
};

class PreviewWorkbook {
public:
    PreviewWorkbook();
    ~PreviewWorkbook();
    PreviewWorkbook(const PreviewWorkbook&) = delete;
    PreviewWorkbook& operator=(const PreviewWorkbook&) = delete;

    // Clears all content, then walks the records of the workbook stream and resolves the shared-string
    // cells. Where the compound document's header, allocation table, directory and the stream's chain
    // are intact within the data, the stream is read in its chain order; otherwise the raw bytes are
    // walked from offset 512 (the header fills the first sector; the stream is taken to start in the
    // next one), and data of 516 bytes or fewer yields nothing.
    // - A length field above 8224 sends the walk to the next BOF record of length 16; a rejected record
    //   (type 0 or FFFF, a length its type cannot have, a cell record cut off by the end of the data)
    //   to the next LABELSST, ROW or BOF signature. Searches reach the end of the data.
    // - Worksheet BOF n fills the n-th BOUNDSHEET that is not a chart or VB module (every BOUNDSHEET
    //   stays in the sheet list); records inside chart substreams are the charts' cached values and
    //   are skipped. An SST is read with all CONTINUE records that follow it.
    // When at least one sheet was found, the loaded callback runs (after the lock is released).
    void Load(const uint8_t* data, size_t length);

    // Handles the one record at data[position]; `remaining` is the number of bytes from `position` to
    // the end of the data, and nothing beyond it is read. Returns the number of bytes to advance
    // (record length + 4), or 0 when the record is not plausible and the walk must resynchronise.
    uint16_t ReadRecord(const uint8_t* data, size_t position, size_t remaining);

    // The reduced walk that names files found by content (see NameFromContent): only data of 3072
    // bytes or more, starting at the first 512-byte boundary within the first 3072 bytes where a BOF
    // record of length 16 starts; only BOUNDSHEET, SST (no CONTINUE joining, an 8224-byte record read
    // as 8024 bytes), LABELSST, BOF and EOF are handled, every other record is stepped over; the walk
    // stops at a length above 8224, a rejected record or the last 4 bytes. Returns false when no start
    // was found. Runs no callback.
    bool LoadForNaming(const uint8_t* data, size_t length);

    // Called at the end of Load when the workbook has at least one sheet; the grid repaints from it.
    void SetLoadedCallback(std::function<void()> callback);

    // The lock that guards the content. Hold it while reading Content().
    std::unique_lock<std::mutex> Lock() const;
    const PreviewContent& Content() const { return content_; }
    // A copy of the content taken under the lock.
    PreviewContent Snapshot() const;

private:
    struct State;

    void Clear();
    // The record walk over `length` bytes from `start`, resynchronising where the records break off.
    void Walk(const uint8_t* data, size_t length, size_t start);
    void ResolveSharedStrings();
    uint16_t HandleRecord(const uint8_t* data, size_t position, size_t remaining, bool naming);
    PreviewSheet& TargetSheet();
    void RecordMerges(const uint8_t* record, uint16_t length);
    void LayOutMergeEdges();

    mutable std::mutex mutex_;
    PreviewContent content_;
    std::unique_ptr<State> state_;
    std::function<void()> loaded_;
};

}  // namespace tabulon
