#pragma once
// "保存预览": the previewed sheets and cell texts written as a new, clean workbook by the program's
// own workbook writer. The dialogs it asks are injectable so that tests can answer them.

#include <QString>
#include <QWidget>

#include <functional>

#include "preview/preview_workbook.h"

namespace tabulon::gui {

struct SavePreviewDialogs {
    // The path chosen in a save dialog offering `initialName`, or empty when cancelled.
    std::function<QString(QWidget* parent, const QString& initialName, const QString& filter)> askPath;
    // True when the user agrees to the question (replace an existing file).
    std::function<bool(QWidget* parent, const QString& question)> confirm;
    // Shows a message (a failure, or that there is nothing to export).
    std::function<void(QWidget* parent, const QString& message)> tell;

    // The desktop's file dialog and message boxes.
    static SavePreviewDialogs Standard();
};

enum class SavePreviewOutcome { Saved, Cancelled, NotReplaced, NothingToExport, Failed };

// True when some sheet of the content has a cell with a text: only then is there anything to save.
bool HasExportableText(const PreviewContent* content);

// The save dialog's initial name: the previewed file's name taken from its info text, made safe as a
// file name, with ".xls" at its end; "preview.xls" when the info text names no file.
QString InitialSaveName(const QString& infoText);

// Asks for the path (".xls" appended before the question whether to replace an existing file), then
// writes. Nothing to export, a refused replacement and a write failure are each said to the user.
SavePreviewOutcome RunSavePreview(QWidget* parent, const PreviewContent* content, const QString& infoText,
                                  const SavePreviewDialogs& dialogs);

}  // namespace tabulon::gui
