// Supplement throughput: SHA-256 over a 100 MB supplement, and opening an archive with 200
// supplements and checking every one of them.
#include <zip.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>

#include "InvoiceFixtures.h"
#include "invoice/uHash.h"
#include "invoice/uISDocSupplement.h"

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

// Stores the entries uncompressed, so that the measured time is the program's, not inflate's.
void WriteStoredZip(const std::string& path, const ZipItems& items) {
  int code = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!zip) throw std::runtime_error("cannot create " + path);
  for (const auto& [name, data] : items) {
    zip_source_t* source = zip_source_buffer(zip, data.data(), data.size(), 0);
    const zip_int64_t index = zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0 ||
        zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0) != 0) {
      throw std::runtime_error("cannot add " + name);
    }
  }
  if (zip_close(zip) != 0) throw std::runtime_error("cannot write " + path);
}

IISDocSupplementPtr FirstSupplement(const std::shared_ptr<TISDocument>& document) {
  auto supplements = document->Supplements();
  supplements->First();
  return supplements->Current();
}

void HashLargeSupplement(const TempDir& dir) {
  constexpr size_t kSize = 100 * 1000 * 1000;
  const std::string content = PseudoRandom(kSize, 42);
  double best = 1e9;
  for (int run = 0; run < 3; ++run) {
    TMemoryInStream stream(content);
    const auto start = Clock::now();
    HashStream(stream, CALG_SHA_256);
    best = std::min(best, Seconds(start));
  }
  std::printf(
      "HashStream SHA-256, 100 MB in memory: %.0f MB/s (best of 3, %.3f s; goal >= 300 MB/s)\n",
      kSize / 1e6 / best, best);

  const std::string digest = Sha256Base64(content);
  const std::string archive = dir.File("velka.isdocx");
  WriteStoredZip(archive,
                 {{"faktura.isdoc",
                   InvoiceXml(SupplementsList(
                       {{"velka.bin", "http://www.w3.org/2001/04/xmlenc#sha256", digest, ""}}))},
                  {"velka.bin", content}});
  auto document = OpenDocument(archive);
  best = 1e9;
  for (int run = 0; run < 3; ++run) {
    auto supplement = FirstSupplement(document);
    std::string buffer;
    const auto start = Clock::now();
    supplement->SaveToStream(buffer);
    best = std::min(best, Seconds(start));
  }
  std::printf(
      "SaveToStream of a 100 MB stored supplement (extraction alone): %.0f MB/s (best of 3, %.3f "
      "s)\n",
      kSize / 1e6 / best, best);
  best = 1e9;
  for (int run = 0; run < 3; ++run) {
    auto supplement = FirstSupplement(document);
    const auto start = Clock::now();
    const bool ok = supplement->CheckDigest();
    best = std::min(best, Seconds(start));
    if (!ok) throw std::runtime_error("digest mismatch");
  }
  std::printf(
      "CheckDigest of a 100 MB stored supplement (extract + SHA-256 + Base64): %.0f MB/s (best of "
      "3, %.3f s)\n",
      kSize / 1e6 / best, best);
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
      "goal < 1 s)\n",
      kCount, kNested, best);
}

}  // namespace

int main() {
  try {
    TemplatesFixture templates;
    TempDir dir;
    HashLargeSupplement(dir);
    CheckManySupplements(dir);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "benchmark failed: %s\n", e.what());
    return 1;
  }
}
