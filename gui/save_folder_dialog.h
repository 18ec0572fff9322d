#pragma once
// The folder chooser of a folder save: Qt's own file dialog in folder mode, with the advice to choose
// a folder on another disk shown in red above its buttons.

#include <QFileDialog>

namespace tabulon::gui {

class SaveFolderDialog : public QFileDialog {
    Q_OBJECT
public:
    explicit SaveFolderDialog(QWidget* parent = nullptr);
};

}  // namespace tabulon::gui
