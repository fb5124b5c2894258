/*
 * Shows a PDF supplement in a QPdfView with zoom-out, zoom-in and fit-to-width actions.
 * SupplementChanged reads the supplement's bytes, wraps them in a QBuffer and loads them into the
 * QPdfDocument. StatusChanged then either reveals the view or hides it with a message, emitting
 * pdfLoaded once per load. A double click on the page area goes to ContentDoubleClicked.
 */
#include "views/rPdfPreview.h"

#include <algorithm>

#include <QAction>
#include <QBuffer>
#include <QEvent>
#include <QPdfDocument>
#include <QPdfView>
#include <QToolBar>
#include <QVBoxLayout>

#include "settings/uFunc.h"
#include "views/uQtText.h"

namespace velnor {

TISDocPdfPreview::TISDocPdfPreview(QWidget* parent) : TISDocSupplementPreview(parent) {
  auto* layout = new QVBoxLayout(pnPreview());
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  tlbPdf_ = new QToolBar(pnPreview());
  tlbPdf_->setObjectName("tlbPdf");
  tlbPdf_->setIconSize(QSize(16, 16));
  tlbPdf_->setToolButtonStyle(Qt::ToolButtonTextOnly);
  actZoomOut_ = new QAction(QStringLiteral("−"), this);
  actZoomIn_ = new QAction(QStringLiteral("+"), this);
  actFitWidth_ = new QAction(this);
  // Each step scales by 1.25; for example, 1.0 zooms in to 1.25 and back out to 1.0.
  connect(actZoomOut_, &QAction::triggered, this, [this] { Zoom(1 / 1.25); });
  connect(actZoomIn_, &QAction::triggered, this, [this] { Zoom(1.25); });
  connect(actFitWidth_, &QAction::triggered, this,
          [this] { pdfView_->setZoomMode(QPdfView::ZoomMode::FitToWidth); });
  tlbPdf_->addAction(actZoomOut_);
  tlbPdf_->addAction(actZoomIn_);
  tlbPdf_->addAction(actFitWidth_);
  layout->addWidget(tlbPdf_);
  pdf_ = new QPdfDocument(this);
  pdfView_ = new QPdfView(pnPreview());
  pdfView_->setObjectName("pdfView");
  pdfView_->setFrameShape(QFrame::NoFrame);
  pdfView_->setPageMode(QPdfView::PageMode::MultiPage);
  pdfView_->setZoomMode(QPdfView::ZoomMode::FitToWidth);
  pdfView_->setDocument(pdf_);
  // The filter on the viewport catches double clicks on the pages.
  pdfView_->viewport()->installEventFilter(this);
  layout->addWidget(pdfView_, 1);
  connect(pdf_, &QPdfDocument::statusChanged, this, [this] { StatusChanged(); });
  // Captions are set here because the actions now exist.
  TranslateCaptions();
}

TISDocPdfPreview::~TISDocPdfPreview() {
  // The view and document let go of the buffer before it goes.
  pdfView_->setDocument(nullptr);
  pdf_->close();
}

void TISDocPdfPreview::TranslateCaptions() {
  TISDocSupplementPreview::TranslateCaptions();
  // Guards calls made before the actions exist.
  if (!actFitWidth_) return;
  actZoomOut_->setToolTip(Tr("Zmenšit"));
  actZoomIn_->setToolTip(Tr("Zvětšit"));
  actFitWidth_->setText(Tr("Na šířku stránky"));
}

void TISDocPdfPreview::Zoom(double factor) {
  const double current = pdfView_->zoomFactor();
  // Switching to Custom first keeps fit-to-width from overriding the factor. The result is kept
  // within 0.1 to 8; for example, 7.0 × 1.25 gives 8.
  pdfView_->setZoomMode(QPdfView::ZoomMode::Custom);
  pdfView_->setZoomFactor(std::clamp(current * factor, 0.1, 8.0));
}

void TISDocPdfPreview::SupplementChanged() {
  pdf_->close();
  // The reset lets the next Ready or Error status be reported.
  reported_ = false;
  // ReadForDisplay fills bytes_; on failure the toolbar is hidden and nothing is loaded.
  if (!ReadForDisplay(pdfView_, bytes_)) {
    tlbPdf_->hide();
    return;
  }
  // The old buffer goes only after the document was closed above, so it is no longer being read.
  delete buffer_;
  buffer_ = new QBuffer(&bytes_, this);
  buffer_->open(QIODevice::ReadOnly);
  pdf_->load(buffer_);
  // The status is checked right after load as well as on statusChanged; reported_ keeps each load
  // to a single report.
  StatusChanged();
}

void TISDocPdfPreview::StatusChanged() {
  const QPdfDocument::Status status = pdf_->status();
  if (status == QPdfDocument::Status::Ready) {
    if (reported_) return;
    reported_ = true;
    pdfView_->show();
    tlbPdf_->show();
    emit pdfLoaded(true);
  } else if (status == QPdfDocument::Status::Error) {
    if (reported_) return;
    reported_ = true;
    pdfView_->hide();
    tlbPdf_->hide();
    SetPreviewMessage(Q(FormatText(Translate("Přílohu \"%s\" nelze zobrazit jako dokument PDF."),
                                   {SupplementNamePart(Supplement()->FileName())})));
    emit pdfLoaded(false);
  }
}

bool TISDocPdfPreview::eventFilter(QObject* watched, QEvent* event) {
  if (watched == pdfView_->viewport() && event->type() == QEvent::MouseButtonDblClick) {
    ContentDoubleClicked();
    // The double click is consumed so the view does not handle it as well.
    return true;
  }
  return TISDocSupplementPreview::eventFilter(watched, event);
}

}  // namespace velnor
