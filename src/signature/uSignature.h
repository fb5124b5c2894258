// The signatures of one document: each verified at once, with the signer's certificate
// details, the revocation check (uRevocation) and the texts, colours and images of its verdict.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/iISDoc.h"
#include "core/uXMLUtils.h"
#include "settings/iVelnor.h"
#include "settings/uDateTime.h"
#include "signature/uRevocation.h"
#include "signature/uTrustedList.h"
#include "signature/uXades.h"
#include "signature/uXmlSig.h"

namespace velnor {

// 0xRRGGBB; kButtonFaceColor stands for the system's button-face colour.
using TColor = std::uint32_t;
constexpr TColor RGBColor(int r, int g, int b) {
  return static_cast<TColor>((r & 0xFF) << 16 | (g & 0xFF) << 8 | (b & 0xFF));
}
inline constexpr TColor kButtonFaceColor = 0xFF00000F;
inline constexpr TColor kStatusGreen = RGBColor(75, 189, 24);
inline constexpr TColor kStatusRed = RGBColor(254, 54, 38);
inline constexpr TColor kStatusOrange = RGBColor(219, 116, 19);

// Opens a file with the program the desktop associates with it; the UI installs it.
using TOpenFileHandler = std::function<void(const std::string& path)>;
void SetOpenFileHandler(TOpenFileHandler handler);

// The setting "CRLCheckEnabled" (default on), read afresh at every open.
bool ReadCRLCheckEnabled(const IVelnorContextPtr& context);

class TISDocSignature {
 public:
  // Short and long text, colour and image offset of a verdict.
  static std::string StatusTextOf(int status);
  static TColor StatusColorOf(int status);
  static int StatusImageIndexOf(int status);

  explicit TISDocSignature(IVelnorContextPtr context);
  virtual ~TISDocSignature() = default;
  TISDocSignature(const TISDocSignature&) = delete;
  TISDocSignature& operator=(const TISDocSignature&) = delete;

  virtual void Reset() { SetDocument(nullptr); }
  virtual void Changed() {}
  virtual void LanguageChanged() {}

  // Binds the document and verifies this signature. Throws EVelnor when the embedded
  // certificate is not Base64; verification problems end as a status.
  void SetDocument(const IISDocumentPtr& document);
  void SetCRLCheckEnabled(bool value);
  void SetIndex(int value) { index_ = value; }

  std::string StatusText() const { return StatusTextOf(status_); }
  std::string StatusDescription() const;
  TColor StatusColor() const { return StatusColorOf(status_); }
  int StatusImageIndex() const { return StatusImageIndexOf(status_); }
  bool HasSignature() const { return document_ != nullptr && status_ != ssNoSignature; }
  // Hands the embedded certificate, as a ".der" file, to the open-file handler.
  void ShowCertificate();

  int Index() const { return index_; }
  const IVelnorContextPtr& Context() const { return context_; }
  const IISDocumentPtr& Document() const { return document_; }
  const DOMDocument& XmlCopy() const { return xmlCopy_; }
  std::uint8_t Status() const { return status_; }
  const std::string& Subject() const { return subject_; }
  const std::string& Issuer() const { return issuer_; }
  TDateTime ValidFrom() const { return validFrom_; }
  TDateTime ValidTo() const { return validTo_; }
  const std::string& SignatureMethod() const { return signatureMethod_; }
  const std::string& DigestMethod() const { return digestMethod_; }
  const std::string& SerialNumber() const { return serialNumber_; }
  TISDocSignatureCRL& CRL() { return *crl_; }
  const TISDocSignatureCRL& CRL() const { return *crl_; }
  bool CRLCheckEnabled() const { return crlCheckEnabled_; }
  // Where the signer's identity was confirmed (or why a trusted list did not confirm it).
  const TTrustOrigin& TrustOrigin() const { return trustOrigin_; }
  std::string TrustText() const { return TrustOriginText(trustOrigin_); }
  // The QC statements of the signer's certificate.
  const TQcStatements& QcStatements() const { return qc_; }
  std::string QcText() const { return QcStatementsText(qc_); }

  // Time: the XAdES properties, the time the signer claims (0: none), the trusted timestamp
  // that proves a time (null: none) and the moment the verdict judged the certificate at
  // (0: today).
  const TXadesInfo& Xades() const { return xades_; }
  std::time_t ClaimedTime() const { return xades_.claimedTime; }
  const TTimestampCheck* Proof() const { return xades_.Proof(); }
  std::time_t JudgedAt() const { return judgedAt_; }
  // Revoked, but after the proven time: the signature stands, with a note.
  bool RevokedAfterProof() const { return revokedAfterProof_; }
  // Expired, and its list does not name it: lists may drop expired certificates, so the
  // list says nothing about it.
  bool ExpiredAndNotListed() const { return expiredNotListed_; }
  // For the user, in the current language; empty when there is nothing to say.
  std::string ClaimedTimeText() const;
  std::string ProvenTimeText() const;
  std::string JudgedAtText() const;
  std::vector<std::string> TimeNotes() const;
  // Everything the verdict leaves aside: the time notes, counter-signatures not verified,
  // SHA-1.
  std::vector<std::string> Notes() const;
  // Why the signature does not cover the document, or why its certificate is not meant for
  // signing documents; empty when neither.
  const std::string& Problem() const { return problem_; }
  static std::string TimestampStateText(const TTimestampCheck& check);

  // The window asks about revocation off its own thread: with deferral on, SetDocument leaves
  // the check pending and a valid signature reads as revocation unknown until it settles.
  struct TRevocationJob {
    X509Ptr signer;
    std::vector<X509Ptr> carried;
  };
  void SetRevocationDeferred(bool value) { revocationDeferred_ = value; }
  // Null when nothing is pending.
  const TRevocationJob* PendingRevocation() const { return pending_.get(); }
  // Runs a pending check; any thread, nothing of the signature is touched. abort: asked
  // during downloads.
  static std::unique_ptr<TISDocSignatureCRL> CheckRevocation(const TRevocationJob& job,
                                                             std::function<bool()> abort = {});
  // Takes the checked answer and settles the verdict (the thread of the signature).
  void SettleRevocation(std::unique_ptr<TISDocSignatureCRL> checked);

  // The document's XML with the signatures after this one removed.
  void PrepareCopy(const DOMDocument& source);
  void ReadCertificateInfo(X509* certificate);

 private:
  DOMNode SignatureNode() const;
  // Null when the signature carries no certificate; throws EVelnor for bad Base64.
  X509Ptr GetCertificate() const;
  // Every certificate the signature carries; throws EVelnor for bad Base64.
  std::vector<X509Ptr> CarriedCertificates() const;
  void Verify(X509* certificate);
  // Applies crl_'s answer to the verdict the signature itself had.
  void CombineRevocation();

  IVelnorContextPtr context_;
  IISDocumentPtr document_;
  DOMDocument xmlCopy_;
  int index_ = 0;
  std::uint8_t status_ = ssNoSignature;
  std::string subject_, issuer_;
  TDateTime validFrom_ = 0, validTo_ = 0;
  std::string signatureMethod_, digestMethod_, serialNumber_;
  std::unique_ptr<TISDocSignatureCRL> crl_;
  bool crlCheckEnabled_ = true;
  TTrustOrigin trustOrigin_;
  TQcStatements qc_;
  TXadesInfo xades_;
  std::time_t judgedAt_ = 0;
  bool revokedAfterProof_ = false;
  bool expiredNotListed_ = false;
  bool revocationDeferred_ = false;
  std::uint8_t verifiedStatus_ = ssNoSignature;  // before revocation was considered
  std::unique_ptr<TRevocationJob> pending_;
  std::string problem_;
  std::vector<std::string> notes_;
};

class TISDocSignatures {
 public:
  explicit TISDocSignatures(IVelnorContextPtr context);
  virtual ~TISDocSignatures() = default;
  TISDocSignatures(const TISDocSignatures&) = delete;
  TISDocSignatures& operator=(const TISDocSignatures&) = delete;

  virtual void LanguageChanged();

  // Finds and verifies every signature of the document (at least one object, status 5 when
  // unsigned). None clears the list.
  void SetDocument(const IISDocumentPtr& document);
  int Count() const { return static_cast<int>(list_.size()); }
  // Null outside 0..Count-1.
  TISDocSignature* Get(int index) const;
  void Select(int index);
  TISDocSignature* SelectValid(int index);
  // The worst verdict (red before orange before green; ties to the lower index).
  TISDocSignature* Worst(bool select);

  const IVelnorContextPtr& Context() const { return context_; }
  const IISDocumentPtr& Document() const { return document_; }
  int Current() const { return current_; }
  int WorstIndex() const { return worstIndex_; }
  bool CRLCheckEnabled() const { return crlCheckEnabled_; }
  void SetCRLCheckEnabled(bool value) { crlCheckEnabled_ = value; }
  // See TISDocSignature::SetRevocationDeferred; set before SetDocument.
  void SetRevocationDeferred(bool value) { revocationDeferred_ = value; }
  bool RevocationPending() const;
  // After a signature settled its revocation: the worst verdict is chosen again.
  void RevocationSettled();

 private:
  void Load();

  IVelnorContextPtr context_;
  IISDocumentPtr document_;
  std::vector<std::unique_ptr<TISDocSignature>> list_;
  bool crlCheckEnabled_ = true;
  bool revocationDeferred_ = false;
  int current_ = 0;
  int worstIndex_ = -1;
};

// Why the payment QR code must not be offered: a signature whose document was changed, whose
// structure fails or whose certificate was revoked leaves the payment details unproven.
// Translated; empty when no signature fails so (an unsigned document included).
std::string PaymentCodeWithheldReason(const TISDocSignatures& signatures);

}  // namespace velnor
