#pragma once
// Writing one file node: its sectors are read from the source, in list order, and written one after
// the other into a temporary file beside the target, which takes its name once it is on the device.
// An existing file is never overwritten: a taken name gets "_1", "_2", ... before ".xls".

#include <cstdint>
#include <string>

#include "app/result_node.h"

namespace tabulon {

enum class SaveResult {
    Written,         // every sector was written
    NoSectors,       // nothing to write; no file is made
    SourceUnreadable,  // the source could not be opened; no file is made
    NotCreated,      // the file could not be created (for example its folder is missing)
    Incomplete,      // a sector could not be read; the file keeps every sector before it
    WriteFailed,     // the target refused the bytes (full, removed, read-only); no file is left
    CutAtSourceEnd,  // the source ends inside the file: it keeps what lies before the end (if anything)
};

struct SaveFileOutcome {
    SaveResult result = SaveResult::NotCreated;
    std::string path;        // the path actually used (after numbering); empty when no file was made
    uint64_t bytesWritten = 0;
    int error = 0;           // errno of a failed create, write or flush
};

// True when `result` means the user did not get the whole file.
bool IsSaveFailure(SaveResult result);

// Writes the node's sectors, read from `sourceName`, to `path` or to the first unused numbered variant.
[[nodiscard]] SaveFileOutcome SaveFile(const ResultNode& node, const std::string& sourceName, const std::string& path);

}  // namespace tabulon
