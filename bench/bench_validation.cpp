// Validation time against invoice size: generated 5.3 and 6.0.2 invoices (foreign currency,
// deposits) of 10, 1,000 and 10,000 lines through the document's Validate, and its two stages
// on their own: the XSD stage (parse with the schema) and the rules stage (business rules to
// SVRL, rendered to text). A last row checks a 10,000-line 5.3 invoice whose every line fails
// a rule: locating the findings must not cost more than a few times the valid document. Prints the
// best of a few runs per size and the growth factor from one size to the next; linear stages grow
// about as much as the line count. The XSD stage does not include freeing the tree of the run
// before it (Validate frees its own). Times are the process's CPU time, which stays meaningful on a
// busy machine; wall time of the whole Validate is printed beside it.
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
#include "support/BenchSupport.h"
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

// The best CPU and the best wall time of a few runs; before runs untimed ahead of each.
Timing Best(
    int runs, const std::function<void()>& body, const std::function<void()>& before = [] {}) {
  Timing best;
  for (int i = 0; i < runs; ++i) {
    before();
    const double cpu = CpuSeconds();
    const auto wall = Clock::now();
    body();
    best.cpu = std::min(best.cpu, CpuSeconds() - cpu);
    best.wall = std::min(best.wall, std::chrono::duration<double>(Clock::now() - wall).count());
  }
  return best;
}

DOMDocument LoadWithSchema(const std::string& file, const std::string& version) {
  DOMDocument dom = xml::Document::create();
  dom->validateOnParse = true;
  auto schemas = std::make_shared<xml::SchemaCache>();
  schemas->validateOnLoad = true;
  schemas->add(CompareVersions(version, "6.0") >= 0 ? kNsIsdoc2013 : kNsIsdoc,
               PathJoin(TemplatesDir(), "isdoc-invoice-" + version + "-dsig.xsd"));
  dom->setSchemas(schemas);
  if (!dom->load(file))
    throw std::runtime_error("schema stage failed: " + dom->parseError().reason);
  return dom;
}

struct Row {
  std::string version;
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
  for (const char* version : {"5.3", "6.0.2"}) {
    spec.version = version;
    for (const int lines : {10, 1000, 10000}) {
      spec.lines = lines;
      const std::string xmlText = test::BuildInvoice(spec);
      const std::string file =
          dir.File("invoice-" + spec.version + "-" + std::to_string(lines) + ".isdoc");
      test::WriteFile(file, xmlText);
      const int runs = lines >= 10000 ? 3 : lines >= 1000 ? 5 : 20;

      Row row{spec.version, lines, xmlText.size(), 0, 0, 0, 0};
      DOMDocument dom;
      // The tree of the run before is freed untimed: freeing 10,000 lines reads them all from
      // memory once more, which is no part of parsing the next one.
      row.xsd = Best(
                    runs, [&] { dom = LoadWithSchema(file, spec.version); }, [&] { dom.reset(); })
                    .cpu;
      row.rules = Best(runs, [&] {
                    std::string report;
                    if (!document->CheckRules(dom, spec.version, report))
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
  }

  // Every line of the largest 5.3 invoice states a tax that does not add up.
  spec.version = "5.3";
  spec.lines = 10000;
  std::string failing = test::BuildInvoice(spec);
  for (size_t at = failing.find("<LineExtensionTaxAmount>"); at != std::string::npos;
       at = failing.find("<LineExtensionTaxAmount>", at + 1))
    failing.insert(at + 24, "9");
  const std::string failingFile = dir.File("failing-10000.isdoc");
  test::WriteFile(failingFile, failing);
  DOMDocument failingDom = LoadWithSchema(failingFile, "5.3");
  const double failingRules = Best(3, [&] {
                                std::string report;
                                if (document->CheckRules(failingDom, "5.3", report))
                                  throw std::runtime_error("the failing invoice passed");
                              }).cpu;

  std::printf("CPU time, best of 20 / 5 / 3 runs; %s\n", test::LoadAverageText().c_str());
  std::printf("%7s %8s %10s %10s %11s %14s %16s   %s\n", "version", "lines", "bytes", "XSD [ms]",
              "rules [ms]", "Validate [ms]", "(wall) [ms]", "growth XSD / rules / Validate");
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row& r = rows[i];
    std::printf("%7s %8d %10zu %10.2f %11.2f %14.2f %16.2f", r.version.c_str(), r.lines, r.bytes,
                r.xsd * 1e3, r.rules * 1e3, r.validate * 1e3, r.validateWall * 1e3);
    if (i > 0 && rows[i - 1].version == r.version) {
      const Row& p = rows[i - 1];
      std::printf("   x%.1f / x%.1f / x%.1f for x%d lines", r.xsd / p.xsd, r.rules / p.rules,
                  r.validate / p.validate, r.lines / p.lines);
    }
    std::printf("\n");
  }
  // The same size in both versions: ISDOC 6 validation against 5.3.
  const size_t sizes = rows.size() / 2;
  for (size_t i = 0; i < sizes; ++i) {
    const Row& a = rows[i];
    const Row& b = rows[i + sizes];
    std::printf("6.0.2 / 5.3 at %d lines: XSD x%.2f, rules x%.2f, Validate x%.2f\n", a.lines,
                b.xsd / a.xsd, b.rules / a.rules, b.validate / a.validate);
  }
  const Row& big = rows[sizes - 1];
  std::printf("per line at %d lines (5.3): XSD %.1f us, rules %.1f us, Validate %.1f us\n",
              big.lines, big.xsd / big.lines * 1e6, big.rules / big.lines * 1e6,
              big.validate / big.lines * 1e6);
  std::printf("rules of %d lines that all fail: %.2f ms, x%.2f the valid invoice\n", big.lines,
              failingRules * 1e3, failingRules / big.rules);
  // Growth from 1,000 to 10,000 lines: linear stages grow about as much as the lines.
  for (size_t i = 2; i < rows.size(); i += sizes) {
    const Row& small = rows[i - 1];
    const Row& large = rows[i];
    const auto goal = [&](const char* stage, double growth) {
      std::printf("%s %s growth from %d to %d lines: x%.1f (goal <= x10.5: %s)\n",
                  large.version.c_str(), stage, small.lines, large.lines, growth,
                  growth <= 10.5 ? "met" : "not met");
    };
    goal("XSD", large.xsd / small.xsd);
    goal("rules", large.rules / small.rules);
    goal("Validate", large.validate / small.validate);
  }
  return 0;
}
