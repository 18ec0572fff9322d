#pragma once
// The program's icon, drawn rather than loaded: a green workbook with a magnifier.

#include <QIcon>

namespace tabulon::gui {

const QIcon& ProgramIcon();

}  // namespace tabulon::gui
