/*
 * Builds a modal chooser that lists discovered local sources and user-added image files in a
 * two-group tree, and keeps the name of the source the user confirms. Each source item stores,
 * under kIndexRole, an index into sourceNames_. Slot 0 of that list is the empty name reserved for
 * the two group items, so the tree carries only integers and names are found by index. A selection
 * change enables OK only for items with a nonzero index. accept reopens the chosen source with
 * SectorReader before storing it in chosen_ and closing. The image chooser and warning callbacks
 * get defaults here and can be replaced later, so addImage and accept need no real file or message
 * dialogs.
 */
#include "gui/data_dialog.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/strings.h"
#include "gui/tree_icons.h"
#include "gui/ui_text.h"
#include "source/sector_reader.h"

namespace tabulon::gui {
namespace {

// The role under which each tree item keeps its index into sourceNames_; 0 marks a group item,
// which can never be chosen.
constexpr int kIndexRole = Qt::UserRole;

}  // namespace

DataDialog::DataDialog(const DiscoveryResult& found, QWidget* parent)
    : QDialog(parent), tree_(new QTreeWidget(this)), ok_(nullptr) {
    setWindowTitle(Text(StringId::DataDialogTitle));
    resize(520, 400);
    tree_->setHeaderHidden(true);
    tree_->setRootIsDecorated(true);

    localGroup_ = new QTreeWidgetItem(tree_, {Text(StringId::LocalDisk)});
    localGroup_->setIcon(0, IconFor(TreeIcon::Disk));
    // Index 0 makes onSelectionChanged disable OK and makes accept return early while this group
    // row is current.
    localGroup_->setData(0, kIndexRole, 0);
    // Volume kinds get the volume icon and all other kinds the disk icon; the icon travels as an
    // int and is turned back into a TreeIcon in addSourceItem.
    for (const DiscoveredSource& source : found.sources)
        addSourceItem(localGroup_, source.name, source.label,
                      int(source.kind == DiscoveredSource::Kind::Volume ? TreeIcon::Volume : TreeIcon::Disk));
    imageGroup_ = new QTreeWidgetItem(tree_, {Text(StringId::ImageFile)});
    imageGroup_->setIcon(0, IconFor(TreeIcon::ImageFile));
    imageGroup_->setData(0, kIndexRole, 0);
    localGroup_->setExpanded(true);
    imageGroup_->setExpanded(true);

    auto* openImage = new QPushButton(Text(StringId::OpenImageButton), this);
    auto* buttons = new QDialogButtonBox(this);
    // Kept so onSelectionChanged can enable or disable it.
    ok_ = buttons->addButton(Text(StringId::ConfirmButton), QDialogButtonBox::AcceptRole);
    buttons->addButton(Text(StringId::CancelButton), QDialogButtonBox::RejectRole);
    // Routed to the accept override rather than QDialog::accept, so the open check runs before the
    // dialog closes.
    connect(buttons, &QDialogButtonBox::accepted, this, &DataDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(openImage, &QPushButton::clicked, this, &DataDialog::onOpenImage);
    connect(tree_, &QTreeWidget::itemSelectionChanged, this, &DataDialog::onSelectionChanged);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(Text(StringId::ChooseDiskPrompt), this));
    layout->addWidget(tree_, 1);
    if (found.refused > 0) {
        // Devices that exist but refuse to open: say why the list is short instead of listing nothing.
        auto* refused = new QLabel(Text(StringId::DevicesNeedRoot, {QString::number(found.refused)}), this);
        refused->setWordWrap(true);
        refused->setStyleSheet(QStringLiteral("color: #b00000"));
        layout->addWidget(refused);
    }
    auto* row = new QHBoxLayout;
    row->addWidget(openImage);
    row->addStretch(1);
    row->addWidget(buttons);
    layout->addLayout(row);

    // The filter entries are joined with ";;", the separator QFileDialog expects between filters.
    // A cancelled dialog returns an empty string, which onOpenImage ignores.
    chooseImage_ = [this] {
        const QString filter = Text(StringId::ImageFileFilter) + QStringLiteral(";;") + Text(StringId::AllFilesFilter);
        return QFileDialog::getOpenFileName(this, Text(StringId::OpenImageButton), QString(), filter);
    };
    warn_ = [this](const QString& text) { QMessageBox::warning(this, Text(StringId::NoticeTitle), text); };
    // The explicit onSelectionChanged call sets OK's starting state (disabled, since the group row
    // has index 0) even if no selection signal fires.
    tree_->setCurrentItem(localGroup_);
    onSelectionChanged();
}

void DataDialog::addSourceItem(QTreeWidgetItem* group, const std::string& name, const std::string& label, int icon) {
    // The name is appended before the item is made, so the item's index is size minus one. With
    // two discovered sources they get 1 and 2, and the first added image gets 3. Names are never
    // removed, so stored indices stay valid.
    sourceNames_.push_back(name);
    auto* item = new QTreeWidgetItem(group, {QString::fromStdString(label)});
    item->setIcon(0, IconFor(TreeIcon(icon)));
    item->setData(0, kIndexRole, int(sourceNames_.size() - 1));
}

int DataDialog::localSourceCount() const { return localGroup_->childCount(); }

bool DataDialog::addImage(const QString& path) {
    const std::string name = path.toStdString();
    SectorReader reader;
    // Refuses an empty path, a source that will not open, and anything smaller than one 512-byte
    // sector. The label is given the size in sectors, for example 1474560 bytes gives 2880.
    if (name.empty() || !reader.Open(name) || reader.TotalBytes() < 512) return false;
    addSourceItem(imageGroup_, name, SourceLabel(name, {}, reader.TotalBytes() / 512), int(TreeIcon::ImageFile));
    imageGroup_->setExpanded(true);
    // Making the new last child current enables OK through the selection signal.
    tree_->setCurrentItem(imageGroup_->child(imageGroup_->childCount() - 1));
    return true;
}

// Local sources are searched before images and the first match wins, so a name listed twice
// selects its first entry.
bool DataDialog::selectSource(const std::string& name) {
    for (QTreeWidgetItem* group : {localGroup_, imageGroup_}) {
        for (int i = 0; i < group->childCount(); ++i) {
            const int index = group->child(i)->data(0, kIndexRole).toInt();
            if (sourceNames_[size_t(index)] == name) {
                tree_->setCurrentItem(group->child(i));
                return true;
            }
        }
    }
    return false;
}

void DataDialog::onSelectionChanged() {
    const QTreeWidgetItem* item = tree_->currentItem();
    // OK is off when nothing is current and when a group row (index 0) is current.
    ok_->setEnabled(item != nullptr && item->data(0, kIndexRole).toInt() != 0);
}

void DataDialog::onOpenImage() {
    // With no chooser or an empty answer nothing is added. addImage's result is not checked here,
    // so a file that fails to open is simply not listed.
    const QString path = chooseImage_ ? chooseImage_() : QString();
    if (!path.isEmpty()) addImage(path);
}

void DataDialog::accept() {
    const QTreeWidgetItem* item = tree_->currentItem();
    if (item == nullptr) return;
    const int index = item->data(0, kIndexRole).toInt();
    // Guards the vector lookup as well as refusing group rows.
    if (index <= 0 || size_t(index) >= sourceNames_.size()) return;
    SectorReader reader;
    // The source may have vanished or become unreadable since it was listed; the dialog then stays
    // open and shows the warning.
    if (!reader.Open(sourceNames_[size_t(index)])) {
        if (warn_) warn_(Text(StringId::SetDataSource));
        return;
    }
    // Only set on success, so chosenSource stays empty after a cancelled dialog.
    chosen_ = sourceNames_[size_t(index)];
    QDialog::accept();
}

}  // namespace tabulon::gui
