// libcurl brings some thirty libraries of its own. Loading it when the first transfer is
// made keeps them out of every start of the program (a batch check of a folder, the viewer
// opening a document), which otherwise pays for their relocation each time.
//
// The few curl functions the program uses are defined here and forward to the library.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>
#include <dlfcn.h>

#include <cstdarg>
#include <mutex>

namespace {

struct CurlApi {
  CURLcode (*globalInit)(long) = nullptr;
  CURL* (*easyInit)() = nullptr;
  CURLcode (*easySetopt)(CURL*, CURLoption, ...) = nullptr;
  CURLcode (*easyPerform)(CURL*) = nullptr;
  void (*easyCleanup)(CURL*) = nullptr;
  const char* (*easyStrerror)(CURLcode) = nullptr;
  CURLcode (*easyGetinfo)(CURL*, CURLINFO, ...) = nullptr;
  curl_slist* (*slistAppend)(curl_slist*, const char*) = nullptr;
  void (*slistFreeAll)(curl_slist*) = nullptr;
};

template <typename F>
bool Bind(void* lib, const char* name, F& target) {
  target = reinterpret_cast<F>(dlsym(lib, name));
  return target != nullptr;
}

// Null when the library or one of its functions is missing: every call then fails the way
// curl reports an unusable library.
const CurlApi* Api() {
  static CurlApi api;
  static bool ready = false;
  static std::once_flag once;
  std::call_once(once, [] {
    void* lib = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) return;
    ready = Bind(lib, "curl_global_init", api.globalInit) &&
            Bind(lib, "curl_easy_init", api.easyInit) &&
            Bind(lib, "curl_easy_setopt", api.easySetopt) &&
            Bind(lib, "curl_easy_perform", api.easyPerform) &&
            Bind(lib, "curl_easy_cleanup", api.easyCleanup) &&
            Bind(lib, "curl_easy_strerror", api.easyStrerror) &&
            Bind(lib, "curl_easy_getinfo", api.easyGetinfo) &&
            Bind(lib, "curl_slist_append", api.slistAppend) &&
            Bind(lib, "curl_slist_free_all", api.slistFreeAll);
  });
  return ready ? &api : nullptr;
}

}  // namespace

extern "C" {

CURLcode curl_global_init(long flags) {
  const CurlApi* api = Api();
  return api ? api->globalInit(flags) : CURLE_FAILED_INIT;
}

CURL* curl_easy_init() {
  const CurlApi* api = Api();
  return api ? api->easyInit() : nullptr;
}

// The argument's type follows from the option's number, as curl itself reads it.
CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...) {
  const CurlApi* api = Api();
  if (api == nullptr) return CURLE_FAILED_INIT;
  va_list args;
  va_start(args, option);
  CURLcode result;
  if (option < CURLOPTTYPE_OBJECTPOINT) {
    result = api->easySetopt(handle, option, va_arg(args, long));
  } else if (option < CURLOPTTYPE_OFF_T) {
    // Object and function pointers travel alike.
    result = api->easySetopt(handle, option, va_arg(args, void*));
  } else if (option < CURLOPTTYPE_BLOB) {
    result = api->easySetopt(handle, option, va_arg(args, curl_off_t));
  } else {
    result = api->easySetopt(handle, option, va_arg(args, void*));
  }
  va_end(args);
  return result;
}

CURLcode curl_easy_perform(CURL* handle) {
  const CurlApi* api = Api();
  return api ? api->easyPerform(handle) : CURLE_FAILED_INIT;
}

void curl_easy_cleanup(CURL* handle) {
  if (const CurlApi* api = Api()) api->easyCleanup(handle);
}

const char* curl_easy_strerror(CURLcode code) {
  const CurlApi* api = Api();
  return api ? api->easyStrerror(code) : "libcurl cannot be loaded";
}

// Every piece of information the client asks for is returned through a pointer.
CURLcode curl_easy_getinfo(CURL* handle, CURLINFO info, ...) {
  const CurlApi* api = Api();
  if (api == nullptr) return CURLE_FAILED_INIT;
  va_list args;
  va_start(args, info);
  CURLcode result = api->easyGetinfo(handle, info, va_arg(args, void*));
  va_end(args);
  return result;
}

curl_slist* curl_slist_append(curl_slist* list, const char* text) {
  const CurlApi* api = Api();
  return api ? api->slistAppend(list, text) : nullptr;
}

void curl_slist_free_all(curl_slist* list) {
  if (const CurlApi* api = Api()) api->slistFreeAll(list);
}

}  // extern "C"
