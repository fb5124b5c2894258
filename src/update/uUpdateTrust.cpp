/*
 * Locates the update data folder and reads the files in it that decide how far update data is
 * believed. The folder is a process-wide override kept under gDataLock, falling back to the
 * templates directory. A readable PEM publisher certificate there pins the key: CheckListSignature
 * accepts only a top-level XML-DSig Signature verified with it, and its mere presence makes
 * TISDocUpdateList::Trust refuse https-only trust. A file named packaged marks a package-manager
 * installation.
 */
#include "update/uUpdateTrust.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>

#include "core/uXMLUtils.h"
#include "signature/uXmlSig.h"
#include "update/uUpdateList.h"

namespace velnor {

namespace {

std::mutex gDataLock;
std::string gDataFolder;

// Returns null for a missing file or one without a PEM certificate; clearing the OpenSSL error
// queue keeps this failure from showing up in later OpenSSL calls.
X509Ptr ReadCertificate(const std::string& fileName) {
  std::FILE* file = std::fopen(fileName.c_str(), "rb");
  if (!file) return nullptr;
  X509Ptr cert(PEM_read_X509(file, nullptr, nullptr, nullptr));
  std::fclose(file);
  ERR_clear_error();
  return cert;
}

std::string Trimmed(std::string text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  size_t start = 0;
  while (start < text.size() && std::isspace(static_cast<unsigned char>(text[start]))) ++start;
  return text.substr(start);
}

}  // namespace

std::string UpdateDataFolder() {
  {
    std::lock_guard<std::mutex> lock(gDataLock);
    if (!gDataFolder.empty()) return gDataFolder;
  }
  return TemplatesDir();
}

void SetUpdateDataFolder(const std::string& dir) {
  std::lock_guard<std::mutex> lock(gDataLock);
  gDataFolder = dir;
}

std::string PublisherCertificateFile() {
  return UpdateDataFolder() + "/update-publisher.pem";
}

bool PublisherCertificateInstalled() {
  return ReadCertificate(PublisherCertificateFile()) != nullptr;
}

TListSignature CheckListSignature(const std::string& fileName) {
  X509Ptr publisher = ReadCertificate(PublisherCertificateFile());
  if (!publisher) return TListSignature::Absent;
  try {
    TXmlSig sig(fileName);
    xmlNodePtr root = xmlDocGetRootElement(sig.Doc());
    bool signedList = false;
    // Only a direct child of the root named Signature in the XML-DSig namespace counts; a
    // signature nested deeper leaves the list Absent.
    for (xmlNodePtr node = root ? root->children : nullptr; node; node = node->next)
      if (node->type == XML_ELEMENT_NODE && xmlStrEqual(node->name, BAD_CAST "Signature") &&
          node->ns && xmlStrEqual(node->ns->href, BAD_CAST "http://www.w3.org/2000/09/xmldsig#"))
        signedList = true;
    if (!signedList) return TListSignature::Absent;
    // Canonical form leaves out the document type, so defaults declared there would change
    // what the list says without touching the signature.
    if (xmlGetIntSubset(sig.Doc()) != nullptr) return TListSignature::Invalid;
    return sig.VerifyWithKeyOf(publisher.get()) ? TListSignature::Valid : TListSignature::Invalid;
  } catch (const std::exception&) {
    return TListSignature::Invalid;
  }
}

std::string InstalledPackageFormat() {
  std::ifstream in(UpdateDataFolder() + "/packaged", std::ios::binary);
  if (!in) return "";
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  text = Trimmed(text);
  // Present but empty still means "installed by a package manager".
  return text.empty() ? "package" : text;
}

bool IsHttpsURL(const std::string& url) {
  std::string scheme;
  for (char c : Trimmed(url)) {
    if (c == ':') break;
    scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return scheme == "https" && Trimmed(url).find("://") == scheme.size();
}

std::string DownloadPageURL() {
  return UpdateServerURL(kDefaultUpdateBaseURL, "/velnor/");
}

}  // namespace velnor
