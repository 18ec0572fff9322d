// tabulon export (FILE | SOURCE --node ID) --to OUT.xls: the cells the preview reader finds in a (recovered, possibly
// damaged) workbook file, written as a clean new workbook.

#include <fmt/core.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/error_text.h"
#include "app/save_export.h"
#include "cli/commands.h"
#include "cli/message_text.h"
#include "cli/node_data.h"
#include "preview/preview_workbook.h"

namespace tabulon::cli {
namespace {

// Filled by the CLI11 options in AddExportCommand. The shared pointer the callback holds keeps the
// bound fields alive until the command runs.
struct ExportArguments {
    std::string file;  // a workbook file, or the source when a node is given
    // When non-empty, file is read as a source and this id picks the file node in it. Empty means
    // file is the workbook itself.
    std::string node;
    NodeOptions nodeOptions;
    std::string out;
    // Passed into ExportRequest. It only lets an existing file at --to be replaced.
    bool force = false;
    bool allowSameDevice = false;
};

// One line on stderr for a refused or failed export; 0 when it was saved.
int ReportExport(const ExportOutcome& outcome, const std::string& what, const std::string& out) {
    // Every case prints one line to stderr. The text is built from what for NothingToSave, from
    // out for the target refusals, and from out plus the text of outcome.error for WriteFailed.
    switch (outcome.result) {
        case ExportResult::Saved: return 0;
        case ExportResult::NothingToSave:
            fmt::print(stderr, "tabulon: {}\n", Message(StringId::ExportNothing, what));
            break;
        case ExportResult::TargetExists:
            fmt::print(stderr, "tabulon: {}\n", Message(StringId::ExportTargetExists, out));
            break;
        case ExportResult::TargetIsFolder:
            fmt::print(stderr, "tabulon: {}\n", Message(StringId::ExportTargetIsFolder, out));
            break;
        case ExportResult::TargetNotAFile:
            fmt::print(stderr, "tabulon: {}\n", Message(StringId::ExportTargetNotAFile, out));
            break;
        case ExportResult::TargetIsSource:
            fmt::print(stderr, "tabulon: {}\n", Message(StringId::ExportTargetIsSource, out));
            break;
        case ExportResult::TargetOnSource:
            fmt::print(stderr, "tabulon: {}\n", Message(StringId::ExportTargetOnSource, out));
            break;
        case ExportResult::WriteFailed:
            fmt::print(stderr, "tabulon: {}\n", Message(StringId::ExportWriteFailed, out, ErrorText(outcome.error)));
            break;
    }
    // Any result but Saved ends here, so every refusal or failure gives status 1, including a
    // value the switch does not list.
    return 1;
}

// The bytes are parsed by PreviewWorkbook. Its snapshot of sheets and cells is what ExportPreview
// writes, so only what the preview reader understood reaches the new file. what names the input in
// messages: the node id or the file path.
int Export(const std::vector<uint8_t>& bytes, const std::string& what, const ExportRequest& request) {
    PreviewWorkbook preview;
    preview.Load(bytes.data(), bytes.size());
    return ReportExport(ExportPreview(preview.Snapshot(), request), what, request.target);
}

int RunExport(const ExportArguments& arguments) {
    // The file (the source when --node is given) goes into the request next to the target, so
    // CheckExportTarget and ExportPreview can both weigh the target against it.
    const ExportRequest request {arguments.out, arguments.file, arguments.force, arguments.allowSameDevice};
    // Refusals come before the (possibly long) load of a source.
    if (ExportResult refused = CheckExportTarget(request); refused != ExportResult::Saved)
        return ReportExport({refused, 0}, arguments.file, arguments.out);
    // ReadNodeData reads at most kPreviewByteLimit bytes of the node. A non-zero status (it
    // reports its own problem) is returned unchanged.
    if (!arguments.node.empty()) {
        std::vector<uint8_t> bytes;
        if (int status = ReadNodeData(arguments.file, arguments.node, arguments.nodeOptions, kPreviewByteLimit, bytes); status != 0) return status;
        return Export(bytes, arguments.node, request);
    }
    // The error_code overload keeps is_directory from throwing. On error it yields false, and a
    // path that cannot be opened is then reported by the ifstream check below.
    std::error_code error;
    if (std::filesystem::is_directory(arguments.file, error)) {
        fmt::print(stderr, "tabulon: {}\n", Message(StringId::CannotReadFileBecause, arguments.file, Message(StringId::ItIsAFolder)));
        return 1;
    }
    std::ifstream in(arguments.file, std::ios::binary);
    if (!in) {
        fmt::print(stderr, "tabulon: {}\n", Message(StringId::CannotReadFile, arguments.file));
        return 1;
    }
    // At most kPreviewByteLimit bytes are read and the vector shrinks to what arrived. A 10-byte
    // file leaves 10 bytes; a longer file is cut at the limit.
    std::vector<uint8_t> bytes(kPreviewByteLimit);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(in.gcount()));
    // Returns 1 when RefuseDiskWithoutNode refuses the path, judged from the path and the bytes
    // just read.
    if (RefuseDiskWithoutNode(arguments.file, bytes)) return 1;

    return Export(bytes, arguments.file, request);
}

}  // namespace

// Registers the subcommand. The callback captures the shared arguments, so the storage the options
// write into outlives this function.
void AddExportCommand(CLI::App& app) {
    auto* command = app.add_subcommand("export", "Write the previewed sheets and cell texts of a workbook file as a new .xls file");
    auto arguments = std::make_shared<ExportArguments>();
    command->add_option("FILE", arguments->file, "The .xls file (a recovered file may be damaged), or the SOURCE with --node")
        ->required();
    command->add_option("--node", arguments->node, "A file node of SOURCE by its id (see tabulon scan)");
    command->add_option("--to", arguments->out,
                        "The new workbook file to write (written beside it under a temporary name, then renamed)")
        ->required();
    command->add_flag("--force", arguments->force, "Replace an existing file at --to (never a folder, device or the source)");
    command->add_flag("--allow-same-device", arguments->allowSameDevice,
                      "Write onto the device being recovered although that overwrites deleted data");
    // These options fill nodeOptions, which only the --node path uses when it reads the node.
    AddTreeOptions(*command, arguments->nodeOptions);
    AddFragmentSearchOptions(*command, arguments->nodeOptions);
    command->callback([arguments] { ExitStatus() = RunExport(*arguments); });
}

}  // namespace tabulon::cli
