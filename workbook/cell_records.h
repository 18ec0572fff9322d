/*
 * Declares the typed cell records of a worksheet, each a CellBiffRecord holding a row and column
 * plus its own fields, with a fixed body size passed to the base constructor. The sizes match the
 * fields: row, column and xfIndex take 6 bytes at two each, so NUMBER's 14 leaves 8 for the
 * double, RK and LABELSST add 4, and BOOLERR adds two single bytes. MULBLANK and MULRK override
 * DataSize because their bodies grow with the number of columns they cover; the 6 they pass only
 * sets the starting size.
 */
#pragma once
// The cell records of a worksheet. Each starts with the row and the (first) column.

#include <cstdint>
#include <vector>

#include "workbook/typed_record.h"

namespace tabulon {

// Inherits TypedRecord's constructors, so each derived record passes its type code and fixed body
// size.
class CellBiffRecord : public TypedRecord {
public:
    using TypedRecord::TypedRecord;
    uint16_t row = 0;
    uint16_t column = 0;  // the first column for MULBLANK and MULRK
};

class BlankRecord : public CellBiffRecord {
public:
    static constexpr uint16_t kType = Code(RecordType::Blank);
    BlankRecord() : CellBiffRecord(kType, 6) {}
    uint16_t xfIndex = 0;

protected:
    void EncodeBody() override;
    bool DecodeBody() override;
};

class MulBlankRecord : public CellBiffRecord {
public:
    static constexpr uint16_t kType = Code(RecordType::MulBlank);
    MulBlankRecord() : CellBiffRecord(kType, 6) {}
    uint32_t DataSize() override;
    // Covers one column per xf index: column 3 with four indexes ends at column 6. Meaningful only
    // with at least one index.
    uint16_t LastColumn() const { return static_cast<uint16_t>(column + xfIndexes.size() - 1); }
    std::vector<uint16_t> xfIndexes;  // one per column

protected:
    void EncodeBody() override;
    bool DecodeBody() override;
};

class NumberRecord : public CellBiffRecord {
public:
    static constexpr uint16_t kType = Code(RecordType::Number);
    NumberRecord() : CellBiffRecord(kType, 14) {}
    uint16_t xfIndex = 0;
    double value = 0;

protected:
    void EncodeBody() override;
    bool DecodeBody() override;
};

class RkRecord : public CellBiffRecord {
public:
    static constexpr uint16_t kType = Code(RecordType::Rk);
    RkRecord() : CellBiffRecord(kType, 10) {}
    uint16_t xfIndex = 0;
    uint32_t rk = 0;

protected:
    void EncodeBody() override;
    bool DecodeBody() override;
};

class MulRkRecord : public CellBiffRecord {
public:
    static constexpr uint16_t kType = Code(RecordType::MulRk);
    // The xf index and RK value of one column of a MULRK record.
    struct Entry {
        uint16_t xfIndex = 0;
        uint32_t rk = 0;
    };
    MulRkRecord() : CellBiffRecord(kType, 6) {}
    uint32_t DataSize() override;
    // Same rule as MulBlankRecord: column 2 with three entries ends at column 4.
    uint16_t LastColumn() const { return static_cast<uint16_t>(column + entries.size() - 1); }
    std::vector<Entry> entries;  // one per column

protected:
    void EncodeBody() override;
    bool DecodeBody() override;
};

class LabelSstRecord : public CellBiffRecord {
public:
    static constexpr uint16_t kType = Code(RecordType::LabelSst);
    LabelSstRecord() : CellBiffRecord(kType, 10) {}
    uint16_t xfIndex = 0;
    uint32_t sstIndex = 0;

protected:
    void EncodeBody() override;
    bool DecodeBody() override;
};

class BoolErrRecord : public CellBiffRecord {
public:
    static constexpr uint16_t kType = Code(RecordType::BoolErr);
    BoolErrRecord() : CellBiffRecord(kType, 8) {}
    uint16_t xfIndex = 0;
    uint8_t value = 0;
    uint8_t isError = 0;

protected:
    void EncodeBody() override;
    bool DecodeBody() override;
};

}  // namespace tabulon
