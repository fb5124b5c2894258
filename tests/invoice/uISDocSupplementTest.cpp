// Supplements of an .isdocx archive: declarations, presence, nested invoices, digests, and
// copying the attachment out.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "InvoiceFixtures.h"
#include "core/uExceptions.h"
#include "invoice/uISDocSupplement.h"
#include "settings/uTranslate.h"

namespace velnor::test {
namespace {

// Digest method identifiers as the declarations write them. The MD5 one is not supported, as
// DigestTexts shows.
constexpr const char* kSha1 = "http://www.w3.org/2000/09/xmldsig#sha1";
constexpr const char* kSha256 = "http://www.w3.org/2001/04/xmlenc#sha256";
constexpr const char* kSha384 = "http://www.w3.org/2001/04/xmldsig-more#sha384";
constexpr const char* kSha512 = "http://www.w3.org/2001/04/xmlenc#sha512";
constexpr const char* kMd5 = "http://www.w3.org/2001/04/xmldsig-more#md5";

// "obsah přílohy\n" and its digests, computed outside the program.
const std::string kContent = "obsah přílohy\n";
// Each digest is Base64 text and pairs with the method constant of the same suffix. All of them
// are taken over kContent.
constexpr const char* kContentSha1 = "YlnkJalc/3gGYTisqi7TgoZMRLE=";
constexpr const char* kContentSha256 = "7ZPUB02X2GNF503CeT/UTOyv79277FxFvrOIfhC6CMc=";
constexpr const char* kContentSha384 =
    "nBknwFWnM7ElhkqZbzp3Zf/Nbte7CzF0uGcoBNkrapKC2393W7b5EOVLV+tY0n7i";
constexpr const char* kContentSha512 =
    "KWxbxUiS+lwv+81AIQl70h92DsPnx4Csp4cz+I+Z8kvZNM5irH3k9gHYNUfnLH8j6MoeBOrdTh5RNmmZsgwh/A==";
// The digest of empty content. It is right for prazdna.txt and deliberately wrong for spatny.txt,
// and it is also what a missing attachment computes to.
constexpr const char* kEmptySha256 = "47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=";
// 17 May 2024 10:20:30 as a packed DOS date and time.
constexpr std::uint32_t kDosTime =
    ((2024u - 1980u) << 9 | 5u << 5 | 17u) << 16 | (10u << 11 | 20u << 5 | 15u);

// A nested invoice that passes both the schema and the business rules.
const std::string kValidNested = InvoiceXml("", "VNORENA-1");
const std::string kInvalidNested = InvoiceXml("", "SPATNA!");          // the schema refuses "!"
const std::string kRuleNested = InvoiceXml("<Note>RULE-FAIL</Note>");  // a business rule fails

// Each row gives a name, digest method, declared digest and preview text. Only "true" makes a
// preview: "True" and "1" do not. The declared digests of radek.txt and mezera.txt differ from the
// right one only by a newline or a space. chybi.pdf has no entry in Entries. Names with "\\", a
// leading backslash or another case are matched against the entries below.
std::vector<Declaration> Declarations() {
  return {
      {"priloha.pdf", kSha256, kContentSha256, "true"},
      {"sha1.txt", kSha1, kContentSha1, ""},
      {"sha384.txt", kSha384, kContentSha384, "True"},
      {"sha512.txt", kSha512, kContentSha512, "1"},
      {"md5.txt", kMd5, "whatever", ""},
      {"radek.txt", kSha256, std::string(kContentSha256) + "\n", ""},
      {"mezera.txt", kSha256, std::string(" ") + kContentSha256, ""},
      {"spatny.txt", kSha256, kEmptySha256, ""},
      {"chybi.pdf", kSha256, kEmptySha256, ""},
      {"\\zpetne.txt", kSha256, kContentSha256, ""},
      {"\\\\dvojite.txt", kSha256, kContentSha256, ""},
      {"slozka\\vnoreny.txt", kSha256, kContentSha256, ""},
      {"slozka/vnoreny.txt", kSha256, kContentSha256, ""},
      {"VELKA.TXT", kSha256, kContentSha256, ""},
      {"prazdna.txt", kSha256, kEmptySha256, ""},
      {"faktury\\spatna.isdoc", kSha256, Sha256Base64(kInvalidNested), ""},
      {"faktury\\SPATNA.ISDOC", kSha256, Sha256Base64(kInvalidNested), ""},
      {"faktury\\pravidla.isdoc", kSha256, Sha256Base64(kRuleNested), ""},
      {"faktury\\DOBRA.ISDOC", kSha256, Sha256Base64(kValidNested), ""},
      {"faktury\\spatna-spatny-otisk.isdoc", kSha256, "jiny", ""},
      {"faktury\\dalsi.isdocx", kSha256, Sha256Base64("neni to zip"), ""},
  };
}

// The archive's main invoice carries the supplement list built from Declarations. The entries use
// "/" and lower case where the declarations use "\\" or upper case: "VELKA.TXT" is stored as
// "velka.txt", and "\\zpetne.txt" as "zpetne.txt".
ZipItems Entries() {
  return {
      {"faktura.isdoc", InvoiceXml(SupplementsList(Declarations()))},
      {"priloha.pdf", kContent},
      {"sha1.txt", kContent},
      {"sha384.txt", kContent},
      {"sha512.txt", kContent},
      {"md5.txt", kContent},
      {"radek.txt", kContent},
      {"mezera.txt", kContent},
      {"spatny.txt", kContent},
      {"zpetne.txt", kContent},
      {"\\dvojite.txt", kContent},
      {"slozka/vnoreny.txt", kContent},
      {"velka.txt", kContent},
      {"prazdna.txt", ""},
      {"faktury/spatna.isdoc", kInvalidNested},
      {"faktury/SPATNA.ISDOC", kInvalidNested},
      {"faktury/pravidla.isdoc", kRuleNested},
      {"faktury/DOBRA.ISDOC", kValidNested},
      {"faktury/spatna-spatny-otisk.isdoc", kInvalidNested},
      {"faktury/dalsi.isdocx", "neni to zip"},
  };
}

// Lists the message kinds in the order they were recorded. In these tests, 1 follows a digest
// problem, 2 a nested invoice that fails validation, and 3 a missing attachment.
std::vector<int> Kinds(const IISDocSupplementPtr& supplement) {
  std::vector<int> kinds;
  for (int i = 0; i < supplement->Messages()->Count(); ++i)
    kinds.push_back(supplement->Messages()->GetKind(i));
  return kinds;
}

class SupplementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The archive is written with a fixed DOS timestamp, so DateTime can be checked exactly.
    archive_ = dir_.File("doklad.isdocx");
    WriteZip(archive_, Entries(), kDosTime);
    document_ = OpenDocument(archive_);
  }

  // A new supplement object for the declaration with this file name (as FileName gives it).
  IISDocSupplementPtr Find(const std::string& fileName) {
    auto supplements = document_->Supplements();
    for (bool more = supplements->First(); more; more = supplements->Next()) {
      // Returns a fresh Current instead of the object just compared, so every call hands out an
      // object with no findings yet.
      if (supplements->Current()->FileName() == fileName) return supplements->Current();
    }
    // ADD_FAILURE records the failure but lets the test go on. Callers that dereference the result
    // therefore guard it, as the ASSERT_TRUE in the case loop does.
    ADD_FAILURE() << "no declaration " << fileName;
    return nullptr;
  }

  // Members are destroyed in reverse order, so document_ goes before the temporary directory and
  // the templates it depends on.
  TemplatesFixture templates_;
  TempDir dir_;
  std::string archive_;
  std::shared_ptr<TISDocument> document_;
};

TEST_F(SupplementTest, ReadsTheDeclarations) {
  auto supplements = document_->Supplements();
  ASSERT_TRUE(supplements->First());
  auto first = supplements->Current();
  EXPECT_FALSE(first->IsNull());
  EXPECT_EQ(first->FileName(), "priloha.pdf");
  EXPECT_TRUE(first->IsPreview());
  EXPECT_EQ(first->DigestMethod(), kSha256);
  EXPECT_EQ(first->DigestValue(), kContentSha256);
  // Current builds a new object on each call, so two calls never compare equal.
  EXPECT_NE(supplements->Current(), first);  // every Current is a new object

  const std::pair<const char*, bool> previews[] = {
      {"sha384.txt", false}, {"sha512.txt", false}, {"sha1.txt", false}};
  // Only the exact text "true" marks a preview.
  for (const auto& [name, preview] : previews) EXPECT_EQ(Find(name)->IsPreview(), preview) << name;
  // One leading backslash goes, a second one stays; the digest text is kept as written.
  EXPECT_TRUE(Find("zpetne.txt"));
  // The declaration's C++ literal holds two backslashes. FileName drops the first, so one is left.
  EXPECT_TRUE(Find("\\dvojite.txt"));
  EXPECT_EQ(Find("radek.txt")->DigestValue(), std::string(kContentSha256) + "\n");

  int count = 0;
  for (bool more = supplements->First(); more; more = supplements->Next()) ++count;
  // Iteration follows the declarations, not the entries, so chybi.pdf is counted too.
  EXPECT_EQ(count, static_cast<int>(Declarations().size()));
}

TEST_F(SupplementTest, CheckStopsAtTheFirstFailure) {
  struct Case {
    const char* fileName;
    bool ok;
    std::vector<int> kinds;
  } cases[] = {
      {"priloha.pdf", true, {}},
      {"sha1.txt", true, {}},
      {"sha384.txt", true, {}},
      {"sha512.txt", true, {}},
      {"md5.txt", false, {1}},
      {"radek.txt", false, {1}},
      {"mezera.txt", false, {1}},
      {"spatny.txt", false, {1}},
      {"chybi.pdf", false, {3}},
      {"zpetne.txt", true, {}},
      {"\\dvojite.txt", true, {}},
      {"slozka\\vnoreny.txt", true, {}},
      {"slozka/vnoreny.txt", true, {}},
      {"VELKA.TXT", true, {}},
      {"prazdna.txt", true, {}},
      {"faktury\\spatna.isdoc", false, {2}},
      {"faktury\\SPATNA.ISDOC", false, {2}},
      {"faktury\\pravidla.isdoc", false, {2}},
      {"faktury\\DOBRA.ISDOC", true, {}},
      {"faktury\\spatna-spatny-otisk.isdoc", false, {2}},
      {"faktury\\dalsi.isdocx", true, {}},
  };
  // Each case gets its own object from Find, so findings never carry over between rows.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fileName);
    // The case table covers every declaration. For spatna-spatny-otisk the digest is wrong too,
    // yet only kind 2 is recorded: the nested validation fails and Check stops there.
    auto supplement = Find(c.fileName);
    ASSERT_TRUE(supplement);
    EXPECT_EQ(supplement->Check(), c.ok);
    EXPECT_EQ(Kinds(supplement), c.kinds);
  }
}

TEST_F(SupplementTest, MessagesCarryTheirTextsAndTheDocument) {
  auto missing = Find("chybi.pdf");
  EXPECT_FALSE(missing->Exists());
  // Indexes past the end, or below zero, give an empty text instead of failing.
  EXPECT_EQ(missing->MessageText(0), "Doklad neobsahuje deklarovanou přílohu.");
  EXPECT_EQ(missing->MessageText(1), "");
  EXPECT_EQ(missing->MessageText(-1), "");
  auto mismatch = Find("spatny.txt");
  EXPECT_FALSE(mismatch->CheckDigest());
  EXPECT_EQ(
      mismatch->MessageText(0),
      "Digitální otisk přílohy nesouhlasí s hodnotou dodanou odesílatelem. Příloha by mohla být "
      "zaměněna nebo podvržena.");
  auto rule = Find("faktury\\pravidla.isdoc");
  EXPECT_FALSE(rule->Check());
  EXPECT_EQ(rule->MessageText(0), "Note must not fail");

  // Each item records which supplement it concerns and the document version of the containing
  // invoice.
  auto messages = std::dynamic_pointer_cast<TISDocValidMessages>(missing->Messages());
  ASSERT_TRUE(messages);
  EXPECT_EQ(messages->Item(0).Document, "chybi.pdf");
  EXPECT_EQ(messages->Item(0).DocumentVersion, "5.3");
}

TEST_F(SupplementTest, AMissingAttachmentIsRecordedOnEveryCall) {
  auto missing = Find("chybi.pdf");
  // Every accessor that needs the missing entry adds one more kind-3 finding, so the count grows
  // by one with each call.
  EXPECT_FALSE(missing->Check());
  EXPECT_EQ(missing->Messages()->Count(), 1);
  EXPECT_EQ(missing->Size(), 0);
  EXPECT_EQ(missing->Messages()->Count(), 2);
  EXPECT_EQ(missing->DateTime(), 0);
  EXPECT_EQ(missing->Messages()->Count(), 3);
  std::string buffer = "old content";
  // For a missing attachment the buffer ends empty; it does not keep its old content.
  missing->SaveToStream(buffer);
  EXPECT_EQ(buffer, "");
  EXPECT_EQ(missing->Messages()->Count(), 4);
  // The digest of nothing, and one more finding.
  EXPECT_EQ(missing->ComputedDigest(), kEmptySha256);
  EXPECT_EQ(Kinds(missing), (std::vector<int>{3, 3, 3, 3, 3}));
  // Findings belong to the object, not to the declaration.
  EXPECT_EQ(Find("chybi.pdf")->Messages()->Count(), 0);
}

TEST_F(SupplementTest, SizeAndTimeOfAPresentAttachment) {
  auto supplement = Find("slozka\\vnoreny.txt");
  EXPECT_EQ(supplement->Size(), static_cast<std::int64_t>(kContent.size()));
  // The DOS stamp from SetUp decoded back. DOS stores seconds halved, and 30 is even, so it
  // survives exactly.
  EXPECT_EQ(supplement->DateTime(), EncodeDate(2024, 5, 17) + EncodeTime(10, 20, 30, 0));
  EXPECT_EQ(Find("VELKA.TXT")->Size(), static_cast<std::int64_t>(kContent.size()));
  EXPECT_EQ(Find("prazdna.txt")->Size(), 0);
  EXPECT_EQ(supplement->Messages()->Count(), 0);
}

TEST_F(SupplementTest, NestedInvoiceIsValidatedOncePerObject) {
  // Points TMPDIR at the test directory, so any extracted copies of the nested invoice land where
  // the checks below can list them.
  ScopedEnv temp("TMPDIR", dir_.Path());
  auto invalid = Find("faktury\\spatna.isdoc");
  EXPECT_FALSE(invalid->Check());
  ASSERT_EQ(Kinds(invalid), std::vector<int>{2});
  // rfind with position 0 tests whether the text starts with this prefix, here the line-number
  // location of the schema error.
  EXPECT_EQ(invalid->MessageText(0).rfind("Chyba na radku cislo ", 0), 0u)
      << invalid->MessageText(0);
  // Without the schema a new validation would fail loudly; the outcome is kept instead.
  ASSERT_EQ(unlink((templates_.Path() + "/isdoc-invoice-5.3-dsig.xsd").c_str()), 0);
  // The second Check on the same object returns the stored outcome and adds no message, so the
  // count stays at 1.
  EXPECT_FALSE(invalid->Check());
  EXPECT_EQ(invalid->Messages()->Count(), 1);
  // The extracted copies are gone.
  for (const std::string& name : dir_.List()) EXPECT_NE(name.rfind("~IS", 0), 0u) << name;
  // A new object validates again.
  EXPECT_THROW(Find("faktury\\spatna.isdoc")->Check(), EISDocument);
  for (const std::string& name : dir_.List()) EXPECT_NE(name.rfind("~IS", 0), 0u) << name;
}

TEST_F(SupplementTest, DigestTexts) {
  // An unsupported method yields a translated text with the method appended, instead of a digest.
  EXPECT_EQ(Find("md5.txt")->ComputedDigest(),
            Translate("Nepodporovaný algoritmus digitálního otisku") + " (" + kMd5 + ")");
  EXPECT_EQ(Find("sha1.txt")->ComputedDigest(), kContentSha1);
  EXPECT_EQ(Find("sha384.txt")->ComputedDigest(), kContentSha384);
  EXPECT_EQ(Find("sha512.txt")->ComputedDigest(), kContentSha512);
  EXPECT_EQ(Find("prazdna.txt")->ComputedDigest(), kEmptySha256);
}

TEST_F(SupplementTest, SaveToStreamAppendsTheContent) {
  std::string buffer;
  Find("priloha.pdf")->SaveToStream(buffer);
  EXPECT_EQ(buffer, kContent);
  // A second save appends to the same buffer; it does not overwrite it.
  Find("zpetne.txt")->SaveToStream(buffer);
  EXPECT_EQ(buffer, kContent + kContent);
}

TEST_F(SupplementTest, SaveToFileReplacesOrReuses) {
  const std::string target = dir_.File("ulozena.pdf");
  WriteFile(target, "a much longer previous content than the attachment");
  struct stat before {
  }, after{};
  ASSERT_EQ(stat(target.c_str(), &before), 0);
  // With true the existing file is rewritten in place. The inode stays the same, and the longer
  // old content is cut to the attachment's length.
  Find("priloha.pdf")->SaveToFile(target, true);
  EXPECT_EQ(ReadFile(target), kContent);
  ASSERT_EQ(stat(target.c_str(), &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino);

  WriteFile(target, "previous");
  // With false the target is replaced. Only the content is checked here.
  Find("priloha.pdf")->SaveToFile(target, false);
  EXPECT_EQ(ReadFile(target), kContent);

  const std::string created = dir_.File("nova.txt");
  // A target that does not exist yet is created.
  Find("zpetne.txt")->SaveToFile(created, true);
  EXPECT_EQ(ReadFile(created), kContent);

  // Replacing a link replaces the link, not the file it points at.
  const std::string victim = dir_.File("cil.txt"), link = dir_.File("odkaz.txt");
  WriteFile(victim, "keep me");
  ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
  // With false the link itself is replaced by a regular file, so the file it pointed at keeps its
  // content.
  Find("priloha.pdf")->SaveToFile(link, false);
  EXPECT_EQ(ReadFile(victim), "keep me");
  EXPECT_EQ(ReadFile(link), kContent);

  // A target whose parent directory does not exist throws EVelnor.
  EXPECT_THROW(Find("priloha.pdf")->SaveToFile(dir_.File("chybi/slozka.pdf"), false), EVelnor);
}

TEST(SupplementNames, HostileNamesNeverChooseTheTarget) {
  TemplatesFixture templates;
  TempDir outer;
  const std::string inner = outer.File("vnitrni");
  ASSERT_EQ(mkdir(inner.c_str(), 0700), 0);
  const std::string archive = inner + "/doklad.isdocx";
  // The declarations and entry names climb out of the archive's directory or are absolute. The
  // archive sits one level down, so anything written outside would show up in `outer`.
  WriteZip(archive,
           {{"faktura.isdoc",
             InvoiceXml(SupplementsList({{"..\\unik.txt", kSha256, kContentSha256, ""},
                                         {"/tmp/absolutni.txt", kSha256, kContentSha256, ""}}))},
            {"../unik.txt", kContent},
            {"/tmp/absolutni.txt", kContent}});
  auto document = OpenDocument(archive);
  auto supplements = document->Supplements();
  int index = 0;
  // The index advances together with Next, so every supplement is saved under its own target name.
  for (bool more = supplements->First(); more; more = supplements->Next(), ++index) {
    auto supplement = supplements->Current();
    ASSERT_TRUE(supplement->Exists()) << supplement->FileName();
    const std::string target = inner + "/vybrana" + std::to_string(index);
    supplement->SaveToFile(target, false);
    EXPECT_EQ(ReadFile(target), kContent);
  }
  // Only the inner directory exists in `outer`, so nothing was written beside it.
  EXPECT_EQ(outer.List(), std::vector<std::string>{"vnitrni"});
  EXPECT_FALSE(FileExists("/tmp/absolutni.txt"));
}

// Overwrites bytes of a written archive: the central-directory size of an entry, its CRC, or
// its data.
class ArchivePatch {
 public:
  // The whole archive is read into memory on construction, and the patches change only these
  // bytes.
  explicit ArchivePatch(const std::string& path) : path_(path), bytes_(ReadFile(path)) {}
  // The bytes are written back on destruction, so patches take effect only when the object goes
  // out of scope. That is why the tests use a block or a temporary.
  ~ArchivePatch() { WriteFile(path_, bytes_); }

  // In a ZIP central directory header the name length is at offset 28 and the name at 46. The
  // uncompressed size sits at offset 24 as four little-endian bytes. The local header is left as
  // it was.
  void ClaimSize(const std::string& name, std::uint32_t size) {
    const size_t header = FindHeader(std::string("PK\x01\x02", 4), 28, 46, name);
    for (int i = 0; i < 4; ++i) bytes_[header + 24 + i] = static_cast<char>(size >> (8 * i));
  }
  void ClaimCrc(const std::string& name, std::uint32_t crc) {
    // The CRC is written into both the central header (offset 16) and the local header (offset
    // 14), so the two headers agree with each other but not with the data.
    const size_t central = FindHeader(std::string("PK\x01\x02", 4), 28, 46, name);
    const size_t local = FindHeader(std::string("PK\x03\x04", 4), 26, 30, name);
    for (int i = 0; i < 4; ++i) {
      bytes_[central + 16 + i] = static_cast<char>(crc >> (8 * i));
      bytes_[local + 14 + i] = static_cast<char>(crc >> (8 * i));
    }
  }
  void DamageData(const std::string& name) {
    const size_t header = FindHeader(std::string("PK\x03\x04", 4), 26, 30, name);
    // Data starts after the 30-byte local header, followed by the name and the extra field, whose
    // lengths sit at offsets 26 and 28.
    const size_t data = header + 30 + Le16(header + 26) + Le16(header + 28);
    // Inverts the bytes from the third to the fortieth byte of the data, stopping at the end of
    // the file.
    for (size_t i = data + 2; i < data + 40 && i < bytes_.size(); ++i)
      bytes_[i] = static_cast<char>(~bytes_[i]);
  }

 private:
  unsigned Le16(size_t at) const {
    return static_cast<unsigned char>(bytes_[at]) | static_cast<unsigned char>(bytes_[at + 1]) << 8;
  }
  size_t FindHeader(const std::string& signature, size_t nameLengthAt, size_t nameAt,
                    const std::string& name) const {
    // A signature can also appear inside entry data, so every occurrence is tried, and only one
    // whose name length and name both match counts.
    for (size_t at = bytes_.find(signature); at != std::string::npos;
         at = bytes_.find(signature, at + 1)) {
      if (Le16(at + nameLengthAt) == name.size() &&
          bytes_.compare(at + nameAt, name.size(), name) == 0)
        return at;
    }
    // Throws when no header of this kind carries the name.
    throw std::runtime_error("no header for " + name);
  }
  std::string path_;
  std::string bytes_;
};

TEST(SupplementDamage, DamagedAndOversizedEntriesAreReportedNotLoaded) {
  TemplatesFixture templates;
  TempDir dir;
  const std::string archive = dir.File("doklad.isdocx");
  std::string large;
  // Builds about 200000 bytes of lines whose numbers vary, so the content is not one repeated
  // line.
  for (int i = 0; large.size() < 200000; ++i)
    large += "radek " + std::to_string(i * 7919 % 10007) + "\n";
  const std::string nested = InvoiceXml("<Note>" + large + "</Note>");
  WriteZip(archive,
           {{"faktura.isdoc",
             InvoiceXml(SupplementsList({{"poskozena.txt", kSha256, Sha256Base64(large), ""},
                                         {"obri.txt", kSha256, kContentSha256, ""},
                                         {"poskozena.isdoc", kSha256, Sha256Base64(nested), ""}}))},
            {"poskozena.txt", large},
            {"obri.txt", kContent},
            {"poskozena.isdoc", nested}});
  {
    ArchivePatch patch(archive);
    patch.DamageData("poskozena.txt");
    patch.DamageData("poskozena.isdoc");
    // Claims 0x20000000 uncompressed bytes for a 15-byte entry in the central directory only.
    patch.ClaimSize("obri.txt", 0x20000000);
  }
  auto document = OpenDocument(archive);
  auto supplements = document->Supplements();
  // The start of the text ComputedDigest returns when hashing fails.
  const std::string prefix = Translate("Při ověřování digitálního otisku nastala chyba") + " (";
  for (bool more = supplements->First(); more; more = supplements->Next()) {
    auto supplement = supplements->Current();
    // Nested invoices take their own branch: Check throws, and afterwards no extracted copy may
    // remain.
    if (HasIsdocExtension(supplement->FileName())) {
      // A nested invoice that cannot be extracted cannot be validated either: that is an error.
      ScopedEnv temp("TMPDIR", dir.Path());
      EXPECT_THROW(supplement->Check(), EISDocument);
      for (const std::string& name : dir.List()) EXPECT_NE(name.rfind("~IS", 0), 0u) << name;
      continue;
    }
    SCOPED_TRACE(supplement->FileName());
    EXPECT_TRUE(supplement->Exists());
    // The damaged and oversized entries both give the error text in place of a digest.
    EXPECT_EQ(supplement->ComputedDigest().rfind(prefix, 0), 0u) << supplement->ComputedDigest();
    EXPECT_FALSE(supplement->Check());
    EXPECT_EQ(Kinds(supplement), std::vector<int>{1});
    std::string buffer;
    // Loading the content throws, and the target file keeps its previous content, so a failed copy
    // writes nothing.
    EXPECT_THROW(supplement->SaveToStream(buffer), EISDocument);
    const std::string target = dir.File("kopie.txt");
    WriteFile(target, "previous");
    EXPECT_THROW(supplement->SaveToFile(target, true), EISDocument);
    EXPECT_EQ(ReadFile(target), "previous");
  }
  // The second supplement is obri.txt. Size reports the claimed size from the directory without
  // loading the entry.
  ASSERT_TRUE(supplements->First() && supplements->Next());
  EXPECT_EQ(supplements->Current()->Size(), 0x20000000);
}

// A large attachment is hashed on a second thread while it is read, yet its digest waits for
// the archive's verdict: with a CRC that disagrees there is no digest, though every byte was
// hashed and would match.
TEST(SupplementDamage, LargeAttachmentsWaitForTheArchivesVerdict) {
  TemplatesFixture templates;
  TempDir dir;
  std::string large;  // above the size that is hashed beside reading
  for (long i = 0; large.size() < 4300000; ++i)
    large += "radek " + std::to_string(i * 7919 % 100003) + "\n";
  const std::string prefix = Translate("Při ověřování digitálního otisku nastala chyba") + " (";
  // The same checks run once for a stored archive and once for a deflated one; the zero argument
  // leaves the timestamp unset.
  for (const bool stored : {true, false}) {
    SCOPED_TRACE(stored ? "stored" : "deflated");
    const std::string archive = dir.File(stored ? "ulozena.isdocx" : "komprimovana.isdocx");
    WriteZip(archive,
             {{"faktura.isdoc",
               InvoiceXml(SupplementsList({{"velka.txt", kSha256, Sha256Base64(large), ""}}))},
              {"velka.txt", large}},
             0, stored);
    for (const bool damaged : {false, true}) {
      // The temporary is destroyed at the end of this statement, which writes the wrong CRC back
      // before the archive is opened. The undamaged pass runs first.
      if (damaged) ArchivePatch(archive).ClaimCrc("velka.txt", 0x12345678);
      auto document = OpenDocument(archive);
      auto supplements = document->Supplements();
      ASSERT_TRUE(supplements->First());
      auto supplement = supplements->Current();
      ASSERT_EQ(supplement->Size(), static_cast<std::int64_t>(large.size()));
      // The error text appears only in the damaged pass. Without damage the computed digest
      // matches the declared one.
      EXPECT_EQ(supplement->ComputedDigest().rfind(prefix, 0) == 0, damaged)
          << supplement->ComputedDigest();
      EXPECT_EQ(supplement->CheckDigest(), !damaged);
    }
  }
}

}  // namespace
}  // namespace velnor::test
