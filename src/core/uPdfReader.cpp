// The PDF side of ISDOC.PDF over qpdf, which reads /AF, /AFRelationship, the name tree and
// the /Filespec dictionaries as they are written. Every object of the file is outside input:
// any access may throw, and names are only compared and shown.
#include "core/uPdfReader.h"

#include <openssl/cms.h>
#include <openssl/x509.h>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFNameTreeObjectHelper.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "core/XmlService.h"
#include "core/uExceptions.h"
#include "core/uXMLUtils.h"
#include "settings/uFunc.h"
#include "settings/uTranslate.h"

namespace velnor {

namespace {

// XMP metadata is a small packet; anything larger is not worth parsing.
constexpr std::uint64_t kMaxMetadataSize = 4 * 1024 * 1024;
// Form fields nest; a loop or an absurd depth in a hostile file ends the walk.
constexpr int kMaxFieldDepth = 32;
// Together with the depth limit and the set of visited fields, this caps the signature-field walk
// however the form is built.
constexpr int kMaxFields = 10000;

// Collects decoded stream data up to a limit; beyond it the copy stops.
class LimitedSink : public Pipeline {
 public:
  // Appends into out, which the caller owns and must outlive the sink.
  LimitedSink(std::string& out, std::uint64_t limit)
      : Pipeline("velnor-limit", nullptr), out_(out), limit_(limit) {}
  void write(unsigned char const* data, size_t len) override {
    // Once the limit is passed, every later write also throws; Decode catches the throw and reads
    // Exceeded to tell "too large" from "damaged".
    if (exceeded_ || out_.size() + len > limit_) {
      exceeded_ = true;
      throw std::length_error("embedded file over the limit");
    }
    out_.append(reinterpret_cast<const char*>(data), len);
  }
  void finish() override {}
  bool Exceeded() const { return exceeded_; }

 private:
  std::string& out_;
  std::uint64_t limit_;
  bool exceeded_ = false;
};

// Ok means fully decoded within the limit; TooLarge means the limit was passed; Damaged covers
// every other failure.
enum class DecodeResult { Ok, Damaged, TooLarge };

// out may keep a partial copy when the result is not Ok; callers clear it or ignore it.
DecodeResult Decode(QPDFObjectHandle stream, std::uint64_t limit, std::string& out) {
  out.clear();
  LimitedSink sink(out, limit);
  bool ok = false;
  try {
    bool attempted = false;
    // Decodes with every filter qpdf knows (generalized level) and suppresses warnings; attempted
    // is set to whether the filters were applied.
    ok = stream.pipeStreamData(&sink, &attempted, 0, qpdf_dl_generalized, true, false);
    // A filter qpdf cannot undo passes the raw bytes: they are no content.
    QPDFObjectHandle filter = stream.getDict().getKey("/Filter");
    if (!attempted && !filter.isNull()) ok = false;
  } catch (const std::exception&) {
    ok = false;
  }
  // Checked first, because the sink's throw also leaves ok false.
  if (sink.Exceeded()) return DecodeResult::TooLarge;
  return ok ? DecodeResult::Ok : DecodeResult::Damaged;
}

// A PDF text string, which may be PDFDocEncoding or UTF-16, as UTF-8; any other object gives "".
std::string Text(QPDFObjectHandle value) {
  return value.isString() ? value.getUTF8Value() : std::string();
}

// Drops the leading slash of a PDF name, so /Source becomes "Source"; a non-name gives "".
std::string NameOf(QPDFObjectHandle value) {
  return value.isName() ? value.getName().substr(1) : std::string();
}

// ASCII letters only; bytes of multi-byte UTF-8 characters are left as they are.
std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// Only the end of text is lowercased, so tail must already be lowercase.
bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && Lower(text.substr(text.size() - tail.size())) == tail;
}

// "D:YYYYMMDDHHmmSS..." as a packed DOS stamp; 0 (no date) when it does not parse.
std::uint32_t PdfDateToDos(const std::string& date) {
  // The "D:" prefix is optional.
  std::string digits = date.rfind("D:", 0) == 0 ? date.substr(2) : date;
  // A part that lies past the end takes its default, and a part holding a non-digit gives -1,
  // which fails the range test below. For example, "D:2024" alone gives month 1, day 1 and
  // midnight.
  auto part = [&](size_t pos, size_t len, int def) {
    if (digits.size() < pos + len) return def;
    int value = 0;
    for (size_t i = pos; i < pos + len; ++i) {
      if (digits[i] < '0' || digits[i] > '9') return -1;
      value = value * 10 + (digits[i] - '0');
    }
    return value;
  };
  // The year has no default, so fewer than four digits always give 0.
  const int year = part(0, 4, -1), month = part(4, 2, 1), day = part(6, 2, 1);
  const int hour = part(8, 2, 0), minute = part(10, 2, 0), second = part(12, 2, 0);
  // 1980 to 2107 is what the 7-bit year offset from 1980 holds (0 to 127).
  if (year < 1980 || year > 2107 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 ||
      hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) {
    return 0;
  }
  const std::uint32_t d = static_cast<std::uint32_t>((year - 1980) << 9 | month << 5 | day);
  // DOS time keeps seconds in 5 bits at 2-second steps: hour 10, minute 30, second 45 give 10<<11
  // | 30<<5 | 22 = 21462.
  const std::uint32_t t = static_cast<std::uint32_t>(hour << 11 | minute << 5 | second / 2);
  // The date goes in the high 16 bits and the time in the low 16 bits.
  return d << 16 | t;
}

// The common name of the certificate that made the CMS signature, "" when unreadable.
std::string CmsSignerName(const std::string& der) {
  const auto* p = reinterpret_cast<const unsigned char*>(der.data());
  // p is advanced by the parser; a buffer that is no DER CMS ContentInfo gives null and "".
  CMS_ContentInfo* cms = d2i_CMS_ContentInfo(nullptr, &p, static_cast<long>(der.size()));
  if (!cms) return {};
  std::string name;
  STACK_OF(CMS_SignerInfo)* infos = CMS_get0_SignerInfos(cms);
  // CMS_get1_certs returns a new stack that the caller must free, unlike the signer infos, which
  // stay owned by cms.
  STACK_OF(X509)* certs = CMS_get1_certs(cms);
  // Only the first signer is named.
  if (infos && certs && sk_CMS_SignerInfo_num(infos) > 0) {
    CMS_SignerInfo* info = sk_CMS_SignerInfo_value(infos, 0);
    for (int i = 0; i < sk_X509_num(certs) && name.empty(); ++i) {
      X509* cert = sk_X509_value(certs, i);
      // CMS_SignerInfo_cert_cmp returns 0 for the certificate that the signer info identifies.
      if (CMS_SignerInfo_cert_cmp(info, cert) != 0) continue;
      X509_NAME* subject = X509_get_subject_name(cert);
      // A matching certificate without a common name leaves name empty, and the loop goes on
      // through the other certificates.
      const int at = X509_NAME_get_index_by_NID(subject, NID_commonName, -1);
      if (at < 0) continue;
      unsigned char* utf8 = nullptr;
      const int len =
          ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, at)));
      if (len > 0) name.assign(reinterpret_cast<char*>(utf8), static_cast<size_t>(len));
      // ASN1_STRING_to_UTF8 allocates the buffer, so it is freed here whether or not a name was
      // taken.
      OPENSSL_free(utf8);
    }
  }
  if (certs) sk_X509_pop_free(certs, X509_free);
  CMS_ContentInfo_free(cms);
  return name;
}

// Translates the message first and then puts path in place of its "%s".
std::string Failure(const char* messageId, const std::string& path) {
  return FormatText(Translate(messageId), {path});
}

}  // namespace

// streams[i] belongs to files_[i] and entries_[i]; take appends to all three together.
struct TPdfReader::Impl {
  QPDF pdf;
  std::vector<QPDFObjectHandle> streams;  // the embedded stream of each entry
};

// Case does not matter, so "A.PDF" counts.
bool HasPdfExtension(const std::string& fileName) {
  return EndsWith(fileName, ".pdf");
}

TPdfReader::TPdfReader(const std::string& path, std::uint64_t maxEntrySize)
    : TEntryReader(path), impl_(std::make_unique<Impl>()), maxEntrySize_(maxEntrySize) {
  QPDF& pdf = impl_->pdf;
  // Damaged but repairable files are opened without qpdf printing warnings.
  pdf.setSuppressWarnings(true);
  try {
    // The empty password opens files that are encrypted only against changes.
    pdf.processFile(path.c_str(), "");
  } catch (const QPDFExc& e) {
    // Only a password error gets its own message; every other read failure reads as "not a
    // readable PDF".
    if (e.getErrorCode() == qpdf_e_password) {
      throw EISDocument(
          Failure("Dokument PDF '%s' je chráněn heslem, a proto jej nelze otevřít.", path));
    }
    throw EISDocument(Failure("Soubor '%s' není čitelný dokument PDF.", path));
  } catch (const std::exception&) {
    throw EISDocument(Failure("Soubor '%s' není čitelný dokument PDF.", path));
  }

  try {
    QPDFObjectHandle root = pdf.getRoot();
    // One entry per embedded stream, whichever list names it first; both lists usually hold
    // the same /Filespec dictionary.
    std::map<QPDFObjGen, int> byStream;
    // Adds or updates one entry for a /Filespec dictionary: key is its name-tree key ("" from /AF)
    // and fromAF tells which list it came from.
    auto take = [&](QPDFObjectHandle spec, const std::string& key, bool fromAF) {
      if (!spec.isDictionary()) return;
      QPDFObjectHandle ef = spec.getKey("/EF");
      if (!ef.isDictionary()) return;
      // The /UF stream of /EF is preferred, then /F; a spec without an embedded stream adds
      // nothing.
      QPDFObjectHandle stream = ef.getKey("/UF");
      if (!stream.isStream()) stream = ef.getKey("/F");
      if (!stream.isStream()) return;
      // Entries are keyed by the stream's object and generation number, so one stream named by
      // both lists, or twice in one list, is one entry.
      const QPDFObjGen id = stream.getObjGen();
      auto found = byStream.find(id);
      int index = found == byStream.end() ? -1 : found->second;
      if (index < 0) {
        // The check comes before the entry is added, so at most kMaxEntries entries exist, and the
        // 1001st throws out of the constructor.
        if (Count() >= kMaxEntries) {
          throw EISDocument(
              FormatText(Translate("Dokument PDF '%s' obsahuje více než %s vložených souborů."),
                         {path, std::to_string(kMaxEntries)}));
        }
        PdfEmbeddedFile file;
        file.f = Text(spec.getKey("/F"));
        file.uf = Text(spec.getKey("/UF"));
        file.relationship = NameOf(spec.getKey("/AFRelationship"));
        QPDFObjectHandle dict = stream.getDict();
        file.subtype = NameOf(dict.getKey("/Subtype"));
        ZipEntry entry;
        // For an /AF spec with neither /UF nor /F the name stays "" until the name tree supplies
        // its key below.
        entry.name = !file.uf.empty() ? file.uf : !file.f.empty() ? file.f : key;
        QPDFObjectHandle params = dict.getKey("/Params");
        if (params.isDictionary()) {
          QPDFObjectHandle size = params.getKey("/Size");
          // A missing or negative /Size leaves the size as entry's default; it is only the
          // declared size, and Extract still limits the real decoded size.
          if (size.isInteger() && size.getIntValue() >= 0)
            entry.size = static_cast<std::uint64_t>(size.getIntValue());
          // A missing or unparsable /ModDate gives 0.
          entry.dosTime = PdfDateToDos(Text(params.getKey("/ModDate")));
        }
        index = Count();
        byStream.emplace(id, index);
        files_.push_back(std::move(file));
        entries_.push_back(std::move(entry));
        impl_->streams.push_back(stream);
      }
      PdfEmbeddedFile& file = files_[index];
      // The flags can only be set, never cleared, so an entry named by both lists ends with both
      // true.
      if (fromAF) {
        file.inAF = true;
      } else {
        file.inNameTree = true;
        // The first name-tree key for a stream is kept; a later key for the same stream does not
        // replace it.
        if (file.key.empty()) file.key = key;
        if (entries_[index].name.empty()) entries_[index].name = key;
      }
    };
    // /AF is read first, so its files take the lowest indices.
    QPDFObjectHandle af = root.getKey("/AF");
    if (af.isArray()) {
      for (int i = 0; i < af.getArrayNItems(); ++i) take(af.getArrayItem(i), "", true);
    }
    QPDFObjectHandle names = root.getKey("/Names");
    // When /Names is no dictionary, tree is that same object and fails the test below, so only
    // /Names /EmbeddedFiles is read.
    QPDFObjectHandle tree = names.isDictionary() ? names.getKey("/EmbeddedFiles") : names;
    if (tree.isDictionary()) {
      // false: the tree is read as it stands, without repair.
      QPDFNameTreeObjectHelper helper(tree, pdf, false);
      for (const auto& [key, spec] : helper) take(spec, key, false);
    }

    QPDFObjectHandle metadata = root.getKey("/Metadata");
    std::string xmp;
    // Metadata over the limit, or that does not decode, leaves pdfaPart_ and pdfaConformance_
    // empty.
    if (metadata.isStream() && Decode(metadata, kMaxMetadataSize, xmp) == DecodeResult::Ok) {
      // Parsed as any outside XML: no network, no DTD, no entities.
      DOMDocument dom = xml::Document::create();
      dom->async = false;
      dom->resolveExternals = false;
      // Binds the pdfaid prefix used by the XPath queries below.
      dom->setSelectionNamespaces("xmlns:pdfaid='http://www.aiim.org/pdfa/ns/id/'");
      if (dom->loadXML(xmp)) {
        const DOMNode top = dom->documentNode();
        // XMP may give the value as an attribute or as an element; the first one found in document
        // order is taken.
        pdfaPart_ = NodeText(top, "(//@pdfaid:part | //pdfaid:part)[1]");
        pdfaConformance_ = NodeText(top, "(//@pdfaid:conformance | //pdfaid:conformance)[1]");
      }
    }

    QPDFObjectHandle form = root.getKey("/AcroForm");
    // As with /Names, a non-dictionary /AcroForm is passed on and then fails the array test in
    // walk.
    QPDFObjectHandle fields = form.isDictionary() ? form.getKey("/Fields") : form;
    // seen holds indirect fields already visited, so a field reached twice, or a /Kids cycle, is
    // walked once; visited counts fields across the whole walk.
    std::set<QPDFObjGen> seen;
    int visited = 0;
    std::function<void(QPDFObjectHandle, bool, int)> walk = [&](QPDFObjectHandle list,
                                                                bool inheritedSig, int depth) {
      if (!list.isArray() || depth > kMaxFieldDepth) return;
      for (int i = 0; i < list.getArrayNItems() && visited < kMaxFields; ++i) {
        QPDFObjectHandle field = list.getArrayItem(i);
        if (!field.isDictionary()) continue;
        if (field.isIndirect() && !seen.insert(field.getObjGen()).second) continue;
        ++visited;
        QPDFObjectHandle type = field.getKey("/FT");
        // A kid without its own /FT inherits the signature type of its parent.
        const bool sig = type.isName() ? type.getName() == "/Sig" : inheritedSig;
        QPDFObjectHandle value = field.getKey("/V");
        // Only a field whose /V is a signature dictionary counts, so an empty signature field adds
        // no signer.
        if (sig && value.isDictionary()) {
          std::string signer = Text(value.getKey("/Name"));
          // /Contents holds the DER-encoded CMS signature; getStringValue gives its raw bytes.
          if (signer.empty()) signer = CmsSignerName(value.getKey("/Contents").isString()
                                                         ? value.getKey("/Contents").getStringValue()
                                                         : std::string());
          signers_.push_back(signer);
        }
        walk(field.getKey("/Kids"), sig, depth + 1);
      }
    };
    walk(fields, false, 0);
  } catch (const EISDocument&) {
    throw;
  } catch (const std::exception&) {
    throw EISDocument(Failure("Soubor '%s' není čitelný dokument PDF.", path));
  }
}

TPdfReader::~TPdfReader() = default;

bool TPdfReader::Extract(int index, std::string& out, std::string* error) const {
  out.clear();
  // Every failure leaves out empty, and sets error only when the caller asked for it.
  const auto fail = [&](std::string text) {
    out.clear();
    if (error) *error = std::move(text);
    return false;
  };
  if (index < 0 || index >= Count()) {
    // An index out of range is reported by its number, since it has no name.
    return fail(FormatText(Translate("Dokument PDF neobsahuje vložený soubor '%s'."),
                           {std::to_string(index)}));
  }
  const ZipEntry& entry = entries_[index];
  // The limit is shown in whole MB, rounded down: a limit of 50 * 1024 * 1024 shows "50".
  const std::string tooLarge =
      FormatText(Translate("Vložený soubor '%s' dokumentu PDF je větší než povolených %s MB."),
                 {entry.name, std::to_string(maxEntrySize_ / (1024 * 1024))});
  // A declared /Size over the limit is refused without decoding; a smaller but false /Size is
  // still caught by the sink inside Decode.
  if (entry.size > maxEntrySize_) return fail(tooLarge);
  switch (Decode(impl_->streams[index], maxEntrySize_, out)) {
    case DecodeResult::Ok:
      return true;
    case DecodeResult::TooLarge:
      return fail(tooLarge);
    // Damaged covers a broken stream, a filter that fails, and a filter qpdf cannot undo.
    case DecodeResult::Damaged:
      break;
  }
  return fail(FormatText(
      Translate("Vložený soubor '%s' dokumentu PDF nelze přečíst, dokument je poškozený."),
      {entry.name}));
}

int TPdfReader::SupplementEntry(const std::string& fileName) const {
  static const std::string kPrefix = "#ef=";
  // Only "#ef=" references are looked up; for example, "#ef=scan.pdf" looks for "scan.pdf".
  if (fileName.compare(0, kPrefix.size(), kPrefix) != 0) return -1;
  const std::string name = fileName.substr(kPrefix.size());
  for (int i = 0; i < Count(); ++i) {
    // The name-tree key is matched first and exactly; empty keys are skipped so that "#ef=" alone
    // cannot match a file listed only in /AF.
    if (!files_[i].key.empty() && files_[i].key == name) return i;
  }
  // A name that is no key falls back to IndexOf with the entry name.
  return IndexOf(name);
}

int TPdfReader::InvoiceEntry(std::string* finding) const {
  const auto named = [&](int i) {
    // Entry names and keys are compared without case.
    return Lower(entries_[i].name) == kInvoiceName || Lower(files_[i].key) == kInvoiceName;
  };
  // The /AF list wins over the name tree when both name an invoice.isdoc.
  for (int i = 0; i < Count(); ++i)
    if (files_[i].inAF && named(i)) return i;
  for (int i = 0; i < Count(); ++i)
    if (files_[i].inNameTree && named(i)) return i;
  // Each index is pushed at most once, even when both its name and its key end in ".isdoc".
  std::vector<int> isdoc;
  for (int i = 0; i < Count(); ++i) {
    if (EndsWith(entries_[i].name, ".isdoc") || EndsWith(files_[i].key, ".isdoc"))
      isdoc.push_back(i);
  }
  // Exactly one ".isdoc" file is taken; none, or two or more, give -1.
  if (isdoc.size() == 1) return isdoc.front();
  if (finding) {
    if (isdoc.empty()) {
      *finding = Translate("Dokument PDF neobsahuje fakturu ISDOC.");
    } else {
      std::string names;
      for (int i : isdoc) names += (names.empty() ? "" : ", ") + entries_[i].name;
      *finding = FormatText(Translate("Dokument PDF obsahuje více dokladů ISDOC (%s) a žádný "
                                      "z nich není invoice.isdoc; nelze určit, který je fakturou."),
                            {names});
    }
  }
  return -1;
}

std::string TPdfReader::InvoiceConflict(int invoice) const {
  // Only an invoice chosen from /AF can conflict; -1 or an out-of-range index gives "".
  if (invoice < 0 || invoice >= Count() || !files_[invoice].inAF) return {};
  // Describes an entry by name and by the PDF reference of its stream, such as "'invoice.isdoc'
  // (12 0 R)".
  const auto describe = [&](int i) {
    const QPDFObjGen id = impl_->streams[static_cast<size_t>(i)].getObjGen();
    return "'" + entries_[i].name + "' (" + std::to_string(id.getObj()) + " " +
           std::to_string(id.getGen()) + " R)";
  };
  for (int i = 0; i < Count(); ++i) {
    // Entries are one per stream, so any match here is a different stream than the invoice's.
    if (i == invoice || !files_[i].inNameTree || files_[i].inAF) continue;
    // Only the first conflicting entry is reported.
    if (Lower(entries_[i].name) != kInvoiceName && Lower(files_[i].key) != kInvoiceName) continue;
    return FormatText(Translate("Pole /AF dokumentu PDF uvádí jako fakturu soubor %s, ale strom "
                                "vložených souborů jiný soubor %s; každý program tak může "
                                "zobrazit jinou fakturu. Zobrazena je faktura z pole /AF."),
                      {describe(invoice), describe(i)});
  }
  return {};
}

std::vector<std::string> TPdfReader::ConformanceFindings(int invoice,
                                                         const std::string& fileName) const {
  std::vector<std::string> out;
  // At most one of the three PDF/A findings is given, and the conformance level is only checked
  // when the part is "3".
  if (pdfaPart_.empty()) {
    out.push_back(Translate("Dokument PDF není označen jako PDF/A-3 (metadata XMP neuvádějí "
                            "pdfaid:part)."));
  } else if (pdfaPart_ != "3") {
    out.push_back(FormatText(Translate("Dokument PDF je označen jako PDF/A-%s, ne jako PDF/A-3."),
                             {pdfaPart_}));
  } else if (pdfaConformance_ != "A") {
    out.push_back(FormatText(
        Translate("Dokument PDF/A-3 má úroveň shody %s místo A."),
        {pdfaConformance_.empty() ? Translate("(neuvedena)") : pdfaConformance_}));
  }
  // An invoice index of -1, as InvoiceEntry gives when there is no invoice, skips the checks of
  // the invoice's own file.
  if (invoice >= 0 && invoice < Count()) {
    const PdfEmbeddedFile& file = files_[invoice];
    if (!file.inAF)
      out.push_back(Translate("Faktura není uvedena v poli /AF katalogu dokumentu PDF."));
    if (!file.inNameTree)
      out.push_back(Translate("Faktura není uvedena ve stromu /EmbeddedFiles dokumentu PDF."));
    if (file.relationship.empty()) {
      out.push_back(Translate("Specifikace souboru faktury nemá /AFRelationship."));
    } else if (file.relationship != "Source" && file.relationship != "Alternative") {
      out.push_back(FormatText(
          Translate("Faktura má /AFRelationship %s místo Source nebo Alternative."),
          {file.relationship}));
    }
    // Compared exactly; a /Filespec dictionary with only one of the two names differs here.
    if (file.f != file.uf) {
      out.push_back(FormatText(Translate("Názvy souboru faktury se liší: /UF '%s', /F '%s'."),
                               {file.uf, file.f}));
    }
    if (file.subtype != "text/xml") {
      out.push_back(FormatText(Translate("Vložený soubor faktury má /Subtype '%s' místo text/xml."),
                               {file.subtype}));
    }
  }
  // Compared without case.
  if (!EndsWith(fileName, "-isdoc.pdf")) {
    out.push_back(
        FormatText(Translate("Název souboru '%s' nekončí na -isdoc.pdf."), {fileName}));
  }
  return out;
}

std::string TPdfReader::SignatureNote() const {
  if (signers_.empty()) return {};
  std::string names;
  for (const auto& signer : signers_)
    names += (names.empty() ? "" : ", ") + (signer.empty() ? Translate("(neznámý)") : signer);
  return FormatText(Translate("Dokument PDF nese vlastní podpisy PAdES (počet: %s; podepsal: %s). "
                              "Ověření podpisů ve Velnoru se týká jen podpisů dokladu ISDOC, "
                              "ne podpisů dokumentu PDF."),
                    {std::to_string(signers_.size()), names});
}

}  // namespace velnor
