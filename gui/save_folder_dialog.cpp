/*
 * Builds a folder picker from Qt's own file dialog, limited to folders, and places a red,
 * word-wrapped advice label as a new full-width row at the bottom of its grid layout.
 */
#include "gui/save_folder_dialog.h"

#include <QGridLayout>
#include <QLabel>

#include "app/strings.h"
#include "gui/ui_text.h"

namespace tabulon::gui {

SaveFolderDialog::SaveFolderDialog(QWidget* parent) : QFileDialog(parent) {
    setWindowTitle(Text(StringId::SaveFolderTitle));
    // Qt's own dialog, so that the advice can be placed inside it.
    setOption(QFileDialog::DontUseNativeDialog);
    setOption(QFileDialog::ShowDirsOnly);
    setFileMode(QFileDialog::Directory);
    setAcceptMode(QFileDialog::AcceptOpen);
    // Carriage returns are removed so the advice's line breaks are plain line feeds.
    auto* advice = new QLabel(Text(StringId::ChooseSaveFolder).remove(QLatin1Char('\r')), this);
    advice->setStyleSheet(QStringLiteral("color: #ff0000"));
    advice->setWordWrap(true);
    // Only when the layout is a QGridLayout is the advice added; a column span of -1 stretches it
    // to the last column.
    if (auto* grid = qobject_cast<QGridLayout*>(layout())) grid->addWidget(advice, grid->rowCount(), 0, 1, -1);
}

}  // namespace tabulon::gui
