#pragma once
// The help dialog: the program's help text, read-only, with OK.

#include <QDialog>

namespace tabulon::gui {

class HelpDialog : public QDialog {
    Q_OBJECT
public:
    explicit HelpDialog(QWidget* parent = nullptr);
};

}  // namespace tabulon::gui
