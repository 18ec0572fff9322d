/*
 * Shows a workbook preview: a title strip with the file's info text, the current cell's name and
 * text, a find box and a save button, above a cell grid and its sheet tabs. showWorkbook parses
 * the bytes on a new thread for each request and queues the result back to the panel's thread,
 * where showContent fills the tabs and grid. A generation counter, raised by both showWorkbook and
 * clear, lets showContent drop results from requests that have since been replaced. Parse threads
 * that have marked themselves finished are joined on later calls, and the destructor joins all of
 * them.
 */
#include "gui/preview_panel.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include "app/strings.h"
#include "gui/ui_text.h"
#include "gui/cell_grid_view.h"
#include "gui/grid_colours.h"
#include "gui/sheet_tab_bar.h"
#include "preview/grid_layout.h"

namespace tabulon::gui {
namespace {

// A fixed-height strip in the title colour; setAutoFillBackground is what makes the palette's
// Window colour get painted.
QWidget* TitleStrip(QWidget* parent) {
    auto* strip = new QWidget(parent);
    strip->setFixedHeight(GridLayout::kTitleHeight);
    strip->setAutoFillBackground(true);
    QPalette palette = strip->palette();
    palette.setColor(QPalette::Window, ToColor(GridColour::kTitleBackground));
    strip->setPalette(palette);
    return strip;
}

}  // namespace

PreviewPanel::PreviewPanel(QWidget* parent) : QWidget(parent), dialogs_(SavePreviewDialogs::Standard()) {
    QWidget* title = TitleStrip(this);
    info_ = new QLabel(title);
    info_->setTextFormat(Qt::PlainText);
    info_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    info_->setMinimumWidth(0);
    cellText_ = new QLineEdit(title);
    cellText_->setReadOnly(true);
    cellText_->setFrame(false);
    // A transparent background lets the read-only cell text sit on the strip's colour instead of a
    // white box.
    cellText_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    findBox_ = new QLineEdit(title);
    findBox_->setPlaceholderText(Text(StringId::FindInSheet));
    findBox_->setClearButtonEnabled(true);
    findBox_->setMaximumWidth(160);
    // Hidden until the Find shortcut opens it.
    findBox_->hide();
    findResult_ = new QLabel(title);
    findResult_->hide();
    saveButton_ = new QPushButton(Text(StringId::SavePreviewButton), title);
    // Stays disabled until showContent finds text that can be exported.
    saveButton_->setEnabled(false);

    auto* titleLayout = new QHBoxLayout(title);
    titleLayout->setContentsMargins(GridLayout::kTitleInset, GridLayout::kTitleInset, GridLayout::kTitleInset,
                                    GridLayout::kTitleInset);
    // Stretch factors 2 and 3 split the strip's spare width between the info text and the cell
    // text; the find box, its result and the button keep their own size hints.
    titleLayout->addWidget(info_, 2);
    titleLayout->addWidget(cellText_, 3);
    titleLayout->addWidget(findBox_);
    titleLayout->addWidget(findResult_);
    titleLayout->addWidget(saveButton_);

    grid_ = new CellGridView(this);
    tabs_ = new SheetTabBar(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(title);
    // Stretch 1 gives the grid all the height left after the title strip and the tab bar.
    layout->addWidget(grid_, 1);
    layout->addWidget(tabs_);

    // Widths in characters and heights in points become pixels with this display's measures.
    SetPreviewScale(ScaleFromFontMetrics(QFontMetricsF(grid_->font()).horizontalAdvance(QLatin1Char('0')),
                                         grid_->logicalDpiY()));

    connect(tabs_, &QTabBar::currentChanged, this, [this](int index) { showSheet(index); });
    connect(grid_, &CellGridView::currentCellChanged, this, [this](int row, int column) { showCell(row, column); });
    connect(saveButton_, &QPushButton::clicked, this, [this] { savePreview(); });
    connect(findBox_, &QLineEdit::returnPressed, this, [this] { findNext(findBox_->text()); });
    auto* find = new QShortcut(QKeySequence::Find, this);
    // With this context the Find key fires only while the focus is inside this panel, not anywhere
    // in the window.
    find->setContext(Qt::WidgetWithChildrenShortcut);
    connect(find, &QShortcut::activated, this, [this] { showFindBox(); });
    // Attached to the find box with WidgetShortcut context, so Escape acts only while the box has
    // focus; it hides the box and its message and hands focus back to the grid.
    auto* closeFind = new QShortcut(QKeySequence(Qt::Key_Escape), findBox_);
    closeFind->setContext(Qt::WidgetShortcut);
    connect(closeFind, &QShortcut::activated, this, [this] {
        findBox_->hide();
        findResult_->hide();
        grid_->setFocus();
    });
}

// Passing true joins every parse thread, including any still running, so the destructor waits for
// them because each thread holds a pointer to this panel.
PreviewPanel::~PreviewPanel() { joinFinishedParses(true); }

void PreviewPanel::showWorkbook(const QString& infoText, std::vector<std::uint8_t> bytes) {
    // Each request gets a new number; after two quick calls with generations 1 and 2, the result
    // of parse 1 arrives while generation_ is 2 and showContent drops it.
    const std::uint64_t generation = ++generation_;
    showTimer_.start();
    info_->setText(infoText);
    // The old workbook is cleared at once, so it is never shown under the new info text while the
    // new one parses.
    content_.reset();
    tabs_->setSheets(nullptr);
    grid_->clearSheet();
    saveButton_->setEnabled(false);
    joinFinishedParses(false);

    auto parse = std::make_unique<Parse>();
    // The thread keeps a raw pointer because the unique_ptr is moved into parses_; the Parse
    // object itself does not move.
    Parse* running = parse.get();
    running->thread = std::thread([this, running, generation, data = std::move(bytes)] {
        PreviewWorkbook workbook;
        workbook.Load(data.data(), data.size());
        auto content = std::make_shared<const PreviewContent>(workbook.Snapshot());
        // Queued, so showContent runs on the panel's thread; the content is shared and const, so
        // the thread hands it over without further access.
        QMetaObject::invokeMethod(
            this, [this, generation, content] { showContent(generation, content); }, Qt::QueuedConnection);
        // Set after the result is posted, so a thread flagged finished has nothing left to do but
        // return, and joining it does not wait on the parse.
        running->finished = true;
    });
    parses_.push_back(std::move(parse));
}

void PreviewPanel::clear() {
    // Raising the generation makes any parse still running have its result dropped when it
    // arrives.
    ++generation_;
    info_->clear();
    content_.reset();
    tabs_->setSheets(nullptr);
    grid_->clearSheet();
    saveButton_->setEnabled(false);
    findResult_->hide();
    joinFinishedParses(false);
}

void PreviewPanel::showContent(std::uint64_t generation, std::shared_ptr<const PreviewContent> content) {
    joinFinishedParses(false);
    if (generation != generation_) return;  // another workbook was asked for meanwhile
    content_ = std::move(content);
    // Every sheet gets its tab, whether or not the workbook holds a string table.
    tabs_->setSheets(content_.get());
    // The first sheet is shown, or -1 when the workbook has no sheets.
    showSheet(content_->sheets.empty() ? -1 : 0);
    saveButton_->setEnabled(HasExportableText(content_.get()));
    // Time from showWorkbook to now: the parse, the queued hand-over and filling the tabs and
    // grid.
    lastShowMilliseconds_ = showTimer_.elapsed();
    emit workbookShown();
}

void PreviewPanel::showSheet(int index) { grid_->showSheet(content_, index); }

void PreviewPanel::showCell(int row, int column) {
    // A negative row or column means the grid has no current cell.
    if (row < 0 || column < 0) {
        cellText_->clear();
        return;
    }
    // The cell's name is its column header text followed by its row header text.
    const QString name = QString::fromStdU16String(ColumnHeaderText(column) + RowHeaderText(row));
    cellText_->setText(Text(StringId::PreviewCellLabel, {name}) + grid_->gridModel()->cellText(row, column));
    // Moves the view to the start so a long text shows from its beginning.
    cellText_->setCursorPosition(0);
}

QString PreviewPanel::infoText() const { return info_->text(); }

QString PreviewPanel::selectedCellText() const { return cellText_->text(); }

// Before any content arrives the content pointer is null, and RunSavePreview receives it as such.
SavePreviewOutcome PreviewPanel::savePreview() { return RunSavePreview(this, content_.get(), info_->text(), dialogs_); }

void PreviewPanel::showFindBox() {
    findBox_->show();
    findBox_->setFocus();
    // Selecting the old search text lets typing replace it.
    findBox_->selectAll();
}

bool PreviewPanel::findNext(const QString& text) {
    const bool found = grid_->findNext(text);
    // The message appears only on a miss; a hit hides it again.
    findResult_->setText(found ? QString() : Text(StringId::TextNotFound, {text}));
    findResult_->setVisible(!found);
    return found;
}

// With all false only threads flagged finished are joined, so no call blocks; erase returns the
// next element, which is why the iterator only advances when nothing was erased.
void PreviewPanel::joinFinishedParses(bool all) {
    for (auto it = parses_.begin(); it != parses_.end();) {
        if (all || (*it)->finished) {
            (*it)->thread.join();
            it = parses_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace tabulon::gui
