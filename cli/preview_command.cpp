// tabulon preview (FILE | SOURCE --node ID) [--sheet N] [--format text|csv|json]: the cells of a (recovered) workbook file,
// read with the tolerant preview reader, so that damaged files show what they still hold.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/core.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/message_text.h"
#include "cli/node_data.h"
#include "cli/preview_output.h"
#include "preview/preview_workbook.h"

namespace tabulon::cli {
namespace {

// Filled by the parser; a sheet of 0 means none was given.
struct PreviewArguments {
    std::string file;  // a workbook file, or the source when a node is given
    std::string node;
    NodeOptions nodeOptions;
    std::string format = "text";
    int sheet = 0;
};

// Reads at most `limit` bytes of a file, read-only. Returns false with a reason.
bool ReadFileHead(const std::string& path, size_t limit, std::vector<uint8_t>& bytes, uint64_t& fileSize,
                  std::string& reason) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        reason = std::strerror(errno);
        return false;
    }
    struct stat info {};
    // fstat supplies the size for the head-only notice and refuses a folder, which open accepts
    // read-only but which is not a workbook.
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        reason = S_ISDIR(info.st_mode) ? Message(StringId::ItIsAFolder) : std::string(std::strerror(errno));
        ::close(fd);
        return false;
    }
    fileSize = static_cast<uint64_t>(info.st_size);
    // The buffer is sized to the limit up front and then shrunk to the bytes actually read, so a
    // file shorter than the limit yields exactly its contents.
    bytes.resize(limit);
    size_t total = 0;
    // read may return fewer bytes than asked, so the loop runs until the limit or end of file, and
    // a call cut short by a signal is retried.
    while (total < limit) {
        ssize_t got = ::read(fd, bytes.data() + total, limit - total);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            reason = std::strerror(errno);
            ::close(fd);
            return false;
        }
        if (got == 0) break;
        total += static_cast<size_t>(got);
    }
    ::close(fd);
    bytes.resize(total);
    return true;
}

int RunPreview(const PreviewArguments& arguments) {
    PreviewOutputFormat format = PreviewOutputFormat::Text;
    if (!ParsePreviewOutputFormat(arguments.format, format)) {
        fmt::print(stderr, "tabulon: {}\n", Message(StringId::UnknownPreviewFormat, arguments.format));
        // An unknown format is a usage error, so the status is 2 rather than 1.
        return 2;
    }
    std::vector<uint8_t> bytes;
    if (!arguments.node.empty()) {
        // With a node, FILE names the source and the node id labels the output; the data is capped
        // at the same preview limit.
        if (int status = ReadNodeData(arguments.file, arguments.node, arguments.nodeOptions, kPreviewByteLimit, bytes); status != 0) return status;
        return PrintPreview(bytes.data(), bytes.size(), arguments.node, format, arguments.sheet);
    }
    uint64_t fileSize = 0;
    std::string reason;
    if (!ReadFileHead(arguments.file, kPreviewByteLimit, bytes, fileSize, reason)) {
        fmt::print(stderr, "tabulon: {}\n", Message(StringId::CannotReadFileBecause, arguments.file, reason));
        return 1;
    }
    // The disk check uses the head already read, so a device given as FILE is refused before any
    // preview.
    if (RefuseDiskWithoutNode(arguments.file, bytes)) return 1;
    // Only the first kPreviewByteLimit bytes of a larger file are shown, and the notice gives both
    // sizes.
    if (fileSize > bytes.size())
        fmt::print(stderr, "tabulon: {}\n", Message(StringId::PreviewingHead, bytes.size(), arguments.file, fileSize));
    return PrintPreview(bytes.data(), bytes.size(), arguments.file, format, arguments.sheet);
}

}  // namespace

void AddPreviewCommand(CLI::App& app) {
    auto* command = app.add_subcommand("preview", "Show the cells of a workbook file, even a damaged one");
    auto arguments = std::make_shared<PreviewArguments>();
    command->add_option("FILE", arguments->file, "The .xls file (a recovered file may be damaged), or the SOURCE with --node")
        ->required();
    command->add_option("--node", arguments->node, "A file node of SOURCE by its id (see tabulon scan)");
    command->add_option("--sheet", arguments->sheet, "Sheet number, 1 for the first (default: the first; json: all)")
        ->check(CLI::Range(1, 65535));
    command->add_option("--format", arguments->format, "Output: text (a grid), csv or json")
        ->check(CLI::IsMember({"text", "csv", "json"}));
    AddTreeOptions(*command, arguments->nodeOptions);
    AddFragmentSearchOptions(*command, arguments->nodeOptions);
    // The arguments live in a shared pointer captured by the callback, so they outlive this
    // function until parsing runs it.
    command->callback([arguments] { ExitStatus() = RunPreview(*arguments); });
}

}  // namespace tabulon::cli
