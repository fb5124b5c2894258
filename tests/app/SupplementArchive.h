// Archives with supplements for the window tests and benchmarks: a valid invoice declaring
// them, pictures and PDFs made on the spot.
#pragma once

#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace velnor::test {

// Base64 of the SHA-256 digest, computed without the program's hashing.
std::string Sha256(const std::string& content);
// A PNG of one colour; a JPEG of about width x height with some detail.
std::string Png(int width, int height);
std::string Jpeg(int width, int height, int seed);
// A PDF of the given pages, each filled blue with a line of text.
std::string Pdf(int pages = 1);

struct Supplement {
  std::string declared;      // "isd:Filename"
  std::string entry;         // archive entry; empty: missing from the archive
  std::string content;
  bool preview = false;
  std::string digest = {};   // empty: the right one
};

// A valid invoice declaring the supplements ("faktura.isdoc"), in an archive with those that
// have an entry; returns its path.
std::string Archive(const TempDir& dir, const std::string& name, const std::vector<Supplement>& supplements);

}  // namespace velnor::test
