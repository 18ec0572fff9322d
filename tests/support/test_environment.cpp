/*
 * Implements the shared test helpers: a temporary folder removed with its contents, shell commands
 * with captured output, argument quoting, paths fixed at build time through the TABULON_* macros,
 * corpus lookup, whole-file reads and writes, and workbook generation through a Python script.
 * HasProgram and MakeWorkbook run through RunCommand and quote their arguments with ShellQuote.
 * The corpus helpers give empty results when the corpus folder is absent; CorpusFile also records
 * a test failure.
 */
#include "support/test_environment.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "fragment/records/record_succession_table.h"

namespace tabulon::test {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tabulon-test-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // mkdtemp replaces the XXXXXX in place, hence the writable, NUL-terminated copy; on failure
    // `path_` stays empty and File() then yields "/name".
    if (mkdtemp(buffer.data()) != nullptr) path_ = buffer.data();
}

TempDir::~TempDir() {
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

CommandResult RunCommand(const std::string& commandLine) {
    CommandResult result;
    // Grouped, so that a redirection the command line makes itself ("2>/dev/null") wins over this one.
    // (A subshell, not braces: dash drops a redirection of a subshell that starts a brace group.)
    std::string full = "( " + commandLine + "\n) 2>&1";
    FILE* pipe = popen(full.c_str(), "r");
    if (!pipe) return result;
    std::array<char, 4096> buffer {};
    size_t n = 0;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) result.output.append(buffer.data(), n);
    int status = pclose(pipe);
    // A command ended by a signal reports -1, the same as a failed popen.
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Each quote becomes '\'' inside single quotes, so "it's" turns into 'it'\''s'.
std::string ShellQuote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

bool HasProgram(const std::string& program) {
    return RunCommand("command -v " + ShellQuote(program) + " >/dev/null").exitStatus == 0;
}

std::string CliPath() { return TABULON_CLI_PATH; }
std::string Cli() { return ShellQuote(CliPath()); }
std::string SourceDir() { return TABULON_SOURCE_DIR; }

std::string CorpusDir() {
    std::string dir = std::string(TABULON_CORPUS_DIR) + "/xls";
    return std::filesystem::is_directory(dir) ? dir : std::string();
}

std::vector<std::string> CorpusFiles() {
    std::vector<std::string> files;
    std::string dir = CorpusDir();
    if (dir.empty()) return files;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.is_regular_file() && entry.path().extension() == ".xls") files.push_back(entry.path().string());
    // directory_iterator yields entries in no set order; sorting makes the file order the same on
    // every run.
    std::sort(files.begin(), files.end());
    return files;
}

const RecordSuccessionTable& ShippedTable() {
    // EXPECT_EQ marks the test failed but still returns the process table, so callers go on with
    // whatever was loaded.
    EXPECT_EQ(LoadProcessSuccessionTable(), SuccessionTableError::None);
    return RecordSuccessionTable::Process();
}

std::vector<uint8_t> CorpusFile(const std::string& name) {
    const std::string dir = CorpusDir();
    if (dir.empty()) {
        ADD_FAILURE() << "the workbook corpus is missing";
        return {};
    }
    auto bytes = ReadFileBytes(dir + "/" + name);
    if (bytes.empty()) ADD_FAILURE() << "corpus file missing or empty: " << name;
    return bytes;
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector, the same as an empty file, which is why
    // CorpusFile reports both with one message.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // The stream's state is false when opening or writing failed.
    return static_cast<bool>(out);
}

bool MakeWorkbook(const std::string& path, int rows, int cols, int sheets, int seed) {
    std::string command = "/usr/bin/python3 " + ShellQuote(SourceDir() + "/tools/make_workbook.py") + " " +
                          ShellQuote(path) + " --rows " + std::to_string(rows) + " --cols " + std::to_string(cols) +
                          " --sheets " + std::to_string(sheets) + " --seed " + std::to_string(seed);
    return RunCommand(command).exitStatus == 0;
}

}  // namespace tabulon::test
