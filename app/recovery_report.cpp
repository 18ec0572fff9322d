/*
 * Turns saved files into report records. Each file's node is located in the result tree to get its
 * id, its category and the folders above it, and from these follow its kind and original path.
 * PlacesOf walks every category once for the whole list, rather than once per file. Each saved
 * file is then read back for its digests and size, and that size bounds the byte runs taken from
 * the node's sectors.
 */
#include "app/recovery_report.h"

#include <unordered_map>

#include "app/node_id.h"
#include "app/utf_text.h"

namespace tabulon {
namespace {

// Where a file node sits in the tree: its id, category and the names of the folders above it.
struct TreePlace {
    std::string id;
    size_t category = 0;
    std::vector<const ResultNode*> folders;  // below the category, outermost first
};

// Only nodes listed in `saved` get entries. A node the walk never reaches keeps an empty id, and
// DescribeSavedFiles then skips it. A node saved twice shares one entry.
std::unordered_map<const ResultNode*, TreePlace> PlacesOf(const ScanContext& context,
                                                          const std::vector<SavedFile>& saved) {
    std::unordered_map<const ResultNode*, TreePlace> places;
    for (const SavedFile& file : saved) places.emplace(file.node, TreePlace {});
    auto categories = context.Categories();
    for (size_t c = 0; c < categories.size(); ++c) {
        // Depth-first with an explicit stack of (node, id, folders above it).
        struct Item {
            const ResultNode* node;
            std::string id;
            std::vector<const ResultNode*> folders;
        };
        // Category c has the id "c" and its i-th child has "c/i". So the third child of the first
        // folder in category 0 is "0/0/2".
        std::vector<Item> stack {{categories[c], std::to_string(c), {}}};
        while (!stack.empty()) {
            Item item = std::move(stack.back());
            stack.pop_back();
            if (item.node->IsFile()) {
                auto found = places.find(item.node);
                if (found != places.end()) found->second = {std::move(item.id), c, std::move(item.folders)};
                continue;
            }
            std::vector<const ResultNode*> folders = item.folders;
            // The category node is not part of the folder path; the folder list starts below it.
            if (item.node != categories[c]) folders.push_back(item.node);
            const auto& children = item.node->children;
            // Children are pushed in reverse so that they come off the stack first to last.
            for (size_t i = children.size(); i-- > 0;)
                stack.push_back({children[i].get(), item.id + "/" + std::to_string(i), folders});
        }
    }
    return places;
}

RecoveredKind KindOf(const ResultNode& node, size_t category) {
    switch (category) {
        // Only category 0 tells live from deleted by the node's flag. Category 1 maps to Lost, 2
        // to ContentFound, and any higher one to Rebuilt.
        case 0: return node.Has(ResultNodeFlags::Deleted) ? RecoveredKind::Deleted : RecoveredKind::Live;
        case 1: return RecoveredKind::Lost;
        case 2: return RecoveredKind::ContentFound;
        default: return RecoveredKind::Rebuilt;
    }
}

// The root directory's folders are the volume's; a lost folder's own name is made up, the folders
// below it are real.
std::string OriginalPath(const ResultNode& node, const TreePlace& place) {
    if (place.category > 1) return {};
    std::u16string path;
    // In category 1 the outermost folder is skipped and the path has no leading slash. So folders
    // X and Sub above a.xls give "Sub/a.xls", while in category 0 a folder Reports above a.xls
    // gives "/Reports/a.xls".
    size_t first = place.category == 0 ? 0 : 1;
    for (size_t i = first; i < place.folders.size(); ++i) {
        if (!path.empty() || place.category == 0) path += u'/';
        path += place.folders[i]->name;
    }
    if (!path.empty() || place.category == 0) path += u'/';
    path += node.name;
    return ToUtf8(path);
}

// "2007-03-05 09:41:07" becomes "2007-03-05T09:41:07"; any other text gives nothing.
std::string DateTimeOf(const std::u16string& text) {
    std::string utf8 = ToUtf8(text);
    static constexpr char kShape[] = "dddd-dd-dd dd:dd:dd";
    // The text must be exactly 19 characters, with digits where kShape has 'd' and the same
    // separators elsewhere. Only then is index 10, the space, replaced by 'T'.
    if (utf8.size() != sizeof kShape - 1) return {};
    for (size_t i = 0; i < utf8.size(); ++i) {
        const bool digit = utf8[i] >= '0' && utf8[i] <= '9';
        if (kShape[i] == 'd' ? !digit : utf8[i] != kShape[i]) return {};
    }
    utf8[10] = 'T';
    return utf8;
}

std::string RelativeTo(const std::string& folder, const std::string& path) {
    // Only a path strictly inside the folder is shortened. With folder "/t", the path "/t/a.xls"
    // gives "a.xls", while "/tx/a.xls" and "/t/" come back whole.
    if (!folder.empty() && path.size() > folder.size() + 1 && path.compare(0, folder.size(), folder) == 0 &&
        path[folder.size()] == '/')
        return path.substr(folder.size() + 1);
    return path;
}

}  // namespace

const char* RecoveredKindName(RecoveredKind kind) {
    switch (kind) {
        case RecoveredKind::Live: return "live";
        case RecoveredKind::Deleted: return "deleted";
        case RecoveredKind::Lost: return "lost";
        case RecoveredKind::ContentFound: return "content-found";
        case RecoveredKind::Rebuilt: return "rebuilt";
    }
    // Reached only for a value that matches none of the listed enumerators.
    return "unknown";
}

std::vector<ByteRun> ByteRunsOf(const std::vector<uint32_t>& sectors, uint64_t byteCount) {
    std::vector<ByteRun> runs;
    uint64_t fileOffset = 0;
    for (uint32_t sector : sectors) {
        // Sectors past byteCount are ignored, and the last sector used adds only the bytes still
        // owed.
        if (fileOffset >= byteCount) break;
        const uint64_t length = std::min<uint64_t>(512, byteCount - fileOffset);
        const uint64_t imageOffset = uint64_t(sector) * 512;
        // A sector that directly follows the previous run extends it, but only while that run
        // still holds whole sectors. For example, sectors 10, 11 and 20 with 1300 bytes give {0,
        // 5120, 1024} and {1024, 10240, 276}.
        if (!runs.empty() && runs.back().imageOffset + runs.back().length == imageOffset && runs.back().length % 512 == 0)
            runs.back().length += length;
        else
            runs.push_back({fileOffset, imageOffset, length});
        fileOffset += length;
    }
    return runs;
}

std::vector<RecoveredFile> DescribeSavedFiles(const ScanContext& context, const std::vector<SavedFile>& saved,
                                              const std::string& targetFolder) {
    const auto places = PlacesOf(context, saved);
    std::vector<RecoveredFile> files;
    files.reserve(saved.size());
    for (const SavedFile& file : saved) {
        auto place = places.find(file.node);
        // A null node, a node not found in the tree, or a node with an empty id is left out of the
        // report.
        if (file.node == nullptr || place == places.end() || place->second.id.empty()) continue;
        const ResultNode& node = *file.node;
        RecoveredFile recovered;
        recovered.savedPath = RelativeTo(targetFolder, file.path);
        recovered.name = ToUtf8(node.name);
        recovered.nodeId = LastingNodeId(context, place->second.id);
        recovered.originalPath = OriginalPath(node, place->second);
        recovered.kind = KindOf(node, place->second.category);
        recovered.modified = DateTimeOf(node.modificationText);
        recovered.created = DateTimeOf(node.creationText);
        recovered.whole = file.result == SaveResult::Written;
        // The size and digests are those of the bytes on disk now, whatever the save reported.
        if (DigestFile(file.path, recovered.digests))
            recovered.size = recovered.digests.byteCount;
        else
            recovered.size = file.bytesWritten;
        // The runs cover only the size found on disk, so a short saved file lists fewer bytes than
        // its node's sectors hold.
        recovered.runs = ByteRunsOf(node.sectors, recovered.size);
        files.push_back(std::move(recovered));
    }
    return files;
}

std::string UtcTimeText(std::time_t time) {
    std::tm parts {};
    // gmtime_r is the reentrant POSIX form; the trailing Z in the format marks the time as UTC.
    gmtime_r(&time, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

}  // namespace tabulon
