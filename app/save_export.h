#pragma once
// Saving a preview as a new workbook file at a path the user chose (the command line's export and the
// window's save-preview). The file is written under a temporary name beside the target, flushed to the
// device and then renamed over it, so a failed or interrupted write never destroys what the target
// held. Paths that are not ours to write are refused before anything is written.

#include <string>

#include "preview/preview_workbook.h"

namespace tabulon {

enum class ExportResult {
    Saved,
    NothingToSave,    // no sheet or no cell text: nothing is written
    TargetExists,     // a file of that name exists and replacing was not asked for
    TargetIsFolder,
    TargetNotAFile,   // a block or character device, a pipe or a socket
    TargetIsSource,   // the file (or device) being recovered
    TargetOnSource,   // in a folder on the device being recovered (overwrites deleted data)
    WriteFailed,      // creating, writing, flushing or renaming failed; `error` says why
};

struct ExportOutcome {
    ExportResult result = ExportResult::WriteFailed;
    int error = 0;  // errno of a failed write
};

struct ExportRequest {
    std::string target;          // the new workbook's path
    std::string source;          // the file or device read from; never written, whatever the target
    bool replaceExisting = false;
    bool allowSameDevice = false;  // writing onto the device being recovered
};

[[nodiscard]] ExportOutcome ExportPreview(const PreviewContent& content, const ExportRequest& request);

// The refusal a target meets before any byte is written (Saved when it may be written).
ExportResult CheckExportTarget(const ExportRequest& request);

}  // namespace tabulon
