// Helpers shared by the tests of every folder.
//
//   auto context = velnor::test::TestContext::Create();   // in-memory settings, message list
//   velnor::test::TempDir dir;                             // removed with its content
//   velnor::test::WriteZip(dir.File("a.isdocx"), {{"a.isdoc", xml}, {"pdf/b.pdf", pdf}});
//   std::string shared = velnor::test::SharedDataDir();   // "" when the ISDOC data is absent
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/uErrors.h"
#include "settings/iVelnor.h"
#include "settings/uMemoryStorage.h"

namespace velnor::test {

// A removable temporary folder; everything in it goes when the object does.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }
  // The folder joined with a name (nothing is created).
  std::string File(const std::string& name) const;
  // Names of the files and folders directly inside, sorted.
  std::vector<std::string> List() const;

 private:
  std::string path_;
};

// An application context for tests: settings in memory, its own message list, temporary
// names recorded (and deleted with the context), error-preview requests counted.
class TestContext : public IVelnorContext {
 public:
  // The message list holds this context without owning it (no reference cycle).
  static std::shared_ptr<TestContext> Create();
  ~TestContext() override;

  bool GetPreviewInfoPanelVisible() override { return previewInfoPanelVisible; }
  void SetPreviewInfoPanelVisible(bool value) override { previewInfoPanelVisible = value; }
  bool GetPreviewDetailsVisible() override { return previewDetailsVisible; }
  void SetPreviewDetailsVisible(bool value) override { previewDetailsVisible = value; }
  void SetRaiseErrors(bool value) override { raiseErrors = value; }
  bool GetRaiseErrors() override { return raiseErrors; }
  void ShowDocumentPreview() override { ++documentPreviews; }
  void ShowSupplementPreview(const std::shared_ptr<IISDocSupplement>&) override {
    ++supplementPreviews;
  }
  void ExportToPath() override { ++exports; }
  // A new empty file "~IS…" in tempFolder (the system's temporary folder when empty); with
  // an extension the returned name carries it. Every name is recorded in tempNames.
  std::string NewTempFileName(const std::string& extension) override;
  std::shared_ptr<IISDocValidMessages> GetMessages() override { return messages; }
  std::string GetTestMode() override { return testMode; }
  void SetTestMode(const std::string& value) override { testMode = value; }
  FormStoragePtr GetFormStorage() override { return storage; }
  void ShowErrorPreview() override { ++errorPreviews; }
  void ShowErrorPreviewIn(void* parent) override {
    if (parent) ++errorPreviewsIn;
  }

  // The names made by NewTempFileName that still exist on disk.
  std::vector<std::string> ExistingTempFiles() const;

  bool previewInfoPanelVisible = false;
  bool previewDetailsVisible = false;
  bool raiseErrors = false;
  std::string testMode;
  std::string tempFolder;
  std::vector<std::string> tempNames;
  int documentPreviews = 0;
  int supplementPreviews = 0;
  int exports = 0;
  int errorPreviews = 0;
  int errorPreviewsIn = 0;
  std::shared_ptr<TMemoryFormStorage> storage = std::make_shared<TMemoryFormStorage>();
  std::shared_ptr<TISDocValidMessages> messages;

 private:
  TestContext() = default;
};

// Sets an environment variable for the life of the object and restores the old value.
class ScopedEnv {
 public:
  ScopedEnv(const std::string& name, const std::string& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::string old_;
  bool hadOld_ = false;
};

// $VELNOR_SHARED_DIR/isdoc-data, or "" when it is not there (tests then GTEST_SKIP()).
std::string SharedDataDir();

// Puts our archive manifest schema (templates/static/isdoc-manifest.xsd of the source tree)
// into a folder of test templates: loading an archive with an ISDOC manifest needs it.
void CopyManifestSchema(const std::string& templatesDir);

void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);

// The error log layout: one record (lines of the message text given separately) and a whole
// log around records, as the message list writes them.
std::string LogRecord(const std::string& date, const std::string& document,
                      const std::string& version, const std::vector<std::string>& lines);
std::string LogFile(const std::string& records);

// One archive entry: its name as stored (use "/" for folders; a name ending in "/" makes a
// folder entry) and its content.
using ZipItems = std::vector<std::pair<std::string, std::string>>;
// Writes a ZIP archive holding the items in the given order (deflated, or uncompressed when
// stored is set). Names are stored as given, so odd names ("..\\x", invalid UTF-8) can be
// tested. dosTime, when not 0, is the packed DOS date (high 16 bits) and time of every entry.
// Throws std::runtime_error on errors.
void WriteZip(const std::string& path, const ZipItems& items, std::uint32_t dosTime = 0,
              bool stored = false);

// Runs a program with the given arguments (no shell), standard output captured and standard
// error discarded. exitCode is -1 when it could not start or did not exit normally.
struct RunResult {
  int exitCode = -1;
  std::string out;
};
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args);

// A TCP port on 127.0.0.1 that nobody listened on a moment ago: for test servers, and for
// addresses where nobody answers.
int FreePort();

// Base64 of the SHA-1 digest of the bytes, computed without the program's hashing: the digest
// an attachment declaration carries.
std::string Sha1Base64(const std::string& content);

}  // namespace velnor::test
