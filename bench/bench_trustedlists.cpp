// What the EU trusted lists cost a verification: about 30 national lists with some 300
// qualified authorities in the cache, against the same verification with the lists off.
// Fresh processes (the first open, and velnor-check) read the cache; a warm process (every
// later open in the window) has the index in memory.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "BenchProcess.h"
#include "TestPki.h"
#include "TrustedListScenario.h"
#include "signature/uTrustedList.h"
#include "signature/uXmlSig.h"

using namespace velnor;
using Clock = std::chrono::steady_clock;

namespace {

// Wall time in milliseconds since a steady-clock point, so system clock changes cannot skew it.
double Ms(Clock::time_point since) {
  return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

// Runs the work the given number of times and returns the element at size/2 of the sorted times.
// For 40 rounds that is index 20, the upper of the two middle values. A round count of zero would
// index an empty vector.
double MedianMs(int rounds, const std::function<void()>& work) {
  std::vector<double> times;
  for (int i = 0; i < rounds; ++i) {
    auto start = Clock::now();
    work();
    times.push_back(Ms(start));
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// Used both by the child process (cold) and by the parent's warm loops, so both measure the same
// calls: parse, the "Root" system store and Verify.
int VerifyOnce(const std::string& path) {
  TXmlSig sig(path);
  sig.AdoptSystemStore("Root");
  return sig.Verify();
}

// A fresh process: libraries, cache (when the lists are on) and verification, all cold.
int ColdRun(const char* path, bool lists) {
  // The clock starts before the lists switch and the library set-up, so the printed time includes
  // set-up and, with the lists on, whatever Verify reads from the cache.
  auto start = Clock::now();
  SetTrustedListsEnabled(lists);
  int status;
  {
    // The scope closes before Ms is taken, so library shut-down is counted as well.
    TXmlSigLibraries libraries;
    status = VerifyOnce(path);
  }
  // This one line, "ms status", is what ColdMs reads back through RunSelf.
  std::printf("%.3f %d\n", Ms(start), status);
  return 0;
}

// Returns -1 when the child's line does not parse as two numbers, for example when the child could
// not run and RunSelf returned empty. In that case status may keep its earlier value.
double ColdMs(const std::string& path, bool lists, int& status) {
  const std::string line = bench::RunSelf({"--cold", path, lists ? "1" : "0"});
  double ms = -1;
  if (std::sscanf(line.c_str(), "%lf %d", &ms, &status) != 2) return -1;
  return ms;
}

// Fifteen fresh processes, median at index 7. Failed runs are -1 and sort to the front, so up to
// seven failures still leave a median taken from real runs. Status is whatever the last run left.
double MedianCold(const std::string& path, bool lists, int& status) {
  std::vector<double> times;
  for (int i = 0; i < 15; ++i) times.push_back(ColdMs(path, lists, status));
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  // Child mode, matching the three arguments ColdMs passes; "1" in the last one turns the lists
  // on.
  if (argc == 4 && std::string(argv[1]) == "--cold") return ColdRun(argv[2], argv[3][0] == '1');
  auto& pki = testpki::TTestPki::Get();
  auto& lists = testpki::TTrustedListScenario::Get();
  testpki::TScenarioOptions options;
  options.extraLists = 28;
  options.authoritiesPerList = 11;
  lists.Publish("/bench", options);
  // Must come before the refresh below, which fetches from this source and checks the lists
  // against the commission certificate.
  SetTrustedListTestSource(lists.Url("/bench/lotl.xml"), {lists.commission.CertPem()});
  auto start = Clock::now();
  // Fetch is evaluated after start, so the refresh time includes fetching the lists as well as
  // storing the cache that the fresh processes read.
  TTrustIndexPtr index = RefreshAndStoreTrustedLists(lists.Fetch());
  const double refresh = Ms(start);
  const auto cacheBytes = std::filesystem::file_size(TrustedListCachePath());

  testpki::TTempFile qualified(pki.Sign(testpki::InvoiceXml(), lists.qcLeaf));
  testpki::TTempFile ownFolder(pki.Sign(testpki::InvoiceXml(), pki.leaf));

  // Statuses start at -1, so a run that never reported one prints -1.
  int offStatus = -1, onStatus = -1, ownOff = -1, ownOn = -1;
  const double coldOff = MedianCold(qualified.path, false, offStatus);
  const double coldOn = MedianCold(qualified.path, true, onStatus);
  testpki::TTempFile stranger(pki.Sign(testpki::InvoiceXml(), pki.untrustedLeaf));
  int strangerOff = -1, strangerOn = -1;
  const double coldStrangerOff = MedianCold(stranger.path, false, strangerOff);
  const double coldStrangerOn = MedianCold(stranger.path, true, strangerOn);
  const double coldOwnOff = MedianCold(ownFolder.path, false, ownOff);
  const double coldOwnOn = MedianCold(ownFolder.path, true, ownOn);

  const int rounds = 40;
  // One process measures both settings by switching the lists before each loop.
  SetTrustedListsEnabled(false);
  const double warmOff = MedianMs(rounds, [&] { VerifyOnce(qualified.path); });
  SetTrustedListsEnabled(true);
  int warmStatus = -1;
  const double warmOn = MedianMs(rounds, [&] { warmStatus = VerifyOnce(qualified.path); });
  const double load = MedianMs(rounds, [] { ReadTrustIndexCache(TrustedListCachePath()); });
  const double find = MedianMs(rounds, [&] { index->Find(lists.qcLeaf.cert.get(), nullptr, std::time(nullptr)); });

  std::printf("trusted lists: %zu lists, %d qualified authorities, cache %ju bytes, refresh %.0f ms\n",
              index->lists.size() - 1, index->Authorities(), static_cast<uintmax_t>(cacheBytes), refresh);
  std::printf("  reading and checking the cache:                 %.2f ms median of %d\n", load, rounds);
  std::printf("  finding the authority of a signer in the index:  %.3f ms median of %d\n", find, rounds);
  std::printf("  fresh process, qualified signer, lists off:     %.2f ms (status %d)\n", coldOff, offStatus);
  std::printf("  fresh process, qualified signer, lists on:      %.2f ms (status %d), +%.2f ms\n", coldOn,
              onStatus, coldOn - coldOff);
  std::printf("  fresh process, unknown signer (cache read, no match), off / on: %.2f / %.2f ms (status %d / %d)\n",
              coldStrangerOff, coldStrangerOn, strangerOff, strangerOn);
  std::printf("  fresh process, user-folder signer, off / on:    %.2f / %.2f ms (status %d / %d)\n",
              coldOwnOff, coldOwnOn, ownOff, ownOn);
  std::printf("  warm process (window), qualified, off / on:     %.2f / %.2f ms (status %d), +%.2f ms\n",
              warmOff, warmOn, warmStatus, warmOn - warmOff);
  // The goal needs a valid status with the lists on, both cold and warm, and at most 5 ms extra in
  // each. The off status does not count.
  const bool met = onStatus == ssValid && warmStatus == ssValid && coldOn - coldOff <= 5.0 &&
                   warmOn - warmOff <= 5.0;
  std::printf("  goal: at most 5 ms more with the lists -> %s\n", met ? "met" : "NOT MET");
  // Runs whether or not the goal was met, before the exit code is returned.
  testpki::ForgetTrustedLists();
  return met ? 0 : 1;
}
