/*
 * Checks where a preview export may go, then writes it to a temporary file in the target's folder.
 * That file is published under the target name only after the preview was written and the file
 * finished. CheckExportTarget runs first inside ExportPreview, so every refusal happens before
 * anything is created on disk.
 */
#include "app/save_export.h"

#include <sys/stat.h>

#include <cerrno>

#include "app/target_on_source.h"
#include "app/temporary_file.h"
#include "preview/preview_export.h"

namespace tabulon {
namespace {

bool SameFile(const struct stat& a, const struct stat& b) {
    // The same device and inode mean the same file, even when it is reached by another name or
    // through a link.
    if (a.st_dev == b.st_dev && a.st_ino == b.st_ino) return true;
    // Two device nodes for one device (/dev/sdb1 and a link or a second node).
    const bool devices = (S_ISBLK(a.st_mode) && S_ISBLK(b.st_mode)) || (S_ISCHR(a.st_mode) && S_ISCHR(b.st_mode));
    return devices && a.st_rdev == b.st_rdev;
}

}  // namespace

ExportResult CheckExportTarget(const ExportRequest& request) {
    if (!request.allowSameDevice && TargetIsOnSource(request.source, FolderOf(request.target)))
        return ExportResult::TargetOnSource;
    struct stat target {};
    if (stat(request.target.c_str(), &target) != 0) {
        // Nothing there, or a link that leads nowhere: the link itself is an existing name.
        struct stat link {};
        // A dangling link counts as an existing name and is refused unless replacing is allowed.
        if (lstat(request.target.c_str(), &link) == 0 && !request.replaceExisting) return ExportResult::TargetExists;
        return ExportResult::Saved;
    }
    struct stat source {};
    // A source that is empty or cannot be stat'ed skips this comparison.
    if (!request.source.empty() && stat(request.source.c_str(), &source) == 0 && SameFile(source, target))
        return ExportResult::TargetIsSource;
    if (S_ISDIR(target.st_mode)) return ExportResult::TargetIsFolder;
    if (!S_ISREG(target.st_mode)) return ExportResult::TargetNotAFile;
    if (!request.replaceExisting) return ExportResult::TargetExists;
    return ExportResult::Saved;
}

ExportOutcome ExportPreview(const PreviewContent& content, const ExportRequest& request) {
    ExportOutcome outcome;
    outcome.result = CheckExportTarget(request);
    if (outcome.result != ExportResult::Saved) return outcome;

    TemporaryFile file;
    if (!file.Create(FolderOf(request.target))) {
        outcome.result = ExportResult::WriteFailed;
        outcome.error = file.Error();
        return outcome;
    }
    int error = 0;
    switch (SavePreview(content, file.Path(), &error)) {
        case SavePreviewResult::Saved: break;
        case SavePreviewResult::NothingToSave: outcome.result = ExportResult::NothingToSave; return outcome;
        case SavePreviewResult::WriteFailed:
            outcome.result = ExportResult::WriteFailed;
            // A write failure that gives no error code is reported as EIO.
            outcome.error = error != 0 ? error : EIO;
            return outcome;
    }
    // The workbook writer flushed and closed its own handle; this one only closes.
    if (!file.Finish() || !file.Publish(request.target, request.replaceExisting)) {
        // EEXIST maps to TargetExists, so a target that appears after the check gets the same
        // result as one found by it.
        outcome.result = file.Error() == EEXIST ? ExportResult::TargetExists : ExportResult::WriteFailed;
        outcome.error = file.Error();
        return outcome;
    }
    outcome.result = ExportResult::Saved;
    return outcome;
}

}  // namespace tabulon
