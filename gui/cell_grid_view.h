#pragma once
// The grid of a previewed sheet: a table view over CellGridModel with the sheet's column widths, row
// heights and merged ranges, scrolled by pixels (a line is 20 pixels down, 5 across; one wheel notch is
// one line, with a touchpad's small steps added up), copying the selected cells as tab-separated text
// (Ctrl+C) and zooming with Ctrl and the wheel.

#include <QTableView>

#include "gui/cell_grid_model.h"

namespace tabulon::gui {

class CellGridView : public QTableView {
    Q_OBJECT
public:
    explicit CellGridView(QWidget* parent = nullptr);

    CellGridModel* gridModel() const { return model_; }

    // Shows sheet `sheetIndex` of the content from its top-left corner, nothing selected.
    void showSheet(std::shared_ptr<const PreviewContent> content, int sheetIndex);
    void clearSheet();

    double zoom() const { return zoom_; }
    // Between 0.5 and 4; sizes and fonts follow.
    void setZoom(double zoom);

    // The selected cells as rows of tab-separated texts, the way spreadsheet programs put them on the
    // clipboard: the selection's bounding rectangle, empty texts for unselected places, a text with a
    // tab, line break or quote in quotes.
    QString selectedText() const;
    void copySelection() const;

    // Selects the next cell after the current one whose text contains `text`, wrapping round.
    bool findNext(const QString& text);

signals:
    // The current cell changed; (-1, -1) when there is none.
    void currentCellChanged(int row, int column);

protected:
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    void applyLayout();

    CellGridModel* model_;
    double zoom_ = 1.0;
    int wheelRemainderX_ = 0;  // angle delta not yet turned into lines
    int wheelRemainderY_ = 0;
    int zoomRemainder_ = 0;
};

}  // namespace tabulon::gui
