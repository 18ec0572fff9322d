#include "fragment/search/piece_openings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "common/little_endian.h"
#include "fragment/search/search_context.h"
#include "fragment/search/stream_walk_search.h"
#include "fragment/search/workbook_stream_seed.h"
#include "fragment/walks/stream_cursor.h"
#include "support/memory_block_source.h"
#include "support/test_environment.h"
#include "tools/support/compound_file_reader.h"

namespace tabulon {
namespace {

using test::MemoryBlockSource;

constexpr StreamCursor::Judging kLoose {false, nullptr};

bool Contains(const std::vector<uint16_t>& starts, int64_t offset) {
    return std::binary_search(starts.begin(), starts.end(), uint16_t(offset));
}

std::vector<uint8_t> RandomBytes(std::mt19937& random, size_t size) {
    std::vector<uint8_t> bytes(size);
    for (uint8_t& byte : bytes) byte = uint8_t(random());
    return bytes;
}

// The index must never hide a block that a stream goes on in. Every corpus stream, cut into blocks of
// any size wherever the file puts it, has a chain of headers from where its next header stands in each
// block, damaged files included (their stretches that a cursor reads).
TEST(PieceOpenings, EveryCorpusStreamsBlocksOpenWhereTheStreamStands) {
    const auto files = test::CorpusFiles();
    ASSERT_FALSE(files.empty()) << "the workbook corpus (../shared/corpus/xls) is absent";
    size_t blocks = 0;
    std::vector<uint16_t> starts;
    for (const auto& path : files) {
        const auto file = test::ReadFileBytes(path);
        test::CompoundFileReader reader;
        if (!reader.Open(file)) continue;
        const auto stream = reader.ReadWorkbookStream();
        if (!stream || stream->size() < 6 || LoadU16(stream->data()) != 0x0809) continue;
        const std::span<const uint8_t> bytes(*stream);
        for (const size_t b : {512u, 4096u, 32768u}) {
            StreamCursor cursor;
            size_t at = std::min(bytes.size(), b - 512);
            if (cursor.Feed(bytes.first(at), kLoose) == StreamCursor::Result::Fails) continue;
            for (; at + b <= bytes.size(); at += b) {
                const auto block = bytes.subspan(at, b);
                const int64_t entry = cursor.NextHeaderOffset();
                const auto result = cursor.Feed(block, kLoose);
                if (result == StreamCursor::Result::Fails) break;
                if (entry >= 0 && uint64_t(entry) + 4 <= b) {
                    PieceOpenings::ChainStarts(block, starts);
                    EXPECT_TRUE(Contains(starts, entry)) << path << ", " << b << "-byte block at " << at << ", header at " << entry;
                    ++blocks;
                }
                if (result == StreamCursor::Result::Ends) break;
            }
        }
    }
    EXPECT_GT(blocks, 5000u);
}

// Built over a source, the index lets a stream's block through at its entry with the type standing
// there; other data opens at few offsets, a block not offered at none, one holding an allocation-table
// sector at any, and so does every block before the index is built. It also tells the blocks that may
// hold a document's own sectors.
TEST(PieceOpenings, BlocksOpenOnlyWhereTheirHeadersChain) {
    test::TempDir dir;
    ASSERT_TRUE(test::MakeWorkbook(dir.File("book.xls"), 900, 6, 2, 3));
    const auto file = test::ReadFileBytes(dir.File("book.xls"));
    constexpr int32_t b = 4096;
    MemoryBlockSource source(b, 200);
    const int32_t used = source.PutRun(10, file);
    ASSERT_GT(used, 6);
    std::mt19937 random(11);
    for (int32_t i = 100; i < 190; ++i) source.Put(i, RandomBytes(random, b));
    source.PutFiller(95, 0x00);
    std::vector<uint8_t> table(b, 0xFF);
    for (uint32_t k = 0; k < 128; ++k) StoreU32(table.data() + 4 * k, k + 1);
    source.Put(195, table);

    PieceOpenings openings;
    EXPECT_EQ(openings.OpeningType(150, 7), PieceOpenings::kAnywhere);
    ASSERT_TRUE(openings.Build(source, {}));

    // The stream from offset 512 of the file, as python3-xlwt writes it.
    StreamCursor cursor;
    ASSERT_EQ(cursor.Feed(std::span(file).subspan(512, b - 512), kLoose), StreamCursor::Result::Continues);
    size_t entries = 0, foreignOpenings = 0, foreignTried = 0;
    for (int32_t k = 1; k + 1 < used; ++k) {
        const auto block = std::span(file).subspan(size_t(k) * b, b);
        const int64_t entry = cursor.NextHeaderOffset();
        if (entry >= 0 && entry + 4 <= b) {
            ++entries;
            EXPECT_EQ(openings.OpeningType(10 + k, uint64_t(entry)), int32_t(LoadU16(block.data() + entry))) << k;
            for (int32_t i = 100; i < 190; ++i, ++foreignTried)
                foreignOpenings += openings.OpeningType(i, uint64_t(entry)) != PieceOpenings::kNoOpening;
        }
        const auto result = cursor.Feed(block, kLoose);
        ASSERT_NE(result, StreamCursor::Result::Fails) << k;
        if (result == StreamCursor::Result::Ends) break;
    }
    EXPECT_GT(entries, 4u);
    EXPECT_LT(foreignOpenings * 50, foreignTried) << foreignOpenings << " of " << foreignTried;
    EXPECT_EQ(openings.OpeningType(95, 0), PieceOpenings::kNoOpening);
    EXPECT_EQ(openings.OpeningType(90, 0), PieceOpenings::kNoOpening);
    EXPECT_EQ(openings.OpeningType(195, 1234), PieceOpenings::kAnywhere);
    EXPECT_TRUE(openings.OpensAnywhere(195));
    EXPECT_FALSE(openings.OpensAnywhere(11));
    EXPECT_EQ(openings.OpeningType(11, b - 3), PieceOpenings::kAnywhere);  // a header cut by the block's end
    // The document's own sectors (its allocation table and directory, in its last blocks) are told; other
    // data's are not.
    EXPECT_TRUE(openings.MayHoldOwnSectors(195));
    EXPECT_TRUE(openings.MayHoldOwnSectors(10 + used - 1));
    EXPECT_FALSE(openings.MayHoldOwnSectors(11));
    for (int32_t i = 100; i < 190; ++i) EXPECT_FALSE(openings.MayHoldOwnSectors(i)) << i;
}

// A break among many blocks of other data costs lookups: where the stream's next record header stands
// inside the block that follows, the walk reads again, after the one pass that builds the index, only the
// blocks that may go on from there. Five such breaks cost one pass over the other data instead of five.
TEST(PieceOpenings, AWalkReadsForeignBlocksOnceAcrossItsBreaks) {
    test::TempDir dir;
    ASSERT_TRUE(test::MakeWorkbook(dir.File("book.xls"), 1500, 6, 1, 5));
    const auto file = test::ReadFileBytes(dir.File("book.xls"));
    constexpr int32_t b = 2048;
    const int32_t count = int32_t((file.size() + b - 1) / b);
    // The blocks before which the stream's next header stands inside the block (python3-xlwt writes the
    // stream from offset 512 on, in one run).
    std::vector<int32_t> breaks;
    StreamCursor cursor;
    ASSERT_EQ(cursor.Feed(std::span(file).subspan(512, b - 512), kLoose), StreamCursor::Result::Continues);
    for (int32_t k = 1; k < count; ++k) {
        const int64_t entry = cursor.NextHeaderOffset();
        if (entry >= 0 && entry + 4 <= b && k >= 4 && (breaks.empty() || k - breaks.back() >= 6)) breaks.push_back(k);
        const auto result = cursor.Feed(std::span(file).subspan(size_t(k) * b, b), kLoose);
        ASSERT_NE(result, StreamCursor::Result::Fails) << k;
        if (result == StreamCursor::Result::Ends) break;
    }
    ASSERT_GE(breaks.size(), 5u);
    breaks.resize(5);

    MemoryBlockSource source(b, 2000);
    std::mt19937 random(5);
    for (int32_t i = 2; i < 2000; ++i) source.Put(i, RandomBytes(random, b));
    // Six pieces, far apart and out of order, each followed by other data.
    const int32_t starts[] = {100, 1700, 600, 1200, 900, 1450};
    std::vector<int32_t> truth;
    for (int32_t p = 0, k = 0; p <= 5; ++p) {
        const int32_t end = p < 5 ? breaks[size_t(p)] : count;
        ASSERT_LT(end - k, 150);
        for (int32_t j = 0; k < end; ++j, ++k) {
            source.Put(starts[p] + j, std::span(file).subspan(size_t(k) * b, std::min<size_t>(b, file.size() - size_t(k) * b)));
            truth.push_back(starts[p] + j);
        }
    }
    WorkbookStreamSeed seed;
    ASSERT_TRUE(FindWorkbookStreamSeed(source, truth.front(), 4, seed));
    source.ClearRequests();
    SearchContext context(source, test::ShippedTable());
    context.sizeLimit = file.size();
    StreamWalkSearch::Run(context, seed.chain.blocks, std::span(seed.data.data(), size_t(seed.length)));
    ASSERT_FALSE(context.results.empty());
    EXPECT_EQ(context.results.front(), truth);
    // Blocks of other data far from every piece: read by the index's pass, and by few lookups after it.
    size_t reads = 0, blocks = 0;
    for (int32_t i = 300; i < 500; ++i, ++blocks) reads += size_t(std::count(source.Requests().begin(), source.Requests().end(), i));
    EXPECT_LE(reads, blocks + blocks / 10) << reads << " reads of " << blocks << " blocks";
}

}  // namespace
}  // namespace tabulon
