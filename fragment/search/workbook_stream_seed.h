#pragma once
// Where the workbook stream of a compound document begins, seen from the document's first disk block,
// and the seed of a fragment search made from it: the header blocks and the stream's first block as the
// initial chain, and the stream's bytes in that block.

#include <cstdint>
#include <vector>

#include "fragment/search/chain_node.h"

namespace tabulon {

class BlockSource;

struct WorkbookStreamSeed {
    ChainNode chain;            // the blocks from the document's first block to the stream's block
    std::vector<uint8_t> data;  // from the stream start to the block end, then the bytes the source adds
    int32_t length = 0;         // the stream's bytes in its first block
    int32_t streamBlock = 0;    // the block holding the stream start
    uint32_t streamSize = 0;    // the stream's size from a directory in the first piece; 0 when not known
    // Where the stream's start lies in a block found anywhere: other blocks that hold a workbook-globals
    // BOF at the same offset, nearest first, for the search to try when the stream cannot be followed
    // from the first.
    std::vector<int32_t> otherStreamBlocks;
};

// Looks for a BOF record of a BIFF8 stream (09 08 10 00) at the places a compound document puts its
// workbook stream when that is its first stream, counted from `headerBlock`, the document's first block:
// with 1 sector per block at the start of the block after it or of the third after it; with 2 at offset
// 512 of the header block or of the block after it; with more at offset 512 or 1536 of the header block.
// When none stands there, the document's directory is read where a contiguous first piece puts it (its
// first sector numbered s at file offset (s + 1) x 512, so in the block that many bytes after the header
// block's start) and its "Workbook" or "Book" stream entry gives the stream's start (a stream smaller
// than the mini-stream cutoff starts where the root entry's chain puts its first mini sector, read
// through the allocation table, or, where the table is not in the first piece, the root's stream taken
// as consecutive sectors from its first). When the directory
// is not there either, the first workbook-globals BOF at a 512-byte boundary of the header block after
// the header is taken. Where the directory's first sector lies in the header block, or in a later block
// of a contiguous first piece and opens with the root entry, the stream's size is taken from its entry.
// The header block must begin with the compound-document signature. False when it does not, when a block
// needed is not offered, or when no BOF is found by these means.
bool FindWorkbookStreamSeed(BlockSource& blocks, int32_t headerBlock, int32_t sectorsPerBlock, WorkbookStreamSeed& out);

// The seed with the stream's start taken from block `block` instead (one of seed.otherStreamBlocks): the
// same blocks before it, the same offset in it. False when the block is not offered.
bool ReseedAt(BlockSource& blocks, const WorkbookStreamSeed& seed, int32_t block, WorkbookStreamSeed& out);

}  // namespace tabulon
