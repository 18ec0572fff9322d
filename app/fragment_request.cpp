/*
 * Checks a file node for fragment scanning and fills a FragmentRequest. The refusals are tested in
 * order, and only a node that passes them all has its source opened, to size the source and to
 * decide whether a block size must be asked for.
 */
#include "app/fragment_request.h"

#include <algorithm>

#include "app/fragment_scan_advice.h"
#include "app/fragment_scan_worker.h"
#include "fragment/blocks/block_store.h"
#include "source/sector_reader.h"

namespace tabulon {

uint64_t FragmentSizeLimit(const ResultNode& node) {
    // Only nodes from a directory carry a recorded size; files found by content give 0.
    if (!node.Has(ResultNodeFlags::FromDirectory)) return 0;
    // The recorded size is used when it is nonzero, else ByteSize. For example, 5,000,000,000 is
    // clamped to 4,294,967,295.
    return std::min<uint64_t>(node.recordedBytes != 0 ? node.recordedBytes : node.ByteSize(), 0xFFFFFFFFu);
}

bool CanFragmentScan(const ResultNode& node) {
    return node.IsFile() && !node.Has(ResultNodeFlags::FragmentResult) && !node.sectors.empty();
}

FragmentRequest MakeFragmentRequest(const ResultNode& node, const ScanContext& context, const ScanSettings& settings) {
    FragmentRequest request;
    if (!node.IsFile()) {
        request.refusal = FragmentRequestRefusal::NotAFile;
        return request;
    }
    if (node.Has(ResultNodeFlags::FragmentResult)) {
        request.refusal = FragmentRequestRefusal::FragmentResult;
        return request;
    }
    if (node.sectors.empty()) {
        request.refusal = FragmentRequestRefusal::NoSectors;
        return request;
    }
    SectorReader reader;
    if (!reader.Open(context.sourceName)) {
        request.refusal = FragmentRequestRefusal::SourceUnopenable;
        return request;
    }
    // Total bytes are converted to 512-byte sectors and compared with the warning threshold.
    request.largeSource = reader.TotalBytes() / 512 > kLargeSourceSectors;
    request.baseName = FragmentBaseName(node.name);
    request.firstSector = node.sectors.front();
    request.sizeLimit = FragmentSizeLimit(node);
    // A prepared block store keeps its block size; only a first scan without a file system needs one.
    const bool storeReady = context.fragmentBlocks && !context.fragmentBlocks->Empty();
    request.needsBlockSize = !context.fatFound && settings.blockSectors == 0 && !storeReady;
    return request;
}

}  // namespace tabulon
