#include "app/node_id.h"

#include <charconv>

namespace tabulon {

ResultNode* FindNodeById(ScanContext& context, std::string_view id) {
    if (id.empty()) return nullptr;
    ResultNode* node = nullptr;
    size_t position = 0;
    while (true) {
        const size_t slash = id.find('/', position);
        const std::string_view part = id.substr(position, slash == std::string_view::npos ? std::string_view::npos : slash - position);
        if (part.empty() || part.size() > 9 || part.find_first_not_of("0123456789") != std::string_view::npos) return nullptr;
        size_t index = 0;
        std::from_chars(part.data(), part.data() + part.size(), index);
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

std::string FragmentCandidateIdText(std::string_view fileId, size_t candidate) {
    return std::string(fileId) + ":" + std::to_string(candidate);
}

std::optional<FragmentCandidateId> ParseFragmentCandidateId(std::string_view id) {
    const size_t colon = id.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    const std::string_view index = id.substr(colon + 1);
    if (index.empty() || index.size() > 9 || index.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    FragmentCandidateId parsed;
    parsed.fileId = std::string(id.substr(0, colon));
    std::from_chars(index.data(), index.data() + index.size(), parsed.candidate);
    return parsed;
}

}  // namespace tabulon
