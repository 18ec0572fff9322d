// tabulon ls SOURCE [--deleted] [--lost]: the directory tree of the FAT volume on a source, one entry a
// line, as a file lister for forensic work shows it.

#include <fmt/core.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/fat_volume_mount.h"
#include "cli/commands.h"
#include "cli/message_text.h"
#include "common/utf8_text.h"
#include "fs/code_page.h"

namespace tabulon::cli {
namespace {

// Control characters from the disk are shown as \xNN rather than sent to the terminal.
std::string Utf8(std::u16string_view text) {
    // The name is rebuilt in UTF-16 with each control character (below 0x20, or 0x7F) replaced by
    // an escape such as \x09, so a tab in a name cannot split the tab-separated columns; the
    // escape is ASCII, so widening its bytes to char16_t keeps it intact.
    std::u16string visible;
    for (char16_t c : text) {
        if (c < 0x20 || c == 0x7F) {
            const std::string escaped = fmt::format("\\x{:02X}", unsigned(c));
            visible.append(escaped.begin(), escaped.end());
        } else {
            visible.push_back(c);
        }
    }
    return Utf16ToUtf8(visible);
}

// A zero date prints "-". Otherwise the year is 1980 plus the bits of `date` from bit 9 up, the
// month is bits 5–8 and the day bits 0–4, and the time fields are taken from `time` at shifts 12,
// 6 and 0 with the masks shown.
std::string TimeText(uint16_t date, uint32_t time) {
    if (date == 0) return "-";
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", 1980 + (date >> 9), (date >> 5) & 0x0F, date & 0x1F,
                       (time >> 12) & 0x1F, (time >> 6) & 0x3F, time & 0x3F);
}

// Prints the tree below `root`, iteratively; `prefix` is the path of the root.
void PrintTree(const FileEntry& root, const std::string& prefix, bool withDeleted) {
    // An entry waiting to be printed, with the path of the folder that holds it.
    struct Item {
        const FileEntry* entry;
        std::string path;
    };
    std::vector<Item> pending;
    // Children are pushed last-first, so popping the stack gives them in their stored order; the
    // listing is depth-first with each folder before its contents, and it needs no recursion on
    // deep trees.
    for (auto it = root.children.rbegin(); it != root.children.rend(); ++it) pending.push_back({&*it, prefix});
    while (!pending.empty()) {
        Item item = std::move(pending.back());
        pending.pop_back();
        const FileEntry& e = *item.entry;
        // Skipping a deleted entry also skips its whole subtree, because its children are never
        // pushed.
        if (e.IsDeleted() && !withDeleted) continue;
        std::string path = item.path + "/" + Utf8(e.Name());
        // With the empty root prefix, a top-level entry prints as "/name", and a folder gets a
        // trailing "/".
        fmt::print("{}{}\t{}\t{}\t{}\t{}\n", path, e.IsDirectory() ? "/" : "", e.IsDeleted() ? "deleted" : "-",
                   e.size, e.start, TimeText(e.modificationDate, e.modificationTime));
        for (auto it = e.children.rbegin(); it != e.children.rend(); ++it) pending.push_back({&*it, path});
    }
}

int RunLs(const std::string& source, bool withDeleted, bool withLost, const std::string& codePage) {
    // The code page is set before mounting so that short names are decoded with it; an unknown
    // code page ends the run with 1 before the source is opened.
    if (!codePage.empty() && !SetShortNameCodePage(codePage)) {
        fmt::print(stderr, "tabulon: {}\n", Message(StringId::UnknownCodePage, codePage));
        return 1;
    }
    MountedFatVolume mounted;
    switch (MountFatVolume(source, withLost, mounted)) {
        case FatMountOutcome::SourceUnopenable:
            fmt::print(stderr, "tabulon: {}\n", Message(StringId::CannotOpenSource, source));
            return 1;
        case FatMountOutcome::NoFatVolume:
            fmt::print(stderr, "tabulon: {}\n", Message(StringId::NoFatVolumeOn, source));
            return 1;
        case FatMountOutcome::Mounted: break;
    }
    PrintTree(*mounted.volume->RootEntry(), "", withDeleted);
    // Lost folders are listed under /Recycle with their deleted entries included, whatever
    // --deleted says.
    if (withLost && mounted.volume->LostEntry() != nullptr) PrintTree(*mounted.volume->LostEntry(), "/Recycle", true);
    return 0;
}

}  // namespace

void AddLsCommand(CLI::App& app) {
    auto* command = app.add_subcommand(
        "ls", "List the directory tree of the FAT volume on a source: path, deleted mark, size, first cluster, "
              "modification time (tab-separated)");
    // The option targets live in shared pointers captured by the callback, so they outlive this
    // function until the parser runs the callback.
    auto source = std::make_shared<std::string>();
    auto deleted = std::make_shared<bool>(false);
    auto lost = std::make_shared<bool>(false);
    auto codePage = std::make_shared<std::string>();
    command->add_option("SOURCE", *source, "Disk image file, block device (/dev/sdb, /dev/sdb1) or HDn")->required();
    command->add_flag("--deleted", *deleted, "Also list deleted files and folders");
    command->add_flag("--lost", *lost, "Also scan the data area for lost folders and list them under /Recycle");
    command->add_option("--codepage", *codePage, "Code page of short names (default CP936)");
    command->callback([source, deleted, lost, codePage] { ExitStatus() = RunLs(*source, *deleted, *lost, *codePage); });
}

}  // namespace tabulon::cli
