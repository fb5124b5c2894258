// Typed values of the settings store, kept as text so that every store only needs strings.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

#include "settings/iVelnor.h"

namespace velnor {

namespace {

// Strips leading and trailing whitespace; all-blank text gives an empty string, since first then
// does not precede last.
std::string Trimmed(const std::string& text) {
  auto notSpace = [](unsigned char c) { return !std::isspace(c); };
  auto first = std::find_if(text.begin(), text.end(), notSpace);
  auto last = std::find_if(text.rbegin(), text.rend(), notSpace).base();
  return first < last ? std::string(first, last) : std::string();
}

template <typename T>
bool ParseNumber(const std::string& raw, T& out) {
  std::string text = Trimmed(raw);
  const char* first = text.data();
  const char* last = first + text.size();
  // from_chars rejects a leading plus, so one is skipped, but not in "+-5" or a lone "+", which
  // stay invalid.
  if (first != last && *first == '+' && last - first > 1 && first[1] != '-') ++first;
  auto [ptr, ec] = std::from_chars(first, last, out);
  // The whole trimmed text must be consumed: "12x" and an empty text fail, and an out-of-range
  // value fails through ec, so "3000000000" read as int gives the default.
  return first != last && ec == std::errc() && ptr == last;
}

// from_chars never consults the process locale, so "." is the decimal mark everywhere.
std::string FloatText(double value) {
  char buf[64];
  auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, value);
  // to_chars writes the shortest text that reads back to the same double; "0" is only the fallback
  // for a failed conversion.
  return ec == std::errc() ? std::string(buf, ptr) : std::string("0");
}

// Infinite and NaN texts count as missing, so the caller keeps its default.
bool ReadFiniteFloat(FormStorage& store, const std::string& name, double& out) {
  if (!store.ValueExists(name)) return false;
  double value = 0;
  if (!ParseNumber(store.ReadString(name, ""), value) || !std::isfinite(value)) return false;
  out = value;
  return true;
}

}  // namespace

bool FormStorage::ReadBoolean(const std::string& name, bool def) {
  if (!ValueExists(name)) return def;
  std::string text = Trimmed(ReadString(name, ""));
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (text == "TRUE" || text == "YES" || text == "Y") return true;
  if (text == "FALSE" || text == "NO" || text == "N") return false;
  // Any other text, an empty value included, gives the default rather than false.
  return def;
}

void FormStorage::WriteBoolean(const std::string& name, bool value) {
  WriteString(name, value ? "TRUE" : "FALSE");
}

int FormStorage::ReadInteger(const std::string& name, int def) {
  if (!ValueExists(name)) return def;
  int value = 0;
  return ParseNumber(ReadString(name, ""), value) ? value : def;
}

void FormStorage::WriteInteger(const std::string& name, int value) {
  WriteString(name, std::to_string(value));
}

double FormStorage::ReadFloat(const std::string& name, double def) {
  double value = def;
  return ReadFiniteFloat(*this, name, value) ? value : def;
}

void FormStorage::WriteFloat(const std::string& name, double value) {
  WriteString(name, FloatText(value));
}

// A date-time is stored as its day count, the same text as a float.
TDateTime FormStorage::ReadDateTime(const std::string& name, TDateTime def) {
  double value = def;
  return ReadFiniteFloat(*this, name, value) ? value : def;
}

void FormStorage::WriteDateTime(const std::string& name, TDateTime value) {
  WriteString(name, FloatText(value));
}

}  // namespace velnor
