// The update controller: background checks for a newer version, the installer download with
// its digest check, notifications to the update server, and the hooks the user interface
// implements (message boxes, the update wizard, closing the program).
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "settings/iVelnor.h"
#include "settings/uDateTime.h"
#include "update/uUpdateList.h"
#include "update/uUpdateTransport.h"

namespace velnor {

// Runs work on the main (user-interface) thread. Post queues it and returns at once; Invoke
// waits until it has run. Workers only Post, so joining a worker never waits on the loop.
class IMainThreadDispatcher {
 public:
  virtual ~IMainThreadDispatcher() = default;
  virtual void Post(std::function<void()> task) = 0;
  virtual void Invoke(std::function<void()> task) = 0;
};
using IMainThreadDispatcherPtr = std::shared_ptr<IMainThreadDispatcher>;

// What the update machinery asks of the user interface; called on the main thread only.
class IISDocUpdateUI {
 public:
  virtual ~IISDocUpdateUI() = default;
  virtual void ShowError(const std::string& caption, const std::string& text) = 0;
  virtual void ShowInformation(const std::string& caption, const std::string& text) = 0;
  // Shows the update wizard for the entry modally.
  virtual void ShowUpdateWizard(const IISDocUpdateContextPtr& context,
                                const IISDocUpdateInfoPtr& update,
                                const FormStoragePtr& storage) = 0;
  // Ends the program the usual way (settings are saved on the way out).
  virtual void CloseMainWindow() = 0;
  // Hands a web address, a file or a folder to the desktop's program for it (the browser,
  // the package installer, the file manager); false when the desktop refused.
  virtual bool OpenWithDesktop(const std::string& target) = 0;
};
using IISDocUpdateUIPtr = std::shared_ptr<IISDocUpdateUI>;

// A copy of the context's settings as they are now. Workers get one, so a change made in the
// settings dialog while they run never meets them half-way.
IISDocUpdateContextPtr SnapshotUpdateContext(IISDocUpdateContext& context);

// The notification due at start-up for the stored installed version: installation when none
// is stored, upgrade when it is older than the running program, else none (empty).
std::string StartupNotificationPath(const std::string& installedVersion);

// Limit of a notification: they block the main thread, so a dead network must not hold it.
inline constexpr long kNotificationTimeoutMs = 3000;

// A worker thread of the update machinery. Its callbacks run on the main thread. Terminate
// asks the work to stop at the next network event; destroying the object terminates and
// joins the thread.
class TISDocUpdateThread {
 public:
  using ErrorCallback =
      std::function<void(TISDocUpdateThread& thread, const std::exception& error)>;
  using EndCallback = std::function<void(TISDocUpdateThread& thread)>;

  TISDocUpdateThread(IISDocUpdateContextPtr context, IMainThreadDispatcherPtr dispatcher);
  virtual ~TISDocUpdateThread();
  TISDocUpdateThread(const TISDocUpdateThread&) = delete;
  TISDocUpdateThread& operator=(const TISDocUpdateThread&) = delete;

  void SetOnError(ErrorCallback callback) { onError_ = std::move(callback); }
  void SetOnTerminate(EndCallback callback) { onTerminate_ = std::move(callback); }
  void Start();
  void Terminate() { terminated_ = true; }
  bool Terminated() const { return terminated_; }
  // Whether the work has ended (its end callback may still be queued).
  bool Finished() const { return finished_; }
  // Waits until the thread has ended; no-op when it never started or was joined.
  void WaitFor();

 protected:
  virtual void DoExecute() = 0;
  // Queues work on the main thread; it is dropped when this object is gone by then.
  void PostToMain(std::function<void()> task);
  // Derived destructors call this first so that the work never sees a half-destroyed object.
  void StopAndJoin();
  // A transport whose transfers stop once the thread is told to terminate.
  std::unique_ptr<TISDocUpdateTransport> NewTransport();

  IISDocUpdateContextPtr context_;
  IMainThreadDispatcherPtr dispatcher_;

 private:
  void Execute();

  ErrorCallback onError_;
  EndCallback onTerminate_;
  std::thread thread_;
  std::atomic<bool> terminated_{false};
  std::atomic<bool> finished_{false};
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

class TISDocUpdateCheck : public TISDocUpdateThread {
 public:
  TISDocUpdateCheck(IISDocUpdateContextPtr context, IMainThreadDispatcherPtr dispatcher,
                    std::string installLanguage = "");
  ~TISDocUpdateCheck() override;
  // The entry to offer, once the work has ended; null when there is nothing newer.
  IISDocUpdateInfoPtr Result() const { return result_; }
  // Sends one notification on the calling thread, within the notification time limit.
  // Never raises: a failed notification is not reported.
  void Notify(const std::string& url);

 protected:
  void DoExecute() override;

 private:
  std::string installLanguage_;
  IISDocUpdateInfoPtr result_;
};

class TISDocUpdateDownload : public TISDocUpdateThread {
 public:
  using ProgressCallback = std::function<void(std::int64_t total)>;

  TISDocUpdateDownload(IISDocUpdateContextPtr context, IMainThreadDispatcherPtr dispatcher);
  ~TISDocUpdateDownload() override;

  // The user's "Setup" folder ($XDG_CACHE_HOME/Velnor/Setup, by default ~/.cache/Velnor/Setup),
  // created when missing; empty when it cannot be made.
  static std::string DefaultTargetDir();
  // The last segment of the URL; raises EISDocUpdate when the URL names no file.
  static std::string FileNameOfURL(const std::string& url);

  void SetSourceURL(const std::string& url) { sourceURL_ = url; }
  const std::string& SourceURL() const { return sourceURL_; }
  void SetTargetDir(const std::string& dir) { targetDir_ = dir; }
  const std::string& TargetDir() const { return targetDir_; }
  // The target folder joined with the file name of the source URL.
  std::string TargetFileName() const;
  // Called on the main thread with the received byte total.
  void SetOnProgress(ProgressCallback callback) { onProgress_ = std::move(callback); }
  // The installer size the update list declares; a larger answer stops the download
  // (0: no declared size, the general installer limit applies).
  void SetDeclaredSize(std::int64_t bytes) { declaredSize_ = bytes; }
  std::int64_t LastProgress() const { return lastProgress_; }

 protected:
  void DoExecute() override;

 private:
  std::string sourceURL_;
  std::string targetDir_;
  std::int64_t declaredSize_ = 0;
  ProgressCallback onProgress_;
  std::atomic<std::int64_t> lastProgress_{0};
  std::atomic<bool> progressQueued_{false};
};

// The Base64 SHA-1 and SHA-256 digests of a file; empty when it cannot be read.
std::string FileSHA1Base64(const std::string& fileName);
std::string FileSHA256Base64(const std::string& fileName);
// Whether the file's digest equals the expected Base64 text exactly (letter case counts).
bool CheckInstallerDigest(const std::string& fileName, const std::string& expectedSHA1);
// The SHA-256 digest decides when the entry gives one, else the SHA-1 digest.
bool CheckInstallerDigests(const std::string& fileName, const std::string& expectedSHA256,
                           const std::string& expectedSHA1);

// What Finish does with a verified download.
enum class TInstallAction {
  RunInstaller,          // start it and close the program
  OpenDownloadPage,      // the list is not authenticated: nothing is fetched or started
  HandToPackageManager,  // a package of the installation's format: to the desktop's installer
  SaveOnly,              // installed by a package manager: the file is only kept and shown
};

// One download of an offered installer as the update wizard runs it: start, progress,
// cancel, the digest check at the end, and starting the verified installer.
class TISDocUpdateInstall {
 public:
  using ChangeCallback = std::function<void()>;

  TISDocUpdateInstall(IISDocUpdateContextPtr context, IISDocUpdateInfoPtr update,
                      IMainThreadDispatcherPtr dispatcher, IISDocUpdateUIPtr ui);
  ~TISDocUpdateInstall();

  // Starts the download into targetDir ("Setup" beside the program when empty). Nothing is
  // fetched for a list that is not authenticated, nor code over a plain channel named by a
  // list that only https vouches for; the end is then reported at once.
  void StartDownload(const std::string& targetDir = "");
  // Marks the update as cancelled and stops the download at its next network event.
  void Cancel();
  // Called on the main thread on each progress report and when the download has ended.
  void SetOnProgress(ChangeCallback callback) { onProgress_ = std::move(callback); }
  void SetOnFinished(ChangeCallback callback) { onFinished_ = std::move(callback); }

  bool Running() const { return download_ && !finished_; }
  bool Finished() const { return finished_; }
  bool Failed() const { return failed_; }
  bool Cancelled() const { return cancelled_; }
  TInstallAction Action() const { return action_; }
  const std::string& InstallerPath() const { return installerPath_; }
  std::int64_t Received() const { return received_; }
  // The finish page text: the initial hint, the error, the digest mismatch or the cancel.
  std::string FinishText() const;
  // Does the action: starts the verified installer and closes the program, or opens the
  // download page, the package installer or the folder. False (and nothing done) after a
  // failure, a cancel or when the file no longer matches its digest.
  bool Finish();

 private:
  void DownloadEnded();
  // Reports the end without a download (an error text, or none for the download page).
  void EndWithoutDownload(const std::string& error);
  bool DigestMatches() const;

  IISDocUpdateContextPtr context_;
  IISDocUpdateInfoPtr update_;
  IMainThreadDispatcherPtr dispatcher_;
  IISDocUpdateUIPtr ui_;
  std::unique_ptr<TISDocUpdateDownload> download_;
  ChangeCallback onProgress_, onFinished_;
  bool failed_ = false, cancelled_ = false, finished_ = false;
  std::string errorText_;
  std::string installerPath_;
  std::int64_t received_ = 0;
  TInstallAction action_ = TInstallAction::RunInstaller;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// The change history of the history dialog, from the update list on the server (or the
// local list under the LocalUpdateList switch). A failure never escapes: the lines then say
// that the history could not be fetched, followed by the reason.
struct TVersionHistory {
  std::vector<std::string> Lines;
  bool Failed = false;
};
// Limit of the history fetch: the user waits for it behind a note.
inline constexpr long kHistoryTimeoutMs = 60000;
TVersionHistory LoadVersionHistory(const IISDocUpdateContextPtr& context,
                                   std::function<bool()> abortCheck = nullptr);

// Owned by the main window: runs update checks and reports their outcome.
class TVelnorUpdate {
 public:
  TVelnorUpdate(IISDocUpdateContextPtr context, IMainThreadDispatcherPtr dispatcher,
                IISDocUpdateUIPtr ui);
  // Cancels and joins a running check.
  ~TVelnorUpdate();

  // Starts a check on a worker thread. While one runs, an interactive request makes the
  // running check report as interactive instead of starting a second one.
  void Check(bool interactive);
  bool Busy() const { return busy_; }
  bool Failed() const { return failed_; }
  bool Interactive() const { return interactive_; }
  void SetFormStorage(FormStoragePtr storage) { storage_ = std::move(storage); }
  // The installation language used to choose an installer (default: the installation data).
  void SetInstallationLanguage(const std::string& language) { installLanguage_ = language; }

  // Whether the daily automatic check is due (more than one day since lastCheck, mode 1 or 3).
  static bool AutomaticCheckDue(bool autoUpdate, int updateMode, TDateTime lastCheck,
                                TDateTime now);

 private:
  void CheckError(const std::exception& error);
  void CheckEnded();

  IISDocUpdateContextPtr context_;
  IMainThreadDispatcherPtr dispatcher_;
  IISDocUpdateUIPtr ui_;
  FormStoragePtr storage_;
  std::unique_ptr<TISDocUpdateCheck> check_;
  std::string installLanguage_;
  bool busy_ = false;
  bool failed_ = false;
  bool interactive_ = false;
};

}  // namespace velnor
