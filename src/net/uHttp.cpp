/*
 * Turns a THttpRequest into one libcurl easy transfer and reports every outcome in a
 * THttpResponse. HttpFetch picks the proxy: direct, the environment's through SystemProxy and its
 * no_proxy check, or the one given. It then sets the options and runs the transfer with a
 * TTransfer on its stack, which OnWrite, OnHeader and OnProgress share through curl's data
 * pointers. Those callbacks enforce the size limit, write the body to memory or to the target
 * file, and poll the caller's abort and progress functions, turning any exception into response
 * state. The program-wide proxy and CA file sit behind one mutex, so transfers on other threads
 * read whole copies.
 */
#include "net/uHttp.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <vector>

#include "settings/uFunc.h"

namespace velnor {

namespace {

// Guards both gProgramProxy and gCAFile; HttpFetch copies each under it before the transfer
// starts, so a setter running meanwhile affects only later transfers.
std::mutex gSettingsLock;
TProxySettings gProgramProxy;
std::string gCAFile;

// Returns a lowercased copy; each char goes through unsigned char so bytes above 127 are valid
// arguments to tolower.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// An unset variable and one set to an empty string both give an empty result, so callers treat
// them alike.
std::string EnvValue(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// What the C callbacks work on; they never let an exception out.
struct TTransfer {
  // References into HttpFetch's frame: a TTransfer must not outlive that call.
  const THttpRequest& request;
  THttpResponse& response;
  // The open target file when request.targetFile is set; null means the body accumulates in
  // response.body.
  std::FILE* out = nullptr;
  // Body bytes accepted so far, the figure compared against request.maxBytes.
  std::int64_t bodySize = 0;
  // Body plus header bytes, the running figure passed to progress.
  std::int64_t total = 0;

  // Once aborted it stays aborted: later calls return true without asking request.abort again. A
  // throwing abort callback is stored in callbackFailure and also stops the transfer.
  bool ShouldAbort() noexcept {
    if (response.aborted) return true;
    try {
      if (request.abort && request.abort()) response.aborted = true;
    } catch (...) {
      response.callbackFailure = std::current_exception();
      response.aborted = true;
    }
    return response.aborted;
  }

  // Adds the chunk before calling progress, so the reported total includes it; an exception from
  // progress marks the transfer aborted, which OnWrite checks right after.
  void Read(size_t bytes) noexcept {
    total += static_cast<std::int64_t>(bytes);
    if (!request.progress) return;
    try {
      request.progress(total);
    } catch (...) {
      response.callbackFailure = std::current_exception();
      response.aborted = true;
    }
  }
};

// Returning anything other than the chunk size makes libcurl stop with a write error; every
// refusal path here returns 0.
size_t OnWrite(char* ptr, size_t size, size_t count, void* self) noexcept {
  auto* t = static_cast<TTransfer*>(self);
  const size_t bytes = size * count;
  if (t->ShouldAbort()) return 0;
  const std::int64_t max = t->request.maxBytes;
  // Example: maxBytes 100, bodySize 90, a 20-byte chunk gives 110 > 100, so the chunk is refused;
  // for an in-memory body keep = 100 + 1 - 90 = 11 bytes are appended, leaving 101 bytes. A file
  // target gets none of the chunk.
  if (max > 0 && t->bodySize + static_cast<std::int64_t>(bytes) > max) {
    t->response.tooLarge = true;
    if (!t->out) {
      // One byte beyond the limit stays, so the caller sees the content is too large.
      const size_t keep = static_cast<size_t>(max + 1 - t->bodySize);
      try {
        t->response.body.append(ptr, std::min(bytes, keep));
      } catch (...) {
      }
    }
    return 0;
  }
  // bodySize grows before the write, so a chunk counts even if fwrite then fails; writeFailed
  // marks that case.
  t->bodySize += static_cast<std::int64_t>(bytes);
  if (t->out) {
    if (std::fwrite(ptr, 1, bytes, t->out) != bytes) {
      t->response.writeFailed = true;
      return 0;
    }
  } else {
    try {
      t->response.body.append(ptr, bytes);
    } catch (...) {
      t->response.writeFailed = true;
      return 0;
    }
  }
  // Progress runs only for accepted chunks; if the progress callback threw, 0 is returned so curl
  // stops now rather than at the next event.
  t->Read(bytes);
  return t->response.aborted ? 0 : bytes;
}

// Header bytes count toward progress but not toward maxBytes or the body; the header text itself
// is discarded.
size_t OnHeader(char*, size_t size, size_t count, void* self) noexcept {
  auto* t = static_cast<TTransfer*>(self);
  if (t->ShouldAbort()) return 0;
  t->Read(size * count);
  return size * count;
}

// A non-zero return makes libcurl abort, which lets the abort callback stop a transfer even while
// no data or headers arrive.
int OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) noexcept {
  return static_cast<TTransfer*>(self)->ShouldAbort() ? 1 : 0;
}

// Owns the easy handle so that every return path from HttpFetch, exceptions included, releases it;
// curl is null when no handle could be created, including when libcurl could not be loaded.
struct CurlHandle {
  CURL* curl = curl_easy_init();
  ~CurlHandle() {
    if (curl) curl_easy_cleanup(curl);
  }
};

}  // namespace

bool ParseProxyList(const std::string& list, std::string& host, std::string& port) {
  std::string text = list;
  // Environment proxies are usually written as URLs: drop the scheme and any login part of
  // the first entry so that the host:port pattern sees the address.
  std::vector<std::string> groups;
  if (RegexMatch("^\\s*\\w+://", text, groups)) text.erase(0, groups[0].size());
  size_t entryEnd = text.find_first_of("; ");
  size_t at = text.find('@');
  // The login is dropped only when the @ lies within the first entry, so an @ in a later entry
  // cannot cut the first one: "user:pw@proxy:8080/" becomes "proxy:8080/".
  if (at != std::string::npos && at < entryEnd) text.erase(0, at + 1);
  if (!RegexMatch("([^:; ]+)(?::([^; ]+))?", text, groups, true)) return false;
  // groups[1] is the host and groups[2] the optional port; the loop below removes the trailing
  // slash of URL form, turning "8080/" into "8080".
  host = groups[1];
  port = groups[2];
  while (!port.empty() && port.back() == '/') port.pop_back();
  return true;
}

bool NoProxyMatches(const std::string& host, const std::string& noProxyList) {
  std::string name = Lower(host);
  // A bracketed IPv6 literal is unwrapped and trailing dots removed, so "[::1]" compares as "::1"
  // and "host.lan." as "host.lan".
  if (name.size() > 2 && name.front() == '[' && name.back() == ']') name = name.substr(1, name.size() - 2);
  while (!name.empty() && name.back() == '.') name.pop_back();
  if (name.empty()) return false;
  std::string list = noProxyList;
  std::replace(list.begin(), list.end(), ',', ' ');
  std::istringstream entries(list);
  std::string entry;
  // Commas became spaces above and >> skips runs of blanks, so every entry read is non-empty and
  // front() is valid.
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
    // A suffix matches only at a label boundary: entry "lan" matches "a.lan" but not "alan".
    if (name.size() > entry.size() && name.compare(name.size() - entry.size(), entry.size(), entry) == 0 &&
        name[name.size() - entry.size() - 1] == '.')
      return true;
  }
  return false;
}

bool SystemProxy(const std::string& url, std::string& host, std::string& port) {
  std::vector<std::string> groups;
  RegexMatch("^(\\w+)://(?:[^/@\\s]*@)?(\\[[^\\]]*\\]|[^:/\\s?#]+)", url, groups);
  // With fewer groups the scheme defaults to http and the host to empty, which NoProxyMatches
  // never exempts.
  const std::string scheme = groups.size() > 1 ? groups[1] : "http";
  const std::string target = groups.size() > 2 ? groups[2] : "";
  // Only the first non-empty spelling is used; the break keeps NO_PROXY unchecked once no_proxy is
  // set.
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
  // The first non-empty variable wins and its parse result is final: a malformed value returns
  // false without trying all_proxy.
  for (const auto& name : names) {
    std::string value = EnvValue(name.c_str());
    if (!value.empty()) return ParseProxyList(value, host, port);
  }
  return false;
}

void SetProgramProxy(const TProxySettings& proxy) {
  std::lock_guard<std::mutex> lock(gSettingsLock);
  gProgramProxy = proxy;
}

// Returns a copy, so callers never hold a reference into the shared value.
TProxySettings ProgramProxy() {
  std::lock_guard<std::mutex> lock(gSettingsLock);
  return gProgramProxy;
}

void SetHttpsCAFile(const std::string& path) {
  std::lock_guard<std::mutex> lock(gSettingsLock);
  gCAFile = path;
}

THttpResponse HttpFetch(const THttpRequest& request) noexcept {
  THttpResponse response;
  try {
    static std::once_flag once;
    // Runs once per process before the first handle; through uCurl.cpp this is also the call that
    // first loads libcurl.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    TTransfer transfer{request, response};
    // The target file is created or truncated before any network work, so an unwritable path fails
    // without connecting.
    if (!request.targetFile.empty()) {
      transfer.out = std::fopen(request.targetFile.c_str(), "wb");
      if (!transfer.out) {
        response.writeFailed = true;
        return response;
      }
    }
    std::string caFile;
    {
      std::lock_guard<std::mutex> lock(gSettingsLock);
      caFile = gCAFile;
    }
    // A per-request proxy wins over the program's setting; a type other than 1 or 2 leaves
    // proxyHost empty, meaning direct.
    const TProxySettings settings = request.proxy ? *request.proxy : ProgramProxy();
    std::string proxyHost, proxyPort;
    if (settings.type == 1) {
      // The result is not checked: when nothing is found the host stays empty and the transfer
      // goes direct.
      SystemProxy(request.url, proxyHost, proxyPort);
    } else if (settings.type == 2) {
      proxyHost = settings.host;
      proxyPort = settings.port;
    }

    CurlHandle handle;
    CURL* curl = handle.curl;
    if (!curl) {
      response.error = "curl_easy_init failed";
      // Closed here because this path returns before the fclose after the transfer.
      if (transfer.out) std::fclose(transfer.out);
      return response;
    }
    // curl writes its detailed message here; the buffer must stay alive until perform returns.
    char errorBuffer[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    // Addresses come from documents and lists: never file:// or anything else.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, request.protocols.c_str());
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, request.protocols.c_str());
    // maxRedirects 0 turns following off; when it is on, MAXREDIRS bounds the chain.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, request.maxRedirects > 0 ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, request.maxRedirects);
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, request.failOnHttpError ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
    if (request.connectTimeoutMs > 0)
      curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, request.connectTimeoutMs);
    if (request.totalTimeoutMs > 0) curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, request.totalTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &OnWrite);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &OnHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    // Frees the header list on every exit after perform; the list must outlive perform because
    // curl keeps only the pointer.
    struct Headers {
      curl_slist* list = nullptr;
      ~Headers() {
        if (list) curl_slist_free_all(list);
      }
    } headers;
    if (!request.contentType.empty()) {
      curl_easy_setopt(curl, CURLOPT_POST, 1L);
      // POSTFIELDS keeps a pointer to request.body, and the explicit size lets bodies with zero
      // bytes inside go whole.
      curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
      curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
      headers.list = curl_slist_append(nullptr, ("Content-Type: " + request.contentType).c_str());
      curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.list);
    }
    // Only the proxy chosen here counts: the environment never adds or bypasses one.
    curl_easy_setopt(curl, CURLOPT_PROXY, proxyHost.c_str());
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "");
    if (!proxyHost.empty()) {
      curl_easy_setopt(curl, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
      // atol gives 0 for an empty or non-numeric port, and then no port is set, leaving curl's
      // default.
      long port = std::atol(proxyPort.c_str());
      if (port > 0) curl_easy_setopt(curl, CURLOPT_PROXYPORT, port);
      if (!settings.user.empty()) {
        curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, settings.user.c_str());
        curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, settings.password.c_str());
      }
    }
    // NOCWD sends the full path in one command instead of changing into each directory.
    curl_easy_setopt(curl, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
    // "-" lets curl choose the local address for active FTP.
    if (request.ftpActive) curl_easy_setopt(curl, CURLOPT_FTPPORT, "-");

    CURLcode rc = curl_easy_perform(curl);
    response.code = static_cast<int>(rc);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.httpStatus);
    // The buffer's detailed text is preferred; strerror's text covers results that left it empty,
    // success included.
    response.error = errorBuffer[0] ? errorBuffer : curl_easy_strerror(rc);
    if (transfer.out) {
      // fclose flushes buffered data, so its failure can leave the file incomplete even when every
      // fwrite succeeded.
      const bool closed = std::fclose(transfer.out) == 0;
      if (!closed) response.writeFailed = true;
    }
  } catch (...) {
    response.error = "transfer failed";
    // -1 makes ok() false whatever the transfer had reached.
    response.code = -1;
  }
  return response;
}

bool DownloadToFile(const std::string& url, const std::string& file, long connectTimeout,
                    long totalTimeout) {
  THttpRequest request;
  request.url = url;
  request.targetFile = file;
  // Seconds become milliseconds: the default 10 s connect limit gives 10000.
  request.connectTimeoutMs = connectTimeout * 1000;
  request.totalTimeoutMs = totalTimeout * 1000;
  const bool ok = HttpFetch(request).ok();
  // Removes any partial file, including one left by a size limit or an abort.
  if (!ok) std::remove(file.c_str());
  return ok;
}

}  // namespace velnor
