#pragma once
// The data of one file node, read from the source for preview and export: its sectors in list order,
// at most a given number of bytes. A sector that cannot be read stays zero and is counted, so that a
// damaged stick still shows what can be read.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tabulon {

struct NodeBytes {
    bool sourceOpened = false;
    std::vector<uint8_t> bytes;          // min(sectors x 512, limit rounded down to whole sectors)
    uint32_t unreadableSectors = 0;      // sectors left as zeros
    int64_t firstUnreadableSector = -1;  // absolute number of the first of them
};

// A preview passes kPreviewByteLimit (preview/preview_workbook.h). Takes the sector list by value so that a caller can read it on another thread while the tree changes.
NodeBytes ReadNodeBytes(std::vector<uint32_t> sectors, const std::string& sourceName, size_t limit);

}  // namespace tabulon
