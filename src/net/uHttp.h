// The one network client of the program: revocation answers, trusted lists and updates
// all download through it, with the program's proxy settings, bounded in size and time,
// and abortable. libcurl is loaded when the first transfer starts (uCurl.cpp).
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>

namespace velnor {

// type: 0 direct, 1 the environment's proxy variables (with no_proxy), 2 the given proxy.
struct TProxySettings {
  int type = 1;
  std::string host, port, user, password;
};

// The first entry of a proxy list ("host:port;host2:port2", optionally "scheme://" before
// the first entry); false when the list names no host.
bool ParseProxyList(const std::string& list, std::string& host, std::string& port);
// Whether the host is exempt from the proxy by a no_proxy list: comma- or blank-separated
// host names, domain suffixes (with or without a leading dot), addresses, or "*" for all.
bool NoProxyMatches(const std::string& host, const std::string& noProxyList);
// The system's proxy for a URL from the usual environment variables; false when none is set
// or no_proxy exempts the URL's host.
bool SystemProxy(const std::string& url, std::string& host, std::string& port);

// The proxy the program's settings choose, for transfers that name none (the window sets
// it from its settings; velnor-check keeps the environment's).
void SetProgramProxy(const TProxySettings& proxy);
TProxySettings ProgramProxy();

// CA certificates that https transfers trust instead of the system's (empty: the system's).
// Only tests set it.
void SetHttpsCAFile(const std::string& path);

struct THttpRequest {
  std::string url;
  // POST with this body when contentType is set; GET otherwise.
  std::string body, contentType;
  std::optional<TProxySettings> proxy;  // none: the program's
  // "http,https" unless a caller explicitly needs more (the update's FTP mirrors).
  std::string protocols = "http,https";
  bool ftpActive = false;
  long connectTimeoutMs = 10000;
  long totalTimeoutMs = 30000;
  long maxRedirects = 5;  // 0: redirects are not followed
  // Bodies beyond this many bytes are refused (the body keeps one byte more, so callers can
  // tell); 0: no limit.
  std::int64_t maxBytes = 32LL * 1024 * 1024;
  bool failOnHttpError = true;  // 4xx/5xx end as a failure
  std::string targetFile;       // the body goes here as it arrives instead of into memory
  // Asked at every network event; true stops the transfer.
  std::function<bool()> abort;
  // The running total of bytes read (headers included).
  std::function<void(std::int64_t)> progress;
};

struct THttpResponse {
  int code = -1;  // libcurl's result; 0 is success
  long httpStatus = 0;
  bool aborted = false, tooLarge = false, writeFailed = false;
  std::string body;
  std::string error;  // libcurl's text for a failure
  // An exception a caller's callback raised: kept here, never thrown through libcurl.
  std::exception_ptr callbackFailure;
  bool ok() const { return code == 0 && !aborted && !tooLarge && !writeFailed && !callbackFailure; }
};

// Never throws; every failure is in the response.
THttpResponse HttpFetch(const THttpRequest& request) noexcept;

// Downloads the URL (http or https, the program's proxy) into the file; any failure yields
// false and leaves no file. The time-outs in seconds.
bool DownloadToFile(const std::string& url, const std::string& file, long connectTimeout = 10,
                    long totalTimeout = 30);

}  // namespace velnor
