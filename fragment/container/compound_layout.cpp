/*
 * Parses a compound document's header and its directory entries into plain structs, and tests
 * parsed entries by name and type. ReadCompoundLayout and ReadCompoundEntry reset their output
 * first and return false as soon as a field falls outside the accepted values. The name tests and
 * IsDirectoryRun build on an entry that ReadCompoundEntry has already parsed.
 */
#include "fragment/container/compound_layout.h"

#include <cstring>

#include "common/little_endian.h"

namespace tabulon {
namespace {

constexpr uint8_t kRootType = uint8_t(CompoundEntryType::Root);

// The length test counts the terminator, so "Book" matches only when nameBytes is (4 + 1) * 2 =
// 10. Only ASCII letters are folded, which makes "WORKBOOK" match "Workbook" while any other unit
// must be equal.
bool NameIs(std::span<const uint8_t> entry, const CompoundEntry& parsed, const char* name) {
    const size_t length = std::strlen(name);
    if (parsed.nameBytes != (length + 1) * 2) return false;
    for (size_t i = 0; i < length; ++i) {
        uint16_t unit = CompoundEntryView(entry).NameUnit(i);
        if (unit >= 'a' && unit <= 'z') unit = uint16_t(unit - 32);
        const char wanted = name[i] >= 'a' && name[i] <= 'z' ? char(name[i] - 32) : name[i];
        if (unit != uint16_t(uint8_t(wanted))) return false;
    }
    return true;
}

}  // namespace

bool ReadCompoundLayout(std::span<const uint8_t> header, CompoundLayout& out) {
    out = CompoundLayout {};
    namespace field = compound_header_field;
    // The signature and size are checked before any field is read, so a short span is never read
    // past its end.
    if (header.size() < kCompoundHeaderBytes || !StartsWithCompoundSignature(header)) return false;
    const uint8_t* h = header.data();
    if (LoadU16(h + field::kByteOrder) != kByteOrderMark || LoadU16(h + field::kMiniSectorShift) != kMiniSectorShift)
        return false;
    const uint16_t shift = LoadU16(h + field::kSectorShift);
    // Only the two known sector shifts pass; sectorBytes is 1 << shift, so a shift of 9 gives 512
    // bytes.
    if (shift != kVersion3SectorShift && shift != kVersion4SectorShift) return false;
    out.sectorBytes = 1u << shift;
    out.fatSectorCount = LoadU32(h + field::kFatSectorCount);
    out.firstDirectorySector = LoadU32(h + field::kFirstDirectorySector);
    out.miniStreamCutoff = LoadU32(h + field::kMiniStreamCutoff);
    out.firstMiniFatSector = LoadU32(h + field::kFirstMiniFatSector);
    out.miniFatSectorCount = LoadU32(h + field::kMiniFatSectorCount);
    out.firstDifatSector = LoadU32(h + field::kFirstDifatSector);
    out.difatSectorCount = LoadU32(h + field::kDifatSectorCount);
    // The header's table-sector slots are copied as stored, free marks included, and are left for
    // the caller to check.
    for (uint32_t i = 0; i < kHeaderFatEntries; ++i) out.headerFatSectors[i] = LoadU32(h + field::kFatSectors + 4 * i);
    return true;
}

bool ReadCompoundEntry(std::span<const uint8_t> entry, CompoundEntry& out) {
    out = CompoundEntry {};
    if (entry.size() < kDirectoryEntrySize) return false;
    const CompoundEntryView view(entry);
    out.nameBytes = view.NameBytes();
    out.type = view.TypeCode();
    out.startSector = view.StartSector();
    out.size = view.Size();
    // An unknown type code rejects the entry, which lets IsDirectoryRun tell directory data from
    // other bytes.
    if (!view.HasType(CompoundEntryType::Empty) && !view.HasType(CompoundEntryType::Storage) &&
        !view.HasType(CompoundEntryType::Stream) && !view.HasType(CompoundEntryType::Root))
        return false;
    if (out.nameBytes > kMaxEntryNameBytes || out.nameBytes % 2 != 0) return false;
    // Empty entries skip the terminator test, since their name may be blank.
    if (view.HasType(CompoundEntryType::Empty)) return true;
    // The terminator: the last code unit the length counts.
    return out.nameBytes >= 2 && view.NameUnit(out.nameBytes / 2 - 1) == 0;
}

bool IsWorkbookStreamEntry(std::span<const uint8_t> entry, const CompoundEntry& parsed) {
    return parsed.type == uint8_t(CompoundEntryType::Stream) && entry.size() >= kDirectoryEntrySize &&
           (NameIs(entry, parsed, "Workbook") || NameIs(entry, parsed, "Book"));
}

// The returned pointer is to a static array and stays valid for the program's life; any entry that
// is not one of the two summary streams gives nullptr.
const std::array<uint8_t, 16>* SummaryFormatId(std::span<const uint8_t> entry, const CompoundEntry& parsed) {
    static constexpr std::array<uint8_t, 16> kSummary {0xE0, 0x85, 0x9F, 0xF2, 0xF9, 0x4F, 0x68, 0x10,
                                                       0xAB, 0x91, 0x08, 0x00, 0x2B, 0x27, 0xB3, 0xD9};
    static constexpr std::array<uint8_t, 16> kDocumentSummary {0x02, 0xD5, 0xCD, 0xD5, 0x9C, 0x2E, 0x1B, 0x10,
                                                               0x93, 0x97, 0x08, 0x00, 0x2B, 0x2C, 0xF9, 0xAE};
    if (parsed.type != uint8_t(CompoundEntryType::Stream) || entry.size() < kDirectoryEntrySize) return nullptr;
    if (NameIs(entry, parsed, "\x05SummaryInformation")) return &kSummary;
    if (NameIs(entry, parsed, "\x05DocumentSummaryInformation")) return &kDocumentSummary;
    return nullptr;
}

// With directoryStart the first entry must be the root and no later one may be; without it no
// entry may be the root. A length that is not a whole number of entries fails.
bool IsDirectoryRun(std::span<const uint8_t> bytes, bool directoryStart) {
    if (bytes.empty() || bytes.size() % kDirectoryEntrySize != 0) return false;
    for (size_t at = 0; at < bytes.size(); at += kDirectoryEntrySize) {
        CompoundEntry entry;
        if (!ReadCompoundEntry(bytes.subspan(at, kDirectoryEntrySize), entry)) return false;
        const bool mustBeRoot = directoryStart && at == 0;
        if ((entry.type == kRootType) != mustBeRoot) return false;
    }
    return true;
}

}  // namespace tabulon
