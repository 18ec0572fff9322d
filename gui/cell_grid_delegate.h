#pragma once
// Draws one cell of the grid: its text in the cell's font and alignment, on one line inside the cell
// (shrunk a little on each side), or wrapped over several lines when its format wraps and the text is
// wider than the cell; the selected cell on the selection colour.

#include <QStyledItemDelegate>

namespace tabulon::gui {

class CellGridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace tabulon::gui
