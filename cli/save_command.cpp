// tabulon save SOURCE --to DIR [--node ID]...: loads the source, then saves the chosen nodes (all four
// categories by default) below DIR, with report.xml recording what was saved from where.

#include <fmt/core.h>

#include "cli/commands.h"
#include "cli/load_runner.h"
#include "cli/message_text.h"
#include "cli/node_lookup.h"
#include "cli/run_report.h"

namespace tabulon::cli {
namespace {

struct SaveOptions {
    std::string source;
    bool allowSameDevice = false;
    std::string to;
    std::vector<std::string> nodes;
    bool noDirectories = false;
    std::string codePage;
    bool json = false;
    bool hashSource = false;
    NodeOptions nodeOptions;  // the fragment search that finds a candidate's id again
};

int RunSave(const SaveOptions& options) {
    // The target is checked before the load, so that it cannot fail after minutes of work.
    const std::string target = PrepareTargetFolder(options.to, options.source, options.allowSameDevice);
    if (target.empty()) return 1;
    RunRecord record = StartRun(options.source);
    LoadOutcome outcome = LoadOutcome::SourceUnopenable;
    NodeOptions lookup = options.nodeOptions;
    lookup.noDirectories = options.noDirectories;
    lookup.codePage = options.codePage;
    int status = LoadSource(options.source, LoadOptionsOf(lookup), outcome);
    if (status != 0) return status;
    if (options.hashSource && !Interrupted()) HashSource(record);

    ScanContext& context = ScanContext::Global();
    std::vector<ResultNode*> nodes;
    if (options.nodes.empty()) {
        for (ResultCategory* category : context.Categories()) nodes.push_back(category);
    } else {
        for (const std::string& id : options.nodes) {
            ResultNode* node = FindNodeOrSay(context, id, options.source, lookup);
            if (!node) return Interrupted() ? StopStatus() : 1;
            nodes.push_back(node);
        }
    }
    // A stop during the load ends the search, never the save: what was found so far is saved.
    FolderSave save;
    status = SaveIntoPreparedFolder(nodes, target, &save, options.json ? stderr : stdout);
    return FinishRun(record, context, save, options.json) ? status : 1;
}

}  // namespace

void AddSaveCommand(CLI::App& app) {
    auto* command = app.add_subcommand("save", "Load a source, then save nodes of the result tree below a folder");
    auto options = std::make_shared<SaveOptions>();
    command->add_option("SOURCE", options->source, "Disk image file, block device (/dev/sdb, /dev/sdb1) or HDn")->required();
    command->add_option("--to", options->to, "Target folder, on another disk than the source (checked before the load)")
        ->required();
    command->footer(kSaveExitStatusHelp);
    command->add_flag("--allow-same-device", options->allowSameDevice,
                      "Save onto the device being recovered although that overwrites deleted data");
    command->add_option("--node", options->nodes, "Node id from 'tabulon scan' (repeatable; default: all categories)");
    command->add_flag("--no-directories", options->noDirectories, "Scan the whole source by content only");
    command->add_option("--codepage", options->codePage, "Code page of short names (default CP936)");
    command->add_flag("--json", options->json, "Print a summary of the run as JSON (the facts of report.xml)");
    command->add_flag("--hash-source", options->hashSource, "Record the source's SHA-256 in report.xml (reads all of it)");
    AddFragmentSearchOptions(*command, options->nodeOptions);
    command->callback([options] { ExitStatus() = RunSave(*options); });
}

}  // namespace tabulon::cli
