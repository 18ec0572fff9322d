/*
 * Implements each UserDialogs question with a modal Qt dialog run by exec. Cancel or a closed
 * dialog maps to nullopt or false. Message boxes are titled with the product name, have their
 * buttons relabelled from the string table, and have carriage returns removed from their text.
 */
#include "gui/user_dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>

#include "app/strings.h"
#include "gui/about_dialog.h"
#include "gui/data_dialog.h"
#include "gui/help_dialog.h"
#include "gui/save_folder_dialog.h"
#include "gui/ui_text.h"

namespace tabulon::gui {

std::optional<std::string> InteractiveDialogs::chooseSource(QWidget* parent) {
    // The wait cursor covers only source discovery, which runs before the dialog exists. The
    // restoreOverrideCursor call pairs with this single setOverrideCursor.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const DiscoveryResult found = DiscoverSources();
    QApplication::restoreOverrideCursor();
    DataDialog dialog(found, parent);
    if (dialog.localSourceCount() == 0) {
        // Said once the dialog is on screen, which still opens so that an image can be chosen.
        QTimer::singleShot(0, &dialog, [&dialog] {
            QMessageBox::information(&dialog, Text(StringId::NoticeTitle), Text(StringId::InsertStick));
        });
    }
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.chosenSource();
}

std::optional<QString> InteractiveDialogs::chooseSaveFolder(QWidget* parent) {
    SaveFolderDialog dialog(parent);
    // An accepted dialog with no selection counts as cancelled; otherwise the first selected entry
    // is returned.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().front();
}

std::optional<QString> InteractiveDialogs::chooseSaveFile(QWidget* parent, const QString& initialName) {
    // This call keeps the file dialog's own overwrite question, unlike the preview save, which
    // turns it off.
    const QString path = QFileDialog::getSaveFileName(parent, Text(StringId::SaveFileTitle), initialName,
                                                      Text(StringId::ExcelFileFilter));
    if (path.isEmpty()) return std::nullopt;
    return path;
}

std::optional<SettingsValues> InteractiveDialogs::editSettings(QWidget* parent, const SettingsValues& current) {
    SettingsDialog dialog(current, parent);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.values();
}

bool InteractiveDialogs::confirm(QWidget* parent, const QString& text) {
    // QString(text) makes a modifiable copy, because remove works in place and the parameter is
    // const.
    QMessageBox box(QMessageBox::Question, Text(StringId::ProductName), QString(text).remove(QLatin1Char('\r')),
                    QMessageBox::Ok | QMessageBox::Cancel, parent);
    box.button(QMessageBox::Ok)->setText(Text(StringId::OkButton));
    box.button(QMessageBox::Cancel)->setText(Text(StringId::CancelButton));
    return box.exec() == QMessageBox::Ok;
}

void InteractiveDialogs::inform(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::Information, Text(StringId::ProductName), QString(text).remove(QLatin1Char('\r')),
                    QMessageBox::Ok, parent);
    box.button(QMessageBox::Ok)->setText(Text(StringId::OkButton));
    box.exec();
}

void InteractiveDialogs::showSaveSummary(QWidget* parent, const SaveSummary& summary) {
    SaveSummaryDialog(summary, parent).exec();
}

void InteractiveDialogs::showHelp(QWidget* parent) { HelpDialog(parent).exec(); }

void InteractiveDialogs::showAbout(QWidget* parent) { AboutDialog(parent).exec(); }

}  // namespace tabulon::gui
