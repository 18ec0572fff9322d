#pragma once
// Compound documents found by their header sector alone (their workbook stream does not start one or
// three sectors after it: other streams, embedded documents or the directory come first, the stream
// lives in the mini stream, or it is the older "Book" stream). Each is confirmed by following its own
// allocation table and directory, read from the source as one contiguous run, to a workbook stream.

#include <cstdint>
#include <set>
#include <vector>

namespace tabulon {

class SectorReader;

// The candidates, in ascending order and each once, that are not in `known` and whose document, sized
// from its own header and read from the sectors after it, holds a Workbook or Book stream that starts
// with a BOF record (encrypted workbooks included: only their record bodies are encrypted). Documents
// larger than `maxSectors` are not read.
std::vector<uint32_t> ConfirmWorkbookHeaders(SectorReader& reader, const std::vector<uint32_t>& candidates,
                                             const std::set<uint32_t>& known, uint32_t maxSectors = 1u << 17);

}  // namespace tabulon
