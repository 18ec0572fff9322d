// tabulon-gui [SOURCE] [--node ID] [--no-splash] [--lang en|zh]: the desktop program. With SOURCE it loads it at once;
// with --node it then selects and previews that node (an id as `tabulon scan` prints it).

#include <QApplication>
#include <QCommandLineParser>
#include <QMessageBox>
#include <QPainter>
#include <QSplashScreen>
#include <QTimer>

#include <clocale>

#include "app/error_text.h"
#include "app/language_choice.h"
#include "app/strings.h"
#include "app/utf_text.h"
#include "fragment/records/record_succession_table.h"
#include "gui/main_window.h"
#include "gui/program_icon.h"
#include "gui/ui_text.h"

namespace {

constexpr int kSplashMs = 2500;  // at most 3 s, and never in the way: the window is usable meanwhile

// Paints a 420 by 220 splash with the program icon on the left, the product name in 22-point bold,
// then the version and starting text in 11 points, and a border.
QPixmap SplashPicture() {
    QPixmap picture(420, 220);
    picture.fill(QColor(245, 250, 246));
    QPainter painter(&picture);
    painter.drawPixmap(24, 60, tabulon::gui::ProgramIcon().pixmap(96, 96));
    QFont font = painter.font();
    font.setPointSize(22);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(QColor(20, 100, 45));
    painter.drawText(QRect(140, 60, 270, 50), Qt::AlignLeft | Qt::AlignVCenter, tabulon::gui::Text(tabulon::StringId::ProductName));
    font.setPointSize(11);
    font.setBold(false);
    painter.setFont(font);
    painter.setPen(QColor(60, 60, 60));
    // TABULON_VERSION is joined to the literals at compile time, so it must expand to a string
    // literal.
    painter.drawText(QRect(140, 110, 270, 50), Qt::AlignLeft | Qt::AlignTop,
                     QStringLiteral("V" TABULON_VERSION "\n") + tabulon::gui::Text(tabulon::StringId::Starting));
    painter.setPen(QColor(20, 100, 45));
    // Shrinking the rectangle by one pixel on the right and bottom keeps the whole border inside
    // the pixmap.
    painter.drawRect(picture.rect().adjusted(0, 0, -1, -1));
    return picture;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    std::setlocale(LC_NUMERIC, "C");  // Qt sets the locale; size texts always use "."
    application.setApplicationName(QStringLiteral("tabulon-gui"));
    application.setApplicationVersion(QStringLiteral(TABULON_VERSION));

    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("SOURCE"),
                                 QStringLiteral("Disk image file, block device (/dev/sdb, /dev/sdb1) or HDn to load at once"));
    QCommandLineOption node(QStringLiteral("node"), QStringLiteral("Select and preview this node after the load (e.g. 0/3)"),
                            QStringLiteral("ID"));
    QCommandLineOption noSplash(QStringLiteral("no-splash"), QStringLiteral("Start without the splash picture"));
    QCommandLineOption language(QStringLiteral("lang"),
                                QStringLiteral("Language of the window: en (English) or zh (Chinese); default: from LC_ALL, "
                                               "LC_MESSAGES or LANG (zh* chooses Chinese, anything else English)"),
                                QStringLiteral("en|zh"));
    parser.addOption(node);
    parser.addOption(noSplash);
    parser.addOption(language);
    // process handles --help and --version itself and ends the program on an unknown option, so
    // the checks below only see parsed input.
    parser.process(application);
    // The same rule as the command line's: the locale, unless --lang says otherwise.
    tabulon::ApplyLanguageChoice({});
    // Formats a translated message with its arguments and writes it to standard error; each usage
    // error below then exits with status 2.
    auto say = [](int id, std::initializer_list<std::u16string_view> args = {}) {
        const std::string text = tabulon::ToUtf8(tabulon::FormatText(tabulon::LoadString(id), args));
        std::fprintf(stderr, "tabulon-gui: %s\n", text.c_str());
    };
    if (parser.isSet(language)) {
        const std::string value = parser.value(language).toStdString();
        // The locale-based choice above is already applied, and a value it refuses ends the
        // program instead of falling back to it.
        if (!tabulon::ApplyLanguageChoice(value)) {
            say(tabulon::StringId::LanguageRefused, {tabulon::FromUtf8(value)});
            return 2;
        }
    }
    const QStringList sources = parser.positionalArguments();
    if (sources.size() > 1) {
        say(tabulon::StringId::AtMostOneSource);
        return 2;
    }
    if (parser.isSet(node) && sources.isEmpty()) {
        say(tabulon::StringId::NodeNeedsSource);
        return 2;
    }

    // The succession table is loaded before any window exists. Failure exits with 1, which sets it
    // apart from the usage errors' 2.
    if (const auto error = tabulon::LoadProcessSuccessionTable(); error != tabulon::SuccessionTableError::None) {
        std::fprintf(stderr, "tabulon-gui: %s\n", tabulon::ToUtf8(tabulon::SuccessionTableFailureText(error)).c_str());
        return 1;
    }

    tabulon::gui::MainWindow window;
    // Held until main returns. The single-shot timer is bound to the splash object, so closing it
    // needs no further bookkeeping.
    std::unique_ptr<QSplashScreen> splash;
    if (!parser.isSet(noSplash)) {
        splash = std::make_unique<QSplashScreen>(SplashPicture());
        splash->show();
        QTimer::singleShot(kSplashMs, splash.get(), &QWidget::close);
    }
    window.show();
    if (!sources.isEmpty()) {
        // Set before the load is queued, so the pending node id is in place when the load finishes
        // and selects it.
        if (parser.isSet(node)) window.selectAfterLoad(parser.value(node).toStdString());
        const std::string source = sources.front().toStdString();
        // A zero-delay timer runs the load only once the event loop has started, after the window
        // and splash are on screen. The source is captured by value because the local string ends
        // with this block, while the window lives until exec returns.
        QTimer::singleShot(0, &window, [&window, source] { window.loadSource(source); });
    }
    return application.exec();
}
