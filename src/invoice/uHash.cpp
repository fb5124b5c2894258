#include "invoice/uHash.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <vector>

#include "core/uExceptions.h"
#include "settings/uFunc.h"
#include "settings/uTranslate.h"

namespace velnor {

namespace {

constexpr std::size_t kBlockSize = 65536;

const EVP_MD* Digest(THashAlgorithm algorithm) {
  switch (algorithm) {
    case CALG_SHA1:
      return EVP_sha1();
    case CALG_SHA_256:
      return EVP_sha256();
    case CALG_SHA_384:
      return EVP_sha384();
    case CALG_SHA_512:
      return EVP_sha512();
    default:
      return nullptr;
  }
}

[[noreturn]] void FailHash(const char* step) {
  std::string text = std::string("Hash failed: ") + step;
  if (const unsigned long code = ERR_get_error()) {
    char reason[256];
    ERR_error_string_n(code, reason, sizeof reason);
    text += " (" + std::string(reason) + ")";
  }
  ERR_clear_error();
  throw EVelnor(text);
}

}  // namespace

bool GetHashAlgorithm(const std::string& identifier, THashAlgorithm& algorithm) {
  std::string upper = identifier;
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  static const std::pair<const char*, THashAlgorithm> kTable[] = {{"SHA1", CALG_SHA1},
                                                                  {"SHA256", CALG_SHA_256},
                                                                  {"SHA384", CALG_SHA_384},
                                                                  {"SHA512", CALG_SHA_512}};
  for (const auto& [substring, value] : kTable) {
    if (upper.find(substring) != std::string::npos) {
      algorithm = value;
      return true;
    }
  }
  algorithm = CALG_NONE;
  return false;
}

std::string HashStream(std::istream& stream, THashAlgorithm algorithm) {
  const EVP_MD* md = Digest(algorithm);
  if (!md) throw EVelnor("Hash failed: unknown algorithm " + std::to_string(algorithm));
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                  &EVP_MD_CTX_free);
  if (!context) FailHash("context");
  if (EVP_DigestInit_ex(context.get(), md, nullptr) != 1) FailHash("init");

  stream.clear();
  if (!stream.seekg(0, std::ios_base::beg))
    throw EVelnor("Hash failed: the stream cannot be rewound");
  std::vector<char> block(kBlockSize);
  for (;;) {
    stream.read(block.data(), static_cast<std::streamsize>(block.size()));
    const std::streamsize count = stream.gcount();
    if (count <= 0) break;
    if (EVP_DigestUpdate(context.get(), block.data(), static_cast<std::size_t>(count)) != 1)
      FailHash("update");
  }
  if (stream.bad()) throw EVelnor("Hash failed: the stream cannot be read");

  std::string digest(static_cast<std::size_t>(EVP_MD_get_size(md)), '\0');
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context.get(), reinterpret_cast<unsigned char*>(digest.data()), &length) !=
      1) {
    FailHash("final");
  }
  digest.resize(length);
  return digest;
}

std::string Base64Encode(std::string_view bytes) {
  std::string text(4 * ((bytes.size() + 2) / 3), '\0');
  const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                                      reinterpret_cast<const unsigned char*>(bytes.data()),
                                      static_cast<int>(bytes.size()));
  text.resize(static_cast<std::size_t>(std::max(written, 0)));
  return text;
}

std::string ComputeDigestText(const std::string& identifier,
                              const std::function<void(std::string& buffer)>& readContent) {
  THashAlgorithm algorithm = CALG_NONE;
  if (!GetHashAlgorithm(identifier, algorithm)) {
    return Translate("Nepodporovaný algoritmus digitálního otisku") + " (" + identifier + ")";
  }
  try {
    std::string content;
    readContent(content);
    TMemoryInStream stream(content);
    return Base64Encode(HashStream(stream, algorithm));
  } catch (const std::exception& e) {
    return FormatText(Translate("Při ověřování digitálního otisku nastala chyba") + " (%s)",
                      {e.what()});
  }
}

TMemoryInStream::Buffer::Buffer(std::string_view data) {
  char* begin = const_cast<char*>(data.data());
  setg(begin, begin, begin + data.size());
}

std::streambuf::pos_type TMemoryInStream::Buffer::seekoff(off_type off, std::ios_base::seekdir dir,
                                                          std::ios_base::openmode which) {
  if (!(which & std::ios_base::in)) return pos_type(off_type(-1));
  off_type base = 0;
  if (dir == std::ios_base::cur) base = gptr() - eback();
  if (dir == std::ios_base::end) base = egptr() - eback();
  const off_type target = base + off;
  if (target < 0 || target > egptr() - eback()) return pos_type(off_type(-1));
  setg(eback(), eback() + target, egptr());
  return pos_type(target);
}

std::streambuf::pos_type TMemoryInStream::Buffer::seekpos(pos_type pos,
                                                          std::ios_base::openmode which) {
  return seekoff(off_type(pos), std::ios_base::beg, which);
}

TMemoryInStream::TMemoryInStream(std::string_view data) : std::istream(nullptr), buffer_(data) {
  rdbuf(&buffer_);
}

}  // namespace velnor
