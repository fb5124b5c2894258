#include "core/uISDoc.h"

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <stdexcept>

#include "core/uExceptions.h"
#include "core/uFileBytes.h"
#include "settings/uFunc.h"
#include "settings/uTranslate.h"
#include "settings/uUserFiles.h"

namespace velnor {

namespace fs = std::filesystem;

namespace {

std::string LowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The extension of the last name part, dot included, lower case; empty when there is none.
std::string ExtensionOf(const std::string& name) {
  const size_t dot = name.find_last_of(".\\/");
  if (dot == std::string::npos || name[dot] != '.') return {};
  return LowerAscii(name.substr(dot));
}

std::string MissingFileText(const std::string& path) {
  return FormatText(Translate("Soubor '%s' neexistuje"), {path});
}

// The common head of a formal-check finding, followed by its detail.
std::string CheckFailureText(const std::string& name, const std::string& detail) {
  return Translate("Při kontrole formální správnosti dokumentu") + FormatText(" '%s' ", {name}) +
         Translate("byla zjištěna chyba.") + "\r\n" +
         Translate("Zpracování dokumentu nebude provedeno.") + "\r\n" + Translate("Text chyby: ") +
         "\r\n" + detail;
}

// Deletes the temporary copy whatever way the load ends.
class TempFileGuard {
 public:
  explicit TempFileGuard(std::string path) : path_(std::move(path)) {}
  ~TempFileGuard() {
    if (!path_.empty()) unlink(path_.c_str());
  }
  TempFileGuard(const TempFileGuard&) = delete;
  TempFileGuard& operator=(const TempFileGuard&) = delete;

 private:
  std::string path_;
};

bool IsRootLevel(const std::string& entryName) {
  return entryName.find('\\') == std::string::npos;
}

constexpr const char* kNsManifest = "http://isdoc.cz/namespace/2013/manifest";
// A manifest names one file: anything this large is no manifest worth parsing.
constexpr std::uint64_t kMaxManifestSize = 64 * 1024;

// What manifest.xml says. A file that is no ISDOC manifest (no XML, or its root in another
// namespace) says nothing; an ISDOC manifest either names the main document or has a fault,
// a translated text.
struct ManifestStatement {
  bool isdoc = false;
  std::string fault;
  std::string mainDocument;
};

std::string ManifestSchemaPath() {
  const std::string schema = PathJoin(TemplatesDir(), "isdoc-manifest.xsd");
  if (!CFXFileUtils::FileExists(schema)) throw EISDocument(MissingFileText(schema));
  return schema;
}

ManifestStatement ReadManifest(const TZipReader& archive, int index) {
  ManifestStatement result;
  if (archive.Entry(index).size > kMaxManifestSize) {
    result.isdoc = true;
    result.fault =
        FormatText(Translate("Soubor manifest.xml je větší než %s kB, a proto nebyl čten."),
                   {std::to_string(kMaxManifestSize / 1024)});
    return result;
  }
  std::string text;
  if (!archive.Extract(index, text)) return result;
  // Parsed as every outside document: no network, no DTD loading, no entity substitution.
  DOMDocument dom = xml::Document::create();
  dom->async = false;
  dom->resolveExternals = false;
  dom->setSelectionNamespaces(std::string("xmlns:m='") + kNsManifest + "'");
  if (!dom->loadXML(text)) return result;
  const DOMNode root = dom->documentElement();
  if (root.namespaceURI() != kNsManifest) return result;
  result.isdoc = true;
  // The schema cannot see a DTD; entities declared in one could hide what the name says.
  if (dom->raw()->intSubset != nullptr || dom->raw()->extSubset != nullptr) {
    result.fault =
        Translate("Soubor manifest.xml obsahuje deklaraci DTD, kterou manifest mít nesmí.");
    return result;
  }
  auto schemas = std::make_shared<xml::SchemaCache>();
  schemas->add(kNsManifest, ManifestSchemaPath());
  if (!dom->validate(*schemas, &text)) {
    result.fault =
        FormatText(Translate("Soubor manifest.xml neodpovídá schématu manifestu ISDOC: %s"),
                   {dom->parseError().reason});
    return result;
  }
  result.mainDocument = NodeText(root, "m:maindocument/@filename");
  return result;
}

}  // namespace

int MainDocumentEntry(const TZipReader& archive, std::string* finding) {
  int first = -1;
  for (int i = 0; i < archive.Count() && first < 0; ++i) {
    const std::string& name = archive.Entry(i).name;
    if (IsRootLevel(name) && ExtensionOf(name) == ".isdoc") first = i;
  }
  const int manifestIndex = archive.IndexOf("manifest.xml");
  if (manifestIndex < 0) return first;

  // A manifest.xml of another kind (older archives know none) is no statement about the invoice.
  const ManifestStatement manifest = ReadManifest(archive, manifestIndex);
  if (!manifest.isdoc) return first;
  const std::string& named = manifest.mainDocument;
  // Names are only looked up among the entries, never used as paths; one with a folder part,
  // a drive or a parent step points outside the root, where no invoice may be.
  const bool outside =
      named.find_first_of("/\\:") != std::string::npos || named == "." || named == "..";
  const int index = named.empty() || outside ? -1 : archive.IndexOf(named);
  std::string problem;
  if (!manifest.fault.empty()) {
    problem = manifest.fault;
  } else if (named.empty()) {
    problem = Translate("Soubor manifest.xml archivu neuvádí hlavní doklad.");
  } else if (outside) {
    problem =
        FormatText(Translate("Soubor manifest.xml odkazuje na '%s' mimo kořen archivu."), {named});
  } else if (index < 0) {
    problem = FormatText(
        Translate("Soubor manifest.xml odkazuje na hlavní doklad '%s', který archiv neobsahuje."),
        {named});
  } else if (ExtensionOf(named) != ".isdoc") {
    problem = FormatText(
        Translate("Soubor manifest.xml uvádí jako hlavní doklad '%s', který není dokladem ISDOC."),
        {named});
  } else {
    return index;
  }
  if (finding) *finding = problem;
  return first;
}

std::shared_ptr<TISDocument> TISDocument::Create(const std::string& path, IVelnorContextPtr context,
                                                 TNewerVersionCallback onNewerVersion,
                                                 const std::string& name) {
  auto document = std::make_shared<TISDocument>(PrivateTag{}, std::move(context),
                                                std::move(onNewerVersion), name);
  std::error_code ec;
  if (path.empty() || !fs::is_regular_file(path, ec)) {
    const std::string text = MissingFileText(path);
    document->AddMessage(0, text, "", path);
    throw EISDocument(text);
  }
  document->fileName_ = path;
  document->xmlDocument_.reset();
  document->archive_.reset();
  document->Load();
  return document;
}

TISDocument::TISDocument(PrivateTag, IVelnorContextPtr context,
                         TNewerVersionCallback onNewerVersion, const std::string& name)
    : name_(name), context_(std::move(context)), onNewerVersion_(std::move(onNewerVersion)) {}

TISDocument::~TISDocument() = default;

void TISDocument::AddMessage(int kind, const std::string& text, const std::string& version,
                             const std::string& document) {
  if (!context_) return;
  if (IISDocValidMessagesPtr messages = context_->GetMessages()) {
    messages->Add(kind, text, document, version);
  }
}

void TISDocument::FailWithPreview() {
  IISDocValidMessagesPtr messages = context_ ? context_->GetMessages() : nullptr;
  if (context_ && context_->GetRaiseErrors()) {
    throw EISDocument(messages ? messages->GetText(0) : std::string());
  }
  if (messages) messages->ShowErrorPreview(true);
  throw EAbort();
}

DOMDocument TISDocument::XMLDocument() {
  if (!HasTree()) {
    if (archive_) throw EISDocument(Translate("Archiv neobsahuje doklad ve formátu ISDOC"));
    throw std::logic_error("TISDocument::XMLDocument: the document has no tree");
  }
  return xmlDocument_;
}

std::string TISDocument::Version() {
  return NodeText(XMLDocument()->documentNode(), "/isd:Invoice/@version");
}

TEntryReader& TISDocument::Archive() {
  if (!archive_) throw std::logic_error("TISDocument::Archive: a plain file has no archive");
  return *archive_;
}

void TISDocument::Load() {
  if (ExtensionOf(fileName_) == ".isdocx") {
    OpenArchive();
  } else if (ExtensionOf(fileName_) == ".pdf") {
    OpenPdf();
  } else {
    LoadPlainFile();
  }
}

void TISDocument::LoadPlainFile() {
  documentFileName_ = fs::path(fileName_).filename().string();
  LoadFromStream(ReadFileBytes(fileName_));
}

void TISDocument::OpenArchive() {
  xml_.clear();
  archive_.reset();
  xmlDocument_.reset();
  pdf_ = nullptr;
  auto zip = std::make_unique<TZipReader>(fileName_);
  std::string finding;
  const int index = MainDocumentEntry(*zip, &finding);
  archive_ = std::move(zip);
  if (!finding.empty()) AddMessage(0, finding, "", fileName_);
  for (const std::string& clash : archive_->NameClashes()) AddMessage(0, clash, "", fileName_);
  if (index < 0) return;
  documentFileName_ = archive_->Entry(index).name;
  std::string data, error;
  if (!archive_->Extract(index, data, &error)) throw EISDocument(error);
  LoadFromStream(data);
}

void TISDocument::OpenPdf() {
  xml_.clear();
  archive_.reset();
  pdf_ = nullptr;
  xmlDocument_.reset();
  auto pdf = std::make_unique<TPdfReader>(fileName_);
  pdf_ = pdf.get();
  archive_ = std::move(pdf);
  std::string finding;
  const int index = pdf_->InvoiceEntry(&finding);
  if (index < 0) {
    AddMessage(0, finding, "", fileName_);
    FailWithPreview();
  }
  documentFileName_ = pdf_->Entry(index).name;
  const std::string conflict = pdf_->InvoiceConflict(index);
  if (!conflict.empty()) AddMessage(0, conflict, "", fileName_);
  std::string data, error;
  if (!pdf_->Extract(index, data, &error)) throw EISDocument(error);
  // Departures from ISDOC.PDF and the PDF's own signatures are told, but judge nothing.
  IISDocValidMessagesPtr messages = context_ ? context_->GetMessages() : nullptr;
  if (messages) {
    const std::string name = fs::path(fileName_).filename().string();
    for (const std::string& text : pdf_->ConformanceFindings(index, name))
      messages->AddWarning(text, fileName_, "");
    const std::string note = pdf_->SignatureNote();
    if (!note.empty()) messages->AddWarning(note, fileName_, "");
  }
  LoadFromStream(data);
}

void TISDocument::LoadFromStream(const std::string& data) {
  size_t size = data.size();
  while (size > 0 && data[size - 1] == '\0') --size;
  LoadFromMemory(data.substr(0, size));
}

void TISDocument::LoadFromMemory(std::string buffer) {
  try {
    xmlDocument_ = CreateDOM();
  } catch (const std::exception& e) {
    AddMessage(0, Translate(e.what()), "", fileName_);
    throw;
  }
  xml_ = std::move(buffer);
  xmlDocument_->async = false;
  xmlDocument_->resolveExternals = true;
  xmlDocument_->validateOnParse = true;

  if (!context_) throw std::logic_error("TISDocument: loading needs a context");
  const std::string temp = context_->NewTempFileName("");
  WriteFileBytes(temp, xml_);

  // One parse of the copy serves the version check, both validation stages and the tree that
  // is kept: the same results as reading the copy for each of them, without parsing a large
  // invoice four times.
  const bool parsed = xmlDocument_->load(temp);
  const std::string version =
      parsed ? NodeText(xmlDocument_->documentNode(), "/isd:Invoice/@version", "") : "";
  CheckParsedVersion(version, true);

  TempFileGuard guard(temp);
  int line = 0;
  std::string errorText;
  bool valid = false;
  try {
    const std::string validationVersion = ValidationVersion(version);
    const std::string schema = SchemaPathFor(validationVersion);
    try {
      valid = ValidateTree(xmlDocument_, schema, validationVersion, &xml_, line, errorText);
    } catch (const std::exception& e) {
      ShowMessageBox(UserErrorText(e));
      throw;
    }
  } catch (...) {
    xmlDocument_ = CreateDOM();
    throw;
  }
  if (valid) {
    if (!errorText.empty()) ReportValidationError(temp, line, errorText);
    return;
  }
  xmlDocument_ = CreateDOM();
  ReportValidationError(temp, line, errorText);
  FailWithPreview();
}

void TISDocument::CheckVersion(const std::string& file, bool callbackAllowed) {
  std::string version;
  DocumentVersionOfFile(file, version);
  CheckParsedVersion(version, callbackAllowed);
}

void TISDocument::CheckParsedVersion(const std::string& version, bool callbackAllowed) {
  if (version.empty()) {
    AddMessage(
        0, CheckFailureText(fileName_, Translate("Nepodařilo se zjistit verzi ISDOC dokumentu.")),
        "", fileName_);
    FailWithPreview();
  }
  if (CompareVersions(version, NewestSupportedVersion()) > 0) {
    if (callbackAllowed && onNewerVersion_) {
      onNewerVersion_(shared_from_this(), version, documentFileName_);
    } else {
      throw EAbort();
    }
  }
}

std::string TISDocument::SchemaPathFor(const std::string& version) {
  const std::string schema =
      PathJoin(TemplatesDir(), FormatText("isdoc-invoice-%s-dsig.xsd", {version}));
  if (!CFXFileUtils::FileExists(schema)) throw EISDocument(MissingFileText(schema));
  return schema;
}

std::string TISDocument::ValidationVersion(const std::string& documentVersion) {
  const std::string testMode = context_ ? context_->GetTestMode() : std::string();
  if (!CFXTestMode::HasSwitch(testMode, CFXTestMode::NewestSchema)) return documentVersion;
  // The newest schema of the document's own generation: the 5.x and 6.x schemas differ in
  // namespace, so a 5.x invoice checked against 6.0.2 would fail on its root alone.
  return CompareVersions(documentVersion, "6.0") >= 0 ? NewestSupportedVersion()
                                                      : CFXTestMode::ValidationVersion();
}

bool TISDocument::Validate(const std::string& file, int& line, std::string& errorText) {
  // One parse gives the version that picks the schema and the tree both stages check: reading
  // the version by a parse of its own cost a large invoice a second tree.
  DOMDocument dom = xml::Document::create();
  dom->async = false;
  dom->resolveExternals = true;
  dom->setSelectionNamespaces(DocumentNamespaces());
  const bool parsed = dom->load(file);
  // The version as read from the file: none for a document that does not parse, the newest
  // for a file that is not there (whose load then fails below).
  std::string fileVersion;
  std::error_code ec;
  if (parsed) {
    fileVersion = NodeText(dom->documentNode(), "/isd:Invoice/@version", "");
  } else if (!fs::exists(file, ec)) {
    fileVersion = NewestSupportedVersion();
  }
  const std::string version = ValidationVersion(fileVersion);
  const std::string schema = SchemaPathFor(version);
  try {
    if (!parsed) {
      ReportParseError(dom->parseError(), line, errorText);
      return false;
    }
    return ValidateTree(dom, schema, version, nullptr, line, errorText);
  } catch (const std::exception& e) {
    ShowMessageBox(UserErrorText(e));
    throw;
  }
}

void TISDocument::ReportParseError(const xml::ParseError& error, int& line,
                                   std::string& errorText) {
  line = error.line;
  errorText = FormatText("Chyba na radku cislo %s", {std::to_string(error.line)}) + "\r\n" +
              error.reason + error.srcText;
}

bool TISDocument::ValidateTree(const DOMDocument& dom, const std::string& schema,
                               const std::string& version, const std::string* source, int& line,
                               std::string& errorText) {
  auto schemas = std::make_shared<xml::SchemaCache>();
  schemas->validateOnLoad = true;
  schemas->add(CompareVersions(version, "6.0") >= 0 ? kNsIsdoc2013 : kNsIsdoc, schema);
  if (!dom->validate(*schemas, source)) {
    ReportParseError(dom->parseError(), line, errorText);
    return false;
  }
  bool result = CheckRules(dom, version, errorText);
  const std::string testMode = context_ ? context_->GetTestMode() : std::string();
  if (!result && CFXTestMode::HasSwitch(testMode, CFXTestMode::IgnoreRuleFailures)) result = true;
  return result;
}

bool TISDocument::CheckRules(const DOMDocument& dom, const std::string& version,
                             std::string& errorText) {
  const std::string rules =
      PathJoin(TemplatesDir(), FormatText("isdoc-invoice-%s-check-schematron_%s.xsl",
                                          {SchematronVersionFor(version), CurrentLanguage()}));
  if (!CFXFileUtils::FileExists(rules)) throw EISDocument(MissingFileText(rules));
  // The rules run on the validated tree itself: the same tree a serialised copy would give,
  // without writing and parsing the whole invoice once more.
  xml::XsltTemplatePtr sheet = xml::XsltTemplate::cachedFile(rules);
  std::string output;
  if (!dom || !dom->hasTree() || !sheet->transform(*dom, {}, output)) {
    errorText.clear();
    return false;
  }
  errorText = std::move(output);
  return RenderReport(errorText);
}

bool TISDocument::RenderReport(std::string& text) {
  const std::string renderer = PathJoin(TemplatesDir(), "isdoc-invoice-result-schematron-svrl.xsl");
  if (!CFXFileUtils::FileExists(renderer)) throw EISDocument(MissingFileText(renderer));
  std::string output;
  const bool ok = Transform(1, text, renderer, output);
  text = output;
  return ok && text.empty();
}

bool TISDocument::Transform(int mode, const std::string& source, const std::string& stylesheet,
                            std::string& result) {
  result.clear();
  DOMDocument input = xml::Document::create();
  input->preserveWhiteSpace = true;
  input->setSelectionNamespaces(TransformNamespaces());
  input->async = false;
  input->resolveExternals = true;
  input->validateOnParse = true;
  const bool sourceIsText = mode == 1 || mode == 3;
  const bool stylesheetIsText = mode == 2 || mode == 3;
  if (sourceIsText) {
    input->loadXML(source);
  } else {
    input->load(source);
  }
  // Compiled stylesheet files are shared, so a batch of documents compiles each rule set once.
  xml::XsltTemplatePtr sheet = stylesheetIsText ? xml::XsltTemplate::compileString(stylesheet)
                                                : xml::XsltTemplate::cachedFile(stylesheet);
  if (!input->hasTree()) return false;
  std::string output;
  if (!sheet->transform(*input, {}, output)) return false;
  result = std::move(output);
  return true;
}

void TISDocument::ReportValidationError(const std::string& file, int line,
                                        const std::string& errorText) {
  const std::string name = name_.empty() ? documentFileName_ : name_;
  std::string version;
  DocumentVersionOfFile(file, version);
  AddMessage(line, CheckFailureText(name, errorText), version, fileName_);
}

void TISDocument::SaveToFile(const std::string& path, bool /*keepExisting*/) {
  // Either way the file ends up holding exactly the invoice bytes.
  WriteFileBytes(path, xml_);
}

void TISDocument::SaveToStream(std::ostream& stream) {
  stream.write(xml_.data(), static_cast<std::streamsize>(xml_.size()));
}

}  // namespace velnor
