#pragma once
// The workbook stream of a compound document read in its own order: the header, the allocation table,
// the directory and the stream's sector chain (or, for a stream under the mini-stream cutoff, the mini
// allocation table and the root entry's mini stream), every field checked against the bytes given.
// A container whose stream is stored in pieces is read this way; where any of it is damaged or lies
// beyond the bytes given, there is no answer and the caller falls back to walking the raw bytes.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace tabulon {

// The bytes of the top-level "Workbook" (or older "Book") stream of the compound document held in
// `data`, in stream order, exactly as long as its directory entry says; nothing when the header,
// the tables, the directory or the chain are not intact within `length` bytes.
std::optional<std::vector<uint8_t>> ReadWorkbookStream(const uint8_t* data, size_t length);

}  // namespace tabulon
