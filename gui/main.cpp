// tabulon-gui: for now the preview panel on its own: `tabulon-gui FILE` shows a workbook file.
// `--grab OUT.png` saves a picture of the panel once the file is shown (`--sheet N` first selects
// sheet N, `--cell ROW,COLUMN` a cell, `--size WIDTHxHEIGHT` sizes the window) and ends.

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>

#include "gui/cell_grid_view.h"
#include "gui/preview_panel.h"
#include "gui/sheet_tab_bar.h"
#include "preview/preview_workbook.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QStringList arguments = app.arguments();
    auto option = [&arguments](const QString& name) {
        const int at = arguments.indexOf(name);
        if (at < 0 || at + 1 >= arguments.size()) return QString();
        QString value = arguments.at(at + 1);
        arguments.remove(at, 2);
        return value;
    };
    const QString grab = option(QStringLiteral("--grab"));
    const QString sheet = option(QStringLiteral("--sheet"));
    const QString cell = option(QStringLiteral("--cell"));
    const QString size = option(QStringLiteral("--size"));

    tabulon::gui::PreviewPanel panel;
    const QStringList dimensions = size.split(QLatin1Char('x'));
    panel.resize(dimensions.size() == 2 ? dimensions[0].toInt() : 900, dimensions.size() == 2 ? dimensions[1].toInt() : 600);
    panel.show();
    if (arguments.size() < 2) return app.exec();

    QFile file(arguments.at(1));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "tabulon-gui: cannot read '%s'\n", qPrintable(arguments.at(1)));
        return 1;
    }
    const QByteArray data = file.read(static_cast<qint64>(tabulon::kPreviewByteLimit));
    QObject::connect(&panel, &tabulon::gui::PreviewPanel::workbookShown, &panel, [&] {
        std::fprintf(stderr, "shown in %lld ms\n", static_cast<long long>(panel.lastShowMilliseconds()));
        if (!sheet.isEmpty()) panel.tabBar()->setCurrentIndex(sheet.toInt());
        const QStringList place = cell.split(QLatin1Char(','));
        if (place.size() == 2) {
            auto* grid = panel.grid();
            grid->setCurrentIndex(grid->model()->index(place[0].toInt(), place[1].toInt()));
        }
        if (grab.isEmpty()) return;
        QTimer::singleShot(100, &panel, [&] {
            const bool saved = panel.grab().save(grab);
            std::fprintf(stderr, "%s %s\n", saved ? "saved" : "could not save", qPrintable(grab));
            app.exit(saved ? 0 : 1);
        });
    });
    panel.showWorkbook(QStringLiteral("名称： %1\n长度： %2K").arg(QFileInfo(arguments.at(1)).fileName()).arg(data.size() / 1024),
                       std::vector<std::uint8_t>(data.begin(), data.end()));
    return app.exec();
}
