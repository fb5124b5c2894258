// The whole check the viewer runs when it opens a document, as data: load, version,
// validation, signatures and supplements.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "settings/iVelnor.h"

namespace velnor {

struct CheckMessage {
  int kind = 0;
  std::string text;  // untranslated, as stored in the message list
};

struct SignatureResult {
  int index = 0;
  int status = 5;
  std::string statusText;
  std::string subject;
  std::string issuer;
  std::string validFrom;  // ISO 8601 or ""
  std::string validTo;
  std::string serialNumber;
  std::string signatureMethod;
  std::string digestMethod;
  int crlResult = 0;
  std::string crlUrl;
  // Where the signer's identity was confirmed: "system-store", "user-folder",
  // "trusted-list" or "" (not confirmed). A trusted-list authority is described also when
  // its service is not granted now (trustStatus then says why).
  std::string trustSource;
  std::string trustCountry, trustProvider, trustService, trustStatus, trustSince;
  std::string trustText;  // the same for people, translated
  // The QC statements of the signer's certificate.
  bool qcStatements = false, qcCompliance = false, qcESignature = false, qcESeal = false,
       qcQualifiedDevice = false;
  std::string qcText;
  // Time (XAdES): the signing time claimed, the time a trusted timestamp proves with its
  // authority, and the moment the verdict judged the certificate at ("" for today). UTC
  // xsd:dateTime or "".
  std::string claimedTime, provenTime, judgedAt;
  std::string timestampAuthority, timestampTrustSource, timestampTrustText;
  struct Timestamp {
    std::string state;  // "valid", "unreadable", "imprint-mismatch", "bad-signature",
                        // "untrusted", "unknown-method", "authority-unknown",
                        // "future"
    std::string time, authority, text;
  };
  std::vector<Timestamp> timestamps;
  std::string claimedTimeText, provenTimeText, judgedAtText;  // for people, translated
  std::vector<std::string> timeNotes;
};

struct SupplementResult {
  std::string fileName;
  bool preview = false;
  bool exists = false;
  std::int64_t size = 0;
  bool check = false;
  int state = 1;  // 1 passed, 2 digest mismatch, 3 invalid nested document, 4 missing,
                  // 5 digest not verified (it could not be computed)
  std::string declaredDigest;
  std::string computedDigest;
  std::vector<CheckMessage> messages;
};

enum class CheckOutcome { Ok, Invalid, NewerVersion, Unreadable };
// Whether a signature in this status makes its document fail.
bool SignatureIsFinding(int status, bool requireSignature);
const char* OutcomeName(CheckOutcome outcome);

struct DocumentCheckResult {
  std::string file;
  CheckOutcome outcome = CheckOutcome::Unreadable;
  std::string version;
  std::string id;
  // The format: "ISDOC", or an EN 16931 syntax ("UBL Invoice", "UBL CreditNote", "CII") with
  // its customisation identifier and the name people know it by ("XRechnung"...).
  std::string format;
  std::string customization;
  std::string guideline;
  std::vector<CheckMessage> messages;
  bool loaded = false;
  std::vector<SignatureResult> signatures;
  int worstSignature = -1;
  std::vector<SupplementResult> supplements;
  // Shown but judging nothing: departures of an ISDOC.PDF from its format, the note on the
  // PDF's own signatures.
  std::vector<CheckMessage> warnings;
  // An ISDOC.PDF: its PDF/A part and level as its metadata says ("" when it says none) and
  // the signers of its own signatures ("" where unreadable).
  bool pdf = false;
  std::string pdfa;
  std::vector<std::string> pdfSigners;

  // --require-trusted-signature: the document passes only with a trusted signature.
  bool requireTrusted = false;

  // Whether this document alone makes the run fail.
  bool HasFindings(bool requireSignature) const;
  // At least one valid signature of a trusted signer (green) and none that fails (red).
  bool TrustedSignature() const;
};

struct CheckOptions {
  bool crlCheck = true;
  bool requireSignature = false;
  bool requireTrusted = false;  // a green signature and no red one
  std::vector<std::string> trustDirs;  // extra folders of trusted certificates
  // The EU trusted lists: the cache (default), refreshed first, read from a folder for this
  // run only, or not used at all.
  enum class TrustedLists { cached, refresh, folder, off };
  TrustedLists trustedLists = TrustedLists::cached;
  std::string trustedListsDir;
};

class DocumentChecker {
 public:
  explicit DocumentChecker(CheckOptions options);
  DocumentCheckResult Check(const std::string& path);

 private:
  CheckOptions options_;
  FormStoragePtr storage_;
};

}  // namespace velnor
