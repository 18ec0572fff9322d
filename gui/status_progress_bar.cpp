/*
 * Paints the status text over the finished bar, left-aligned within 6-pixel margins and elided in
 * the middle when too wide. setStatusText repaints only when the text actually changes.
 */
#include "gui/status_progress_bar.h"

#include <QPainter>

namespace tabulon::gui {

StatusProgressBar::StatusProgressBar(QWidget* parent) : QProgressBar(parent) {
    // Qt's own text is hidden so that it never overlaps the drawn status text.
    setTextVisible(false);
    setMinimumHeight(22);
}

void StatusProgressBar::setStatusText(const QString& text) {
    if (text == statusText_) return;
    statusText_ = text;
    update();
}

void StatusProgressBar::paintEvent(QPaintEvent* event) {
    QProgressBar::paintEvent(event);
    if (statusText_.isEmpty()) return;
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    const QRect area = rect().adjusted(6, 0, -6, 0);
    painter.drawText(area, Qt::AlignVCenter | Qt::AlignLeft,
                     fontMetrics().elidedText(statusText_, Qt::ElideMiddle, area.width()));
}

}  // namespace tabulon::gui
