#pragma once
// A block source that withholds some blocks of another: the blocks that belong to other files (the
// first block of another deleted workbook, the blocks of a workbook rebuilt whole from its own run) are
// never offered as the continuation of the file being searched.

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "fragment/blocks/block_source.h"

namespace tabulon {

class WithheldBlocks : public BlockSource {
public:
    WithheldBlocks(BlockSource& source, std::vector<int32_t> withheld) : source_(source), withheld_(std::move(withheld)) {
        std::sort(withheld_.begin(), withheld_.end());
    }

    int32_t BlockCount() const override { return source_.BlockCount(); }
    int32_t BlockBytes() const override { return source_.BlockBytes(); }
    std::span<const uint8_t> GetBlock(int32_t index) override {
        return Withheld(index) ? std::span<const uint8_t> {} : source_.GetBlock(index);
    }
    int FillerByte(int32_t index) override { return Withheld(index) ? -1 : source_.FillerByte(index); }

    bool Withheld(int32_t index) const { return std::binary_search(withheld_.begin(), withheld_.end(), index); }

private:
    BlockSource& source_;
    std::vector<int32_t> withheld_;
};

}  // namespace tabulon
