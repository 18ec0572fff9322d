/*
 * Renders the global scan result tree as indented text or as one JSON document, and gathers the
 * source facts printed above it. Both renderers walk each category root with an explicit stack
 * instead of recursion. A node's path id is its parent's id, a slash and its child index, so
 * "0/2/1" is the second child of the third child of category 0. That raw path drives the walk, but
 * each non-root node shows the id LastingNodeId makes from it.
 */
#include "cli/tree_output.h"

#include <fmt/core.h>

#include <algorithm>

#include "app/node_id.h"
#include "app/result_tree.h"
#include "app/scan_settings.h"
#include "app/utf_text.h"
#include "cli/message_text.h"
#include "fs/boot_sector_kind.h"
#include "source/sector_reader.h"

namespace tabulon::cli {
namespace {

// For parent "0/3" and index 1 this gives "0/3/1"; the index is the child's position in its
// parent's children vector.
std::string ChildId(const std::string& parent, size_t index) { return parent + "/" + std::to_string(index); }

// Indents two spaces per level, so depth 2 gives four spaces. A file shows its sector count and
// byte size, plus its first sector when it has any; a folder ends in "/".
void AppendText(std::string& out, const ResultNode& node, const std::string& id, int depth) {
    out.append(size_t(depth) * 2, ' ');
    out += fmt::format("[{}] {}", id, ToUtf8(node.name));
    if (node.IsFile()) {
        out += "  " + Message(StringId::TreeFileSectors, node.sectors.size(), ToUtf8(SizeText(node.ByteSize())));
        if (!node.sectors.empty()) out += " " + Message(StringId::TreeAtSector, node.sectors.front());
    } else {
        out += "/";
    }
    if (node.Has(ResultNodeFlags::Deleted)) out += "  " + Message(StringId::TreeDeleted);
    if (!node.creationText.empty()) out += "  " + Message(StringId::TreeCreated, ToUtf8(node.creationText));
    if (!node.modificationText.empty()) out += "  " + Message(StringId::TreeModified, ToUtf8(node.modificationText));
    out += "\n";
}

// Writes the same keys for every node so readers see a fixed shape. firstSector is null for a node
// with no sectors, and the full sector list appears only for files when withSectors is set. A
// folder gets an empty children array that TreeJson fills later.
nlohmann::ordered_json NodeJson(const ResultNode& node, const std::string& id, bool withSectors) {
    nlohmann::ordered_json json;
    json["id"] = id;
    json["name"] = ToUtf8(node.name);
    json["kind"] = node.IsFile() ? "file" : "folder";
    json["deleted"] = node.Has(ResultNodeFlags::Deleted);
    json["flags"] = node.flags;
    json["sectorCount"] = node.sectors.size();
    json["firstSector"] = node.sectors.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(node.sectors.front());
    json["created"] = ToUtf8(node.creationText);
    json["modified"] = ToUtf8(node.modificationText);
    if (withSectors && node.IsFile()) json["sectors"] = node.sectors;
    if (!node.IsFile()) json["children"] = nlohmann::ordered_json::array();
    return json;
}

}  // namespace

std::string TreeText(const ScanContext& context, const SourceFacts& facts) {
    std::string out = Message(StringId::TreeSourceLine, facts.source, facts.sectorCount) + "\n";
    if (context.fatFound)
        out += Message(StringId::TreeFileSystemLine, context.FileSystemName(), context.partitionStart,
                       facts.blockSectors, context.dataStartSector) + "\n";
    else
        out += Message(StringId::TreeNoFileSystem) + "\n";

    // Pre-order with an explicit stack; ids follow the child indexes.
    auto categories = context.Categories();
    // all_of is also true when there are no categories at all, so either case prints only the
    // header lines and the nothing-found message.
    if (std::all_of(categories.begin(), categories.end(), [](const ResultNode* c) { return c->children.empty(); }))
        return out + Message(StringId::NothingFoundNoWorkbook) + "\n";
    for (size_t c = 0; c < categories.size(); ++c) {
        struct Item {
            const ResultNode* node;
            std::string id;
            int depth;
        };
        // Each category gets a fresh stack, and its root sits at depth 0, which prints with its
        // raw index as id and no file details.
        std::vector<Item> stack {{categories[c], std::to_string(c), 0}};
        while (!stack.empty()) {
            // The item is moved out before pop_back, because pop_back destroys the stored element.
            Item item = std::move(stack.back());
            stack.pop_back();
            if (item.depth == 0)
                out += fmt::format("[{}] {}\n", item.id, ToUtf8(item.node->name));
            else
                AppendText(out, *item.node, LastingNodeId(context, item.id), item.depth);
            const auto& children = item.node->children;
            // Children are pushed last to first, so index 0 is popped next. For children a, b and
            // c the pushes are c, b, a, and a prints first, keeping pre-order and child order.
            for (size_t i = children.size(); i-- > 0;) stack.push_back({children[i].get(), ChildId(item.id, i), item.depth + 1});
        }
    }
    return out;
}

// Unlike TreeText, this always lists every category, including empty ones, and sets fatKind to
// null when no FAT was found.
nlohmann::ordered_json TreeJson(const ScanContext& context, const SourceFacts& facts, bool withSectors) {
    nlohmann::ordered_json document;
    document["source"] = facts.source;
    document["sectorCount"] = facts.sectorCount;
    document["fatFound"] = context.fatFound;
    document["fatKind"] = context.fatFound ? nlohmann::ordered_json(context.FileSystemName()) : nlohmann::ordered_json(nullptr);
    document["blockSectors"] = facts.blockSectors;
    document["dataStartSector"] = context.dataStartSector;
    document["categories"] = nlohmann::ordered_json::array();
    auto categories = context.Categories();
    for (size_t c = 0; c < categories.size(); ++c) {
        nlohmann::ordered_json category;
        category["id"] = std::to_string(c);
        category["title"] = ToUtf8(categories[c]->name);
        category["children"] = nlohmann::ordered_json::array();
        // Post-order with an explicit stack: a node's JSON joins its parent once its children are done.
        struct Frame {
            const ResultNode* node;
            std::string id;
            nlohmann::ordered_json json;
            // next is the index of the next child to visit; once it reaches the child count, the
            // frame is finished.
            size_t next;
        };
        std::vector<Frame> frames;
        frames.push_back({categories[c], std::to_string(c), std::move(category), 0});
        while (true) {
            // The reference is taken again on every pass, because the push_back below can
            // reallocate frames. The continue after it keeps the stale reference from being used.
            Frame& frame = frames.back();
            if (frame.next < frame.node->children.size()) {
                size_t index = frame.next++;
                const ResultNode& child = *frame.node->children[index];
                std::string id = ChildId(frame.id, index);
                frames.push_back({&child, id, NodeJson(child, LastingNodeId(context, id), withSectors), 0});
                continue;
            }
            // The category frame is never popped here; the loop ends once its last child has been
            // attached.
            if (frames.size() == 1) break;
            // The JSON is moved out before pop_back destroys the frame, then appended to the new
            // top frame's children.
            nlohmann::ordered_json finished = std::move(frame.json);
            frames.pop_back();
            frames.back().json["children"].push_back(std::move(finished));
        }
        // Only the category frame is left, and its JSON now holds the whole subtree.
        document["categories"].push_back(std::move(frames.back().json));
    }
    return document;
}

// Opens its own SectorReader on the context's source name. If Open fails, sectorCount keeps its
// default.
SourceFacts CurrentSourceFacts() {
    const ScanContext& context = ScanContext::Global();
    SourceFacts facts;
    facts.source = context.sourceName;
    SectorReader reader;
    if (reader.Open(context.sourceName)) facts.sectorCount = reader.SectorCount();
    // blockSectors comes from the global scan settings, not from the source.
    facts.blockSectors = ScanSettings::Global().blockSectors;
    return facts;
}

}  // namespace tabulon::cli
