#pragma once
// The data of one file node of a source, for the commands that take `SOURCE --node ID`.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/node_lookup.h"

namespace tabulon::cli {

// Loads `source`, finds the file node `nodeId` and reads at most `limit` bytes of its sectors (a
// preview reads 5 MiB at most). Unreadable sectors read as zeros and their count is said on stderr.
// Returns the exit status: 0, or 1 after a message on stderr when the source cannot be loaded or the
// id names no file (StopStatus() when stopped first).
int ReadNodeData(const std::string& source, const std::string& nodeId, const NodeOptions& options, size_t limit,
                 std::vector<uint8_t>& bytes);

// True, after saying so on stderr, when `file`, given without --node, is a disk or volume rather than a
// workbook file: by its name (a block device, HDn) or by `head`, the bytes read from its start.
bool RefuseDiskWithoutNode(const std::string& file, const std::vector<uint8_t>& head);

}  // namespace tabulon::cli
