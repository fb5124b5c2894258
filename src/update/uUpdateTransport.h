// Fetching update data over HTTP(S) or FTP into memory through the program's network
// client, directly or through a proxy, with a progress hook and a cooperative abort.
#pragma once

#include <atomic>
#include <cstdio>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "net/uHttp.h"
#include "settings/iVelnor.h"
#include "settings/uFunc.h"
#include "update/uUpdateList.h"

namespace velnor {

// Raised when a transfer stopped because an abort was requested.
class EISDocUpdateAborted : public EISDocUpdate {
 public:
  explicit EISDocUpdateAborted(const std::string& message) : EISDocUpdate(message) {}
};

// Raised when the received content grows beyond the size allowed for the transfer.
class EISDocUpdateTooLarge : public EISDocUpdate {
 public:
  explicit EISDocUpdateTooLarge(const std::string& message) : EISDocUpdate(message) {}
};

// The most an update list, a change history or a notification answer may hold: a real list
// is a few KiB, so anything this large is not one and would only fill the memory.
inline constexpr std::int64_t kUpdateListMaxBytes = 4 * 1024 * 1024;
// The most an installer may hold when the list declares no size.
inline constexpr std::int64_t kInstallerFallbackMaxBytes = 512LL * 1024 * 1024;

// Receives the running total of bytes read.
using TUpdateProgressCallback = std::function<void(std::int64_t total)>;

// CA certificates that https transfers trust instead of the system's (empty: the system's).
void SetUpdateCAFile(const std::string& path);

class TISDocUpdateTransportImpl {
 public:
  explicit TISDocUpdateTransportImpl(IISDocUpdateContextPtr context);
  virtual ~TISDocUpdateTransportImpl() = default;

  // The received content, or null before a transfer.
  virtual const std::string* GetData() const;
  virtual void DoGet(const std::string& url) = 0;

  void SetProgress(TUpdateProgressCallback progress) { progress_ = std::move(progress); }
  // Limits the whole transfer (0: the client's defaults).
  void SetTimeout(long milliseconds) { timeoutMs_ = milliseconds; }
  // Asked at every network event (also while connecting); true stops the transfer.
  void SetAbortCheck(std::function<bool()> check) { abortCheck_ = std::move(check); }
  // Stops the transfer at its next network event; callable from any thread.
  void Abort() { abortRequested_ = true; }
  // Refuses content beyond this many bytes with EISDocUpdateTooLarge (0: no limit).
  void SetMaxSize(std::int64_t bytes) { maxSize_ = bytes; }
  // Writes the content to this file as it arrives instead of keeping it in memory.
  void SetTargetFile(const std::string& fileName) { targetFile_ = fileName; }
  std::int64_t Total() const { return total_; }

 protected:
  struct Options {
    std::string url;        // as given to the client
    const char* protocols;  // the client's allowed protocols
    std::string proxyHost, proxyPort, proxyUser, proxyPassword;
    bool ftpActive = false;
  };
  // Runs one transfer; returns the client's result code after raising for aborts.
  int Transfer(const Options& options);
  std::string ClientError() const { return errorText_; }

  IISDocUpdateContextPtr context_;
  std::unique_ptr<std::string> data_;

 private:
  TUpdateProgressCallback progress_;
  std::function<bool()> abortCheck_;
  std::atomic<bool> abortRequested_{false};
  std::int64_t total_ = 0;
  long timeoutMs_ = 0;
  std::string errorText_;
  std::int64_t maxSize_ = 0;
  std::string targetFile_;
};

class TISDocHTTPTransportImpl : public TISDocUpdateTransportImpl {
 public:
  using TISDocUpdateTransportImpl::TISDocUpdateTransportImpl;
  void DoGet(const std::string& url) override;
};

class TISDocFTPTransportImpl : public TISDocUpdateTransportImpl {
 public:
  using TISDocUpdateTransportImpl::TISDocUpdateTransportImpl;
  void DoGet(const std::string& url) override;
};

class TISDocUpdateTransport {
 public:
  explicit TISDocUpdateTransport(IISDocUpdateContextPtr context);

  // Fetches the URL into memory; any failure is raised.
  void Get(const std::string& url);
  const std::string* GetData() const { return impl_ ? impl_->GetData() : nullptr; }
  void Abort();
  void SetProgress(TUpdateProgressCallback progress) { progress_ = std::move(progress); }
  void SetAbortCheck(std::function<bool()> check) { abortCheck_ = std::move(check); }
  void SetTimeout(long milliseconds) { timeoutMs_ = milliseconds; }
  void SetMaxSize(std::int64_t bytes) { maxSize_ = bytes; }
  void SetTargetFile(const std::string& fileName) { targetFile_ = fileName; }

 private:
  IISDocUpdateContextPtr context_;
  std::mutex implLock_;
  std::unique_ptr<TISDocUpdateTransportImpl> impl_;
  TUpdateProgressCallback progress_;
  std::function<bool()> abortCheck_;
  long timeoutMs_ = 0;
  std::int64_t maxSize_ = 0;
  std::string targetFile_;
};

}  // namespace velnor
