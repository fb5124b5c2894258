// Digest algorithms by identifier, stream hashing, Base64 and the digest texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string_view>

#include "core/uExceptions.h"
#include "invoice/uHash.h"
#include "settings/uTranslate.h"

namespace velnor {
namespace {

TEST(HashAlgorithm, FoundBySubstringInTableOrder) {
  const std::pair<const char*, THashAlgorithm> cases[] = {
      {"http://www.w3.org/2000/09/xmldsig#sha1", CALG_SHA1},
      {"http://www.w3.org/2001/04/xmlenc#sha256", CALG_SHA_256},
      {"http://www.w3.org/2001/04/xmldsig-more#sha384", CALG_SHA_384},
      {"http://www.w3.org/2001/04/xmlenc#sha512", CALG_SHA_512},
      {"urn:x#SHA256", CALG_SHA_256},
      {"Sha512", CALG_SHA_512},
      // "SHA1" is looked for first, so it wins wherever it stands.
      {"sha512-then-sha1", CALG_SHA1},
      {"http://www.w3.org/2001/04/xmldsig-more#md5", CALG_NONE},
      {"sha-256", CALG_NONE},
      {"", CALG_NONE},
  };
  for (const auto& [identifier, expected] : cases) {
    SCOPED_TRACE(identifier);
    THashAlgorithm algorithm = CALG_SHA1;
    EXPECT_EQ(GetHashAlgorithm(identifier, algorithm), expected != CALG_NONE);
    EXPECT_EQ(algorithm, expected);
  }
}

TEST(HashStream, KnownDigestsAndTheirBase64) {
  struct Case {
    THashAlgorithm algorithm;
    const char* input;
    const char* base64;
  } cases[] = {
      {CALG_SHA1, "abc", "qZk+NkcGgWq6PiVxeFDCbJzQ2J0="},
      {CALG_SHA_256, "abc", "ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0="},
      {CALG_SHA_384, "abc", "ywB1P0WjXou1oD1pmsZQBycsMqsO3tFjGotgWkP/W+2AhgcroefMI1i67KE0yCWn"},
      {CALG_SHA_512, "abc",
       "3a81oZNherrMQXNJriBBMRLm+k6JqX6iCp7u5ktV05ohkpkqJ0/BqDa6PCOj/uu9RU1EI2Q86A4qmslPpUyknw=="},
      {CALG_SHA_256, "", "47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU="},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base64);
    std::istringstream stream(c.input);
    EXPECT_EQ(Base64Encode(HashStream(stream, c.algorithm)), c.base64);
  }
}

TEST(HashStream, HashesFromTheStartAcrossBlocks) {
  // Three blocks and a bit, read after the stream was left at its end.
  std::string content(3 * 65536 + 5, 'x');
  std::istringstream stream(content);
  stream.seekg(0, std::ios::end);
  const std::string whole = HashStream(stream, CALG_SHA_256);
  TMemoryInStream memory(content);
  EXPECT_EQ(HashStream(memory, CALG_SHA_256), whole);
  content.back() = 'y';
  TMemoryInStream changed(content);
  EXPECT_NE(HashStream(changed, CALG_SHA_256), whole);
  EXPECT_EQ(whole.size(), 32u);

  std::istringstream any("x");
  EXPECT_THROW(HashStream(any, CALG_NONE), EVelnor);
}

TEST(Base64, PaddingWithoutLineBreaks) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
      {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {std::string("\xff\xfe", 2), "//4="}};
  for (const auto& [bytes, text] : cases) EXPECT_EQ(Base64Encode(bytes), text);
  const std::string long64 = Base64Encode(std::string(200, '\0'));
  EXPECT_EQ(long64.find('\n'), std::string::npos);
  EXPECT_EQ(long64.size(), 268u);
  // Digest texts: 28, 44 and 88 characters with their padding.
  EXPECT_EQ(Base64Encode(std::string(20, 'a')).size(), 28u);
  EXPECT_EQ(Base64Encode(std::string(32, 'a')).back(), '=');
  EXPECT_EQ(Base64Encode(std::string(64, 'a')).substr(86), "==");
}

TEST(DigestText, ExplainsWhyThereIsNoDigest) {
  bool read = false;
  const std::string md5 = "http://www.w3.org/2001/04/xmldsig-more#md5";
  EXPECT_EQ(ComputeDigestText(md5, [&](std::string&) { read = true; }),
            Translate("Nepodporovaný algoritmus digitálního otisku") + " (" + md5 + ")");
  EXPECT_FALSE(read);
  EXPECT_EQ(ComputeDigestText("sha256", [](std::string& buffer) { buffer = "abc"; }),
            "ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0=");
  EXPECT_EQ(
      ComputeDigestText("sha256", [](std::string&) { throw EISDocument("archiv je poškozený"); }),
      Translate("Při ověřování digitálního otisku nastala chyba") + " (archiv je poškozený)");
}

// Pieces are hashed as they arrive, on the reader's thread for small content and on a second
// thread for large content, put in from memory or read into the room the hasher lends: the
// digest and the reasons for none are the same every way.
TEST(DigestText, StreamedPiecesGiveTheDigestOfTheWhole) {
  std::string content;
  for (unsigned i = 0; i < 2300000; ++i) content += static_cast<char>(i * 7919u % 251);
  const std::string whole = ComputeDigestText("http://www.w3.org/2001/04/xmlenc#sha512",
                                              [&](std::string& buffer) { buffer = content; });
  const std::string failure =
      Translate("Při ověřování digitálního otisku nastala chyba") + " (archiv je poškozený)";
  // Piece sizes below, at and above the background hasher's slots, and one huge piece.
  for (const size_t piece : {size_t{1}, size_t{4093}, size_t{262144}, size_t{1048576},
                             size_t{1100000}, content.size()}) {
    for (const bool lent : {false, true}) {
      for (const std::uint64_t expected : {std::uint64_t{0}, std::uint64_t{64} << 20}) {
        SCOPED_TRACE(std::to_string(piece) + (lent ? " lent " : " put ") +
                     std::to_string(expected));
        // A lent room may be smaller than asked for: the rest goes into the next one.
        const auto put = [&](TPieceTarget& target, std::string_view part) {
          while (lent && !part.empty()) {
            const TRoom room = target.Room(part.size());
            ASSERT_GT(room.size, 0u);
            ASSERT_LE(room.size, part.size());
            std::copy_n(part.data(), room.size, room.data);
            target.Filled(room.size);
            part.remove_prefix(room.size);
          }
          if (!lent) target.Put(part);
        };
        const auto pieces = [&](TPieceTarget& target) {
          for (size_t at = 0; at < content.size(); at += piece)
            put(target, std::string_view(content).substr(at, piece));
        };
        EXPECT_EQ(
            ComputeStreamedDigestText("http://www.w3.org/2001/04/xmlenc#sha512", pieces, expected),
            whole);
        // A read that fails halfway gives the reason, never a digest of what was read.
        EXPECT_EQ(ComputeStreamedDigestText(
                      "sha512",
                      [&](TPieceTarget& target) {
                        put(target, std::string_view(content).substr(0, content.size() / 2));
                        throw EISDocument("archiv je poškozený");
                      },
                      expected),
                  failure);
      }
    }
  }
  bool read = false;
  EXPECT_EQ(ComputeStreamedDigestText(
                "md5", [&](TPieceTarget&) { read = true; }, 1u << 30),
            Translate("Nepodporovaný algoritmus digitálního otisku") + " (md5)");
  EXPECT_FALSE(read);
}

TEST(DigestText, ComparisonIsExact) {
  const std::string digest = "ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0=";
  EXPECT_TRUE(DigestMatches(digest, digest));
  for (const std::string& declared : std::vector<std::string>{
           digest + "\n", " " + digest,
           "UNGWV48BZ+PBQUDEXA4II7ADYAOWF3QCTBD/YFIAFA0=", digest.substr(0, 43)}) {
    EXPECT_FALSE(DigestMatches(declared, digest)) << declared;
  }
}

}  // namespace
}  // namespace velnor
