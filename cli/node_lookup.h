#pragma once
// Finding the node a command-line id names, for every command that takes one. An id is only as good as
// the tree it was printed from, so each of those commands accepts the options that shape the tree
// (directories analysed or not, the code page of short names) and, for a fragment candidate's id, the
// options of the fragment scan that found it.

#include <CLI/CLI.hpp>

#include <cstdint>
#include <string>

#include "app/result_node.h"
#include "app/scan_context.h"
#include "app/strings.h"
#include "cli/load_runner.h"
#include "fragment/search/search_context.h"

namespace tabulon::cli {

struct NodeOptions {
    bool noDirectories = false;
    std::string codePage;  // empty: keep the default
    bool inMemory = false;
    int32_t blockSectors = 0;  // block size when the source has no file system; 0 = keep the setting
    uint64_t maxSteps = SearchContext::kDefaultMaxSteps;
    size_t maxCandidates = SearchContext::kDefaultMaxResults;
};

// Refuses a negative count (an unsigned option would take "-1" as a huge one).
CLI::Validator NotNegative(int messageId = StringId::StepsNegative);
// --no-directories and --codepage.
void AddTreeOptions(CLI::App& command, NodeOptions& options);
// --in-memory, --block-size, --max-steps and --candidates.
void AddFragmentSearchOptions(CLI::App& command, NodeOptions& options);

// --candidates: how many of a rebuilt file's candidates are kept.
void AddCandidatesOption(CLI::App& command, size_t& maxCandidates);

LoadOptions LoadOptionsOf(const NodeOptions& options);

// The node `id` names in the loaded tree of `source`; a fragment candidate's id ("0/2:0") is found by
// scanning its file again. Null after the one message for an id that names no node.
ResultNode* FindNodeOrSay(ScanContext& context, const std::string& id, const std::string& source,
                          const NodeOptions& options);

}  // namespace tabulon::cli
