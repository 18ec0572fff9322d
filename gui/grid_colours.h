#pragma once
// The grid's colours as Qt colours and style-sheet texts.

#include <QColor>
#include <QString>

#include "preview/grid_layout.h"

namespace tabulon::gui {

inline QColor ToColor(const Rgb& rgb) { return QColor(rgb.red, rgb.green, rgb.blue); }

inline QString CssColor(const Rgb& rgb) {
    return QStringLiteral("rgb(%1, %2, %3)").arg(rgb.red).arg(rgb.green).arg(rgb.blue);
}

}  // namespace tabulon::gui
