// The cell grid against the preview reader on the largest corpus workbooks: the reader's Load of the
// raw bytes and the grid's showing of the first sheet from the reader's snapshot (table model, column
// widths, row heights and spans), timed in the same run, with their ratio; then painting frames while
// scrolling down a sheet of 65,536 rows.
//
// usage: bench_preview_grid [FILES...]   (default: the 3 largest files of ../shared/corpus/xls)

#include <fmt/core.h>

#include <QApplication>
#include <QPixmap>
#include <QScrollBar>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "gui/cell_grid_view.h"
#include "preview/preview_workbook.h"

namespace {

using tabulon::bench::SecondsOf;

// Gathers every regular .xls file of the corpus folder with its size and sorts the pairs from
// largest down, so the first `count` are the largest files; a missing or unreadable folder sets
// the error and leaves the list empty.
std::vector<std::string> LargestCorpusFiles(size_t count) {
    std::vector<std::pair<uintmax_t, std::string>> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(TABULON_CORPUS_DIR) + "/xls", error))
        if (entry.is_regular_file() && entry.path().extension() == ".xls") files.emplace_back(entry.file_size(), entry.path().string());
    std::sort(files.rbegin(), files.rend());
    std::vector<std::string> out;
    for (size_t i = 0; i < files.size() && i < count; ++i) out.push_back(files[i].second);
    return out;
}

// Keeps at most kPreviewByteLimit bytes of the file, the head the reader is given; a file that
// cannot be opened yields no bytes.
std::vector<uint8_t> ReadHead(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() > tabulon::kPreviewByteLimit) bytes.resize(tabulon::kPreviewByteLimit);
    return bytes;
}

// The fastest of `rounds` timings, so a single slow round does not count; the 1e9 start is what
// zero rounds would return.
double Best(int rounds, const std::function<void()>& work) {
    double best = 1e9;
    for (int i = 0; i < rounds; ++i) best = std::min(best, SecondsOf(work));
    return best;
}

// Each reader round loads into a fresh PreviewWorkbook and keeps its snapshot, and each grid round
// clears the view before showing sheet 0 of the last snapshot, so the grid always builds from
// empty. The ratio is grid over reader: 3 ms against 2 ms prints 1.50.
void CompareWithReader(const std::string& path, tabulon::gui::CellGridView& view) {
    const std::vector<uint8_t> bytes = ReadHead(path);
    std::shared_ptr<const tabulon::PreviewContent> content;
    const double parse = Best(5, [&] {
        tabulon::PreviewWorkbook workbook;
        workbook.Load(bytes.data(), bytes.size());
        content = std::make_shared<const tabulon::PreviewContent>(workbook.Snapshot());
    });
    size_t cells = content->sheets.empty() ? 0 : content->sheets[0].cells.size();
    const double model = Best(5, [&] {
        view.clearSheet();
        view.showSheet(content, 0);
    });
    // What the user waits for: the first sheet painted once.
    const double paint = Best(5, [&] { view.viewport()->grab(); });
    fmt::print("{:<48} {:>8} bytes {:>7} cells  reader {:8.2f} ms  grid {:8.2f} ms  ratio {:5.2f}  first paint {:6.2f} ms"
               "  total {:7.2f} ms\n",
               std::filesystem::path(path).filename().string(), bytes.size(), cells, parse * 1e3, model * 1e3,
               model / parse, paint * 1e3, (parse + model + paint) * 1e3);
}

void ScrollAFullSheet(tabulon::gui::CellGridView& view) {
    auto content = std::make_shared<tabulon::PreviewContent>();
    content->sheets.emplace_back();
    // A uint16_t cannot count to 65,536, so the loop stops at row 65,534 and the last cell is
    // moved below to row 65,535, giving 65,536 rows from 524,280 cells with texts "cell A" to
    // "cell H".
    for (uint16_t row = 0; row < 65535; ++row)
        for (uint16_t column = 0; column < 8; ++column) {
            tabulon::PreviewCell cell;
            cell.row = row;
            cell.column = column;
            cell.text = u"cell " + std::u16string(1, static_cast<char16_t>(u'A' + column));
            content->sheets[0].cells.push_back(std::move(cell));
        }
    content->sheets[0].cells.back().row = 65535;
    tabulon::gui::CellGridModel model;
    // The table model is timed alone on a separate CellGridModel, to set against the view's whole
    // showSheet.
    const double modelOnly = SecondsOf([&] { model.setSheet(content, 0); });
    const double show = SecondsOf([&] { view.showSheet(content, 0); });
    fmt::print("65,536 rows x 8 columns: table model alone {:.2f} ms\n", modelOnly * 1e3);
    QScrollBar* bar = view.verticalScrollBar();
    const int frames = 200;
    const double scrolling = SecondsOf([&] {
        for (int i = 0; i < frames; ++i) {
            // Integer division fixes the step first: a maximum of 65,000 gives 325, so the 200
            // frames reach 64,675, just short of the end; each grab paints the viewport.
            bar->setValue(bar->maximum() / frames * i);
            view.viewport()->grab();
        }
    });
    fmt::print("65,536 rows x 8 columns: shown in {:.2f} ms; {} frames scrolling down the sheet: {:.2f} ms a frame\n",
               show * 1e3, frames, scrolling * 1e3 / frames);
}

}  // namespace

int main(int argc, char** argv) {
    // The offscreen platform lets the benchmark run without a display, unless the caller already
    // chose a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Taken after QApplication has removed its own options from argv, so only file paths remain.
    std::vector<std::string> files(argv + 1, argv + argc);
    if (files.empty()) files = LargestCorpusFiles(3);
    tabulon::gui::CellGridView view;
    view.resize(1200, 800);
    view.show();
    for (const std::string& file : files) CompareWithReader(file, view);
    ScrollAFullSheet(view);
    return 0;
}
