#pragma once
// Node ids name a node of the result tree for both front ends: the child indexes from the category,
// joined by "/" ("0" is the root category, "0/2/1" the second child of its third child).
//
// A candidate of a fragment scan exists only in the run that scanned for it; the command line names it
// by the id of the scanned file and the candidate's index, joined by ":" ("0/2:0" is the first
// candidate rebuilt for the file 0/2; "0/2:" the folder of all of them), so that a later run can scan
// again and find the same candidate.

#include <optional>
#include <string>
#include <string_view>

#include "app/scan_context.h"

namespace tabulon {

// Null for an id that names no node (empty, not numbers, an index out of range).
ResultNode* FindNodeById(ScanContext& context, std::string_view id);

struct FragmentCandidateId {
    std::string fileId;               // the scanned file, a plain node id
    std::optional<size_t> candidate;  // from 0, in the order the scan lists them; none: their folder
};

// The id of candidate `candidate` of the fragment scan of the file `fileId` (none: of their folder).
std::string FragmentCandidateIdText(std::string_view fileId, std::optional<size_t> candidate);
// The two parts of a candidate id; nullopt for any other text (a plain id included).
std::optional<FragmentCandidateId> ParseFragmentCandidateId(std::string_view id);

// The plain id of `node` in the loaded tree; empty when it is not in it.
std::string NodeIdOf(const ScanContext& context, const ResultNode& node);
// The id to print for the node with the plain id `pathId`: below the fragment-scanned category, the
// candidate form where the scanned file is known (ScanContext::fragmentOrigins), so that the id still
// names the node in a later run; otherwise `pathId` itself.
std::string LastingNodeId(const ScanContext& context, const std::string& pathId);

}  // namespace tabulon
