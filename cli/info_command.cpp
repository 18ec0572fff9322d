// tabulon info SOURCE: what the source is, how large, and what its first sectors hold.

#include <fmt/core.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

#include "app/source_summary.h"
#include "cli/commands.h"
#include "cli/message_text.h"

namespace tabulon::cli {
namespace {

// Maps the source kind to its display name. The return after the switch gives a value outside the
// enum the image name.
std::string KindName(SourceKind kind) {
    switch (kind) {
        case SourceKind::Volume: return Message(StringId::KindVolume);
        case SourceKind::Disk: return Message(StringId::KindDisk);
        case SourceKind::Image: return Message(StringId::KindImage);
    }
    return Message(StringId::KindImage);
}

// A partition whose type names FAT and whose own boot sector is one.
bool HasFatPartition(const SourceSummary& summary) {
    // All three tests must hold: a FAT partition type, a readable boot sector, and a boot-sector
    // kind other than None. A FAT-typed entry whose sector is unreadable or not a boot sector does
    // not count.
    return std::any_of(summary.partitions.begin(), summary.partitions.end(), [](const PartitionSummary& partition) {
        return partition.fatType && partition.bootReadable && partition.bootKind != BootSectorKind::None;
    });
}

int RunInfo(const std::string& source) {
    // An empty summary means the source could not be opened: status 1 and nothing printed to
    // stdout.
    const std::optional<SourceSummary> summary = SummariseSource(source);
    if (!summary) {
        fmt::print(stderr, "tabulon: {}\n", Message(StringId::CannotOpenSource, source));
        return 1;
    }
    fmt::print("{}\n", Message(StringId::InfoSource, source));
    fmt::print("{}\n", Message(StringId::InfoKind, KindName(summary->kind)));
    fmt::print("{}\n", Message(StringId::InfoPath, summary->devicePath));
    fmt::print("{}\n", Message(StringId::InfoTotalBytes, summary->totalBytes));
    fmt::print("{}\n", Message(StringId::InfoSectors, summary->sectorCount));
    // The clamped-size warning goes to stderr while the report on stdout continues.
    if (summary->sizeIsClamped)
        fmt::print(stderr, "tabulon: {}\n", Message(StringId::SourceSizeClamped, summary->totalBytes, summary->sectorCount));
    fmt::print("{}\n", Message(StringId::InfoSectorsPerCylinder, summary->sectorsPerCylinder));
    // The file system line is printed only for a volume, with the unknown text when none was
    // recognised.
    if (summary->kind == SourceKind::Volume)
        fmt::print("{}\n", Message(StringId::InfoFileSystem,
                                   summary->fileSystem.empty() ? Message(StringId::UnknownText) : summary->fileSystem));

    // A source with no sectors has no first sector to describe. This is not an error: status 0.
    if (summary->sectorCount == 0) {
        fmt::print("{}\n", Message(StringId::SectorZeroNone));
        return 0;
    }
    // Every stop in the rest of this function still returns 0. Only a source that cannot be opened
    // fails.
    if (!summary->firstSectorReadable) {
        fmt::print("{}\n", Message(StringId::InfoSectorZeroUnreadable));
        return 0;
    }
    fmt::print("{}\n", Message(StringId::InfoBootSector, BootSectorKindName(summary->firstSectorKind)));
    if (!summary->hasPartitionTable) {
        fmt::print("{}\n", Message(StringId::InfoNoPartitionTable));
        return 0;
    }
    // A volume's own boot sector ends in 55 AA too; what lies where a table would be is boot code.
    if (summary->firstSectorKind != BootSectorKind::None && !HasFatPartition(*summary)) {
        fmt::print("{}\n", Message(StringId::NoPartitionTableBootSector));
        return 0;
    }
    // A table whose entries all have type 0 is reported as empty rather than listed.
    if (std::all_of(summary->partitions.begin(), summary->partitions.end(),
                    [](const PartitionSummary& partition) { return partition.entry.type == 0; })) {
        fmt::print("{}\n", Message(StringId::NoPartitionTableEmpty));
        return 0;
    }
    fmt::print("{}\n", Message(StringId::InfoPartitionTable));
    // Partitions are numbered from 1. Type and boot flag print as two upper-case hex digits, so
    // type 12 shows as 0C and flag 128 as 80.
    for (size_t i = 0; i < summary->partitions.size(); ++i) {
        const PartitionSummary& partition = summary->partitions[i];
        const PartitionEntry& entry = partition.entry;
        fmt::print("  {}", Message(StringId::InfoPartition, i + 1, fmt::format("{:02X}", entry.type),
                                   fmt::format("{:02X}", entry.bootFlag), entry.firstSector, entry.sectorCount));
        // The boot-sector kind is shown only for FAT-typed entries, as the unreadable text when
        // that sector could not be read. Other types end the line after the entry fields.
        if (partition.fatType) {
            if (partition.bootReadable)
                fmt::print("{}", Message(StringId::InfoPartitionBoot, BootSectorKindName(partition.bootKind)));
            else
                fmt::print("{}", Message(StringId::InfoPartitionBoot, Message(StringId::UnreadableText)));
        }
        fmt::print("\n");
    }
    return 0;
}

}  // namespace

// Registers the subcommand. The shared string is captured by the callback, so the option's storage
// outlives this function.
void AddInfoCommand(CLI::App& app) {
    auto* command = app.add_subcommand("info", "Show a source's size, sectors, geometry, partition table and boot-sector kind");
    auto source = std::make_shared<std::string>();
    command->add_option("SOURCE", *source, "Disk image file, block device (/dev/sdb, /dev/sdb1) or HDn for the n-th disk")
        ->required();
    command->callback([source] { ExitStatus() = RunInfo(*source); });
}

}  // namespace tabulon::cli
