#include "update/uUpdateTransport.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <curl/curl.h>
#include <pcre2.h>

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

std::mutex gCALock;
std::string gCAFile;

std::string CAFile() {
  std::lock_guard<std::mutex> lock(gCALock);
  return gCAFile;
}

void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string EnvValue(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

struct CurlHandle {
  CURL* curl = curl_easy_init();
  ~CurlHandle() {
    if (curl) curl_easy_cleanup(curl);
  }
};

}  // namespace

bool RegexMatch(const std::string& pattern, const std::string& text,
                std::vector<std::string>& groups, bool caseless) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  uint32_t options = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF | (caseless ? PCRE2_CASELESS : 0);
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.c_str()),
                                   PCRE2_ZERO_TERMINATED, options, &error, &offset, nullptr);
  if (!code) throw std::invalid_argument("bad pattern: " + pattern);
  pcre2_match_data* match = pcre2_match_data_create_from_pattern(code, nullptr);
  int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0, match,
                       nullptr);
  groups.clear();
  if (rc > 0) {
    uint32_t count = 0;
    pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &count);
    PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(match);
    for (uint32_t i = 0; i <= count; ++i) {
      if (static_cast<int>(i) < rc && ovector[2 * i] != PCRE2_UNSET)
        groups.push_back(text.substr(ovector[2 * i], ovector[2 * i + 1] - ovector[2 * i]));
      else
        groups.emplace_back();
    }
  }
  pcre2_match_data_free(match);
  pcre2_code_free(code);
  return rc > 0;
}

void SetUpdateCAFile(const std::string& path) {
  std::lock_guard<std::mutex> lock(gCALock);
  gCAFile = path;
}

bool ParseProxyList(const std::string& list, std::string& host, std::string& port) {
  std::string text = list;
  // Environment proxies are usually written as URLs: drop the scheme and any login part of
  // the first entry so that the host:port pattern sees the address.
  std::vector<std::string> groups;
  if (RegexMatch("^\\s*\\w+://", text, groups)) text.erase(0, groups[0].size());
  size_t entryEnd = text.find_first_of("; ");
  size_t at = text.find('@');
  if (at != std::string::npos && at < entryEnd) text.erase(0, at + 1);
  if (!RegexMatch("([^:; ]+)(?::([^; ]+))?", text, groups, true)) return false;
  host = groups[1];
  port = groups[2];
  while (!port.empty() && port.back() == '/') port.pop_back();
  return true;
}

bool NoProxyMatches(const std::string& host, const std::string& noProxyList) {
  std::string name = Lower(host);
  if (name.size() > 2 && name.front() == '[' && name.back() == ']') name = name.substr(1, name.size() - 2);
  while (!name.empty() && name.back() == '.') name.pop_back();
  if (name.empty()) return false;
  std::string list = noProxyList;
  std::replace(list.begin(), list.end(), ',', ' ');
  std::istringstream entries(list);
  std::string entry;
  while (entries >> entry) {
    entry = Lower(entry);
    if (entry == "*") return true;
    if (entry.front() == '[') {
      size_t close = entry.find(']');
      entry = entry.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    } else if (std::count(entry.begin(), entry.end(), ':') == 1) {
      entry.erase(entry.find(':'));  // a port: the exemption covers the whole host
    }
    while (!entry.empty() && entry.front() == '.') entry.erase(0, 1);
    while (!entry.empty() && entry.back() == '.') entry.pop_back();
    if (entry.empty()) continue;
    if (name == entry) return true;
    if (name.size() > entry.size() && name.compare(name.size() - entry.size(), entry.size(), entry) == 0 &&
        name[name.size() - entry.size() - 1] == '.')
      return true;
  }
  return false;
}

bool SystemProxy(const std::string& url, std::string& host, std::string& port) {
  std::vector<std::string> groups;
  RegexMatch("^(\\w+)://(?:[^/@\\s]*@)?(\\[[^\\]]*\\]|[^:/\\s?#]+)", url, groups);
  const std::string scheme = groups.size() > 1 ? groups[1] : "http";
  const std::string target = groups.size() > 2 ? groups[2] : "";
  for (const char* name : {"no_proxy", "NO_PROXY"}) {
    std::string value = EnvValue(name);
    if (value.empty()) continue;
    if (NoProxyMatches(target, value)) return false;
    break;
  }
  std::vector<std::string> names;
  if (Lower(scheme) == "https")
    names = {"https_proxy", "HTTPS_PROXY"};
  else
    names = {"http_proxy"};  // not HTTP_PROXY: a CGI parent may set that from a request header
  names.push_back("all_proxy");
  names.push_back("ALL_PROXY");
  for (const auto& name : names) {
    std::string value = EnvValue(name.c_str());
    if (!value.empty()) return ParseProxyList(value, host, port);
  }
  return false;
}

// ---------------------------------------------------------------------------------------

TISDocUpdateTransportImpl::TISDocUpdateTransportImpl(IISDocUpdateContextPtr context)
    : context_(std::move(context)) {
  assert(context_ && "transport needs a context");
}

const std::string* TISDocUpdateTransportImpl::GetData() const {
  return data_.get();
}

bool TISDocUpdateTransportImpl::ShouldAbort() {
  if (!abortRequested_ && abortCheck_ && abortCheck_()) abortRequested_ = true;
  return abortRequested_;
}

void TISDocUpdateTransportImpl::AddRead(size_t bytes) {
  if (!progress_) return;
  total_ += static_cast<std::int64_t>(bytes);
  progress_(total_);
}

size_t TISDocUpdateTransportImpl::OnWrite(char* ptr, size_t size, size_t count, void* self) {
  auto* impl = static_cast<TISDocUpdateTransportImpl*>(self);
  const size_t bytes = size * count;
  if (impl->ShouldAbort()) return 0;
  if (impl->maxSize_ > 0 && impl->bodySize_ + static_cast<std::int64_t>(bytes) > impl->maxSize_) {
    impl->tooLarge_ = true;
    return 0;
  }
  impl->bodySize_ += static_cast<std::int64_t>(bytes);
  if (impl->out_) {
    if (std::fwrite(ptr, 1, bytes, impl->out_) != bytes) {
      impl->writeFailed_ = true;
      return 0;
    }
  } else {
    impl->data_->append(ptr, bytes);
  }
  impl->AddRead(bytes);
  return bytes;
}

size_t TISDocUpdateTransportImpl::OnHeader(char*, size_t size, size_t count, void* self) {
  auto* impl = static_cast<TISDocUpdateTransportImpl*>(self);
  if (impl->ShouldAbort()) return 0;
  impl->AddRead(size * count);
  return size * count;
}

int TISDocUpdateTransportImpl::OnProgress(void* self, std::int64_t, std::int64_t, std::int64_t,
                                          std::int64_t) {
  return static_cast<TISDocUpdateTransportImpl*>(self)->ShouldAbort() ? 1 : 0;
}

int TISDocUpdateTransportImpl::Transfer(const Options& options) {
  // The abort flag starts clear with each implementation (one per transfer), so an abort
  // requested between its creation and this point still counts.
  InitCurlOnce();
  total_ = 0;
  bodySize_ = 0;
  tooLarge_ = writeFailed_ = false;
  data_ = std::make_unique<std::string>();
  errorText_.clear();
  struct FileCloser {
    std::FILE*& file;
    ~FileCloser() {
      if (file) std::fclose(file);
      file = nullptr;
    }
  } closer{out_};
  if (!targetFile_.empty()) {
    out_ = std::fopen(targetFile_.c_str(), "wb");
    if (!out_) throw EISDocUpdate(FormatText(Translate("Soubor nelze uložit: %s"), {targetFile_}));
  }

  CurlHandle handle;
  CURL* curl = handle.curl;
  if (!curl) throw EISDocUpdate("curl_easy_init failed");
  char errorBuffer[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
  curl_easy_setopt(curl, CURLOPT_URL, options.url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, options.protocols);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  std::string caFile = CAFile();
  if (!caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &TISDocUpdateTransportImpl::OnWrite);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &TISDocUpdateTransportImpl::OnHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &TISDocUpdateTransportImpl::OnProgress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
  if (timeoutMs_ > 0) {
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeoutMs_);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs_);
  }
  // Only the proxy chosen here counts: the environment never adds or bypasses one.
  curl_easy_setopt(curl, CURLOPT_PROXY, options.proxyHost.c_str());
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "");
  if (!options.proxyHost.empty()) {
    curl_easy_setopt(curl, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
    long port = std::atol(options.proxyPort.c_str());
    if (port > 0) curl_easy_setopt(curl, CURLOPT_PROXYPORT, port);
    if (!options.proxyUser.empty()) {
      curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, options.proxyUser.c_str());
      curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, options.proxyPassword.c_str());
    }
  }
  curl_easy_setopt(curl, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
  if (options.ftpActive) curl_easy_setopt(curl, CURLOPT_FTPPORT, "-");

  CURLcode rc = curl_easy_perform(curl);
  errorText_ = errorBuffer[0] ? errorBuffer : curl_easy_strerror(rc);
  if (rc != CURLE_OK && abortRequested_) throw EISDocUpdateAborted(errorText_);
  if (tooLarge_)
    throw EISDocUpdateTooLarge(FormatText(Translate("Stažená data přesahují povolenou velikost %s bajtů."),
                                          {std::to_string(maxSize_)}));
  if (out_) {
    const bool closed = std::fclose(out_) == 0;
    out_ = nullptr;
    if (writeFailed_ || !closed)
      throw EISDocUpdate(FormatText(Translate("Soubor nelze uložit: %s"), {targetFile_}));
  }
  return static_cast<int>(rc);
}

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
  TISDocUpdateTransportImpl* running = impl.get();
  {
    std::lock_guard<std::mutex> lock(implLock_);
    impl_ = std::move(impl);
  }
  running->DoGet(url);
}

void TISDocUpdateTransport::Abort() {
  std::lock_guard<std::mutex> lock(implLock_);
  if (impl_) impl_->Abort();
}

}  // namespace velnor
