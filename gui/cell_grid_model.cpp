/*
 * Turns one sheet of shared preview content into a Qt table model. setSheet indexes the sheet's
 * cells by a packed row and column key in a sorted vector, and data, cellText and find look cells
 * up there by binary search. Fonts are built from each cell's format, the base font and the
 * resolution and zoom given to setDisplay, and are cached by format index until any of these
 * changes. Sizes, merged ranges and header texts pass through from the grid layout functions for
 * the view to apply.
 */
#include "gui/cell_grid_model.h"

#include <algorithm>

#include "preview/cell_style.h"

namespace tabulon::gui {
namespace {

// Row 3, column 2 gives 3 * 65536 + 2 = 196610; keys sort by row, then column, while columns stay
// below 65536, which find's unpacking relies on.
uint32_t Key(int row, int column) { return static_cast<uint32_t>(row) * 65536u + static_cast<uint32_t>(column); }

// Each axis is mapped on its own; a value not listed adds no flag for that axis.
Qt::Alignment AlignmentOf(const CellStyle& style) {
    Qt::Alignment alignment;
    switch (style.horizontal) {
        case HorizontalAlignment::Left: alignment |= Qt::AlignLeft; break;
        case HorizontalAlignment::Centre: alignment |= Qt::AlignHCenter; break;
        case HorizontalAlignment::Right: alignment |= Qt::AlignRight; break;
    }
    switch (style.vertical) {
        case VerticalAlignment::Top: alignment |= Qt::AlignTop; break;
        case VerticalAlignment::Centre: alignment |= Qt::AlignVCenter; break;
        case VerticalAlignment::Bottom: alignment |= Qt::AlignBottom; break;
    }
    return alignment;
}

}  // namespace

CellGridModel::CellGridModel(QObject* parent) : QAbstractTableModel(parent) {}

// The reset brackets the whole rebuild, so views let go of old indexes before the cell pointers
// change; those pointers point into content_, which the shared_ptr held here keeps alive.
void CellGridModel::setSheet(std::shared_ptr<const PreviewContent> content, int sheetIndex) {
    beginResetModel();
    content_ = std::move(content);
    sheet_ = nullptr;
    sheetIndex_ = -1;
    cells_.clear();
    fonts_.clear();
    extent_ = GridExtent();
    if (content_ && sheetIndex >= 0 && static_cast<size_t>(sheetIndex) < content_->sheets.size()) {
        sheetIndex_ = sheetIndex;
        sheet_ = &content_->sheets[static_cast<size_t>(sheetIndex)];
        extent_ = UsedExtent(*sheet_);
        cells_.reserve(sheet_->cells.size());
        for (const PreviewCell& cell : sheet_->cells) cells_.emplace_back(Key(cell.row, cell.column), &cell);
        // Cells come in reading order as a rule; a stable sort keeps the record order of repeats.
        auto byKey = [](const auto& a, const auto& b) { return a.first < b.first; };
        if (!std::is_sorted(cells_.begin(), cells_.end(), byKey)) std::stable_sort(cells_.begin(), cells_.end(), byKey);
        // Of cells at one place the last one counts.
        auto last = std::unique(cells_.rbegin(), cells_.rend(), [](const auto& a, const auto& b) { return a.first == b.first; });
        // Walking backwards, unique keeps the first of each run it meets, the last in record
        // order, and packs survivors toward the back; erasing up to last.base() drops the leftover
        // front slots. Example: keys 5a, 5b, 7 reversed are 7, 5b, 5a; unique keeps 7 and 5b, and
        // one front slot is erased.
        cells_.erase(cells_.begin(), last.base());
    }
    endResetModel();
}

void CellGridModel::clear() { setSheet(nullptr, -1); }

// A zero or negative value keeps the previous setting; cached fonts are dropped because their
// pixel sizes depend on both, and FontRole is reported changed across the whole grid so views ask
// again.
void CellGridModel::setDisplay(double dotsPerInch, double zoom) {
    if (dotsPerInch > 0) dotsPerInch_ = dotsPerInch;
    if (zoom > 0) zoom_ = zoom;
    fonts_.clear();
    if (rowCount() > 0 && columnCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::FontRole});
}

// Emits nothing itself; the view's constructor follows it with setDisplay, which does.
void CellGridModel::setBaseFont(const QFont& font) {
    baseFont_ = font;
    fonts_.clear();
}

int CellGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : extent_.rows; }
int CellGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : extent_.columns; }

// Binary search over the sorted keys; null where the sheet has no cell.
const PreviewCell* CellGridModel::cellAt(int row, int column) const {
    const uint32_t key = Key(row, column);
    auto found = std::lower_bound(cells_.begin(), cells_.end(), key, [](const auto& entry, uint32_t k) { return entry.first < k; });
    return found != cells_.end() && found->first == key ? found->second : nullptr;
}

// Cells sharing a format share one cached font. The weight is rounded down to a multiple of ten
// and kept within 100 to 900, so 705 becomes 700 and 1000 becomes 900.
QFont CellGridModel::fontOf(const PreviewCell& cell) const {
    auto cached = fonts_.find(cell.formatIndex);
    if (cached != fonts_.end()) return cached->second;
    CellStyle style = StyleOfCell(*content_, cell);
    QFont font = baseFont_;
    if (style.hasFont) {
        // The workbook's face comes first, with the base font's family as fallback when it is not
        // installed.
        if (!style.faceName.empty()) font.setFamilies({QString::fromStdU16String(style.faceName), baseFont_.family()});
        font.setWeight(static_cast<QFont::Weight>(std::clamp<int>(style.weight / 10 * 10, 100, 900)));
        font.setItalic(style.italic);
        font.setUnderline(style.underline);
        font.setStrikeOut(style.strikeOut);
    }
    // Points times zoom, converted at the display's resolution; when that comes to zero or less
    // the base font's size stays.
    const int pixels = PointsToPixels(style.heightPoints * zoom_, dotsPerInch_);
    if (pixels > 0) font.setPixelSize(pixels);
    fonts_.emplace(cell.formatIndex, font);
    return font;
}

// Places without a cell give an invalid QVariant for every role, which the delegate draws as no
// text.
QVariant CellGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !sheet_) return QVariant();
    const PreviewCell* cell = cellAt(index.row(), index.column());
    if (!cell) return QVariant();
    switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole: return QString::fromStdU16String(cell->text);
        case Qt::FontRole: return fontOf(*cell);
        // The style is looked up again on each alignment or wrap request; only fonts are cached.
        case Qt::TextAlignmentRole: return QVariant::fromValue(AlignmentOf(StyleOfCell(*content_, *cell)));
        case WrapRole: return StyleOfCell(*content_, *cell).wrap;
        default: return QVariant();
    }
}

// Header texts depend only on the section number, so they work with no sheet shown.
QVariant CellGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    if (role != Qt::DisplayRole) return QVariant();
    return QString::fromStdU16String(orientation == Qt::Horizontal ? ColumnHeaderText(section) : RowHeaderText(section));
}

Qt::ItemFlags CellGridModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

QString CellGridModel::cellText(int row, int column) const {
    const PreviewCell* cell = cellAt(row, column);
    return cell ? QString::fromStdU16String(cell->text) : QString();
}

// kEmpty lets sizes be asked for with no sheet shown, giving the layout rules' defaults.
int CellGridModel::columnWidth(int column) const {
    static const PreviewSheet kEmpty;
    return ColumnWidthPixels(sheet_ ? *sheet_ : kEmpty, column);
}

int CellGridModel::rowHeight(int row) const {
    static const PreviewSheet kEmpty;
    return RowHeightPixels(sheet_ ? *sheet_ : kEmpty, row);
}

// Only columns inside the extent whose width differs from the default are listed, so the view
// resizes no more sections than it must.
std::vector<int> CellGridModel::sizedColumns() const {
    std::vector<int> columns;
    if (!sheet_) return columns;
    for (const auto& [column, width] : sheet_->columnWidths)
        if (column >= 0 && column < extent_.columns && columnWidth(column) != columnWidth(-1)) columns.push_back(column);
    return columns;
}

std::vector<int> CellGridModel::sizedRows() const {
    std::vector<int> rows;
    if (!sheet_) return rows;
    for (const auto& [row, height] : sheet_->rowHeights)
        if (row >= 0 && row < extent_.rows && rowHeight(row) != rowHeight(-1)) rows.push_back(row);
    return rows;
}

std::vector<MergeSpan> CellGridModel::mergeSpans() const { return sheet_ ? MergeSpans(*sheet_) : std::vector<MergeSpan>(); }

// Searches from the key just after (row, column) to the end, then wraps from the first cell up to
// that point; a row of -1 searches from the first cell. The current cell lies before the start, so
// a lone match there is found again in the wrapped part.
bool CellGridModel::find(const QString& text, int& row, int& column) const {
    if (text.isEmpty() || cells_.empty()) return false;
    auto start = cells_.begin();
    if (row >= 0) {
        const uint32_t after = Key(row, column) + 1;
        start = std::lower_bound(cells_.begin(), cells_.end(), after, [](const auto& entry, uint32_t k) { return entry.first < k; });
    }
    auto matches = [&text](const auto& entry) {
        return QString::fromStdU16String(entry.second->text).contains(text, Qt::CaseInsensitive);
    };
    auto hit = std::find_if(start, cells_.end(), matches);
    if (hit == cells_.end()) {
        hit = std::find_if(cells_.begin(), start, matches);
        // The wrapped search reaching start means no cell matches.
        if (hit == start) return false;
    }
    // Undoes Key: the high 16 bits give the row, the low 16 the column.
    row = static_cast<int>(hit->first >> 16);
    column = static_cast<int>(hit->first & 0xFFFF);
    return true;
}

}  // namespace tabulon::gui
