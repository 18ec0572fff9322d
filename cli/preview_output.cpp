/*
 * Renders the cells that a PreviewWorkbook recovers from workbook bytes as an aligned text grid,
 * CSV or JSON on stdout. PrintPreview loads the bytes, takes a snapshot, checks the sheet number
 * and hands the chosen sheet to one formatter. The text and CSV forms first gather the cells into
 * ordered row and column maps, so gaps come out as empty places. JSON lists the cells in their
 * stored order.
 */
#include "cli/preview_output.h"

#include <fmt/core.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <vector>

#include "app/display_width.h"
#include "cli/message_text.h"
#include "common/utf8_text.h"

namespace tabulon::cli {
namespace {

// The widest a grid column gets, counting the ellipsis that marks a cut text.
constexpr size_t kMaxGridColumnWidth = 40;

struct GridText {
    std::string utf8;
    size_t width = 0;
};

// A cell text for the grid: control characters become spaces, and the text is cut to the column limit.
GridText ForGrid(const std::u16string& text) {
    GridText out;
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t code = text[i];
        // A valid surrogate pair becomes one code point, and a lone half becomes U+FFFD, so the
        // UTF-8 output stays valid.
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            code = 0xFFFD;
        }
        // Control characters are blanked so that a cell cannot move the cursor or break the grid
        // line.
        if (code < 0x20 || code == 0x7F) code = ' ';
        int width = DisplayWidth(code);
        // The loop stops when the next character would pass 39 columns while more text follows,
        // leaving one column for the ellipsis: 45 ASCII letters give 39 letters and "…" (width
        // 40), while exactly 40 letters all fit.
        if (out.width + width > kMaxGridColumnWidth - 1 && i + 1 < text.size()) {
            AppendUtf8(out.utf8, U'…');
            out.width += 1;
            break;
        }
        AppendUtf8(out.utf8, code);
        out.width += width;
    }
    return out;
}

void Pad(std::string& line, size_t count) { line.append(count, ' '); }

// The sheet's cells by row and column; a later cell at the same place replaces an earlier one, as in
// the grid.
std::map<uint16_t, std::map<uint16_t, const std::u16string*>> CellsByRow(const PreviewSheet& sheet) {
    std::map<uint16_t, std::map<uint16_t, const std::u16string*>> rows;
    // Both maps are ordered, so rows and columns come out ascending whatever order the cells were
    // stored in.
    for (const PreviewCell& cell : sheet.cells) rows[cell.row][cell.column] = &cell.text;
    return rows;
}

std::string CsvField(const std::u16string& text) {
    std::string utf8 = Utf16ToUtf8(text);
    // A field is quoted only when it holds a comma, a quote, CR or LF, and each quote inside is
    // doubled, so a"b becomes "a""b".
    if (utf8.find_first_of(",\"\r\n") == std::string::npos) return utf8;
    std::string quoted = "\"";
    for (char c : utf8) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

}  // namespace

bool ParsePreviewOutputFormat(const std::string& name, PreviewOutputFormat& format) {
    if (name == "text") format = PreviewOutputFormat::Text;
    else if (name == "csv") format = PreviewOutputFormat::Csv;
    else if (name == "json") format = PreviewOutputFormat::Json;
    else return false;
    return true;
}

std::string ColumnLetters(uint32_t column) {
    std::string letters;
    // Bijective base 26 on a 1-based count: column 0 gives A, 25 gives Z, and 26 gives AA (27
    // leaves remainder 0, an A, then 1 gives another A). Widening to 64 bits keeps column+1 from
    // wrapping.
    uint64_t n = uint64_t(column) + 1;
    while (n > 0) {
        letters.insert(letters.begin(), static_cast<char>('A' + (n - 1) % 26));
        n = (n - 1) / 26;
    }
    return letters;
}

std::string PreviewSheetText(const PreviewContent& content, size_t sheetIndex) {
    const PreviewSheet& sheet = content.sheets.at(sheetIndex);
    std::string out = Message(StringId::SheetHeading, sheetIndex + 1, content.sheets.size(),
                              sheet.name.empty() ? Message(StringId::UnnamedSheet) : Utf16ToUtf8(sheet.name)) + "\n";
    auto rows = CellsByRow(sheet);
    // A sheet without cells prints its heading and a no-cells line but no grid.
    if (rows.empty()) return out + Message(StringId::NoCells) + "\n";

    uint16_t lastRow = rows.rbegin()->first;
    uint16_t lastColumn = 0;
    std::map<uint16_t, std::map<uint16_t, GridText>> grid;
    for (const auto& [row, columns] : rows)
        for (const auto& [column, text] : columns) {
            lastColumn = std::max(lastColumn, column);
            grid[row][column] = ForGrid(*text);
        }
    // Each column starts as wide as its letters, so the header fits, and then grows to its widest
    // cell.
    std::vector<size_t> widths(size_t(lastColumn) + 1);
    for (uint32_t c = 0; c <= lastColumn; ++c) widths[c] = ColumnLetters(c).size();
    for (const auto& [row, columns] : grid)
        for (const auto& [column, text] : columns) widths[column] = std::max(widths[column], text.width);
    // Row numbers are right-aligned to the widest one: a last row of 100 gives a width of 3.
    const size_t numberWidth = std::to_string(uint32_t(lastRow) + 1).size();

    // Trailing padding is trimmed, so each line ends at its last text.
    auto finish = [&out](std::string& line) {
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out += line;
        out += '\n';
    };
    std::string line(numberWidth, ' ');
    for (uint32_t c = 0; c <= lastColumn; ++c) {
        std::string letters = ColumnLetters(c);
        line += "  " + letters;
        Pad(line, widths[c] - letters.size());
    }
    finish(line);
    // Every row up to the last one is printed, so an empty row shows just its number.
    for (uint32_t r = 0; r <= lastRow; ++r) {
        std::string number = std::to_string(r + 1);
        line.assign(numberWidth - number.size(), ' ');
        line += number;
        auto found = grid.find(static_cast<uint16_t>(r));
        if (found != grid.end()) {
            for (uint32_t c = 0; c <= lastColumn; ++c) {
                line += "  ";
                auto cell = found->second.find(static_cast<uint16_t>(c));
                size_t used = 0;
                if (cell != found->second.end()) {
                    line += cell->second.utf8;
                    used = cell->second.width;
                }
                Pad(line, widths[c] - used);
            }
        }
        finish(line);
    }
    return out;
}

std::string PreviewSheetCsv(const PreviewSheet& sheet) {
    auto rows = CellsByRow(sheet);
    // A sheet without cells produces no output at all.
    if (rows.empty()) return std::string();
    uint16_t lastRow = rows.rbegin()->first;
    uint16_t lastColumn = 0;
    // The widest row sets the field count for every line: with a last column of 2, an empty row
    // prints as ",,".
    for (const auto& [row, columns] : rows) lastColumn = std::max(lastColumn, columns.rbegin()->first);
    std::string out;
    for (uint32_t r = 0; r <= lastRow; ++r) {
        auto found = rows.find(static_cast<uint16_t>(r));
        for (uint32_t c = 0; c <= lastColumn; ++c) {
            if (c > 0) out += ',';
            if (found == rows.end()) continue;
            auto cell = found->second.find(static_cast<uint16_t>(c));
            if (cell != found->second.end()) out += CsvField(*cell->second);
        }
        out += "\r\n";
    }
    return out;
}

std::string PreviewJson(const PreviewContent& content, size_t sheetIndex) {
    // Laid out by hand so that each cell takes one line; nlohmann-json quotes the texts.
    auto quoted = [](const std::u16string& text) {
        // Dumping a JSON string gives its quoted and escaped form, and the replace handler turns
        // invalid UTF-8 into U+FFFD instead of throwing.
        return nlohmann::json(Utf16ToUtf8(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    };
    std::string out = "{\n  \"sheets\": [";
    bool firstSheet = true;
    for (size_t i = 0; i < content.sheets.size(); ++i) {
        // SIZE_MAX asks for every sheet; any other index keeps only that one.
        if (sheetIndex != SIZE_MAX && i != sheetIndex) continue;
        const PreviewSheet& sheet = content.sheets[i];
        out += firstSheet ? "\n" : ",\n";
        firstSheet = false;
        out += "    {\n      \"name\": " + quoted(sheet.name) + ",\n      \"cells\": [";
        for (size_t c = 0; c < sheet.cells.size(); ++c) {
            const PreviewCell& cell = sheet.cells[c];
            out += fmt::format("{}\n        {{\"row\": {}, \"column\": {}, \"text\": {}}}", c == 0 ? "" : ",", cell.row,
                               cell.column, quoted(cell.text));
        }
        // An empty cell list closes on the same line, giving "cells": [].
        out += sheet.cells.empty() ? "]\n    }" : "\n      ]\n    }";
    }
    // When no sheet was written, the array closes at once: {"sheets": []}.
    out += firstSheet ? "]\n}\n" : "\n  ]\n}\n";
    return out;
}

int PrintPreview(const uint8_t* data, size_t length, const std::string& label, PreviewOutputFormat format,
                 int sheetNumber) {
    PreviewWorkbook workbook;
    workbook.Load(data, length);
    PreviewContent content = workbook.Snapshot();

    const size_t sheetCount = content.sheets.size();
    // A sheet number past the count is refused with a message worded for one sheet or for many; 0
    // means no sheet was asked for.
    if (sheetNumber > 0 && static_cast<size_t>(sheetNumber) > sheetCount) {
        fmt::print(stderr, "tabulon: {}\n",
                   Message(CountedId(sheetCount, StringId::NoSuchSheetOfOne, StringId::NoSuchSheetOfMany), label, sheetCount,
                           sheetNumber));
        return 1;
    }
    const size_t sheetIndex = sheetNumber > 0 ? static_cast<size_t>(sheetNumber - 1) : 0;
    std::string out;
    switch (format) {
        case PreviewOutputFormat::Json:
            out = PreviewJson(content, sheetNumber > 0 ? sheetIndex : SIZE_MAX);
            break;
        case PreviewOutputFormat::Text:
            // With no sheets, text mode says so on stdout and csv says it on stderr with no
            // output; both still return 0.
            out = sheetCount == 0 ? Message(StringId::NoSheetsFound, label) + "\n" : PreviewSheetText(content, sheetIndex);
            break;
        case PreviewOutputFormat::Csv:
            if (sheetCount == 0)
                fmt::print(stderr, "tabulon: {}\n", Message(StringId::NoSheetsFound, label));
            else
                out = PreviewSheetCsv(content.sheets[sheetIndex]);
            break;
    }
    // The output is written as raw bytes and flushed, so it is complete before the exit status is
    // returned.
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
    return 0;
}

}  // namespace tabulon::cli
