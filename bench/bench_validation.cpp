// Validation time against invoice size: generated 5.3 invoices (foreign currency, deposits)
// of 10, 1,000 and 10,000 lines through the document's Validate, and its two stages on their
// own: the XSD stage (parse with the schema) and the rules stage (business rules to SVRL,
// rendered to text). Prints the best of a few runs per size and the growth factor from one
// size to the next; linear stages grow about as much as the line count. Times are the
// process's CPU time, which stays meaningful on a busy machine; wall time of the whole
// Validate is printed beside it.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/XmlService.h"
#include "core/uISDoc.h"
#include "core/uXMLUtils.h"
#include "support/InvoiceBuilder.h"
#include "support/TestSupport.h"

using namespace velnor;

namespace {

using Clock = std::chrono::steady_clock;

double CpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

struct Timing {
  double cpu = 1e30, wall = 1e30;
};

// The best CPU and the best wall time of a few runs.
Timing Best(int runs, const std::function<void()>& body) {
  Timing best;
  for (int i = 0; i < runs; ++i) {
    const double cpu = CpuSeconds();
    const auto wall = Clock::now();
    body();
    best.cpu = std::min(best.cpu, CpuSeconds() - cpu);
    best.wall = std::min(best.wall, std::chrono::duration<double>(Clock::now() - wall).count());
  }
  return best;
}

DOMDocument LoadWithSchema(const std::string& file) {
  DOMDocument dom = xml::Document::create();
  dom->validateOnParse = true;
  auto schemas = std::make_shared<xml::SchemaCache>();
  schemas->validateOnLoad = true;
  schemas->add(kNsIsdoc, PathJoin(TemplatesDir(), "isdoc-invoice-5.3-dsig.xsd"));
  dom->setSchemas(schemas);
  if (!dom->load(file))
    throw std::runtime_error("schema stage failed: " + dom->parseError().reason);
  return dom;
}

struct Row {
  int lines;
  size_t bytes;
  double xsd, rules, validate, validateWall;
};

}  // namespace

int main() {
  xml::InitXmlLibraries();
  test::TempDir dir;
  auto context = test::TestContext::Create();

  test::InvoiceSpec spec;
  spec.version = "5.3";
  spec.foreignCurrency = true;
  spec.deposits = true;

  // A document object to call the stages on; Create loads and validates a small invoice.
  spec.lines = 2;
  const std::string first = dir.File("first.isdoc");
  test::WriteFile(first, test::BuildInvoice(spec));
  auto document = TISDocument::Create(first, context);

  std::vector<Row> rows;
  for (const int lines : {10, 1000, 10000}) {
    spec.lines = lines;
    const std::string xmlText = test::BuildInvoice(spec);
    const std::string file = dir.File("invoice-" + std::to_string(lines) + ".isdoc");
    test::WriteFile(file, xmlText);
    const int runs = lines >= 10000 ? 3 : lines >= 1000 ? 5 : 20;

    Row row{lines, xmlText.size(), 0, 0, 0, 0};
    DOMDocument dom;
    row.xsd = Best(runs, [&] { dom = LoadWithSchema(file); }).cpu;
    row.rules = Best(runs, [&] {
                  std::string report;
                  if (!document->CheckRules(dom, "5.3", report))
                    throw std::runtime_error("rules failed:\n" + report);
                }).cpu;
    const Timing validate = Best(runs, [&] {
      int line = 0;
      std::string errorText;
      if (!document->Validate(file, line, errorText))
        throw std::runtime_error("Validate failed:\n" + errorText);
    });
    row.validate = validate.cpu;
    row.validateWall = validate.wall;
    rows.push_back(row);
  }

  std::printf("CPU time, best of 20 / 5 / 3 runs\n");
  std::printf("%8s %10s %10s %11s %14s %16s   %s\n", "lines", "bytes", "XSD [ms]", "rules [ms]",
              "Validate [ms]", "(wall) [ms]", "growth XSD / rules / Validate");
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row& r = rows[i];
    std::printf("%8d %10zu %10.2f %11.2f %14.2f %16.2f", r.lines, r.bytes, r.xsd * 1e3,
                r.rules * 1e3, r.validate * 1e3, r.validateWall * 1e3);
    if (i > 0) {
      const Row& p = rows[i - 1];
      std::printf("   x%.1f / x%.1f / x%.1f for x%d lines", r.xsd / p.xsd, r.rules / p.rules,
                  r.validate / p.validate, r.lines / p.lines);
    }
    std::printf("\n");
  }
  const Row& big = rows.back();
  std::printf("per line at %d lines: XSD %.1f us, rules %.1f us, Validate %.1f us\n", big.lines,
              big.xsd / big.lines * 1e6, big.rules / big.lines * 1e6,
              big.validate / big.lines * 1e6);
  return 0;
}
