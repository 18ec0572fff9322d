/*
 * Finds workbook candidates by their content in raw device buffers. FindCompoundDocuments pairs a
 * sector that starts with a BIFF8 BOF record with a compound-document signature one or three
 * sectors earlier. FindCompoundHeaders checks each sector's header fields on their own.
 * ScanForCompoundDocuments runs both over one buffer and adds the hits to the process-wide
 * ContentFoundList. That list guards its two vectors with one mutex and returns copies, so a
 * reader never holds a reference into a vector that is still being appended to.
 */
#include "fs/content_signature_scan.h"

#include "common/biff_records.h"
#include "common/compound_format.h"
#include "common/little_endian.h"

namespace tabulon {
namespace {

// The BOF record of a BIFF8 stream: its type, a 16-byte body and the version.
bool StartsWithBiff8Bof(const uint8_t* sector) {
    return LoadU16(sector) == Code(RecordType::Bof) && LoadU16(sector + 2) == 16 && LoadU16(sector + 4) == kBiff8Version;
}

}  // namespace

ContentFoundList& ContentFoundList::Global() {
    // A function-local static is built once, on the first call, and C++11 makes that
    // initialisation thread-safe.
    static ContentFoundList list;
    return list;
}

void ContentFoundList::Clear() {
    std::lock_guard lock(mutex_);
    sectors_.clear();
    headers_.clear();
}

void ContentFoundList::AppendHeaders(const std::vector<uint32_t>& sectors) {
    std::lock_guard lock(mutex_);
    headers_.insert(headers_.end(), sectors.begin(), sectors.end());
}

std::vector<uint32_t> ContentFoundList::Headers() const {
    std::lock_guard lock(mutex_);
    return headers_;
}

void ContentFoundList::Append(uint32_t sector) {
    std::lock_guard lock(mutex_);
    sectors_.push_back(sector);
}

void ContentFoundList::Append(const std::vector<uint32_t>& sectors) {
    std::lock_guard lock(mutex_);
    sectors_.insert(sectors_.end(), sectors.begin(), sectors.end());
}

void ContentFoundList::Assign(std::vector<uint32_t> sectors) {
    std::lock_guard lock(mutex_);
    sectors_ = std::move(sectors);
}

std::vector<uint32_t> ContentFoundList::Sectors() const {
    std::lock_guard lock(mutex_);
    return sectors_;
}

size_t ContentFoundList::Size() const {
    std::lock_guard lock(mutex_);
    return sectors_.size();
}

void FindCompoundDocuments(const uint8_t* buffer, size_t byteCount, uint32_t firstSector, size_t firstTestedSector,
                           std::vector<uint32_t>& hits) {
    if (buffer == nullptr) return;
    const size_t sectors = byteCount / 512;
    // Index 0 is never tested as the BOF sector, because its header would lie before the buffer. A
    // caller that carries sectors over passes a higher start, so the carried sectors are not
    // tested twice.
    for (size_t i = firstTestedSector < 1 ? 1 : firstTestedSector; i < sectors; ++i) {
        if (!StartsWithBiff8Bof(buffer + i * 512)) continue;
        // The nearer header wins: when both one and three sectors back hold the signature, only
        // the one just before is recorded. The i > 2 test keeps i - 3 inside the buffer. Example:
        // a buffer read at device sector 1000 with the BOF at index 4 and the signature at index 3
        // records 1003.
        if (StartsWithCompoundSignature({buffer + (i - 1) * 512, 512}, kCompoundSignaturePrefixBytes))
            hits.push_back(static_cast<uint32_t>(firstSector + (i - 1)));
        else if (i > 2 && StartsWithCompoundSignature({buffer + (i - 3) * 512, 512}, kCompoundSignaturePrefixBytes))
            hits.push_back(static_cast<uint32_t>(firstSector + (i - 3)));
    }
}

bool IsCompoundHeader(const uint8_t* sector) {
    namespace field = compound_header_field;
    if (!StartsWithCompoundSignature({sector, kCompoundHeaderBytes})) return false;
    const uint16_t major = LoadU16(sector + field::kMajorVersion);
    const uint16_t shift = LoadU16(sector + field::kSectorShift);
    if (!((major == 3 && shift == kVersion3SectorShift) || (major == 4 && shift == kVersion4SectorShift))) return false;
    if (LoadU16(sector + field::kByteOrder) != kByteOrderMark || LoadU16(sector + field::kMiniSectorShift) != kMiniSectorShift)
        return false;
    // The six reserved bytes after the mini sector shift are zero.
    for (size_t i = field::kMiniSectorShift + 2; i < field::kDirectorySectorCount; ++i)
        if (sector[i] != 0) return false;
    // A version 3 header is refused when its directory sector count is non-zero; version 4 may
    // hold any count.
    if (major == 3 && LoadU32(sector + field::kDirectorySectorCount) != 0) return false;
    return LoadU32(sector + field::kFatSectorCount) != 0 && LoadU32(sector + field::kMiniStreamCutoff) == kMiniStreamCutoff;
}

void FindCompoundHeaders(const uint8_t* buffer, size_t byteCount, uint32_t firstSector, std::vector<uint32_t>& hits) {
    if (buffer == nullptr) return;
    // Only whole 512-byte sectors are tested; a trailing partial sector is ignored.
    for (size_t i = 0; i < byteCount / 512; ++i) {
        // The first byte rules out almost every sector before the whole header is looked at.
        if (buffer[i * 512] == kCompoundSignature[0] && IsCompoundHeader(buffer + i * 512)) hits.push_back(uint32_t(firstSector + i));
    }
}

void ScanForCompoundDocuments(const uint8_t* buffer, size_t byteCount, uint32_t firstSector,
                              size_t firstTestedSector) {
    std::vector<uint32_t> hits;
    FindCompoundDocuments(buffer, byteCount, firstSector, firstTestedSector, hits);
    // Hits are gathered locally first, so each buffer takes the list's lock at most twice, and an
    // empty result takes it not at all.
    if (!hits.empty()) ContentFoundList::Global().Append(hits);
    std::vector<uint32_t> headers;
    FindCompoundHeaders(buffer, byteCount, firstSector, headers);
    if (!headers.empty()) ContentFoundList::Global().AppendHeaders(headers);
}

}  // namespace tabulon
