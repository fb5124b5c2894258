// The preview of a PDF supplement: its pages shown inline under the info panel, with zoom.
#pragma once

#include <QByteArray>

#include "views/rSupplementPreview.h"

class QBuffer;
class QPdfDocument;
class QPdfView;
class QToolBar;
class QAction;

namespace velnor {

class TISDocPdfPreview : public TISDocSupplementPreview {
  Q_OBJECT

 public:
  explicit TISDocPdfPreview(QWidget* parent = nullptr);
  ~TISDocPdfPreview() override;

  void SupplementChanged() override;
  void TranslateCaptions() override;
  QPdfDocument* PdfDocument() const { return pdf_; }
  QPdfView* PdfView() const { return pdfView_; }

 signals:
  // The document has been read (or has failed: then the preview area says why).
  void pdfLoaded(bool ok);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void StatusChanged();
  void Zoom(double factor);

  QToolBar* tlbPdf_ = nullptr;
  QAction* actZoomOut_ = nullptr;
  QAction* actZoomIn_ = nullptr;
  QAction* actFitWidth_ = nullptr;
  QPdfView* pdfView_ = nullptr;
  QPdfDocument* pdf_ = nullptr;
  QBuffer* buffer_ = nullptr;
  QByteArray bytes_;
  bool reported_ = false;
};

}  // namespace velnor
