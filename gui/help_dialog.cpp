/*
 * Shows the program's help text in a read-only plain-text view, with one OK button that accepts
 * and closes the dialog. The text comes from HelpText as UTF-16 and is converted with FromU16. The
 * OK caption is replaced by the program's own translated string, and the vertical scroll bar is
 * always shown.
 */
#include "gui/help_dialog.h"

#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/help_text.h"
#include "app/strings.h"
#include "gui/ui_text.h"

namespace tabulon::gui {

HelpDialog::HelpDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(Text(StringId::HelpTitle));
    resize(640, 520);
    auto* text = new QPlainTextEdit(this);
    text->setReadOnly(true);
    text->setPlainText(FromU16(HelpText()));
    text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setText(Text(StringId::OkButton));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(buttons);
}

}  // namespace tabulon::gui
