// Verifying one RSA-2048 signature of an invoice, revocation check off, with the signature
// libraries set up and shut down for every verification (as when a document is opened).
// Reports the median time and how much of it the set-up takes.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "BenchProcess.h"
#include "TestPki.h"
#include "signature/uSignature.h"
#include "signature/uXades.h"
#include "signature/uXmlSig.h"
#include "support/TestSupport.h"
#include "support/TreeOnlyDocument.h"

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
  bool proven;
  {
    TXmlSigLibraries libraries;
    setUp = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    TXmlSig sig(path);
    sig.AdoptSystemStore("Root");
    status = sig.Verify();
    proven = sig.Xades().Proof() != nullptr;
  }
  double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  std::printf("%.2f %d %.2f %d\n", ms, status, setUp, proven ? 1 : 0);
  return 0;
}

// The window's verdict on a document in a fresh process, revocation on or off; the answers
// are in the cache the parent filled.
int ColdVerdict(const char* path, bool revocation) {
  using Clock = std::chrono::steady_clock;
  std::ifstream in(path, std::ios::binary);
  const std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto document = std::make_shared<test::TTreeOnlyDocument>(xml);
  auto context = test::TestContext::Create();
  auto start = Clock::now();
  int status, result;
  {
    TISDocSignatures signatures(context);
    signatures.SetCRLCheckEnabled(revocation);
    signatures.SetDocument(document);
    status = signatures.Get(0)->Status();
    result = signatures.Get(0)->CRL().Result();
  }
  double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  std::printf("%.2f %d %d\n", ms, status, result);
  return 0;
}

// -1 unless the verdict is valid and (revocation) a current answer decided it.
double ColdVerdictMs(const std::string& path, bool revocation) {
  const std::string line = bench::RunSelf({"--verdict", path, revocation ? "1" : "0"});
  double ms = -1;
  int status = -1, result = -9;
  if (std::sscanf(line.c_str(), "%lf %d %d", &ms, &status, &result) != 3 || status != ssValid ||
      (revocation && result != 0))
    return -1;
  return ms;
}

// -1 unless the signature is valid and (wantProof) judged at a timestamp's time.
double ColdMs(const std::string& path, double& setUp, bool wantProof = false) {
  const std::string line = bench::RunSelf({"--cold", path});
  double ms = -1;
  int status = -1, proven = 0;
  if (std::sscanf(line.c_str(), "%lf %d %lf %d", &ms, &status, &setUp, &proven) != 4 ||
      status != ssValid || (proven == 1) != wantProof)
    return -1;
  return ms;
}

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--cold") return ColdRun(argv[2]);
  if (argc == 4 && std::string(argv[1]) == "--verdict") return ColdVerdict(argv[2], argv[3][0] == '1');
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

  // The same document as XAdES-T: SignedProperties, SigningCertificate and a timestamp by the
  // test authority, against the plain XML-DSig signature, each in fresh processes taken in
  // turn so that both see the same load.
  testpki::TSignOptions xades;
  xades.xades = true;
  std::string stampedXml = pki.Sign(testpki::InvoiceXml(), pki.leaf, xades);
  stampedXml = pki.AddTimestamp(stampedXml, 0, pki.tsa, std::time(nullptr) - 600);
  testpki::TTempFile stamped(stampedXml);
  const int coldRounds = 21;
  std::vector<double> plainTimes, stampedTimes;
  for (int i = 0; i < coldRounds; ++i) {
    double ignored = 0;
    plainTimes.push_back(ColdMs(file.path, ignored));
    stampedTimes.push_back(ColdMs(stamped.path, ignored, true));
  }
  std::sort(plainTimes.begin(), plainTimes.end());
  std::sort(stampedTimes.begin(), stampedTimes.end());
  const double plainCold = plainTimes[coldRounds / 2], stampedCold = stampedTimes[coldRounds / 2];
  const bool verified = plainTimes.front() >= 0 && stampedTimes.front() >= 0;
  const double extra = stampedCold - plainCold;
  double load[3] = {0, 0, 0};
  getloadavg(load, 3);
  std::printf("XAdES-T (timestamp checked) against plain XML-DSig, fresh process each:\n");
  std::printf("  plain:   %.2f ms median of %d\n", plainCold, coldRounds);
  std::printf("  XAdES-T: %.2f ms median of %d\n", stampedCold, coldRounds);
  std::printf("  extra:   %.2f ms; machine load %.2f %.2f %.2f\n", extra, load[0], load[1], load[2]);
  const bool xadesMet = verified && extra <= 2.0;
  std::printf("  goal: at most 2 ms more -> %s\n", xadesMet ? "met" : "NOT MET");

  // A qualified-like chain: the signer under an intermediate the signature carries, its
  // OCSP answer and the intermediate's list cached; the window's verdict with revocation
  // against the same verdict without, fresh processes in turn.
  test::TempDir cache;
  setenv("XDG_CACHE_HOME", cache.Path().c_str(), 1);
  using testpki::TSpec;
  const testpki::TPkiIdentity ca =
      testpki::Issue({"Velnor Bench Qualified CA", 0x601, true, pki.server.Url("/bench/root.crl")}, pki.root);
  const testpki::TPkiIdentity responder = testpki::Issue({"Velnor Bench OCSP", 0x602, false, "", "", true}, ca);
  const testpki::TPkiIdentity signer =
      testpki::Issue({"Velnor Bench Signer", 0x603, false, pki.server.Url("/bench/ca.crl"),
                      pki.server.Url("/bench/ocsp")}, ca);
  pki.server.Serve("/bench/root.crl", testpki::ListDer(pki.root, pki.root, {}));
  pki.server.Serve("/bench/ca.crl", testpki::ListDer(ca, ca, {}));
  pki.server.Handle("/bench/ocsp", [&](const std::string& body) {
    return testpki::OcspAnswer(body, responder, {}, testpki::TAnswerKind::genuine);
  });
  testpki::TSignOptions carry;
  carry.carry = {&ca};
  testpki::TTempFile qualified(pki.Sign(testpki::InvoiceXml(), signer, carry));
  const bool filled = ColdVerdictMs(qualified.path, true) >= 0;  // fills the cache
  std::vector<double> without, with;
  for (int i = 0; i < coldRounds; ++i) {
    without.push_back(ColdVerdictMs(qualified.path, false));
    with.push_back(ColdVerdictMs(qualified.path, true));
  }
  std::sort(without.begin(), without.end());
  std::sort(with.begin(), with.end());
  const double plainVerdict = without[coldRounds / 2], revocationVerdict = with[coldRounds / 2];
  const bool answered = filled && without.front() >= 0 && with.front() >= 0;
  getloadavg(load, 3);
  std::printf("Verdict with a cached revocation answer (signer and intermediate), fresh process each:\n");
  std::printf("  without revocation: %.2f ms median of %d\n", plainVerdict, coldRounds);
  std::printf("  with revocation:    %.2f ms median of %d\n", revocationVerdict, coldRounds);
  std::printf("  extra:   %.2f ms; machine load %.2f %.2f %.2f\n", revocationVerdict - plainVerdict, load[0],
              load[1], load[2]);
  const bool revocationMet = answered && revocationVerdict - plainVerdict <= 2.0;
  std::printf("  goal: at most 2 ms more -> %s\n", revocationMet ? "met" : "NOT MET");
  return met && xadesMet && revocationMet ? 0 : 1;
}
