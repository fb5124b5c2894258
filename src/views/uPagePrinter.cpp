/*
 * Prints a web view's page or saves it as PDF, adding header and footer lines that the browser
 * engine does not draw. Both paths ask the engine for a PDF laid out by EngineLayout, whose
 * margins are widened by a band wherever a header or footer exists. Printing renders each engine
 * page to an image on the printer and paints the bands over it; saving builds a second PDF of
 * blank pages carrying only the bands and overlays it onto the engine's pages. The engine answers
 * asynchronously, so success is reported through the done callback, when one is given.
 */
#include "views/uPagePrinter.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QTemporaryFile>
#include <QWebEnginePage>
#include <cmath>

#include "core/uPdfOverlay.h"
#include "views/uQtText.h"
#include "views/uWebView.h"

namespace velnor {

namespace {

// Height of the band that holds the header or the footer line.
constexpr double kBandMm = 8.0;
// The browser's pages are drawn at this resolution at most (a 1200 dpi bitmap of A4 would
// take half a gigabyte).
constexpr int kMaxRenderDpi = 300;

// Text made only of spaces counts as empty and gets no band.
bool HasText(const std::string& text) { return text.find_first_not_of(' ') != std::string::npos; }

void DrawLine(QPainter& painter, const QRectF& band, const std::string& text, int page, int pages,
              Qt::Alignment vertical) {
  // Only the Left and Centre parts of the expanded line are drawn.
  TPrintLine line = ExpandPrintCodes(text, page, pages);
  painter.drawText(band, Qt::AlignLeft | vertical, Q(line.Left));
  painter.drawText(band, Qt::AlignHCenter | vertical, Q(line.Centre));
}

// The header and footer of page (1-based) in their bands of the target rectangle, whose
// device has dpi pixels an inch.
void DrawBands(QPainter& painter, const QRectF& target, double dpi, const TDefaultPrintOptions& options, int page,
               int pages) {
  // Millimetres to device pixels: at 300 dpi the 8 mm band is 8 / 25.4 * 300, about 94.5 pixels.
  auto mm = [dpi](double v) { return v / 25.4 * dpi; };
  const QRectF text(target.left() + mm(options.Left), target.top(),
                    target.width() - mm(options.Left) - mm(options.Right), target.height());
  if (HasText(options.Header)) {
    // The header band starts at the top margin, inside the strip EngineLayout added above the
    // engine's content; the footer band below ends at the bottom margin.
    QRectF band(text.left(), target.top() + mm(options.Top), text.width(), mm(kBandMm));
    DrawLine(painter, band, options.Header, page, pages, Qt::AlignTop);
  }
  if (HasText(options.Footer)) {
    QRectF band(text.left(), target.bottom() - mm(options.Bottom) - mm(kBandMm), text.width(), mm(kBandMm));
    DrawLine(painter, band, options.Footer, page, pages, Qt::AlignBottom);
  }
}

QFont BandFont() {
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPointSizeF(8);
  return font;
}

// The layout the engine lays the page out in: the settings' margins widened by the bands.
QPageLayout EngineLayout(const QPageSize& size, const TDefaultPrintOptions& options) {
  // With a top margin of 10 mm and a header, the engine lays out from 18 mm, leaving the 8 mm
  // header band free.
  const double top = options.Top + (HasText(options.Header) ? kBandMm : 0);
  const double bottom = options.Bottom + (HasText(options.Footer) ? kBandMm : 0);
  QPageLayout layout(size, options.Orientation == 1 ? QPageLayout::Landscape : QPageLayout::Portrait,
                     QMarginsF(options.Left, top, options.Right, bottom), QPageLayout::Millimeter);
  layout.setMode(QPageLayout::FullPageMode);  // the engine may not clamp our margins
  return layout;
}

// A PDF of as many pages as the engine's, blank but for the header and footer.
QByteArray BandPages(const QPageLayout& layout, const TDefaultPrintOptions& options, int pages,
                     const QString& title) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QPdfWriter writer(&buffer);
  writer.setCreator(QStringLiteral("Velnor"));
  writer.setTitle(title);
  // Zero margins make painter coordinates span the whole sheet, as DrawBands measures its margins
  // from the page edges.
  QPageLayout full(layout.pageSize(), layout.orientation(), QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
  full.setMode(QPageLayout::FullPageMode);
  writer.setPageLayout(full);
  QPainter painter;
  // Any failure returns an empty array, which SavePageAsPdf treats as failure.
  if (!painter.begin(&writer)) return {};
  painter.setFont(BandFont());
  const double dpi = writer.resolution();
  const QRectF target(QPointF(0, 0), full.fullRectPixels(writer.resolution()).size());
  for (int i = 0; i < pages; ++i) {
    if (i > 0 && !writer.newPage()) return {};
    DrawBands(painter, target, dpi, options, i + 1, pages);
  }
  painter.end();
  return bytes;
}

bool PrintPdf(const QByteArray& pdf, const TDefaultPrintOptions& options, QPrinter& printer) {
  // QPdfDocument loads from a file name, so the bytes go to a temporary file first; flushing puts
  // them on disk before the load.
  QTemporaryFile file;
  if (pdf.isEmpty() || !file.open()) return false;
  file.write(pdf);
  file.flush();
  QPdfDocument document;
  if (document.load(file.fileName()) != QPdfDocument::Error::None) return false;
  const int pages = document.pageCount();
  if (pages <= 0) return false;

  // Full-page mode makes paperRect the whole sheet, matching engine pages that already contain the
  // margins.
  printer.setFullPage(true);
  QPainter painter;
  if (!painter.begin(&printer)) return false;
  const double dpi = printer.resolution();
  painter.setFont(BandFont());
  for (int i = 0; i < pages; ++i) {
    if (i > 0 && !printer.newPage()) return false;
    const QRectF target = printer.paperRect(QPrinter::DevicePixel);
    const QSizeF points = document.pagePointSize(i);
    // An A4 page of 595x842 points at 300 dpi renders as 2479x3508 pixels; drawImage then scales
    // it to the sheet.
    const double renderDpi = std::min<double>(dpi, kMaxRenderDpi);
    QSize size(int(std::lround(points.width() / 72.0 * renderDpi)),
               int(std::lround(points.height() / 72.0 * renderDpi)));
    QImage image = document.render(i, size);
    painter.drawImage(target, image);
    // The bands are drawn as text at the printer's own resolution over the rendered image.
    DrawBands(painter, target, dpi, options, i + 1, pages);
  }
  return painter.end();
}

}  // namespace

void PrintPage(TWebView* view, const TDefaultPrintOptions& options,
               std::shared_ptr<QPrinter> printer, std::function<void(bool)> done) {
  // Only the paper size comes from the printer; the orientation comes from the options and is then
  // set on the printer so its sheets match the engine's pages.
  const QPageLayout layout = EngineLayout(printer->pageLayout().pageSize(), options);
  printer->setPageOrientation(layout.orientation());
  // The lambda holds a copy of the shared printer pointer, keeping the printer alive until the
  // engine delivers the PDF.
  view->page()->printToPdf(
      [options, printer, done](const QByteArray& pdf) {
        bool ok = PrintPdf(pdf, options, *printer);
        if (done) done(ok);
      },
      layout);
}

void SavePageAsPdf(TWebView* view, const TDefaultPrintOptions& options, const std::string& path,
                   const QString& title, std::function<void(bool)> done) {
  // Saving always lays the page out on A4, whatever printer is set up.
  const QPageLayout layout = EngineLayout(QPageSize(QPageSize::A4), options);
  view->page()->printToPdf(
      [options, layout, path, title, done](const QByteArray& pdf) {
        const std::string base = pdf.toStdString();
        // An empty result from the engine gives -1, so no overlay is tried and done gets false.
        const int pages = pdf.isEmpty() ? -1 : PdfPageCount(base);
        bool ok = false;
        if (pages > 0) {
          const QByteArray bands = BandPages(layout, options, pages, title);
          std::string error;
          // The overlay's error text is dropped; the caller only learns success or failure.
          ok = !bands.isEmpty() && OverlayPdfPages(base, bands.toStdString(), path, error);
        }
        if (done) done(ok);
      },
      layout);
}

void PrintPageWithDialog(TWebView* view, const TDefaultPrintOptions& options, QWidget* parent) {
  auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
  printer->setPageSize(QPageSize(QPageSize::A4));
  printer->setPageOrientation(options.Orientation == 1 ? QPageLayout::Landscape
                                                       : QPageLayout::Portrait);
  printer->setDocName(view->title().isEmpty() ? QStringLiteral("Velnor") : view->title());
  QPrintDialog dialog(printer.get(), parent);
  dialog.setWindowTitle(Tr("Tisknout"));
  // A cancelled dialog prints nothing and reports nothing.
  if (dialog.exec() != QDialog::Accepted) return;
  PrintPage(view, options, printer);
}

}  // namespace velnor
