#pragma once
// What the scan, save and recover subcommands share: running the load worker with its progress on stderr
// and Ctrl-C as the Stop command, saving nodes with the same reporting, and finding nodes by
// their ids.

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "app/fragment_scan_worker.h"
#include "app/load_worker.h"
#include "app/result_node.h"
#include "app/save_tree.h"
#include "app/scan_context.h"
#include "source/sector_reader.h"

namespace tabulon::cli {

// The --help footer of the commands that save.
inline constexpr const char* kSaveExitStatusHelp =
    "Exit status: 0 every file saved whole; 1 the source cannot be opened, the target folder is refused\n"
    "or a file was not saved whole (each named on stderr with the reason); 130 stopped by Ctrl-C (143 by\n"
    "SIGTERM): what was found before the stop is saved. A second Ctrl-C ends at once.";

struct LoadOptions {
    bool scanByDirectory = true;
    bool loadIntoMemory = false;
    std::string codePage;  // empty: keep the default
};

// What a source over 2 TiB is told: only the sectors a 32-bit count covers are read.
std::string ClampedSizeWarning(const SectorReader& reader);

// Loads `source` into ScanContext::Global(). Prints what the user must know on stderr and returns the
// exit status so far: 0, or 1 when the source cannot be opened (or the code page is unknown).
int LoadSource(const std::string& source, const LoadOptions& options, LoadOutcome& outcome);

struct FragmentScanOptions {
    int32_t blockSectors = 0;  // block size when the source has no file system; 0 = keep the setting
    uint64_t maxSteps = 0;     // search steps per file; 0 = no limit
    bool quiet = false;        // no line on stderr when the scan ends without candidates
    size_t maxCandidates = SearchContext::kDefaultMaxResults;  // candidates kept, the best first; 0 = all
    uint64_t* found = nullptr;  // receives how many candidates the search found, kept or not
    std::vector<uint32_t> withheldSectors {};  // sectors whose blocks the search never takes
    uint64_t* steps = nullptr;  // receives the search steps taken
};

// Fragment-scans the file `node` of the loaded source with a progress line; `added` receives the folder
// of candidates added under the fragment-scanned category, or null. Prints why nothing was found
// unless quiet.
FragmentScanOutcome FragmentScanNode(const ResultNode& node, const FragmentScanOptions& options, ResultNode*& added);

// The text of an outcome that found nothing, for the user.
std::string FragmentOutcomeText(FragmentScanOutcome outcome);

// True once Ctrl-C was pressed (or SIGTERM received) during this run.
bool Interrupted();
// The exit status of a stopped run: 128 + the first stop signal (130 for Ctrl-C); 0 when not stopped.
int StopStatus();

// Saves each node below `folder` (absolute): a category or folder as a folder save, a file into the
// folder under its own name. Prints every file not saved whole on stderr; returns the summed report.
SaveReport SaveNodes(const std::vector<ResultNode*>& nodes, const std::string& folder);

// What a save into a folder did: the absolute target folder and the save's report.
struct FolderSave {
    std::string target;
    SaveReport report;
};

// Saves the nodes into `target` (from PrepareTargetFolder), flushes the saved files to the device and
// prints a summary line on `summary`; returns the exit status: 0 when every file was saved whole, 1
// otherwise (each such file is named on stderr with the reason), StopStatus() when stopped (what was
// found before the stop is saved; a stop during the save keeps the files saved whole so far). `done`,
// when given, receives the target folder and the report.
int SaveIntoPreparedFolder(const std::vector<ResultNode*>& nodes, const std::string& target, FolderSave* done = nullptr,
                           std::FILE* summary = stdout);

// Runs `work` on a worker thread with the progress of ProgressState::Global() on stderr (unless --quiet).
void RunWithProgressLine(const std::function<void()>& work);

// The absolute form of a target folder, created with its parents and checked to be writable and (unless
// allowed) not on the device `source` being recovered; empty after a message with the reason otherwise.
// Called before the load, so that a bad target never fails after the work.
std::string PrepareTargetFolder(const std::string& folder, const std::string& source, bool allowSameDevice);

}  // namespace tabulon::cli
