// tabulon info SOURCE: what the source is, how large, and what its first sectors hold.

#include <fmt/core.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

#include "app/source_summary.h"
#include "cli/commands.h"

namespace tabulon::cli {
namespace {

const char* KindName(SourceKind kind) {
    switch (kind) {
        case SourceKind::Volume: return "volume";
        case SourceKind::Disk: return "disk";
        case SourceKind::Image: return "image";
    }
    return "image";
}

// A partition whose type names FAT and whose own boot sector is one.
bool HasFatPartition(const SourceSummary& summary) {
    return std::any_of(summary.partitions.begin(), summary.partitions.end(), [](const PartitionSummary& partition) {
        return partition.fatType && partition.bootReadable && partition.bootKind != BootSectorKind::None;
    });
}

int RunInfo(const std::string& source) {
    const std::optional<SourceSummary> summary = SummariseSource(source);
    if (!summary) {
        fmt::print(stderr, "tabulon: cannot open source '{}' for reading\n", source);
        return 1;
    }
    fmt::print("source: {}\n", source);
    fmt::print("kind: {}\n", KindName(summary->kind));
    fmt::print("path: {}\n", summary->devicePath);
    fmt::print("total bytes: {}\n", summary->totalBytes);
    fmt::print("sectors: {}\n", summary->sectorCount);
    if (summary->sizeIsClamped)
        fmt::print(stderr, "tabulon: the source holds {} bytes; only its first {} sectors (2 TiB) are read\n",
                   summary->totalBytes, summary->sectorCount);
    fmt::print("sectors per cylinder: {}\n", summary->sectorsPerCylinder);
    if (summary->kind == SourceKind::Volume)
        fmt::print("file system: {}\n", summary->fileSystem.empty() ? "unknown" : summary->fileSystem);

    if (summary->sectorCount == 0) {
        fmt::print("sector 0: none (the source holds less than one sector)\n");
        return 0;
    }
    if (!summary->firstSectorReadable) {
        fmt::print("sector 0: unreadable\n");
        return 0;
    }
    fmt::print("sector 0 boot sector: {}\n", BootSectorKindName(summary->firstSectorKind));
    if (!summary->hasPartitionTable) {
        fmt::print("partition table: none (sector 0 does not end in 55 AA)\n");
        return 0;
    }
    // A volume's own boot sector ends in 55 AA too; what lies where a table would be is boot code.
    if (summary->firstSectorKind != BootSectorKind::None && !HasFatPartition(*summary)) {
        fmt::print("partition table: none (sector 0 is the volume's boot sector)\n");
        return 0;
    }
    if (std::all_of(summary->partitions.begin(), summary->partitions.end(),
                    [](const PartitionSummary& partition) { return partition.entry.type == 0; })) {
        fmt::print("partition table: none (all four entries are empty)\n");
        return 0;
    }
    fmt::print("partition table:\n");
    for (size_t i = 0; i < summary->partitions.size(); ++i) {
        const PartitionSummary& partition = summary->partitions[i];
        const PartitionEntry& entry = partition.entry;
        fmt::print("  {}: type 0x{:02X} boot 0x{:02X} first sector {} sectors {}", i + 1, entry.type, entry.bootFlag,
                   entry.firstSector, entry.sectorCount);
        if (partition.fatType) {
            if (partition.bootReadable)
                fmt::print(", boot sector: {}", BootSectorKindName(partition.bootKind));
            else
                fmt::print(", boot sector: unreadable");
        }
        fmt::print("\n");
    }
    return 0;
}

}  // namespace

void AddInfoCommand(CLI::App& app) {
    auto* command = app.add_subcommand("info", "Show a source's size, sectors, geometry, partition table and boot-sector kind");
    auto source = std::make_shared<std::string>();
    command->add_option("SOURCE", *source, "Disk image file, block device (/dev/sdb, /dev/sdb1) or HDn for the n-th disk")
        ->required();
    command->callback([source] { ExitStatus() = RunInfo(*source); });
}

}  // namespace tabulon::cli
