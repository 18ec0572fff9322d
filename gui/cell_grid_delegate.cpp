/*
 * Paints grid cells without the style's item drawing: the selection fill first, then the model's
 * display text with the font and alignment roles the model gives, falling back to the view's font
 * and to bottom-left alignment when a role is empty.
 */
#include "gui/cell_grid_delegate.h"

#include <QPainter>

#include "gui/cell_grid_model.h"
#include "gui/grid_colours.h"

namespace tabulon::gui {

void CellGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    if (selected) painter->fillRect(option.rect, ToColor(GridColour::kSelection));
    const QString text = index.data(Qt::DisplayRole).toString();
    // An empty cell draws no text, but a selected empty cell still gets the selection fill above.
    if (text.isEmpty()) return;

    const QVariant font = index.data(Qt::FontRole);
    const QFont cellFont = font.isValid() ? font.value<QFont>() : option.font;
    const QVariant alignmentValue = index.data(Qt::TextAlignmentRole);
    Qt::Alignment alignment = alignmentValue.isValid() ? alignmentValue.value<Qt::Alignment>() : Qt::AlignLeft | Qt::AlignBottom;
    const QRect inner = option.rect.adjusted(GridLayout::kCellTextInset, GridLayout::kCellTextInset,
                                             -GridLayout::kCellTextInset, -GridLayout::kCellTextInset);
    // A cell no wider or taller than twice the inset has no room left for text.
    if (inner.width() <= 0 || inner.height() <= 0) return;

    // save and restore keep this cell's clip, font and pen from carrying over to the next cell
    // painted.
    painter->save();
    painter->setClipRect(inner);
    painter->setFont(cellFont);
    painter->setPen(selected ? QColor(Qt::white) : QColor(Qt::black));
    int flags = static_cast<int>(alignment);
    const QFontMetrics metrics(cellFont);
    // Wrapping is used only when WrapRole is true and the text's one-line width exceeds the inner
    // box; otherwise the text stays on one line and the clip cuts it off.
    if (index.data(CellGridModel::WrapRole).toBool() && metrics.horizontalAdvance(text) > inner.width())
        flags |= Qt::TextWordWrap;
    else
        flags |= Qt::TextSingleLine;
    painter->drawText(inner, flags, text);
    painter->restore();
}

}  // namespace tabulon::gui
