// tabulon sources [--json]: the FAT volumes and whole disks this program can open, as the desktop
// program's data dialog lists them.

#include <fmt/core.h>

#include <nlohmann/json.hpp>

#include "cli/commands.h"
#include "cli/message_text.h"
#include "source/source_discovery.h"

namespace tabulon::cli {
namespace {

// Calls DiscoverSources once and prints the result as JSON or text. The refused-device notice goes
// to stderr in both modes. It returns 0 even when nothing was found or devices were refused.
int RunSources(bool json) {
    const DiscoveryResult found = DiscoverSources();
    if (json) {
        // ordered_json keeps keys in insertion order, so fields print in the order they are set.
        nlohmann::ordered_json document;
        // Set before the loop so the document still holds an empty array when nothing was found.
        document["sources"] = nlohmann::ordered_json::array();
        for (const DiscoveredSource& source : found.sources) {
            nlohmann::ordered_json entry;
            entry["name"] = source.name;
            // Any kind other than Volume is reported as "disk".
            entry["kind"] = source.kind == DiscoveredSource::Kind::Volume ? "volume" : "disk";
            entry["device"] = source.devicePath;
            entry["fileSystem"] = source.fileSystem;
            entry["volumeLabel"] = source.volumeLabel;
            entry["sectorCount"] = source.sectorCount;
            entry["text"] = source.label;
            document["sources"].push_back(std::move(entry));
        }
        document["refused"] = found.refused;
        fmt::print("{}\n", document.dump(2));
    } else {
        // Each line is the label, then the file system for a volume or the localized disk word for
        // a disk.
        for (const DiscoveredSource& source : found.sources)
            fmt::print("{}  {}\n", source.label,
                       source.kind == DiscoveredSource::Kind::Volume ? source.fileSystem : Message(StringId::KindDisk));
        // On stderr, so stdout stays empty when no source can be opened.
        if (found.sources.empty()) fmt::print(stderr, "tabulon: {}\n", Message(StringId::NoSourcesOpenable));
    }
    // CountedId chooses between the DeviceRefused and DevicesRefused messages by the refused
    // count.
    if (found.refused > 0)
        fmt::print(stderr, "tabulon: {}\n",
                   Message(CountedId(uint64_t(found.refused), StringId::DeviceRefused, StringId::DevicesRefused), found.refused));
    return 0;
}

}  // namespace

void AddSourcesCommand(CLI::App& app) {
    auto* command = app.add_subcommand("sources", "List the FAT volumes and whole disks that can be opened");
    // Shared so the flag's target outlives this function for the later callback.
    auto json = std::make_shared<bool>(false);
    command->add_flag("--json", *json, "Print one JSON document");
    command->callback([json] { ExitStatus() = RunSources(*json); });
}

}  // namespace tabulon::cli
