/*
 * Converts between result-tree nodes and their text ids. FindNodeById walks the slash-separated
 * indexes from the category list down through children, and NodeIdOf does the reverse by a
 * depth-first search. The candidate helpers join and split "fileId:index". LastingNodeId rewrites
 * ids below category 3 into that candidate form through fragmentOrigins.
 */
#include "app/node_id.h"

#include <charconv>
#include <vector>

namespace tabulon {

ResultNode* FindNodeById(ScanContext& context, std::string_view id) {
    if (id.empty()) return nullptr;
    ResultNode* node = nullptr;
    size_t position = 0;
    while (true) {
        const size_t slash = id.find('/', position);
        const std::string_view part = id.substr(position, slash == std::string_view::npos ? std::string_view::npos : slash - position);
        // Nine digits at most keeps from_chars within size_t, even at 32 bits. Empty parts are
        // refused, so "0//1" and a trailing "/" name nothing.
        if (part.empty() || part.size() > 9 || part.find_first_not_of("0123456789") != std::string_view::npos) return nullptr;
        size_t index = 0;
        std::from_chars(part.data(), part.data() + part.size(), index);
        // The first part indexes the categories and later parts index children: "0/2/1" is
        // categories[0], then children[2], then children[1].
        if (node == nullptr) {
            auto categories = context.Categories();
            if (index >= categories.size()) return nullptr;
            node = categories[index];
        } else {
            if (index >= node->children.size()) return nullptr;
            node = node->children[index].get();
        }
        if (slash == std::string_view::npos) return node;
        position = slash + 1;
    }
}

std::string FragmentCandidateIdText(std::string_view fileId, std::optional<size_t> candidate) {
    return std::string(fileId) + ":" + (candidate ? std::to_string(*candidate) : std::string());
}

std::optional<FragmentCandidateId> ParseFragmentCandidateId(std::string_view id) {
    const size_t colon = id.find(':');
    // The first colon splits the id, so ":3", with no file id, is refused.
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    const std::string_view index = id.substr(colon + 1);
    if (index.size() > 9 || index.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    FragmentCandidateId parsed;
    parsed.fileId = std::string(id.substr(0, colon));
    // An empty index, as in "0/2:", leaves the candidate unset, which names the candidates'
    // folder.
    if (!index.empty()) {
        size_t candidate = 0;
        std::from_chars(index.data(), index.data() + index.size(), candidate);
        parsed.candidate = candidate;
    }
    return parsed;
}

std::string NodeIdOf(const ScanContext& context, const ResultNode& node) {
    // Depth first, keeping only the child indexes of the path walked; the text is made for the node found.
    struct Frame {
        const ResultNode* node;
        size_t next;  // the child to visit next
    };
    const auto categories = context.Categories();
    std::vector<Frame> path;
    for (size_t c = 0; c < categories.size(); ++c) {
        if (categories[c] == &node) return std::to_string(c);
        path.assign(1, {categories[c], 0});
        while (!path.empty()) {
            Frame& top = path.back();
            // A frame whose children have all been visited is popped, and the search resumes in
            // its parent.
            if (top.next == top.node->children.size()) {
                path.pop_back();
                continue;
            }
            const ResultNode* child = top.node->children[top.next++].get();
            if (child == &node) {
                std::string id = std::to_string(c);
                // Each frame's next has already moved past the child taken, hence the minus one.
                // For example, frames with next 3 and 2 give "0/2/1".
                for (const Frame& frame : path) id += "/" + std::to_string(frame.next - 1);
                return id;
            }
            path.push_back({child, 0});
        }
    }
    return {};
}

std::string LastingNodeId(const ScanContext& context, const std::string& pathId) {
    // Only ids below category 3 are rewritten; "3" alone and ids of other categories come back
    // unchanged.
    if (pathId.rfind("3/", 0) != 0) return pathId;
    const size_t slash = pathId.find('/', 2);
    const std::string_view folder = std::string_view(pathId).substr(2, slash == std::string::npos ? std::string::npos : slash - 2);
    size_t index = 0;
    const auto [end, error] = std::from_chars(folder.data(), folder.data() + folder.size(), index);
    // An index that is not a number, is out of range, or has an empty origin keeps the plain id.
    if (error != std::errc() || end != folder.data() + folder.size() || index >= context.fragmentOrigins.size() ||
        context.fragmentOrigins[index].empty())
        return pathId;
    const std::string& origin = context.fragmentOrigins[index];
    // With fragmentOrigins[1] = "0/2", "3/1/4" becomes "0/2:4" and "3/1" becomes the folder form
    // "0/2:".
    return slash == std::string::npos ? origin + ":" : origin + ":" + pathId.substr(slash + 1);
}

}  // namespace tabulon
