// The revocation check's own reading: the first byte chooses what the rest is.
//   even: a downloaded list (DER or PEM), read for two certificates whose issuers match the
//         seed lists; no issuer's key is known here, so every list ends unauthenticated
//   odd:  a certificate (DER) whose distribution points are read
// Nothing is downloaded.
#include <openssl/x509.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "core/uExceptions.h"
#include "settings/uDateTime.h"
#include "signature/uSignature.h"

using namespace velnor;

namespace {

// Issuer name and serial are all a list lookup compares; the seeds name these issuers.
X509Ptr CertificateOf(const char* issuerCommonName, long serial) {
  X509Ptr cert(X509_new());
  X509_NAME* name = X509_NAME_new();
  const std::pair<const char*, const char*> parts[] = {
      {"C", "CZ"}, {"O", "Velnor Test"}, {"CN", issuerCommonName}};
  for (const auto& [field, value] : parts)
    X509_NAME_add_entry_by_txt(name, field, MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(value), -1, -1, 0);
  X509_set_issuer_name(cert.get(), name);
  X509_set_subject_name(cert.get(), name);
  X509_NAME_free(name);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  return cert;
}

void ReadDates(const TISDocSignatureCRL& crl) {
  for (TDateTime value : {crl.ThisUpdate(), crl.NextUpdate(), crl.RevocationDate()})
    DecodeDateTime(value);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Setup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const X509Ptr fromOtherCa = CertificateOf("Velnor Untrusted CA", 0x20);
  static const X509Ptr fromRoot = CertificateOf("Velnor Test Root", 0x22);
  if (size == 0) return 0;
  const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] % 2 == 0) {
    for (X509* cert : {fromOtherCa.get(), fromRoot.get()}) {
      TISDocSignatureCRL crl;
      crl.SetCertificate(cert);
      crl.CheckList(rest);
      ReadDates(crl);
      crl.StatusText();
    }
  } else {
    const std::vector<unsigned char> bytes(rest.begin(), rest.end());
    X509Ptr cert = CertificateFromBytes(bytes);
    if (!cert) return 0;
    TISDocSignatureCRL crl;
    try {
      crl.SetCertificate(cert.get());
    } catch (const EVelnor&) {
      return 0;  // a damaged extension: the signature is marked invalid
    }
    for (const std::string& url : crl.URLs())
      if (url.size() > rest.size()) fuzz::Fail("an address longer than the certificate");
  }
  fuzz::ExpectNoLeftovers();
  return 0;
}
