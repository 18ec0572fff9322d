#pragma once
// One fragment search, shared by all its steps: the candidates found, the stop request, the expected
// size, and where blocks and record successions come from.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tabulon {

class BlockSource;
class PieceOpenings;
class RecordSuccessionTable;

struct SearchContext {
    SearchContext(BlockSource& source, const RecordSuccessionTable& succession)
        : blocks(source), table(succession) {}

    BlockSource& blocks;
    const RecordSuccessionTable& table;

    std::u16string baseName;   // the scanned file's name without its extension
    uint32_t firstSector = 0;  // absolute first sector of the scanned file's data
    uint64_t sizeLimit = 0;    // expected file size in bytes; 0 = none
    uint64_t streamSize = 0;   // the workbook stream's size, when the document's directory told it; 0 = not known
    const std::atomic<uint32_t>* stopRequested = nullptr;
    // Per block of the source: -1 not known yet, else whether the block holds a sector that reads as an
    // allocation-table sector. Every pass over the blocks asks it of most of them, and the answer depends
    // on the block's bytes alone: the searches of one source may share it. Null: the search keeps its own.
    std::vector<int8_t>* tableSectors = nullptr;
    // Where each block of the source may open a piece (PieceOpenings), shared by the searches of one
    // source like tableSectors and built from all its blocks. Null: the search builds its own from `blocks`.
    PieceOpenings* openings = nullptr;

    // Extension steps taken, and the most the search may take (0 = no limit). Blocks that happen to
    // continue each other can make the search branch at every step; the limit keeps one search from
    // running for ever on such a volume, like a stop request would. The default lets a file of a few
    // hundred blocks be rebuilt through many wrong turns, and still ends a search for a file whose
    // pieces are gone.
    static constexpr uint64_t kDefaultMaxSteps = 20000;
    uint64_t steps = 0;
    uint64_t maxSteps = kDefaultMaxSteps;

    // Bytes the candidates waiting to be tried may hold at once. Each holds a copy of its whole chain (its
    // blocks and the rows and cells seen), so a search that branches at every block of a long stream in
    // small blocks would hold a gigabyte for a small volume; past this it ends with what it found.
    static constexpr size_t kDefaultMaxWaitingBytes = size_t(256) << 20;
    size_t maxWaitingBytes = kDefaultMaxWaitingBytes;

    // Candidates kept of those found: a search of a volume full of look-alike blocks can find thousands,
    // each a full-size file to save. The kept ones are the best by PieceCount (fewer breaks first, then
    // the order found); 0 keeps all.
    static constexpr size_t kDefaultMaxResults = 3;
    size_t maxResults = kDefaultMaxResults;
    uint64_t resultsFound = 0;  // all found, kept or not

    // Kept candidates: block lists in file order, and for each the workbook stream's position after its
    // last EOF record as the walk found it (0: not known).
    std::vector<std::vector<int32_t>> results;
    std::vector<uint64_t> recordsEnds;
    // Called with the number of candidates found so far, after each one.
    std::function<void(int32_t found)> onFound;

    bool StopRequested() const {
        return (maxSteps != 0 && steps >= maxSteps) ||
               (stopRequested != nullptr && stopRequested->load(std::memory_order_relaxed) != 0);
    }
    void AddResult(const std::vector<int32_t>& chain, uint64_t recordsEnd = 0);
};

// Runs of consecutive blocks in `chain`: a file the allocator wrote in one go breaks where free space did.
size_t PieceCount(const std::vector<int32_t>& chain);

}  // namespace tabulon
