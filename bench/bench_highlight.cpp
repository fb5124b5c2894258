// The XML tokenizer on a generated 10,000-line invoice, pretty-printed: a pass over all
// tokens line by line (what the XML tab does to learn every line's starting state) and the
// RTF of the whole text (what a copy of everything produces). CPU time, best of 5 runs.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>

#include "core/XmlService.h"
#include "support/InvoiceBuilder.h"
#include "views/logic/HighLightXML.h"

using namespace velnor;

namespace {

double CpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + ts.tv_nsec * 1e-6;
}

double Best(const std::function<void()>& body) {
  double best = 1e30;
  for (int i = 0; i < 5; ++i) {
    const double start = CpuMs();
    body();
    best = std::min(best, CpuMs() - start);
  }
  return best;
}

}  // namespace

int main() {
  test::InvoiceSpec spec;
  spec.lines = 10000;
  const std::string pretty = xml::PrettyPrint(test::BuildInvoice(spec));
  std::size_t lines = 0, tokens = 0, rtfBytes = 0;
  const double pass = Best([&] {
    TISDocHighlightXML hl;
    lines = tokens = 0;
    std::size_t start = 0;
    while (start < pretty.size()) {
      std::size_t end = pretty.find('\n', start);
      if (end == std::string::npos) end = pretty.size();
      hl.SetLineView(std::string_view(pretty).substr(start, end - start), 0);
      for (; !hl.GetEol(); hl.Next()) ++tokens;
      ++lines;
      start = end + 1;
    }
  });
  const double rtf = Best([&] {
    TISDocHighlightXML hl;
    hl.SetText(pretty);
    rtfBytes = hl.GetRtf().size();
  });
  std::printf("%zu bytes, %zu lines, %zu tokens of pretty-printed XML\n", pretty.size(), lines,
              tokens);
  std::printf("tokens, line by line  %8.1f ms  (%.0f MB/s)\n", pass, pretty.size() / pass / 1e3);
  std::printf("RTF of the whole text %8.1f ms  (%zu bytes)\n", rtf, rtfBytes);
  return 0;
}
