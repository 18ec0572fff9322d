/*
 * Builds the settings dialog from a copy of SettingsValues and reads the edited copy back. The
 * constructor fills the block-size list from kBlockSizes, storing each size as item data, and
 * fills the code-page list from kCodePages. It also sets both checkboxes from the values. values()
 * starts from the stored initial copy and overwrites only the four edited fields, so any other
 * field passes through unchanged.
 */
#include "gui/settings_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/strings.h"
#include "gui/ui_text.h"

namespace tabulon::gui {
namespace {

// Code pages of short names that sticks are commonly written with; iconv names.
constexpr const char* kCodePages[] = {"CP936", "CP950", "CP932", "CP949", "CP437", "CP850", "CP1252", "CP866"};

}  // namespace

SettingsDialog::SettingsDialog(const SettingsValues& values, QWidget* parent)
    : QDialog(parent),
      initial_(values),
      blockSize_(new QComboBox(this)),
      loadIntoMemory_(new QCheckBox(Text(StringId::LoadIntoMemoryCaption), this)),
      scanByDirectory_(new QCheckBox(Text(StringId::ScanByDirectoryCaption), this)),
      codePage_(new QComboBox(this)) {
    setWindowTitle(Text(StringId::SettingsTitle));
    for (int sectors : kBlockSizes) blockSize_->addItem(QString::number(sectors), sectors);
    blockSize_->setCurrentIndex(blockSize_->findData(values.scan.blockSectors));  // -1: none selected
    loadIntoMemory_->setChecked(values.scan.loadIntoMemory);
    scanByDirectory_->setChecked(values.scan.scanByDirectory);
    for (const char* name : kCodePages) codePage_->addItem(QString::fromLatin1(name));
    const QString current = QString::fromStdString(values.codePage);
    // A code page that is not in the list, for example a stored "CP1251", is appended as an extra
    // item. That lets setCurrentText select it, and OK returns it unchanged.
    if (codePage_->findText(current) < 0) codePage_->addItem(current);
    codePage_->setCurrentText(current);

    auto* form = new QFormLayout;
    form->addRow(Text(StringId::BlockSizeCaption), blockSize_);
    form->addRow(Text(StringId::CodePageCaption), codePage_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(Text(StringId::OkButton));
    buttons->button(QDialogButtonBox::Cancel)->setText(Text(StringId::CancelButton));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    // The checkboxes carry their own captions, so they go below the form rather than into labelled
    // rows.
    layout->addWidget(loadIntoMemory_);
    layout->addWidget(scanByDirectory_);
    layout->addWidget(buttons);
}

SettingsValues SettingsDialog::values() const {
    SettingsValues values = initial_;
    // With no item selected, the result is 0. Otherwise it is the item's data, the size in
    // sectors: selecting item "16" gives 16.
    values.scan.blockSectors = blockSize_->currentIndex() < 0 ? 0 : blockSize_->currentData().toInt();
    values.scan.loadIntoMemory = loadIntoMemory_->isChecked();
    values.scan.scanByDirectory = scanByDirectory_->isChecked();
    values.codePage = codePage_->currentText().toStdString();
    return values;
}

}  // namespace tabulon::gui
