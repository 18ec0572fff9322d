// tabulon fragments SOURCE --node ID [--to DIR] [--in-memory] [--block-size N]: load the source,
// rebuild the chosen deleted or content-found workbook from the source's free blocks, list the
// candidates and save them below DIR.

#include <fmt/core.h>

#include "app/fragment_scan_advice.h"
#include "app/node_id.h"
#include "app/scan_settings.h"
#include "app/strings.h"
#include "app/utf_text.h"
#include "cli/commands.h"
#include "cli/load_runner.h"
#include "cli/message_text.h"
#include "cli/node_lookup.h"
#include "fragment/search/search_context.h"

namespace tabulon::cli {
namespace {

// Options bound by AddFragmentsCommand and kept alive by the callback's shared pointer.
struct FragmentsOptions {
    std::string source;
    bool allowSameDevice = false;
    std::string node;
    std::string to;
    NodeOptions nodeOptions;
};

int RunFragments(const FragmentsOptions& options) {
    // The target is prepared before the long load, so a refused, uncreatable or read-only --to
    // fails at once. PrepareTargetFolder returns an empty string on each failure.
    const std::string target =
        options.to.empty() ? std::string() : PrepareTargetFolder(options.to, options.source, options.allowSameDevice);
    if (!options.to.empty() && target.empty()) return 1;
    LoadOutcome outcome = LoadOutcome::SourceUnopenable;
    LoadOptions load = LoadOptionsOf(options.nodeOptions);
    // Loading into memory is forced when FragmentBlocksFitInMemory says the source's blocks fit,
    // even without --in-memory.
    load.loadIntoMemory = load.loadIntoMemory || FragmentBlocksFitInMemory(options.source);
    if (int status = LoadSource(options.source, load, outcome); status != 0) return status;
    ScanContext& context = ScanContext::Global();
    const ResultNode* node = FindNodeOrSay(context, options.node, options.source, options.nodeOptions);
    // FindNodeOrSay gives null when no node matches. A stop during the load then gives 128 +
    // signal; any other miss gives 1.
    if (node == nullptr) return Interrupted() ? StopStatus() : 1;
    if (Interrupted()) return StopStatus();  // a stop during the load ends the command, not only the load
    // A node that is itself a fragment result is refused, so the scan always starts from a node of
    // the loaded tree.
    if (node->Has(ResultNodeFlags::FragmentResult)) {
        fmt::print(stderr, "tabulon: {}\n", Message(StringId::NodeIsFragmentResult, options.node));
        return 1;
    }
    // The scan starts at the node's first sector (FragmentScanNode takes sectors.front()), so a
    // node without sectors has nothing to rebuild from.
    if (!node->IsFile() || node->sectors.empty()) {
        fmt::print(stderr, "tabulon: {}\n", Message(StringId::NodeNotFileWithData, options.node));
        return 1;
    }
    // Advice only: the scan still runs.
    if (FragmentScanTakesLong(options.source))
        fmt::print(stderr, "tabulon: {}\n", ToUtf8(LoadString(StringId::FragmentScanAdvice)));

    ResultNode* folder = nullptr;
    uint64_t found = 0;
    // found receives how many candidates the search found. This can exceed those kept in the
    // folder, as checked below.
    const FragmentScanOutcome scanned = FragmentScanNode(
        *node, {options.nodeOptions.blockSectors, options.nodeOptions.maxSteps, false, options.nodeOptions.maxCandidates, &found},
        folder);
    // Candidates must be found and a folder added. Otherwise the status is 128 + signal after a
    // stop, else 1; FragmentScanNode has already printed the reason.
    if (scanned != FragmentScanOutcome::CandidatesFound || folder == nullptr) return Interrupted() ? StopStatus() : 1;

    // Candidates are listed by ids that name them in a later run too (see app/node_id.h).
    const size_t count = folder->children.size();
    // CountedId picks the singular or plural text for count, so 1 candidate and 3 candidates read
    // correctly.
    fmt::print("{}\n", Message(CountedId(count, StringId::OneCandidateInFolder, StringId::CandidatesInFolder), count,
                               ToUtf8(node->name), options.node, ToUtf8(folder->name)));
    // Each id joins the node id and the index i, so the first candidate of node 0/3 is named from
    // "0/3" and 0.
    for (size_t i = 0; i < folder->children.size(); ++i) {
        const ResultNode& file = *folder->children[i];
        fmt::print("  {}  {}  {}\n", FragmentCandidateIdText(options.node, i), ToUtf8(file.name),
                   Message(StringId::ByteCount, file.ByteSize()));
    }
    // A limit of 0 keeps every candidate and prints no note. With found 12 and maxCandidates 5,
    // the note says 12 were found and 5 kept.
    const size_t kept = options.nodeOptions.maxCandidates;
    if (kept != 0 && found > kept)
        fmt::print("{}\n", Message(StringId::CandidatesNotKept, ToUtf8(node->name), found, kept));
    // Without --to the command only lists, with status 0.
    if (options.to.empty()) return 0;
    // Saves the single rebuilt folder into the folder prepared before the load. The save's status,
    // or 128 + signal after a stop, becomes the command's.
    return SaveIntoPreparedFolder({folder}, target);
}

}  // namespace

// Registers the subcommand; the callback's shared pointer keeps the bound options alive.
void AddFragmentsCommand(CLI::App& app) {
    auto* command = app.add_subcommand(
        "fragments", "Rebuild a deleted workbook from the free blocks of the source, list the candidates and save them");
    auto options = std::make_shared<FragmentsOptions>();
    command->add_option("SOURCE", options->source, "Disk image file, block device (/dev/sdb, /dev/sdb1) or HDn")->required();
    command->add_option("--node", options->node, "The workbook's file node (see tabulon scan), e.g. 0/3")->required();
    command->add_option("--to", options->to, "Save the candidates below this folder (best on another disk than the source)");
    command->add_flag("--allow-same-device", options->allowSameDevice,
                      "Save onto the device being recovered although that overwrites deleted data");
    AddTreeOptions(*command, options->nodeOptions);
    AddFragmentSearchOptions(*command, options->nodeOptions);
    command->callback([options] { ExitStatus() = RunFragments(*options); });
}

}  // namespace tabulon::cli
