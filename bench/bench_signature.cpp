// Verifying one RSA-2048 signature of an invoice, revocation check off, with the signature
// libraries set up and shut down for every verification (as when a document is opened).
// Reports the median time and how much of it the set-up takes.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "BenchProcess.h"
#include "TestPki.h"
#include "signature/uXmlSig.h"

using namespace velnor;

namespace {

double MedianMs(int rounds, const std::function<void()>& work) {
  std::vector<double> times;
  for (int i = 0; i < rounds; ++i) {
    auto start = std::chrono::steady_clock::now();
    work();
    times.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

// One verification in a fresh process: OpenSSL, xmlsec and the trust lookups all start cold.
int ColdRun(const char* path) {
  using Clock = std::chrono::steady_clock;
  auto start = Clock::now();
  int status;
  double setUp;
  {
    TXmlSigLibraries libraries;
    setUp = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    TXmlSig sig(path);
    sig.AdoptSystemStore("Root");
    status = sig.Verify();
  }
  double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  std::printf("%.2f %d %.2f\n", ms, status, setUp);
  return 0;
}

double ColdMs(const std::string& path, double& setUp) {
  const std::string line = bench::RunSelf({"--cold", path});
  double ms = -1;
  int status = -1;
  if (std::sscanf(line.c_str(), "%lf %d %lf", &ms, &status, &setUp) != 3 || status != ssValid) return -1;
  return ms;
}

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--cold") return ColdRun(argv[2]);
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

  std::vector<std::pair<double, double>> colds;  // total, library set-up
  for (int i = 0; i < 5; ++i) {
    double setUp = 0;
    double total = ColdMs(file.path, setUp);
    colds.emplace_back(total, setUp);
  }
  std::sort(colds.begin(), colds.end());
  double cold = colds[colds.size() / 2].first;
  double coldSetUp = colds[colds.size() / 2].second;

  std::printf("verify one RSA-2048 signature (engine, CRL off): %.2f ms median of %d\n", engine,
              rounds);
  std::printf("  first verification in a fresh process:         %.2f ms median of 5\n", cold);
  std::printf("    of which library set-up (OpenSSL, xmlsec):    %.2f ms (%.0f%%)\n", coldSetUp,
              cold > 0 ? 100.0 * coldSetUp / cold : 0.0);
  std::printf("  library set-up and shut-down (warm process):   %.2f ms (%.0f%%)\n", libraries,
              100.0 * libraries / engine);
  std::printf("  set-up incl. parse, keys manager, trust stores: %.2f ms (%.0f%%)\n", setUp,
              100.0 * setUp / engine);
  bool met = engine < 20.0 && cold >= 0 && cold < 20.0;
  std::printf("  goal: under 20 ms -> %s\n", met ? "met" : "NOT MET");
  return met ? 0 : 1;
}
