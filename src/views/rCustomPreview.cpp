/*
 * Builds the preview's vertical layout with a white client panel that stretches to fill it. An
 * optional supplement information panel can sit above that client panel. Showing details reaches
 * the panel directly and also runs the ApplySupplementDetails hook.
 */
#include "views/rCustomPreview.h"

#include <QVBoxLayout>

#include "views/rSupplementInfoFrame.h"

namespace velnor {

TISDocCustomPreview::TISDocCustomPreview(QWidget* parent) : TISDocCustomFrame(parent) {
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(0);
  pnPreview_ = new QFrame(this);
  pnPreview_->setObjectName("pnPreview");
  pnPreview_->setAutoFillBackground(true);
  QPalette palette = pnPreview_->palette();
  palette.setColor(QPalette::Window, Qt::white);
  pnPreview_->setPalette(palette);
  layout_->addWidget(pnPreview_, 1);
}

void TISDocCustomPreview::CreateSupplementInfo() {
  auto* info = new TISDocSupplementInfoFrame(this);
  info->SetContext(Context());
  SetSupplementInfo(info);
}

void TISDocCustomPreview::SetSupplementInfo(QWidget* info) {
  supplementInfo_ = info;
  if (info) {
    info->setParent(this);
    // Index 0 places the panel above pnPreview, which was added with stretch 1 and so keeps the
    // remaining height.
    layout_->insertWidget(0, info);
    info->setVisible(true);
  }
}

void TISDocCustomPreview::ShowSupplementDetails(bool value) {
  // Nothing happens unless the subclass reports a supplement and a panel has been set.
  if (!HasSupplement() || !supplementInfo_) return;
  // qobject_cast gives null for any other widget type; then only the hook runs.
  if (auto* info = qobject_cast<TISDocSupplementInfoFrame*>(supplementInfo_)) info->SetDetailsDown(value);
  ApplySupplementDetails(value);
}

}  // namespace velnor
