// Prints the preview reader's cells of each FILE as one JSON line: {"file", "sheets": [{"name", "cells":
// [[row, column, text]]}]}, the bytes cut at the preview's limit as the program cuts them.
#include <fstream>
#include <iostream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <vector>

#include "common/utf8_text.h"
#include "preview/preview_workbook.h"

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (bytes.size() > tabulon::kPreviewByteLimit) bytes.resize(tabulon::kPreviewByteLimit);
        tabulon::PreviewWorkbook workbook;
        workbook.Load(bytes.data(), bytes.size());
        const tabulon::PreviewContent content = workbook.Snapshot();
        nlohmann::json line = {{"file", argv[i]}, {"sheets", nlohmann::json::array()}};
        for (const auto& sheet : content.sheets) {
            nlohmann::json cells = nlohmann::json::array();
            for (const auto& cell : sheet.cells) cells.push_back({cell.row, cell.column, tabulon::Utf16ToUtf8(cell.text)});
            line["sheets"].push_back({{"name", tabulon::Utf16ToUtf8(sheet.name)}, {"cells", cells}});
        }
        std::cout << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
    }
}
