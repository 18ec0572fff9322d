#pragma once
// The about box: the program's icon, name and version.

#include <QDialog>

namespace tabulon::gui {

class AboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit AboutDialog(QWidget* parent = nullptr);
};

}  // namespace tabulon::gui
