/*
 * Records a file in the desktop's recently-used bookmark list, an XBEL document edited through
 * libxml2. AddToDesktopRecentFiles either parses the existing list or builds an empty xbel root.
 * It then finds or creates, in turn, the bookmark for the file's URI, its info and freedesktop
 * metadata, the mime-type and this program's application entry. Elements are matched by name and
 * namespace href through Named and Child, never by prefix, so lists that bind other prefixes still
 * match. The finished document is saved to a sibling temporary file and renamed over the list.
 */
#include "settings/uDesktopRecent.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace velnor {

namespace {

namespace fs = std::filesystem;

// Namespaces are looked up by this href; the prefix "bookmark" is used only when the declaration
// has to be created.
constexpr const char* kBookmarkNs = "http://www.freedesktop.org/standards/desktop-bookmarks";
constexpr const char* kMimeNs = "http://www.freedesktop.org/standards/shared-mime-info";

using DocPtr = std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)>;

const xmlChar* X(const char* text) { return reinterpret_cast<const xmlChar*>(text); }

// A missing attribute reads as the empty string, so it never equals a non-empty href or name.
std::string Attribute(xmlNodePtr node, const char* name) {
  xmlChar* value = xmlGetProp(node, X(name));
  std::string text = value ? reinterpret_cast<const char*>(value) : "";
  xmlFree(value);
  return text;
}

// With no ns the element must carry no namespace at all; with one, its namespace href must equal
// ns exactly.
bool Named(xmlNodePtr node, const char* name, const char* ns = nullptr) {
  if (node->type != XML_ELEMENT_NODE || xmlStrcmp(node->name, X(name)) != 0) return false;
  if (!ns) return node->ns == nullptr;
  return node->ns && xmlStrcmp(node->ns->href, X(ns)) == 0;
}

// Only direct children are searched, and the first match wins.
xmlNodePtr Child(xmlNodePtr parent, const char* name, const char* ns = nullptr) {
  for (xmlNodePtr node = parent->children; node; node = node->next)
    if (Named(node, name, ns)) return node;
  return nullptr;
}

// Precision is whole seconds; the fraction is always ".000000". Example: 0 gives
// "1970-01-01T00:00:00.000000Z".
std::string IsoTime(std::time_t time) {
  std::tm utc{};
  gmtime_r(&time, &utc);
  char text[40];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S.000000Z", &utc);
  return text;
}

}  // namespace

std::string DesktopRecentFilesPath() {
  const char* data = std::getenv("XDG_DATA_HOME");
  // Only an absolute XDG_DATA_HOME counts; a relative or empty one falls back to HOME.
  if (data && *data == '/') return (fs::path(data) / "recently-used.xbel").string();
  const char* home = std::getenv("HOME");
  if (!home || !*home) return {};
  return (fs::path(home) / ".local" / "share" / "recently-used.xbel").string();
}

std::string FileUri(const std::string& path) {
  static const char* kHex = "0123456789ABCDEF";
  std::string uri = "file://";
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 15];
    }
  }
  return uri;
}

bool AddToDesktopRecentFiles(const std::string& listPath, const std::string& file, const std::string& mimeType,
                             const std::string& appName, const std::string& appExec, std::time_t now) {
  if (listPath.empty() || file.empty()) return false;
  DocPtr doc(nullptr, xmlFreeDoc);
  std::error_code error;
  if (fs::exists(listPath, error)) {
    // Someone else's file: no network, no entities, no DTD; an unreadable one stays as it is.
    doc.reset(xmlReadFile(listPath.c_str(), nullptr,
                          XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOBLANKS));
    // A parse failure returns false before anything is written, so the existing list stays
    // untouched.
    if (!doc) return false;
    xmlNodePtr root = xmlDocGetRootElement(doc.get());
    if (!root || !Named(root, "xbel")) return false;
  } else {
    doc.reset(xmlNewDoc(X("1.0")));
    xmlNodePtr root = xmlNewNode(nullptr, X("xbel"));
    xmlDocSetRootElement(doc.get(), root);
    xmlNewProp(root, X("version"), X("1.0"));
    xmlNewNs(root, X(kBookmarkNs), X("bookmark"));
    xmlNewNs(root, X(kMimeNs), X("mime"));
  }
  xmlNodePtr root = xmlDocGetRootElement(doc.get());
  // Both namespaces are declared on the root when missing, so every prefixed element created below
  // has its prefix bound there.
  xmlNsPtr bookmarkNs = xmlSearchNsByHref(doc.get(), root, X(kBookmarkNs));
  if (!bookmarkNs) bookmarkNs = xmlNewNs(root, X(kBookmarkNs), X("bookmark"));
  xmlNsPtr mimeNs = xmlSearchNsByHref(doc.get(), root, X(kMimeNs));
  if (!mimeNs) mimeNs = xmlNewNs(root, X(kMimeNs), X("mime"));

  const std::string uri = FileUri(file);
  const std::string stamp = IsoTime(now);
  xmlNodePtr bookmark = nullptr;
  // The href is compared as a plain string against FileUri's encoding, so the first bookmark with
  // exactly this URI is reused.
  for (xmlNodePtr node = root->children; node && !bookmark; node = node->next)
    if (Named(node, "bookmark") && Attribute(node, "href") == uri) bookmark = node;
  if (!bookmark) {
    bookmark = xmlNewChild(root, nullptr, X("bookmark"), nullptr);
    xmlNewProp(bookmark, X("href"), X(uri.c_str()));
    // "added" is set only for a new bookmark; "modified" and "visited" below are refreshed on
    // every call.
    xmlNewProp(bookmark, X("added"), X(stamp.c_str()));
  }
  xmlSetProp(bookmark, X("modified"), X(stamp.c_str()));
  xmlSetProp(bookmark, X("visited"), X(stamp.c_str()));

  xmlNodePtr info = Child(bookmark, "info");
  if (!info) info = xmlNewChild(bookmark, nullptr, X("info"), nullptr);
  xmlNodePtr metadata = nullptr;
  for (xmlNodePtr node = info->children; node && !metadata; node = node->next)
    if (Named(node, "metadata") && Attribute(node, "owner") == "http://freedesktop.org") metadata = node;
  if (!metadata) {
    metadata = xmlNewChild(info, nullptr, X("metadata"), nullptr);
    xmlNewProp(metadata, X("owner"), X("http://freedesktop.org"));
  }
  // An existing mime-type is left as it is; mimeType only applies when the element is first
  // created.
  if (!Child(metadata, "mime-type", kMimeNs)) {
    xmlNodePtr mime = xmlNewChild(metadata, mimeNs, X("mime-type"), nullptr);
    xmlNewProp(mime, X("type"), X(mimeType.c_str()));
  }
  xmlNodePtr applications = Child(metadata, "applications", kBookmarkNs);
  if (!applications) applications = xmlNewChild(metadata, bookmarkNs, X("applications"), nullptr);
  xmlNodePtr application = nullptr;
  for (xmlNodePtr node = applications->children; node && !application; node = node->next)
    if (Named(node, "application", kBookmarkNs) && Attribute(node, "name") == appName) application = node;
  int count = 0;
  if (application) {
    // A missing or non-numeric count reads as 0 through atoi, so the update below writes 1.
    // Example: count "4" becomes "5".
    count = std::atoi(Attribute(application, "count").c_str());
  } else {
    application = xmlNewChild(applications, bookmarkNs, X("application"), nullptr);
    xmlNewProp(application, X("name"), X(appName.c_str()));
    // exec is written only when the entry is created; later calls leave an existing exec
    // unchanged.
    xmlNewProp(application, X("exec"), X(("'" + appExec + " %u'").c_str()));
  }
  xmlSetProp(application, X("modified"), X(stamp.c_str()));
  xmlSetProp(application, X("count"), X(std::to_string(count + 1).c_str()));

  // Written beside the list and moved over it, so a reader never sees half a file.
  fs::create_directories(fs::path(listPath).parent_path(), error);
  const std::string temporary = listPath + ".velnor-new";
  if (xmlSaveFormatFileEnc(temporary.c_str(), doc.get(), "UTF-8", 1) < 0) {
    fs::remove(temporary, error);
    return false;
  }
  // The new list is limited to owner read and write before it replaces the original.
  fs::permissions(temporary, fs::perms::owner_read | fs::perms::owner_write, error);
  fs::rename(temporary, listPath, error);
  if (error) fs::remove(temporary, error);
  // Each filesystem call taking an error_code resets it on success, so the result reflects the
  // rename; a failed rename removes the temporary file.
  return !error;
}

}  // namespace velnor
