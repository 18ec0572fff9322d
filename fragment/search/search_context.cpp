#include "fragment/search/search_context.h"

#include <algorithm>
#include <limits>

namespace tabulon {

size_t PieceCount(const std::vector<int32_t>& chain) {
    size_t pieces = chain.empty() ? 0 : 1;
    for (size_t i = 1; i < chain.size(); ++i)
        if (int64_t(chain[i]) != int64_t(chain[i - 1]) + 1) ++pieces;
    return pieces;
}

void SearchContext::AddResult(const std::vector<int32_t>& chain, uint64_t recordsEnd) {
    ++resultsFound;
    if (maxResults == 0 || results.size() < maxResults) {
        results.push_back(chain);
        recordsEnds.push_back(recordsEnd);
    } else {
        // The kept candidate with the most pieces (the latest found among equals) gives way to one with
        // fewer; the order found stays among the rest.
        size_t worst = 0, worstPieces = 0;
        for (size_t i = 0; i < results.size(); ++i) {
            const size_t pieces = PieceCount(results[i]);
            if (pieces >= worstPieces) {
                worst = i;
                worstPieces = pieces;
            }
        }
        if (PieceCount(chain) < worstPieces) {
            results.erase(results.begin() + std::ptrdiff_t(worst));
            recordsEnds.erase(recordsEnds.begin() + std::ptrdiff_t(worst));
            results.push_back(chain);
            recordsEnds.push_back(recordsEnd);
        }
    }
    if (onFound) onFound(int32_t(std::min<uint64_t>(resultsFound, uint64_t(std::numeric_limits<int32_t>::max()))));
}

}  // namespace tabulon
