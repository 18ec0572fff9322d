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
    static ContentFoundList list;
    return list;
}

void ContentFoundList::Clear() {
    std::lock_guard lock(mutex_);
    sectors_.clear();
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
    for (size_t i = firstTestedSector < 1 ? 1 : firstTestedSector; i < sectors; ++i) {
        if (!StartsWithBiff8Bof(buffer + i * 512)) continue;
        if (StartsWithCompoundSignature({buffer + (i - 1) * 512, 512}, kCompoundSignaturePrefixBytes))
            hits.push_back(static_cast<uint32_t>(firstSector + (i - 1)));
        else if (i > 2 && StartsWithCompoundSignature({buffer + (i - 3) * 512, 512}, kCompoundSignaturePrefixBytes))
            hits.push_back(static_cast<uint32_t>(firstSector + (i - 3)));
    }
}

void ScanForCompoundDocuments(const uint8_t* buffer, size_t byteCount, uint32_t firstSector,
                              size_t firstTestedSector) {
    std::vector<uint32_t> hits;
    FindCompoundDocuments(buffer, byteCount, firstSector, firstTestedSector, hits);
    if (!hits.empty()) ContentFoundList::Global().Append(hits);
}

}  // namespace tabulon
