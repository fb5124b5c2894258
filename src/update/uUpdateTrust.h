// What makes an update list believable, and what the program may do with a download: the
// channel the list came over, the publisher's signature on it, and how the program was
// installed.
#pragma once

#include <string>

namespace velnor {

// How far the offered entry of an update list can be believed.
enum class TUpdateListTrust {
  None,    // plain channel and no valid publisher signature: it informs, nothing it names runs
  Tls,     // fetched over https with a verified certificate (redirects are never followed)
  Signed,  // carries a valid enveloped signature by the pinned publisher key
};

// The publisher signature of a list file.
enum class TListSignature {
  Absent,   // none, or no publisher certificate is installed to check one against
  Valid,    // made with the publisher key and binding the whole list
  Invalid,  // present but wrong: changed after signing, or made with another key
};

// The installation data folder (where def_lang lives).
std::string UpdateDataFolder();
// Points the installation data of the update machinery elsewhere (tests); empty: the real one.
void SetUpdateDataFolder(const std::string& dir);

// The pinned publisher certificate (PEM) in the installation data.
std::string PublisherCertificateFile();
// Whether a publisher certificate is installed: then only its signature authenticates a
// list, whatever channel the list came over.
bool PublisherCertificateInstalled();
// The signature state of the list file against the pinned publisher certificate.
TListSignature CheckListSignature(const std::string& fileName);

// The package format the program was installed from ("deb"), read from the marker file
// "packaged" in the installation data; empty for an installation of its own.
std::string InstalledPackageFormat();

// Whether the address uses https (scheme compared without regard to case).
bool IsHttpsURL(const std::string& url);

// The publisher's download page, offered when an update cannot be authenticated.
std::string DownloadPageURL();

}  // namespace velnor
