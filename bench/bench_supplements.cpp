// Supplement throughput: SHA-256 over 100 MB; extracting and checking the digest of a 100 MB
// supplement stored uncompressed and one deflated (against inflating it alone); opening an
// archive with 200 supplements and checking every one of them. Each goal is printed with
// "met" or "not met", and the load average before and after.
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "InvoiceFixtures.h"
#include "core/uZipReader.h"
#include "invoice/uHash.h"
#include "invoice/uISDocSupplement.h"
#include "support/BenchSupport.h"

using namespace velnor;
using namespace velnor::test;

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string PseudoRandom(size_t size, std::uint64_t seed) {
  std::string bytes(size, '\0');
  std::uint64_t x = seed | 1;
  for (size_t i = 0; i < size; i += 8) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    for (size_t j = 0; j < 8 && i + j < size; ++j) bytes[i + j] = static_cast<char>(x >> (8 * j));
  }
  return bytes;
}

// Text-like content that deflates about as an invoice or a report does.
std::string Compressible(size_t size, std::uint64_t seed) {
  static const char* const kWords[] = {"faktura", "položka", "množství", "cena", "DPH", "celkem",
                                       "Praha",   "Brno",    "12,50",    "0,21", "ks",  "1 234,00",
                                       "dodávka", "služba",  "období",   "leden"};
  std::string text;
  text.reserve(size + 16);
  std::uint64_t x = seed | 1;
  while (text.size() < size) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    text += kWords[x % 16];
    text += (x >> 8) % 9 == 0 ? '\n' : ' ';
    if ((x >> 16) % 5 == 0) text += std::to_string((x >> 20) % 100000);
  }
  text.resize(size);
  return text;
}

IISDocSupplementPtr FirstSupplement(const std::shared_ptr<TISDocument>& document) {
  auto supplements = document->Supplements();
  supplements->First();
  return supplements->Current();
}

constexpr size_t kLargeSize = 100 * 1000 * 1000;

double ThreadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return now.tv_sec + now.tv_nsec / 1e9;
}

struct Rate {
  double mbps = 0;         // of the fastest run, wall time
  double threadCpu = 1e9;  // the calling thread's CPU seconds in its cheapest run
};

// The best rates of a few runs, in MB/s of the large supplement. The bodies take turns, so that
// a load which comes and goes weighs on each of them alike.
std::vector<Rate> BestRates(const std::vector<std::function<void()>>& bodies, int runs = 5) {
  std::vector<Rate> rates(bodies.size());
  std::vector<double> best(bodies.size(), 1e9);
  for (int run = 0; run < runs; ++run) {
    for (size_t i = 0; i < bodies.size(); ++i) {
      const auto start = Clock::now();
      const double cpuStart = ThreadSeconds();
      bodies[i]();
      best[i] = std::min(best[i], Seconds(start));
      rates[i].threadCpu = std::min(rates[i].threadCpu, ThreadSeconds() - cpuStart);
    }
  }
  for (size_t i = 0; i < bodies.size(); ++i) rates[i].mbps = kLargeSize / 1e6 / best[i];
  return rates;
}

const char* Verdict(bool met) {
  return met ? "met" : "not met";
}

// An archive whose one supplement is the content, stored uncompressed (the measured time is
// then the program's, not inflate's) or deflated, opened.
std::shared_ptr<TISDocument> LargeArchive(const TempDir& dir, const std::string& name,
                                          const std::string& content, bool stored) {
  const std::string archive = dir.File(name + ".isdocx");
  WriteZip(archive,
           {{"faktura.isdoc",
             InvoiceXml(SupplementsList(
                 {{name, "http://www.w3.org/2001/04/xmlenc#sha256", Sha256Base64(content), ""}}))},
            {name, content}},
           0, stored);
  return OpenDocument(archive);
}

void CheckDigestOf(const std::shared_ptr<TISDocument>& document) {
  if (!FirstSupplement(document)->CheckDigest()) throw std::runtime_error("digest mismatch");
}

void HashLargeSupplement(const TempDir& dir) {
  const std::string content = PseudoRandom(kLargeSize, 42);
  auto stored = LargeArchive(dir, "velka.bin", content, true);
  const auto storedRates = BestRates({[&] {
                                        TMemoryInStream stream(content);
                                        HashStream(stream, CALG_SHA_256);
                                      },
                                      [&] {
                                        std::string buffer;
                                        FirstSupplement(stored)->SaveToStream(buffer);
                                      },
                                      [&] { CheckDigestOf(stored); }});
  const double hash = storedRates[0].mbps, extract = storedRates[1].mbps,
               storedDigest = storedRates[2].mbps;
  std::printf("HashStream SHA-256, 100 MB in memory: %.0f MB/s (goal >= 300 MB/s: %s)\n", hash,
              Verdict(hash >= 300));
  std::printf("SaveToStream of a 100 MB stored supplement: %.0f MB/s (goal >= 1000 MB/s: %s)\n",
              extract, Verdict(extract >= 1000));
  std::printf(
      "CheckDigest of a 100 MB stored supplement: %.0f MB/s, x%.2f of SHA-256 alone "
      "(goal >= 900 MB/s: %s)\n",
      storedDigest, storedDigest / hash, Verdict(storedDigest >= 900));

  // Inflating alone: the entry read through libzip (inflate and its CRC) in the pieces and
  // through the same calls as CheckDigest, into a reused buffer.
  auto deflated = LargeArchive(dir, "velka.txt", Compressible(kLargeSize, 7), false);
  TEntryReader& archive = deflated->Archive();
  const int index = archive.IndexOf("velka.txt");
  const auto deflatedRates = BestRates({[&] {
                                          if (!archive.Read(index, [](std::string_view) {}))
                                            throw std::runtime_error("inflate failed");
                                        },
                                        [&] { CheckDigestOf(deflated); }},
                                       7);
  const double inflate = deflatedRates[0].mbps, deflatedDigest = deflatedRates[1].mbps;
  std::printf("Inflating a 100 MB deflated supplement alone: %.0f MB/s\n", inflate);
  // The reading thread's CPU time tells on a busy machine whether the hashing left it alone.
  std::printf(
      "CheckDigest of a 100 MB deflated supplement: %.0f MB/s, x%.2f of inflating alone "
      "(goal >= x0.90: %s); reading thread's CPU time x%.2f of inflating alone's\n",
      deflatedDigest, deflatedDigest / inflate, Verdict(deflatedDigest >= 0.9 * inflate),
      deflatedRates[1].threadCpu / deflatedRates[0].threadCpu);
}

void CheckManySupplements(const TempDir& dir) {
  constexpr int kCount = 200, kNested = 10;
  std::vector<Declaration> declarations;
  ZipItems entries;
  for (int i = 0; i < kCount; ++i) {
    const bool nested = i % (kCount / kNested) == 0;
    const std::string name = "prilohy/" + std::to_string(i) + (nested ? ".isdoc" : ".bin");
    const std::string content =
        nested ? InvoiceXml("", "VNORENA-" + std::to_string(i))
               : PseudoRandom(8 * 1024 + 97 * i, static_cast<std::uint64_t>(i));
    declarations.push_back({"prilohy\\" + name.substr(8), "http://www.w3.org/2001/04/xmlenc#sha256",
                            Sha256Base64(content), ""});
    entries.emplace_back(name, content);
  }
  entries.insert(entries.begin(), {"faktura.isdoc", InvoiceXml(SupplementsList(declarations))});
  const std::string archive = dir.File("mnoho.isdocx");
  WriteZip(archive, entries);

  double best = 1e9;
  for (int run = 0; run < 3; ++run) {
    const auto start = Clock::now();
    auto document = OpenDocument(archive);
    auto supplements = document->Supplements();
    int passed = 0;
    for (bool more = supplements->First(); more; more = supplements->Next())
      passed += supplements->Current()->Check();
    best = std::min(best, Seconds(start));
    if (passed != kCount) throw std::runtime_error("not every supplement passed");
  }
  std::printf(
      "Open an archive with %d supplements (%d nested invoices) and check all: %.3f s (best of 3; "
      "goal < 1 s: %s)\n",
      kCount, kNested, best, Verdict(best < 1));
}

}  // namespace

int main() {
  try {
    TemplatesFixture templates;
    TempDir dir;
    // Rates are wall time: hashing runs beside reading, so a busy machine lowers them.
    std::printf("%s\n", LoadAverageText().c_str());
    HashLargeSupplement(dir);
    CheckManySupplements(dir);
    std::printf("at the end: %s\n", LoadAverageText().c_str());
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "benchmark failed: %s\n", e.what());
    return 1;
  }
}
