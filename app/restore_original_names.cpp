/*
 * Renames each file directly under a category after its content. Up to the first 128 sectors of a
 * file are read into a zeroed buffer and handed to the namer. A file for which the namer returns
 * any names is renamed from its first sector number and the first name. Progress advances per
 * file, and a stop request ends the loop between files.
 */
#include "app/restore_original_names.h"

#include <algorithm>

#include "app/strings.h"
#include "source/sector_reader.h"

namespace tabulon {

void RestoreOriginalNames(SectorReader& reader, ResultNode& category, ProgressState& progress, const ContentNamer& namer) {
    constexpr size_t kSectorsRead = 128;  // 64 KiB
    progress.SetStatusText(LoadString(StringId::RestoringNames));
    const auto& files = category.children;
    progress.SetMax(int32_t(std::min<size_t>(files.size(), INT32_MAX)));
    std::vector<uint8_t> buffer(kSectorsRead * 512);
    for (size_t index = 0; index < files.size(); ++index) {
        if (progress.StopRequested()) return;
        progress.SetPos(int32_t(std::min<size_t>(index, INT32_MAX)));
        ResultNode& file = *files[index];
        if (!file.IsFile() || file.sectors.empty()) continue;
        std::fill(buffer.begin(), buffer.end(), 0);
        size_t count = std::min(file.sectors.size(), kSectorsRead);
        // An unreadable sector reads as zeros, which the namer passes over like any damage.
        for (size_t i = 0; i < count; ++i)
            static_cast<void>(reader.ReadSectors(buffer.data() + i * 512, 512, file.sectors[i]));
        std::vector<std::u16string> names = namer(buffer.data(), count * 512);
        if (names.empty()) continue;
        std::string first = std::to_string(file.sectors.front());
        // For example, first sector 4096 and the name Budget give "File4096__Budget.xls".
        file.name = u"File" + std::u16string(first.begin(), first.end()) + u"__" + names.front() + u".xls";
    }
}

}  // namespace tabulon
