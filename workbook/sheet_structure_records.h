/*
 * Declares the records that frame a worksheet's cells, each a TypedRecord given its fixed body
 * size. INDEX and DBCELL also override DataSize for their lists: one DBCELL position per 32-row
 * block, and one offset per ROW of a block. The writer fills both lists while laying out the
 * stream, after the cell records exist. Fields ending in PlusOne hold exclusive ends.
 */
#pragma once
// Records that frame a worksheet's cells: INDEX, DIMENSIONS, ROW, DBCELL and WINDOW2.

#include <cstdint>
#include <vector>

#include "workbook/typed_record.h"

namespace tabulon {

class IndexRecord : public TypedRecord {
public:
    static constexpr uint16_t kType = Code(RecordType::Index);
    IndexRecord() : TypedRecord(kType, 16) {}
    uint32_t DataSize() override;
    uint32_t reserved1 = 0;
    uint32_t firstRow = 0;
    uint32_t lastRowPlusOne = 0;
    uint32_t reserved2 = 0;
    std::vector<uint32_t> dbCellPositions;  // stream positions

protected:
    void EncodeBody() override;
    bool DecodeBody() override;
};

class DimensionsRecord : public TypedRecord {
public:
    static constexpr uint16_t kType = Code(RecordType::Dimensions);
    DimensionsRecord() : TypedRecord(kType, 14) {}
    uint32_t firstRow = 0;
    uint32_t lastRowPlusOne = 0;
    uint16_t firstColumn = 0;
    uint16_t lastColumnPlusOne = 0;
    uint16_t reserved = 0;

protected:
    void EncodeBody() override;
    bool DecodeBody() override;
};

class RowRecord : public TypedRecord {
public:
    static constexpr uint16_t kType = Code(RecordType::Row);
    // LayoutStream multiplies this by each block's ROW count, so it must stay header (4) plus body
    // (16).
    static constexpr uint32_t kSize = 20;  // as written, header included
    RowRecord() : TypedRecord(kType, 16) {}
    uint16_t row = 0;
    uint16_t firstColumn = 0;
    uint16_t lastColumnPlusOne = 0;
    uint16_t height = 255;
    uint16_t reserved1 = 0;
    uint16_t reserved2 = 0;
    uint32_t optionFlagsAndXf = 0;

protected:
    void EncodeBody() override;
    bool DecodeBody() override;
};

class DbCellRecord : public TypedRecord {
public:
    static constexpr uint16_t kType = Code(RecordType::DbCell);
    DbCellRecord() : TypedRecord(kType, 4) {}
    uint32_t DataSize() override;
    // Set at layout: two ROWs (40 bytes) plus 30 bytes of cells give 70.
    uint32_t firstRowOffset = 0;  // back from this record to the block's first ROW
    // Entry 0 is 20 bytes per ROW after the first; each later entry is the previous row's cell
    // bytes, capped at 0xFFFF.
    std::vector<uint16_t> rowOffsets;  // to each row's first cell

protected:
    void EncodeBody() override;
    bool DecodeBody() override;
};

class Window2Record : public TypedRecord {
public:
    static constexpr uint16_t kType = Code(RecordType::Window2);
    static constexpr uint16_t kSelected = 0x0200;
    Window2Record() : TypedRecord(kType, 18) {}
    // These defaults include kSelected, so a sheet starts selected until Default clears the bit.
    uint16_t optionFlags = 0x06B6;
    uint16_t firstVisibleRow = 0;
    uint16_t firstVisibleColumn = 0;
    uint16_t gridLineColour = 64;
    uint16_t reserved1 = 0;
    uint16_t pageBreakZoom = 0;
    uint16_t normalZoom = 0;
    uint32_t reserved2 = 0;

protected:
    void EncodeBody() override;
    bool DecodeBody() override;
};

}  // namespace tabulon
