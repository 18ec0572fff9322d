/*
 * Registers the options that shape a node tree and its fragment search, and turns a command-line
 * id into a node of the tree already loaded in `context`. FindNodeOrSay sends a fragment
 * candidate's id through a fresh fragment scan of its file and any other id through FindNodeById,
 * then prints the single refusal itself.
 */
#include "cli/node_lookup.h"

#include <fmt/core.h>

#include "app/node_id.h"
#include "cli/message_text.h"

namespace tabulon::cli {

CLI::Validator NotNegative(int messageId) {
    return CLI::Validator(
        [messageId](std::string& value) {
            // The check runs on the text before conversion, because "-1" would otherwise convert
            // into an unsigned option as a huge count; an empty value passes and is left to the
            // conversion.
            return !value.empty() && value[0] == '-' ? Message(messageId, value) : std::string();
        },
        "N>=0");
}

void AddTreeOptions(CLI::App& command, NodeOptions& options) {
    command.add_flag("--no-directories", options.noDirectories,
                     "Do not analyse directories: scan the whole source by content only");
    command.add_option("--codepage", options.codePage, "Code page of short names (default CP936)");
}

void AddFragmentSearchOptions(CLI::App& command, NodeOptions& options) {
    command.add_flag("--in-memory", options.inMemory, "Read the source's free blocks into memory first (faster; needs that much memory)");
    // Accepted block sizes are 1 to 128 sectors, that is 512 bytes to 64 KiB.
    command.add_option("--block-size", options.blockSectors, "Block size in 512-byte sectors when the source has no FAT file system")
        ->check(CLI::Range(1, 128));
    command.add_option("--max-steps", options.maxSteps, "Stop the search after this many steps (0 = until done or Ctrl-C)")
        ->check(NotNegative())
        ->capture_default_str();
    AddCandidatesOption(command, options.maxCandidates);
}

void AddCandidatesOption(CLI::App& command, size_t& maxCandidates) {
    command.add_option("--candidates", maxCandidates, "Candidates kept per rebuilt file, the best first (0 = all)")
        ->check(NotNegative(StringId::CandidatesNegative))
        ->capture_default_str();
}

LoadOptions LoadOptionsOf(const NodeOptions& options) {
    // This is positional to the fields of LoadOptions in order: scanByDirectory is the negation of
    // --no-directories, then loadIntoMemory, then codePage.
    return {!options.noDirectories, options.inMemory, options.codePage};
}

namespace {

// Candidate `candidate` (or the folder of all) of a new fragment scan of the file `fileId`, as the
// fragments command listed it.
ResultNode* FindFragmentCandidate(ScanContext& context, const FragmentCandidateId& id, const NodeOptions& options) {
    const ResultNode* file = FindNodeById(context, id.fileId);
    // Only a plain file that has sectors can be scanned again; a node that is itself a fragment
    // result is refused.
    if (file == nullptr || !file->IsFile() || file->sectors.empty() || file->Has(ResultNodeFlags::FragmentResult))
        return nullptr;
    if (Interrupted()) return nullptr;  // a stop during the load ends the command before the search
    ResultNode* folder = nullptr;
    // quiet stays false, so a scan without candidates says why on stderr; the fields after
    // maxCandidates keep their defaults.
    if (FragmentScanNode(*file, {options.blockSectors, options.maxSteps, false, options.maxCandidates}, folder) !=
            FragmentScanOutcome::CandidatesFound ||
        folder == nullptr)
        return nullptr;
    if (!id.candidate) return folder;
    // An index past the candidates kept, such as candidate 5 when --candidates kept 3, yields null
    // and so leads to the no-node message.
    return *id.candidate < folder->children.size() ? folder->children[*id.candidate].get() : nullptr;
}

}  // namespace

ResultNode* FindNodeOrSay(ScanContext& context, const std::string& id, const std::string& source,
                          const NodeOptions& options) {
    const auto candidate = ParseFragmentCandidateId(id);
    ResultNode* node = candidate ? FindFragmentCandidate(context, *candidate, options) : FindNodeById(context, id);
    // No message follows a stop, because the caller returns the stop status instead.
    if (node == nullptr && !Interrupted())
        fmt::print(stderr, "tabulon: {}\n", Message(StringId::NoNodeInTree, id, source));
    return node;
}

}  // namespace tabulon::cli
