#include "gui/tree_icons.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QStyle>

#include <array>

#include "app/result_node.h"

namespace tabulon::gui {
namespace {

constexpr int kSize = 16;

// A sheet of paper with a green grid: a workbook.
QPixmap Workbook(const QColor& grid) {
    QPixmap pixmap(kSize, kSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(QColor(90, 90, 90));
    painter.setBrush(Qt::white);
    painter.drawRect(2, 1, 11, 13);
    painter.setPen(grid);
    for (int y = 4; y <= 12; y += 3) painter.drawLine(4, y, 11, y);
    painter.drawLine(7, 3, 7, 13);
    return pixmap;
}

// A red cross over the lower right corner marks what was deleted.
QPixmap Deleted(QPixmap pixmap) {
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(210, 30, 30), 2));
    painter.drawLine(9, 9, 15, 15);
    painter.drawLine(15, 9, 9, 15);
    return pixmap;
}

// Three blue pieces in the lower right corner: rebuilt from fragments.
QPixmap Fragmented(QPixmap pixmap) {
    QPainter painter(&pixmap);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(30, 100, 210));
    painter.drawRect(9, 12, 3, 3);
    painter.drawRect(13, 12, 3, 3);
    painter.drawRect(13, 8, 3, 3);
    return pixmap;
}

// A category: a folder with a small workbook in front, so that the four result categories do not
// look like the folders found on the disk.
QPixmap Category(QPixmap folder, const QPixmap& workbook) {
    QPainter painter(&folder);
    painter.drawPixmap(QRect(6, 5, 11, 11), workbook);
    return folder;
}

QPixmap Standard(QStyle::StandardPixmap which) {
    return QApplication::style()->standardIcon(which).pixmap(kSize, kSize);
}

std::array<QIcon, 9> MakeIcons() {
    const QPixmap folder = Standard(QStyle::SP_DirIcon);
    const QPixmap file = Workbook(QColor(30, 140, 60));
    return {
        QIcon(Category(Standard(QStyle::SP_DirClosedIcon), file)),
        QIcon(folder),
        QIcon(Deleted(folder)),
        QIcon(file),
        QIcon(Deleted(Workbook(QColor(150, 150, 150)))),
        QIcon(Fragmented(Deleted(Workbook(QColor(150, 150, 150))))),
        QIcon(Standard(QStyle::SP_DriveHDIcon)),
        QIcon(Standard(QStyle::SP_DriveFDIcon)),
        QIcon(Standard(QStyle::SP_FileIcon)),
    };
}

}  // namespace

const QIcon& IconFor(TreeIcon icon) {
    static const std::array<QIcon, 9> icons = MakeIcons();
    return icons[size_t(icon)];
}

TreeIcon IconOf(const ResultNode& node) {
    if (node.kind == ResultNodeKind::Category) return TreeIcon::Category;
    const bool deleted = node.Has(ResultNodeFlags::Deleted);
    if (!node.IsFile()) return deleted ? TreeIcon::DeletedFolder : TreeIcon::Folder;
    if (node.Has(ResultNodeFlags::FragmentResult)) return TreeIcon::FragmentFile;
    return deleted ? TreeIcon::DeletedFile : TreeIcon::File;
}

}  // namespace tabulon::gui
