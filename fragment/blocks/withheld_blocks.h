#pragma once
// A block source that withholds some blocks of another: the blocks that belong to other files (the
// first block of another deleted workbook, the blocks of a workbook rebuilt whole from its own run) are
// never offered as the continuation of the file being searched.

#include <cstdint>
#include <span>
#include <vector>

#include "fragment/blocks/block_source.h"

namespace tabulon {

class WithheldBlocks : public BlockSource {
public:
    WithheldBlocks(BlockSource& source, const std::vector<int32_t>& withheld) : source_(source) {
        for (const int32_t index : withheld) {
            if (index < 0 || index >= source_.BlockCount()) continue;
            if (withheld_.empty()) withheld_.assign(size_t(source_.BlockCount()), false);
            withheld_[size_t(index)] = true;
        }
    }

    int32_t BlockCount() const override { return source_.BlockCount(); }
    int32_t BlockBytes() const override { return source_.BlockBytes(); }
    std::span<const uint8_t> GetBlock(int32_t index) override {
        return Withheld(index) ? std::span<const uint8_t> {} : source_.GetBlock(index);
    }
    int FillerByte(int32_t index) override { return Withheld(index) ? -1 : source_.FillerByte(index); }

    bool Withheld(int32_t index) const { return index >= 0 && size_t(index) < withheld_.size() && withheld_[size_t(index)]; }

private:
    BlockSource& source_;
    std::vector<bool> withheld_;  // empty when none is
};

}  // namespace tabulon
