#pragma once
// What a save did: how many files were saved whole and where, and each file not saved whole with its
// reason.

#include <QDialog>
#include <QString>

#include "app/save_tree.h"

namespace tabulon::gui {

struct SaveSummary {
    QString target;  // the folder of a folder save, or the path actually written for one file
    SaveReport report;
};

// The summary as text, one line per file not saved whole.
QString SaveSummaryText(const SaveSummary& summary);
QString SaveResultText(SaveResult result);

class SaveSummaryDialog : public QDialog {
    Q_OBJECT
public:
    explicit SaveSummaryDialog(const SaveSummary& summary, QWidget* parent = nullptr);
};

}  // namespace tabulon::gui
