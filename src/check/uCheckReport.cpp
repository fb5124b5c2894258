#include "check/uCheckReport.h"

#include <cstdint>

#include "settings/uFunc.h"
#include "settings/uTranslate.h"

namespace velnor {

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    const unsigned char c = s[i];
    if (c < 0x80) {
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
            out += static_cast<char>(c);
          }
      }
      ++i;
      continue;
    }
    // Length and validity of one UTF-8 sequence (no overlongs, no surrogates).
    size_t len = 0;
    std::uint32_t cp = 0;
    if (c >= 0xC2 && c <= 0xDF)
      len = 2, cp = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF)
      len = 3, cp = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4)
      len = 4, cp = c & 0x07;
    bool valid = len > 0 && i + len <= n;
    for (size_t k = 1; valid && k < len; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) valid = false;
      cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    if (valid && ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
                  (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))))
      valid = false;
    if (valid) {
      out.append(text, i, len);
      i += len;
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  out += "\"";
  return out;
}

namespace {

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
         ",\"text\":" + JsonString(s.qcText) + "}}";
}

std::string Supplement(const SupplementResult& s) {
  return "{\"fileName\":" + JsonString(s.fileName) + ",\"preview\":" + Bool(s.preview) +
         ",\"exists\":" + Bool(s.exists) + ",\"size\":" + std::to_string(s.size) +
         ",\"check\":" + Bool(s.check) + ",\"state\":" + std::to_string(s.state) +
         ",\"declaredDigest\":" + JsonString(s.declaredDigest) +
         ",\"computedDigest\":" + JsonString(s.computedDigest) +
         ",\"messages\":" + Messages(s.messages, true) + "}";
}

}  // namespace

std::string ReportJsonEntry(const DocumentCheckResult& d) {
  std::string out = "{\"file\":" + JsonString(d.file) + ",\"outcome\":\"" + OutcomeName(d.outcome) +
                    "\",\"version\":" + JsonString(d.version) + ",\"id\":" + JsonString(d.id) +
                    ",\"messages\":" + Messages(d.messages, false) + ",\"signatures\":[";
  for (size_t i = 0; i < d.signatures.size(); ++i)
    out += (i ? "," : "") + Signature(d.signatures[i]);
  out += "],\"worstSignature\":" + std::to_string(d.worstSignature) + ",\"supplements\":[";
  for (size_t i = 0; i < d.supplements.size(); ++i)
    out += (i ? "," : "") + Supplement(d.supplements[i]);
  return out + "]}";
}

std::string ReportJson(const std::vector<DocumentCheckResult>& results) {
  std::string out = "[";
  for (size_t r = 0; r < results.size(); ++r) out += (r ? ",\n" : "\n") + ReportJsonEntry(results[r]);
  return out + "\n]\n";
}

namespace {

std::string Indent(const std::string& text, const std::string& prefix) {
  std::string out = prefix;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') continue;
    out += text[i];
    if (text[i] == '\n' && i + 1 < text.size()) out += prefix;
  }
  return out;
}

std::string SupplementStateText(int state) {
  switch (state) {
    case 1:
      return Translate("v pořádku");
    case 2:
      return Translate("digitální otisk nesouhlasí");
    case 3:
      return Translate("vnořený doklad není platný");
    default:
      return Translate("chybí v archivu");
  }
}

}  // namespace

std::string ReportText(const DocumentCheckResult& d, bool requireSignature) {
  std::string out = d.file + "\n";
  switch (d.outcome) {
    case CheckOutcome::Ok:
      out +=
          "  " +
          (d.HasFindings(requireSignature)
               ? Translate("Doklad je platný, ale kontrola podpisu nebo příloh zjistila problém.")
               : Translate("Doklad je v pořádku."));
      break;
    case CheckOutcome::Invalid:
      out += "  " + Translate("Doklad nevyhověl kontrole formální správnosti.");
      break;
    case CheckOutcome::NewerVersion:
      out += "  " + FormatText(Translate("Doklad má verzi %s, kterou tento program nepodporuje."),
                               {d.version});
      break;
    case CheckOutcome::Unreadable:
      out += "  " + Translate("Doklad nelze přečíst.");
      break;
  }
  out += "\n";
  if (!d.id.empty() || !d.version.empty())
    out += "  " + FormatText(Translate("Číslo dokladu: %s, verze ISDOC: %s"), {d.id, d.version}) +
           "\n";
  for (const auto& m : d.messages) out += Indent(m.text, "    ") + "\n";
  if (d.loaded) {
    for (const auto& s : d.signatures) {
      if (s.status == 5) {
        out += "  " + Translate("Doklad není elektronicky podepsán.") + "\n";
        continue;
      }
      out += "  " +
             FormatText(Translate("Podpis %s: %s"), {std::to_string(s.index + 1), s.statusText}) +
             "\n";
      if (!s.subject.empty())
        out += "    " + FormatText(Translate("Podepsal: %s"), {s.subject}) + "\n";
      if (!s.trustText.empty())
        out += "    " + FormatText(Translate("Důvěra: %s"), {s.trustText}) + "\n";
      if (!s.qcText.empty())
        out += "    " + FormatText(Translate("Certifikát: %s"), {s.qcText}) + "\n";
    }
    for (const auto& s : d.supplements) {
      out += "  " +
             FormatText(Translate("Příloha %s: %s"), {s.fileName, SupplementStateText(s.state)}) +
             "\n";
      if (!s.check)
        for (const auto& m : s.messages) out += Indent(Translate(m.text), "    ") + "\n";
    }
  }
  return out;
}

}  // namespace velnor
