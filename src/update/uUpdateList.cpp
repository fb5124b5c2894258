/*
 * Reads the update list published on the update server and turns it into entries the updater can
 * use. TISDocCustomUpdateList checks a file for the expected markers, parses it into doc_ and
 * records its publisher signature. TISDocUpdateList first writes received text to a temporary file
 * so it goes through that same path. GetUpdate picks one /updates/update entry and wraps it in
 * TISDocUpdateInfo with the install language and the list's trust; that object reads version,
 * description, size, digests and URL, taking source data from the source matching the language.
 * FillHistory turns entries into display lines, and the free functions build server addresses.
 */
#include "update/uUpdateList.h"

#include <cassert>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "settings/uFunc.h"
#include "settings/uTranslate.h"

namespace velnor {

namespace {

// Strips leading and trailing whitespace, so an empty or all-space string yields empty. The
// unsigned char cast keeps isspace defined for bytes above 127, such as UTF-8 text.
std::string Trim(const std::string& text) {
  size_t b = 0, e = text.size();
  while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
  return text.substr(b, e - b);
}

// The description element of the current interface language ("cs" is written "cz" there).
std::string DescriptionCode() {
  std::string code = CurrentLanguage();
  return code == "cs" ? "cz" : code;
}

// An entry counts as a test entry only when the test mode has the update test level switched on
// and the entry carries a non-empty testlevel attribute; without the switch, such entries are
// handled like any other.
bool IsTestEntry(const DOMNode& update, const std::string& testMode) {
  return CFXTestMode::HasSwitch(testMode, CFXTestMode::TestLevelUpdates) &&
         !NodeText(update, "@testlevel").empty();
}

// Only the exact text "true" marks an entry as last; "True" or "1" do not.
bool IsLast(const DOMNode& update) {
  return NodeText(update, "@last") == "true";
}

}  // namespace

// Empty or whitespace-only values fall through to the next source, so a blank setting does not
// hide the environment variable; a null storage skips the setting altogether.
std::string UpdateBaseURL(FormStorage* storage) {
  std::string base;
  if (storage) base = Trim(storage->ReadString(kUpdateBaseURLSetting, ""));
  if (base.empty()) {
    const char* env = std::getenv(kUpdateBaseURLVariable);
    if (env) base = Trim(env);
  }
  return base.empty() ? kDefaultUpdateBaseURL : base;
}

std::string UpdateServerURL(const std::string& baseURL, const std::string& pathAndQuery) {
  std::string base = Trim(baseURL);
  while (!base.empty() && base.back() == '/') base.pop_back();
  if (pathAndQuery.empty() || pathAndQuery.front() != '/') base += '/';
  return base + pathAndQuery;
}

// ---------------------------------------------------------------------------------------

TISDocUpdateInfo::TISDocUpdateInfo(DOMNode update, std::string installLanguage,
                                   TUpdateListTrust trust)
    : TXMLNodeObject(std::move(update)), installLanguage_(std::move(installLanguage)), trust_(trust) {}

// Sources are tried in document order; the first whose lang attribute equals the install language
// wins, else the first source. A null node means the entry has no sources, which callers turn into
// empty text.
DOMNode TISDocUpdateInfo::Source() {
  DOMNodeList sources = NodeSelectAll(node_, "sources/source");
  if (!sources || sources->length() == 0) return {};
  for (int i = 0; i < sources->length(); ++i) {
    DOMNode source = sources->item(i);
    if (NodeText(source, "@lang") == installLanguage_) return source;
  }
  return sources->item(0);
}

std::string TISDocUpdateInfo::GetVersion() {
  return NodeText(node_, "version");
}

std::string TISDocUpdateInfo::GetDescription() {
  return NodeText(node_, "description/" + DescriptionCode());
}

// Anything that is not a whole non-negative decimal number, such as "12kB" or "-5", counts as 0,
// the same as a missing attribute.
std::int64_t TISDocUpdateInfo::GetSize() {
  std::string text = Trim(SourceAttribute("size"));
  if (text.empty()) return 0;
  char* end = nullptr;
  long long value = std::strtoll(text.c_str(), &end, 10);
  if (*end != '\0' || value < 0) return 0;
  return value;
}

std::string TISDocUpdateInfo::SourceAttribute(const char* name) {
  DOMNode source = Source();
  return source.isNull() ? "" : NodeText(source, std::string("@") + name);
}

// Unlike the SHA-256 value, the SHA-1 value is returned untrimmed.
std::string TISDocUpdateInfo::GetSHA1() {
  return SourceAttribute("sha1");
}

std::string TISDocUpdateInfo::GetSHA256() {
  return Trim(SourceAttribute("sha256"));
}

int TISDocUpdateInfo::GetSourceCount() {
  DOMNodeList sources = NodeSelectAll(node_, "sources/source");
  return sources ? sources->length() : 0;
}

// The URL is the text content of the chosen source element, not one of its attributes.
std::string TISDocUpdateInfo::GetURL() {
  DOMNode source = Source();
  return source.isNull() ? "" : source.text();
}

std::string TISDocUpdateInfo::GetTestLevel() {
  return NodeText(node_, "@testlevel");
}

// ---------------------------------------------------------------------------------------

TISDocCustomUpdateList::TISDocCustomUpdateList(IISDocUpdateContextPtr context)
    : context_(std::move(context)) {
  assert(context_ && "update list needs a context");
}

// The default is read on first use and cached; a non-empty value from SetInstallationLanguage
// takes precedence.
std::string TISDocCustomUpdateList::InstallationLanguage() {
  if (installLanguage_.empty()) installLanguage_ = CFXLang::DefaultLanguage();
  return installLanguage_;
}

// Validity is a plain substring test for the opening updates tag and the text Velnor; the XML
// itself is parsed only later in LoadFromFile. Without report, a missing file reads as empty
// content and yields false.
bool TISDocCustomUpdateList::IsValidFile(const std::string& fileName, bool report) {
  if (!CFXFileUtils::FileExists(fileName) && report)
    throw EISDocUpdate(Translate("Stažený soubor nebyl nalezen"));
  std::ifstream in(fileName, std::ios::binary);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  bool valid =
      content.find("<updates>") != std::string::npos && content.find("Velnor") != std::string::npos;
  // The error carries the whole received content, so the user can see what arrived instead of a
  // list.
  if (!valid && report) {
    throw EISDocUpdate(Translate("Pravděpodobně se soubor nepodařilo stáhnout.") + "\r\n" +
                       Translate("Stažený soubor neodpovídá požadovanému formátu.") + "\r\n" +
                       Translate("Obsah staženého souboru:") + "\r\n" + content);
  }
  return valid;
}

// A missing file returns silently and leaves any earlier document in place.
void TISDocCustomUpdateList::LoadFromFile(const std::string& fileName, bool deleteAfter) {
  if (!CFXFileUtils::FileExists(fileName)) return;
  // The guard deletes the file on every exit path when deleteAfter is set, including exceptions
  // from validation or parsing. It holds a reference to fileName, which outlives it as the
  // caller's argument.
  struct Cleanup {
    const std::string& name;
    bool active;
    ~Cleanup() {
      if (active) CFXFileUtils::DeleteIfExists(name);
    }
  } cleanup{fileName, deleteAfter};

  IsValidFile(fileName, true);
  DOMDocument doc = xml::Document::create();
  doc->async = false;
  doc->preserveWhiteSpace = false;
  doc->resolveExternals = false;
  doc->validateOnParse = true;
  // A parse failure raises with the parser's reason and leaves doc_ unchanged.
  if (!doc->load(fileName)) throw EISDocUpdate(doc->parseError().reason);
  // doc_ is replaced only after a successful parse. The signature check reads the file again, so
  // it must still exist here; the cleanup guard runs only after this.
  doc_ = std::move(doc);
  signature_ = CheckListSignature(fileName);
}

DOMNodeList TISDocCustomUpdateList::Updates() {
  if (!Loaded()) return nullptr;
  return doc_->selectNodes("/updates/update");
}

// Each shown entry adds a heading with its version, the lines of its description in the interface
// language, and a blank separator. Entries with a testlevel attribute are skipped unless any test
// mode is set, a looser test than the switch GetUpdate checks.
void TISDocCustomUpdateList::FillHistory(std::vector<std::string>& lines) {
  assert(context_ && "history needs a context");
  lines.clear();
  DOMNodeList updates = Updates();
  if (!updates) return;
  bool anyTestMode = !context_->GetTestMode().empty();
  for (int i = 0; i < updates->length(); ++i) {
    DOMNode update = updates->item(i);
    if (!anyTestMode && !NodeText(update, "@testlevel").empty()) continue;
    // The empty install language only affects source lookups; only version and description are
    // read here.
    TISDocUpdateInfo info(update, "");
    lines.push_back(FormatText(Translate("Popis změn verze") + " %s:", {info.GetVersion()}));
    // Newlines become # so SplitText can split on one character; a literal # in the description
    // therefore also starts a new line.
    std::string description =
        ReplaceText(info.GetDescription(), "\n", "#", rfReplaceAll | rfCaseSensitive);
    SplitText(description, '#', lines, false);
    lines.push_back(" ");
  }
}

// ---------------------------------------------------------------------------------------

TISDocUpdateList::TISDocUpdateList(IISDocUpdateContextPtr context, const std::string& text,
                                   const std::string& installLanguage)
    : TISDocCustomUpdateList(std::move(context)) {
  if (!installLanguage.empty()) SetInstallationLanguage(installLanguage);
  if (text.empty()) return;
  // The text goes through a temporary file so it gets the same validation, parsing and signature
  // check as a downloaded file; LoadFromFile deletes it afterwards, even on failure.
  std::string fileName = CFXFileUtils::NewTempFileName();
  {
    // The stream is scoped so it is flushed and closed before LoadFromFile reopens the file.
    std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  LoadFromFile(fileName, true);
}

TUpdateListTrust TISDocUpdateList::Trust() const {
  if (Signature() == TListSignature::Valid) return TUpdateListTrust::Signed;
  // With the publisher's key pinned, https alone is not enough: stripping the signature
  // must not get around the pin.
  if (PublisherCertificateInstalled()) return TUpdateListTrust::None;
  // Without a pinned key, a list fetched over https reaches the Tls level; anything else gets no
  // trust.
  return overTls_ ? TUpdateListTrust::Tls : TUpdateListTrust::None;
}

// A first entry that is a test entry or marked last is offered directly. Otherwise later entries
// are scanned, keeping the highest version, until a test entry stops the scan or a last entry is
// taken at once. Example: versions 2.0.5, 2.0.7, 2.0.6 give 2.0.7; with the third marked last,
// 2.0.6 is offered.
IISDocUpdateInfoPtr TISDocUpdateList::GetUpdate() {
  DOMNodeList updates = Updates();
  if (!updates || updates->length() == 0) return nullptr;
  const std::string testMode = context_->GetTestMode();
  DOMNode candidate = updates->item(0);
  if (!IsTestEntry(candidate, testMode) && !IsLast(candidate)) {
    std::string version = NodeText(candidate, "version");
    for (int i = 1; i < updates->length(); ++i) {
      DOMNode entry = updates->item(i);
      if (IsTestEntry(entry, testMode)) break;
      if (IsLast(entry)) {
        candidate = entry;
        break;
      }
      std::string entryVersion = NodeText(entry, "version");
      if (CompareVersions(entryVersion, version) > 0) {
        candidate = entry;
        version = entryVersion;
      }
    }
  }
  // The info stores the trust computed now, so a later SetFetchedOverTls does not change it.
  return std::make_shared<TISDocUpdateInfo>(candidate, InstallationLanguage(), Trust());
}

}  // namespace velnor
