#include "check/uCheckSignatures.h"

#include "settings/uDateTime.h"
#include "signature/uSignature.h"

namespace velnor {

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
    result.signatures.push_back(std::move(r));
  }
  const TISDocSignature* worst = signatures.Worst(false);
  result.worstSignature = worst ? worst->Index() : -1;
}

}  // namespace velnor
