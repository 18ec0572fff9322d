#include "fragment/search/sector_feed.h"

#include <utility>
#include <vector>

#include "fragment/container/allocation_sector.h"
#include "fragment/container/compound_layout.h"

namespace tabulon {
namespace {

// Feeds sectors [k, end) of a block to `cursor`, which has taken the sectors before k. Some writers place
// the compound document's allocation-table sectors inside the stream's run of sectors, one in every 128,
// and the table's last sectors where the stream ends: such sectors are stepped over (their entries could
// otherwise pass as the body of a long record and put the stream out of step). Other sectors of the
// document (its directory, the short-stream tables) may stand inside the run as well; where a sector does
// not continue the stream, up to `foreign` of them are stepped over when a later sector boundary does
// continue it, shown by a record its rules know in the rest of the block (or, where the rest is all the
// body of one record, in the block after it on disk, `following`). A foreign sector read as the
// body of a long record makes only the record after it fail: the sector before the failing one, and
// every earlier sector of the block that was read whole as the body of one record, are tried as well.
// After the stream's end the container's own sectors follow, unread. A block with more
// table sectors than kMaxSkippedSectors before the stream ends, or with nothing else, continues no stream.
struct SectorFeed {
    std::span<const uint8_t> block;
    const StreamCursor::Judging& judging;
    std::span<const uint8_t> following;

    StreamCursor::Result From(StreamCursor& cursor, size_t k, bool first, int tables, int foreign,
                              int32_t knownBeforeStep) const {
        struct Before {
            StreamCursor cursor;
            bool first;
            int tables;
            bool insideBody;  // the sector was read whole as part of one record's body
        };
        std::vector<Before> before;
        const size_t n = block.size() / kVersion3SectorBytes;
        for (size_t at = k; at < n; ++at) {
            const auto sector = block.subspan(at * kVersion3SectorBytes, kVersion3SectorBytes);
            if (foreign > 0)
                before.push_back({cursor, first, tables,
                                  !cursor.AtRecordStart() && cursor.BodyLeft() >= kVersion3SectorBytes});
            if (LooksLikeAllocationSector(sector)) {
                if (--tables < 0) return StreamCursor::Result::Fails;
                continue;
            }
            const auto result = first ? cursor.Feed(sector, judging) : cursor.FeedMore(sector, judging);
            first = false;
            if (result == StreamCursor::Result::Ends) return result;
            if (result == StreamCursor::Result::Continues) continue;
            for (size_t back = 0; foreign > 0 && back <= at - k; ++back) {
                const size_t step = at - back;
                const Before& from = before[step - k];
                if (back > 1 && !from.insideBody) continue;
                if (LooksLikeAllocationSector(block.subspan(step * kVersion3SectorBytes, kVersion3SectorBytes)))
                    continue;
                StreamCursor retry = from.cursor;
                const int32_t known = from.first ? 0 : retry.FedKnownRecords();
                const auto stepped = From(retry, step + 1, from.first, from.tables, foreign - 1, known);
                if (stepped != StreamCursor::Result::Fails) {
                    cursor = std::move(retry);
                    return stepped;
                }
            }
            return StreamCursor::Result::Fails;
        }
        if (first) return StreamCursor::Result::Fails;
        if (knownBeforeStep >= 0 && cursor.FedKnownRecords() <= knownBeforeStep && !FollowingShows(cursor))
            return StreamCursor::Result::Fails;
        return StreamCursor::Result::Continues;
    }

    // Whether the block after this one on disk goes on with a record the rules know.
    bool FollowingShows(const StreamCursor& cursor) const {
        if (following.empty()) return false;
        StreamCursor probe = cursor;
        const auto result = SectorFeed {following, judging, {}}.From(probe, 0, true, kMaxSkippedSectors, 0, -1);
        return result == StreamCursor::Result::Ends ||
               (result == StreamCursor::Result::Continues && probe.FedKnownRecords() > 0);
    }
};

}  // namespace

bool HoldsAllocationSector(std::span<const uint8_t> block) {
    for (size_t at = 0; at + kVersion3SectorBytes <= block.size(); at += kVersion3SectorBytes)
        if (LooksLikeAllocationSector(block.subspan(at, kVersion3SectorBytes))) return true;
    return false;
}

StreamCursor::Result FeedBlock(const StreamCursor& from, std::span<const uint8_t> block,
                               const StreamCursor::Judging& judging, StreamCursor& after, int foreign,
                               std::span<const uint8_t> following, int holdsTableSector) {
    after = from;
    if (block.size() % kVersion3SectorBytes != 0) return after.Feed(block, judging);
    if (holdsTableSector == 0 || (holdsTableSector < 0 && !HoldsAllocationSector(block))) {
        const auto result = after.Feed(block, judging);
        if (result != StreamCursor::Result::Fails || foreign == 0) return result;
        after = from;
    }
    return SectorFeed {block, judging, following}.From(after, 0, true, kMaxSkippedSectors, foreign, -1);
}

}  // namespace tabulon
