/*
 * Builds the record of a run: the command line kept from main with each argument quoted for a
 * POSIX shell, the source's optional SHA-256 taken under a progress line, and the DFXML report
 * written into the target folder at the end, whose facts --json also prints. StartRun records the
 * start time, HashSource may add the digest after the load, and FinishRun comes after the save.
 * CommandLine stays empty until RememberCommandLine has stored it.
 */
#include "cli/run_report.h"

#include <fmt/core.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "app/content_digest.h"
#include "app/dfxml_report.h"
#include "app/progress_state.h"
#include "app/recovery_report.h"
#include "app/scan_settings.h"
#include "cli/message_text.h"
#include "common/version.h"
#include "source/platform_file.h"

namespace tabulon::cli {
namespace {

// A function-local static is built on first use, so it does not depend on the order in which other
// files' globals are initialised.
std::string& StoredCommandLine() {
    static std::string text;
    return text;
}

// Arguments made only of the listed characters stay bare. The empty one and any other are wrapped
// in single quotes, and each quote inside becomes '\'' (close, escaped quote, reopen), so it's
// becomes 'it'\''s'.
std::string QuotedArgument(const std::string& argument) {
    if (!argument.empty() && argument.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
                                                        "_./:=,@%+-") == std::string::npos)
        return argument;
    std::string quoted = "'";
    for (char c : argument) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

nlohmann::ordered_json SummaryJson(const RecoveryReport& report, const std::string& reportPath) {
    // ordered_json keeps keys in insertion order, so the document lists them as they are set here.
    nlohmann::ordered_json json;
    json["report"] = reportPath;
    json["program"] = report.program;
    json["version"] = report.version;
    json["commandLine"] = report.commandLine;
    json["startTime"] = UtcTimeText(report.startTime);
    json["endTime"] = UtcTimeText(report.endTime);
    json["source"] = {{"path", report.sourcePath},
                      {"size", report.sourceSize},
                      {"sha256", report.sourceSha256.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(report.sourceSha256)}};
    json["target"] = report.targetFolder;
    json["files"] = nlohmann::ordered_json::array();
    for (const RecoveredFile& file : report.files) {
        nlohmann::ordered_json item;
        item["savedPath"] = file.savedPath;
        item["name"] = file.name;
        item["nodeId"] = file.nodeId;
        // Empty original paths and times become null, so a missing fact cannot be taken for an
        // empty one.
        item["originalPath"] = file.originalPath.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(file.originalPath);
        item["category"] = RecoveredKindName(file.kind);
        item["modified"] = file.modified.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(file.modified);
        item["created"] = file.created.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(file.created);
        item["whole"] = file.whole;
        item["size"] = file.size;
        item["byteRuns"] = nlohmann::ordered_json::array();
        for (const ByteRun& run : file.runs)
            item["byteRuns"].push_back({{"fileOffset", run.fileOffset}, {"imageOffset", run.imageOffset}, {"length", run.length}});
        item["sha256"] = file.digests.sha256.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(file.digests.sha256);
        item["md5"] = file.digests.md5.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(file.digests.md5);
        json["files"].push_back(std::move(item));
    }
    return json;
}

}  // namespace

// Includes argv[0] and joins the arguments with single spaces.
void RememberCommandLine(int argc, char** argv) {
    std::string text;
    for (int i = 0; i < argc; ++i) {
        if (i > 0) text += ' ';
        text += QuotedArgument(argv[i]);
    }
    StoredCommandLine() = std::move(text);
}

const std::string& CommandLine() { return StoredCommandLine(); }

RunRecord StartRun(const std::string& source) {
    RunRecord record;
    record.startTime = std::time(nullptr);
    record.source = source;
    return record;
}

void HashSource(RunRecord& record) {
    ProgressState& progress = ProgressState::Global();
    // Clears any earlier stop request before the digest starts.
    progress.SetStopRequested(false);
    progress.SetStatusText(LoadString(StringId::HashingSource));
    Digests digests;
    bool hashed = false;
    RunWithProgressLine([&] { hashed = DigestSource(record.source, progress, digests); });
    // Resets the text, maximum and position so that the next progress line starts blank.
    progress.SetStatusText(u"");
    progress.SetMax(0);
    progress.SetPos(0);
    // A stop leaves no message and a failure prints one; in both cases the record's digest stays
    // empty.
    if (hashed)
        record.sourceSha256 = digests.sha256;
    else if (!Interrupted())
        fmt::print(stderr, "tabulon: {}\n", Message(StringId::SourceNotHashed));
}

bool FinishRun(const RunRecord& record, const ScanContext& context, const FolderSave& save, bool json) {
    RecoveryReport report;
    report.version = std::string(kVersion);
    report.commandLine = CommandLine();
    report.startTime = record.startTime;
    report.sourcePath = record.source;
    PlatformFile source;
    // When the source cannot be opened, sourceSize keeps its default.
    if (source.Open(record.source)) report.sourceSize = source.Size();
    report.sourceSha256 = record.sourceSha256;
    report.targetFolder = save.target;
    report.fatFound = context.fatFound;
    if (context.fatFound) {
        report.fileSystem = context.FileSystemName();
        // Sectors times 512 bytes: a partition at sector 63 gives 32256. The block size clamps a
        // negative sector count to 0.
        report.partitionOffset = uint64_t(context.partitionStart) * 512;
        report.blockSize = uint32_t(std::max(ScanSettings::Global().blockSectors, 0)) * 512;
    }
    report.files = DescribeSavedFiles(context, save.report.saved, save.target);
    report.endTime = std::time(nullptr);

    const std::string path = WriteReportFile(save.target, DfxmlText(report));
    // An empty path means the write failed: no JSON is printed and the run fails.
    if (path.empty()) {
        fmt::print(stderr, "tabulon: {}\n", Message(StringId::ReportNotWritten, save.target));
        return false;
    }
    fmt::print(stderr, "tabulon: {}\n", Message(StringId::ReportWritten, path));
    if (json)
        fmt::print("{}\n", SummaryJson(report, path).dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
    return true;
}

}  // namespace tabulon::cli
