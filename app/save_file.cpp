#include "app/save_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <vector>

#include "app/temporary_file.h"
#include "app/utf_text.h"
#include "source/sector_reader.h"

namespace tabulon {
namespace {

constexpr uint32_t kBatchSectors = 128;  // consecutive sectors read and written at once (64 KiB)

bool Exists(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

// "%s_%d.xls" with the path's last four characters replaced. The cut never reaches into the folder
// part: a file name of four characters or fewer is kept whole.
std::string NumberedPath(const std::string& path, uint64_t number) {
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::u16string name = FromUtf8(slash == std::string::npos ? path : path.substr(slash + 1));
    if (name.size() > 4) name.resize(name.size() - 4);
    return folder + ToUtf8(name) + "_" + std::to_string(number) + ".xls";
}

// Gives the finished file the first of `path`, "%s_1.xls", "%s_2.xls", ... that names nothing on disk
// (no file, folder or link); a name taken in the meantime is never overwritten.
bool PublishUnderFreeName(TemporaryFile& file, const std::string& path, std::string& usedPath) {
    std::string candidate = path;
    for (uint64_t number = 1; number <= 1000000; ++number) {
        if (!Exists(candidate)) {
            if (file.Publish(candidate, false)) {
                usedPath = candidate;
                return true;
            }
            if (file.Error() != EEXIST) return false;
        }
        candidate = NumberedPath(path, number);
    }
    return false;
}

}  // namespace

bool IsSaveFailure(SaveResult result) {
    return result == SaveResult::SourceUnreadable || result == SaveResult::NotCreated || result == SaveResult::Incomplete ||
           result == SaveResult::WriteFailed || result == SaveResult::CutAtSourceEnd;
}

SaveFileOutcome SaveFile(const ResultNode& node, const std::string& sourceName, const std::string& path) {
    SaveFileOutcome outcome;
    if (node.sectors.empty()) {
        outcome.result = node.Has(ResultNodeFlags::CutAtSourceEnd) ? SaveResult::CutAtSourceEnd : SaveResult::NoSectors;
        return outcome;
    }
    SectorReader reader;
    if (!reader.Open(sourceName)) {
        outcome.result = SaveResult::SourceUnreadable;
        return outcome;
    }
    TemporaryFile file;
    if (!file.Create(FolderOf(path))) {
        outcome.result = SaveResult::NotCreated;
        outcome.error = file.Error();
        return outcome;
    }

    // Runs of consecutive sectors are read in one go; a run that fails is retried sector by sector so
    // that the file keeps every sector up to the first unreadable one.
    std::vector<uint8_t> buffer(size_t(kBatchSectors) * 512);
    bool readWhole = true;
    const std::vector<uint32_t>& sectors = node.sectors;
    size_t i = 0;
    while (i < sectors.size() && readWhole) {
        size_t run = 1;
        while (i + run < sectors.size() && run < kBatchSectors && sectors[i + run] == sectors[i] + run) ++run;
        size_t good = 0;
        if (reader.ReadSectors(buffer.data(), uint32_t(run * 512), sectors[i]) &&
            uint64_t(sectors[i]) + run <= reader.SectorCount()) {
            good = run;
        } else {
            while (good < run && sectors[i + good] < reader.SectorCount() &&
                   reader.ReadSectors(buffer.data() + good * 512, 512, sectors[i + good]))
                ++good;
        }
        if (!file.Write(buffer.data(), good * 512)) {
            // What the target refused is not kept: a partial copy would pass for the file.
            outcome.result = SaveResult::WriteFailed;
            outcome.error = file.Error();
            return outcome;
        }
        if (good < run) readWhole = false;
        i += run;
    }
    if (!file.Finish()) {
        outcome.result = SaveResult::WriteFailed;
        outcome.error = file.Error();
        return outcome;
    }
    if (!PublishUnderFreeName(file, path, outcome.path)) {
        outcome.result = SaveResult::NotCreated;
        outcome.error = file.Error();
        outcome.path.clear();
        return outcome;
    }
    outcome.bytesWritten = file.BytesWritten();
    outcome.result = !readWhole                                     ? SaveResult::Incomplete
                     : node.Has(ResultNodeFlags::CutAtSourceEnd) ? SaveResult::CutAtSourceEnd
                                                                 : SaveResult::Written;
    return outcome;
}

}  // namespace tabulon
