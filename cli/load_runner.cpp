/*
 * Runs the long jobs (loading a source, rebuilding a workbook from free blocks, saving results) on
 * a worker thread while the calling thread redraws progress every 20 ms. It also turns Ctrl-C and
 * SIGTERM into stop requests. Each entry point records the stop count before installing the
 * handler and passes it to RunWithProgress, which asks for a stop again while a newer signal is
 * outstanding. Workers report notices through CliEvents, which queues them under a mutex; they are
 * printed after the worker ends. All jobs share the global ScanContext, ScanSettings and
 * ProgressState. A save target comes from PrepareTargetFolder before SaveIntoPreparedFolder uses
 * it.
 */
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
#include "app/fragment_request.h"
#include "app/make_directories.h"
#include "app/node_id.h"
#include "app/progress_state.h"
#include "app/scan_settings.h"
#include "app/strings.h"
#include "app/target_on_source.h"
#include "app/temporary_file.h"
#include "fragment/records/record_succession_table.h"
#include "app/utf_text.h"
#include "cli/message_text.h"
#include "cli/progress_display.h"
#include "fs/code_page.h"
#include "source/sector_reader.h"

namespace tabulon::cli {
namespace {

// Stop signals (Ctrl-C, SIGTERM) received so far, and the first one's number for the exit status.
std::atomic<int> stopSignals {0};
// Stays 0 until the first stop. compare_exchange_strong in the handler sets it once, so SIGTERM
// then SIGINT still gives 143.
std::atomic<int> firstStopSignal {0};
// The line the second stop prints, made in the chosen language before a signal can arrive: a signal
// handler may only write bytes.
char stoppedAtOnceLine[256] = "\ntabulon: stopped at once\n";
// Set by InstallInterruptHandler; the handler writes exactly this many bytes.
size_t stoppedAtOnceLength = 0;

// Touches only atomics, write and _exit, which a signal handler may call.
extern "C" void OnStopSignal(int signal) {
    int none = 0;
    firstStopSignal.compare_exchange_strong(none, signal);
    // fetch_add returns the count before this signal, so 0 marks the first stop and anything
    // higher the second or later.
    if (stopSignals.fetch_add(1) > 0) {
        // The second stop ends the program at once. Files being written carry a temporary name, so
        // nothing partial is left under a final name.
        ssize_t ignored = write(STDERR_FILENO, stoppedAtOnceLine, stoppedAtOnceLength);
        (void)ignored;
        _exit(128 + signal);
    }
    // The first stop only raises the flag the workers poll; the program keeps running and saves
    // what was found.
    ProgressState::Global().stopRequested.store(1, std::memory_order_relaxed);
}

// Called by every entry point; the static flag installs the handlers once per process.
void InstallInterruptHandler() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    const std::string line = "\ntabulon: " + Message(StringId::StoppedAtOnce) + "\n";
    // A translated line longer than the 256-byte buffer is cut to fit. write uses the length, so
    // no terminator is needed.
    stoppedAtOnceLength = std::min(line.size(), sizeof stoppedAtOnceLine);
    std::copy_n(line.data(), stoppedAtOnceLength, stoppedAtOnceLine);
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

// Collects notices from the worker thread as UTF-8 for the main thread to print.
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

// Runs `work` on a worker thread while this thread keeps the progress display fresh. A worker clears the
// stop request when it starts; a stop signal received after `stopsBefore` is passed on again, so that a
// Ctrl-C given just before the worker started is not lost.
template <typename Work>
void RunWithProgress(Work work, int stopsBefore) {
    // Polled each tick; set by the worker after work returns.
    std::atomic<bool> done {false};
    // The lambda captures by reference; joining before return keeps work and done alive while the
    // thread runs.
    std::thread worker([&] {
        work();
        done.store(true);
    });
    ProgressDisplay display;
    while (!done.load()) {
        // Repeated on each tick, so a stop request the worker cleared at its start is raised again
        // within 20 ms.
        if (stopSignals.load() > stopsBefore) ProgressState::Global().RequestStop();
        display.Tick(ProgressState::Global());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    worker.join();
    // Clears the progress line before the caller prints its messages.
    display.Clear();
}

std::string SaveProblemText(const SaveProblem& problem) {
    // The reason suffix is added only when an error code was recorded; with error 0 the texts
    // carry no reason.
    const std::string reason = problem.error != 0 ? Message(StringId::ReasonSuffix, ErrorText(problem.error)) : std::string();
    // A non-negative folderFiles marks a folder that was not created, and says how many files it
    // would have held. The singular or plural text is chosen by that count.
    if (problem.folderFiles >= 0)
        return Message(CountedId(uint64_t(problem.folderFiles), StringId::FolderNotCreatedOne, StringId::FolderNotCreatedMany),
                       reason, problem.folderFiles);
    switch (problem.result) {
        case SaveResult::Incomplete: return Message(StringId::ProblemIncomplete);
        case SaveResult::WriteFailed: return Message(StringId::ProblemWriteFailed, reason);
        case SaveResult::NotCreated: return Message(StringId::ProblemNotCreated, reason);
        case SaveResult::SourceUnreadable: return Message(StringId::ProblemSourceUnreadable);
        case SaveResult::CutAtSourceEnd: return Message(StringId::ProblemCutAtSourceEnd);
        case SaveResult::NoSectors:
        case SaveResult::Written: break;
    }
    return Message(StringId::ProblemNotSaved);
}

}  // namespace

// True after any stop signal in the process's lifetime, not only during the current job.
bool Interrupted() { return stopSignals.load() > 0; }

// 128 plus the first stop's number: SIGINT (2) gives 130 and SIGTERM (15) gives 143. 0 when no
// stop came.
int StopStatus() { return Interrupted() ? 128 + firstStopSignal.load() : 0; }

std::string ClampedSizeWarning(const SectorReader& reader) {
    return Message(StringId::SourceSizeClamped, reader.TotalBytes(), reader.SectorCount());
}

// The probe only warns and rejects zero-sector sources. A source it cannot open falls through to
// the worker, which reports SourceUnopenable.
int LoadSource(const std::string& source, const LoadOptions& options, LoadOutcome& outcome) {
    const int stopsBefore = stopSignals.load();
    InstallInterruptHandler();
    if (SectorReader probe; probe.Open(source)) {
        if (probe.SizeIsClamped()) fmt::print(stderr, "tabulon: {}\n", ClampedSizeWarning(probe));
        // An empty or tiny file (a text file given by mistake) has no sector to look at.
        if (probe.SectorCount() == 0) {
            fmt::print(stderr, "tabulon: {}\n", Message(StringId::NothingFoundTooSmall, source, probe.TotalBytes()));
            return 1;
        }
    }
    // An unknown code page is refused before any loading; an empty one leaves the current code
    // page.
    if (!options.codePage.empty() && !SetShortNameCodePage(options.codePage)) {
        fmt::print(stderr, "tabulon: {}\n", Message(StringId::UnknownCodePage, options.codePage));
        return 1;
    }
    ScanSettings& settings = ScanSettings::Global();
    // The global settings are written before the worker starts, since the job reads them from
    // there.
    settings.scanByDirectory = options.scanByDirectory;
    settings.loadIntoMemory = options.loadIntoMemory;
    ScanContext& context = ScanContext::Global();
    context.sourceName = source;
    CliEvents events;
    LoadJob job {context, ProgressState::Global(), settings, nullptr, &outcome};
    job.events = &events;
    RunWithProgress([&] { RunLoadWorker(job); }, stopsBefore);
    for (const std::string& message : events.Take()) fmt::print(stderr, "tabulon: {}\n", message);
    // Only an unopenable source fails. Running out of memory, an unreadable sector zero or a stop
    // only warn and return 0, keeping partial results.
    if (outcome == LoadOutcome::SourceUnopenable) {
        fmt::print(stderr, "tabulon: {}\n", Message(StringId::CannotOpenSource, source));
        return 1;
    }
    if (outcome == LoadOutcome::OutOfMemory)
        fmt::print(stderr, "tabulon: {}\n", Message(StringId::LoadRanOutOfMemory, source));
    if (outcome == LoadOutcome::SectorZeroUnreadable)
        fmt::print(stderr, "tabulon: {}\n", Message(StringId::SectorZeroUnreadableIn, source));
    if (Interrupted()) fmt::print(stderr, "tabulon: {}\n", Message(StringId::StoppedResultsKept));
    return 0;
}

// The return after the switch covers a value outside the enum.
std::string FragmentOutcomeText(FragmentScanOutcome outcome) {
    switch (outcome) {
        case FragmentScanOutcome::CandidatesFound: return Message(StringId::FragmentCandidatesFound);
        case FragmentScanOutcome::NoCandidates: return Message(StringId::FragmentNoSequence);
        case FragmentScanOutcome::NoBlockSize: return Message(StringId::FragmentGiveBlockSize);
        case FragmentScanOutcome::NoBlocks: return Message(StringId::FragmentBlocksUnreadable);
        case FragmentScanOutcome::Stopped: return Message(StringId::FragmentScanStopped);
        case FragmentScanOutcome::NotOnBlockGrid: return Message(StringId::FragmentOffBlockGrid);
        case FragmentScanOutcome::FirstBlockInUse: return Message(StringId::FragmentFirstBlockTaken);
        case FragmentScanOutcome::NoCompoundDocument: return Message(StringId::FragmentNotCompound);
        case FragmentScanOutcome::NoWorkbookStream: return Message(StringId::FragmentNoStream);
        case FragmentScanOutcome::OutOfMemory: return Message(StringId::FragmentSearchOutOfMemory);
    }
    return Message(StringId::FragmentNotScanned);
}

// added is reset first and stays null unless the worker adds a result folder.
FragmentScanOutcome FragmentScanNode(const ResultNode& node, const FragmentScanOptions& options, ResultNode*& added) {
    const int stopsBefore = stopSignals.load();
    InstallInterruptHandler();
    added = nullptr;
    ScanContext& context = ScanContext::Global();
    ScanSettings& settings = ScanSettings::Global();
    // A block size of 0 keeps the one already in the global settings.
    if (options.blockSectors != 0) settings.blockSectors = options.blockSectors;
    // The size limit is narrowed to 32 bits for the context and the job.
    context.fragmentTargetSize = uint32_t(FragmentSizeLimit(node));
    FragmentScanOutcome outcome = FragmentScanOutcome::NoBlocks;
    CliEvents events;
    FragmentScanJob job {context, ProgressState::Global(), settings, RecordSuccessionTable::Process(), nullptr, {}, 0, 0, 0, {}, nullptr, nullptr};
    job.events = &events;
    job.baseName = FragmentBaseName(node.name);
    // A node without sectors starts the search at sector 0.
    job.firstSector = node.sectors.empty() ? 0 : node.sectors.front();
    job.sizeLimit = context.fragmentTargetSize;
    job.maxSteps = options.maxSteps;
    job.maxCandidates = options.maxCandidates;
    // The caller's counters are written through these pointers.
    job.candidatesFound = options.found;
    job.withheldSectors = options.withheldSectors;
    job.stepsTaken = options.steps;
    job.outcome = &outcome;
    job.addedFolder = &added;
    RunWithProgress([&] { RunFragmentScanWorker(job); }, stopsBefore);
    if (added != nullptr) {
        // fragmentOrigins grows to the number of fragment folders. Its last entry, taken to be the
        // folder just added, records the scanned node's id.
        context.fragmentOrigins.resize(context.fragmentCategory.children.size());
        context.fragmentOrigins.back() = NodeIdOf(context, node);
    }
    // In quiet mode the worker's notices and the outcome line are dropped; the outcome is still
    // returned.
    if (!options.quiet) {
        for (const std::string& message : events.Take()) fmt::print(stderr, "tabulon: {}\n", message);
        if (outcome != FragmentScanOutcome::CandidatesFound)
            fmt::print(stderr, "tabulon: {}: {}\n", ToUtf8(node.name), FragmentOutcomeText(outcome));
    }
    return outcome;
}

std::string PrepareTargetFolder(const std::string& folder, const std::string& source, bool allowSameDevice) {
    std::error_code error;
    // Relative paths resolve against the working directory and trailing slashes are stripped, so
    // "out/" run in /home/u becomes "/home/u/out". "/" stays as it is.
    std::string absolute = std::filesystem::absolute(folder, error).lexically_normal().string();
    while (absolute.size() > 1 && absolute.back() == '/') absolute.pop_back();
    if (error || absolute.empty()) {
        fmt::print(stderr, "tabulon: {}\n", Message(StringId::TargetUnusable, folder, error.message()));
        return {};
    }
    // Checked before a folder is made there: even that would write onto the device.
    if (!allowSameDevice && TargetIsOnSource(source, absolute)) {
        fmt::print(stderr, "tabulon: {}\n", Message(StringId::TargetOnSourceDevice, folder, source));
        return {};
    }
    // MakeDirectories fills reason with an error code when it fails.
    int reason = 0;
    if (!MakeDirectories(absolute, reason)) {
        fmt::print(stderr, "tabulon: {}\n", Message(StringId::TargetNotCreated, folder, ErrorText(reason)));
        return {};
    }
    // Writable: a file can be made in it (a read-only mount or a folder of another user says so now,
    // before any work).
    TemporaryFile probe;
    if (!probe.Create(absolute)) {
        fmt::print(stderr, "tabulon: {}\n", Message(StringId::TargetNotWritable, folder, ErrorText(probe.Error())));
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
    // A stop before the save stopped the search. Clearing the request here lets the save run
    // anyway.
    progress.SetStopRequested(false);
    for (ResultNode* node : nodes) {
        // Checked between nodes, so a stop ends the save before the next node starts.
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
        // Reports are merged node by node. A later non-empty folder error replaces an earlier one.
        total.filesWritten += report.filesWritten;
        for (SavedFile& saved : report.saved) total.saved.push_back(std::move(saved));
        for (SaveProblem& problem : report.problems) total.problems.push_back(std::move(problem));
        if (!report.folderError.empty()) total.folderError = report.folderError;
        if (report.outOfMemory) {
            total.outOfMemory = true;
            fmt::print(stderr, "tabulon: {}\n", Message(StringId::SaveRanOutOfMemory));
        }
        if (report.stopped || stopSignals.load() > stopsBefore) {
            total.stopped = true;
            break;
        }
    }
    // Cleared after every save, stopped or not.
    context.hasResults = false;
    for (const SaveProblem& problem : total.problems)
        fmt::print(stderr, "tabulon: {}\n", Message(StringId::NotSavedWholeLine, problem.path, SaveProblemText(problem)));
    return total;
}

// target must be a folder returned by PrepareTargetFolder. The summary line goes to summary, while
// warnings always go to stderr.
int SaveIntoPreparedFolder(const std::vector<ResultNode*>& nodes, const std::string& target, FolderSave* done,
                           std::FILE* summary) {
    // Read before saving, to tell a stop during the search from one during the save in the
    // messages below.
    const bool stoppedBefore = Interrupted();
    SaveReport report = SaveNodes(nodes, target);
    // The summary promises files that survive pulling the stick out: everything reaches the device first.
    int syncError = 0;
    const bool synced = SyncFileSystemOf(target, syncError);
    if (!synced) fmt::print(stderr, "tabulon: {}\n", Message(StringId::SavedFilesNotSynced, ErrorText(syncError)));
    fmt::print(summary, "{}\n",
               Message(CountedId(report.filesWritten, StringId::SavedOneFileTo, StringId::SavedFilesTo), report.filesWritten, target));
    if (stoppedBefore)
        fmt::print(stderr, "tabulon: {}\n", Message(StringId::StoppedFoundSaved));
    else if (Interrupted())
        fmt::print(stderr, "tabulon: {}\n", Message(StringId::StoppedWhileSaving));
    // Status is 0 only when the report is ok and the sync succeeded. Any stop overrides it with
    // 128 + signal.
    int status = report.Ok() && synced ? 0 : 1;
    if (Interrupted()) status = StopStatus();
    // When the caller asks, it receives the target and the full report.
    if (done) *done = {target, std::move(report)};
    return status;
}

// Gives callers the progress loop with the handler installed. Only stops arriving after this call
// raise a stop request.
void RunWithProgressLine(const std::function<void()>& work) {
    InstallInterruptHandler();
    RunWithProgress(work, stopSignals.load());
}

}  // namespace tabulon::cli
