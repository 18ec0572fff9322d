/*
 * Turns a save's report into text and shows it in a read-only dialog. SaveSummaryText puts the
 * saved count and target first, then a folder error or a stop notice. After a blank line and a
 * heading, it adds one line per problem with its result text and the system's error text;
 * SaveResultText supplies that result text. The dialog shows this text unwrapped and closes on OK.
 */
#include "gui/save_summary_dialog.h"

#include <cstring>

#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/strings.h"
#include "gui/ui_text.h"

namespace tabulon::gui {

QString SaveResultText(SaveResult result) {
    switch (result) {
        case SaveResult::Incomplete: return Text(StringId::SaveIncomplete);
        case SaveResult::NotCreated: return Text(StringId::SaveNotCreated);
        case SaveResult::SourceUnreadable: return Text(StringId::SaveSourceUnreadable);
        case SaveResult::WriteFailed: return Text(StringId::SaveWriteFailed);
        case SaveResult::CutAtSourceEnd: return Text(StringId::SaveCutAtSourceEnd);
        case SaveResult::NoSectors:
        case SaveResult::Written: break;
    }
    return {};
}

QString SaveSummaryText(const SaveSummary& summary) {
    const SaveReport& report = summary.report;
    QStringList lines;
    lines << Text(StringId::SavedCount, {QString::number(report.filesWritten), summary.target});
    // Carriage returns are removed so that only the '\n' joins break lines in the displayed text.
    if (!report.folderError.empty()) lines << FromU16(report.folderError).remove(QLatin1Char('\r'));
    // A stop is mentioned only when there is no folder error; otherwise the error line already
    // explains the stop.
    if (report.stopped && report.folderError.empty()) lines << Text(StringId::SaveStopped);
    if (!report.problems.empty()) {
        lines << QString() << Text(StringId::NotSavedWhole);
        for (const SaveProblem& problem : report.problems)
        {
            QString line = QString::fromStdString(problem.path) + QStringLiteral("  —  ") + SaveResultText(problem.result);
            // The system's own reason ("No space left on device"), where there was one.
            if (problem.error != 0) line += QStringLiteral(" (") + QString::fromLocal8Bit(std::strerror(problem.error)) + QLatin1Char(')');
            lines << line;
        }
    }
    return lines.join(QLatin1Char('\n'));
}

SaveSummaryDialog::SaveSummaryDialog(const SaveSummary& summary, QWidget* parent) : QDialog(parent) {
    setWindowTitle(Text(StringId::SaveSummaryTitle));
    // The dialog is made taller only when there are problem lines to show.
    resize(560, summary.report.problems.empty() ? 180 : 360);
    auto* text = new QPlainTextEdit(SaveSummaryText(summary), this);
    text->setReadOnly(true);
    // With no wrapping, each problem stays on one line and long paths scroll sideways.
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setText(Text(StringId::OkButton));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(buttons);
}

}  // namespace tabulon::gui
