/*
 * Turns the output of the xlrd_cells.py script into reference workbooks and compares a preview's
 * cells against them. ReadWithXlrd runs the script once over all the files and reads back one JSON
 * object per line from a temporary file. For each cell it works out the text the preview should
 * show, using the preview's own number formatting so that both sides print numbers alike. Compare
 * finds each reference sheet in the preview by name and reports every reference cell whose preview
 * text differs. Describe turns one such disagreement into a line for a failure message.
 */
#include "xlrd_reference.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#include "common/utf8_text.h"
#include "preview/preview_number_text.h"
#include "support/test_environment.h"

namespace tabulon::test {
namespace {

// Record type of a formula cell. An error result read from one of these gets Excel's error text
// instead of its bare code.
constexpr int kFormulaRecord = 0x0006;

// Error cells show their code; formula results show the error as Excel writes it.
std::string ErrorText(int code, bool formula) {
    static const std::map<int, std::string> excel = {{0x00, "#NULL!"}, {0x07, "#DIV/0!"}, {0x0F, "#VALUE!"},
                                                     {0x17, "#REF!"},  {0x1D, "#NAME?"},  {0x24, "#NUM!"},
                                                     {0x2A, "#N/A"}};
    // Any code missing from the map, and every code of a plain error cell, gives "ErrCode:" and
    // the decimal code. For example, code 7 on a non-formula cell becomes "ErrCode:7".
    if (formula && excel.count(code)) return excel.at(code);
    return "ErrCode:" + std::to_string(code);
}

}  // namespace

std::vector<ReferenceWorkbook> ReadWithXlrd(const std::vector<std::string>& files) {
    std::vector<ReferenceWorkbook> books;
    // No files means the script is not run and the result is empty.
    if (files.empty()) return books;
    TempDir dir;
    const std::string out = dir.File("cells.jsonl");
    std::string command = "/usr/bin/python3 " + ShellQuote(SourceDir() + "/tests/preview/xlrd_cells.py") + " " +
                          ShellQuote(out);
    for (const std::string& file : files) command += " " + ShellQuote(file);
    // A failed script run gives an empty vector rather than partial results. Callers compare the
    // size with the file count.
    if (RunCommand(command).exitStatus != 0) return books;
    std::ifstream in(out);
    std::string line;
    // One JSON object per line. A malformed line throws from nlohmann::json::parse.
    while (std::getline(in, line)) {
        auto entry = nlohmann::json::parse(line);
        ReferenceWorkbook book;
        book.file = entry.at("file").get<std::string>();
        // A file xlrd could not open carries only its name and its error, with no sheets.
        if (entry.contains("error")) {
            book.error = entry["error"].get<std::string>();
            books.push_back(std::move(book));
            continue;
        }
        // Missing flags default to false and a missing CONTINUE count defaults to 0.
        book.biff8 = entry.value("biff8", false);
        book.contiguous = entry.value("contiguous", false);
        book.sstContinues = entry.value("sstContinues", 0);
        for (const auto& sheetEntry : entry.at("sheets")) {
            ReferenceSheet sheet;
            sheet.name = sheetEntry.at("name").get<std::string>();
            for (const auto& c : sheetEntry.at("cells")) {
                ReferenceCell cell;
                // Each cell is an array of row, column, kind, value and record type.
                cell.row = c[0].get<int>();
                cell.column = c[1].get<int>();
                cell.kind = c[2].get<std::string>();
                // Text is taken as written. A number sent as a string stays that string; any other
                // number goes through PreviewNumberText. Booleans become "True" or "False".
                if (cell.kind == "text")
                    cell.expected = c[3].get<std::string>();
                else if (cell.kind == "number" && c[3].is_string())
                    cell.expected = c[3].get<std::string>();
                else if (cell.kind == "number")
                    cell.expected = Utf16ToUtf8(PreviewNumberText(c[3].get<double>()));
                else if (cell.kind == "bool")
                    cell.expected = c[3].get<bool>() ? "True" : "False";
                cell.record = c[4].get<int>();
                // The error text depends on the record type, so it is set only after c[4] is read.
                // Any kind not handled here leaves expected empty.
                if (cell.kind == "error") cell.expected = ErrorText(c[3].get<int>(), cell.record == kFormulaRecord);
                sheet.cells.push_back(std::move(cell));
            }
            book.sheets.push_back(std::move(sheet));
        }
        books.push_back(std::move(book));
    }
    return books;
}

std::vector<Disagreement> Compare(const PreviewContent& preview, const ReferenceWorkbook& reference,
                                  const std::vector<int>& records, size_t* checked) {
    std::vector<Disagreement> disagreements;
    for (const ReferenceSheet& sheet : reference.sheets) {
        const PreviewSheet* match = nullptr;
        // The first preview sheet with the same name is used. A reference sheet with no match
        // gives "<no sheet>" for every cell compared.
        for (const PreviewSheet& candidate : preview.sheets)
            if (Utf16ToUtf8(candidate.name) == sheet.name) {
                match = &candidate;
                break;
            }
        std::map<std::pair<int, int>, std::string> cells;
        // Preview cells are keyed by (row, column). If two cells share a position, the later one's
        // text wins.
        if (match)
            for (const PreviewCell& cell : match->cells) cells[{cell.row, cell.column}] = Utf16ToUtf8(cell.text);
        for (const ReferenceCell& cell : sheet.cells) {
            // A non-empty records list limits the comparison to those record types. checked counts
            // only the cells compared, and it is added to, never reset.
            if (!records.empty() && std::find(records.begin(), records.end(), cell.record) == records.end()) continue;
            if (checked) ++*checked;
            auto found = cells.find({cell.row, cell.column});
            // A cell absent from a found sheet reads as "<missing>". The tests match on these
            // markers.
            std::string got = !match ? "<no sheet>" : found == cells.end() ? "<missing>" : found->second;
            if (got != cell.expected) disagreements.push_back({sheet.name, cell, got});
        }
    }
    return disagreements;
}

std::string Describe(const Disagreement& d) {
    // Both texts are cut to 60 bytes plus "...". substr counts bytes, not characters.
    auto cut = [](const std::string& text) { return text.size() > 60 ? text.substr(0, 60) + "..." : text; };
    return d.sheet + "!" + std::to_string(d.cell.row) + "," + std::to_string(d.cell.column) + " record " +
           std::to_string(d.cell.record) + ": xlrd '" + cut(d.cell.expected) + "', preview '" + cut(d.got) + "'";
}

}  // namespace tabulon::test
