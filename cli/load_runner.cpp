#include "cli/load_runner.h"

#include <fmt/core.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <mutex>
#include <thread>

#include "app/error_text.h"
#include "app/make_directories.h"
#include "app/node_id.h"
#include "app/progress_state.h"
#include "app/scan_settings.h"
#include "app/strings.h"
#include "app/target_on_source.h"
#include "app/temporary_file.h"
#include "fragment/records/record_succession_table.h"
#include "app/utf_text.h"
#include "fs/code_page.h"
#include "source/sector_reader.h"

namespace tabulon::cli {
namespace {

// Stop signals (Ctrl-C, SIGTERM) received so far, and the first one's number for the exit status.
std::atomic<int> stopSignals {0};
std::atomic<int> firstStopSignal {0};

extern "C" void OnStopSignal(int signal) {
    int none = 0;
    firstStopSignal.compare_exchange_strong(none, signal);
    if (stopSignals.fetch_add(1) > 0) {
        // The second stop ends the program at once. Files being written carry a temporary name, so
        // nothing partial is left under a final name.
        static const char text[] = "\ntabulon: stopped at once\n";
        ssize_t ignored = write(STDERR_FILENO, text, sizeof text - 1);
        (void)ignored;
        _exit(128 + signal);
    }
    ProgressState::Global().stopRequested.store(1, std::memory_order_relaxed);
}

void InstallInterruptHandler() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A parent may start us with the stop signals blocked; a stop already pending arrives now.
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    pthread_sigmask(SIG_UNBLOCK, &stops, nullptr);
}

bool StderrIsTerminal() { return isatty(STDERR_FILENO) == 1; }

// Shows the worker's status text and position on one line of the terminal, every 300 ms.
class ProgressLine {
public:
    void Show(const ProgressState& progress) {
        if (!terminal_) return;
        std::string line = ToUtf8(progress.StatusText());
        if (line.empty()) return;
        int32_t max = progress.Max();
        if (max > 0) line += fmt::format(" {}/{}", progress.Pos(), max);
        if (line.size() > 200) line.resize(200);
        fmt::print(stderr, "\r\033[K{}", line);
        std::fflush(stderr);
        shown_ = true;
    }
    void Clear() {
        if (shown_) fmt::print(stderr, "\r\033[K");
        shown_ = false;
    }

private:
    bool terminal_ = StderrIsTerminal();
    bool shown_ = false;
};

class CliEvents : public WorkerEvents {
public:
    void Notice(std::u16string_view text) override {
        std::lock_guard lock(mutex_);
        pending_.push_back(ToUtf8(text));
    }
    // Messages are printed by the main thread, between progress lines.
    std::vector<std::string> Take() {
        std::lock_guard lock(mutex_);
        return std::move(pending_);
    }

private:
    std::mutex mutex_;
    std::vector<std::string> pending_;
};

// Runs `work` on a worker thread while this thread keeps the progress line fresh. A worker clears the
// stop request when it starts; a stop signal received after `stopsBefore` is passed on again, so that a
// Ctrl-C given just before the worker started is not lost.
template <typename Work>
void RunWithProgress(Work work, int stopsBefore) {
    std::atomic<bool> done {false};
    std::thread worker([&] {
        work();
        done.store(true);
    });
    ProgressLine line;
    auto next = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (!done.load()) {
        if (stopSignals.load() > stopsBefore) ProgressState::Global().RequestStop();
        if (std::chrono::steady_clock::now() >= next) {
            line.Show(ProgressState::Global());
            next += std::chrono::milliseconds(300);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    worker.join();
    line.Clear();
}

std::string SaveProblemText(const SaveProblem& problem) {
    std::string reason = problem.error != 0 ? ": " + ErrorText(problem.error) : std::string();
    if (problem.folderFiles >= 0)
        return fmt::format("the folder could not be created{}; {} file{} in it not saved", reason, problem.folderFiles,
                           problem.folderFiles == 1 ? "" : "s");
    switch (problem.result) {
        case SaveResult::Incomplete: return "some sectors could not be read; the file keeps every sector before them";
        case SaveResult::WriteFailed: return "the target refused the data" + reason + "; nothing was kept";
        case SaveResult::NotCreated: return "the file could not be created" + reason;
        case SaveResult::SourceUnreadable: return "the source could not be opened";
        case SaveResult::CutAtSourceEnd: return "the source ends inside the file; it keeps what lies before the end";
        case SaveResult::NoSectors:
        case SaveResult::Written: break;
    }
    return "not saved";
}

}  // namespace

bool Interrupted() { return stopSignals.load() > 0; }

int StopStatus() { return Interrupted() ? 128 + firstStopSignal.load() : 0; }

std::string ClampedSizeWarning(const SectorReader& reader) {
    return fmt::format("the source holds {} bytes; only its first {} sectors (2 TiB) are read", reader.TotalBytes(),
                       reader.SectorCount());
}

int LoadSource(const std::string& source, const LoadOptions& options, LoadOutcome& outcome) {
    const int stopsBefore = stopSignals.load();
    InstallInterruptHandler();
    if (SectorReader probe; probe.Open(source)) {
        if (probe.SizeIsClamped()) fmt::print(stderr, "tabulon: {}\n", ClampedSizeWarning(probe));
        // An empty or tiny file (a text file given by mistake) has no sector to look at.
        if (probe.SectorCount() == 0) {
            fmt::print(stderr, "tabulon: nothing found: '{}' holds {} bytes, less than one sector\n", source,
                       probe.TotalBytes());
            return 1;
        }
    }
    if (!options.codePage.empty() && !SetShortNameCodePage(options.codePage)) {
        fmt::print(stderr, "tabulon: unknown code page '{}'\n", options.codePage);
        return 1;
    }
    ScanSettings& settings = ScanSettings::Global();
    settings.scanByDirectory = options.scanByDirectory;
    settings.loadIntoMemory = options.loadIntoMemory;
    ScanContext& context = ScanContext::Global();
    context.sourceName = source;
    CliEvents events;
    LoadJob job {context, ProgressState::Global(), settings, nullptr, &outcome};
    job.events = &events;
    RunWithProgress([&] { RunLoadWorker(job); }, stopsBefore);
    for (const std::string& message : events.Take()) fmt::print(stderr, "tabulon: {}\n", message);
    if (outcome == LoadOutcome::SourceUnopenable) {
        fmt::print(stderr, "tabulon: cannot open source '{}' for reading\n", source);
        return 1;
    }
    if (outcome == LoadOutcome::OutOfMemory)
        fmt::print(stderr, "tabulon: memory ran out while loading '{}'; the results found so far are kept\n", source);
    if (outcome == LoadOutcome::SectorZeroUnreadable)
        fmt::print(stderr, "tabulon: the first sector of '{}' cannot be read\n", source);
    if (Interrupted()) fmt::print(stderr, "tabulon: stopped; the results found so far are kept\n");
    return 0;
}

const char* FragmentOutcomeText(FragmentScanOutcome outcome) {
    switch (outcome) {
        case FragmentScanOutcome::CandidatesFound: return "candidates found";
        case FragmentScanOutcome::NoCandidates: return "no sequence of free blocks continues its workbook stream to a complete workbook";
        case FragmentScanOutcome::NoBlockSize: return "the source has no FAT file system: give the block size in sectors with --block-size N (1-128)";
        case FragmentScanOutcome::NoBlocks: return "the free blocks of the source cannot be read";
        case FragmentScanOutcome::Stopped: return "stopped";
        case FragmentScanOutcome::NotOnBlockGrid: return "its first sector does not begin a block";
        case FragmentScanOutcome::FirstBlockInUse: return "its first block belongs to a live file or holds no data";
        case FragmentScanOutcome::NoCompoundDocument: return "its first block does not begin a compound document";
        case FragmentScanOutcome::NoWorkbookStream: return "no workbook stream where a compound document puts it";
        case FragmentScanOutcome::OutOfMemory: return "memory ran out during the search; candidates found before are kept";
    }
    return "not scanned";
}

FragmentScanOutcome FragmentScanNode(const ResultNode& node, const FragmentScanOptions& options, ResultNode*& added) {
    const int stopsBefore = stopSignals.load();
    InstallInterruptHandler();
    added = nullptr;
    ScanContext& context = ScanContext::Global();
    ScanSettings& settings = ScanSettings::Global();
    if (options.blockSectors != 0) settings.blockSectors = options.blockSectors;
    // Only a size from a directory entry bounds the search; a content-found file's size is a guess.
    context.fragmentTargetSize =
        node.Has(ResultNodeFlags::FromDirectory) ? uint32_t(std::min<uint64_t>(node.ByteSize(), 0xFFFFFFFFu)) : 0;
    FragmentScanOutcome outcome = FragmentScanOutcome::NoBlocks;
    CliEvents events;
    FragmentScanJob job {context, ProgressState::Global(), settings, RecordSuccessionTable::Process(), nullptr, {}, 0, 0, 0, {}, nullptr, nullptr};
    job.events = &events;
    job.baseName = FragmentBaseName(node.name);
    job.firstSector = node.sectors.empty() ? 0 : node.sectors.front();
    job.sizeLimit = context.fragmentTargetSize;
    job.maxSteps = options.maxSteps;
    job.outcome = &outcome;
    job.addedFolder = &added;
    RunWithProgress([&] { RunFragmentScanWorker(job); }, stopsBefore);
    if (added != nullptr) {
        context.fragmentOrigins.resize(context.fragmentCategory.children.size());
        context.fragmentOrigins.back() = NodeIdOf(context, node);
    }
    if (!options.quiet) {
        for (const std::string& message : events.Take()) fmt::print(stderr, "tabulon: {}\n", message);
        if (outcome != FragmentScanOutcome::CandidatesFound)
            fmt::print(stderr, "tabulon: {}: {}\n", ToUtf8(node.name), FragmentOutcomeText(outcome));
    }
    return outcome;
}

std::string PrepareTargetFolder(const std::string& folder, const std::string& source, bool allowSameDevice) {
    std::error_code error;
    std::string absolute = std::filesystem::absolute(folder, error).lexically_normal().string();
    while (absolute.size() > 1 && absolute.back() == '/') absolute.pop_back();
    if (error || absolute.empty()) {
        fmt::print(stderr, "tabulon: cannot use the target folder '{}': {}\n", folder, error.message());
        return {};
    }
    // Checked before a folder is made there: even that would write onto the device.
    if (!allowSameDevice && TargetIsOnSource(source, absolute)) {
        fmt::print(stderr,
                   "tabulon: the target folder '{}' is on '{}', the device being recovered: saving there would "
                   "overwrite the deleted data it still holds. Save onto another disk, or give --allow-same-device "
                   "to do it anyway\n",
                   folder, source);
        return {};
    }
    int reason = 0;
    if (!MakeDirectories(absolute, reason)) {
        fmt::print(stderr, "tabulon: cannot create the target folder '{}': {}\n", folder, ErrorText(reason));
        return {};
    }
    // Writable: a file can be made in it (a read-only mount or a folder of another user says so now,
    // before any work).
    TemporaryFile probe;
    if (!probe.Create(absolute)) {
        fmt::print(stderr, "tabulon: cannot write into the target folder '{}': {}\n", folder, ErrorText(probe.Error()));
        return {};
    }
    return absolute;
}

SaveReport SaveNodes(const std::vector<ResultNode*>& nodes, const std::string& folder) {
    // A stop received before the save began stopped the search: what it found is saved now. Only a
    // stop during the save ends it (and a second stop ends the program at once).
    const int stopsBefore = stopSignals.load();
    InstallInterruptHandler();
    ScanContext& context = ScanContext::Global();
    ProgressState& progress = ProgressState::Global();
    SaveReport total;
    CliEvents events;
    progress.SetStopRequested(false);
    for (ResultNode* node : nodes) {
        if (stopSignals.load() > stopsBefore) {
            total.stopped = true;
            break;
        }
        SaveReport report;
        RunWithProgress(
            [&] {
                if (node->IsFile()) {
                    // A single file is saved like the window's save dialog does: on the calling thread.
                    progress.SetStopRequested(false);
                    SaveSession session {context.sourceName, progress, &events, {}};
                    SaveTree(*node, folder, session);
                    report = std::move(session.report);
                } else {
                    report = RunSaveWorker(*node, folder, context.sourceName, progress, &events);
                }
            },
            stopsBefore);
        for (const std::string& message : events.Take()) fmt::print(stderr, "tabulon: {}\n", message);
        total.filesWritten += report.filesWritten;
        for (SavedFile& saved : report.saved) total.saved.push_back(std::move(saved));
        for (SaveProblem& problem : report.problems) total.problems.push_back(std::move(problem));
        if (!report.folderError.empty()) total.folderError = report.folderError;
        if (report.outOfMemory) {
            total.outOfMemory = true;
            fmt::print(stderr, "tabulon: memory ran out while saving; the files saved so far are whole\n");
        }
        if (report.stopped || stopSignals.load() > stopsBefore) {
            total.stopped = true;
            break;
        }
    }
    context.hasResults = false;
    for (const SaveProblem& problem : total.problems)
        fmt::print(stderr, "tabulon: not saved whole: {}: {}\n", problem.path, SaveProblemText(problem));
    return total;
}

int SaveIntoPreparedFolder(const std::vector<ResultNode*>& nodes, const std::string& target, FolderSave* done,
                           std::FILE* summary) {
    const bool stoppedBefore = Interrupted();
    SaveReport report = SaveNodes(nodes, target);
    // The summary promises files that survive pulling the stick out: everything reaches the device first.
    int syncError = 0;
    const bool synced = SyncFileSystemOf(target, syncError);
    if (!synced) fmt::print(stderr, "tabulon: the saved files may not be on the device: {}\n", ErrorText(syncError));
    fmt::print(summary, "saved {} file{} to {}\n", report.filesWritten, report.filesWritten == 1 ? "" : "s", target);
    if (stoppedBefore)
        fmt::print(stderr, "tabulon: stopped; what was found before the stop is saved\n");
    else if (Interrupted())
        fmt::print(stderr, "tabulon: stopped while saving; the files saved so far are whole\n");
    int status = report.Ok() && synced ? 0 : 1;
    if (Interrupted()) status = StopStatus();
    if (done) *done = {target, std::move(report)};
    return status;
}

void RunWithProgressLine(const std::function<void()>& work) {
    InstallInterruptHandler();
    RunWithProgress(work, stopSignals.load());
}

}  // namespace tabulon::cli
