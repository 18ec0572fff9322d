/*
 * Keeps the sheet tabs in step with the previewed content and colours their texts. setSheets
 * rebuilds all tabs with signals blocked and then recolours them directly. The currentChanged
 * connection recolours on each later selection, so the highlighted text always follows the current
 * tab.
 */
#include "gui/sheet_tab_bar.h"

#include <QSignalBlocker>

#include "app/strings.h"
#include "gui/grid_colours.h"

namespace tabulon::gui {

SheetTabBar::SheetTabBar(QWidget* parent) : QTabBar(parent) {
    setUsesScrollButtons(true);
    setExpanding(false);
    setDrawBase(false);
    setElideMode(Qt::ElideNone);
    setFixedHeight(GridLayout::kTabBarHeight);
    setStyleSheet(QStringLiteral("QTabBar::tab { background: palette(button); border: 1px solid %1; padding: 0px 8px;"
                                 " height: %2px; }"
                                 "QTabBar::tab:selected { background: white; }"
                                 "QTabBar QToolButton { background: %3; border: none; }"
                                 "QTabBar QToolButton:pressed { background: %4; }")
                      .arg(CssColor(GridColour::kGridLine))
                      .arg(GridLayout::kTabBarHeight - 2)
                      .arg(CssColor(GridColour::kTabArrow), CssColor(GridColour::kTabArrowPressed)));
    connect(this, &QTabBar::currentChanged, this, [this] { colourTabs(); });
}

QString SheetTabBar::TabText(const PreviewSheet& sheet, int sheetIndex) {
    QString name = QString::fromStdU16String(sheet.name);
    // A nameless sheet shows its one-based position: index 2 gives "(3)".
    if (name.isEmpty()) name = QStringLiteral("(%1)").arg(sheetIndex + 1);
    if (sheet.sheetType != PreviewSheetType::Chart) return name;
    // A chart sheet's name is put into the chart-tab text's placeholder.
    return QString::fromStdU16String(FormatText(LoadString(StringId::ChartSheetTab), {name.toStdU16String()}));
}

void SheetTabBar::setSheets(const PreviewContent* content) {
    // The blocker stops removeTab and setCurrentIndex from emitting currentChanged during the
    // rebuild. Because the connection does not fire either, colourTabs has to be called explicitly
    // at the end.
    const QSignalBlocker blocker(this);
    while (count() > 0) removeTab(count() - 1);
    if (content) {
        for (size_t i = 0; i < content->sheets.size(); ++i) addTab(TabText(content->sheets[i], static_cast<int>(i)));
    }
    if (count() > 0) setCurrentIndex(0);
    colourTabs();
}

void SheetTabBar::colourTabs() {
    for (int i = 0; i < count(); ++i)
        setTabTextColor(i, i == currentIndex() ? ToColor(GridColour::kSelectedTabText) : QColor(Qt::black));
}

}  // namespace tabulon::gui
