#include "gui/preview_panel.h"

#include <QVBoxLayout>

namespace tabulon::gui {

PreviewPanel::PreviewPanel(QWidget* parent) : QWidget(parent), info_(new QLabel(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    info_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    info_->setFrameShape(QFrame::StyledPanel);
    info_->setMargin(8);
    info_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(info_);
}

void PreviewPanel::showWorkbook(const QString& infoText, std::vector<std::uint8_t> /*bytes*/) { info_->setText(infoText); }

void PreviewPanel::clear() { info_->clear(); }

}  // namespace tabulon::gui
