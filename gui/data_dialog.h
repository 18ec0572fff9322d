#pragma once
// The data-selection dialog: the FAT volumes and whole disks found on this machine under "local
// disks", image files the user adds under "image files". OK is enabled for a source item and accepts
// only a source that opens.

#include <QDialog>
#include <QString>

#include <functional>
#include <string>
#include <vector>

#include "source/source_discovery.h"

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace tabulon::gui {

class DataDialog : public QDialog {
    Q_OBJECT
public:
    explicit DataDialog(const DiscoveryResult& found, QWidget* parent = nullptr);

    // Chooses an image file for the image button; the default shows the open-file dialog.
    void setImageChooser(std::function<QString()> chooser) { chooseImage_ = std::move(chooser); }
    // Shows why OK did not close the dialog; the default is a message box.
    void setWarning(std::function<void(const QString&)> warn) { warn_ = std::move(warn); }
    // Adds an image file under "image files" and selects it; false (nothing added) when it does not open
    // or is empty.
    bool addImage(const QString& path);
    // Selects the source item with this name; false when the list has none.
    bool selectSource(const std::string& name);

    int localSourceCount() const;
    const std::string& chosenSource() const { return chosen_; }

    void accept() override;

private:
    void addSourceItem(QTreeWidgetItem* group, const std::string& name, const std::string& label, int icon);
    void onSelectionChanged();
    void onOpenImage();

    std::vector<std::string> sourceNames_ {""};  // index 0: no source (the group items)
    std::string chosen_;
    QTreeWidget* tree_;
    QTreeWidgetItem* localGroup_;
    QTreeWidgetItem* imageGroup_;
    QPushButton* ok_;
    std::function<QString()> chooseImage_;
    std::function<void(const QString&)> warn_;
};

}  // namespace tabulon::gui
