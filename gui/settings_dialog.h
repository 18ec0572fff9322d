#pragma once
// The settings dialog: block size (2-64 sectors), read the stick into memory, scan by directory, and
// the code page of short names. It edits a copy; the caller applies it on OK.

#include <QDialog>

#include <string>

#include "app/scan_settings.h"

class QCheckBox;
class QComboBox;

namespace tabulon::gui {

struct SettingsValues {
    ScanSettings scan;
    std::string codePage = "CP936";
};

class SettingsDialog : public QDialog {
    Q_OBJECT
public:
    // A block size that is not one of the items (0 before the first load, or a cluster size of 1 or
    // 128 sectors) leaves no item selected; OK then gives 0.
    explicit SettingsDialog(const SettingsValues& values, QWidget* parent = nullptr);
    SettingsValues values() const;

    // The block sizes offered, in sectors.
    static constexpr int kBlockSizes[] = {2, 4, 8, 16, 32, 64};

private:
    SettingsValues initial_;
    QComboBox* blockSize_;
    QCheckBox* loadIntoMemory_;
    QCheckBox* scanByDirectory_;
    QComboBox* codePage_;
};

}  // namespace tabulon::gui
