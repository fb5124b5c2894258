// Temporary files, process start, downloads and file times.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <ctime>
#include <filesystem>
#include <set>
#include <thread>

#include "net/uHttp.h"
#include "core/uExceptions.h"
#include "settings/uFunc.h"
#include "support/TestSupport.h"

namespace velnor {
namespace {

namespace fs = std::filesystem;

TEST(TempFiles, EachNameIsANewEmptyFileWithThePrefix) {
  test::TempDir dir;
  // TMPDIR ends in a slash, yet TempDir reports the folder without it.
  test::ScopedEnv env("TMPDIR", dir.Path() + "/");
  EXPECT_EQ(CFXFileUtils::TempDir(), dir.Path());

  std::vector<std::string> list;
  std::set<std::string> names;
  for (int i = 0; i < 20; ++i) {
    // Every created name is appended to list, hence 20 entries. All 20 names differ, and each is
    // an existing, empty file with the ~IS prefix.
    std::string name = CFXFileUtils::NewTempFileName("", &list);
    EXPECT_EQ(name.rfind(dir.Path() + "/~IS", 0), 0u) << name;
    EXPECT_TRUE(CFXFileUtils::FileExists(name));
    EXPECT_EQ(fs::file_size(name), 0u);
    names.insert(name);
  }
  EXPECT_EQ(names.size(), 20u);
  EXPECT_EQ(list.size(), 20u);
}

TEST(TempFiles, AnExtensionIsPartOfTheCreatedName) {
  test::TempDir dir;
  test::ScopedEnv env("TMPDIR", dir.Path());
  for (const char* ext : {".isdoc", "xml"}) {
    std::string name = CFXFileUtils::NewTempFileName(ext);
    // An extension given with or without its dot gives exactly one dot.
    std::string wanted = std::string(ext[0] == '.' ? "" : ".") + ext;
    EXPECT_EQ(fs::path(name).extension().string(), wanted);
    EXPECT_EQ(fs::path(name).filename().string().rfind("~IS", 0), 0u);
    // The handed-out name is the file that was created, not a name beside it.
    EXPECT_TRUE(CFXFileUtils::FileExists(name));
  }
  // Only the two handed-out files exist, so no extra helper file is left beside them.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 2);
}

TEST(TempFiles, AMissingTemporaryFolderRaises) {
  test::TempDir dir;
  test::ScopedEnv env("TMPDIR", dir.File("missing"));
  EXPECT_THROW(CFXFileUtils::NewTempFileName(), EVelnor);
}

TEST(TempFiles, DeleteIfExists) {
  test::TempDir dir;
  // A file that is already absent counts as deleted and yields true.
  EXPECT_TRUE(CFXFileUtils::DeleteIfExists(dir.File("nothing")));
  test::WriteFile(dir.File("f"), "x");
  EXPECT_TRUE(CFXFileUtils::FileExists(dir.File("f")));
  EXPECT_TRUE(CFXFileUtils::DeleteIfExists(dir.File("f")));
  EXPECT_FALSE(CFXFileUtils::FileExists(dir.File("f")));
  EXPECT_FALSE(CFXFileUtils::FileExists(dir.Path()));  // a folder is no file
  EXPECT_FALSE(CFXFileUtils::FileExists(""));
}

TEST(CommandLine, QuotesGroupAndNothingElseIsSpecial) {
  using Args = std::vector<std::string>;
  // The cases are: single and double quotes group; "" gives an empty argument; quoted and unquoted
  // parts that touch join into one argument; shell characters are plain text; a blank line gives
  // nothing.
  const std::pair<const char*, Args> cases[] = {
      {"prog a b", {"prog", "a", "b"}},
      {"  prog   \"a b\"  c ", {"prog", "a b", "c"}},
      {"prog 'it is' \"it's\"", {"prog", "it is", "it's"}},
      {"prog \"\" x", {"prog", "", "x"}},
      {"prog a\"b c\"d", {"prog", "ab cd"}},
      {"prog a;b|c $(d) `e` >f", {"prog", "a;b|c", "$(d)", "`e`", ">f"}},
      {"", {}},
      {" \t ", {}},
  };
  for (const auto& [line, expected] : cases) EXPECT_EQ(SplitCommandLine(line), expected) << line;
}

TEST(RunProgram, StartsTheProgramDirectlyWithoutAShell) {
  test::TempDir dir;
  const std::string marker = dir.File("X");
  // With a shell each of these would create the marker file.
  for (const std::string& line :
       {"true a;touch " + marker, "echo a && touch " + marker, "echo $(touch " + marker + ")",
        "echo `touch " + marker + "`", "echo hi >" + marker, "echo \"a;touch " + marker + "\""}) {
    EXPECT_TRUE(RunProgram(line, false, true)) << line;
    EXPECT_FALSE(fs::exists(marker)) << line;
  }
  // Quoted arguments reach the program whole.
  EXPECT_TRUE(RunProgram("touch \"" + dir.File("with space") + "\"", true, true));
  EXPECT_TRUE(fs::exists(dir.File("with space")));
}

TEST(RunProgram, WaitsWhenAskedAndReportsAProgramThatCannotStart) {
  test::TempDir dir;
  // The file written after a 0.2 s delay already exists when the call returns, so this call waited
  // for the program.
  EXPECT_TRUE(RunProgram("sh -c 'sleep 0.2; touch " + dir.File("done") + "'", false, true));
  EXPECT_TRUE(fs::exists(dir.File("done")));

  EXPECT_TRUE(RunProgram("true", false, false));
  // An unknown program, a missing path, an empty line and an empty quoted program name all report
  // false.
  EXPECT_FALSE(RunProgram("velnor-no-such-program-42 arg", false, true));
  EXPECT_FALSE(RunProgram(dir.File("missing"), false, false));
  EXPECT_FALSE(RunProgram("", false, true));
  EXPECT_FALSE(RunProgram("\"\"", false, true));
}

// Answers HTTP requests on 127.0.0.1: "/file" with a body, anything else with 404.
class TinyHttpServer {
 public:
  explicit TinyHttpServer(std::string body) : body_(std::move(body)) {
    // Binds port 0 on loopback, so the kernel picks a free port, and getsockname reads it back. On
    // any failure port_ stays 0 and no thread starts, which the tests check through Port().
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd_, 4) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      return;
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~TinyHttpServer() {
    // stop_ is set first. On Linux, shutdown then wakes the accept blocked in Serve so the loop
    // ends, and the join comes before close so the thread no longer uses fd_.
    stop_ = true;
    shutdown(fd_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    close(fd_);
  }

  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  int Port() const { return port_; }

 private:
  // Serves one request per connection. It reads until the blank line ending the headers or until
  // EOF; only "GET /file " gets 200 with the body, anything else gets a 404 page.
  void Serve() {
    while (!stop_) {
      int client = accept(fd_, nullptr, nullptr);
      if (client < 0) return;
      std::string request;
      char buf[1024];
      while (request.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = read(client, buf, sizeof buf);
        if (n <= 0) break;
        request.append(buf, static_cast<size_t>(n));
      }
      bool found = request.rfind("GET /file ", 0) == 0;
      std::string body = found ? body_ : "not here";
      std::string response = std::string(found ? "HTTP/1.1 200 OK" : "HTTP/1.1 404 Not Found") +
                             "\r\nContent-Length: " + std::to_string(body.size()) +
                             "\r\nConnection: close\r\n\r\n" + body;
      (void)!write(client, response.data(), response.size());
      close(client);
    }
  }

  std::string body_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST(DownloadToFile, StoresTheBodyAndReportsFailures) {
  test::TempDir dir;
  // The body is 100003 bytes, far more than one read buffer, and ends in "end", so a truncated
  // download shows.
  std::string body(100000, 'x');
  body += "end";
  TinyHttpServer server(body);
  ASSERT_NE(server.Port(), 0);

  EXPECT_TRUE(DownloadToFile(server.Url("/file"), dir.File("ok")));
  EXPECT_EQ(test::ReadFile(dir.File("ok")), body);

  // An error page is a failure and leaves no file behind.
  EXPECT_FALSE(DownloadToFile(server.Url("/other"), dir.File("404")));
  EXPECT_FALSE(fs::exists(dir.File("404")));
  // The target folder does not exist.
  EXPECT_FALSE(DownloadToFile(server.Url("/file"), dir.File("no/such/folder")));
}

TEST(DownloadToFile, ClosedPortsAndLocalFileAddressesFail) {
  test::TempDir dir;
  int port = 0;
  {
    // The server is destroyed at the end of this block, so its port is closed when the download
    // below tries it.
    TinyHttpServer gone("");
    port = gone.Port();
  }
  EXPECT_FALSE(DownloadToFile("http://127.0.0.1:" + std::to_string(port) + "/file",
                              dir.File("closed"), 2, 5));
  EXPECT_FALSE(fs::exists(dir.File("closed")));
  // Addresses come from documents; they must not read local files.
  test::WriteFile(dir.File("secret"), "secret");
  EXPECT_FALSE(DownloadToFile("file://" + dir.File("secret"), dir.File("copy")));
  EXPECT_FALSE(DownloadToFile("not a url", dir.File("copy")));
}

TEST(FileTimeToLocal, ConvertsFrom1601InTheLocalZone) {
  test::ScopedEnv tz("TZ", "UTC");
  tzset();
  // 2021-06-15 14:30:20.123 UTC.
  std::uint64_t fileTime = (1623767420ull + 11644473600ull) * 10000000ull + 1230000ull;
  DateParts p = FileTimeToLocal(fileTime);
  EXPECT_EQ(p.year, 2021);
  EXPECT_EQ(p.month, 6);
  EXPECT_EQ(p.day, 15);
  EXPECT_EQ(p.hour, 14);
  EXPECT_EQ(p.minute, 30);
  EXPECT_EQ(p.second, 20);
  EXPECT_EQ(p.millisecond, 123);
  // Runs only where zone data is installed; summer time there is UTC+2, so hour 14 becomes 16.
  if (fs::exists("/usr/share/zoneinfo/Europe/Prague")) {
    test::ScopedEnv prague("TZ", "Europe/Prague");
    tzset();
    EXPECT_EQ(FileTimeToLocal(fileTime).hour, 16);  // summer time, UTC+2
  }
  // Re-reads TZ once the Prague override has gone out of scope.
  tzset();
}

}  // namespace
}  // namespace velnor
