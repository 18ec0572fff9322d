/*
 * Implements one BIFF record with its CONTINUE records. Read gathers the first body and every
 * directly following CONTINUE body into body_, noting the body offset at which each chunk began.
 * Write sizes body_ to DataSize(), lets EncodeBody fill it, refreshes the size through
 * RecordSize() and then writes the chunks. The chunks follow the offsets noted by Read only while
 * ChosenSplitsHold accepts them; otherwise they are cut every kMaxRecordBody bytes. Derived
 * records hook in through AcceptsType, EncodeBody, DecodeBody and DataSize.
 */
#include "workbook/biff_record.h"

#include <cstring>

#include "common/little_endian.h"

namespace tabulon {

// recordSize_ starts as one header plus the zeroed body, so a 6-byte body gives 10.
BiffRecord::BiffRecord(uint16_t type, uint32_t fixedDataSize)
    : type_(type), body_(fixedDataSize, 0), dataSize_(fixedDataSize), recordSize_(fixedDataSize + kRecordHeaderBytes) {}

bool BiffRecord::AcceptsType(uint16_t) const { return true; }

// Clearing the offsets makes ChunkCount and WriteChunks fall back to the plain split for the new
// body.
void BiffRecord::SetBody(std::vector<uint8_t> body) {
    body_ = std::move(body);
    dataSize_ = static_cast<uint32_t>(body_.size());
    continueOffsets_.clear();
}

uint32_t BiffRecord::DataSize() { return dataSize_; }

// Recomputed on every call, so it follows a body whose size the typed fields have changed since
// Read.
uint32_t BiffRecord::RecordSize() {
    recordSize_ = SplitRecordSize();
    return recordSize_;
}

bool BiffRecord::ChosenSplitsHold(uint32_t dataSize) const {
    // Chosen split points hold only while every chunk stays within the body limit and the body;
    // otherwise (fields changed since they were read) the plain rule applies.
    if (continueOffsets_.empty()) return false;
    // Example: offsets {100} with a 9000-byte body give a last chunk of 8900, which is over the
    // limit, so the plain split is used.
    uint32_t previous = 0;
    for (uint32_t offset : continueOffsets_) {
        if (offset < previous || offset - previous > kMaxRecordBody || offset > dataSize) return false;
        previous = offset;
    }
    return dataSize - previous <= kMaxRecordBody;
}

uint32_t BiffRecord::ChunkCount(uint32_t dataSize) const {
    if (ChosenSplitsHold(dataSize)) return static_cast<uint32_t>(continueOffsets_.size()) + 1;
    // The plain rule gives 1 chunk for 0 bytes (a bare header), 1 for 8224 and 2 for 8225.
    return dataSize == 0 ? 1 : (dataSize + kMaxRecordBody - 1) / kMaxRecordBody;
}

size_t BiffRecord::WriteChunks(std::span<uint8_t> out) const {
    uint32_t size = static_cast<uint32_t>(body_.size());
    uint32_t chunks = ChunkCount(size);
    // Decided by the same test as ChunkCount: a plain split that happens to have as many chunks
    // as the chosen one must not borrow its offsets, which may lie past a shrunken body.
    bool chosen = ChosenSplitsHold(size);
    size_t at = 0;
    uint32_t start = 0;
    for (uint32_t k = 0; k < chunks; ++k) {
        // In plain mode every chunk but the last is kMaxRecordBody long: a 10000-byte body goes
        // out as 8224 and 1776.
        uint32_t end = chosen ? (k < continueOffsets_.size() ? continueOffsets_[k] : size)
                              : (k + 1 == chunks ? size : start + kMaxRecordBody);
        // Only the first header carries the record's own type; the others carry the CONTINUE code.
        StoreU16(out.data() + at, k == 0 ? type_ : Code(RecordType::Continue));
        StoreU16(out.data() + at + 2, static_cast<uint16_t>(end - start));
        // Empty chunks write only their header.
        if (end > start) std::memcpy(out.data() + at + 4, body_.data() + start, end - start);
        at += kRecordHeaderBytes + (end - start);
        start = end;
    }
    return at;
}

size_t BiffRecord::Write(std::span<uint8_t> out) {
    uint32_t size = DataSize();
    // EncodeBody expects body_ already sized to DataSize(), which a derived record may compute
    // from its fields.
    body_.resize(size);
    EncodeBody();
    uint32_t total = RecordSize();
    // The size check comes before WriteChunks, so a short buffer leaves it untouched.
    if (out.size() < total) return 0;
    return WriteChunks(out);
}

size_t BiffRecord::Read(std::span<const uint8_t> bytes) {
    if (bytes.size() < kRecordHeaderBytes) return 0;
    uint16_t type = LoadU16(bytes.data());
    size_t length = LoadU16(bytes.data() + 2);
    if (!AcceptsType(type) || kRecordHeaderBytes + length > bytes.size()) return 0;
    std::vector<uint8_t> body(bytes.begin() + kRecordHeaderBytes, bytes.begin() + kRecordHeaderBytes + length);
    std::vector<uint32_t> offsets;
    size_t position = kRecordHeaderBytes + length;
    // Stops at the first record of another type, or when too few bytes remain for a header.
    while (position + kRecordHeaderBytes <= bytes.size() && LoadU16(bytes.data() + position) == Code(RecordType::Continue)) {
        size_t part = LoadU16(bytes.data() + position + 2);
        if (position + kRecordHeaderBytes + part > bytes.size()) return 0;  // a cut CONTINUE record
        // Keeps the joined body small enough that its size and every offset fit in 32 bits.
        if (body.size() + part > 0xFFFFFFFFu) return 0;
        // Taken before the append, so each offset is where that CONTINUE body starts inside body_.
        offsets.push_back(static_cast<uint32_t>(body.size()));
        body.insert(body.end(), bytes.begin() + position + kRecordHeaderBytes,
                    bytes.begin() + position + kRecordHeaderBytes + part);
        position += kRecordHeaderBytes + part;
    }
    // Members change only after every chunk has been read, so a cut CONTINUE leaves the record as
    // it was; a DecodeBody failure comes after these assignments.
    type_ = type;
    body_ = std::move(body);
    continueOffsets_ = std::move(offsets);
    dataSize_ = static_cast<uint32_t>(body_.size());
    // position counts the headers of every chunk, so it equals the bytes consumed.
    recordSize_ = static_cast<uint32_t>(position);
    return DecodeBody() ? position : 0;
}

uint16_t PeekRecordType(std::span<const uint8_t> bytes) {
    if (bytes.size() < kRecordHeaderBytes) return 0;
    if (kRecordHeaderBytes + LoadU16(bytes.data() + 2) > bytes.size()) return 0;
    return LoadU16(bytes.data());
}

}  // namespace tabulon
