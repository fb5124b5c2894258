/*
 * Gives a fuzz run its own temporary folder and checks documents against it. Setup must run first:
 * it creates a unique folder under /tmp, points TMPDIR and XDG_DATA_HOME inside it, and removes it
 * at normal exit. WriteInput stores the fuzzer's bytes as "input" plus an extension.
 * CheckAsVelnorCheck runs the document checker and both reports on such a path, then
 * ExpectNoLeftovers requires that only input files remain. Every failure goes through Fail, which
 * aborts so the fuzzer records a crash.
 */
#include "FuzzSupport.h"

#include "check/uCheckReport.h"
#include "check/uDocumentCheck.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace velnor::fuzz {

namespace fs = std::filesystem;

namespace {

// Shared by all functions here; it stays empty until Setup fills it.
std::string& RunDir() {
  static std::string dir;
  return dir;
}

std::string TempFolder() {
  return RunDir() + "/tmp";
}

std::string InputPrefix() {
  return TempFolder() + "/input";
}

}  // namespace

void Setup() {
  // mkdtemp replaces the XXXXXX in place, so pattern then holds the created path.
  char pattern[] = "/tmp/velnor-fuzz-XXXXXX";
  if (mkdtemp(pattern) == nullptr) Fail("cannot create a temporary folder");
  RunDir() = pattern;
  fs::create_directories(TempFolder());
  fs::create_directories(RunDir() + "/data");
  setenv("TMPDIR", TempFolder().c_str(), 1);
  setenv("XDG_DATA_HOME", (RunDir() + "/data").c_str(), 1);
  std::atexit([] {
    std::error_code ec;
    fs::remove_all(RunDir(), ec);
  });
}

// The same extension always gives the same path, and trunc makes each input overwrite the previous
// one.
std::string WriteInput(const std::uint8_t* data, std::size_t size, const std::string& extension) {
  const std::string path = InputPrefix() + extension;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!out.flush()) Fail("cannot write " + path);
  return path;
}

void ExpectNoLeftovers() {
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(TempFolder())) {
    const std::string name = entry.path().string();
    // rfind at position 0 is a prefix test, so input files with any extension are kept.
    if (name.rfind(InputPrefix(), 0) != 0) left.push_back(name);
  }
  if (left.empty()) return;
  std::string names;
  for (const auto& name : left) {
    names += " " + name;
    std::error_code ec;
    // Leftovers are removed here because abort skips the atexit cleanup.
    fs::remove_all(name, ec);
  }
  Fail("temporary files left behind:" + names);
}

void Fail(const std::string& message) {
  std::fprintf(stderr, "velnor fuzz: %s\n", message.c_str());
  std::abort();
}

void CheckAsVelnorCheck(const std::string& path) {
  // Built once, on the first call, with CRL checking off.
  static DocumentChecker checker(CheckOptions{.crlCheck = false});
  const DocumentCheckResult result = checker.Check(path);
  // A document that fails must say why.
  if ((result.outcome == CheckOutcome::Invalid || result.outcome == CheckOutcome::Unreadable) &&
      result.messages.empty())
    Fail("a failed document without a message");
  // The report texts are discarded; the reports are only run.
  ReportText(result, true);
  ReportJson({result});
  ExpectNoLeftovers();
}

}  // namespace velnor::fuzz
