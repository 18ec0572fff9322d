#include "app/fragment_scan_worker.h"

#include <new>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "app/cluster_ownership.h"
#include "app/compound_document_size.h"
#include "app/result_node.h"
#include "app/strings.h"
#include "common/biff_records.h"
#include "common/compound_format.h"
#include "common/little_endian.h"
#include "fragment/blocks/block_store.h"
#include "fragment/blocks/withheld_blocks.h"
#include "fragment/container/container_tail.h"
#include "fragment/search/fragment_search.h"
#include "fragment/search/search_context.h"
#include "fragment/search/workbook_stream_seed.h"
#include "fragment/walks/stream_cursor.h"
#include "preview/workbook_stream_reader.h"

namespace tabulon {
namespace {

// The largest document completed through its own structures alone: it is read whole to be checked.
constexpr uint64_t kMaxCompletedBytes = 64ull << 20;

std::u16string FoundText(int32_t found) {
    const std::string number = std::to_string(found);
    return FormatText(LoadString(StringId::ScanningFragments), {std::u16string(number.begin(), number.end())});
}

std::u16string CandidateName(const std::u16string& baseName, size_t n) {
    const std::string number = std::to_string(n);
    return baseName + u"_" + std::u16string(number.begin(), number.end()) + u".xls";
}

BlockStoreLayout LayoutOf(const ScanContext& context, const ScanSettings& settings) {
    BlockStoreLayout layout;
    layout.sourceName = context.sourceName;
    layout.fatFound = context.fatFound;
    layout.blockSectors = settings.blockSectors;
    layout.contentStarts = context.originalStarts;
    layout.inMemory = settings.loadIntoMemory;
    return layout;
}

// The bytes of the compound document that begins the result `blocks`, as its header and allocation table
// tell them, read through the result and on through the free blocks after its last one on disk; 0 when
// they do not tell. A file found by content has no recorded size, and its document goes on after the
// workbook stream that the search follows (allocation table, directory, other streams).
uint64_t DocumentBytes(BlockStore& store, const std::vector<int32_t>& blocks) {
    const uint32_t perBlock = uint32_t(store.SectorsPerBlock());
    if (blocks.empty() || perBlock == 0) return 0;
    std::vector<int32_t> order = blocks;
    const DocumentSectorReader read = [&](uint32_t relative, uint8_t* buffer) {
        const size_t index = relative / perBlock;
        while (order.size() <= index) {
            const int32_t next = store.NextFreeBlock(order.back());
            if (next < 0) return false;
            order.push_back(next);
        }
        const auto data = store.GetBlock(order[index]);
        const size_t offset = size_t(relative % perBlock) * 512;
        if (data.size() < offset + 512) return false;
        std::memcpy(buffer, data.data() + offset, 512);
        return true;
    };
    return uint64_t(CompoundDocumentSectors(read, uint64_t(store.BlockCount()) * perBlock)) * 512;
}

class FragmentScanRun {
public:
    explicit FragmentScanRun(const FragmentScanJob& job)
        : job_(job), context_(job.context), progress_(job.progress), store_(job.context.FragmentBlocks()) {}

    void Run() {
        Start();
        // Memory running out (a search branching without end, a huge store) ends the scan, never the
        // program; the candidates added before stay.
        try {
            outcome_ = Scan();
        } catch (const std::bad_alloc&) {
            outcome_ = FragmentScanOutcome::OutOfMemory;
        }
        End();
    }

private:
    void Start() {
        progress_.SetBusy(true);
        progress_.SetStopRequested(false);
        progress_.SetMax(0);
        progress_.SetPos(0);
        if (job_.events) job_.events->WorkStarted();
    }

    FragmentScanOutcome Scan() {
        if (store_.Empty()) {
            if (const auto failed = PrepareStore()) return *failed;
        }
        progress_.SetMax(0);
        progress_.SetPos(0);
        progress_.SetStatusText(FoundText(0));

        const int32_t g = store_.BlockAtSector(job_.firstSector);
        if (g < 0) return FragmentScanOutcome::NotOnBlockGrid;
        const auto first = store_.GetBlock(g);
        if (first.empty()) return FragmentScanOutcome::FirstBlockInUse;
        if (!StartsWithCompoundSignature(first, kCompoundSignaturePrefixBytes))
            return FragmentScanOutcome::NoCompoundDocument;
        WorkbookStreamSeed seed;
        if (!FindWorkbookStreamSeed(store_, g, store_.SectorsPerBlock(), seed)) {
            // The workbook stream lies beyond the document's first piece (in the short stream, or after
            // other streams) and no record walk can start: the document's own tables and directory, found
            // among the free blocks, place the rest.
            auto own = CompletedThroughContainer(g);
            if (own.empty()) return FragmentScanOutcome::NoWorkbookStream;
            AddCandidates(own);
            return FragmentScanOutcome::CandidatesFound;
        }

        WithheldBlocks offered(store_, WithheldBlocksOf(g));
        SearchContext search(offered, job_.table);
        search.baseName = job_.baseName;
        search.firstSector = job_.firstSector;
        search.sizeLimit = job_.sizeLimit;
        search.stopRequested = &progress_.stopRequested;
        search.tableSectors = &context_.fragmentTableSectors;
        search.openings = &context_.fragmentOpenings;
        search.maxSteps = job_.maxSteps;
        search.maxResults = job_.maxCandidates;
        search.onFound = [this](int32_t found) { progress_.SetStatusText(FoundText(found)); };
        SearchFragments(search, std::move(seed));
        if (job_.candidatesFound) *job_.candidatesFound = search.resultsFound;
        if (job_.stepsTaken) *job_.stepsTaken = search.steps;

        // Each result is completed to the file's size (for a file found by content, its document's); where
        // two blocks tie in the first result's container tail, the other completion follows it as a
        // candidate of its own (a looser search may list hundreds of results, each one another guess
        // already). A first result whose workbook stream does not read whole through the document's own
        // structures gives way to the document completed through them alone where that one does (a
        // stream in the short stream, whose sectors are not in stream order on disk, is no record walk's
        // to follow); it is then no longer first.
        std::vector<std::vector<int32_t>> candidates, firstCompleted;
        size_t kept = search.results.size();
        if (kept > 0) {
            const uint64_t size = FileBytes(search.results.front());
            firstCompleted =
                CompletedCandidates(store_, search.results.front(), size, true, search.recordsEnds.front());
            if (!ReadsWhole(firstCompleted.front(), size)) candidates = CompletedThroughContainer(g);
        } else {
            candidates = CompletedThroughContainer(g);
        }
        if (!candidates.empty() && kept > 0) {
            firstCompleted.resize(1);
            if (job_.maxCandidates != 0 && kept + 1 > job_.maxCandidates) kept = job_.maxCandidates - 1;
        }
        if (kept > 0) candidates.insert(candidates.end(), firstCompleted.begin(), firstCompleted.end());
        for (size_t r = 1; r < kept; ++r) {
            const auto& result = search.results[r];
            candidates.push_back(
                CompletedCandidates(store_, result, FileBytes(result), false, search.recordsEnds[r]).front());
        }
        if (candidates.empty()) return FragmentScanOutcome::NoCandidates;
        AddCandidates(candidates);
        return FragmentScanOutcome::CandidatesFound;
    }

    // The size a result is completed to: the file's recorded size, else its document's.
    uint64_t FileBytes(const std::vector<int32_t>& result) {
        return job_.sizeLimit != 0 ? job_.sizeLimit : DocumentBytes(store_, result);
    }

    // The document that begins at block `g` completed through its own header, tables and directory alone
    // (then the other completion where two blocks tied), where its workbook stream then reads whole;
    // empty where it does not.
    std::vector<std::vector<int32_t>> CompletedThroughContainer(int32_t g) {
        const uint64_t size = FileBytes({g});
        auto completed = CompletedCandidates(store_, {g}, size, true);
        if (!ReadsWhole(completed.front(), size)) completed.clear();
        return completed;
    }

    // Whether the completed file `blocks` of `size` bytes holds a workbook stream that reads whole through
    // the document's own header, tables and directory, and whose records run from its BOF to its last EOF.
    bool ReadsWhole(const std::vector<int32_t>& blocks, uint64_t size) {
        if (size == 0 || size > kMaxCompletedBytes) return false;
        std::vector<uint8_t> bytes;
        for (const int32_t block : blocks) {
            const auto data = store_.GetBlock(block);
            if (data.size() < size_t(store_.BlockBytes())) return false;
            bytes.insert(bytes.end(), data.begin(), data.begin() + store_.BlockBytes());
        }
        const auto stream = ReadWorkbookStream(bytes.data(), std::min<size_t>(bytes.size(), size_t(size)));
        if (!stream || stream->size() < 4 || LoadU16(stream->data()) != uint16_t(RecordType::Bof)) return false;
        StreamCursor cursor;
        return cursor.Feed(*stream, StreamCursor::Judging {true, nullptr}) == StreamCursor::Result::Ends;
    }

    // The free blocks never offered: where another compound document begins (the first blocks of the
    // other files of the tree and the starts the content scan found; no stream runs on into a document's
    // header, and taking one would lead the search into that document's records, which continue a stream
    // just as well) and those the job withholds.
    std::vector<int32_t> WithheldBlocksOf(int32_t own) {
        std::vector<uint32_t> sectors(context_.originalStarts.begin(), context_.originalStarts.end());
        for (const ResultCategory* category : {&context_.rootCategory, &context_.lostCategory, &context_.originalCategory}) {
            std::vector<const ResultNode*> pending {category};
            while (!pending.empty()) {
                const ResultNode* node = pending.back();
                pending.pop_back();
                if (node->IsFile()) {
                    if (!node->sectors.empty()) sectors.push_back(node->sectors.front());
                    continue;
                }
                for (const auto& child : node->children) pending.push_back(child.get());
            }
        }
        std::sort(sectors.begin(), sectors.end());
        sectors.erase(std::unique(sectors.begin(), sectors.end()), sectors.end());
        std::vector<int32_t> withheld;
        for (const uint32_t sector : sectors) {
            const int32_t block = store_.BlockAtSector(sector);
            if (block < 0 || block == own) continue;
            if (StartsWithCompoundSignature(store_.GetBlock(block), kCompoundSignaturePrefixBytes)) withheld.push_back(block);
        }
        // The blocks that another file's candidate keeps, wherever in the block the sector lies.
        const uint64_t first = store_.SectorOfBlock(2);
        const uint64_t perBlock = uint64_t(store_.SectorsPerBlock());
        for (const uint32_t sector : job_.withheldSectors) {
            if (sector < first) continue;
            const int32_t block = store_.BlockAtSector(uint32_t(sector - (sector - first) % perBlock));
            if (block >= 0 && block != own) withheld.push_back(block);
        }
        return withheld;
    }

    // Nothing when the store is ready, else why it is not.
    std::optional<FragmentScanOutcome> PrepareStore() {
        BlockStoreLayout layout = LayoutOf(context_, job_.settings);
        if (!layout.fatFound && layout.blockSectors == 0) {
            progress_.SetStatusText(LoadString(StringId::SetBlockSize));
            if (job_.events) job_.events->Notice(LoadString(StringId::SetBlockSize));
            const int32_t entered = job_.askBlockSize ? job_.askBlockSize() : 0;
            if (entered < 1 || entered > BlockStore::kMaxBlockSectors) return FragmentScanOutcome::NoBlockSize;
            job_.settings.blockSectors = entered;
            layout.blockSectors = entered;
        }
        progress_.SetStatusText(LoadString(StringId::PreparingData));
        if (layout.fatFound) {
            switch (ReadClusterOwnership(context_.sourceName, context_.bootCopy, context_.partitionStart,
                                         context_.dataStartSector, &progress_, layout.clusters)) {
                case ClusterOwnershipResult::Ready: break;
                case ClusterOwnershipResult::Stopped: return FragmentScanOutcome::Stopped;
                case ClusterOwnershipResult::BadLayout:
                case ClusterOwnershipResult::Unreadable:
                case ClusterOwnershipResult::OutOfMemory: return FragmentScanOutcome::NoBlocks;
            }
        }
        context_.fragmentTableSectors.clear();
        context_.fragmentOpenings.Attach(&store_);
        switch (store_.Prepare(layout, &progress_)) {
            case BlockStore::PrepareResult::Ready: return std::nullopt;
            case BlockStore::PrepareResult::NoBlockSize: return FragmentScanOutcome::NoBlockSize;
            case BlockStore::PrepareResult::Stopped: return FragmentScanOutcome::Stopped;
            case BlockStore::PrepareResult::BadLayout:
            case BlockStore::PrepareResult::Unreadable:
            case BlockStore::PrepareResult::OutOfMemory: break;
        }
        return FragmentScanOutcome::NoBlocks;
    }

    // One folder named after the scanned file; candidate n holds the sectors of the n-th block list.
    void AddCandidates(const std::vector<std::vector<int32_t>>& candidates) {
        auto folder = std::make_unique<ResultNode>(ResultNodeKind::Folder, job_.baseName);
        folder->flags = ResultNodeFlags::FragmentResult | ResultNodeFlags::Deleted;
        const int32_t perBlock = store_.SectorsPerBlock();
        size_t n = 0;
        for (const auto& blocks : candidates) {
            auto file = std::make_unique<ResultNode>(ResultNodeKind::File, CandidateName(job_.baseName, ++n));
            file->flags = ResultNodeFlags::FragmentResult | ResultNodeFlags::Deleted;
            file->sectors.reserve(blocks.size() * size_t(perBlock));
            for (int32_t block : blocks) {
                const uint64_t first = store_.SectorOfBlock(block);
                for (int32_t j = 0; j < perBlock && first + uint64_t(j) <= 0xFFFFFFFFu; ++j)
                    file->sectors.push_back(uint32_t(first + uint64_t(j)));
            }
            folder->AddChild(std::move(file));
        }
        added_ = &context_.fragmentCategory.AddChild(std::move(folder));
        context_.hasResults = true;
    }

    void End() {
        progress_.EndWork();
        if (job_.outcome) *job_.outcome = outcome_;
        if (job_.addedFolder) *job_.addedFolder = added_;
        if (job_.events) {
            job_.events->WorkEnded();
            if (added_) job_.events->FragmentFolderAdded(*added_);
        }
    }

    const FragmentScanJob& job_;
    ScanContext& context_;
    ProgressState& progress_;
    BlockStore& store_;
    FragmentScanOutcome outcome_ = FragmentScanOutcome::NoBlocks;
    ResultNode* added_ = nullptr;
};

}  // namespace

std::u16string FragmentBaseName(const std::u16string& fileName) {
    return fileName.size() >= 4 ? fileName.substr(0, fileName.size() - 4) : std::u16string();
}

void RunFragmentScanWorker(const FragmentScanJob& job) { FragmentScanRun(job).Run(); }

std::thread StartFragmentScan(const FragmentScanJob& job) {
    if (!job.progress.ClaimIdle()) return {};
    return std::thread([job] { RunFragmentScanWorker(job); });
}

}  // namespace tabulon
