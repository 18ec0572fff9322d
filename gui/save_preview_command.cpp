/*
 * Runs the save-preview command and reports the result as a SavePreviewOutcome. It first checks
 * that the previewed content has any cell text, then asks for a path through the injected dialogs
 * and appends ".xls". It asks before replacing an existing file, then hands the content to
 * ExportPreview with the scan's source name. Nothing to export and every failure are also shown
 * through dialogs.tell, while a cancel or a refused replacement returns quietly. Standard builds
 * these dialogs from Qt's file dialog and message boxes, each titled with the save-preview button
 * text.
 */
#include "gui/save_preview_command.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

#include <algorithm>
#include <cstring>

#include "app/safe_name.h"
#include "app/save_export.h"
#include "app/scan_context.h"
#include "app/strings.h"
#include "gui/ui_text.h"
#include "preview/preview_export.h"

namespace tabulon::gui {

SavePreviewDialogs SavePreviewDialogs::Standard() {
    SavePreviewDialogs dialogs;
    dialogs.askPath = [](QWidget* parent, const QString& initialName, const QString& filter) {
        // The replacement question is asked after ".xls" is appended, so the dialog must not ask it.
        return QFileDialog::getSaveFileName(parent, Text(StringId::SavePreviewButton), initialName, filter, nullptr,
                                            QFileDialog::DontConfirmOverwrite);
    };
    dialogs.confirm = [](QWidget* parent, const QString& question) {
        // No is the default button, so pressing Enter keeps the existing file.
        return QMessageBox::question(parent, Text(StringId::SavePreviewButton), question,
                                     QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
    };
    dialogs.tell = [](QWidget* parent, const QString& message) {
        QMessageBox::warning(parent, Text(StringId::SavePreviewButton), message);
    };
    return dialogs;
}

// Null content, content with no sheets, and sheets whose cells all have empty texts all count as
// nothing to export.
bool HasExportableText(const PreviewContent* content) {
    if (!content) return false;
    return std::any_of(content->sheets.begin(), content->sheets.end(), [](const PreviewSheet& sheet) {
        return std::any_of(sheet.cells.begin(), sheet.cells.end(), [](const PreviewCell& cell) { return !cell.text.empty(); });
    });
}

QString InitialSaveName(const QString& infoText) {
    const QString format = Text(StringId::FileInfo);
    // The prefix is the format text before its first "%s"; if there is no "%s", indexOf gives -1
    // and left(-1) returns the whole format. For example, a format "File: %s" gives the prefix
    // "File: ".
    const QString prefix = format.left(format.indexOf(QLatin1String("%s")));
    QString name;
    if (!prefix.isEmpty() && infoText.startsWith(prefix)) {
        name = infoText.mid(prefix.size());
        // With no newline, indexOf gives -1 and left(-1) keeps the whole rest, so a one-line info
        // text still yields its name.
        name = name.left(name.indexOf(QLatin1Char('\n')));
    }
    name = name.trimmed();
    if (name.isEmpty()) name = QStringLiteral("preview");
    const QString safe = QString::fromStdString(SafeFileName(name.toStdU16String()));
    return QString::fromStdString(WithXlsExtension(safe.toStdString()));
}

SavePreviewOutcome RunSavePreview(QWidget* parent, const PreviewContent* content, const QString& infoText,
                                  const SavePreviewDialogs& dialogs) {
    if (!HasExportableText(content)) {
        dialogs.tell(parent, Text(StringId::NothingToExport));
        return SavePreviewOutcome::NothingToExport;
    }
    const QString chosen = dialogs.askPath(parent, InitialSaveName(infoText), Text(StringId::ExcelFilesFilter));
    if (chosen.isEmpty()) return SavePreviewOutcome::Cancelled;
    // The extension is added before the existence check, so the replacement question is asked
    // about the file that will actually be written.
    const QString path = QString::fromStdString(WithXlsExtension(chosen.toStdString()));
    if (QFileInfo::exists(path) && !dialogs.confirm(parent, Text(StringId::ReplaceExistingFile, {path})))
        return SavePreviewOutcome::NotReplaced;
    // Written beside the target and renamed over it, never onto the source or its device.
    ExportRequest request;
    request.target = path.toStdString();
    // The source name comes from the process-wide scan context, not from the caller.
    request.source = ScanContext::Global().sourceName;
    request.replaceExisting = true;  // the user has just said so
    const ExportOutcome outcome = ExportPreview(*content, request);
    switch (outcome.result) {
        case ExportResult::Saved: return SavePreviewOutcome::Saved;
        // The exporter can still find nothing to save, and that case is reported the same way as
        // the early check.
        case ExportResult::NothingToSave:
            dialogs.tell(parent, Text(StringId::NothingToExport));
            return SavePreviewOutcome::NothingToExport;
        // Every other export result falls through to the failure messages below.
        default: break;
    }
    // A nonzero code adds the system's text for it on a second line; with a zero code, only the
    // generic failure text is shown.
    if (outcome.error != 0) {
        dialogs.tell(parent, Text(StringId::SavePreviewFailed) + QStringLiteral("\n") +
                                 QString::fromLocal8Bit(std::strerror(outcome.error)));
        return SavePreviewOutcome::Failed;
    }
    dialogs.tell(parent, Text(StringId::SavePreviewFailed));
    return SavePreviewOutcome::Failed;
}

}  // namespace tabulon::gui
