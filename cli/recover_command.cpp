// tabulon recover SOURCE --to DIR: the whole job in one go: load the source, print the result tree and
// save every category below DIR with report.xml beside them; with --fragments, rebuild deleted
// workbooks from free blocks first.

#include <fmt/core.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "app/fragment_claims.h"
#include "app/fragment_scan_advice.h"
#include "app/scan_settings.h"
#include "app/utf_text.h"
#include "cli/commands.h"
#include "cli/load_runner.h"
#include "cli/message_text.h"
#include "cli/node_lookup.h"
#include "cli/run_report.h"
#include "fragment/search/search_context.h"
#include "cli/tree_output.h"

namespace tabulon::cli {
namespace {

struct RecoverOptions {
    std::string source;
    bool allowSameDevice = false;
    std::string to;
    bool inMemory = false;
    bool fragments = false;
    uint64_t maxSteps = SearchContext::kDefaultMaxSteps;
    size_t maxCandidates = SearchContext::kDefaultMaxResults;
    bool json = false;
    bool hashSource = false;
    NodeOptions tree;  // --no-directories and --codepage, as for scan
};

// Deleted and content-found files of the first three categories, each first sector once, in tree order.
void CollectScannable(ResultNode& node, std::vector<const ResultNode*>& out, std::unordered_set<uint32_t>& seen) {
    std::vector<ResultNode*> pending {&node};
    while (!pending.empty()) {
        ResultNode* current = pending.back();
        pending.pop_back();
        if (current->IsFile()) {
            const bool candidate = current->Has(ResultNodeFlags::Deleted) || current->Has(ResultNodeFlags::ContentFound);
            if (candidate && !current->Has(ResultNodeFlags::FragmentResult) && !current->sectors.empty() &&
                seen.insert(current->sectors.front()).second)
                out.push_back(current);
            continue;
        }
        for (auto child = current->children.rbegin(); child != current->children.rend(); ++child)
            pending.push_back(child->get());
    }
}

// A rebuilt file and the folder of its candidates (an index into the fragment-scanned category).
struct Rebuilt {
    const ResultNode* file = nullptr;
    size_t folder = 0;
};

// Searches `file` again without the blocks of `withheld` and takes the folder it adds back out of the
// tree: null when nothing was found without them.
std::unique_ptr<ResultNode> SearchWithout(ScanContext& context, const ResultNode& file, const RecoverOptions& options,
                                          const std::vector<uint32_t>& withheld, uint64_t& steps) {
    ResultNode* added = nullptr;
    uint64_t taken = 0;
    FragmentScanOptions scan {0, options.maxSteps, true, options.maxCandidates};
    scan.withheldSectors = withheld;
    scan.steps = &taken;
    FragmentScanNode(file, scan, added);
    steps += taken;
    if (added == nullptr) return nullptr;
    std::unique_ptr<ResultNode> folder = std::move(context.fragmentCategory.children.back());
    context.fragmentCategory.children.pop_back();
    context.fragmentOrigins.resize(context.fragmentCategory.children.size());
    return folder;
}

// Names a folder's candidates after it again, 1 to n in their order: "REPORT_1.xls", ...
void NumberCandidates(ResultNode& folder) {
    size_t n = 0;
    for (auto& candidate : folder.children) {
        const std::string number = std::to_string(++n);
        candidate->name = folder.name + u"_" + std::u16string(number.begin(), number.end()) + u".xls";
    }
}

// The pairs of rebuilt files whose best candidates share sectors, each once, in the order of rebuilding.
std::vector<std::pair<size_t, size_t>> ClaimingPairs(const ScanContext& context, const std::vector<Rebuilt>& rebuilt) {
    std::vector<std::pair<uint32_t, size_t>> owners;  // sector, rebuilt file
    for (size_t i = 0; i < rebuilt.size(); ++i) {
        const ResultNode& folder = *context.fragmentCategory.children[rebuilt[i].folder];
        if (folder.children.empty()) continue;
        for (const uint32_t sector : folder.children.front()->sectors) owners.emplace_back(sector, i);
    }
    std::sort(owners.begin(), owners.end());
    owners.erase(std::unique(owners.begin(), owners.end()), owners.end());
    std::vector<std::pair<size_t, size_t>> pairs;
    for (size_t k = 0; k < owners.size();) {
        size_t end = k;
        while (end < owners.size() && owners[end].first == owners[k].first) ++end;
        for (size_t a = k; a < end; ++a)
            for (size_t b = a + 1; b < end; ++b) pairs.emplace_back(owners[a].second, owners[b].second);
        k = end;
    }
    std::sort(pairs.begin(), pairs.end());
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    return pairs;
}

// One free block, one file: where the best candidates of two rebuilt files share blocks, both are searched
// again without them; the file that loses more keeps them, the other takes the candidates found without
// them, its earlier best after them. Each pair is settled once, in the order the files were rebuilt.
void SettleClaims(ScanContext& context, const std::vector<Rebuilt>& rebuilt, const RecoverOptions& options,
                  uint64_t rebuildSteps, std::FILE* out) {
    const auto best = [&](size_t i) -> const std::vector<uint32_t>* {
        const ResultNode& folder = *context.fragmentCategory.children[rebuilt[i].folder];
        return folder.children.empty() ? nullptr : &folder.children.front()->sectors;
    };
    const auto piecesWithout = [](const std::unique_ptr<ResultNode>& folder) -> std::optional<size_t> {
        if (!folder || folder->children.empty()) return std::nullopt;
        return PieceCount(folder->children.front()->sectors);
    };
    // Each pair costs two searches, and the files whose candidates clash are the hard ones, whose searches
    // run long: pairs are settled while the claims have taken fewer search steps than half the rebuilding
    // took (one pair at least), so that they add about as much time as it took at most. Without a step
    // limit they are all settled.
    const uint64_t budget = std::max(rebuildSteps / 2, uint64_t(1));
    uint64_t steps = 0;
    const std::vector<std::pair<size_t, size_t>> pairs = ClaimingPairs(context, rebuilt);
    for (size_t k = 0; k < pairs.size(); ++k) {
        if (Interrupted()) return;
        if (options.maxSteps != 0 && steps >= budget) {
            fmt::print(out, "{}\n", Message(StringId::FragmentClaimsLeft, pairs.size() - k));
            return;
        }
        const auto [i, j] = pairs[k];
        if (!best(i) || !best(j)) continue;
        const std::vector<uint32_t> shared = SharedSectors(*best(i), *best(j));
        if (shared.empty()) continue;  // one of them was searched again since
        std::unique_ptr<ResultNode> withoutI = SearchWithout(context, *rebuilt[i].file, options, shared, steps);
        std::unique_ptr<ResultNode> withoutJ = SearchWithout(context, *rebuilt[j].file, options, shared, steps);
        if (Interrupted()) return;
        const ClaimKeeper keeper =
            DecideClaim(PieceCount(*best(i)), piecesWithout(withoutI), PieceCount(*best(j)), piecesWithout(withoutJ));
        const std::string nameI = ToUtf8(rebuilt[i].file->name), nameJ = ToUtf8(rebuilt[j].file->name);
        const size_t kib = shared.size() / 2;
        if (keeper == ClaimKeeper::Neither) {
            fmt::print(out, "{}\n", Message(StringId::FragmentClaimTied, nameI, nameJ, kib));
            continue;
        }
        const bool firstKeeps = keeper == ClaimKeeper::First;
        std::unique_ptr<ResultNode>& replacement = firstKeeps ? withoutJ : withoutI;
        ResultNode& yielding = *context.fragmentCategory.children[rebuilt[firstKeeps ? j : i].folder];
        std::unique_ptr<ResultNode> givenUp = std::move(yielding.children.front());
        yielding.children.erase(yielding.children.begin());
        yielding.ClearChildren();
        for (auto& candidate : replacement->children) yielding.AddChild(std::move(candidate));
        // The candidate given up stays, last: the claim decides which comes first, never what is lost.
        yielding.AddChild(std::move(givenUp));
        NumberCandidates(yielding);
        fmt::print(out, "{}\n",
                   Message(StringId::FragmentClaimGiven, firstKeeps ? nameJ : nameI, kib, firstKeeps ? nameI : nameJ));
    }
}

// Every deleted or content-found file whose first block is free is rebuilt from the free blocks; the
// candidates join the fragment-scanned category before the save. The candidates' bytes stay within
// twice the source's: a volume of look-alike blocks must not fill the target disk with guesses.
void ScanFragments(ScanContext& context, const RecoverOptions& options, std::FILE* out) {
    std::vector<const ResultNode*> files;
    std::unordered_set<uint32_t> seen;
    for (ResultCategory* category : {&context.rootCategory, &context.lostCategory, &context.originalCategory})
        CollectScannable(*category, files, seen);
    std::vector<Rebuilt> rebuilt;
    uint64_t rebuildSteps = 0;
    size_t withCandidates = 0, candidates = 0;
    const uint64_t sourceBytes = CurrentSourceFacts().sectorCount * 512;
    uint64_t candidateBytes = 0;
    for (size_t index = 0; index < files.size(); ++index) {
        const ResultNode* file = files[index];
        if (Interrupted()) break;
        if (sourceBytes != 0 && candidateBytes > 2 * sourceBytes) {
            fmt::print(stderr, "tabulon: {}\n",
                       Message(StringId::FragmentOutputBudget, candidateBytes, sourceBytes, files.size() - index));
            break;
        }
        ResultNode* folder = nullptr;
        uint64_t found = 0, steps = 0;
        FragmentScanOptions scan {0, options.maxSteps, true, options.maxCandidates, &found};
        scan.steps = &steps;
        const FragmentScanOutcome outcome = FragmentScanNode(*file, scan, folder);
        rebuildSteps += steps;
        if (outcome == FragmentScanOutcome::NoBlockSize || outcome == FragmentScanOutcome::NoBlocks) {
            fmt::print(stderr, "tabulon: {}\n", Message(StringId::FragmentScanSays, FragmentOutcomeText(outcome)));
            break;
        }
        if (folder == nullptr) continue;
        rebuilt.push_back({file, context.fragmentCategory.children.size() - 1});
        ++withCandidates;
        candidates += folder->children.size();
        const size_t count = folder->children.size();
        for (const auto& candidate : folder->children) candidateBytes += candidate->ByteSize();
        fmt::print(out, "{}\n",
                   Message(CountedId(count, StringId::FragmentsOneCandidate, StringId::FragmentsCandidates), count,
                           ToUtf8(file->name)));
        if (options.maxCandidates != 0 && found > options.maxCandidates)
            fmt::print(out, "{}\n", Message(StringId::CandidatesNotKept, ToUtf8(file->name), found, options.maxCandidates));
    }
    SettleClaims(context, rebuilt, options, rebuildSteps, out);
    candidates = 0;
    for (const Rebuilt& r : rebuilt) candidates += context.fragmentCategory.children[r.folder]->children.size();
    fmt::print(out, "{}\n",
               Message(CountedId(candidates, StringId::FragmentSummaryOne, StringId::FragmentSummaryMany), withCandidates,
                       files.size(), candidates));
}

int RunRecover(const RecoverOptions& options) {
    // The target is checked before the work, which may take minutes, so that it cannot fail after it.
    const std::string target = PrepareTargetFolder(options.to, options.source, options.allowSameDevice);
    if (target.empty()) return 1;
    RunRecord record = StartRun(options.source);
    LoadOutcome outcome = LoadOutcome::SourceUnopenable;
    const bool inMemory = options.inMemory || (options.fragments && FragmentBlocksFitInMemory(options.source));
    int status = LoadSource(options.source, {!options.tree.noDirectories, inMemory, options.tree.codePage}, outcome);
    if (status != 0) return status;
    if (options.hashSource && !Interrupted()) HashSource(record);
    ScanContext& context = ScanContext::Global();
    // With --json, standard output holds the summary document only.
    std::FILE* out = options.json ? stderr : stdout;
    if (options.fragments && !Interrupted()) ScanFragments(context, options, out);
    if (!options.json) fmt::print("{}", TreeText(context, CurrentSourceFacts()));

    // A stop ends the search, never the save: what was found so far is saved.
    std::vector<ResultNode*> nodes;
    for (ResultCategory* category : context.Categories()) nodes.push_back(category);
    FolderSave save;
    status = SaveIntoPreparedFolder(nodes, target, &save, out);
    return FinishRun(record, context, save, options.json) ? status : 1;
}

}  // namespace

void AddRecoverCommand(CLI::App& app) {
    auto* command = app.add_subcommand("recover", "Load a source, list what was found and save all of it below a folder");
    auto options = std::make_shared<RecoverOptions>();
    command->add_option("SOURCE", options->source, "Disk image file, block device (/dev/sdb, /dev/sdb1) or HDn")->required();
    command->add_option("--to", options->to, "Target folder, on another disk than the source (checked before the load)")
        ->required();
    command->footer(kSaveExitStatusHelp);
    command->add_flag("--allow-same-device", options->allowSameDevice,
                      "Save onto the device being recovered although that overwrites deleted data");
    command->add_flag("--fragments", options->fragments,
                      "Before saving, rebuild every deleted or content-found workbook from the free blocks");
    command->add_flag("--in-memory", options->inMemory,
                      "Read the source's free blocks into memory for fragment scanning (sources up to 2 GiB always are, "
                      "where memory allows)");
    command->add_flag("--json", options->json, "Print a summary of the run as JSON (the facts of report.xml) instead of the tree");
    command->add_flag("--hash-source", options->hashSource, "Record the source's SHA-256 in report.xml (reads all of it)");
    command->add_option("--max-steps", options->maxSteps, "Search steps per file when rebuilding (0 = until done or Ctrl-C)")
        ->check(NotNegative())
        ->capture_default_str();
    AddCandidatesOption(*command, options->maxCandidates);
    AddTreeOptions(*command, options->tree);
    command->callback([options] { ExitStatus() = RunRecover(*options); });
}

}  // namespace tabulon::cli
