/*
 * Implements the update machinery: a snapshot of the update settings, worker threads that fetch
 * the update list or an installer, installer digest checks, the install step the wizard drives,
 * loading the change history, and the controller owned by the main window. Each worker derives
 * from TISDocUpdateThread, whose Execute runs DoExecute on a std::thread and posts the error and
 * end callbacks to the main thread through the dispatcher. A weak copy of the alive_ token drops
 * any posted task whose object is already gone. TVelnorUpdate starts a TISDocUpdateCheck and, in
 * CheckEnded, hands a newer entry to the UI's wizard. TISDocUpdateInstall runs a
 * TISDocUpdateDownload and checks the installer's digest when the download ends, and again in
 * Finish before acting on it.
 */
#include "update/uUpdate.h"

#include <openssl/evp.h>

#include <cassert>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "core/XmlService.h"
#include "core/uXMLUtils.h"
#include "settings/uFunc.h"
#include "settings/uUserFiles.h"
#include "settings/uTranslate.h"

namespace velnor {

namespace fs = std::filesystem;

namespace {

// Holds plain copies of every value the context interface exposes. Its setters change only this
// copy, never the context it was made from.
class TUpdateSettingsCopy : public IISDocUpdateContext {
 public:
  // Reads each getter once, on the calling thread; after that, a worker reads only these members.
  explicit TUpdateSettingsCopy(IISDocUpdateContext& c)
      : version_(c.GetVersion()),
        updateURL_(c.GetUpdateURL()),
        proxyType_(c.GetProxyType()),
        proxyHost_(c.GetProxyHost()),
        proxyPort_(c.GetProxyPort()),
        proxyUser_(c.GetProxyUser()),
        proxyPassword_(c.GetProxyPassword()),
        ftpPassive_(c.GetFTPPassiveMode()),
        testMode_(c.GetTestMode()) {}
  std::string GetVersion() override { return version_; }
  std::string GetUpdateURL() override { return updateURL_; }
  int GetProxyType() override { return proxyType_; }
  std::string GetProxyHost() override { return proxyHost_; }
  std::string GetProxyPort() override { return proxyPort_; }
  std::string GetProxyUser() override { return proxyUser_; }
  std::string GetProxyPassword() override { return proxyPassword_; }
  bool GetFTPPassiveMode() override { return ftpPassive_; }
  std::string GetTestMode() override { return testMode_; }
  void SetUpdateURL(const std::string& v) override { updateURL_ = v; }
  void SetProxyType(int v) override { proxyType_ = v; }
  void SetProxyHost(const std::string& v) override { proxyHost_ = v; }
  void SetProxyPort(const std::string& v) override { proxyPort_ = v; }
  void SetProxyUser(const std::string& v) override { proxyUser_ = v; }
  void SetProxyPassword(const std::string& v) override { proxyPassword_ = v; }
  void SetFTPPassiveMode(bool v) override { ftpPassive_ = v; }
  void SetTestMode(const std::string& v) override { testMode_ = v; }

 private:
  std::string version_, updateURL_;
  int proxyType_;
  std::string proxyHost_, proxyPort_, proxyUser_, proxyPassword_;
  bool ftpPassive_;
  std::string testMode_;
};

}  // namespace

// Returns a shared copy, so the caller's context can change afterwards without affecting a worker
// that holds the snapshot.
IISDocUpdateContextPtr SnapshotUpdateContext(IISDocUpdateContext& context) {
  return std::make_shared<TUpdateSettingsCopy>(context);
}

// Example: an empty stored version gives the install path; a stored version that CompareVersions
// ranks below kProgramVersion gives the upgrade path; an equal or newer one gives "", meaning no
// notification.
std::string StartupNotificationPath(const std::string& installedVersion) {
  if (installedVersion.empty()) return kInstallNotificationPath;
  if (CompareVersions(installedVersion, kProgramVersion) < 0) return kUpgradeNotificationPath;
  return "";
}

// ---------------------------------------------------------------------------------------
// TISDocUpdateThread

TISDocUpdateThread::TISDocUpdateThread(IISDocUpdateContextPtr context,
                                       IMainThreadDispatcherPtr dispatcher)
    : context_(std::move(context)), dispatcher_(std::move(dispatcher)) {
  assert(context_ && "update thread needs a context");
  assert(dispatcher_ && "update thread needs a dispatcher");
}

// Derived destructors have already joined by the time this runs; this second StopAndJoin finds the
// thread no longer joinable and returns.
TISDocUpdateThread::~TISDocUpdateThread() {
  StopAndJoin();
}

void TISDocUpdateThread::Start() {
  // Assigning to a joinable std::thread calls std::terminate, so each object may be started at
  // most once.
  assert(!thread_.joinable() && "update thread started twice");
  // The lambda captures this, so the object must outlive the thread; the destructors ensure that
  // by joining.
  thread_ = std::thread([this] { Execute(); });
}

void TISDocUpdateThread::WaitFor() {
  // The id test keeps a thread from joining itself, which std::thread rejects with a system_error.
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void TISDocUpdateThread::StopAndJoin() {
  // The flag is set before the join, so DoExecute and the transports' abort check see it and
  // return early.
  terminated_ = true;
  WaitFor();
}

void TISDocUpdateThread::PostToMain(std::function<void()> task) {
  // alive_ dies with this object, so lock() then fails and the queued task is dropped without
  // touching this.
  std::weak_ptr<int> alive = alive_;
  dispatcher_->Post([alive, task = std::move(task)] {
    if (alive.lock()) task();
  });
}

std::unique_ptr<TISDocUpdateTransport> TISDocUpdateThread::NewTransport() {
  auto transport = std::make_unique<TISDocUpdateTransport>(context_);
  // The abort check reads terminated_, so a Terminate from the main thread stops the transfer at
  // its next check.
  transport->SetAbortCheck([this] { return Terminated(); });
  return transport;
}

void TISDocUpdateThread::Execute() {
  std::exception_ptr error;
  // Catching everything keeps exceptions from leaving the thread function, where one would call
  // std::terminate.
  try {
    if (!terminated_) DoExecute();
  } catch (...) {
    error = std::current_exception();
  }
  // The error task is posted before the end task; CheckEnded and DownloadEnded read the failed
  // flags that the error callbacks set.
  if (error) {
    PostToMain([this, error] {
      // A copy: the handler may free this thread object.
      ErrorCallback callback = onError_;
      if (!callback) return;
      try {
        // Rethrowing sorts the stored exception: std::exception types pass as they are, and
        // anything else becomes a runtime_error.
        std::rethrow_exception(error);
      } catch (const std::exception& e) {
        callback(*this, e);
      } catch (...) {
        callback(*this, std::runtime_error("unknown error"));
      }
    });
  }
  // Set before the end task is queued, so Finished() can be true while the end callback is still
  // waiting.
  finished_ = true;
  PostToMain([this] {
    // Copied for the same reason as the error callback: CheckEnded resets check_, which destroys
    // this object during the call.
    EndCallback callback = onTerminate_;
    if (callback) callback(*this);
  });
}

// ---------------------------------------------------------------------------------------
// TISDocUpdateCheck

TISDocUpdateCheck::TISDocUpdateCheck(IISDocUpdateContextPtr context,
                                     IMainThreadDispatcherPtr dispatcher,
                                     std::string installLanguage)
    : TISDocUpdateThread(std::move(context), std::move(dispatcher)),
      installLanguage_(std::move(installLanguage)) {}

TISDocUpdateCheck::~TISDocUpdateCheck() {
  StopAndJoin();
}

// Gets the list text from the local test file or from the network (capped at kUpdateListMaxBytes),
// parses it, refuses an invalid signature, and keeps the entry only if it is newer.
void TISDocUpdateCheck::DoExecute() {
  const std::string testMode = context_->GetTestMode();
  std::string text;
  const bool local = CFXTestMode::HasSwitch(testMode, CFXTestMode::LocalUpdateList);
  if (local) {
    text = CFXTestMode::ReadLocalUpdateList();
  } else {
    auto transport = NewTransport();
    transport->SetMaxSize(kUpdateListMaxBytes);
    transport->Get(context_->GetUpdateURL());
    // On termination the method returns with result_ still null; Execute still posts the end
    // callback.
    if (Terminated()) return;
    // When the transport holds no data, text stays empty and the empty text is parsed.
    if (const std::string* data = transport->GetData()) text = *data;
  }
  TISDocUpdateList list(context_, text, installLanguage_);
  // Only an Invalid signature is refused here; any other signature state goes on to the entry
  // choice.
  if (list.Signature() == TListSignature::Invalid)
    throw EISDocUpdate(Translate("Podpis seznamu aktualizací neodpovídá klíči vydavatele programu: "
                                 "seznam byl po podepsání změněn nebo jej nepodepsal vydavatel. "
                                 "Seznam byl odmítnut."));
  // TLS is credited only for a network fetch from an https URL; a local test list never counts.
  list.SetFetchedOverTls(!local && IsHttpsURL(context_->GetUpdateURL()));
  IISDocUpdateInfoPtr update = list.GetUpdate();
  if (!update) return;
  // A result below 1 means the entry is equal or older. Example: entry "2.3" against a running
  // "2.3" compares 0 and is dropped, unless TestLevelUpdates is set.
  if (!CFXTestMode::HasSwitch(testMode, CFXTestMode::TestLevelUpdates) &&
      CompareVersions(update->GetVersion(), context_->GetVersion()) < 1)
    return;
  // Written only here, on the worker; the main thread reads it through Result once the end
  // callback runs.
  result_ = update;
}

// Runs on the caller's thread rather than the worker, yet the transport still stops once
// Terminated is true.
void TISDocUpdateCheck::Notify(const std::string& url) {
  try {
    auto transport = NewTransport();
    transport->SetTimeout(kNotificationTimeoutMs);
    transport->SetMaxSize(kUpdateListMaxBytes);
    transport->Get(url);
  } catch (...) {
    // The server learns nothing this time; the user is not bothered.
  }
}

// ---------------------------------------------------------------------------------------
// TISDocUpdateDownload

TISDocUpdateDownload::TISDocUpdateDownload(IISDocUpdateContextPtr context,
                                           IMainThreadDispatcherPtr dispatcher)
    : TISDocUpdateThread(std::move(context), std::move(dispatcher)) {}

TISDocUpdateDownload::~TISDocUpdateDownload() {
  StopAndJoin();
}

std::string TISDocUpdateDownload::DefaultTargetDir() {
  // Never beside the program: a package manager owns that folder, and a user may not write it.
  const std::string cache = UserCacheFolder();
  // Example: a cache folder "/home/u/.cache/Velnor" gives "/home/u/.cache/Velnor/Setup/"; the
  // trailing slash lets TargetFileName append the name directly.
  const std::string folder = cache.empty() ? cache : cache + "/Setup";
  return MakeUserFolder(folder) ? folder + "/" : "";
}

std::string TISDocUpdateDownload::FileNameOfURL(const std::string& url) {
  std::vector<std::string> groups;
  std::string name;
  // Takes the text after the last slash. The greedy group keeps trailing spaces, which the loop
  // below trims. Example: ".../a/setup.run " gives "setup.run", and ".../f.run?x=1" gives
  // "f.run?x=1". A URL ending in "/" does not match, leaves the name empty and raises.
  if (RegexMatch("/\\s*([^/]+)\\s*$", url, groups)) name = groups[1];
  while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back()))) name.pop_back();
  // The name becomes a file beside the program and part of the installer's command line.
  bool usable = !name.empty() && name != "." && name != "..";
  // One bad byte rejects the whole name; bytes 0x80 and above pass, so UTF-8 names are kept.
  for (unsigned char c : name)
    if (c < 0x20 || c == '"' || c == '\\') usable = false;
  if (!usable) throw EISDocUpdate(FormatText(Translate("URL neobsahuje název souboru: %s"), {url}));
  return name;
}

std::string TISDocUpdateDownload::TargetFileName() const {
  std::string name = FileNameOfURL(sourceURL_);
  // With an empty folder the bare name is returned, relative to the working directory. Example:
  // "/tmp/dl" and "/tmp/dl/" both give "/tmp/dl/x.run".
  if (targetDir_.empty()) return name;
  return targetDir_.back() == '/' ? targetDir_ + name : targetDir_ + "/" + name;
}

void TISDocUpdateDownload::DoExecute() {
  // A URL without a file name raises here, through FileNameOfURL, before any transfer; Execute
  // reports it as the error.
  const std::string target = TargetFileName();
  auto transport = NewTransport();
  transport->SetProgress([this](std::int64_t total) {
    lastProgress_ = total;
    // One queued report at a time; it shows the newest total when it runs.
    if (progressQueued_.exchange(true)) return;
    PostToMain([this] {
      // Cleared before lastProgress_ is read, so a report arriving during the callback queues a
      // fresh task instead of being lost.
      progressQueued_ = false;
      if (onProgress_) onProgress_(lastProgress_);
    });
  });
  // Written as it arrives: an installer is never held in memory, and a partial or refused
  // one is not left behind.
  const std::int64_t limit = declaredSize_ > 0 ? declaredSize_ : kInstallerFallbackMaxBytes;
  // Example: a declared size of 5000000 caps the transfer at that many bytes; a size of 0 or less
  // uses kInstallerFallbackMaxBytes.
  transport->SetMaxSize(limit);
  transport->SetTargetFile(target);
  try {
    transport->Get(sourceURL_);
  } catch (const EISDocUpdateTooLarge&) {
    // The partial file is removed, and the error is reworded to name the limit that was exceeded.
    CFXFileUtils::DeleteIfExists(target);
    throw EISDocUpdate(FormatText(
        Translate("Stahovaný instalační soubor je větší než velikost %s bajtů uvedená v seznamu aktualizací."),
        {std::to_string(limit)}));
  } catch (...) {
    // Any other failure also removes the file, then rethrows so that Execute reports it.
    CFXFileUtils::DeleteIfExists(target);
    throw;
  }
  // A terminated transfer can return normally; the file is deleted then too, so a cancelled
  // download leaves nothing behind.
  if (Terminated()) CFXFileUtils::DeleteIfExists(target);
}

// ---------------------------------------------------------------------------------------
// Digest

namespace {

// Streams the file in 64 KiB blocks through an EVP digest and Base64-encodes the result. Any
// failure to open, hash or read gives "", which DigestIs treats as a mismatch.
std::string FileDigestBase64(const std::string& fileName, const EVP_MD* algorithm) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) return "";
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), algorithm, nullptr) != 1) return "";
  std::vector<char> buffer(1 << 16);
  // The last read sets failbit at end of file, but gcount still holds the final partial block, so
  // that block is hashed before the loop ends.
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    std::streamsize n = in.gcount();
    if (n > 0 && EVP_DigestUpdate(ctx.get(), buffer.data(), static_cast<size_t>(n)) != 1) return "";
  }
  // bad() separates a real read error from the eof and fail bits expected at the end.
  if (in.bad()) return "";
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1) return "";
  // Base64 needs 4 characters for every 3 bytes, rounded up, plus the terminator EVP_EncodeBlock
  // writes. SHA-1's 20 bytes give 28 characters and SHA-256's 32 bytes give 44.
  unsigned char encoded[4 * ((EVP_MAX_MD_SIZE + 2) / 3) + 1];
  int written = EVP_EncodeBlock(encoded, digest, static_cast<int>(length));
  return std::string(reinterpret_cast<char*>(encoded), static_cast<size_t>(written));
}

bool DigestIs(const std::string& actual, const std::string& expected) {
  // An empty actual value never matches, even an empty expected one, so an unreadable file or an
  // entry without a digest fails.
  return !actual.empty() && actual == expected;
}

}  // namespace

std::string FileSHA1Base64(const std::string& fileName) {
  return FileDigestBase64(fileName, EVP_sha1());
}

std::string FileSHA256Base64(const std::string& fileName) {
  return FileDigestBase64(fileName, EVP_sha256());
}

bool CheckInstallerDigest(const std::string& fileName, const std::string& expectedSHA1) {
  return DigestIs(FileSHA1Base64(fileName), expectedSHA1);
}

bool CheckInstallerDigests(const std::string& fileName, const std::string& expectedSHA256,
                           const std::string& expectedSHA1) {
  // A non-empty SHA-256 decides on its own; a mismatch does not fall back to SHA-1.
  if (!expectedSHA256.empty()) return DigestIs(FileSHA256Base64(fileName), expectedSHA256);
  return CheckInstallerDigest(fileName, expectedSHA1);
}

// ---------------------------------------------------------------------------------------
// TISDocUpdateInstall

TISDocUpdateInstall::TISDocUpdateInstall(IISDocUpdateContextPtr context, IISDocUpdateInfoPtr update,
                                         IMainThreadDispatcherPtr dispatcher, IISDocUpdateUIPtr ui)
    : context_(std::move(context)),
      update_(std::move(update)),
      dispatcher_(std::move(dispatcher)),
      ui_(std::move(ui)) {
  assert(context_ && update_ && "the update wizard needs a context and an entry");
}

TISDocUpdateInstall::~TISDocUpdateInstall() = default;

namespace {

// Only the text side is lowercased, so tail must be given in lower case. Example: "pkg.DEB" ends
// with ".deb".
bool EndsWithNoCase(const std::string& text, const std::string& tail) {
  if (text.size() < tail.size()) return false;
  for (size_t i = 0; i < tail.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[text.size() - tail.size() + i])) != tail[i])
      return false;
  return true;
}

// The path as one word of a POSIX shell, for a command the user types.
std::string ShellWord(const std::string& path) {
  std::string word = "'";
  // Each single quote becomes '\'' (close, escaped quote, reopen). Example: it's becomes
  // 'it'\''s'.
  for (char c : path) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return word + "'";
}

}  // namespace

void TISDocUpdateInstall::EndWithoutDownload(const std::string& error) {
  // download_ is never created on this path, so Running stays false while Finished is true, and
  // Finish can act on OpenDownloadPage.
  finished_ = true;
  failed_ = !error.empty();
  errorText_ = error;
  // Reported from the loop, as a download's end is: the caller is still setting up.
  std::weak_ptr<int> alive = alive_;
  // Posted rather than called directly; alive_ drops the task if this object is destroyed first.
  dispatcher_->Post([this, alive] {
    if (alive.lock() && onFinished_) onFinished_();
  });
}

void TISDocUpdateInstall::StartDownload(const std::string& targetDir) {
  // Resets every outcome field, so a failed or cancelled download can be started again.
  failed_ = cancelled_ = finished_ = false;
  errorText_.clear();
  received_ = 0;
  installerPath_.clear();
  const std::string url = update_->GetURL();
  // Trust is decided before any network use: None ends at once with the download page and no
  // error, Tls requires an https installer URL, and Signed goes on.
  switch (update_->GetListTrust()) {
    case TUpdateListTrust::None:
      action_ = TInstallAction::OpenDownloadPage;
      EndWithoutDownload("");
      return;
    case TUpdateListTrust::Tls:
      // The digest is only as good as the channel: code comes over https too.
      if (!IsHttpsURL(url)) {
        EndWithoutDownload(FormatText(
            Translate("Seznam aktualizací přišel zabezpečeným spojením, ale instalační soubor má "
                      "být stažen nezabezpečeně (%s). Takový soubor nebude stažen ani spuštěn."),
            {url}));
        return;
      }
      break;
    case TUpdateListTrust::Signed:
      break;
  }
  const std::string packageFormat = InstalledPackageFormat();
  // An empty format means no package manager installed the program, so the installer runs. A deb
  // installation with a .deb file goes to the package installer; any other pairing is only saved.
  // FileNameOfURL can raise here, out of StartDownload.
  if (packageFormat.empty())
    action_ = TInstallAction::RunInstaller;
  else if (packageFormat == "deb" && EndsWithNoCase(TISDocUpdateDownload::FileNameOfURL(url), ".deb"))
    action_ = TInstallAction::HandToPackageManager;
  else
    action_ = TInstallAction::SaveOnly;

  // The worker gets its own settings snapshot and shares the dispatcher.
  auto download = std::make_unique<TISDocUpdateDownload>(SnapshotUpdateContext(*context_), dispatcher_);
  download->SetSourceURL(update_->GetURL());
  download->SetDeclaredSize(update_->GetSize());
  if (targetDir.empty()) {
    download->SetTargetDir(TISDocUpdateDownload::DefaultTargetDir());
  } else {
    std::error_code ec;
    fs::create_directories(targetDir, ec);
    // When the folder cannot be created, the target folder is empty and the file lands in the
    // working directory.
    download->SetTargetDir(ec ? "" : targetDir);
  }
  // Recorded on the main thread before Start, so DigestMatches and Finish check the same path the
  // worker writes.
  installerPath_ = download->TargetFileName();
  download->SetOnProgress([this](std::int64_t total) {
    received_ = total;
    if (onProgress_) onProgress_();
  });
  // Only records the error; DownloadEnded, posted after it, decides the outcome.
  download->SetOnError([this](TISDocUpdateThread&, const std::exception& error) {
    failed_ = true;
    errorText_ = error.what();
  });
  download->SetOnTerminate([this](TISDocUpdateThread&) { DownloadEnded(); });
  download_ = std::move(download);
  // Started only after download_ holds it, so Running is already true while the worker runs.
  download_->Start();
}

void TISDocUpdateInstall::Cancel() {
  // Running is false before StartDownload, on the paths without a download, and after the end;
  // Cancel then does nothing.
  if (!Running()) return;
  cancelled_ = true;
  download_->Terminate();
}

void TISDocUpdateInstall::DownloadEnded() {
  // The end task is posted as Execute's last step, so this join waits only for the thread function
  // to return.
  download_->WaitFor();
  finished_ = true;
  // Only a download that neither failed nor was cancelled is checked; a mismatch turns it into a
  // failure with the checksum text.
  if (!failed_ && !cancelled_ && !DigestMatches()) {
    failed_ = true;
    errorText_ = Translate("Nesouhlasí kontrolní součet aktualizace");
  }
  if (onFinished_) onFinished_();
}

bool TISDocUpdateInstall::DigestMatches() const {
  return CheckInstallerDigests(installerPath_, update_->GetSHA256(), update_->GetSHA1());
}

// A cancel wins over a failure, and a failure wins over the action; the action texts then explain
// what Finish will do.
std::string TISDocUpdateInstall::FinishText() const {
  if (cancelled_) return Translate("Aktualizace programu byla přerušena");
  if (failed_) return errorText_;
  switch (action_) {
    case TInstallAction::OpenDownloadPage:
      return (PublisherCertificateInstalled()
                  ? Translate("Seznam aktualizací není podepsán vydavatelem programu, jehož certifikát je "
                              "nainstalován; bez tohoto podpisu nelze ověřit, že instalační soubor "
                              "pochází od vydavatele, ať seznam přišel jakýmkoli spojením. Nic nebude "
                              "staženo ani spuštěno.")
                  : Translate("Seznam aktualizací nepřišel zabezpečeným spojením (https) a není podepsán "
                              "vydavatelem programu, proto nelze ověřit, že instalační soubor pochází od "
                              "vydavatele. Nic nebude staženo ani spuštěno.")) +
             "\n\n" +
             FormatText(Translate("Po kliknutí na tlačítko Dokončit se otevře stránka, kde lze "
                                  "novou verzi stáhnout: %s"),
                        {DownloadPageURL()});
    case TInstallAction::HandToPackageManager:
      return Translate("Program je nainstalován z balíčku, proto stažený balíček nebude spuštěn "
                       "přímo. Po kliknutí na tlačítko Dokončit bude předán instalátoru balíčků "
                       "systému. Balíček lze nainstalovat také příkazem:") +
             "\n\nsudo apt install " + ShellWord(installerPath_);
    case TInstallAction::SaveOnly:
      return FormatText(Translate("Program je nainstalován z balíčku, proto stažený soubor nebude "
                                  "spuštěn. Soubor byl uložen do složky %s; po kliknutí na "
                                  "tlačítko Dokončit se tato složka otevře."),
                        {fs::path(installerPath_).parent_path().string()});
    case TInstallAction::RunInstaller:
      break;
  }
  return Translate("Po kliknutí na tlačítko Dokončit bude spuštěna instalace nové verze programu.");
}

bool TISDocUpdateInstall::Finish() {
  // Acts only after an end without failure or cancel; EndWithoutDownload with an empty error
  // counts as such an end.
  if (!finished_ || failed_ || cancelled_) return false;
  if (action_ == TInstallAction::OpenDownloadPage) {
    if (ui_) ui_->OpenWithDesktop(DownloadPageURL());
    return true;
  }
  // Checked again right before its use: the file may have changed since the download.
  if (!DigestMatches()) {
    failed_ = true;
    errorText_ = Translate("Nesouhlasí kontrolní součet aktualizace");
    return false;
  }
  if (action_ == TInstallAction::HandToPackageManager) {
    if (ui_) ui_->OpenWithDesktop(installerPath_);
    return true;
  }
  if (action_ == TInstallAction::SaveOnly) {
    if (ui_) ui_->OpenWithDesktop(fs::path(installerPath_).parent_path().string());
    return true;
  }
  std::error_code ec;
  // Adds the owner's execute bit. The error-code form keeps a failure here from throwing;
  // RunProgram's result decides instead.
  fs::permissions(installerPath_, fs::perms::owner_exec, fs::perm_options::add, ec);
  // The quoted command relies on FileNameOfURL having refused double quotes in the file name.
  if (!RunProgram("\"" + installerPath_ + "\"", false, false)) {
    failed_ = true;
    errorText_ = FormatText(Translate("Instalaci nelze spustit: %s"), {installerPath_});
    return false;
  }
  // The main window closes only after the installer has started.
  if (ui_) ui_->CloseMainWindow();
  return true;
}

// ---------------------------------------------------------------------------------------
// History

TVersionHistory LoadVersionHistory(const IISDocUpdateContextPtr& context,
                                   std::function<bool()> abortCheck) {
  assert(context && "the history needs a context");
  TVersionHistory history;
  // Replaces any partial lines with a fixed heading, the reason when there is one, and a one-space
  // line.
  auto fail = [&history](const std::string& message) {
    history.Failed = true;
    history.Lines.clear();
    history.Lines.push_back(Translate("Historii změn se nepodařilo stáhnout."));
    if (!message.empty())
      history.Lines.push_back(ReplaceText(message, "\r\r", "\r", rfReplaceAll | rfCaseSensitive));
    history.Lines.push_back(" ");
  };
  std::string fileName;
  try {
    // Taken inside the try, so a failure here also goes through fail; fileName then stays empty
    // and no deletion is tried.
    fileName = CFXFileUtils::NewTempFileName();
    if (CFXTestMode::HasSwitch(context->GetTestMode(), CFXTestMode::LocalUpdateList)) {
      CFXTestMode::CopyLocalUpdateList(fileName);
    } else {
      TISDocUpdateTransport transport(context);
      transport.SetMaxSize(kUpdateListMaxBytes);
      transport.SetTimeout(kHistoryTimeoutMs);
      // Without an abort check, the fetch runs until it completes or the history time limit
      // expires.
      if (abortCheck) transport.SetAbortCheck(abortCheck);
      transport.SetTargetFile(fileName);
      transport.Get(context->GetUpdateURL());
    }
    TISDocCustomUpdateList list(context);
    list.LoadFromFile(fileName, true);
    list.FillHistory(history.Lines);
  } catch (const std::exception& error) {
    fail(error.what());
  }
  // The temporary file is removed on both the success and the failure path.
  if (!fileName.empty()) CFXFileUtils::DeleteIfExists(fileName);
  return history;
}

// ---------------------------------------------------------------------------------------
// TVelnorUpdate

TVelnorUpdate::TVelnorUpdate(IISDocUpdateContextPtr context, IMainThreadDispatcherPtr dispatcher,
                             IISDocUpdateUIPtr ui)
    : context_(std::move(context)), dispatcher_(std::move(dispatcher)), ui_(std::move(ui)) {
  assert(context_ && "update controller needs a context");
  assert(dispatcher_ && "update controller needs a dispatcher");
  // The XML libraries are set up here, on the main thread, before any worker uses them.
  xml::InitXmlLibraries();
}

TVelnorUpdate::~TVelnorUpdate() {
  // Terminate comes before the reset, so the destructor's join waits only until the next network
  // event. The queued end task is then dropped through the worker's alive token.
  if (check_) check_->Terminate();
  check_.reset();
}

void TVelnorUpdate::Check(bool interactive) {
  // A request while busy is merged: it can upgrade the running check to interactive, and a
  // non-interactive call never downgrades one.
  if (busy_ && check_) {
    if (interactive) interactive_ = true;
    return;
  }
  busy_ = true;
  interactive_ = interactive;
  failed_ = false;
  try {
    std::string language = installLanguage_.empty() ? CFXLang::DefaultLanguage() : installLanguage_;
    check_ = std::make_unique<TISDocUpdateCheck>(SnapshotUpdateContext(*context_), dispatcher_, language);
    check_->SetOnError(
        [this](TISDocUpdateThread&, const std::exception& error) { CheckError(error); });
    check_->SetOnTerminate([this](TISDocUpdateThread&) { CheckEnded(); });
    check_->Start();
  } catch (...) {
    check_.reset();
    busy_ = false;
    failed_ = true;
  }
}

void TVelnorUpdate::CheckError(const std::exception& error) {
  // Only interactive checks show the error; failed_ then keeps CheckEnded from reporting anything.
  if (interactive_ && ui_)
    ui_->ShowError(Translate("Aktualizace"),
                   Translate("Při komunikaci došlo k chybě:") + "\n" + error.what());
  failed_ = true;
}

void TVelnorUpdate::CheckEnded() {
  // Read before the reset, because the reset destroys the worker along with its result.
  IISDocUpdateInfoPtr result = check_ ? check_->Result() : nullptr;
  check_.reset();  // the work has ended: this only joins
  // A failed check shows nothing more. A found entry opens the wizard even for an automatic check;
  // "no updates" is shown only for an interactive one.
  if (!failed_ && ui_) {
    if (result)
      ui_->ShowUpdateWizard(context_, result, storage_);
    else if (interactive_)
      ui_->ShowInformation(Translate("Aktualizace"),
                           Translate("Nejsou k dispozici žádné nové aktualizace"));
  }
  // Cleared only after the modal wizard returns. A Check arriving meanwhile still starts, because
  // check_ is already null.
  busy_ = false;
}

bool TVelnorUpdate::AutomaticCheckDue(bool autoUpdate, int updateMode, TDateTime lastCheck,
                                      TDateTime now) {
  // Example: autoUpdate true, mode 3 and 1.2 since lastCheck is due; exactly 1.0 is not; mode 2 is
  // never due.
  return autoUpdate && (updateMode == 1 || updateMode == 3) && now - lastCheck > 1.0;
}

}  // namespace velnor
