#pragma once
// One free block, one file. When `recover --fragments` has rebuilt several deleted workbooks, two of
// their best candidates may take the same free blocks: a block of one deleted workbook continues another
// of the same writer just as well. The file that loses most without the shared blocks keeps them; the
// other is searched again without them.

#include <cstdint>
#include <optional>
#include <vector>

namespace tabulon {

// Runs of consecutive sectors in `sectors` (in file order): 1 for a contiguous file, 0 for none.
size_t PieceCount(const std::vector<uint32_t>& sectors);

// The sectors both lists hold, sorted.
std::vector<uint32_t> SharedSectors(const std::vector<uint32_t>& first, const std::vector<uint32_t>& second);

enum class ClaimKeeper { First, Second, Neither };

// Who keeps the blocks two candidates share, from the pieces of each candidate with them and of its best
// candidate without them (nullopt: none without them). A candidate that finds no other way, or only one of
// more pieces than the other's, fits better where it is. Equal losses decide nothing (Neither): both
// candidates stay as they are and the user chooses.
ClaimKeeper DecideClaim(size_t firstPieces, std::optional<size_t> firstWithout, size_t secondPieces,
                        std::optional<size_t> secondWithout);

}  // namespace tabulon
