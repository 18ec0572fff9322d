#pragma once
// The preview's place in the main window: shows the selected workbook. This version shows the file's
// info text only; the cell grid replaces it.

#include <QLabel>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <vector>

namespace tabulon::gui {

class PreviewPanel : public QWidget {
    Q_OBJECT
public:
    explicit PreviewPanel(QWidget* parent = nullptr);
    void showWorkbook(const QString& infoText, std::vector<std::uint8_t> bytes);  // parses and shows
    void clear();

private:
    QLabel* info_;
};

}  // namespace tabulon::gui
