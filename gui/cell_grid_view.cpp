/*
 * Sets up a read-only, pixel-scrolled table view over its own CellGridModel and keeps header
 * section sizes, merged spans and fonts in step with the current zoom. showSheet and setZoom both
 * end in applyLayout, which sets default sizes, resizes only sections with their own size and
 * rebuilds spans. Wheel and key events turn into scrolling, zooming or copying, and changes of the
 * current cell are sent on as row and column numbers.
 */
#include "gui/cell_grid_view.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "gui/cell_grid_delegate.h"
#include "gui/grid_colours.h"

namespace tabulon::gui {
namespace {

constexpr double kMinZoom = 0.5;
constexpr double kMaxZoom = 4.0;
// Each step multiplies or divides by 1.1, so three steps in from 1.0 give about 1.331.
constexpr double kZoomStep = 1.1;  // one wheel notch with Ctrl held

// The third colour draws the separators between header sections.
QString StyleSheet() {
    return QStringLiteral(
               "QTableView { background-color: %1; gridline-color: %2; border: 1px solid %2; }"
               "QHeaderView::section { background-color: %2; border: none; border-right: 1px solid %3;"
               " border-bottom: 1px solid %3; padding: 0px; }"
               "QTableCornerButton::section { background-color: %2; border: none; }")
        .arg(CssColor(GridColour::kBackground), CssColor(GridColour::kGridLine), QStringLiteral("rgb(170, 170, 170)"));
}

// A text as one field of tab-separated clipboard text.
QString ClipboardField(const QString& text) {
    // A field with a tab, line break or quote is put in quotes with each inner quote doubled, so
    // a"b becomes "a""b".
    if (!text.contains(QLatin1Char('\t')) && !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('"')) &&
        !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// Rounds to the nearest pixel and never goes below 1: 64 pixels at zoom 1.1 give 70, and 1 pixel
// at 0.5 still gives 1.
int Scaled(int pixels, double zoom) { return std::max(1, static_cast<int>(std::lround(pixels * zoom))); }

}  // namespace

// The model has the view as parent and so lives as long as it; base font and display are given to
// it before the first layout.
CellGridView::CellGridView(QWidget* parent) : QTableView(parent), model_(new CellGridModel(this)) {
    setModel(model_);
    setItemDelegate(new CellGridDelegate(this));
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setWordWrap(false);
    setStyleSheet(StyleSheet());
    for (QHeaderView* header : {horizontalHeader(), verticalHeader()}) {
        // A minimum of one pixel lets small zoomed sizes take effect instead of being raised to a
        // larger minimum.
        header->setMinimumSectionSize(1);
        header->setSectionResizeMode(QHeaderView::Interactive);
        header->setHighlightSections(false);
    }
    horizontalHeader()->setFixedHeight(GridLayout::kColumnHeaderHeight);
    verticalHeader()->setFixedWidth(GridLayout::kRowHeaderWidth);
    model_->setBaseFont(font());
    model_->setDisplay(logicalDpiY(), zoom_);
    applyLayout();
}

void CellGridView::showSheet(std::shared_ptr<const PreviewContent> content, int sheetIndex) {
    // The headers take their default sizes while they hold the few sections of an empty grid: setting
    // them afterwards would visit every one of up to 65,536 rows.
    model_->clear();
    // An index outside the sheets takes its default sizes from an empty sheet.
    PreviewSheet none;
    const PreviewSheet& sheet = content && sheetIndex >= 0 && static_cast<size_t>(sheetIndex) < content->sheets.size()
                                    ? content->sheets[static_cast<size_t>(sheetIndex)]
                                    : none;
    horizontalHeader()->setDefaultSectionSize(Scaled(ColumnWidthPixels(sheet, -1), zoom_));
    verticalHeader()->setDefaultSectionSize(Scaled(RowHeightPixels(sheet, -1), zoom_));
    // The model reset leaves no current cell, which listeners are told at the end.
    model_->setSheet(std::move(content), sheetIndex);
    applyLayout();
    scrollToTop();
    horizontalScrollBar()->setValue(0);
    emit currentCellChanged(-1, -1);
}

void CellGridView::clearSheet() { showSheet(nullptr, -1); }

void CellGridView::setZoom(double zoom) {
    zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
    // Clamping first makes a request past a limit, when the zoom is already there, do nothing.
    if (zoom == zoom_) return;
    zoom_ = zoom;
    model_->setDisplay(logicalDpiY(), zoom_);
    applyLayout();
}

// Defaults are set first so sections with their own size override them; spans are cleared and set
// again, skipping merges that start outside the grid.
void CellGridView::applyLayout() {
    QHeaderView* columns = horizontalHeader();
    QHeaderView* rows = verticalHeader();
    columns->setDefaultSectionSize(Scaled(model_->columnWidth(-1), zoom_));
    rows->setDefaultSectionSize(Scaled(model_->rowHeight(-1), zoom_));
    for (int column : model_->sizedColumns()) columns->resizeSection(column, Scaled(model_->columnWidth(column), zoom_));
    for (int row : model_->sizedRows()) rows->resizeSection(row, Scaled(model_->rowHeight(row), zoom_));
    clearSpans();
    for (const MergeSpan& span : model_->mergeSpans()) {
        if (span.row >= model_->rowCount() || span.column >= model_->columnCount()) continue;
        setSpan(span.row, span.column, span.rowSpan, span.columnSpan);
    }
    // Set after every layout change: an explicit step is kept by the view from then on.
    verticalScrollBar()->setSingleStep(GridLayout::kVerticalLinePixels);
    horizontalScrollBar()->setSingleStep(GridLayout::kHorizontalLinePixels);
}

void CellGridView::wheelEvent(QWheelEvent* event) {
    const QPoint delta = event->angleDelta();
    if (event->modifiers().testFlag(Qt::ControlModifier)) {
        zoomRemainder_ += delta.y();
        // Deltas add up until a whole notch; each notch zooms one step and the remainder keeps its
        // sign, so two half-notch deltas zoom once.
        while (std::abs(zoomRemainder_) >= GridLayout::kWheelNotch) {
            const bool in = zoomRemainder_ > 0;
            setZoom(in ? zoom_ * kZoomStep : zoom_ / kZoomStep);
            zoomRemainder_ -= in ? GridLayout::kWheelNotch : -GridLayout::kWheelNotch;
        }
        event->accept();
        return;
    }
    // Turning the wheel away from the user (a positive delta) scrolls up, or left.
    wheelRemainderY_ += delta.y();
    wheelRemainderX_ += delta.x();
    // Integer division truncates toward zero, so a partial notch of either sign stays in the
    // remainder: one and a half notches scroll one line and keep half a notch.
    const int linesY = wheelRemainderY_ / GridLayout::kWheelNotch;
    const int linesX = wheelRemainderX_ / GridLayout::kWheelNotch;
    wheelRemainderY_ -= linesY * GridLayout::kWheelNotch;
    wheelRemainderX_ -= linesX * GridLayout::kWheelNotch;
    // Subtracting makes a positive delta move up, or left.
    if (linesY != 0) verticalScrollBar()->setValue(verticalScrollBar()->value() - linesY * GridLayout::kVerticalLinePixels);
    if (linesX != 0)
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - linesX * GridLayout::kHorizontalLinePixels);
    event->accept();
}

void CellGridView::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        copySelection();
        event->accept();
        return;
    }
    // Ctrl+0 goes back to zoom 1; every other key goes to the table view's own handling.
    if (event->modifiers().testFlag(Qt::ControlModifier) && event->key() == Qt::Key_0) {
        setZoom(1.0);
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void CellGridView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    emit currentCellChanged(current.isValid() ? current.row() : -1, current.isValid() ? current.column() : -1);
}

QString CellGridView::selectedText() const {
    const QItemSelection selection = selectionModel()->selection();
    if (selection.isEmpty()) return QString();
    // The bounding rectangle of all ranges; unselected places inside it give empty fields between
    // the tabs.
    int top = INT32_MAX, left = INT32_MAX, bottom = -1, right = -1;
    for (const QItemSelectionRange& range : selection) {
        top = std::min(top, range.top());
        left = std::min(left, range.left());
        bottom = std::max(bottom, range.bottom());
        right = std::max(right, range.right());
    }
    // With a single range every place in the rectangle is selected, so the per-cell check is
    // skipped.
    const bool oneRange = selection.size() == 1;
    QString text;
    for (int row = top; row <= bottom; ++row) {
        for (int column = left; column <= right; ++column) {
            if (column > left) text += QLatin1Char('\t');
            if (oneRange || selection.contains(model_->index(row, column)))
                text += ClipboardField(model_->cellText(row, column));
        }
        // Every row ends with a line break, the last one too.
        text += QLatin1Char('\n');
    }
    return text;
}

void CellGridView::copySelection() const {
    const QString text = selectedText();
    // Nonempty text always ends in a line break, so only an empty selection leaves the clipboard
    // as it was.
    if (!text.isEmpty()) QApplication::clipboard()->setText(text);
}

// With no current cell the search starts at (-1, -1) and finds the first match in reading order;
// setCurrentIndex also emits currentCellChanged through currentChanged.
bool CellGridView::findNext(const QString& text) {
    const QModelIndex current = currentIndex();
    int row = current.isValid() ? current.row() : -1;
    int column = current.isValid() ? current.column() : -1;
    if (!model_->find(text, row, column)) return false;
    const QModelIndex found = model_->index(row, column);
    setCurrentIndex(found);
    scrollTo(found, QAbstractItemView::PositionAtCenter);
    return true;
}

}  // namespace tabulon::gui
