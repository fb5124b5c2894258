// What an update list must prove before anything it names runs: the channel (https with a
// verified certificate) or the publisher's signature; the digests; packaged installations.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "TestPki.h"
#include "UpdateTestServers.h"
#include "settings/uFunc.h"
#include "support/TestSupport.h"
#include "update/uUpdate.h"
#include "update/uUpdateTrust.h"

namespace velnor {
namespace {

using test::RecordingUI;
using test::StartPythonServer;
using test::TestLoop;
using test::TestUpdateContext;

// An update list offering 2.0.40 from one source; sha256 only when given.
std::string List(const std::string& url, const std::string& sha1, const std::string& sha256 = "",
                 std::int64_t size = 0) {
  // One source for language "cs". The sha256 attribute is left out entirely when empty, so a list
  // can carry SHA-1 alone. The size defaults to 0.
  return "<?xml version=\"1.0\"?>\n<updates><update><version>2.0.40</version>"
         "<description><cz>Velnor 2.0.40</cz></description><sources><source lang=\"cs\" sha1=\"" +
         sha1 + "\"" + (sha256.empty() ? "" : " sha256=\"" + sha256 + "\"") + " size=\"" +
         std::to_string(size) + "\">" + url + "</source></sources></update></updates>";
}

class UpdateTrust : public ::testing::Test {
 protected:
  void SetUp() override {
    publisher_ = std::make_unique<test::TestPublisher>(dir_.File("data"));
    test::RunAndWait({"mkdir", "-p", dir_.File("www/velnor")});
    installer_ = "#!/bin/sh\necho started > '" + dir_.File("started") + "'\n";
    test::WriteFile(dir_.File("www/setup.sh"), installer_);
    test::WriteFile(dir_.File("http.log"), "");
    test::MakeTestCertificate(dir_.File("server.pem"), dir_.File("server.key"));
    SetUpdateCAFile(dir_.File("server.pem"));  // the test CA, trusted by this process only
    const std::vector<std::string> log = {"--root", dir_.File("www"), "--log", dir_.File("http.log")};
    http_ = StartPythonServer("http", log);
    std::vector<std::string> tls = log;
    tls.insert(tls.end(), {"--cert", dir_.File("server.pem"), "--key", dir_.File("server.key")});
    https_ = StartPythonServer("http", tls);
    ftp_ = StartPythonServer("ftp", {"--root", dir_.File("www")});
  }
  void TearDown() override { SetUpdateCAFile(""); }

  std::string Url(const test::ServerProcess& server, const std::string& scheme,
                  const std::string& path) {
    return server.Address(scheme) + path;
  }
  std::string HttpUrl(const std::string& path) { return Url(*http_, "http", path); }
  std::string HttpsUrl(const std::string& path) { return Url(*https_, "https", path); }
  std::string FtpUrl(const std::string& path) { return Url(*ftp_, "ftp", path); }
  // Base64 digests of the installer as served, the values a matching list must carry.
  std::string Sha1() { return FileSHA1Base64(dir_.File("www/setup.sh")); }
  std::string Sha256() { return FileSHA256Base64(dir_.File("www/setup.sh")); }

  // Every list address in these tests points at this one file, so publishing replaces what the
  // next check fetches.
  void Publish(const std::string& list) { test::WriteFile(dir_.File("www/velnor/updatemsi.xml"), list); }

  // Runs an interactive check of the list at the address; the entry the wizard would offer.
  IISDocUpdateInfoPtr Check(const std::string& listURL) {
    context_->updateURL = listURL;
    // Wizards and errors are cleared first, so each check's results are read on their own.
    // Check(true) is the interactive check. The loop runs the posted tasks on this thread until
    // Busy turns false. A refused list or no offer returns nullptr.
    ui_->wizards.clear();
    ui_->errors.clear();
    TVelnorUpdate update(context_, loop_, ui_);
    update.SetInstallationLanguage("cs");
    update.Check(true);
    EXPECT_TRUE(loop_->RunUntil([&] { return !update.Busy(); }));
    return ui_->wizards.empty() ? nullptr : ui_->wizards.front();
  }

  // The entry of a list text as a check that got it over the given channel would offer it.
  IISDocUpdateInfoPtr Offered(const std::string& text, bool overTls = false) {
    // Skips any fetch: parses the text directly and sets the channel flag a real fetch would set.
    TISDocUpdateList list(context_, text, "cs");
    list.SetFetchedOverTls(overTls);
    return list.GetUpdate();
  }

  std::unique_ptr<TISDocUpdateInstall> Install(const IISDocUpdateInfoPtr& update) {
    // Downloads into Setup under the test folder and runs the loop until the install reports
    // Finished. The caller then reads Action, Failed and FinishText, and calls Finish, which
    // carries out the action: opening a page or folder, or closing the window and starting the
    // installer.
    auto install = std::make_unique<TISDocUpdateInstall>(context_, update, loop_, ui_);
    install->StartDownload(dir_.File("Setup"));
    EXPECT_TRUE(loop_->RunUntil([&] { return install->Finished(); }));
    return install;
  }

  bool InstallerStarted() {
    // Polls up to 100 times at 50 ms, about five seconds, because the installer may start only
    // after Finish returns.
    for (int i = 0; i < 100 && !CFXFileUtils::FileExists(dir_.File("started")); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return CFXFileUtils::FileExists(dir_.File("started"));
  }

  bool Fetched(const std::string& path) {
    // Both the plain and the TLS server write to http.log, so a request over either channel
    // counts.
    return test::ReadFile(dir_.File("http.log")).find("GET " + path) != std::string::npos;
  }

  test::TempDir dir_;
  std::unique_ptr<test::TestPublisher> publisher_;
  std::unique_ptr<test::ServerProcess> http_, https_, ftp_;
  std::shared_ptr<TestUpdateContext> context_ = std::make_shared<TestUpdateContext>();
  std::shared_ptr<TestLoop> loop_ = std::make_shared<TestLoop>();
  std::shared_ptr<RecordingUI> ui_ = std::make_shared<RecordingUI>();
  std::string installer_;
};

TEST_F(UpdateTrust, PlainListInformsButFetchesAndStartsNothing) {
  // Anyone on a plain path could serve a list and an installer that agree with each other.
  Publish(List(HttpUrl("/setup.sh"), Sha1(), Sha256()));
  // A plain list over HTTP or FTP still announces the version with trust None. The install does
  // not fail; its action is opening the download page, and the text names that page. Finish opens
  // only that address and asks for no close. The installer is never requested from the server and
  // never run.
  for (const std::string& listURL : {HttpUrl("/velnor/updatemsi.xml"), FtpUrl("/velnor/updatemsi.xml")}) {
    SCOPED_TRACE(listURL);
    ui_->opened.clear();
    IISDocUpdateInfoPtr update = Check(listURL);
    ASSERT_NE(update, nullptr) << "the new version is still announced";
    EXPECT_EQ(update->GetListTrust(), TUpdateListTrust::None);

    auto install = Install(update);
    EXPECT_FALSE(install->Failed());
    EXPECT_EQ(install->Action(), TInstallAction::OpenDownloadPage);
    EXPECT_NE(install->FinishText().find("není podepsán vydavatelem programu"), std::string::npos)
        << install->FinishText();
    EXPECT_NE(install->FinishText().find(DownloadPageURL()), std::string::npos);
    ASSERT_TRUE(install->Finish());
    EXPECT_EQ(ui_->opened, std::vector<std::string>{"https://update.velnor.cz/velnor/"});
    EXPECT_EQ(ui_->closeRequests, 0);
    EXPECT_FALSE(Fetched("/setup.sh")) << "nothing named by the list is downloaded";
    EXPECT_FALSE(CFXFileUtils::FileExists(dir_.File("started")));
  }
}

TEST_F(UpdateTrust, SignedListRunsItsInstallerWhateverTheTransport) {
  struct Case {
    std::string list, installer;
  };
  // A signed list leads to RunInstaller whatever the channels are, even when an HTTP list names an
  // FTP installer or the reverse. The started file and the close count are reset each pass; Finish
  // asks once to close the main window and then the script runs.
  for (const Case& c : {Case{HttpUrl("/velnor/updatemsi.xml"), FtpUrl("/setup.sh")},
                        Case{FtpUrl("/velnor/updatemsi.xml"), HttpUrl("/setup.sh")}}) {
    SCOPED_TRACE(c.list + " -> " + c.installer);
    CFXFileUtils::DeleteIfExists(dir_.File("started"));
    ui_->closeRequests = 0;
    // SHA-1 alone, as the lists already published give it: the signature vouches for it.
    Publish(test::SignedUpdateList(List(c.installer, Sha1())));
    IISDocUpdateInfoPtr update = Check(c.list);
    ASSERT_NE(update, nullptr);
    EXPECT_EQ(update->GetListTrust(), TUpdateListTrust::Signed);
    auto install = Install(update);
    ASSERT_FALSE(install->Failed()) << install->FinishText();
    EXPECT_EQ(install->Action(), TInstallAction::RunInstaller);
    ASSERT_TRUE(install->Finish());
    EXPECT_EQ(ui_->closeRequests, 1);
    EXPECT_TRUE(InstallerStarted());
  }
}

TEST_F(UpdateTrust, SignedListThatDoesNotHoldIsRefused) {
  const std::string listURL = HttpUrl("/velnor/updatemsi.xml");
  const std::string good = test::SignedUpdateList(List(HttpUrl("/setup.sh"), Sha1()));
  const std::string refusal =
      "Aktualizace|Při komunikaci došlo k chybě:\nPodpis seznamu aktualizací neodpovídá klíči "
      "vydavatele programu: seznam byl po podepsání změněn nebo jej nepodepsal vydavatel. Seznam "
      "byl odmítnut.";
  struct Case {
    const char* name;
    std::function<void()> spoil;
  };
  // Each case must give no offer and exactly the one refusal message: a path changed after
  // signing, a DOCTYPE that would add a default attribute, or a pinned certificate replaced by a
  // new self-signed one. Cases run in order and are not undone, so the https check below runs with
  // the replaced certificate.
  const Case cases[] = {
      {"changed after signing",
       [&] { Publish(testpki::ReplaceOnce(good, "/setup.sh<", "/other.sh<")); }},
      {"a default smuggled in through a document type",
       [&] {
         Publish(testpki::ReplaceOnce(
             good, "<updates>",
             "<!DOCTYPE updates [<!ATTLIST source sha256 CDATA \"x\">]>\n<updates>"));
       }},
      {"signed with another key",
       [&] {
         Publish(good);
         test::MakeTestCertificate(publisher_->Dir() + "/update-publisher.pem", dir_.File("other.key"));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.spoil();
    EXPECT_EQ(Check(listURL), nullptr);
    EXPECT_EQ(ui_->errors, std::vector<std::string>{refusal});
  }
  // Over https the channel would do, but a signature that fails still means tampering.
  EXPECT_EQ(Check(HttpsUrl("/velnor/updatemsi.xml")), nullptr);
  // Check clears errors first, so a size of one counts only the refusal from the https check.
  EXPECT_EQ(ui_->errors.size(), 1u);
}

// Without a pinned publisher key the channel is what vouches for the list.
TEST_F(UpdateTrust, ListOverHttpsNamesOnlyHttpsInstallers) {
  // With no pinned certificate, an HTTPS list gets Tls trust. An installer on http or ftp then
  // fails with a text naming its address, Finish returns false, and the installer is never
  // requested. The same list naming an https installer runs it.
  CFXFileUtils::DeleteIfExists(publisher_->Dir() + "/update-publisher.pem");
  const std::string listURL = HttpsUrl("/velnor/updatemsi.xml");
  for (const std::string& installer : {HttpUrl("/setup.sh"), FtpUrl("/setup.sh")}) {
    SCOPED_TRACE(installer);
    Publish(List(installer, Sha1()));
    IISDocUpdateInfoPtr update = Check(listURL);
    ASSERT_NE(update, nullptr);
    EXPECT_EQ(update->GetListTrust(), TUpdateListTrust::Tls);
    auto install = Install(update);
    EXPECT_TRUE(install->Failed());
    EXPECT_EQ(install->FinishText(),
              "Seznam aktualizací přišel zabezpečeným spojením, ale instalační soubor má být stažen "
              "nezabezpečeně (" + installer + "). Takový soubor nebude stažen ani spuštěn.");
    EXPECT_FALSE(install->Finish());
  }
  EXPECT_FALSE(Fetched("/setup.sh"));

  Publish(List(HttpsUrl("/setup.sh"), Sha1()));
  auto install = Install(Check(listURL));
  ASSERT_FALSE(install->Failed()) << install->FinishText();
  ASSERT_TRUE(install->Finish());
  EXPECT_TRUE(InstallerStarted());
}

TEST_F(UpdateTrust, Sha256DecidesWhenTheListGivesIt) {
  struct Case {
    std::string sha1, sha256;
    bool accepted;
  };
  // wrong256 is the digest of a different file. When sha256 is given it alone decides: a correct
  // SHA-1 with a wrong SHA-256 fails, and a bad SHA-1 with a correct SHA-256 passes. Without
  // sha256 the SHA-1 decides, and an empty one fails. GetSHA256 echoes the attribute. Finish is
  // called only for rejected cases, so nothing starts.
  const std::string wrong256 = FileSHA256Base64(dir_.File("http.log"));
  for (const Case& c : {Case{Sha1(), wrong256, false}, Case{"x", Sha256(), true},
                        Case{Sha1(), "", true}, Case{"", "", false}}) {
    SCOPED_TRACE(c.sha1 + " / " + c.sha256);
    IISDocUpdateInfoPtr update =
        Offered(test::SignedUpdateList(List(HttpUrl("/setup.sh"), c.sha1, c.sha256)));
    EXPECT_EQ(update->GetSHA256(), c.sha256);
    auto install = Install(update);
    EXPECT_EQ(install->Failed(), !c.accepted);
    if (!c.accepted) {
      EXPECT_EQ(install->FinishText(), "Nesouhlasí kontrolní součet aktualizace");
      EXPECT_FALSE(install->Finish());
    }
  }
  EXPECT_EQ(ui_->closeRequests, 0);
  EXPECT_FALSE(CFXFileUtils::FileExists(dir_.File("started")));
}

TEST_F(UpdateTrust, PackagedInstallationStartsNoDownloadedProgram) {
  // With a deb installation, a plain script is kept as SaveOnly and Finish opens the download
  // folder. A .deb is handed on with an apt install command quoting its full path, and Finish
  // opens the file itself.
  publisher_->SetPackaged("deb");
  test::WriteFile(dir_.File("www/velnor_2.0.40_all.deb"), "!<arch>\ndebian-binary\n");
  struct Case {
    std::string path;
    TInstallAction action;
    std::string opened;  // relative to the download folder; empty: the folder itself
  };
  for (const Case& c : {Case{"/setup.sh", TInstallAction::SaveOnly, ""},
                        Case{"/velnor_2.0.40_all.deb", TInstallAction::HandToPackageManager,
                             "velnor_2.0.40_all.deb"}}) {
    SCOPED_TRACE(c.path);
    ui_->opened.clear();
    const std::string sha1 = FileSHA1Base64(dir_.File("www" + c.path));
    auto install = Install(Offered(test::SignedUpdateList(List(HttpUrl(c.path), sha1))));
    ASSERT_FALSE(install->Failed()) << install->FinishText();
    EXPECT_EQ(install->Action(), c.action);
    const std::string folder = dir_.File("Setup");
    if (c.action == TInstallAction::HandToPackageManager)
      EXPECT_NE(install->FinishText().find("sudo apt install '" + folder + "/" + c.opened + "'"),
                std::string::npos)
          << install->FinishText();
    else
      EXPECT_NE(install->FinishText().find(folder), std::string::npos) << install->FinishText();
    ASSERT_TRUE(install->Finish());
    EXPECT_EQ(ui_->opened, std::vector<std::string>{c.opened.empty() ? folder : folder + "/" + c.opened});
    // stat must succeed, showing the download was kept, and S_IXUSR must be clear.
    struct stat st {};
    ASSERT_EQ(stat(install->InstallerPath().c_str(), &st), 0) << "the download is kept";
    EXPECT_EQ(st.st_mode & S_IXUSR, 0u) << "and not made executable";
  }
  EXPECT_EQ(ui_->closeRequests, 0);
  EXPECT_FALSE(CFXFileUtils::FileExists(dir_.File("started")));
}

TEST_F(UpdateTrust, ListTrustFollowsSignatureThenChannel) {
  // A signature that verifies against the pinned certificate gives Signed on any channel. While a
  // pin exists, an unsigned list stays None even over TLS. Once the pin is removed, the signed
  // list over plain is None and the plain list over TLS is Tls.
  const std::string plain = List(HttpUrl("/setup.sh"), Sha1());
  const std::string signedList = test::SignedUpdateList(plain);
  EXPECT_EQ(Offered(plain)->GetListTrust(), TUpdateListTrust::None);
  // With the publisher's key pinned https alone is not enough: a stripped signature must not
  // get around the pin.
  EXPECT_EQ(Offered(plain, true)->GetListTrust(), TUpdateListTrust::None);
  EXPECT_EQ(Offered(signedList)->GetListTrust(), TUpdateListTrust::Signed);
  EXPECT_EQ(Offered(signedList, true)->GetListTrust(), TUpdateListTrust::Signed);

  // Without an installed publisher certificate a signature proves nothing, and https decides.
  CFXFileUtils::DeleteIfExists(publisher_->Dir() + "/update-publisher.pem");
  EXPECT_EQ(Offered(signedList)->GetListTrust(), TUpdateListTrust::None);
  EXPECT_EQ(Offered(plain, true)->GetListTrust(), TUpdateListTrust::Tls);
}

// A signed list over https with its signature stripped: nothing is downloaded, the page is
// offered; the same list signed (control) downloads and starts its installer.
TEST_F(UpdateTrust, StrippedSignatureOverHttpsDownloadsNothing) {
  const std::string listURL = HttpsUrl("/velnor/updatemsi.xml");
  Publish(List(HttpsUrl("/setup.sh"), Sha1()));
  IISDocUpdateInfoPtr stripped = Check(listURL);
  ASSERT_NE(stripped, nullptr);
  EXPECT_EQ(stripped->GetListTrust(), TUpdateListTrust::None);
  auto refused = Install(stripped);
  EXPECT_EQ(refused->Action(), TInstallAction::OpenDownloadPage);
  // rfind from position 0 checks that the finish text starts with the unsigned-list message.
  EXPECT_EQ(refused->FinishText().rfind("Seznam aktualizací není podepsán vydavatelem programu, jehož certifikát", 0), 0u)
      << refused->FinishText();
  EXPECT_FALSE(Fetched("/setup.sh"));

  // The pinned certificate from SetUp is still in place, so the signature alone makes this list
  // run.
  Publish(test::SignedUpdateList(List(HttpsUrl("/setup.sh"), Sha1())));
  auto install = Install(Check(listURL));
  ASSERT_FALSE(install->Failed()) << install->FinishText();
  ASSERT_TRUE(install->Finish());
  EXPECT_TRUE(InstallerStarted());
}

// The publisher's script signs a list so that the pinned key accepts it, also over a list
// signed before; a list it signed and changed afterwards is refused.
TEST_F(UpdateTrust, SignScriptMakesListsThePinnedKeyAccepts) {
  // The script takes a key, a certificate, an input file and an output file; with no output it
  // signs the input in place, over the existing signature. The new certificate replaces the pinned
  // one, so it matches the key used. rfReplaceAll changes every version string, and the changed
  // file must verify as Invalid.
  const std::string script = std::string(VELNOR_SOURCE_DIR) + "/scripts/sign-update-list.sh";
  const std::string key = dir_.File("publisher.key"), cert = publisher_->Dir() + "/update-publisher.pem";
  test::MakeTestCertificate(cert, key);
  test::WriteFile(dir_.File("list.xml"), List(HttpUrl("/setup.sh"), Sha1()));
  ASSERT_EQ(test::RunAndWait({script, key, cert, dir_.File("list.xml"), dir_.File("signed.xml")}), 0);
  ASSERT_EQ(test::RunAndWait({script, key, cert, dir_.File("signed.xml")}), 0);  // signed again in place
  const std::string signedText = test::ReadFile(dir_.File("signed.xml"));
  EXPECT_EQ(Offered(signedText)->GetListTrust(), TUpdateListTrust::Signed);
  EXPECT_EQ(CheckListSignature(dir_.File("signed.xml")), TListSignature::Valid);
  test::WriteFile(dir_.File("changed.xml"), ReplaceText(signedText, "2.0.40", "2.0.41", rfReplaceAll));
  EXPECT_EQ(CheckListSignature(dir_.File("changed.xml")), TListSignature::Invalid);
}

TEST(UpdateTrustChannel, HttpsAddressesOnly) {
  // Scheme case and a leading space are accepted. A single slash, a longer scheme, a scheme later
  // in the text, and an empty string all fail.
  for (const char* url : {"https://h/a", "HTTPS://h/a", " https://h/a"}) EXPECT_TRUE(IsHttpsURL(url)) << url;
  for (const char* url : {"http://h/a", "ftp://h/a", "https:/h/a", "httpsx://h", "h/https://x", ""})
    EXPECT_FALSE(IsHttpsURL(url)) << url;
}

}  // namespace
}  // namespace velnor
