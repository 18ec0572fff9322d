#include "app/fragment_request.h"

#include <algorithm>

#include "app/fragment_scan_advice.h"
#include "app/fragment_scan_worker.h"
#include "fragment/blocks/block_store.h"
#include "source/sector_reader.h"

namespace tabulon {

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
    request.largeSource = reader.TotalBytes() / 512 > kLargeSourceSectors;
    request.baseName = FragmentBaseName(node.name);
    request.firstSector = node.sectors.front();
    // Only a size from a directory entry bounds the search; a content-found file's size is a guess.
    if (node.Has(ResultNodeFlags::FromDirectory)) request.sizeLimit = std::min<uint64_t>(node.ByteSize(), 0xFFFFFFFFu);
    // A prepared block store keeps its block size; only a first scan without a file system needs one.
    const bool storeReady = context.fragmentBlocks && !context.fragmentBlocks->Empty();
    request.needsBlockSize = !context.fatFound && settings.blockSectors == 0 && !storeReady;
    return request;
}

}  // namespace tabulon
