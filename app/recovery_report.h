#pragma once
// The record of one recovery run: where the data came from, what program did it and when, and for every
// saved file where its bytes lie on the source and their digests, so that a reader can check each file
// (a rebuilt one piece by piece) against the source. Front ends write it out (as DFXML, or JSON).

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "app/content_digest.h"
#include "app/save_tree.h"
#include "app/scan_context.h"

namespace tabulon {

// What a saved file was in the result tree.
enum class RecoveredKind {
    Live,          // listed in a directory, not deleted
    Deleted,       // a deleted directory entry
    Lost,          // below a folder whose parent is gone
    ContentFound,  // found by its content only
    Rebuilt,       // reassembled from free blocks by a fragment scan
};

// "live", "deleted", "lost", "content-found", "rebuilt".
const char* RecoveredKindName(RecoveredKind kind);

// A piece of a saved file: `length` bytes at `fileOffset` in the file came from `imageOffset` on the
// source (absolute, from the source's first byte).
struct ByteRun {
    uint64_t fileOffset = 0;
    uint64_t imageOffset = 0;
    uint64_t length = 0;
    bool operator==(const ByteRun&) const = default;
};

// The runs of consecutive sectors that the first `byteCount` bytes of a file with these sectors come
// from; sectors are 512 bytes.
std::vector<ByteRun> ByteRunsOf(const std::vector<uint32_t>& sectors, uint64_t byteCount);

struct RecoveredFile {
    std::string savedPath;     // relative to the target folder when below it, else absolute
    std::string name;          // the node's name in the result tree
    std::string nodeId;        // its id in the result tree ("0/2/1")
    // The path on the volume where the directories tell it: "/Reports/a.xls" below the root directory,
    // "Sub/a.xls" (relative) below a lost folder, whose own name is unknown; empty when unknown.
    std::string originalPath;
    RecoveredKind kind = RecoveredKind::Live;
    std::string modified;      // "2007-03-05T09:41:07" from the directory entry, in the volume's local time
    std::string created;
    bool whole = true;         // every sector of the node was saved
    uint64_t size = 0;         // bytes in the saved file
    std::vector<ByteRun> runs;
    Digests digests;           // of the saved file's bytes; empty when it could not be read back
};

struct RecoveryReport {
    std::string program = "tabulon";
    std::string version;
    std::string commandLine;
    std::time_t startTime = 0;
    std::time_t endTime = 0;
    std::string sourcePath;
    uint64_t sourceSize = 0;
    std::string sourceSha256;  // empty unless the source was hashed
    std::string targetFolder;  // absolute
    // The volume that the load found, when it found a FAT file system.
    bool fatFound = false;
    std::string fileSystem;    // "FAT12/16", "FAT32"
    uint64_t partitionOffset = 0;
    uint32_t blockSize = 0;    // bytes per cluster
    std::vector<RecoveredFile> files;
};

// Describes every saved file of `saved` (nodes of `context`'s tree) and reads it back from the target
// folder for its size and digests. Files whose node is no longer in the tree are skipped.
std::vector<RecoveredFile> DescribeSavedFiles(const ScanContext& context, const std::vector<SavedFile>& saved,
                                              const std::string& targetFolder);

// "2026-12-11T13:51:28Z".
std::string UtcTimeText(std::time_t time);

}  // namespace tabulon
