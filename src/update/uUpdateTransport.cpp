/*
 * Runs one download through the program's HTTP client and turns its outcome into exceptions.
 * TISDocUpdateTransport::Get picks an HTTP or FTP implementation by the URL scheme, copies its
 * progress, abort, timeout, size and target-file settings into it, publishes it under implLock_
 * and calls DoGet on it outside the lock. DoGet builds the client options (a proxy for HTTP,
 * active or passive mode for FTP) and calls Transfer, which fills data_ or the target file and
 * raises on abort, oversized content or a failed write. Abort may come from another thread and
 * reaches the running implementation through the lock.
 */
#include "update/uUpdateTransport.h"

#include <curl/curl.h>

#include <algorithm>
#include <cassert>
#include <cctype>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include "settings/uFunc.h"
#include "settings/uTranslate.h"

namespace velnor {

namespace {

// Lower-cases byte by byte; the unsigned char cast keeps tolower defined for bytes above 127.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

void SetUpdateCAFile(const std::string& path) {
  SetHttpsCAFile(path);
}

// ---------------------------------------------------------------------------------------

TISDocUpdateTransportImpl::TISDocUpdateTransportImpl(IISDocUpdateContextPtr context)
    : context_(std::move(context)) {
  assert(context_ && "transport needs a context");
}

const std::string* TISDocUpdateTransportImpl::GetData() const {
  return data_.get();
}

int TISDocUpdateTransportImpl::Transfer(const Options& options) {
  // The abort flag starts clear with each implementation (one per transfer), so an abort
  // requested between its creation and this point still counts.
  total_ = 0;
  // data_ is replaced on each transfer, so a pointer from an earlier GetData no longer points at
  // live content.
  data_ = std::make_unique<std::string>();
  errorText_.clear();
  THttpRequest request;
  request.url = options.url;
  request.protocols = options.protocols;
  request.ftpActive = options.ftpActive;
  // The client receives type 2 whenever a host is set and 0 (direct) otherwise, so a system proxy
  // found by DoGet reaches it as an explicit host.
  request.proxy = TProxySettings{options.proxyHost.empty() ? 0 : 2, options.proxyHost, options.proxyPort,
                                 options.proxyUser, options.proxyPassword};
  request.maxRedirects = 0;  // the list's channel is what vouches for it
  request.failOnHttpError = false;
  request.connectTimeoutMs = request.totalTimeoutMs = timeoutMs_;
  request.maxBytes = maxSize_;
  request.targetFile = targetFile_;
  // The abort callback latches: once the external check returns true, abortRequested_ stays set
  // and the check is not asked again. An Abort from another thread is seen through the atomic.
  request.abort = [this] {
    if (!abortRequested_ && abortCheck_ && abortCheck_()) abortRequested_ = true;
    return abortRequested_.load();
  };
  if (progress_) {
    // total_ is updated before the user callback, so Total matches the value being reported.
    request.progress = [this](std::int64_t total) {
      total_ = total;
      progress_(total);
    };
  }
  THttpResponse response = HttpFetch(request);
  // An exception thrown inside the progress or abort callbacks is rethrown first, before any
  // result code is looked at.
  if (response.callbackFailure) std::rethrow_exception(response.callbackFailure);
  errorText_ = response.error;
  if (response.code != 0 && (response.aborted || abortRequested_)) throw EISDocUpdateAborted(errorText_);
  if (response.tooLarge)
    throw EISDocUpdateTooLarge(FormatText(Translate("Stažená data přesahují povolenou velikost %s bajtů."),
                                          {std::to_string(maxSize_)}));
  if (response.writeFailed && !targetFile_.empty())
    throw EISDocUpdate(FormatText(Translate("Soubor nelze uložit: %s"), {targetFile_}));
  // With a target file the content went to disk and data_ stays an empty string.
  if (targetFile_.empty()) *data_ = std::move(response.body);
  return response.code;
}

// Proxy type 1 asks the system proxy for this URL and adds credentials only when one is found;
// type 2 uses the configured host; anything else goes direct. Any non-zero client code raises with
// the client's error text, but HTTP statuses such as 404 do not, since failOnHttpError is off.
void TISDocHTTPTransportImpl::DoGet(const std::string& url) {
  Options options;
  options.url = url;
  options.protocols = "http,https";
  switch (context_->GetProxyType()) {
    case 1:
      if (SystemProxy(url, options.proxyHost, options.proxyPort)) {
        options.proxyUser = context_->GetProxyUser();
        options.proxyPassword = context_->GetProxyPassword();
      }
      break;
    case 2:
      options.proxyHost = context_->GetProxyHost();
      options.proxyPort = context_->GetProxyPort();
      options.proxyUser = context_->GetProxyUser();
      options.proxyPassword = context_->GetProxyPassword();
      break;
    default:
      break;
  }
  int rc = Transfer(options);
  if (rc != CURLE_OK) throw EISDocUpdate(ClientError());
}

void TISDocFTPTransportImpl::DoGet(const std::string& url) {
  std::vector<std::string> groups;
  if (!RegexMatch("(\\w+)://(?:([^/\\s]+)@)?([^:/\\s]+)(?::([^\\s/]+))?(\\S+)", url, groups))
    throw EISDocUpdate(FormatText(Translate("Neplatné URL: %s"), {url}));
  const std::string& host = groups[3];
  const std::string& port = groups[4];
  const std::string& path = groups[5];
  Options options;
  // The login part of the address is not used: the login is always anonymous. The doubled
  // slash keeps the leading "/" of the path in the retrieval command.
  options.url = "ftp://" + host + (port.empty() ? "" : ":" + port) + "/" + path;
  options.protocols = "ftp";
  // The context stores passive mode while the client option means active mode, hence the negation.
  options.ftpActive = !context_->GetFTPPassiveMode();
  int rc = Transfer(options);
  switch (rc) {
    case CURLE_OK:
    case CURLE_REMOTE_FILE_NOT_FOUND:  // a missing file shows up as empty data
    case CURLE_FTP_COULDNT_RETR_FILE:
      return;
    case CURLE_LOGIN_DENIED:
      throw EISDocUpdate(FormatText(Translate("Nepodařilo se připojit k ftp serveru: %s"), {host}));
    default:
      throw EISDocUpdate(ClientError());
  }
}

// ---------------------------------------------------------------------------------------

TISDocUpdateTransport::TISDocUpdateTransport(IISDocUpdateContextPtr context)
    : context_(std::move(context)) {
  assert(context_ && "transport needs a context");
}

// The previous implementation is dropped first, so GetData returns null until the new one is
// published, and an Abort in that gap finds nothing to stop.
void TISDocUpdateTransport::Get(const std::string& url) {
  {
    std::lock_guard<std::mutex> lock(implLock_);
    impl_.reset();
  }
  std::vector<std::string> groups;
  if (!RegexMatch("^(\\w+)://.*", url, groups))
    throw EISDocUpdate(FormatText(Translate("Neplatné URL: %s"), {url}));
  std::string scheme = Lower(groups[1]);
  std::unique_ptr<TISDocUpdateTransportImpl> impl;
  // The scheme is compared case-insensitively, but the error names it as written.
  if (scheme == "http" || scheme == "https")
    impl = std::make_unique<TISDocHTTPTransportImpl>(context_);
  else if (scheme == "ftp")
    impl = std::make_unique<TISDocFTPTransportImpl>(context_);
  else
    throw EISDocUpdate(FormatText(Translate("Neznámý protokol: %s"), {groups[1]}));
  impl->SetProgress(progress_);
  impl->SetAbortCheck(abortCheck_);
  impl->SetTimeout(timeoutMs_);
  impl->SetMaxSize(maxSize_);
  impl->SetTargetFile(targetFile_);
  // The raw pointer lets DoGet run without holding implLock_, so Abort can take the lock during
  // the transfer; impl_ keeps ownership until the next Get.
  TISDocUpdateTransportImpl* running = impl.get();
  {
    std::lock_guard<std::mutex> lock(implLock_);
    impl_ = std::move(impl);
  }
  running->DoGet(url);
}

// Only the implementation currently published is signalled; before the first Get there is none.
void TISDocUpdateTransport::Abort() {
  std::lock_guard<std::mutex> lock(implLock_);
  if (impl_) impl_->Abort();
}

}  // namespace velnor
