/*
 * Exposes the scan context's node tree to Qt views through Items, one per row, each holding its
 * node, parent Item, row and child Items. reset builds the category Items; fetchMore makes a
 * folder's child Items the first time a view asks, and appendNewChildren adds rows for nodes
 * appended to an already fetched category. Each model index carries a pointer to its Item, and the
 * Items are owned through unique_ptrs, so reset, wrapped in beginResetModel and endResetModel,
 * drops all of them and every old index with them. In titles-only mode the category Items are
 * marked fetched with no children, and neither data nor nodeAt reads a node.
 */
#include "gui/result_tree_model.h"

#include <charconv>

#include "app/result_tree.h"
#include "app/strings.h"
#include "gui/tree_icons.h"
#include "gui/ui_text.h"

namespace tabulon::gui {
namespace {

// Titles by category row 0 to 3, used only in titles-only mode.
constexpr int kCategoryTitles[4] = {StringId::RootCategory, StringId::LostCategory, StringId::OriginalCategory,
                                    StringId::FragmentCategory};

}  // namespace

// One row: the node it shows, where it sits, and its child rows once fetched.
struct ResultTreeModel::Item {
    ResultNode* node = nullptr;
    Item* parent = nullptr;
    // The position among siblings; indexOfItem needs it to rebuild a parent's index.
    int row = 0;
    // True once child Items have been made from the node, or at once in titles-only mode.
    bool fetched = false;
    std::vector<std::unique_ptr<Item>> children;
};

ResultTreeModel::ResultTreeModel(ScanContext& context, QObject* parent) : QAbstractItemModel(parent), context_(context) {
    reset(true);
}

ResultTreeModel::~ResultTreeModel() = default;

void ResultTreeModel::reset(bool titlesOnly) {
    beginResetModel();
    titlesOnly_ = titlesOnly;
    categories_.clear();
    // Category Item at row i shows category i of the context.
    auto categories = context_.Categories();
    for (int row = 0; row < 4; ++row) {
        auto item = std::make_unique<Item>();
        item->node = categories[size_t(row)];
        item->row = row;
        item->fetched = titlesOnly;  // nothing to fetch while the worker owns the nodes
        categories_.push_back(std::move(item));
    }
    endResetModel();
}

void ResultTreeModel::showTitlesOnly() { reset(true); }

void ResultTreeModel::showTree() { reset(false); }

ResultTreeModel::Item* ResultTreeModel::itemAt(const QModelIndex& index) const {
    return index.isValid() ? static_cast<Item*>(index.internalPointer()) : nullptr;
}

ResultNode* ResultTreeModel::nodeAt(const QModelIndex& index) const {
    // In titles-only mode no node is handed out, since the worker owns them.
    if (titlesOnly_) return nullptr;
    const Item* item = itemAt(index);
    return item ? item->node : nullptr;
}

QModelIndex ResultTreeModel::indexOfItem(const Item* item) const {
    // A category's parent is null, which gives the invalid index Qt expects for a top-level row's
    // parent.
    return item ? createIndex(item->row, 0, const_cast<Item*>(item)) : QModelIndex();
}

QModelIndex ResultTreeModel::index(int row, int column, const QModelIndex& parent) const {
    // Only column 0 exists; a row past the children yields an invalid index.
    if (column != 0 || row < 0) return {};
    if (!parent.isValid()) return row < int(categories_.size()) ? createIndex(row, 0, categories_[size_t(row)].get()) : QModelIndex();
    const Item* item = itemAt(parent);
    if (!item || row >= int(item->children.size())) return {};
    return createIndex(row, 0, item->children[size_t(row)].get());
}

QModelIndex ResultTreeModel::parent(const QModelIndex& child) const {
    const Item* item = itemAt(child);
    return item ? indexOfItem(item->parent) : QModelIndex();
}

int ResultTreeModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) return int(categories_.size());
    const Item* item = itemAt(parent);
    return item ? int(item->children.size()) : 0;
}

int ResultTreeModel::columnCount(const QModelIndex&) const { return 1; }

bool ResultTreeModel::hasChildren(const QModelIndex& parent) const {
    // The invisible root always has the four categories.
    if (!parent.isValid()) return true;
    const Item* item = itemAt(parent);
    if (!item) return false;
    // Once fetched the Items answer; before that the node's own children do, so a view can show an
    // expand arrow without any rows being made.
    if (item->fetched) return !item->children.empty();
    return !item->node->children.empty();
}

bool ResultTreeModel::canFetchMore(const QModelIndex& parent) const {
    // The root is invalid and returns false, since reset makes its rows.
    const Item* item = itemAt(parent);
    return item && !item->fetched;
}

void ResultTreeModel::fetchMore(const QModelIndex& parent) {
    Item* item = itemAt(parent);
    if (!item || item->fetched) return;
    // Marked fetched before the empty check, so a folder with no children is not asked again.
    item->fetched = true;
    const auto& nodes = item->node->children;
    if (nodes.empty()) return;
    // Rows 0 to n-1 are announced; three child nodes give rows 0 to 2.
    beginInsertRows(parent, 0, int(nodes.size()) - 1);
    item->children.reserve(nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i) {
        auto child = std::make_unique<Item>();
        child->node = nodes[i].get();
        child->parent = item;
        child->row = int(i);
        item->children.push_back(std::move(child));
    }
    endInsertRows();
}

void ResultTreeModel::fetchChildrenOf(const QModelIndex& index) {
    if (canFetchMore(index)) fetchMore(index);
}

void ResultTreeModel::appendNewChildren(const ResultNode& category) {
    if (titlesOnly_) return;
    for (const auto& item : categories_) {
        if (item->node != &category) continue;
        if (!item->fetched) return;  // its rows are made from the node when first expanded
        const size_t have = item->children.size();
        const auto& nodes = category.children;
        // A category fetched with 5 rows that now has 8 nodes gets rows 5 to 7; with 5 or fewer
        // nodes nothing changes.
        if (nodes.size() <= have) return;
        beginInsertRows(indexOfItem(item.get()), int(have), int(nodes.size()) - 1);
        for (size_t i = have; i < nodes.size(); ++i) {
            auto child = std::make_unique<Item>();
            child->node = nodes[i].get();
            child->parent = item.get();
            child->row = int(i);
            item->children.push_back(std::move(child));
        }
        endInsertRows();
    }
}

QModelIndex ResultTreeModel::indexOfId(std::string_view id) {
    if (titlesOnly_ || id.empty()) return {};
    QModelIndex current;
    size_t position = 0;
    while (true) {
        const size_t slash = id.find('/', position);
        const std::string_view part = id.substr(position, slash == std::string_view::npos ? std::string_view::npos : slash - position);
        int row = -1;
        // Each part must be a whole non-negative decimal number; "0//1", "0/2a" and "-1" all give
        // an invalid index.
        auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), row);
        if (part.empty() || error != std::errc() || end != part.data() + part.size() || row < 0) return {};
        // Fetching first makes sure the child Items exist before index looks them up; on the first
        // pass current is the root, which has nothing to fetch. For "0/2/1" this reaches category
        // 0, its row 2, then that row's row 1.
        fetchChildrenOf(current);
        current = index(row, 0, current);
        if (!current.isValid()) return {};
        if (slash == std::string_view::npos) return current;
        position = slash + 1;
    }
}

QModelIndex ResultTreeModel::indexOfNode(const ResultNode* node) const {
    if (titlesOnly_ || node == nullptr) return {};
    // Depth-first over the Items that exist; subtrees not yet fetched are not searched.
    std::vector<const Item*> pending;
    for (const auto& item : categories_) pending.push_back(item.get());
    while (!pending.empty()) {
        const Item* item = pending.back();
        pending.pop_back();
        if (item->node == node) return indexOfItem(item);
        for (const auto& child : item->children) pending.push_back(child.get());
    }
    return {};
}

QVariant ResultTreeModel::data(const QModelIndex& index, int role) const {
    const Item* item = itemAt(index);
    if (!item) return {};
    if (titlesOnly_) {
        if (role == Qt::DisplayRole) return Text(kCategoryTitles[item->row]);
        if (role == Qt::DecorationRole) return IconFor(TreeIcon::Category);
        return {};
    }
    const ResultNode& node = *item->node;
    switch (role) {
        case Qt::DisplayRole: return FromU16(node.name);
        case Qt::DecorationRole: return IconFor(IconOf(node));
        // Only files get a tooltip, with their info text.
        case Qt::ToolTipRole: return node.IsFile() ? FromU16(InfoText(node)) : QVariant();
        default: return {};
    }
}

}  // namespace tabulon::gui
