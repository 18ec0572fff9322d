#pragma once
// The record that recover and save leave in their target folder: report.xml (DFXML) with the source,
// the program, the command line, the start and end time and every saved file's byte runs on the source
// and digests; with --json the same facts are printed as one JSON document.

#include <ctime>
#include <string>

#include "app/scan_context.h"
#include "cli/load_runner.h"

namespace tabulon::cli {

// Kept from main() for the report: the program's arguments, quoted where the shell would need it.
void RememberCommandLine(int argc, char** argv);
const std::string& CommandLine();

struct RunRecord {
    std::time_t startTime = 0;
    std::string source;
    std::string sourceSha256;  // empty unless HashSource succeeded
};

// Starts the record of a run on `source` now.
RunRecord StartRun(const std::string& source);

// Computes the source's SHA-256 with a progress line; says on stderr when it cannot (the report then has
// no source digest).
void HashSource(RunRecord& record);

// Writes the report of `save` (nodes of `context`) into its target folder and names it on stderr; with
// `json`, prints the summary on stdout. False (after a message) when the report could not be written.
bool FinishRun(const RunRecord& record, const ScanContext& context, const FolderSave& save, bool json);

}  // namespace tabulon::cli
