#pragma once
// The small images of the result tree and the data dialog, drawn at start so that the program needs
// no image files: category, folder, deleted folder, workbook, deleted workbook, fragment-scan result,
// and disk, volume and image file for the data dialog.

#include <QIcon>

namespace tabulon {
struct ResultNode;
}

namespace tabulon::gui {

enum class TreeIcon { Category, Folder, DeletedFolder, File, DeletedFile, FragmentFile, Disk, Volume, ImageFile };

const QIcon& IconFor(TreeIcon icon);
TreeIcon IconOf(const ResultNode& node);

}  // namespace tabulon::gui
