// The EU trusted lists in the window: a qualified signature turns the status bar green and
// the dialogs say where the trust came from; the refresh runs beside the open, never before it.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "TestPki.h"
#include "TrustedListScenario.h"
#include "app/UiTestSupport.h"
#include "app/fVelnor.h"
#include "settings/qt/fUpdateSettings.h"
#include "settings/qt/uQtFormStorage.h"
#include "settings/uTranslate.h"
#include "signature/qt/fSignatureShow.h"
#include "signature/uSignature.h"
#include "support/TestSupport.h"

namespace velnor::test {
namespace {

using testpki::TTestPki;
using testpki::TTrustedListScenario;

// The status-bar colours the window uses for a valid signature (green) and for an unverified
// identity (orange), compared exactly.
const QColor kGreen(75, 189, 24), kOrange(219, 116, 19);

// Accepts connections (the kernel does, through the backlog) and never answers.
class TSilentServer {
 public:
  // The zeroed address leaves port 0, so bind lets the kernel choose a free loopback port and
  // getsockname reads it back. Because nothing ever calls accept, clients connect through the
  // backlog of 8 and then wait forever for an answer.
  TSilentServer() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(fd_, 8);
    socklen_t len = sizeof addr;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
  }
  ~TSilentServer() { close(fd_); }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

std::string ValidInvoice() { return ReadFile(std::string(VELNOR_TEST_DATA_DIR) + "/invoice-5.3.isdoc"); }

class TrustedListUiTest : public WindowTest {
 protected:
  // The test PKI and the trusted-list scenario are built before the window base sets up the
  // application and settings; the settings then switch to English, turn CRL checks off and set the
  // proxy type to 0.
  void SetUp() override {
    TTestPki::Get();
    TTrustedListScenario::Get();
    WindowTest::SetUp();
    WriteSettings({{"Language", "en"}, {"CRLCheckEnabled", "FALSE"}, {"ProxyType", "0"}});
  }
  // The window goes before the trusted-list state is forgotten, so no window is still using it;
  // the language is put back to Czech for the tests that follow.
  void TearDown() override {
    form.reset();
    testpki::ForgetTrustedLists();
    UseLanguage("cs");
    WindowTest::TearDown();
    // The message after the stream is evaluated only when the check fails, so front() is reached
    // only when the list is not empty.
    EXPECT_TRUE(errors.empty()) << errors.front();
  }
  std::string Signed(const std::string& name, const testpki::TPkiIdentity& signer) {
    const std::string path = dir.File(name);
    WriteFile(path, TTestPki::Get().Sign(ValidInvoice(), signer));
    return path;
  }
  // Publishes the lists under "/ui" with no breakage, points the source at the list of lists with
  // the commission certificate as its anchor, and stores a refresh that must find 2 authorities.
  void PublishAndCache() {
    auto& s = TTrustedListScenario::Get();
    s.Publish("/ui", {});
    SetTrustedListTestSource(s.Url("/ui/lotl.xml"), {s.commission.CertPem()});
    ASSERT_EQ(RefreshAndStoreTrustedLists(s.Fetch())->Authorities(), 2);
    ResetTrustIndex();  // the window reads the cache as a new process would
  }
};

TEST_F(TrustedListUiTest, QualifiedSignatureIsGreenAndTheDialogNamesTheList) {
  PublishAndCache();
  NewForm();
  OpenAndWait(Signed("qualified.isdoc", TTrustedListScenario::Get().qcLeaf));
  ASSERT_EQ(form->Signatures()->Worst(false)->Status(), ssValid);
  EXPECT_EQ(form->StatusLabel(1)->palette().color(QPalette::Window), kGreen);
  EXPECT_FALSE(form->TrustedListRefreshRunning()) << "a fresh cache needs no refresh";

  bool seen = false;
  // A zero timer fires inside the event loop the dialog runs, after Trigger has opened it; the
  // Escape key then closes the dialog, so Trigger returns.
  QTimer::singleShot(0, form.get(), [&] {
    auto* dialog = form->findChild<TShowSignatureForm*>();
    ASSERT_NE(dialog, nullptr);
    seen = true;
    auto* trust = dialog->findChild<QLabel*>("lblTrustValue");
    auto* qc = dialog->findChild<QLabel*>("lblQcValue");
    ASSERT_TRUE(trust && qc);
    EXPECT_TRUE(trust->text().contains("trusted list CZ: Test Provider CZ")) << trust->text().toStdString();
    EXPECT_TRUE(qc->text().contains("electronic signatures")) << qc->text().toStdString();
    QTest::keyClick(dialog, Qt::Key_Escape);
  });
  Trigger("actShowSignature");
  // Proves the timer ran and the dialog existed; a failed assertion inside the lambda only leaves
  // that lambda.
  EXPECT_TRUE(seen);

  // A signer whose provider was withdrawn in the list gives an unverified identity, orange, and a
  // status text that names the withdrawal.
  OpenAndWait(Signed("withdrawn.isdoc", TTrustedListScenario::Get().withdrawnLeaf));
  EXPECT_EQ(form->Signatures()->Worst(false)->Status(), ssIdentityUnverified);
  EXPECT_EQ(form->StatusLabel(1)->palette().color(QPalette::Window), kOrange);
  EXPECT_TRUE(form->StatusLabel(2)->text().contains("withdrawn"));
}

TEST_F(TrustedListUiTest, OpeningNeverWaitsForTheRefresh) {
  TSilentServer silent;
  // The source is the silent server, so with no cache the refresh starts and then never gets an
  // answer.
  SetTrustedListTestSource(silent.Url("/lotl.xml"), {TTrustedListScenario::Get().commission.CertPem()});
  NewForm();
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->TrustedListRefreshRunning(); }, 10000))
      << "no cache: a refresh starts at once";
  // This signer comes from the test PKI rather than from the lists, so the open can end valid
  // without any refresh result.
  OpenAndWait(Signed("trusted.isdoc", TTestPki::Get().leaf));
  EXPECT_EQ(form->Signatures()->Worst(false)->Status(), ssValid);
  EXPECT_TRUE(form->TrustedListRefreshRunning()) << "the server has not answered, yet the document is open";
  // Destroying the window ends the hanging transfer; the server object goes only after, at the end
  // of the scope.
  form.reset();  // stops the transfer instead of waiting for the server
}

TEST_F(TrustedListUiTest, SettingsPageShowsTheStateAndRefreshesOnRequest) {
  PublishAndCache();
  NewForm();
  std::unique_ptr<TISDocUpdateSettingsDlg> dialog = form->NewSettingsDialog();
  dialog->show();
  // Page 4 is the advanced page that holds the trusted-list controls.
  dialog->SelectPage(4);  // advanced
  EXPECT_TRUE(dialog->chkTrustedListsEnabled->isChecked()) << "on by default";
  EXPECT_TRUE(dialog->lblTrustedListsState->text().contains("authorities: 2")) << dialog->lblTrustedListsState->text().toStdString();
  EXPECT_TRUE(dialog->btnTrustedListsRefresh->isVisible());

  // The Czech list breaks: after "refresh now" the page says so, and the old version stands in.
  TTrustedListScenario::Get().Publish("/ui", {testpki::TBrokenList::changedAfterSigning});
  // The spy is connected before the click, so the end of the refresh cannot be missed.
  QSignalSpy refreshed(form.get(), &TVelnorForm::trustedListsRefreshed);
  QTest::mouseClick(dialog->btnTrustedListsRefresh, Qt::LeftButton);
  // The refresh fetches again over the network; up to 30 seconds are allowed before the test
  // fails.
  ASSERT_TRUE(refreshed.wait(30000));
  EXPECT_TRUE(dialog->btnTrustedListsRefresh->isEnabled());
  EXPECT_TRUE(dialog->lblTrustedListsState->text().contains("The signature of the list is invalid"))
      << dialog->lblTrustedListsState->text().toStdString();

  // Unchecking and accepting are not enough on their own: the setting changes only when the window
  // takes it from the dialog.
  dialog->chkTrustedListsEnabled->setChecked(false);
  dialog->accept();
  form->TakeSettings(*dialog);
  EXPECT_FALSE(TrustedListsEnabled());
}

}  // namespace
}  // namespace velnor::test
