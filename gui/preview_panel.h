#pragma once
// The right-hand side of the main window: a title strip (the previewed file's info text and the full
// text of the selected cell, a find box and the "保存预览" button), the cell grid, and a tab per sheet.
// A workbook is read off the window's thread; a result whose workbook was replaced meanwhile is
// dropped.

#include <QElapsedTimer>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <thread>
#include <vector>

#include "gui/save_preview_command.h"
#include "preview/preview_workbook.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace tabulon::gui {

class CellGridView;
class SheetTabBar;

class PreviewPanel : public QWidget {
    Q_OBJECT
public:
    explicit PreviewPanel(QWidget* parent = nullptr);
    ~PreviewPanel() override;

    // Reads the workbook in `bytes` (a recovered file's data; any bytes are safe) and shows its first
    // sheet. The info text is shown at once, the cells when the reader is done.
    void showWorkbook(const QString& infoText, std::vector<std::uint8_t> bytes);
    void clear();

    // What is shown; null before the first workbook is read and after clear().
    const PreviewContent* content() const { return content_.get(); }
    CellGridView* grid() const { return grid_; }
    SheetTabBar* tabBar() const { return tabs_; }
    QPushButton* saveButton() const { return saveButton_; }
    QString infoText() const;
    QString selectedCellText() const;
    // Milliseconds from the last showWorkbook call to its first sheet being shown.
    qint64 lastShowMilliseconds() const { return lastShowMilliseconds_; }

    // The save dialogs; tests answer them.
    void setSaveDialogs(SavePreviewDialogs dialogs) { dialogs_ = std::move(dialogs); }
    SavePreviewOutcome savePreview();

    // Ctrl+F: the find box; Enter looks for the next cell holding its text.
    void showFindBox();
    bool findNext(const QString& text);

signals:
    // A workbook passed to showWorkbook has been read and its first sheet is shown.
    void workbookShown();

private:
    struct Parse {
        std::thread thread;
        std::atomic<bool> finished {false};
    };

    void showContent(std::uint64_t generation, std::shared_ptr<const PreviewContent> content);
    void showSheet(int index);
    void showCell(int row, int column);
    void joinFinishedParses(bool all);

    QLabel* info_;
    QLineEdit* cellText_;
    QLineEdit* findBox_;
    QLabel* findResult_;
    QPushButton* saveButton_;
    CellGridView* grid_;
    SheetTabBar* tabs_;
    std::shared_ptr<const PreviewContent> content_;
    std::uint64_t generation_ = 0;  // of the workbook last asked for; older results are dropped
    std::list<std::unique_ptr<Parse>> parses_;
    SavePreviewDialogs dialogs_;
    QElapsedTimer showTimer_;
    qint64 lastShowMilliseconds_ = -1;
};

}  // namespace tabulon::gui
