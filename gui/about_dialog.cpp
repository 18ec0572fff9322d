/*
 * Builds the about box: the program icon at 48 by 48 pixels beside a label holding the about text
 * with the build's version filled in, above a single OK button that accepts the dialog. Every
 * widget is created with the dialog as parent, and the row layout is added into the dialog's
 * layout, so the dialog owns everything it builds.
 */
#include "gui/about_dialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/strings.h"
#include "gui/program_icon.h"
#include "gui/ui_text.h"

namespace tabulon::gui {

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(Text(StringId::AboutTitle));
    auto* icon = new QLabel(this);
    icon->setPixmap(ProgramIcon().pixmap(48, 48));
    icon->setAlignment(Qt::AlignTop);
    auto* text = new QLabel(Text(StringId::AboutText, {QStringLiteral(TABULON_VERSION)}), this);
    // The text can be selected and copied with the mouse but not edited.
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setText(Text(StringId::OkButton));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* row = new QHBoxLayout;
    row->addWidget(icon);
    row->addWidget(text, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(buttons);
}

}  // namespace tabulon::gui
