// Opening an ISDOC.PDF of 50 pages whose invoice has 1,000 lines, against opening the same
// invoice as an .isdoc plus showing the PDF in Qt PDF (loading it and drawing its first page).
// The ISDOC.PDF side opens the document through the PDF reader and then shows the same PDF.
// Target: at most 1.2 times the .isdoc side. Prints the best process CPU time of a number of
// runs of each, which stays meaningful on a busy machine.
#include <QGuiApplication>
#include <QImage>
#include <QPdfDocument>
#include <algorithm>
#include <ctime>
#include <cstdio>
#include <functional>

#include "core/uISDoc.h"
#include "invoice/iISDocInvoice.h"
#include "support/InvoiceBuilder.h"
#include "support/PdfFixture.h"
#include "support/TestSupport.h"

using namespace velnor;
using namespace velnor::test;

namespace {

double CpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + ts.tv_nsec * 1e-6;
}

// The CPU time of one run of the body.
double Cost(const std::function<void()>& body) {
  const double start = CpuMs();
  body();
  return CpuMs() - start;
}

void Open(const std::string& path) {
  auto context = TestContext::Create();
  context->raiseErrors = true;
  auto document = TISDocument::Create(path, context);
  if (document->ID().empty()) throw std::runtime_error("no invoice in " + path);
}

void Show(const std::string& pdf) {
  QPdfDocument document;
  if (document.load(QString::fromStdString(pdf)) != QPdfDocument::Error::None)
    throw std::runtime_error("Qt PDF cannot load " + pdf);
  if (document.render(0, QSize(595, 842)).isNull()) throw std::runtime_error("no first page");
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  TempDir dir;
  InvoiceSpec spec;
  spec.version = "6.0.2";
  spec.lines = 1000;
  const std::string xml = BuildInvoice(spec);
  const std::string isdoc = dir.File("faktura.isdoc");
  WriteFile(isdoc, xml);
  PdfSpec pdfSpec;
  pdfSpec.pages = 50;
  pdfSpec.files.push_back(InvoiceFile(xml, "Source"));
  const std::string pdf = dir.File("faktura-isdoc.pdf");
  WritePdf(pdf, pdfSpec);

  Open(isdoc);  // warm: schemas and rules compiled once, as in a running program
  // Rounds take every measure in turn, so a busy moment of the machine hits all of them alike.
  const int runs = 20;
  double openIsdoc = 1e18, showPdf = 1e18, openPdf = 1e18, base = 1e18, whole = 1e18;
  for (int round = 0; round < runs; ++round) {
    openIsdoc = std::min(openIsdoc, Cost([&] { Open(isdoc); }));
    showPdf = std::min(showPdf, Cost([&] { Show(pdf); }));
    openPdf = std::min(openPdf, Cost([&] { Open(pdf); }));
    base = std::min(base, Cost([&] {
      Open(isdoc);
      Show(pdf);
    }));
    whole = std::min(whole, Cost([&] {
      Open(pdf);
      Show(pdf);
    }));
  }
  std::printf("ISDOC.PDF, 50 pages, invoice of 1,000 lines (best CPU time of %d rounds, ms)\n", runs);
  std::printf("  open .isdoc                  %8.1f\n", openIsdoc);
  std::printf("  show the PDF in Qt PDF       %8.1f\n", showPdf);
  std::printf("  open ISDOC.PDF               %8.1f\n", openPdf);
  std::printf("  .isdoc + show PDF            %8.1f\n", base);
  std::printf("  ISDOC.PDF + show PDF         %8.1f   ratio %.2f (target <= 1.20)\n", whole,
              whole / base);
  return whole <= 1.2 * base ? 0 : 1;
}
