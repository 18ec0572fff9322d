#pragma once
// The cells of one previewed sheet as a table model: texts, fonts and alignment from the sheet's
// formats, header texts, and the sizes its columns and rows take. Built from a snapshot of the preview
// reader's content, so the grid never waits for the reader and the reader never waits for the grid.

#include <QAbstractTableModel>
#include <QFont>

#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "preview/grid_layout.h"
#include "preview/preview_workbook.h"

namespace tabulon::gui {

class CellGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Whether a cell's text wraps when it is wider than the cell (a bool).
    static constexpr int WrapRole = Qt::UserRole + 1;

    explicit CellGridModel(QObject* parent = nullptr);

    // Shows sheet `sheetIndex` of the content; an index outside the sheets shows an empty grid.
    void setSheet(std::shared_ptr<const PreviewContent> content, int sheetIndex);
    void clear();
    // Fonts are sized for this display resolution, times the zoom factor.
    void setDisplay(double dotsPerInch, double zoom);
    // The font of cells whose format names no font of the workbook.
    void setBaseFont(const QFont& font);

    int sheetIndex() const { return sheetIndex_; }
    const PreviewSheet* sheet() const { return sheet_; }
    const std::shared_ptr<const PreviewContent>& content() const { return content_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The cell's text; empty where the sheet has none.
    QString cellText(int row, int column) const;
    // Widths and heights in pixels at zoom 1, by the grid's layout rules.
    int columnWidth(int column) const;
    int rowHeight(int row) const;
    // The columns and rows that have their own size (the others take the default of columnWidth(-1)).
    std::vector<int> sizedColumns() const;
    std::vector<int> sizedRows() const;
    std::vector<MergeSpan> mergeSpans() const;

    // The first cell after (row, column) in reading order, wrapping round to the start, whose text
    // contains `text` (ignoring case); false when none does. (-1, -1) starts at the first cell.
    bool find(const QString& text, int& row, int& column) const;

private:
    const PreviewCell* cellAt(int row, int column) const;
    QFont fontOf(const PreviewCell& cell) const;

    std::shared_ptr<const PreviewContent> content_;
    const PreviewSheet* sheet_ = nullptr;
    int sheetIndex_ = -1;
    GridExtent extent_;
    // (row * 65536 + column, the cell shown there: the last one of the sheet at that place), in reading
    // order. A sorted array: half the memory of a hash map and built faster for big sheets.
    std::vector<std::pair<uint32_t, const PreviewCell*>> cells_;
    double dotsPerInch_ = 96.0;
    double zoom_ = 1.0;
    QFont baseFont_;
    mutable std::unordered_map<uint16_t, QFont> fonts_;  // by format index, for the current display
};

}  // namespace tabulon::gui
