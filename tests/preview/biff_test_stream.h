/*
 * Builds BIFF record bytes by hand. Little-endian writers for 16-, 32- and 64-bit values fill
 * record bodies, and RecordBytes prefixes a body with its type and 16-bit length. BiffStream
 * appends records in call order through Add. Its typed helpers lay out each record body before
 * calling Add, while Raw appends bytes with no header. File places the finished stream behind a
 * 512-byte header sector that starts with the compound signature. The caller chooses the record
 * order, such as Bof before a sheet's cells and Eof after them.
 */
#pragma once
// Byte-level BIFF8 records for the preview reader's tests, where an exact record layout shows a case.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/compound_format.h"

namespace tabulon::test {

using Bytes = std::vector<uint8_t>;

// Low byte first: 0x1234 gives 34 12.
inline void PutU16(Bytes& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
// Low half first: 0x00010002 gives 02 00 01 00.
inline void PutU32(Bytes& out, uint32_t v) {
    PutU16(out, static_cast<uint16_t>(v));
    PutU16(out, static_cast<uint16_t>(v >> 16));
}
// memcpy copies the IEEE 754 bits without an aliasing cast, and the low word is written first. For
// example, 1.0 gives 00 00 00 00 00 00 F0 3F.
inline void PutF64(Bytes& out, double value) {
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    PutU32(out, static_cast<uint32_t>(bits));
    PutU32(out, static_cast<uint32_t>(bits >> 32));
}

// The length is the body size cut to 16 bits, so bodies must stay under 65536 bytes for the header
// to match. An empty body gives a four-byte record.
inline Bytes RecordBytes(uint16_t type, const Bytes& body) {
    Bytes out;
    PutU16(out, type);
    PutU16(out, static_cast<uint16_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// A workbook stream assembled record by record.
class BiffStream {
public:
    BiffStream& Add(uint16_t type, const Bytes& body) {
        Bytes record = RecordBytes(type, body);
        bytes_.insert(bytes_.end(), record.begin(), record.end());
        return *this;
    }
    BiffStream& Raw(const Bytes& bytes) {
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
        return *this;
    }
    // The body is 16 bytes. Only the substream word comes from the caller; every other field is
    // fixed.
    BiffStream& Bof(uint16_t substream) {
        Bytes body;
        PutU16(body, 0x0600);
        PutU16(body, substream);
        PutU16(body, 0x0DBB);
        PutU16(body, 0x07CC);
        PutU32(body, 0);
        PutU32(body, 6);
        return Add(0x0809, body);
    }
    BiffStream& Eof() { return Add(0x000A, {}); }
    // The first four bytes are always zero, whatever offset the sheet's records have. The name
    // goes in byte for byte after a one-byte length, so it must fit in 255 bytes.
    BiffStream& BoundSheet(const std::string& name, uint8_t sheetType = 0) {
        Bytes body;
        PutU32(body, 0);
        body.push_back(0);
        body.push_back(sheetType);
        body.push_back(static_cast<uint8_t>(name.size()));
        body.push_back(0);
        body.insert(body.end(), name.begin(), name.end());
        return Add(0x0085, body);
    }
    // An SST of 8-bit strings in one record.
    BiffStream& Sst(const std::vector<std::string>& strings) {
        Bytes body;
        // The count is written twice, into both of the header's fields. Each string is a 16-bit
        // length, a zero byte and its bytes, all in one record, so the total must fit the record
        // length.
        PutU32(body, static_cast<uint32_t>(strings.size()));
        PutU32(body, static_cast<uint32_t>(strings.size()));
        for (const std::string& text : strings) {
            PutU16(body, static_cast<uint16_t>(text.size()));
            body.push_back(0);
            body.insert(body.end(), text.begin(), text.end());
        }
        return Add(0x00FC, body);
    }
    BiffStream& LabelSst(uint16_t row, uint16_t column, uint32_t index) {
        // The index counts positions in the list given to Sst, starting at 0.
        Bytes body = CellHeader(row, column);
        PutU32(body, index);
        return Add(0x00FD, body);
    }
    BiffStream& Number(uint16_t row, uint16_t column, double value) {
        Bytes body = CellHeader(row, column);
        PutF64(body, value);
        return Add(0x0203, body);
    }
    // The 32-bit value is written unchanged, so the caller supplies it already encoded.
    BiffStream& Rk(uint16_t row, uint16_t column, uint32_t rk) {
        Bytes body = CellHeader(row, column);
        PutU32(body, rk);
        return Add(0x027E, body);
    }
    BiffStream& BoolErr(uint16_t row, uint16_t column, uint8_t value, uint8_t isError) {
        Bytes body = CellHeader(row, column);
        body.push_back(value);
        body.push_back(isError);
        return Add(0x0205, body);
    }
    // Row, column and format index (15, the default cell format) that start every cell record.
    static Bytes CellHeader(uint16_t row, uint16_t column) {
        Bytes body;
        PutU16(body, row);
        PutU16(body, column);
        PutU16(body, 15);
        return body;
    }
    const Bytes& Stream() const { return bytes_; }
    // The stream behind a 512-byte header sector, as the reader expects a compound document.
    Bytes File() const {
        Bytes out(512, 0);
        std::memcpy(out.data(), kCompoundSignature.data(), kCompoundSignature.size());
        out.insert(out.end(), bytes_.begin(), bytes_.end());
        return out;
    }

private:
    Bytes bytes_;
};

}  // namespace tabulon::test
