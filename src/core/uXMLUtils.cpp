/*
 * Reads typed values out of XML by XPath and works out which ISDOC version and template set a
 * document needs. CreateDOM makes documents whose XPath selections know the xsl, xsi, dsig and isd
 * prefixes. NodeSelect and NodeSelectAll accept a null node, and the NodeText, NodeInteger,
 * NodeFloat and NodeDate readers build on NodeSelect, returning their default when the node is
 * missing and trimming text before parsing. The iterator base keeps one position that runs from -1
 * to Count(). Version strings become three integers through a regex compiled once, are compared
 * part by part, and are mapped to template versions through newest-first tables.
 */
#include "core/uXMLUtils.h"

// Must come before the pcre2.h include: it selects the 8-bit code unit functions, so the
// pcre2_compile and pcre2_match calls below take the bytes of std::string.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>
#include <sys/stat.h>

#include <cassert>
#include <charconv>
#include <cstdlib>

#include "core/uExceptions.h"
#include "settings/uFunc.h"

namespace velnor {

namespace {

std::string Decl(const char* prefix, const char* uri) {
  return std::string("xmlns:") + prefix + "='" + uri + "'";
}

// Strips only space, tab, CR and LF from both ends. For "  12\n", b = 2 and e = 3, giving
// substr(2, 2) = "12"; empty or all-whitespace text gives "".
std::string Trim(const std::string& s) {
  const char* ws = " \t\r\n";
  const auto b = s.find_first_not_of(ws);
  if (b == std::string::npos) return {};
  const auto e = s.find_last_not_of(ws);
  return s.substr(b, e - b + 1);
}

bool IsDir(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Parses the whole string as an int. from_chars rejects a leading '+', so one is skipped first,
// and an unparsed tail fails ptr == last ("12a" stops before 'a'). A value beyond int range gives
// result_out_of_range and false, which ParseVersion turns into INT32_MAX.
bool ParseInt(const std::string& text, int& out) {
  if (text.empty()) return false;
  const char* first = text.data();
  const char* last = first + text.size();
  if (*first == '+') ++first;
  if (first == last || *first == '+' || (*first == '-' && first + 1 == last)) return false;
  auto [ptr, ec] = std::from_chars(first, last, out);
  return ec == std::errc() && ptr == last;
}

}  // namespace

// CreateDOM installs this set, joined by single spaces; DocumentVersionOfFile's
// "/isd:Invoice/@version" depends on its isd prefix.
std::string DocumentNamespaces() {
  return Decl("xsl", kNsXsl) + " " + Decl("xsi", kNsXsi) + " " + Decl("dsig", kNsDsig) + " " +
         Decl("isd", kNsIsdoc);
}

std::string TransformNamespaces() {
  return Decl("svrl", kNsSvrl) + " " + Decl("xsl", kNsXsl) + " " + Decl("xsi", kNsXsi) + " " +
         Decl("isd", kNsIsdoc);
}

std::string ErrorLogNamespaces() {
  return Decl("xsl", kNsXsl) + " " + Decl("xsi", kNsXsi) + " ";
}

// ---------------------------------------------------------------- iterators

bool TISDocCustomIterator::First() {
  // Position 0 is set even for an empty list, where it equals Count() and so already means past
  // the end.
  position_ = 0;
  return Count() > 0;
}

bool TISDocCustomIterator::Prior() {
  // Clamped at -1: from 0 one step gives -1 and false, and further calls stay at -1.
  position_ = std::max(position_ - 1, -1);
  return position_ >= 0;
}

bool TISDocCustomIterator::Next() {
  // Clamped at Count(): with three nodes, Next from 2 moves to 3, returns false and stays there. A
  // fresh iterator starts at -1, so its first Next lands on 0.
  position_ = std::min(position_ + 1, Count());
  return position_ < Count();
}

bool TISDocCustomIterator::Last() {
  position_ = Count() - 1;
  return position_ >= 0;
}

bool TISDocCustomIterator::IsEmpty() {
  return Count() == 0;
}

int TXMLNodesIterator::Count() {
  // A null list, which NodeSelectAll returns for a null node, counts as empty.
  return list_ ? list_->length() : 0;
}

DOMNode TXMLNodesIterator::CurrentNode() {
  assert(list_ && "iterator without a node list");
  // The position is not range-checked here; read it only after a positioning call returned true.
  // Without assert, a null list gives a null node.
  return list_ ? list_->item(position_) : DOMNode();
}

// ---------------------------------------------------------------- readers

DOMDocument CreateDOM() {
  auto doc = xml::Document::create();
  // Whitespace in text is kept as loaded, which is why the typed readers below trim before
  // parsing.
  doc->preserveWhiteSpace = true;
  doc->setSelectionNamespaces(DocumentNamespaces());
  return doc;
}

DOMNode NodeSelect(const DOMNode& node, const std::string& xpath) {
  // A null node gives a null result without calling into it, so a lookup that found nothing can be
  // passed on.
  return node.isNull() ? DOMNode() : node.selectSingleNode(xpath);
}

DOMNodeList NodeSelectAll(const DOMNode& node, const std::string& xpath) {
  return node.isNull() ? nullptr : node.selectNodes(xpath);
}

std::string NodeText(const DOMNode& node, const std::string& xpath, const std::string& def) {
  DOMNode found = NodeSelect(node, xpath);
  // Only a missing node yields def; a present but empty element yields "".
  return found.isNull() ? def : found.text();
}

int NodeInteger(const DOMNode& node, const std::string& xpath, int def) {
  DOMNode found = NodeSelect(node, xpath);
  if (found.isNull()) return def;
  int value = 0;
  // " 42 " trims to "42" and gives 42; "4.5", "" or a value past int range give def.
  return ParseInt(Trim(found.text()), value) ? value : def;
}

double NodeFloat(const DOMNode& node, const std::string& xpath, double def) {
  DOMNode found = NodeSelect(node, xpath);
  return found.isNull() ? def : StrToFloatDot(Trim(found.text()), def);
}

TDateTime NodeDate(const DOMNode& node, const std::string& xpath, TDateTime def) {
  DOMNode found = NodeSelect(node, xpath);
  // Unlike the other readers, a present node is parsed even when empty, so bad text does not fall
  // back to def.
  return found.isNull() ? def : ParseISODate(Trim(found.text()));
}

double StrToFloatDot(const std::string& text, double def) {
  const std::string t = Trim(text);
  // Only sign, digits, one fraction and an exponent: from_chars alone would also take
  // "inf" and "nan".
  size_t i = 0;
  const size_t n = t.size();
  // For "-1.5e3": the sign, the mantissa digits 1 and 5 (digits = 2), then exponent digits 3,
  // ending with i == n. ".5" and "5." pass, but "." does not.
  if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
  size_t digits = 0;
  while (i < n && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, ++digits;
  if (i < n && t[i] == '.') {
    ++i;
    while (i < n && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, ++digits;
  }
  // Text with no mantissa digit, such as "", "+" or ".", gives def.
  if (digits == 0) return def;
  if (i < n && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
    size_t expDigits = 0;
    while (i < n && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, ++expDigits;
    if (expDigits == 0) return def;
  }
  // Anything left over, such as the comma in "1,5", gives def.
  if (i != n) return def;
  const char* first = t.data();
  // from_chars refuses a leading '+', so it is stepped over; from_chars also ignores the locale,
  // which keeps "." as the separator.
  if (*first == '+') ++first;
  double value = 0;
  auto [ptr, ec] = std::from_chars(first, t.data() + n, value);
  // A magnitude beyond double, e.g. "1e999", reports result_out_of_range and gives def.
  if (ec != std::errc() || ptr != t.data() + n) return def;
  return value;
}

TDateTime ParseISODate(const std::string& text) {
  // Reads fixed columns, not separators: 0-3 year, 5-6 month, 8-9 day. A column past the end, or
  // text that is not an integer, gives 0, so seven characters yield day 0; anything after column 9
  // is ignored.
  auto part = [&](size_t pos, size_t len) {
    if (pos >= text.size()) return 0;
    int v = 0;
    return ParseInt(text.substr(pos, len), v) ? v : 0;
  };
  return EncodeDate(part(0, 4), part(5, 2), part(8, 2));
}

// ---------------------------------------------------------------- templates and versions

std::string PathJoin(const std::string& dir, const std::string& name) {
  // An empty folder returns the name alone, and a folder already ending in '/' gets no second one.
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

std::string TemplatesDir() {
  // A non-empty variable wins without a check that it names a folder.
  if (const char* env = std::getenv("VELNOR_TEMPLATES_DIR"); env != nullptr && *env != '\0')
    return env;
  const std::string beside = PathJoin(ProgramDir(), "templates");
  if (IsDir(beside)) return beside;
  const std::string installed = PathJoin(ProgramDir(), "../share/velnor/templates");
  if (IsDir(installed)) return installed;
  // When neither folder exists, the path beside the program is returned anyway.
  return beside;
}

// Takes the first run of digits and up to two more parts after dots, allowing spaces around dots
// and dropping leading zeros. "v 06 . 02.1" gives (6, 2, 1), and "06.00" gives (6, 0, 0) because
// 0* backs off to leave one digit.
std::tuple<int, int, int> ParseVersion(const std::string& text) {
  struct Pattern {
    pcre2_code* code = nullptr;
    Pattern() {
      int err = 0;
      PCRE2_SIZE offset = 0;
      code = pcre2_compile(
          reinterpret_cast<PCRE2_SPTR>(R"(0*(\d+)(?:\s*\.\s*0*(\d+)(?:\s*\.\s*0*(\d+))?)?)"),
          PCRE2_ZERO_TERMINATED, 0, &err, &offset, nullptr);
    }
    ~Pattern() { pcre2_code_free(code); }
  };
  // Compiled on the first call under the thread-safe static rule and freed at exit; all later
  // calls share the compiled code.
  static const Pattern pattern;
  if (pattern.code == nullptr) return {0, 0, 0};
  pcre2_match_data* md = pcre2_match_data_create_from_pattern(pattern.code, nullptr);
  const int rc = pcre2_match(pattern.code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(),
                             0, 0, md, nullptr);
  int parts[3] = {0, 0, 0};
  // rc is the highest set group plus one, so g < rc skips groups past it; no match leaves (0, 0,
  // 0).
  if (rc > 0) {
    PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
    for (int g = 1; g <= 3 && g < rc; ++g) {
      if (ov[2 * g] == PCRE2_UNSET) continue;
      const std::string digits = text.substr(ov[2 * g], ov[2 * g + 1] - ov[2 * g]);
      int v = 0;
      // A group too long for an integer reads as the largest one.
      parts[g - 1] = ParseInt(digits, v) ? v : INT32_MAX;
    }
  }
  pcre2_match_data_free(md);
  return {parts[0], parts[1], parts[2]};
}

int CompareVersions(const std::string& a, const std::string& b) {
  // Missing parts are 0, so "6", "6.0" and "6.0.0" compare equal, and "5.10" is newer than "5.9"
  // since 10 > 9.
  const auto [a1, a2, a3] = ParseVersion(a);
  const auto [b1, b2, b3] = ParseVersion(b);
  auto diff = [](int x, int y) { return x > y ? 1 : (x < y ? -1 : 0); };
  if (a1 != b1) return diff(a1, b1);
  if (a2 != b2) return diff(a2, b2);
  return diff(a3, b3);
}

const std::vector<std::string>& SupportedVersions() {
  // Newest first: NewestSupportedVersion takes front(), and SupportedVersionsText keeps this
  // order.
  static const std::vector<std::string> versions = {
      "6.0.2", "6.0.1", "6.0", "5.3.1", "5.3", "5.2.3", "5.2.2", "5.2.1", "5.2", "5.1", "5.0"};
  return versions;
}

std::string NewestSupportedVersion() {
  return SupportedVersions().front();
}

std::string SupportedVersionsText() {
  std::string text;
  for (const auto& v : SupportedVersions()) {
    if (!text.empty()) text += ", ";
    text += v;
  }
  return text;
}

namespace {

// One entry of a template table: documents from version `from` on use the template `version`.
// A rule set may be named after a later version than the first one it serves (the 6.0.1 rules
// serve 6.0 documents too, there are no published 6.0 rules).
struct TemplateEntry {
  std::string from, version;
};

// Walks the newest-first table and returns the first entry whose from is not newer than the
// version. For SchematronVersionFor("5.2.3"), the entries 6.0.2, 6.0 and 5.3 are newer but 5.2 is
// not, so the result is "5.2"; "6.0.1" stops at from "6.0" and gives "6.0.1". An empty version,
// one equal to the first from, and one older than all entries get the first entry's version. The
// table must not be empty.
std::string TemplateVersionFor(const std::vector<TemplateEntry>& table,
                               const std::string& version) {
  const std::string& result = table.front().version;
  if (!version.empty() && CompareVersions(version, table.front().from) != 0) {
    for (const auto& entry : table) {
      if (CompareVersions(entry.from, version) <= 0) {
        return entry.version;
      }
    }
  }
  return result;
}

}  // namespace

std::string SchematronVersionFor(const std::string& version) {
  static const std::vector<TemplateEntry> table = {
      {"6.0.2", "6.0.2"}, {"6.0", "6.0.1"}, {"5.3", "5.3"}, {"5.2", "5.2"}, {"5.0", "5.0"}};
  return TemplateVersionFor(table, version);
}

std::string ViewTemplateVersionFor(const std::string& version) {
  // A single entry, so any version gets "5.0".
  static const std::vector<TemplateEntry> table = {{"5.0", "5.0"}};
  return TemplateVersionFor(table, version);
}

void DocumentVersionOfFile(const std::string& path, std::string& version) {
  struct stat st {};
  // A missing file leaves version untouched, so VersionOfFile keeps its default.
  if (::stat(path.c_str(), &st) != 0) return;
  DOMDocument doc = CreateDOM();
  doc->resolveExternals = true;
  // A file that exists but does not load clears version.
  if (!doc->load(path)) {
    version.clear();
    return;
  }
  version = NodeText(doc->documentNode(), "/isd:Invoice/@version", "");
}

std::string VersionOfFile(const std::string& path) {
  std::string version = NewestSupportedVersion();
  // No path keeps the newest supported version.
  if (!path.empty()) DocumentVersionOfFile(path, version);
  return version;
}

}  // namespace velnor
