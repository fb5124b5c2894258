/*
 * Copies the verification results of a loaded document's signatures into plain SignatureResult
 * records and prepares the trusted lists a run uses. CheckSignatures drives TISDocSignatures: CRL
 * checking is set before the document is attached. Then each signature's certificate, trust,
 * qualified-certificate and time data are read, with ReadTimes handling the time part.
 * PrepareTrustedLists picks the trust index according to the option and turns out-of-date or
 * failed lists into translated lines for the user.
 */
#include "check/uCheckSignatures.h"

#include <ctime>

#include "settings/uDateTime.h"
#include "settings/uFunc.h"
#include "settings/uTranslate.h"
#include "signature/uSignature.h"
#include "signature/uTrustedList.h"

namespace velnor {

namespace {

// Maps the origin kind to its JSON name; any other kind gives an empty string.
std::string TrustSourceName(const TTrustOrigin& origin) {
  switch (origin.kind) {
    case TTrustOrigin::toSystemStore: return "system-store";
    case TTrustOrigin::toUserFolder: return "user-folder";
    case TTrustOrigin::toTrustedList: return "trusted-list";
    default: return "";
  }
}

// The return after the switch covers values outside the enum.
const char* StateName(TTimestampState state) {
  switch (state) {
    case TTimestampState::valid: return "valid";
    case TTimestampState::unreadable: return "unreadable";
    case TTimestampState::imprintMismatch: return "imprint-mismatch";
    case TTimestampState::badSignature: return "bad-signature";
    case TTimestampState::untrusted: return "untrusted";
    case TTimestampState::unknownMethod: return "unknown-method";
    case TTimestampState::authorityUnknown: return "authority-unknown";
    case TTimestampState::future: return "future";
  }
  return "";
}

// A zero time_t means the time is absent, so it maps to an empty string rather than the epoch.
std::string UtcOrEmpty(std::time_t value) {
  return value != 0 ? FormatXsdDateTime(value) : std::string();
}

// The proof fields stay empty when the signature has no proof. Every XAdES timestamp is recorded
// whatever its state, with its state name, time, authority and readable text.
void ReadTimes(const TISDocSignature& s, SignatureResult& r) {
  r.claimedTime = UtcOrEmpty(s.ClaimedTime());
  r.judgedAt = UtcOrEmpty(s.JudgedAt());
  if (const TTimestampCheck* proof = s.Proof()) {
    r.provenTime = UtcOrEmpty(proof->time);
    r.timestampAuthority = proof->authority;
    r.timestampTrustSource = TrustSourceName(proof->origin);
    r.timestampTrustText = TrustOriginText(proof->origin);
  }
  for (const auto& check : s.Xades().timestamps)
    r.timestamps.push_back({StateName(check.state), UtcOrEmpty(check.time), check.authority,
                            TISDocSignature::TimestampStateText(check)});
  r.claimedTimeText = s.ClaimedTimeText();
  r.provenTimeText = s.ProvenTimeText();
  r.judgedAtText = s.JudgedAtText();
  r.timeNotes = s.Notes();
}

}  // namespace

void CheckSignatures(const IISDocumentPtr& document, const IVelnorContextPtr& context,
                     const CheckOptions& options, DocumentCheckResult& result) {
  TISDocSignatures signatures(context);
  signatures.SetCRLCheckEnabled(options.crlCheck);
  signatures.SetDocument(document);
  for (int i = 0; i < signatures.Count(); ++i) {
    const TISDocSignature* s = signatures.Get(i);
    SignatureResult r;
    r.index = s->Index();
    r.status = s->Status();
    r.statusText = s->StatusText();
    r.subject = s->Subject();
    r.issuer = s->Issuer();
    r.validFrom = FormatISODateTime(s->ValidFrom());
    r.validTo = FormatISODateTime(s->ValidTo());
    r.serialNumber = s->SerialNumber();
    r.signatureMethod = s->SignatureMethod();
    r.digestMethod = s->DigestMethod();
    r.crlResult = s->CRL().Result();
    r.crlUrl = s->CRL().CurrentURL();
    const TTrustOrigin& origin = s->TrustOrigin();
    r.trustSource = TrustSourceName(origin);
    // Country, provider, service, status and since are filled only for a listed origin; other
    // origins leave them empty, and a since of zero also stays empty.
    if (origin.listed()) {
      r.trustCountry = origin.country;
      r.trustProvider = origin.provider;
      r.trustService = origin.service;
      r.trustStatus = origin.status;
      r.trustSince = origin.since ? FormatXsdDateTime(origin.since) : "";
    }
    r.trustText = s->TrustText();
    const TQcStatements& qc = s->QcStatements();
    r.qcStatements = qc.present;
    r.qcCompliance = qc.compliance;
    r.qcESignature = qc.esign;
    r.qcESeal = qc.eseal;
    r.qcQualifiedDevice = qc.sscd;
    r.qcText = s->QcText();
    ReadTimes(*s, r);
    result.signatures.push_back(std::move(r));
  }
  // Stores the worst signature's own index, or -1 when Worst returns none.
  const TISDocSignature* worst = signatures.Worst(false);
  result.worstSignature = worst ? worst->Index() : -1;
}

// Off disables lists and reports nothing. Cached uses the stored index and reports nothing when
// there is none. Refresh fetches over HTTP and stores the result. Folder reads lists from
// trustedListsDir, checked against the pinned signers, and installs the index without storing it.
std::vector<std::string> PrepareTrustedLists(const CheckOptions& options) {
  std::vector<std::string> problems;
  TTrustIndexPtr index;
  switch (options.trustedLists) {
    case CheckOptions::TrustedLists::off:
      SetTrustedListsEnabled(false);
      return problems;
    case CheckOptions::TrustedLists::cached:
      index = CurrentTrustIndex();
      if (!index) return problems;
      break;
    case CheckOptions::TrustedLists::refresh:
      index = RefreshAndStoreTrustedLists(HttpTrustedListFetch(TTrustConnection{}));
      break;
    case CheckOptions::TrustedLists::folder: {
      TTrustedListSource source;
      source.anchors = PinnedLotlSigners();
      source.fetch = FolderTrustedListFetch(options.trustedListsDir);
      source.fetchNational = FolderNationalListFetch(options.trustedListsDir);
      auto read = std::make_shared<TTrustIndex>(RefreshTrustedLists(source, nullptr));
      InstallTrustIndex(read);
      index = read;
      break;
    }
  }
  // Lists past their NextUpdate decide nothing until they are refreshed.
  for (const TListState* list : index->OutOfDate(std::time(nullptr)))
    problems.push_back(FormatText(Translate("Důvěryhodný seznam %s (%s) je zastaralý (platil do %s) a pro "
                                            "ověření se nepoužije; obnovte seznamy volbou "
                                            "--refresh-trusted-lists."),
                                  {list->country, list->url, FormatXsdDateTime(list->nextUpdate)}));
  // For a cached index only staleness is reported; per-list problems are listed only after a
  // refresh or a folder read.
  if (options.trustedLists == CheckOptions::TrustedLists::cached) return problems;
  // Each list with a problem other than none gives one line with its country, URL and problem
  // text.
  for (const auto& list : index->lists) {
    if (list.problem == TListProblem::none) continue;
    problems.push_back(FormatText(Translate("Důvěryhodný seznam %s (%s) nebyl použit: %s"),
                                  {list.country, list.url, ListProblemText(list.problem, list.detail)}));
  }
  return problems;
}

}  // namespace velnor
