// Entry names are only ever compared and shown; they are never turned into paths.
#include "core/uEntryReader.h"

#include <map>
#include <memory>

#include "settings/uFunc.h"
#include "settings/uTranslate.h"

namespace velnor {

namespace {

// Decodes one UTF-8 sequence; a byte that starts no valid sequence stands for itself, as a
// value outside Unicode so that it never equals a decoded character.
char32_t NextCodePoint(const std::string& text, size_t& pos) {
  const unsigned char lead = static_cast<unsigned char>(text[pos]);
  const int extra = lead >= 0xC2 && lead < 0xE0   ? 1
                    : lead >= 0xE0 && lead < 0xF0 ? 2
                    : lead >= 0xF0 && lead < 0xF5 ? 3
                                                  : 0;
  char32_t value = lead & (0x3F >> extra);
  bool valid = extra > 0 && pos + extra < text.size();
  for (int i = 1; valid && i <= extra; ++i) {
    const unsigned char next = static_cast<unsigned char>(text[pos + i]);
    valid = (next & 0xC0) == 0x80;
    value = value << 6 | (next & 0x3F);
  }
  if (!valid) {
    ++pos;
    return lead < 0x80 ? lead : 0x110000 + lead;
  }
  pos += extra + 1;
  return value;
}

// Case folding for ASCII and the Latin letters of Czech and Slovak names.
char32_t FoldCase(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return c | 1;
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c + 1 : c;
  if (c == 0x178) return 0xFF;
  if (c == '/') return '\\';
  return c;
}

bool SameName(const std::string& a, const std::string& b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (FoldCase(NextCodePoint(a, i)) != FoldCase(NextCodePoint(b, j))) return false;
  }
  return i == a.size() && j == b.size();
}

}  // namespace

std::vector<std::string> TEntryReader::NameClashes() const {
  // Folded names as keys: one pass, however many entries.
  std::map<std::u32string, std::vector<size_t>> byName;
  for (size_t i = 0; i < entries_.size(); ++i) {
    std::u32string folded;
    const std::string& name = entries_[i].name;
    for (size_t pos = 0; pos < name.size();) folded += FoldCase(NextCodePoint(name, pos));
    byName[folded].push_back(i);
  }
  std::vector<std::string> findings;
  for (const auto& [folded, indices] : byName) {
    if (indices.size() < 2) continue;
    std::string names;
    for (size_t i : indices) names += (names.empty() ? "'" : ", '") + entries_[i].name + "'";
    findings.push_back(FormatText(
        Translate("Archiv obsahuje více položek se stejným názvem (liší se nanejvýš velikostí "
                  "písmen): %s. Není jisté, kterou z nich odesílatel myslel."),
        {names}));
  }
  return findings;
}

int TEntryReader::IndexOf(const std::string& name) const {
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (SameName(entries_[i].name, name)) return static_cast<int>(i);
  }
  return -1;
}

bool TEntryReader::Extract(const std::string& name, std::string& out, std::string* error) const {
  const int index = IndexOf(name);
  if (index < 0) {
    out.clear();
    if (error) *error = FormatText(Translate("Archiv neobsahuje položku '%s'."), {name});
    return false;
  }
  return Extract(index, out, error);
}

bool TEntryReader::Read(int index, TPieceTarget& target, std::string* error) const {
  std::string whole;
  if (!Extract(index, whole, error)) return false;
  target.Put(whole);
  return true;
}

bool TEntryReader::Read(int index, const std::function<void(std::string_view)>& sink,
                        std::string* error) const {
  // Pieces read into one reused buffer; content already in memory goes to the sink as it is.
  class TSinkTarget : public TPieceTarget {
   public:
    explicit TSinkTarget(const std::function<void(std::string_view)>& sink) : sink_(sink) {}
    TRoom Room(std::size_t most) override {
      if (!buffer_) buffer_.reset(new char[kPieceSize]);
      return {buffer_.get(), std::min(most, kPieceSize)};
    }
    void Filled(std::size_t size) override { sink_(std::string_view(buffer_.get(), size)); }
    void Put(std::string_view piece) override {
      if (!piece.empty()) sink_(piece);
    }

   private:
    const std::function<void(std::string_view)>& sink_;
    std::unique_ptr<char[]> buffer_;
  } target(sink);
  return Read(index, target, error);
}

}  // namespace velnor
