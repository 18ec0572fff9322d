/*
 * Loads a source, finds a file node by its id and reads that node's sectors for the commands that
 * take --node, and tells a disk or volume apart from a workbook file when no node is given.
 * ReadNodeData calls LoadSource, FindNodeOrSay and ReadNodeBytes in that order and stops at the
 * first failure with its exit status.
 */
#include "cli/node_data.h"

#include <fmt/core.h>

#include "app/disk_start_check.h"
#include "app/node_bytes.h"
#include "cli/load_runner.h"
#include "cli/message_text.h"
#include "source/source_name.h"

namespace tabulon::cli {

int ReadNodeData(const std::string& source, const std::string& nodeId, const NodeOptions& options, size_t limit,
                 std::vector<uint8_t>& bytes) {
    LoadOutcome outcome = LoadOutcome::SourceUnopenable;
    if (int status = LoadSource(source, LoadOptionsOf(options), outcome); status != 0) return status;
    const ResultNode* node = FindNodeOrSay(ScanContext::Global(), nodeId, source, options);
    // FindNodeOrSay has already printed why; a stop during the load or the search returns the stop
    // status instead of 1.
    if (node == nullptr) return Interrupted() ? StopStatus() : 1;
    if (!node->IsFile()) {
        fmt::print(stderr, "tabulon: {}\n", Message(StringId::NodeIsFolder, nodeId, source));
        return 1;
    }
    NodeBytes read = ReadNodeBytes(node->sectors, source, limit);
    if (!read.sourceOpened) {
        fmt::print(stderr, "tabulon: {}\n", Message(StringId::CannotOpenSource, source));
        return 1;
    }
    // One bad sector must not hide the rest of a workbook: it reads as zeros, which the tolerant preview
    // reader passes over, and the user is told how many there were.
    if (read.unreadableSectors != 0)
        fmt::print(stderr, "tabulon: {}\n",
                   Message(StringId::SectorsReadAsZeros, read.unreadableSectors, read.bytes.size() / 512, nodeId));
    bytes = std::move(read.bytes);
    return 0;
}

bool RefuseDiskWithoutNode(const std::string& file, const std::vector<uint8_t>& head) {
    const auto name = SourceName::Parse(file);
    // A parsed name of any kind except an image file (a block device, HDn) is a disk at once; an
    // image file, or a name that does not parse, is judged by its first bytes.
    const bool disk = (name && name->kind != SourceKind::Image) || StartsLikeDiskOrVolume(head.data(), head.size());
    if (disk)
        fmt::print(stderr, "tabulon: {}\n", Message(StringId::DiskNotWorkbook, file));
    return disk;
}

}  // namespace tabulon::cli
