// Digests of supplement content: the algorithm named by a digest-method identifier, the
// raw digest of a stream, its Base64 text and the comparison with a declared value.
#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <string>
#include <string_view>

#include "core/uPieceTarget.h"

namespace velnor {

// Algorithm identifiers of the platform hash service; 0 is none.
enum THashAlgorithm : unsigned {
  CALG_NONE = 0,
  CALG_SHA1 = 0x8004,
  CALG_SHA_256 = 0x800C,
  CALG_SHA_384 = 0x800D,
  CALG_SHA_512 = 0x800E,
};

// Upper-cases the identifier and looks for "SHA1", "SHA256", "SHA384", "SHA512" in that
// order. False (and CALG_NONE) when none occurs.
bool GetHashAlgorithm(const std::string& identifier, THashAlgorithm& algorithm);

// An incremental digest: pieces in, the raw digest out. Throws EVelnor for an unknown
// algorithm or when the hash library refuses a step.
class THasher {
 public:
  explicit THasher(THashAlgorithm algorithm);
  ~THasher();
  THasher(const THasher&) = delete;
  THasher& operator=(const THasher&) = delete;
  void Update(std::string_view piece);
  std::string Final();

 private:
  void* context_;  // EVP_MD_CTX*
};

// The raw digest of the whole stream, read from position 0 in 64 KiB blocks. Throws EVelnor
// when the stream cannot be rewound or read, or the hash library refuses a step.
std::string HashStream(std::istream& stream, THashAlgorithm algorithm);

// Standard alphabet with "=" padding, no line breaks.
std::string Base64Encode(std::string_view bytes);

// The digest text of some content for a declared algorithm identifier: its Base64 digest,
// or the translated explanation why there is none (unsupported algorithm, or an error while
// reading or hashing). readContent fills the buffer and is not called for an unsupported
// algorithm.
std::string ComputeDigestText(const std::string& identifier,
                              const std::function<void(std::string& buffer)>& readContent);
// A digest, or why none could be computed. A problem is never compared with a declared
// value: its text is the program's own and a document could carry it.
struct TDigestResult {
  bool computed = false;
  std::string value;    // Base64, when computed
  std::string problem;  // translated, when not
  const std::string& Text() const { return computed ? value : problem; }
};
TDigestResult ComputeStreamedDigest(const std::string& identifier,
                                    const std::function<void(TPieceTarget&)>& readPieces,
                                    std::uint64_t expectedSize = 0);

// The same for content read in pieces, each hashed as it arrives: readPieces puts every piece
// into the target it is given, in order, reading it into the room the target lends. Content
// expected to be large is hashed on a second thread while the next pieces are read.
std::string ComputeStreamedDigestText(const std::string& identifier,
                                      const std::function<void(TPieceTarget&)>& readPieces,
                                      std::uint64_t expectedSize = 0);

// A declared value matches only character for character; blanks and line breaks count.
inline bool DigestMatches(const std::string& declared, const std::string& computed) {
  return declared == computed;
}

// A read-only stream over memory that it does not own or copy.
class TMemoryInStream : public std::istream {
 public:
  explicit TMemoryInStream(std::string_view data);

 private:
  struct Buffer : std::streambuf {
    explicit Buffer(std::string_view data);
    pos_type seekoff(off_type off, std::ios_base::seekdir dir,
                     std::ios_base::openmode which) override;
    pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;
  };
  Buffer buffer_;
};

}  // namespace velnor
