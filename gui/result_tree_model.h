#pragma once
// The result tree as a Qt model over the scan context's nodes, built lazily: a folder's rows are made
// when the view first expands it, so a load of 100,000 files shows its tree at once and scrolling never
// waits. During a load the model shows the four category titles only and reads no node, since the
// worker is filling and freeing them; the whole tree is shown again once the worker has ended.

#include <QAbstractItemModel>

#include <memory>
#include <string_view>
#include <vector>

#include "app/scan_context.h"

namespace tabulon::gui {

class ResultTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit ResultTreeModel(ScanContext& context, QObject* parent = nullptr);
    ~ResultTreeModel() override;

    // The four category titles, no rows below them; no node is read.
    void showTitlesOnly();
    // The categories with their subtrees, fetched as they are expanded.
    void showTree();
    bool titlesOnly() const { return titlesOnly_; }
    // Rows for children that a fragment scan appended to a category since it was fetched.
    void appendNewChildren(const ResultNode& category);
    // Makes sure the rows of `node`'s item exist, so that no later call reads its children while a
    // worker appends to them.
    void fetchChildrenOf(const QModelIndex& index);

    ResultNode* nodeAt(const QModelIndex& index) const;
    // The index of a node id ("0/2/1"), fetching rows along the way; invalid when it names no node.
    QModelIndex indexOfId(std::string_view id);
    // The index of `node` when it is a category or a fetched descendant; invalid otherwise.
    QModelIndex indexOfNode(const ResultNode* node) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    struct Item;
    Item* itemAt(const QModelIndex& index) const;
    QModelIndex indexOfItem(const Item* item) const;
    void reset(bool titlesOnly);

    ScanContext& context_;
    bool titlesOnly_ = true;
    std::vector<std::unique_ptr<Item>> categories_;
};

}  // namespace tabulon::gui
