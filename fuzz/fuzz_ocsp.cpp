// Reading an OCSP response as the revocation check does: the input holds the issuer's
// certificate and the certificate asked about (each DER after a two-byte length), then the
// response. It is read as a fresh answer to a request of our own (whose nonce it cannot
// know) and as a cached one, at now and a year on. Nothing is downloaded.
#include <openssl/ocsp.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "signature/uRevocation.h"

using namespace velnor;

namespace {

bool TakeCertificate(const std::string& data, std::size_t& at, X509Ptr& out) {
  if (at + 2 > data.size()) return false;
  const std::size_t size = static_cast<unsigned char>(data[at]) << 8 | static_cast<unsigned char>(data[at + 1]);
  at += 2;
  if (at + size > data.size()) return false;
  out = CertificateFromBytes(std::vector<unsigned char>(data.begin() + static_cast<std::ptrdiff_t>(at),
                                                        data.begin() + static_cast<std::ptrdiff_t>(at + size)));
  at += size;
  return out != nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Setup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::string data(reinterpret_cast<const char*>(bytes), size);
  std::size_t at = 0;
  X509Ptr issuer, certificate;
  if (!TakeCertificate(data, at, issuer) || !TakeCertificate(data, at, certificate)) return 0;
  const std::string response = data.substr(at);
  OCSP_REQUEST* request = OCSP_REQUEST_new();
  OCSP_request_add0_id(request, OCSP_cert_to_id(EVP_sha1(), certificate.get(), issuer.get()));
  OCSP_request_add1_nonce(request, nullptr, -1);
  const std::time_t now = std::time(nullptr);
  for (std::time_t when : {now, now + 365L * 24 * 3600}) {
    for (OCSP_REQUEST* asked : {request, static_cast<OCSP_REQUEST*>(nullptr)}) {
      const TOcspAnswer answer = CheckOcspResponse(response, certificate.get(), issuer.get(), asked, when);
      // The input cannot know our nonce: nothing but NextUpdate can show it is current.
      if (answer.state != TOcspAnswer::unusable && answer.nextUpdate == 0)
        fuzz::Fail("an answer without NextUpdate and without our nonce was used");
      if (answer.state != TOcspAnswer::unusable && answer.nextUpdate <= when)
        fuzz::Fail("an answer past its NextUpdate was used");
    }
  }
  OCSP_REQUEST_free(request);
  fuzz::ExpectNoLeftovers();
  return 0;
}
