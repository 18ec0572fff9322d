/*
 * Draws the program icon with QPainter on transparent pixmaps in a 64-unit coordinate space and
 * puts sizes 16, 32, 48 and 64 into one QIcon. The icon is built once, on the first call, in a
 * function-local static.
 */
#include "gui/program_icon.h"

#include <QPainter>
#include <QPixmap>

namespace tabulon::gui {
namespace {

QPixmap Draw(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Maps the 64 units onto the pixmap; at size 16 the factor is 0.25, so the 40 by 52 sheet
    // becomes 10 by 13 pixels.
    painter.scale(size / 64.0, size / 64.0);
    painter.setPen(QPen(QColor(20, 100, 45), 2));
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(8, 4, 40, 52, 3, 3);
    painter.setBrush(QColor(30, 140, 60));
    painter.drawRect(8, 4, 40, 10);
    painter.setPen(QPen(QColor(30, 140, 60), 1.5));
    for (int y = 24; y <= 48; y += 8) painter.drawLine(12, y, 44, y);
    painter.drawLine(24, 16, 24, 52);
    painter.setPen(QPen(QColor(40, 40, 40), 5, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(50, 50, 60, 60);
    painter.setPen(QPen(QColor(40, 40, 40), 3));
    painter.setBrush(QColor(200, 225, 255, 200));
    painter.drawEllipse(QPointF(42, 42), 11, 11);
    return pixmap;
}

}  // namespace

const QIcon& ProgramIcon() {
    static const QIcon icon = [] {
        QIcon made;
        for (int size : {16, 32, 48, 64}) made.addPixmap(Draw(size));
        return made;
    }();
    return icon;
}

}  // namespace tabulon::gui
