// The program in a folder it may not write, as a package installs it in /usr/bin: a document
// with findings still shows them, and the error log goes to the user's state folder. The test
// copies its own program into a read-only folder and runs this test again from there (as the
// user "nobody" when it runs as root, for whom no folder is read-only).
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/UiTestSupport.h"
#include "core/iISDoc.h"
#include "core/uExceptions.h"
#include "settings/uFunc.h"
#include "settings/uUserFiles.h"
#include "support/InvoiceBuilder.h"
#include "support/TestSupport.h"
#include "views/rErrorPreview.h"
#include "views/uWebView.h"

namespace velnor::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kInCopy = "VELNOR_TEST_IN_READONLY_COPY";
constexpr uid_t kNobody = 65534;

// Valid against its schema, but its payable amount is not what its lines add up to.
std::string RuleFailingInvoice() {
  std::string xml = BuildInvoice(InvoiceSpec());
  const size_t start = xml.find("<PayableAmount>") + std::string("<PayableAmount>").size();
  xml.replace(start, xml.find("</PayableAmount>") - start, "1.00");
  return xml;
}

std::vector<std::string> Listing(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Copies this test program into a folder nobody may write and runs this test there.
int RunInReadOnlyCopy(const TempDir& dir) {
  const bool root = geteuid() == 0;
  fs::permissions(dir.Path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  const std::string bin = dir.File("bin"), home = dir.File("home");
  fs::create_directory(bin);
  fs::create_directory(home);
  fs::copy_file("/proc/self/exe", bin + "/test_app");
  fs::permissions(bin, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                           fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  if (root && chown(home.c_str(), kNobody, kNobody) != 0) return -1;

  std::vector<std::string> env = {std::string(kInCopy) + "=1", "HOME=" + home,
                                  "QTWEBENGINE_DISABLE_SANDBOX=1", "TMPDIR=/tmp"};
  for (const char* name : {"VELNOR_TEMPLATES_DIR", "VELNOR_LOCALE_DIR", "QT_QPA_PLATFORM",
                           "DISPLAY", "XAUTHORITY", "PATH"}) {
    if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
  }
  const std::string program = bin + "/test_app";
  const std::string filter = "--gtest_filter=ReadOnlyProgramFolder.*";
  std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>(filter.c_str()),
                             nullptr};
  std::vector<char*> envp;
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);

  const pid_t pid = fork();
  if (pid == 0) {
    if (root && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0))
      _exit(126);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  if (pid < 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  fs::permissions(bin, fs::perms::owner_all, fs::perm_options::add);  // so that it can go
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class ReadOnlyProgramFolder : public WindowTest {};

TEST_F(ReadOnlyProgramFolder, ADocumentWithARuleFindingShowsItsFindings) {
  if (std::getenv(kInCopy) == nullptr) {
    EXPECT_EQ(RunInReadOnlyCopy(dir), 0) << "the test as run from the read-only copy failed";
    return;
  }
  ASSERT_NE(access(ProgramDir().c_str(), W_OK), 0) << ProgramDir() << " must not be writable";
  const std::vector<std::string> programFolder = Listing(ProgramDir());
  const std::string invoice = dir.File("rule.isdoc");
  WriteFile(invoice, RuleFailingInvoice());
  WriteFile(dir.File("plain"), "a file where a folder should be");

  // The default log in the user's state folder; then a state folder that cannot be made: the
  // findings are shown either way, the failed log is reported once with its path.
  struct Case {
    std::string stateHome;
    std::string log;
    size_t problems;
  } cases[] = {
      {"", std::string(std::getenv("HOME")) + "/.local/state/Velnor/ISDOCLog.xml", 0},
      {dir.File("plain/state"), "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stateHome);
    ScopedEnv state("XDG_STATE_HOME", c.stateHome);
    std::vector<std::string> problems;
    SetProblemHandler([&](const std::string& text, const std::string&) { problems.push_back(text); });
    WriteSettings({{"AllowWriteErrorLogFileName", ""}});
    NewForm();
    for (int i = 0; i < 2; ++i) {
      EXPECT_THROW(form->OpenDocument(invoice), EAbort);
      auto* preview = dynamic_cast<TISDocErrorPreview*>(form->CurrentPreview());
      ASSERT_NE(preview, nullptr) << "the error preview is shown";
      WaitForPage(preview->Browser());
      EXPECT_TRUE(preview->Browser()->Html().contains("rule.isdoc"))
          << preview->Browser()->Html().toStdString();
    }
    SetProblemHandler(nullptr);
    EXPECT_TRUE(errors.empty()) << errors.front();
    ASSERT_EQ(problems.size(), c.problems) << "a log that cannot be written is told once";
    if (!c.log.empty()) {
      EXPECT_NE(ReadFile(c.log).find("<Bug>"), std::string::npos);
    } else {
      EXPECT_NE(problems[0].find(dir.File("plain")), std::string::npos) << problems[0];
    }
  }
  EXPECT_EQ(Listing(ProgramDir()), programFolder) << "nothing was written beside the program";
}

}  // namespace
}  // namespace velnor::test
