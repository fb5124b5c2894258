// The window with an archive of 200 supplements: opening with the complete tree against opening
// the same invoice without supplements plus the core's check of all 200, and switching between
// picture and PDF previews. Run under a display (bench/run-ui.sh starts Xvfb).
#include <QApplication>
#include <QPdfDocument>
#include <QTreeWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

#include "app/fVelnor.h"
#include "app/uVelnorApplication.h"
#include "core/uISDoc.h"
#include "invoice/iISDocInvoice.h"
#include "settings/qt/uQtFormStorage.h"
#include "app/SupplementArchive.h"
#include "support/InvoiceBuilder.h"
#include "support/TestSupport.h"
#include "views/rListStructureView.h"
#include "views/rPdfPreview.h"

using namespace velnor;
using namespace velnor::test;
using Clock = std::chrono::steady_clock;

namespace {

// Wall time in ms since from, on the steady clock, so changes to the system clock do not affect
// it.
double Ms(Clock::time_point from) {
  return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

// The smallest of runs results; with runs of zero it returns the 1e18 start value.
double Best(int runs, const std::function<double()>& run) {
  double best = 1e18;
  for (int i = 0; i < runs; ++i) best = std::min(best, run());
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  PrepareApplication();
  TVelnorApplication app(argc, argv);
  TempDir dir;

  // faktura.pdf carries the extra true flag and becomes node 0; the node comment below calls it
  // the preview.
  std::vector<Supplement> supplements = {{"faktura.pdf", "faktura.pdf", Pdf(20), true},
                                         {"dodaci-list.pdf", "dodaci-list.pdf", Pdf(20)}};
  for (int i = 0; i < 3; ++i) {
    // 2592 x 1944: about 5 megapixels.
    const std::string name = "foto" + std::to_string(i) + ".jpg";
    supplements.push_back({name, name, Jpeg(2592, 1944, i)});
  }
  const std::string invoice = BuildInvoice(InvoiceSpec{});
  for (int i = 0; i < 10; ++i) {
    const std::string name = "vnorena" + std::to_string(i) + ".isdoc";
    supplements.push_back({name, name, invoice});
  }
  // 2 PDFs, 3 pictures and 10 invoices make 15 entries, so this adds 185 text notes (poznamka0 to
  // poznamka184) to reach exactly 200.
  for (int i = 0; supplements.size() < 200; ++i) {
    const std::string name = "poznamka" + std::to_string(i) + ".txt";
    supplements.push_back({name, name, "Poznámka " + std::to_string(i) + "\n"});
  }
  const std::string archive = Archive(dir, "200.isdocx", supplements);
  // The baseline: the same invoice in an archive with no supplements.
  const std::string plain = dir.File("0.isdocx");
  WriteZip(plain, {{"faktura.isdoc", invoice}});

  // The settings file is written and its store closed before the form is built on the same file.
  const std::string settings = dir.File("Velnor.conf");
  {
    TQtFormStorage store(settings);
    store.WriteString("TestMode", "0");
  }
  TVelnorForm form(std::make_shared<TQtFormStorage>(settings));
  form.resize(1200, 800);
  form.show();
  QCoreApplication::processEvents();

  // Only OpenDocument is timed; the events it queues are processed afterwards, so they do not
  // spill into the next run.
  const double plainOpen = Best(3, [&] {
    auto start = Clock::now();
    form.OpenDocument(plain);
    const double ms = Ms(start);
    QCoreApplication::processEvents();
    return ms;
  });
  // The document is created outside the timed span; only walking the supplements and checking each
  // one is measured.
  const double coreCheck = Best(3, [&] {
    auto context = TestContext::Create();
    auto document = TISDocument::Create(archive, context);
    auto start = Clock::now();
    auto supplements = document->Supplements();
    while (supplements->Next()) supplements->Current()->Check();
    return Ms(start);
  });
  const double treeOpen = Best(3, [&] {
    auto start = Clock::now();
    form.OpenDocument(archive);
    const double ms = Ms(start);
    QCoreApplication::processEvents();
    return ms;
  });
  std::printf("open without supplements           %8.1f ms\n", plainOpen);
  std::printf("core check of 200 supplements      %8.1f ms\n", coreCheck);
  // Passes when the tree open stays under 1.5 times the baseline open plus the core check, for
  // example under 150 ms for 40 ms plus 60 ms.
  std::printf("open with the tree of 200          %8.1f ms  (limit %.1f ms: %s)\n", treeOpen,
              1.5 * (plainOpen + coreCheck), treeOpen < 1.5 * (plainOpen + coreCheck) ? "ok" : "OVER");

  TISDocListStructureView* tree = form.StructureView();
  // Selects child index of the document node, calls the click handler directly, and waits while a
  // PDF preview is still loading, processing events for up to 10 ms per pass.
  auto click = [&](int index) {
    tree->Tree()->setCurrentItem(tree->DocumentNode()->child(index));
    auto start = Clock::now();
    tree->tvSupplementsClick();
    if (auto* pdf = dynamic_cast<TISDocPdfPreview*>(form.CurrentPreview())) {
      while (pdf->PdfDocument()->status() == QPdfDocument::Status::Loading)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    }
    QCoreApplication::processEvents();
    return Ms(start);
  };
  // Nodes: 0 faktura.pdf (preview), 1 dodaci-list.pdf, 2..4 pictures. The first round loads
  // the decoders (once per run) and is reported on its own.
  const double firstPicture = click(2), firstPdf = click(0);
  // Each of the 5 rounds adds two picture and two PDF switches, giving 10 of each; the median is
  // element 5 of the sorted 10, the upper middle.
  std::vector<double> pictures, pdfs;
  for (int round = 0; round < 5; ++round) {
    pictures.push_back(click(3));
    pictures.push_back(click(4));
    pdfs.push_back(click(1));
    pdfs.push_back(click(0));
  }
  // times is taken by value, so sorting a copy leaves the caller's vectors unchanged.
  auto report = [](const char* what, double first, std::vector<double> times) {
    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2];
    std::printf("%-34s %8.1f ms median, %.1f ms slowest, %.1f ms first (limit 100 ms: %s)\n", what, median,
                times.back(), first, median < 100 ? "ok" : "OVER");
  };
  report("switch to a 5-megapixel picture", firstPicture, pictures);
  report("switch to a 20-page PDF", firstPdf, pdfs);
  // Closes the document while the form and the temporary folder still exist.
  form.CloseDocument();
  return 0;
}
