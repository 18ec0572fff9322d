/*
 * Confirms candidate compound-document start sectors. For each candidate, it sizes the document
 * from its header, reads that many sectors into one buffer and checks that the workbook stream
 * there begins with a BOF record. ConfirmWorkbookHeaders sorts the candidates and removes
 * duplicates, skips known ones, and reuses one buffer across every HoldsWorkbook call.
 */
#include "app/workbook_header_confirmation.h"

#include <algorithm>

#include "app/compound_document_size.h"
#include "common/biff_records.h"
#include "common/little_endian.h"
#include "preview/workbook_stream_reader.h"
#include "source/sector_reader.h"

namespace tabulon {
namespace {

// 2048 sectors of 512 bytes each make one 1 MiB ReadSectors call, so larger documents take several
// calls.
constexpr uint32_t kReadSectors = 2048;  // 1 MiB a read

bool HoldsWorkbook(SectorReader& reader, uint32_t start, uint32_t maxSectors, std::vector<uint8_t>& document) {
    const uint64_t available = reader.SectorCount() > start ? uint64_t(reader.SectorCount()) - start : 0;
    const uint32_t sectors = CompoundDocumentSectors(reader, start, available);
    // Zero means no usable size was found. Documents over the limit are rejected before anything
    // is allocated or read.
    if (sectors == 0 || sectors > maxSectors) return false;
    document.assign(size_t(sectors) * 512, 0);
    for (uint32_t done = 0; done < sectors; done += kReadSectors) {
        // For example, 5000 sectors are read as 2048, 2048 and then 904.
        const uint32_t count = std::min(kReadSectors, sectors - done);
        if (!reader.ReadSectors(document.data() + size_t(done) * 512, count * 512, start + done)) return false;
    }
    const auto stream = ReadWorkbookStream(document.data(), document.size());
    // Only the first record's code is checked. A stream shorter than one record header fails.
    return stream && stream->size() >= kRecordHeaderBytes && LoadU16(stream->data()) == Code(RecordType::Bof);
}

}  // namespace

std::vector<uint32_t> ConfirmWorkbookHeaders(SectorReader& reader, const std::vector<uint32_t>& candidates,
                                             const std::set<uint32_t>& known, uint32_t maxSectors) {
    std::vector<uint32_t> sorted(candidates);
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    std::vector<uint32_t> confirmed;
    std::vector<uint8_t> document;
    for (uint32_t start : sorted) {
        // Starts in `known` are not read again.
        if (known.count(start)) continue;
        if (HoldsWorkbook(reader, start, maxSectors, document)) confirmed.push_back(start);
    }
    return confirmed;
}

}  // namespace tabulon
