/*
 * Turns DocumentCheckResult values into the report forms: plain text, JSON objects, CSV rows and
 * JUnit test cases. Every text taken from a document goes through ValidUtf8 and then a
 * form-specific escaper (JsonString, CsvField, XmlText) before it is joined into the output.
 * FirstFinding and OutcomeText pick one reason that the text, CSV and JUnit forms share, using the
 * same conditions as HasFindings. TReportWriter ties the forms together. Render builds one entry
 * from a result without changing writer state. Write counts and emits entries in call order, and
 * Finish closes the JSON array or assembles the JUnit document from cases spooled to a temporary
 * file.
 */
#include "check/uCheckReport.h"

#include <cstdint>
#include <stdexcept>
#include <utility>

#include "settings/uFunc.h"
#include "settings/uTranslate.h"

namespace velnor {

// Walks the bytes once. ASCII is copied as is, and a lead byte picks a sequence length. A sequence
// that is complete, has only continuation bytes and decodes into its allowed range is copied
// whole. Anything else yields one U+FFFD and advances a single byte, so the bytes E2 82 at the end
// of the text become two replacement characters.
std::string ValidUtf8(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    const unsigned char c = s[i];
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    // Length and validity of one UTF-8 sequence (no overlongs, no surrogates).
    size_t len = 0;
    std::uint32_t cp = 0;
    // Lead bytes C0, C1 and F5 to FF leave len at 0 and so are always invalid; C0 and C1 could
    // only start overlong two-byte forms.
    if (c >= 0xC2 && c <= 0xDF)
      len = 2, cp = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF)
      len = 3, cp = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4)
      len = 4, cp = c & 0x07;
    bool valid = len > 0 && i + len <= n;
    // The loop stops on the first bad continuation byte, and cp is not used once valid is false.
    for (size_t k = 1; valid && k < len; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) valid = false;
      cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    // Two-byte forms need no range check because a lead byte of at least C2 already rules out
    // overlongs. Three-byte values below 0x800 are overlong and D800 to DFFF are surrogates.
    // Four-byte values must lie in 0x10000 to 0x10FFFF; for example, F4 90 80 80 decodes to
    // 0x110000 and is rejected.
    if (valid && ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
                  (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))))
      valid = false;
    if (valid) {
      out.append(text, i, len);
      i += len;
    } else {
      out += "\xEF\xBF\xBD";
      // Only the bad lead byte is skipped, so a valid sequence right after it is still recognised
      // on the next pass.
      ++i;
    }
  }
  return out;
}

// Escaping happens after UTF-8 repair, so multi-byte characters pass through as raw bytes (all at
// least 0x80) and only ASCII needs care.
std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (const char ch : ValidUtf8(text)) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          static const char* hex = "0123456789abcdef";
          out += "\\u00";
          out += hex[c >> 4];
          out += hex[c & 15];
        } else {
          out += ch;
        }
    }
  }
  out += "\"";
  return out;
}

namespace {

// Builds a JSON array of kind and text objects. Only supplement messages are passed with translate
// set; document messages and warnings are written as stored.
std::string Messages(const std::vector<CheckMessage>& messages, bool translate) {
  std::string out = "[";
  for (size_t i = 0; i < messages.size(); ++i) {
    if (i) out += ",";
    out += "{\"kind\":" + std::to_string(messages[i].kind) +
           ",\"text\":" + JsonString(translate ? Translate(messages[i].text) : messages[i].text) +
           "}";
  }
  return out + "]";
}

std::string Bool(bool b) {
  return b ? "true" : "false";
}

// basis is derived from judgedAt alone: an empty judgedAt reports "now" and any other value
// reports "timestamp".
std::string SignatureTime(const SignatureResult& s) {
  std::string stamps, notes;
  // A comma is prepended only when stamps already holds an element, which works because every
  // element is non-empty.
  for (const auto& t : s.timestamps)
    stamps += std::string(stamps.empty() ? "" : ",") + "{\"state\":" + JsonString(t.state) +
              ",\"time\":" + JsonString(t.time) + ",\"authority\":" + JsonString(t.authority) +
              ",\"text\":" + JsonString(t.text) + "}";
  for (const auto& n : s.timeNotes) notes += std::string(notes.empty() ? "" : ",") + JsonString(n);
  return "{\"claimed\":" + JsonString(s.claimedTime) + ",\"proven\":" + JsonString(s.provenTime) +
         ",\"authority\":" + JsonString(s.timestampAuthority) +
         ",\"authoritySource\":" + JsonString(s.timestampTrustSource) +
         ",\"authorityText\":" + JsonString(s.timestampTrustText) +
         ",\"judgedAt\":" + JsonString(s.judgedAt) +
         ",\"basis\":" + JsonString(s.judgedAt.empty() ? "now" : "timestamp") +
         ",\"judgedAtText\":" + JsonString(s.judgedAtText) + ",\"timestamps\":[" + stamps +
         "],\"notes\":[" + notes + "]}";
}

// crl, trust, qualified and time are nested objects, while index, status and the CRL result are
// written as bare numbers.
std::string Signature(const SignatureResult& s) {
  return "{\"index\":" + std::to_string(s.index) + ",\"status\":" + std::to_string(s.status) +
         ",\"statusText\":" + JsonString(s.statusText) + ",\"subject\":" + JsonString(s.subject) +
         ",\"issuer\":" + JsonString(s.issuer) + ",\"validFrom\":" + JsonString(s.validFrom) +
         ",\"validTo\":" + JsonString(s.validTo) +
         ",\"serialNumber\":" + JsonString(s.serialNumber) +
         ",\"signatureMethod\":" + JsonString(s.signatureMethod) +
         ",\"digestMethod\":" + JsonString(s.digestMethod) +
         ",\"crl\":{\"result\":" + std::to_string(s.crlResult) +
         ",\"url\":" + JsonString(s.crlUrl) + "}" +
         ",\"trust\":{\"source\":" + JsonString(s.trustSource) +
         ",\"country\":" + JsonString(s.trustCountry) + ",\"provider\":" + JsonString(s.trustProvider) +
         ",\"service\":" + JsonString(s.trustService) + ",\"status\":" + JsonString(s.trustStatus) +
         ",\"since\":" + JsonString(s.trustSince) + ",\"text\":" + JsonString(s.trustText) + "}" +
         ",\"qualified\":{\"qcStatements\":" + Bool(s.qcStatements) +
         ",\"compliance\":" + Bool(s.qcCompliance) + ",\"eSignature\":" + Bool(s.qcESignature) +
         ",\"eSeal\":" + Bool(s.qcESeal) + ",\"qualifiedDevice\":" + Bool(s.qcQualifiedDevice) +
         ",\"text\":" + JsonString(s.qcText) + "}" + ",\"time\":" + SignatureTime(s) + "}";
}

// Supplement messages are translated here, unlike the document's own messages.
std::string Supplement(const SupplementResult& s) {
  return "{\"fileName\":" + JsonString(s.fileName) + ",\"preview\":" + Bool(s.preview) +
         ",\"exists\":" + Bool(s.exists) + ",\"size\":" + std::to_string(s.size) +
         ",\"check\":" + Bool(s.check) + ",\"state\":" + std::to_string(s.state) +
         ",\"declaredDigest\":" + JsonString(s.declaredDigest) +
         ",\"computedDigest\":" + JsonString(s.computedDigest) +
         ",\"messages\":" + Messages(s.messages, true) + "}";
}

}  // namespace

// outcome is inserted between literal quotes without escaping because OutcomeName returns a fixed
// lowercase word.
std::string ReportJsonEntry(const DocumentCheckResult& d) {
  std::string out = "{\"file\":" + JsonString(d.file) + ",\"outcome\":\"" + OutcomeName(d.outcome) +
                    "\",\"version\":" + JsonString(d.version) + ",\"id\":" + JsonString(d.id);
  // EN 16931 invoices say their syntax and customisation; an ISDOC report stays as it was.
  if (!d.format.empty() && d.format != "ISDOC")
    out += ",\"format\":" + JsonString(d.format) + ",\"customization\":" + JsonString(d.customization);
  out += ",\"messages\":" + Messages(d.messages, false) + ",\"signatures\":[";
  for (size_t i = 0; i < d.signatures.size(); ++i)
    out += (i ? "," : "") + Signature(d.signatures[i]);
  // trustedSignature is computed from the signatures at this point rather than stored in the
  // result.
  out += "],\"worstSignature\":" + std::to_string(d.worstSignature) +
         ",\"trustedSignature\":" + (d.TrustedSignature() ? "true" : "false") +
         ",\"supplements\":[";
  for (size_t i = 0; i < d.supplements.size(); ++i)
    out += (i ? "," : "") + Supplement(d.supplements[i]);
  out += "],\"warnings\":" + Messages(d.warnings, false);
  // The pdf object appears only for PDF inputs; its signatures value is the length of the signers
  // array that follows.
  if (d.pdf) {
    out += ",\"pdf\":{\"pdfa\":" + JsonString(d.pdfa) +
           ",\"signatures\":" + std::to_string(d.pdfSigners.size()) + ",\"signers\":[";
    for (size_t i = 0; i < d.pdfSigners.size(); ++i)
      out += (i ? "," : "") + JsonString(d.pdfSigners[i]);
    out += "]}";
  }
  return out + "}";
}

// Each entry starts on its own line; an empty vector gives "[\n]\n".
std::string ReportJson(const std::vector<DocumentCheckResult>& results) {
  std::string out = "[";
  for (size_t r = 0; r < results.size(); ++r) out += (r ? ",\n" : "\n") + ReportJsonEntry(results[r]);
  return out + "\n]\n";
}

namespace {

// Prefixes the first line and every line after a newline except a trailing one, and drops carriage
// returns. For example, "a\r\nb\n" with prefix "  " gives "  a\n  b\n", and empty text gives only
// the prefix.
std::string Indent(const std::string& text, const std::string& prefix) {
  std::string out = prefix;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') continue;
    out += text[i];
    if (text[i] == '\n' && i + 1 < text.size()) out += prefix;
  }
  return out;
}

// States other than 1, 2, 3 and 5, including 0 and 4, fall to the default text.
std::string SupplementStateText(int state) {
  switch (state) {
    case 1:
      return Translate("v pořádku");
    case 2:
      return Translate("digitální otisk nesouhlasí");
    case 3:
      return Translate("vnořený doklad není platný");
    case 5:
      return Translate("digitální otisk nebyl ověřen");
    default:
      return Translate("chybí v archivu");
  }
}

}  // namespace

namespace {

// For Ok the wording depends on HasFindings, so a well-formed document with a signature or
// attachment finding gets the qualified sentence. Unreadable and any value outside the enum reach
// the return after the switch.
std::string OutcomeText(const DocumentCheckResult& d, bool requireSignature) {
  switch (d.outcome) {
    case CheckOutcome::Ok:
      return d.HasFindings(requireSignature)
                 ? Translate("Doklad je platný, ale kontrola podpisu nebo příloh zjistila problém.")
                 : Translate("Doklad je v pořádku.");
    case CheckOutcome::Invalid:
      return Translate("Doklad nevyhověl kontrole formální správnosti.");
    case CheckOutcome::NewerVersion:
      return FormatText(Translate("Doklad má verzi %s, kterou tento program nepodporuje."),
                        {d.version});
    case CheckOutcome::Unreadable:
      break;
  }
  return Translate("Doklad nelze přečíst.");
}

// Status 5 gets its own fixed sentence instead of a numbered line; other statuses print index + 1,
// so signatures count from 1 for readers.
std::string SignatureLine(const SignatureResult& s) {
  if (s.status == 5) return Translate("Doklad není elektronicky podepsán.");
  return FormatText(Translate("Podpis %s: %s"), {std::to_string(s.index + 1), s.statusText});
}

std::string SupplementLine(const SupplementResult& s) {
  return FormatText(Translate("Příloha %s: %s"), {s.fileName, SupplementStateText(s.state)});
}

}  // namespace

namespace {
// Shared by FirstFinding and ReportText so both give the same sentence; it is passed through
// Translate at each use.
const char* const kNoTrustedSignature =
    "Doklad nemá důvěryhodný podpis: žádný podpis není platný s ověřeným autorem (zelený), "
    "nebo je některý podpis neplatný.";
}  // namespace

// Checks the same conditions as HasFindings, but looks at document messages before the outcome so
// an unreadable file reports its concrete error rather than the generic outcome text. The final
// return covers a failing document that matches none of the specific checks.
std::string FirstFinding(const DocumentCheckResult& d, bool requireSignature) {
  if (!d.HasFindings(requireSignature)) return "";
  if (!d.messages.empty()) return d.messages.front().text;
  if (d.outcome != CheckOutcome::Ok) return OutcomeText(d, requireSignature);
  for (const auto& s : d.signatures)
    if (SignatureIsFinding(s.status, requireSignature)) return SignatureLine(s);
  if (requireSignature && d.signatures.empty())
    return Translate("Doklad není elektronicky podepsán.");
  if (d.requireTrusted && !d.TrustedSignature()) return Translate(kNoTrustedSignature);
  for (const auto& s : d.supplements)
    if (!s.check) return SupplementLine(s);
  return OutcomeText(d, requireSignature);
}

// Each document ends with a newline. Identification shows format and guideline for non-ISDOC
// formats; for ISDOC it is printed only if the id or the version is known.
std::string ReportText(const DocumentCheckResult& d, bool requireSignature) {
  std::string out = d.file + "\n  " + OutcomeText(d, requireSignature);
  out += "\n";
  if (!d.format.empty() && d.format != "ISDOC")
    out += "  " + FormatText(Translate("Číslo dokladu: %s, formát: %s"),
                             {d.id, d.format + (d.guideline.empty() ? "" : " (" + d.guideline + ")")}) + "\n";
  else if (!d.id.empty() || !d.version.empty())
    out += "  " + FormatText(Translate("Číslo dokladu: %s, verze ISDOC: %s"), {d.id, d.version}) +
           "\n";
  for (const auto& m : d.messages) out += Indent(m.text, "    ") + "\n";
  // The trust verdict is printed only for a loaded document, since a document that did not load
  // has no signatures to judge.
  if (d.requireTrusted && d.loaded)
    out += "  " +
           (d.TrustedSignature() ? Translate("Doklad má důvěryhodný podpis.")
                                 : Translate(kNoTrustedSignature)) +
           "\n";
  for (const auto& m : d.warnings)
    out += Indent(Translate("Upozornění: ") + m.text, "    ") + "\n";
  if (d.loaded) {
    for (const auto& s : d.signatures) {
      out += "  " + SignatureLine(s) + "\n";
      // The signer line is skipped for status 5, which SignatureLine already reports as unsigned.
      if (s.status != 5 && !s.subject.empty())
        out += "    " + FormatText(Translate("Podepsal: %s"), {s.subject}) + "\n";
      if (!s.trustText.empty())
        out += "    " + FormatText(Translate("Důvěra: %s"), {s.trustText}) + "\n";
      if (!s.qcText.empty())
        out += "    " + FormatText(Translate("Certifikát: %s"), {s.qcText}) + "\n";
      if (!s.claimedTimeText.empty())
        out += "    " + FormatText(Translate("Čas podpisu uvedený podepisujícím: %s"),
                                   {s.claimedTimeText}) + "\n";
      if (!s.provenTimeText.empty())
        out += "    " + FormatText(Translate("Čas podpisu prokázaný: %s"), {s.provenTimeText}) +
               "\n";
      // The judgment time is shown only alongside a proven time or at least one timestamp record.
      if (!s.judgedAtText.empty() && (!s.provenTimeText.empty() || !s.timestamps.empty()))
        out += "    " + FormatText(Translate("Certifikát posouzen %s"), {s.judgedAtText}) + "\n";
      for (const auto& note : s.timeNotes) out += Indent(note, "    ") + "\n";
    }
    for (const auto& s : d.supplements) {
      out += "  " + SupplementLine(s) + "\n";
      // Messages of a supplement that passed its check are not listed.
      if (!s.check)
        for (const auto& m : s.messages) out += Indent(Translate(m.text), "    ") + "\n";
    }
  }
  return out;
}

namespace {

// Spreadsheets run a cell that starts like a formula; text from documents must stay text.
std::string CsvField(const std::string& value) {
  // "=SUM(A1)" becomes "'=SUM(A1)". A value with a comma, quote, CR or LF is quoted with inner
  // quotes doubled, so a"b,c becomes "a""b,c".
  std::string text = ValidUtf8(value);
  if (!text.empty() && std::string("=+-@\t\r").find(text[0]) != std::string::npos)
    text.insert(0, "'");
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// Text for an XML element, or an attribute when line ends must survive; characters XML 1.0
// cannot carry become U+FFFD.
std::string XmlText(const std::string& value, bool attribute) {
  // Quote, newline and tab are escaped only in attributes, where XML attribute normalisation would
  // otherwise turn them into spaces. CR is always a character reference so parsing does not fold
  // it into a line end. Other bytes below 0x20 become U+FFFD.
  std::string out;
  for (const char c : ValidUtf8(value)) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += attribute ? "&quot;" : "\"";
        break;
      case '\n':
        out += attribute ? "&#10;" : "\n";
        break;
      case '\r':
        out += "&#13;";
        break;
      case '\t':
        out += attribute ? "&#9;" : "\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20)
          out += "\xEF\xBF\xBD";
        else
          out += c;
    }
  }
  return out;
}

// A finding's lines joined by spaces: one record a line for line-based tools.
std::string OneLine(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '\r' || c == '\n') {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// Matches on the signature's own index rather than its vector position. A worstSignature of -1, or
// an index that is not present, yields nullptr and leaves the CSV signature columns empty.
const SignatureResult* WorstSignature(const DocumentCheckResult& d) {
  for (const auto& s : d.signatures)
    if (s.index == d.worstSignature) return &s;
  return nullptr;
}

}  // namespace

// The column order must match ReportCsvRow; records end with CRLF.
std::string ReportCsvHeader() {
  return "file,outcome,version,id,signature_status,signature,finding\r\n";
}

// outcome skips CsvField because OutcomeName returns fixed words without separators. For status 5
// the signature column holds SignatureLine's sentence instead of statusText, and the finding is
// flattened with OneLine so each record stays on one line.
std::string ReportCsvRow(const DocumentCheckResult& d, bool requireSignature) {
  const SignatureResult* worst = WorstSignature(d);
  return CsvField(d.file) + "," + OutcomeName(d.outcome) + "," + CsvField(d.version) + "," +
         CsvField(d.id) + "," + (worst ? std::to_string(worst->status) : "") + "," +
         CsvField(worst ? (worst->status == 5 ? SignatureLine(*worst) : worst->statusText) : "") +
         "," +
         CsvField(OneLine(FirstFinding(d, requireSignature))) + "\r\n";
}

// The file name becomes the test name. Passing documents give a self-closing testcase. Unreadable
// ones use error rather than failure, matching how Write splits errors_ from failures_.
std::string ReportJunitCase(const DocumentCheckResult& d, bool requireSignature) {
  std::string out =
      "    <testcase classname=\"velnor-check\" name=\"" + XmlText(d.file, true) + "\"";
  if (!d.HasFindings(requireSignature)) return out + "/>\n";
  const char* element = d.outcome == CheckOutcome::Unreadable ? "error" : "failure";
  // The message attribute holds the first finding and the element body holds the full text report.
  return out + ">\n      <" + element + " type=\"" + OutcomeName(d.outcome) + "\" message=\"" +
         XmlText(FirstFinding(d, requireSignature), true) + "\">" +
         XmlText(ReportText(d, requireSignature), false) + "</" + element + ">\n    </testcase>\n";
}

// The match is exact and case-sensitive; format is left untouched when it returns false.
bool ParseReportFormat(const std::string& name, ReportFormat& format) {
  static const std::pair<const char*, ReportFormat> names[] = {
      {"text", ReportFormat::Text},   {"json", ReportFormat::Json},
      {"jsonl", ReportFormat::Jsonl}, {"csv", ReportFormat::Csv},
      {"junit", ReportFormat::Junit}};
  for (const auto& [n, f] : names)
    if (name == n) {
      format = f;
      return true;
    }
  return false;
}

// JSON opens its array and CSV writes its header at once, so output starts before any document is
// checked. JUnit instead opens a temporary file for its cases and throws if none can be made.
TReportWriter::TReportWriter(ReportFormat format, bool requireSignature, std::ostream& out)
    : format_(format), requireSignature_(requireSignature), out_(out) {
  if (format_ == ReportFormat::Junit) {
    junitCases_ = std::tmpfile();
    if (!junitCases_) throw std::runtime_error("no temporary file for the JUnit report");
  }
  if (format_ == ReportFormat::Json) out_ << "[" << std::flush;
  if (format_ == ReportFormat::Csv) out_ << ReportCsvHeader() << std::flush;
}

// A stream from std::tmpfile is deleted when it is closed.
TReportWriter::~TReportWriter() {
  if (junitCases_) std::fclose(junitCases_);
}

// Reads only format_ and requireSignature_, which are set in the constructor and not changed
// afterwards. The findings and unreadable flags travel with the text so Write can count without
// the result.
ReportEntry TReportWriter::Render(const DocumentCheckResult& d) const {
  ReportEntry entry;
  entry.findings = d.HasFindings(requireSignature_);
  entry.unreadable = d.outcome == CheckOutcome::Unreadable;
  switch (format_) {
    case ReportFormat::Text:
      // ReportText already ends with a newline, so this leaves a blank line between documents.
      entry.text = ReportText(d, requireSignature_) + "\n";
      break;
    case ReportFormat::Json:
      // No separator is added here because Write puts ",\n" before every entry but the first, so
      // no trailing comma appears.
      entry.text = ReportJsonEntry(d);
      break;
    case ReportFormat::Jsonl:
      entry.text = ReportJsonEntry(d) + "\n";
      break;
    case ReportFormat::Csv:
      entry.text = ReportCsvRow(d, requireSignature_);
      break;
    case ReportFormat::Junit:
      entry.text = ReportJunitCase(d, requireSignature_);
      break;
  }
  return entry;
}

// An unreadable entry counts as an error and any other entry with findings as a failure, so each
// entry adds to at most one of the two.
void TReportWriter::Write(const ReportEntry& entry) {
  if (entry.unreadable)
    ++errors_;
  else if (entry.findings)
    ++failures_;
  if (format_ == ReportFormat::Junit) {
    std::fwrite(entry.text.data(), 1, entry.text.size(), junitCases_);
  } else {
    if (format_ == ReportFormat::Json) out_ << (entries_ ? ",\n" : "\n");
    out_ << entry.text << std::flush;
  }
  ++entries_;
}

// Must be called once after the last Write. For JUnit the counts are known only now, so the header
// with counts on both testsuites and testsuite is written first and the spooled cases are copied
// after it.
void TReportWriter::Finish() {
  if (format_ == ReportFormat::Json) out_ << "\n]\n" << std::flush;
  if (format_ != ReportFormat::Junit) return;
  const std::string counts = " tests=\"" + std::to_string(entries_) + "\" failures=\"" +
                             std::to_string(failures_) + "\" errors=\"" + std::to_string(errors_) +
                             "\"";
  out_ << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites" << counts
       << ">\n  <testsuite name=\"velnor-check\"" << counts << ">\n";
  // The position sits at the end after the writes, so it must return to the start before reading.
  std::rewind(junitCases_);
  char buffer[65536];
  // Copies the spooled cases in 64 KiB chunks until fread returns 0.
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, junitCases_)) > 0;)
    out_.write(buffer, static_cast<std::streamsize>(n));
  out_ << "  </testsuite>\n</testsuites>\n" << std::flush;
}

}  // namespace velnor
