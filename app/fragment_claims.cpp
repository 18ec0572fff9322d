/*
 * Judges which of two fragment candidates keeps the sectors they share: PieceCount counts each
 * candidate's runs and SharedSectors finds the overlap. DecideClaim then compares how many pieces
 * each candidate would gain by giving the overlap up.
 */
#include "app/fragment_claims.h"

#include <algorithm>
#include <iterator>
#include <limits>

namespace tabulon {

size_t PieceCount(const std::vector<uint32_t>& sectors) {
    // An empty list has no pieces; otherwise each break in consecutive numbering adds one, so
    // {5,6,7,10,11} gives 2.
    size_t pieces = sectors.empty() ? 0 : 1;
    for (size_t i = 1; i < sectors.size(); ++i)
        if (sectors[i] != sectors[i - 1] + 1) ++pieces;
    return pieces;
}

std::vector<uint32_t> SharedSectors(const std::vector<uint32_t>& first, const std::vector<uint32_t>& second) {
    std::vector<uint32_t> a = first, b = second, shared;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(shared));
    // set_intersection keeps a value that appears in both lists as many times as its smaller
    // count, so repeated sectors are removed here.
    shared.erase(std::unique(shared.begin(), shared.end()), shared.end());
    return shared;
}

ClaimKeeper DecideClaim(size_t firstPieces, std::optional<size_t> firstWithout, size_t secondPieces,
                        std::optional<size_t> secondWithout) {
    // The pieces a candidate gains when it gives the blocks up; no other way costs more than any.
    const auto loss = [](size_t with, std::optional<size_t> without) {
        // Having no alternative counts as the largest loss, so such a candidate beats any that has
        // one; two without one tie.
        if (!without) return std::numeric_limits<int64_t>::max();
        return int64_t(*without) - int64_t(with);
    };
    const int64_t first = loss(firstPieces, firstWithout), second = loss(secondPieces, secondWithout);
    if (first == second) return ClaimKeeper::Neither;
    return first > second ? ClaimKeeper::First : ClaimKeeper::Second;
}

}  // namespace tabulon
