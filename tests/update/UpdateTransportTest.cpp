// Transports against local servers: protocol choice, HTTP(S), FTP, proxies, abort.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "UpdateTestServers.h"
#include "support/TestSupport.h"
#include "update/uUpdateTransport.h"

namespace velnor {
namespace {

using test::StartPythonServer;
using test::TestUpdateContext;

// The list every server serves as updatemsi.xml. Tests compare fetched bodies with it, and the
// "Velnor" inside its comment tells a real list apart from a proxy's refusal page.
const char* kList = "<updates><!-- Velnor --></updates>";

// One HTTP server and one anonymous FTP server over the same folder for the whole suite.
class UpdateTransport : public ::testing::Test {
 protected:
  // Builds the shared folder once: the list at the root and a 100000-byte file under pub. Both
  // servers then start over it, and the FTP server writes its commands to ftp.log. The servers are
  // released to raw pointers because these static members outlive every test; TearDownTestSuite
  // deletes them.
  static void SetUpTestSuite() {
    dir_ = new test::TempDir;
    test::WriteFile(dir_->File("updatemsi.xml"), kList);
    // The pub folder has to exist before WriteFile can put setup.bin into it.
    test::RunAndWait({"mkdir", "-p", dir_->File("pub")});
    test::WriteFile(dir_->File("pub/setup.bin"), std::string(100000, 'b'));
    http_ = StartPythonServer("http", {"--root", dir_->Path()}).release();
    ftp_ = StartPythonServer("ftp", {"--root", dir_->Path(), "--log", dir_->File("ftp.log")})
               .release();
  }
  // Deleting a ServerProcess stops its child process. The folder is deleted last, once nothing
  // serves from it.
  static void TearDownTestSuite() {
    delete http_;
    delete ftp_;
    delete dir_;
  }

  std::string Fetch(const std::string& url) {
    TISDocUpdateTransport transport(context_);
    transport.Get(url);
    const std::string* data = transport.GetData();
    return data ? *data : "<none>";
  }

  // Returns the text of the EISDocUpdate that Fetch raises, or "<no error>" if it returns. Other
  // exception types pass through and fail the test.
  std::string ErrorOf(const std::string& url) {
    try {
      Fetch(url);
    } catch (const EISDocUpdate& e) {
      return e.what();
    }
    return "<no error>";
  }

  // A new context for each test, so proxy and FTP-mode settings made by one test do not reach the
  // next. Only the folder and the two servers are shared.
  std::shared_ptr<TestUpdateContext> context_ = std::make_shared<TestUpdateContext>();
  static test::TempDir* dir_;
  static test::ServerProcess* http_;
  static test::ServerProcess* ftp_;
};
test::TempDir* UpdateTransport::dir_ = nullptr;
test::ServerProcess* UpdateTransport::http_ = nullptr;
test::ServerProcess* UpdateTransport::ftp_ = nullptr;

// The scheme is matched without regard to case: "HTTP" and "FtP" reach the right server.
TEST_F(UpdateTransport, SchemeChoosesProtocolIgnoringCase) {
  EXPECT_EQ(Fetch(http_->Address("HTTP") + "/updatemsi.xml"), kList);
  EXPECT_EQ(Fetch(http_->Address("http") + "/updatemsi.xml"), kList);
  EXPECT_EQ(Fetch(ftp_->Address("FtP") + "/updatemsi.xml"), kList);
}

// An address with no scheme is rejected as an invalid URL. A file or unknown scheme is rejected
// with the scheme echoed exactly as written, so "Gopher" keeps its capital.
TEST_F(UpdateTransport, RefusesAddressesWithoutSchemeOrWithForeignOne) {
  EXPECT_EQ(ErrorOf("127.0.0.1/updatemsi.xml"), "Neplatné URL: 127.0.0.1/updatemsi.xml");
  EXPECT_EQ(ErrorOf("file:///etc/passwd"), "Neznámý protokol: file");
  EXPECT_EQ(ErrorOf("Gopher://127.0.0.1/x"), "Neznámý protokol: Gopher");
}

// An HTTP 404 page comes back as ordinary data, not as an exception. Only parsing it as a list
// fails, and that error starts with a fixed line and then carries the page after a CRLF.
TEST_F(UpdateTransport, ErrorPageIsDataAndThenNoList) {
  std::string page = Fetch(http_->Address("http") + "/missing.xml");
  EXPECT_NE(page.find("404"), std::string::npos);
  try {
    TISDocUpdateList list(context_, page, "cs");
    FAIL() << "an error page passed as a list";
  } catch (const EISDocUpdate& e) {
    std::string text = e.what();
    // rfind from position 0 succeeds only when the text starts with the line.
    EXPECT_EQ(text.rfind("Pravděpodobně se soubor nepodařilo stáhnout.\r\n", 0), 0u);
    EXPECT_NE(text.find("\r\n" + page), std::string::npos);
  }
}

// FreePort gives a port where nothing listens, so the connect fails and must raise EISDocUpdate.
TEST_F(UpdateTransport, RefusedConnectionRaises) {
  EXPECT_THROW(Fetch("http://127.0.0.1:" + std::to_string(test::FreePort()) + "/x"), EISDocUpdate);
}

// An abort check that is true from the start stops the transfer before any progress report.
TEST_F(UpdateTransport, AbortBeforeFirstEventStopsTheTransfer) {
  TISDocUpdateTransport transport(context_);
  int reports = 0;
  transport.SetProgress([&](std::int64_t) { ++reports; });
  transport.SetAbortCheck([] { return true; });
  EXPECT_THROW(transport.Get(http_->Address("http") + "/updatemsi.xml"), EISDocUpdateAborted);
  EXPECT_EQ(reports, 0);
}

// Abort called inside the progress callback takes effect at the next event. The /slow/ path serves
// 10000000 bytes, so the last reported total must lie strictly between 0 and the full size.
TEST_F(UpdateTransport, AbortFromProgressStopsAtNextEvent) {
  TISDocUpdateTransport transport(context_);
  std::int64_t last = 0;
  transport.SetProgress([&](std::int64_t total) {
    last = total;
    transport.Abort();
  });
  EXPECT_THROW(transport.Get(http_->Address("http") + "/slow/10000000"), EISDocUpdateAborted);
  EXPECT_GT(last, 0);
  EXPECT_LT(last, 10000000);
}

// Totals are cumulative and never decrease. The last one exceeds the 100000-byte body because
// header bytes are counted too.
TEST_F(UpdateTransport, ProgressCountsEveryByteRead) {
  TISDocUpdateTransport transport(context_);
  std::vector<std::int64_t> totals;
  transport.SetProgress([&](std::int64_t total) { totals.push_back(total); });
  transport.Get(http_->Address("http") + "/pub/setup.bin");
  ASSERT_FALSE(totals.empty());
  EXPECT_TRUE(std::is_sorted(totals.begin(), totals.end()));
  EXPECT_GT(totals.back(), 100000) << "body and headers";
}

// Runs in both FTP modes, emptying the log before each pass so the checks see only that transfer.
// The user named in the URL must never be sent: the login is anonymous, the path is retrieved
// whole with its leading slash, and the mode appears as EPSV when passive and EPRT when active.
TEST_F(UpdateTransport, FtpUsesAnonymousLoginHostPortAndFullPath) {
  for (bool passive : {true, false}) {
    SCOPED_TRACE(passive ? "passive" : "active");
    test::WriteFile(dir_->File("ftp.log"), "");
    context_->ftpPassive = passive;
    std::string url = "ftp://someone@127.0.0.1:" + std::to_string(ftp_->Port()) + "/pub/setup.bin";
    EXPECT_EQ(Fetch(url), std::string(100000, 'b'));
    std::string log = test::ReadFile(dir_->File("ftp.log"));
    EXPECT_NE(log.find("USER anonymous"), std::string::npos) << log;
    EXPECT_EQ(log.find("someone"), std::string::npos) << log;
    EXPECT_NE(log.find("RETR /pub/setup.bin"), std::string::npos) << log;
    EXPECT_NE(log.find(passive ? "EPSV" : "EPRT"), std::string::npos) << log;
  }
}

// Unlike HTTP, a missing file over FTP gives empty data rather than an error page or exception.
TEST_F(UpdateTransport, FtpMissingFileIsEmptyData) {
  EXPECT_EQ(Fetch(ftp_->Address("ftp") + "/nothing.xml"), "");
}

// A server started with --noanon refuses the anonymous login, and the error names only the host.
// This server lives in the unique_ptr and stops when the test ends.
TEST_F(UpdateTransport, FtpRefusedLoginNamesHost) {
  auto closed = StartPythonServer("ftp", {"--root", dir_->Path(), "--noanon"});
  EXPECT_EQ(ErrorOf(closed->Address("ftp") + "/updatemsi.xml"),
            "Nepodařilo se připojit k ftp serveru: 127.0.0.1");
}

// Proxy type 2, the own-settings mode used with tinyproxy below, points at a port where nothing
// listens. The FTP fetch still succeeds, so FTP connects directly.
TEST_F(UpdateTransport, FtpNeverUsesProxy) {
  context_->proxyType = 2;
  context_->proxyHost = "127.0.0.1";
  context_->proxyPort = std::to_string(test::FreePort());
  EXPECT_EQ(Fetch(ftp_->Address("ftp") + "/updatemsi.xml"), kList);
}

// Sets an environment variable for one test and restores it.
class ScopedEnv {
 public:
  // Records whether the variable existed and its old value, so the destructor can restore or
  // remove it. The comma expression sets both in one statement. name_ keeps only the pointer, so
  // the name must outlive the object; every use here passes a literal.
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (had_)
      setenv(name_, old_.c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  std::string old_;
  bool had_ = false;
};

// Proxy type 1 reads http_proxy. With two entries separated by a semicolon, only the first proxy
// is used; it replies with its name and the requested URL. Type 0 ignores the variable.
TEST_F(UpdateTransport, SystemProxyUsesFirstEntryOnly) {
  auto first = StartPythonServer("proxy", {"--name", "first"});
  auto second = StartPythonServer("proxy", {"--name", "second"});
  ScopedEnv env("http_proxy", "127.0.0.1:" + std::to_string(first->Port()) +
                                  ";127.0.0.1:" + std::to_string(second->Port()));
  std::string url = http_->Address("http") + "/updatemsi.xml";

  context_->proxyType = 1;
  EXPECT_EQ(Fetch(url), "first " + url);
  context_->proxyType = 0;
  EXPECT_EQ(Fetch(url), kList) << "a direct connection ignores the environment";
}

TEST_F(UpdateTransport, SystemProxyHonoursNoProxy) {
  auto proxy = StartPythonServer("proxy", {"--name", "proxy"});
  ScopedEnv env("http_proxy", "127.0.0.1:" + std::to_string(proxy->Port()));
  std::string url = http_->Address("http") + "/updatemsi.xml";
  context_->proxyType = 1;
  {
    ScopedEnv bypass("no_proxy", "example.org, 127.0.0.1");
    EXPECT_EQ(Fetch(url), kList) << "an exempt host is reached directly";
  }
  {
    ScopedEnv bypass("no_proxy", "example.org");
    EXPECT_EQ(Fetch(url), "proxy " + url);
  }
  {
    ScopedEnv lower("no_proxy", "");
    ScopedEnv upper("NO_PROXY", "127.0.0.1");
    EXPECT_EQ(Fetch(url), kList) << "the upper-case name counts as well";
  }
}

TEST(UpdateNoProxy, HostsSuffixesAndWildcard) {
  struct Case {
    std::string host, list;
    bool exempt;
  };
  for (const Case& c : {Case{"update.velnor.cz", "velnor.cz", true},
                        Case{"update.velnor.cz", ".velnor.cz", true},
                        Case{"velnor.cz", ".velnor.cz", true},
                        Case{"notvelnor.cz", "velnor.cz", false},
                        Case{"UPDATE.Velnor.CZ", "localhost,velnor.cz", true},
                        Case{"update.velnor.cz", "localhost velnor.cz:443", true},
                        Case{"10.0.0.1", "10.0.0.1", true},
                        Case{"10.0.0.10", "10.0.0.1", false},
                        Case{"[::1]", "::1", true},
                        Case{"any.host", "*", true},
                        Case{"any.host", "", false},
                        Case{"", "*", false}}) {
    EXPECT_EQ(NoProxyMatches(c.host, c.list), c.exempt) << c.host << " / " << c.list;
  }
}

// With a target file the body goes to disk, and GetData stays non-null but empty. A limit equal to
// the 100000-byte size passes. One byte less raises EISDocUpdateTooLarge over HTTP and FTP alike.
TEST_F(UpdateTransport, ContentGoesToItsFileAndStopsPastTheLimit) {
  test::TempDir target;
  TISDocUpdateTransport transport(context_);
  transport.SetTargetFile(target.File("setup.bin"));
  transport.SetMaxSize(100000);
  transport.Get(http_->Address("http") + "/pub/setup.bin");
  ASSERT_NE(transport.GetData(), nullptr);
  EXPECT_TRUE(transport.GetData()->empty()) << "nothing held in memory";
  EXPECT_EQ(test::ReadFile(target.File("setup.bin")), std::string(100000, 'b'));

  TISDocUpdateTransport limited(context_);
  limited.SetMaxSize(99999);
  EXPECT_THROW(limited.Get(http_->Address("http") + "/pub/setup.bin"), EISDocUpdateTooLarge);
  TISDocUpdateTransport ftp(context_);
  ftp.SetMaxSize(99999);
  EXPECT_THROW(ftp.Get(ftp_->Address("ftp") + "/pub/setup.bin"), EISDocUpdateTooLarge);
}

// Takes the first entry of a list split by semicolons or spaces and drops any scheme, credentials
// and trailing slash. The host keeps its case, and the port stays empty when none is given. A list
// with no entry at all returns false.
TEST(UpdateProxyList, FirstEntryHostAndPort) {
  struct Case {
    std::string list, host, port;
  };
  for (const Case& c : {Case{"proxy.local:3128;other:8080", "proxy.local", "3128"},
                        Case{"http://proxy.local:3128/", "proxy.local", "3128"},
                        Case{"http://user:pw@proxy.local:81", "proxy.local", "81"},
                        Case{"proxy.local", "proxy.local", ""},
                        Case{"PROXY.local:1 second:2", "PROXY.local", "1"}}) {
    std::string host, port;
    ASSERT_TRUE(ParseProxyList(c.list, host, port)) << c.list;
    EXPECT_EQ(host, c.host) << c.list;
    EXPECT_EQ(port, c.port) << c.list;
  }
  std::string host, port;
  EXPECT_FALSE(ParseProxyList(";", host, port));
}

// tinyproxy runs in the foreground (-d) on a free port, so the ServerProcess can stop it. It does
// not announce its port, so readiness is a connect. BasicAuth requires the login set on the
// context. With a wrong password the body is the proxy's refusal, which lacks the "Velnor" in
// kList.
TEST_F(UpdateTransport, OwnProxySettingsGoThroughRealProxyWithLogin) {
  test::TempDir proxyDir;
  int port = test::FreePort();
  test::WriteFile(proxyDir.File("tinyproxy.conf"),
                  "Port " + std::to_string(port) +
                      "\nListen 127.0.0.1\nAllow 127.0.0.1\nTimeout 30\nMaxClients 10\n"
                      "BasicAuth velnor proxysecret\nDisableViaHeader Yes\n");
  test::ServerProcess proxy({"/usr/bin/tinyproxy", "-d", "-c", proxyDir.File("tinyproxy.conf")},
                            false, port);
  context_->proxyType = 2;
  context_->proxyHost = "127.0.0.1";
  context_->proxyPort = std::to_string(port);
  context_->proxyUser = "velnor";
  context_->proxyPassword = "proxysecret";
  std::string url = http_->Address("http") + "/updatemsi.xml";
  EXPECT_EQ(Fetch(url), kList);

  context_->proxyPassword = "wrong";
  EXPECT_EQ(Fetch(url).find("Velnor"), std::string::npos) << "the proxy refused the login";
}

class UpdateTransportTls : public ::testing::Test {
 protected:
  // Two unrelated self-signed certificates: the server presents server.pem, and other.pem is the
  // CA file that must not match. Each test gets a fresh folder and server.
  void SetUp() override {
    test::MakeTestCertificate(dir_.File("server.pem"), dir_.File("server.key"));
    test::MakeTestCertificate(dir_.File("other.pem"), dir_.File("other.key"));
    test::WriteFile(dir_.File("updatemsi.xml"), kList);
    server_ = StartPythonServer("http", {"--root", dir_.Path(), "--cert", dir_.File("server.pem"),
                                         "--key", dir_.File("server.key")});
  }
  // The CA file is process-wide, so it is cleared to keep later tests from inheriting it.
  void TearDown() override { SetUpdateCAFile(""); }

  test::TempDir dir_;
  std::unique_ptr<test::ServerProcess> server_;
};

// The same URL succeeds when the CA file is the server's own certificate and raises when it is the
// other one. A new transport is made after each SetUpdateCAFile.
TEST_F(UpdateTransportTls, HttpsNeedsATrustedCertificate) {
  auto context = std::make_shared<TestUpdateContext>();
  std::string url = server_->Address("https") + "/updatemsi.xml";

  SetUpdateCAFile(dir_.File("server.pem"));
  TISDocUpdateTransport trusted(context);
  trusted.Get(url);
  ASSERT_NE(trusted.GetData(), nullptr);
  EXPECT_EQ(*trusted.GetData(), kList);

  SetUpdateCAFile(dir_.File("other.pem"));
  TISDocUpdateTransport untrusted(context);
  EXPECT_THROW(untrusted.Get(url), EISDocUpdate);
}

}  // namespace
}  // namespace velnor
