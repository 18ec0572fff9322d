#pragma once
// The tabs under the grid, one per sheet of the previewed workbook (chart sheets marked as such), with
// scroll arrows when they do not fit. The selected tab is white with its text in the selected-tab
// colour.

#include <QTabBar>

#include "preview/preview_workbook.h"

namespace tabulon::gui {

class SheetTabBar : public QTabBar {
    Q_OBJECT
public:
    explicit SheetTabBar(QWidget* parent = nullptr);

    // One tab per sheet, the first one selected; no tabs for no content. Emits no currentChanged.
    void setSheets(const PreviewContent* content);

    // The text of a sheet's tab: its name (a placeholder for a sheet without one), marked when a chart.
    static QString TabText(const PreviewSheet& sheet, int sheetIndex);

private:
    void colourTabs();
};

}  // namespace tabulon::gui
