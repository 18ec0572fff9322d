#include "cli/node_data.h"

#include <fmt/core.h>

#include "app/node_bytes.h"
#include "cli/load_runner.h"
#include "cli/message_text.h"

namespace tabulon::cli {

int ReadNodeData(const std::string& source, const std::string& nodeId, size_t limit, std::vector<uint8_t>& bytes) {
    LoadOutcome outcome = LoadOutcome::SourceUnopenable;
    if (int status = LoadSource(source, LoadOptions {}, outcome); status != 0) return status;
    const ResultNode* node = FindNode(ScanContext::Global(), nodeId);
    if (node == nullptr || !node->IsFile()) {
        fmt::print(stderr, "tabulon: {}\n", Message(StringId::NodeNamesNoFile, nodeId, source));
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

}  // namespace tabulon::cli
