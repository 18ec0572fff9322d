/*
 * Opens a disk image as a FAT volume the way the tests need it and reads entries out of the
 * volume's entry tree. OpenFatImage reads the first 1024 bytes at the partition start, settles on
 * a FAT type (the declared one or one classified from those bytes), wires the volume to the disk
 * and its device, and mounts only when asked. FindEntry walks a slash-separated path through an
 * already built entry tree by UTF-8 name. ReadEntry builds an entry's cluster chain and then reads
 * the whole file through it.
 */
#include "support/fat_volume_fixture.h"

#include <array>

#include "fs/boot_sector_kind.h"
#include "fs/code_page.h"

namespace tabulon::test {

std::string Utf8Name(const FileEntry& entry) { return Utf16ToUtf8(entry.Name()); }

// When the image cannot be opened, only `opened` is false in the result and `volume` stays null,
// so callers must check `opened` before touching the volume.
OpenedVolume OpenFatImage(const std::string& imagePath, uint32_t partitionStart, bool mount, FatType declaredType) {
    OpenedVolume result;
    result.disk = std::make_unique<SourceDisk>();
    result.disk->Device().SetPath(imagePath);
    result.opened = result.disk->Device().Open();
    if (!result.opened) return result;
    std::array<uint8_t, 1024> boot {};
    // A boot sector that cannot be read stays zeros and classifies as none, like the load sees it.
    static_cast<void>(result.disk->Device().Read(boot.data(), 1024, partitionStart));
    FatType type = declaredType;
    // Any classification other than Fat32, none included, is treated as Fat16; an all-zero boot
    // read therefore opens as Fat16.
    if (type == FatType::None) {
        const BootSectorKind kind = ClassifyBootSector(boot.data());
        type = kind == BootSectorKind::Fat32 ? FatType::Fat32 : FatType::Fat16;
    }
    result.volume = std::make_unique<FatVolume>();
    result.volume->SetDeclaredFatType(type);
    result.volume->SetOwner(result.disk.get());
    result.volume->SetDevice(&result.disk->Device());
    result.disk->Device().SetBootSnapshot(boot.data(), true);
    result.volume->SetBootCopyFlag(1);
    result.volume->SetTotalSectors(result.disk->Device().SectorCount());
    result.volume->SetPartitionStart(partitionStart);
    if (mount) result.mounted = result.volume->Mount();
    return result;
}

// Leading, repeated and trailing slashes are skipped, so "/a//b/" finds the same entry as "a/b",
// and an empty path returns the root. The `deleted` filter applies only to the last component;
// earlier components take the first child with a matching name, deleted or not.
const FileEntry* FindEntry(const FileEntry& root, std::string_view path, bool deleted) {
    const FileEntry* current = &root;
    while (!path.empty()) {
        if (path.front() == '/') {
            path.remove_prefix(1);
            continue;
        }
        const size_t slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
        const bool last = path.empty();
        const FileEntry* next = nullptr;
        for (const auto& child : current->children) {
            if (Utf8Name(child) != part) continue;
            if (last && child.IsDeleted() != deleted) continue;
            next = &child;
            break;
        }
        if (!next) return nullptr;
        current = next;
    }
    return current;
}

// The chain is built before the size check, so a chain failure returns false even for an empty
// file, while a size of 0 with a good chain returns true with `out` empty.
bool ReadEntry(FatVolume& volume, const FileEntry& entry, std::vector<uint8_t>& out) {
    ClusterChain chain;
    if (!volume.BuildChain(entry, chain, nullptr)) return false;
    out.assign(entry.size, 0);
    if (entry.size == 0) return true;
    return volume.ReadFileData(entry, out.data(), out.size(), 0, static_cast<uint32_t>(entry.size), chain);
}

}  // namespace tabulon::test
