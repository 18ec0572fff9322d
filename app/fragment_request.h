#pragma once
// What a front end checks and gathers before it starts a fragment scan of one file node: whether the
// node can be scanned, the worker's inputs, whether the source is large enough to warrant a warning,
// and whether the user must first give a block size. The question is asked before the worker starts,
// on the front end's own thread, never from the worker.

#include <cstdint>
#include <string>

#include "app/result_node.h"
#include "app/scan_context.h"
#include "app/scan_settings.h"

namespace tabulon {

enum class FragmentRequestRefusal {
    None,
    NotAFile,          // categories and folders are not scanned
    FragmentResult,    // a result of fragment scanning is not scanned again
    NoSectors,         // the file has no data on the source
    SourceUnopenable,  // the loaded source cannot be opened any more
};

struct FragmentRequest {
    FragmentRequestRefusal refusal = FragmentRequestRefusal::None;
    std::u16string baseName;   // the file's name without its ".xls"
    uint32_t firstSector = 0;
    uint64_t sizeLimit = 0;    // the size a directory recorded, clamped to 32 bits; 0 when unknown
    bool largeSource = false;  // warn that the scan will take very long
    bool needsBlockSize = false;  // no file system and no block size: ask for one before starting
};

// The size that bounds a fragment search of the node: what its directory entry recorded, clamped to
// 32 bits; 0 (unknown) for a file found by content, whose size is a guess.
uint64_t FragmentSizeLimit(const ResultNode& node);

// Whether the context menu offers the scan for this node (busy state aside).
bool CanFragmentScan(const ResultNode& node);

FragmentRequest MakeFragmentRequest(const ResultNode& node, const ScanContext& context, const ScanSettings& settings);

}  // namespace tabulon
