// The window's result tree over a load of 100,000 workbooks: building the model and showing it, fetching
// every row, and scrolling to the end, each against building the same result tree in the core alone,
// in the same run. The tree must show within 1 s after a load's worker ends, and scrolling never waits
// for rows the view does not show.
//
// usage: result_tree_model_gui_bench [FOLDERS] [FILES_PER_FOLDER]   (default 100 x 1000)

#include <QApplication>
#include <QScrollBar>
#include <QTreeView>

#include <fmt/core.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "app/scan_context.h"
#include "gui/result_tree_model.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// What a load makes: folders of files, each with a name, two time texts and its sectors.
void BuildTree(tabulon::ScanContext& context, int folders, int files) {
    using tabulon::ResultNode;
    uint32_t sector = 1000;
    for (int f = 0; f < folders; ++f) {
        auto folder = std::make_unique<ResultNode>(tabulon::ResultNodeKind::Folder, u"文件夹 " + std::u16string(1, char16_t(u'A' + f % 26)));
        for (int i = 0; i < files; ++i) {
            auto file = std::make_unique<ResultNode>(tabulon::ResultNodeKind::File, u"报表 " + std::u16string(1, char16_t(u'0' + i % 10)) + u".xls");
            file->flags = tabulon::ResultNodeFlags::FromDirectory | (i % 7 == 0 ? tabulon::ResultNodeFlags::Deleted : 0);
            file->creationText = u"2007-03-05 09:41:07";
            file->modificationText = u"2007-03-05 09:41:07";
            for (int s = 0; s < 8; ++s) file->sectors.push_back(sector++);
            folder->AddChild(std::move(file));
        }
        context.rootCategory.AddChild(std::move(folder));
    }
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const int folders = argc > 1 ? std::atoi(argv[1]) : 100;
    const int files = argc > 2 ? std::atoi(argv[2]) : 1000;
    QApplication application(argc, argv);
    tabulon::ScanContext& context = tabulon::ScanContext::Global();

    auto start = Clock::now();
    BuildTree(context, folders, files);
    const double core = Seconds(start);

    tabulon::gui::ResultTreeModel model(context);
    QTreeView view;
    view.setUniformRowHeights(true);
    view.setHeaderHidden(true);
    view.setModel(&model);
    view.resize(500, 600);
    view.show();
    QApplication::processEvents();

    // What the window does after the load's worker has been joined: reset, expand the root, paint.
    start = Clock::now();
    model.showTree();
    view.expand(model.index(0, 0));
    view.repaint();
    QApplication::processEvents();
    const double shown = Seconds(start);

    // Every folder opened: 100,000 rows exist.
    start = Clock::now();
    const QModelIndex root = model.index(0, 0);
    for (int f = 0; f < model.rowCount(root); ++f) view.expand(model.index(f, 0, root));
    QApplication::processEvents();
    const double fetched = Seconds(start);

    start = Clock::now();
    view.scrollToBottom();
    view.repaint();
    QApplication::processEvents();
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum() / 2);
    view.repaint();
    QApplication::processEvents();
    const double scrolled = Seconds(start);

    const double nodes = double(folders) * files;
    fmt::print("result tree of {:.0f} files in {} folders\n", nodes, folders);
    fmt::print("  core: build the result tree          {:8.3f} s\n", core);
    fmt::print("  window: show the tree after the load {:8.3f} s  ({:.2f} x core)\n", shown, shown / core);
    fmt::print("  window: open every folder            {:8.3f} s  ({:.2f} x core)\n", fetched, fetched / core);
    fmt::print("  window: scroll to the end and back   {:8.3f} s  ({:.2f} x core)\n", scrolled, scrolled / core);
    context.rootCategory.ClearChildren();
    return shown < 1.0 ? 0 : 1;
}
