// Verifying one RSA-2048 signature of an invoice, revocation check off, with the signature
// libraries set up and shut down for every verification (as when a document is opened).
// Reports the median time and how much of it the set-up takes.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "TestPki.h"
#include "signature/uXmlSig.h"

using namespace velnor;

namespace {

double MedianMs(int rounds, const std::function<void()>& work) {
  std::vector<double> times;
  for (int i = 0; i < rounds; ++i) {
    auto start = std::chrono::steady_clock::now();
    work();
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main() {
  auto& pki = testpki::TTestPki::Get();
  const std::string xml = pki.Sign(testpki::InvoiceXml(), pki.leaf);
  testpki::TTempFile file(xml);
  const int rounds = 50;

  int status = -1;
  double engine = MedianMs(rounds, [&] {
    TXmlSig sig(file.path);
    sig.AdoptSystemStore("Root");
    status = sig.Verify();
  });
  if (status != ssValid) {
    std::printf("unexpected status %d\n", status);
    return 1;
  }
  double libraries = MedianMs(rounds, [] { TXmlSigLibraries up; });
  double setUp = MedianMs(rounds, [&] {
    TXmlSig sig(file.path);
    sig.AdoptSystemStore("Root");
  });

  std::printf("verify one RSA-2048 signature (engine, CRL off): %.2f ms median of %d\n", engine, rounds);
  std::printf("  library set-up and shut-down:                  %.2f ms (%.0f%%)\n", libraries,
              100.0 * libraries / engine);
  std::printf("  set-up incl. parse, keys manager, trust stores: %.2f ms (%.0f%%)\n", setUp,
              100.0 * setUp / engine);
  std::printf("  goal: under 20 ms -> %s\n", engine < 20.0 ? "met" : "NOT MET");
  return engine < 20.0 ? 0 : 1;
}
