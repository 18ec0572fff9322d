/*
 * Opens a source with SectorReader and fills a SourceSummary from the reader's size facts and
 * sector 0. When sector 0 carries a partition table, each entry is recorded and the boot sector of
 * every FAT-typed partition is classified. Reading stops at the first missing piece, and the
 * fields gathered so far are returned.
 */
#include "app/source_summary.h"

#include <array>

#include "source/sector_reader.h"

namespace tabulon {

std::optional<SourceSummary> SummariseSource(const std::string& source) {
    auto name = SourceName::Parse(source);
    SectorReader reader;
    // Both parsing the name and opening the source must succeed; otherwise there is no summary.
    if (!name || !reader.Open(source)) return std::nullopt;
    SourceSummary summary;
    summary.kind = name->kind;
    summary.devicePath = name->devicePath;
    summary.totalBytes = reader.TotalBytes();
    summary.sectorCount = reader.SectorCount();
    summary.sizeIsClamped = reader.SizeIsClamped();
    summary.sectorsPerCylinder = reader.SectorsPerCylinder();
    summary.fileSystem = reader.FileSystemName();

    std::array<uint8_t, 512> sector {};
    // A source with zero sectors is marked unreadable without any read being attempted.
    summary.firstSectorReadable = reader.SectorCount() != 0 && reader.ReadSectors(sector.data(), 512, 0);
    if (!summary.firstSectorReadable) return summary;
    summary.firstSectorKind = ClassifyBootSector(sector.data());
    const auto table = ReadPartitionTable(sector.data());
    summary.hasPartitionTable = table.has_value();
    if (!table) return summary;
    for (const PartitionEntry& entry : *table) {
        PartitionSummary partition;
        partition.entry = entry;
        partition.fatType = IsFatPartitionType(entry.type);
        if (partition.fatType) {
            std::array<uint8_t, 512> boot {};
            // A first sector of 0 or one beyond the source is not read, so bootReadable stays
            // false and bootKind stays None.
            partition.bootReadable = entry.firstSector != 0 && entry.firstSector < reader.SectorCount() &&
                                     reader.ReadSectors(boot.data(), 512, entry.firstSector);
            if (partition.bootReadable) partition.bootKind = ClassifyBootSector(boot.data());
        }
        // Every table entry is kept, including those that are not FAT.
        summary.partitions.push_back(partition);
    }
    return summary;
}

}  // namespace tabulon
