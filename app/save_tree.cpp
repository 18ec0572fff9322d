/*
 * Saves a result tree below a folder: folders are re-created with MakeDirectories and each file
 * node goes through SaveFile, while a shared SaveSession collects outcomes in its report and
 * drives progress and stop. SaveTree walks the tree with an explicit stack of folder frames.
 * RunSaveWorker resets the progress state, sizes it with CountFiles, runs SaveTree and turns
 * running out of memory into a flag in the report. StartSaveWorker claims the idle progress state
 * and then runs RunSaveWorker on a new thread.
 */
#include "app/save_tree.h"

#include <new>

#include "app/error_text.h"
#include "app/make_directories.h"
#include "app/safe_name.h"
#include "app/strings.h"
#include "app/utf_text.h"

namespace tabulon {
namespace {

// The stop flag is checked before each file. The position advances before SaveFile runs, so it
// counts files started rather than files finished.
void SaveOneFile(const ResultNode& file, const std::string& folder, SaveSession& session) {
    if (session.progress.StopRequested()) {
        session.report.stopped = true;
        return;
    }
    session.progress.progressPos.fetch_add(1, std::memory_order_relaxed);
    session.progress.SetStatusText(FormatText(LoadString(StringId::Saving), {file.name}));
    std::string path = JoinSafe(folder, file.name);
    SaveFileOutcome outcome = SaveFile(file, session.sourceName, path);
    // Reports the numbered path when a file was made, and otherwise the path that was intended.
    const std::string& used = outcome.path.empty() ? path : outcome.path;
    if (!outcome.path.empty()) session.report.saved.push_back({&file, outcome.path, outcome.bytesWritten, outcome.result});
    if (outcome.result == SaveResult::Written)
        ++session.report.filesWritten;
    else if (IsSaveFailure(outcome.result))
        session.report.problems.push_back({used, outcome.result, outcome.error});
    if (session.events && outcome.result != SaveResult::NoSectors)
        session.events->FileSaved(used, outcome.result == SaveResult::Written);
}

}  // namespace

// Counts files with its own stack rather than recursion. A folder or category with no children
// counts 0.
int64_t CountFiles(const ResultNode& node) {
    int64_t count = 0;
    std::vector<const ResultNode*> pending {&node};
    while (!pending.empty()) {
        const ResultNode* current = pending.back();
        pending.pop_back();
        if (current->IsFile()) {
            ++count;
            continue;
        }
        for (const auto& child : current->children) pending.push_back(child.get());
    }
    return count;
}

void SaveTree(const ResultNode& node, const std::string& parentPath, SaveSession& session) {
    if (node.IsFile()) {
        SaveOneFile(node, parentPath, session);
        return;
    }
    // Pre-order with an explicit stack, so that no folder depth can exhaust the stack.
    struct Frame {
        const ResultNode* folder;
        std::string path;
        size_t next;
    };
    std::vector<Frame> stack;
    // When the top folder cannot be made, the stack is still empty, so the whole save is stopped.
    // A deeper folder that fails is recorded as a problem along with its file count, and its
    // subtree is skipped.
    auto enter = [&](const ResultNode& folder, const std::string& parent) {
        std::string path = JoinSafe(parent, folder.name);
        int error = 0;
        if (MakeDirectories(path, error)) {
            stack.push_back({&folder, std::move(path), 0});
            return;
        }
        if (!stack.empty()) {
            session.report.problems.push_back({path, SaveResult::NotCreated, error, CountFiles(folder)});
            return;
        }
        std::u16string message = FormatText(LoadString(StringId::CreateFolderFailed), {FromUtf8(path)});
        if (error != 0) message += u"\r\n" + FromUtf8(ErrorText(error));
        session.report.folderError = message;
        session.report.stopped = true;
        session.progress.RequestStop();
        if (session.events) session.events->Notice(message);
    };
    enter(node, parentPath);
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next >= frame.folder->children.size()) {
            stack.pop_back();
            continue;
        }
        if (session.progress.StopRequested()) {
            session.report.stopped = true;
            break;
        }
        // next is advanced before enter runs, because enter may push a frame and move the vector's
        // storage.
        const ResultNode& child = *frame.folder->children[frame.next++];
        if (child.IsFile())
            SaveOneFile(child, frame.path, session);
        else
            enter(child, std::string(frame.path));  // may invalidate `frame`
    }
}

SaveReport RunSaveWorker(const ResultNode& node, const std::string& folder, const std::string& sourceName,
                         ProgressState& progress, WorkerEvents* events) {
    // Progress is reset before anything is counted, so a stale maximum or stop request from an
    // earlier run does not show.
    progress.SetMax(0);
    progress.SetPos(0);
    progress.SetBusy(true);
    progress.SetStopRequested(false);
    SaveSession session {sourceName, progress, events, {}};
    // A node with no children produces an empty report, starts no work events, and only toggles
    // the busy flag.
    if (!node.children.empty()) {
        if (events) events->WorkStarted();
        int64_t total = CountFiles(node);
        // Clamped because the progress maximum is 32-bit.
        progress.SetMax(total > INT32_MAX ? INT32_MAX : int32_t(total));
        progress.SetPos(0);
        // Memory running out ends the save, never the program: the files written so far are whole.
        try {
            SaveTree(node, folder, session);
        } catch (const std::bad_alloc&) {
            session.report.outOfMemory = true;
            session.report.stopped = true;
        }
        if (events) events->WorkEnded();
    }
    progress.SetBusy(false);
    // Clears a stop request so that it cannot end the next worker.
    progress.SetStopRequested(false);
    return std::move(session.report);
}

// Returns a non-joinable thread when ClaimIdle fails. node and progress are captured by reference,
// and *reportOut is written on the worker thread, so the caller must keep them alive and read the
// report only after join.
std::thread StartSaveWorker(const ResultNode& node, std::string folder, std::string sourceName, ProgressState& progress,
                            WorkerEvents* events, SaveReport* reportOut) {
    if (!progress.ClaimIdle()) return {};
    return std::thread([&node, folder = std::move(folder), sourceName = std::move(sourceName), &progress, events, reportOut] {
        SaveReport report = RunSaveWorker(node, folder, sourceName, progress, events);
        if (reportOut) *reportOut = std::move(report);
    });
}

}  // namespace tabulon
