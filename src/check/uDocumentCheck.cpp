#include "check/uDocumentCheck.h"

#include <exception>

#include "check/uCheckContext.h"
#include "check/uCheckSignatures.h"
#include "check/uEInvoiceCheck.h"
#include "core/uErrors.h"
#include "core/uExceptions.h"
#include "core/uISDoc.h"
#include "core/uPdfReader.h"
#include "core/uZipReader.h"
#include "invoice/iISDocInvoice.h"
#include "settings/uFunc.h"
#include "settings/uMemoryStorage.h"
#include "settings/uTranslate.h"
#include "signature/uXmlSig.h"

namespace velnor {

const char* OutcomeName(CheckOutcome outcome) {
  switch (outcome) {
    case CheckOutcome::Ok:
      return "ok";
    case CheckOutcome::Invalid:
      return "invalid";
    case CheckOutcome::NewerVersion:
      return "newer-version";
    case CheckOutcome::Unreadable:
      break;
  }
  return "unreadable";
}

bool SignatureIsFinding(int status, bool requireSignature) {
  return status == 1 || status == 3 || status == 6 || (requireSignature && status == 5);
}

bool DocumentCheckResult::HasFindings(bool requireSignature) const {
  if (outcome != CheckOutcome::Ok) return true;
  // A document that loaded may still carry a finding about its archive (its manifest).
  if (!messages.empty()) return true;
  for (const auto& s : signatures)
    if (SignatureIsFinding(s.status, requireSignature)) return true;
  if (requireSignature && signatures.empty()) return true;
  if (requireTrusted && !TrustedSignature()) return true;
  for (const auto& s : supplements)
    if (!s.check) return true;
  return false;
}

bool DocumentCheckResult::TrustedSignature() const {
  bool green = false;
  for (const auto& s : signatures) {
    if (s.status == 1 || s.status == 3 || s.status == 5 || s.status == 6) return false;
    green = green || s.status == 0;
  }
  return green;
}

namespace {

std::vector<CheckMessage> MessagesOf(IISDocValidMessages& list, bool warnings = false) {
  std::vector<CheckMessage> result;
  for (int i = 0; i < list.Count(); ++i)
    if (list.IsWarning(i) == warnings) result.push_back({list.GetKind(i), list.GetText(i)});
  return result;
}

void CheckSupplements(IISDocument& doc, DocumentCheckResult& result) {
  auto supplements = doc.Supplements();
  if (!supplements) return;
  for (bool ok = supplements->First(); ok; ok = supplements->Next()) {
    auto supplement = supplements->Current();
    SupplementResult s;
    s.fileName = supplement->FileName();
    s.preview = supplement->IsPreview();
    s.declaredDigest = supplement->DigestValue();
    auto messages = supplement->Messages();
    try {
      s.check = supplement->Check();
      s.messages = MessagesOf(*messages);
    } catch (const std::exception& e) {
      // An attachment that cannot be extracted (or a nested invoice that cannot be
      // validated) fails its own check; the rest of the archive is still reported.
      s.check = false;
      s.messages = MessagesOf(*messages);
      s.messages.push_back({1, e.what()});
    }
    // The state the structure tree shows: the last finding decides.
    s.state = 1;
    if (!s.check)
      for (const auto& m : s.messages) s.state = m.kind + 1;
    if (!s.check && !supplement->DigestProblem().empty()) s.state = 5;
    // Asking for presence, size and digest of a missing attachment records the absence
    // again; the findings above are those of the check alone.
    try {
      s.exists = supplement->Exists();
      s.size = s.exists ? supplement->Size() : 0;
    } catch (const std::exception&) {
      // Presence was already judged by the check above.
    }
    s.computedDigest = supplement->ComputedDigest();
    result.supplements.push_back(std::move(s));
  }
}

bool IsArchiveName(const std::string& path) {
  std::string ext = path.size() >= 7 ? path.substr(path.size() - 7) : "";
  for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".isdocx";
}

// Whether the invoice XML of the file is well-formed; the loader reports text that is no
// XML at all like a document without a version, but for a batch it is unreadable.
bool InvoiceXmlParses(const std::string& path, std::string& reason) {
  std::string ext = path.size() >= 7 ? path.substr(path.size() - 7) : "";
  for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  auto dom = CreateDOM();
  bool parsed = false;
  if (HasPdfExtension(path)) {
    // A PDF without an invoice has nothing to parse; the loader has said so.
    TPdfReader pdf(path);
    const int index = pdf.InvoiceEntry();
    if (index < 0) return false;
    std::string data;
    if (!pdf.Extract(index, data)) return true;
    while (!data.empty() && data.back() == '\0') data.pop_back();
    parsed = dom->loadXML(data);
  } else if (ext == ".isdocx") {
    TZipReader zip(path);
    const int index = MainDocumentEntry(zip);
    if (index >= 0) {
      std::string data;
      if (!zip.Extract(index, data)) return true;
      while (!data.empty() && data.back() == '\0') data.pop_back();
      parsed = dom->loadXML(data);
    }
  } else {
    parsed = dom->load(path);
  }
  if (!parsed) reason = dom->parseError().reason;
  return parsed;
}

}  // namespace

DocumentChecker::DocumentChecker(CheckOptions options)
    : options_(std::move(options)), storage_(std::make_shared<TMemoryFormStorage>()) {
  storage_->WriteBoolean("CRLCheckEnabled", options_.crlCheck);
  for (const auto& dir : options_.trustDirs) AddTrustedCertificateDir(dir);
  // A batch run must not grow the viewer's error log.
  storage_->WriteBoolean("AllowWriteErrorLog", false);
}

DocumentCheckResult DocumentChecker::Check(const std::string& path) {
  DocumentCheckResult result;
  result.file = path;
  result.requireTrusted = options_.requireTrusted;
  if (HasPdfExtension(path) ? CheckEInvoicePdf(path, result)
                            : !IsArchiveName(path) && CheckEInvoiceFile(path, result))
    return result;
  result.format = "ISDOC";
  auto context = TCheckContext::Create(storage_);
  auto messages = context->GetMessages();
  bool newer = false;
  std::string newerVersion;
  std::shared_ptr<TISDocument> doc;
  try {
    doc = TISDocument::Create(
        path, context, [&](const IISDocumentPtr&, const std::string& version, const std::string&) {
          newer = true;
          newerVersion = version;
          throw EAbort();
        });
    doc->XMLDocument();  // an archive without a root-level invoice fails here
    result.loaded = true;
    result.outcome = CheckOutcome::Ok;
  } catch (const EAbort&) {
    result.outcome = newer ? CheckOutcome::NewerVersion : CheckOutcome::Invalid;
    result.version = newerVersion;
    std::string reason;
    try {
      if (!newer && !InvoiceXmlParses(path, reason)) {
        result.outcome = CheckOutcome::Unreadable;
        if (!reason.empty())
          messages->Add(0,
                        FormatText(Translate("Soubor '%s' není dokument XML: %s"), {path, reason}),
                        path, "");
      }
    } catch (const std::exception&) {
      // The loader has already said what was wrong.
    }
  } catch (const std::exception& e) {
    result.outcome = CheckOutcome::Unreadable;
    // The error's text is the last message, as the error box would show it.
    if (messages->Count() == 0 || messages->GetLastText() != e.what())
      messages->Add(0, e.what(), path, "");
  }
  result.messages = MessagesOf(*messages);
  result.warnings = MessagesOf(*messages, true);
  result.pdf = HasPdfExtension(path);
  if (TPdfReader* pdf = doc ? doc->PdfReader() : nullptr) {
    result.pdfa = pdf->PdfaPart() + pdf->PdfaConformance();
    result.pdfSigners = pdf->Signers();
  }

  if (result.loaded) {
    try {
      result.version = doc->Version();
      result.id = doc->ID();
      CheckSignatures(doc, context, options_, result);
      CheckSupplements(*doc, result);
    } catch (const std::exception& e) {
      // A fault after loading (a damaged supplement entry, an impossible date...) makes the
      // document unreadable for the batch, with the reason as its last message.
      result.outcome = CheckOutcome::Unreadable;
      result.messages.push_back({0, e.what()});
    }
  } else if (result.version.empty() && !newer) {
    std::string version;
    for (int i = messages->Count() - 1; i >= 0 && version.empty(); --i) {
      auto* list = dynamic_cast<TISDocValidMessages*>(messages.get());
      if (list) version = list->Item(i).DocumentVersion;
    }
    result.version = version;
  }
  context->DeleteTempFiles();
  return result;
}

}  // namespace velnor
