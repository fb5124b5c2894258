// velnor-check end to end: the program runs as a subprocess over fixture files and its
// JSON report is parsed and checked.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <openssl/cms.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <variant>

#include "TestPki.h"
#include "support/PdfFixture.h"
#include "signature/uTrustedList.h"
#include "support/TestSupport.h"

namespace {

using velnor::test::ReadFile;
using velnor::test::TempDir;
using velnor::test::WriteFile;
using velnor::test::WriteZip;

// ------------------------------------------------------------------ a small JSON reader

struct Json;
using JsonPtr = std::shared_ptr<Json>;
// A parsed value holds one variant alternative. Objects are kept in a std::map, so keys() comes
// back sorted, which the key-list check relies on. A wrong-type accessor throws
// std::bad_variant_access, and an index past the end throws std::out_of_range.
struct Json {
  std::variant<std::nullptr_t, bool, double, std::string, std::vector<JsonPtr>,
               std::map<std::string, JsonPtr>>
      v;
  const Json& operator[](const std::string& key) const {
    const auto& m = std::get<std::map<std::string, JsonPtr>>(v);
    auto it = m.find(key);
    // A missing key throws with the key in the text, so a failing test names the field it looked
    // for.
    if (it == m.end()) throw std::runtime_error("missing key " + key);
    return *it->second;
  }
  const Json& operator[](size_t i) const { return *std::get<std::vector<JsonPtr>>(v).at(i); }
  size_t size() const { return std::get<std::vector<JsonPtr>>(v).size(); }
  const std::string& str() const { return std::get<std::string>(v); }
  double num() const { return std::get<double>(v); }
  bool boolean() const { return std::get<bool>(v); }
  std::vector<std::string> keys() const {
    std::vector<std::string> k;
    for (const auto& [key, _] : std::get<std::map<std::string, JsonPtr>>(v)) k.push_back(key);
    return k;
  }
};

// A recursive-descent reader over a string held by reference, with p_ as the cursor. The string
// must outlive the parser; in JsonParser(r.out).Parse() the temporary lives until the full
// expression ends.
class JsonParser {
 public:
  explicit JsonParser(const std::string& s) : s_(s) {}
  JsonPtr Parse() {
    auto value = Value();
    Ws();
    // Text after the first value other than white space is rejected, so two concatenated documents
    // fail instead of yielding the first.
    if (p_ != s_.size()) throw std::runtime_error("trailing text at " + std::to_string(p_));
    return value;
  }

 private:
  void Ws() {
    while (p_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[p_]))) ++p_;
  }
  char Peek() {
    // White space is skipped before every look, and the end of the input throws, so callers always
    // see a significant character.
    Ws();
    if (p_ >= s_.size()) throw std::runtime_error("unexpected end");
    return s_[p_];
  }
  void Expect(char c) {
    if (Peek() != c)
      throw std::runtime_error(std::string("expected ") + c + " at " + std::to_string(p_));
    ++p_;
  }
  JsonPtr Value() {
    auto j = std::make_shared<Json>();
    // Dispatches on the first significant character. The literals true, false and null are matched
    // as prefixes, so in "trueish" the "ish" is left to fail at the next Expect or at the
    // trailing-text check.
    const char c = Peek();
    if (c == '{') {
      ++p_;
      std::map<std::string, JsonPtr> m;
      if (Peek() == '}') {
        ++p_;
      } else {
        for (;;) {
          std::string key = String();
          Expect(':');
          // A repeated key is an error rather than overwriting the earlier value, so a report that
          // writes a field twice fails.
          if (m.count(key)) throw std::runtime_error("duplicate key " + key);
          m[key] = Value();
          if (Peek() == ',') {
            ++p_;
            continue;
          }
          Expect('}');
          break;
        }
      }
      j->v = std::move(m);
    } else if (c == '[') {
      ++p_;
      std::vector<JsonPtr> a;
      if (Peek() == ']') {
        ++p_;
      } else {
        for (;;) {
          a.push_back(Value());
          if (Peek() == ',') {
            ++p_;
            continue;
          }
          Expect(']');
          break;
        }
      }
      j->v = std::move(a);
    } else if (c == '"') {
      j->v = String();
    } else if (s_.compare(p_, 4, "true") == 0) {
      p_ += 4;
      j->v = true;
    } else if (s_.compare(p_, 5, "false") == 0) {
      p_ += 5;
      j->v = false;
    } else if (s_.compare(p_, 4, "null") == 0) {
      p_ += 4;
      j->v = nullptr;
    } else {
      size_t used = 0;
      // Anything else is read as a number: stod takes the longest numeric prefix of the next 40
      // characters, and used advances past it. For "5," it reads 5 with used 1, leaving the comma.
      // With no number, stod throws std::invalid_argument.
      j->v = std::stod(s_.substr(p_, 40), &used);
      p_ += used;
    }
    return j;
  }
  std::string String() {
    Expect('"');
    std::string out;
    while (p_ < s_.size() && s_[p_] != '"') {
      const unsigned char c = static_cast<unsigned char>(s_[p_]);
      // Characters below 0x20 must be escaped, so a raw newline or tab inside a string throws.
      if (c < 0x20) throw std::runtime_error("raw control character in string");
      if (c == '\\') {
        // at() throws if the backslash is the last character of the input.
        const char e = s_.at(p_ + 1);
        p_ += 2;
        switch (e) {
          case 'n':
            out += '\n';
            break;
          case 'r':
            out += '\r';
            break;
          case 't':
            out += '\t';
            break;
          case 'u':
            out += "?";
            p_ += 4;
            break;
          default:
            out += e;
        }
        continue;
      }
      out += static_cast<char>(c);
      ++p_;
    }
    Expect('"');
    return out;
  }
  const std::string& s_;
  size_t p_ = 0;
};

// ------------------------------------------------------------------ running the program

using velnor::test::RunResult;

RunResult RunCheck(const std::vector<std::string>& args) {
  return velnor::test::RunProgram(std::string(VELNOR_BIN_DIR) + "/velnor-check", args);
}

JsonPtr RunJson(std::vector<std::string> args, int expectedExit) {
  // Both options are inserted at the front, --json first, so the final order is --no-crl --json
  // followed by the caller's arguments.
  args.insert(args.begin(), "--json");
  args.insert(args.begin(), "--no-crl");
  RunResult r = RunCheck(args);
  // A wrong exit code is recorded but parsing still goes on, so the report can still be inspected.
  EXPECT_EQ(r.exitCode, expectedExit) << r.out;
  try {
    return JsonParser(r.out).Parse();
  } catch (const std::exception& e) {
    // Output that is not JSON is recorded as a failure and an empty array is returned, so later
    // size checks fail instead of crashing on a null pointer.
    ADD_FAILURE() << "not JSON (" << e.what() << "):\n" << r.out;
    return std::make_shared<Json>(Json{std::vector<JsonPtr>{}});
  }
}

std::string ValidInvoice() {
  return ReadFile(std::string(VELNOR_TEST_DATA_DIR) + "/invoice-5.3.isdoc");
}

std::string Sha256Base64(const std::string& data) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(data.data(), data.size(), md, &len, EVP_sha256(), nullptr);
  // EVP_EncodeBlock writes 4 characters for every 3 bytes plus a NUL. For SHA-256's 32 bytes that
  // is 4 * 11 = 44 characters, in a 45-byte buffer.
  std::string out(4 * ((len + 2) / 3) + 1, '\0');
  const int n =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), md, static_cast<int>(len));
  // The returned count excludes the NUL, so resizing leaves exactly the Base64 text.
  out.resize(static_cast<size_t>(n));
  return out;
}

// The valid invoice with a supplements list declaring the given (name, digest) pairs.
std::string WithSupplements(const std::vector<std::pair<std::string, std::string>>& declared) {
  std::string list = "<SupplementsList>";
  for (const auto& [name, digest] : declared)
    list += "<Supplement><Filename>" + name +
            "</Filename><DigestMethod Algorithm=\"http://www.w3.org/2001/04/xmlenc#sha256\"/>"
            "<DigestValue>" +
            digest + "</DigestValue></Supplement>";
  list += "</SupplementsList>";
  std::string xml = ValidInvoice();
  // The list goes in front of the two-space-indented AccountingSupplierParty line of the fixture.
  // Without that line, find gives npos and insert throws std::out_of_range.
  xml.insert(xml.find("  <AccountingSupplierParty>"), list + "\n");
  return xml;
}

// A detached CMS signature by the identity, as a PDF signature's /Contents holds it.
std::string CmsSignature(const velnor::testpki::TPkiIdentity& signer) {
  // A length of -1 makes the memory BIO take the string's length up to its NUL.
  BIO* data = BIO_new_mem_buf("signed bytes", -1);
  CMS_ContentInfo* cms =
      CMS_sign(signer.cert.get(), signer.key.get(), nullptr, data, CMS_DETACHED | CMS_BINARY);
  BIO_free(data);
  std::string der;
  // A failed signing gives an empty string, not a null.
  if (!cms) return der;
  unsigned char* out = nullptr;
  // With a null output pointer, i2d allocates the DER buffer itself, and the caller frees it with
  // OPENSSL_free.
  const int len = i2d_CMS_ContentInfo(cms, &out);
  if (len > 0) der.assign(reinterpret_cast<char*>(out), static_cast<size_t>(len));
  OPENSSL_free(out);
  CMS_ContentInfo_free(cms);
  return der;
}

std::string CommonName(const velnor::testpki::TPkiIdentity& identity) {
  // The zeroed buffer makes the result empty when the subject has no common name, because the
  // buffer is then left untouched.
  char name[256] = {};
  X509_NAME_get_text_by_NID(X509_get_subject_name(identity.cert.get()), NID_commonName, name,
                            sizeof name);
  return name;
}

bool TemplatesReady() {
  const char* dir = std::getenv("VELNOR_TEMPLATES_DIR");
  // Both the Czech Schematron stylesheet and the signature schema must exist. Either one missing
  // skips the test.
  return dir &&
         std::filesystem::exists(std::string(dir) + "/isdoc-invoice-5.3-check-schematron_cs.xsl") &&
         std::filesystem::exists(std::string(dir) + "/isdoc-invoice-5.3-dsig.xsd");
}

}  // namespace

TEST(VelnorCheck, UsageErrorsAndHelp) {
  // Help exits 0 and lists the options.
  EXPECT_EQ(RunCheck({"--help"}).exitCode, 0);
  EXPECT_NE(RunCheck({"--help"}).out.find("--require-signature"), std::string::npos);
  // Usage errors all exit 2: no arguments, an unknown option, an unsupported language and --lang
  // without a value.
  EXPECT_EQ(RunCheck({}).exitCode, 2);
  EXPECT_EQ(RunCheck({"--bogus", "x.isdoc"}).exitCode, 2);
  EXPECT_EQ(RunCheck({"--lang", "de", "x.isdoc"}).exitCode, 2);
  EXPECT_EQ(RunCheck({"--lang"}).exitCode, 2);
  // Nothing readable at all.
  EXPECT_EQ(RunCheck({"/nonexistent/velnor/a.isdoc"}).exitCode, 2);
}

TEST(VelnorCheck, OutcomesOfSingleFiles) {
  if (!TemplatesReady()) GTEST_SKIP() << "schemas and rules are not built";
  TempDir dir;
  const std::string valid = ValidInvoice();
  std::string schemaBroken = valid;
  // The 21 characters of the issue-date start tag and its date are replaced with a word the schema
  // rejects.
  schemaBroken.replace(schemaBroken.find("<IssueDate>2026-11-30"), 21, "<IssueDate>yesterday");
  std::string newer = valid;
  // Major version 7 and minor version 6.1 both count as newer. Removing the attribute with its
  // leading space leaves no version at all.
  newer.replace(newer.find("version=\"5.3\""), 13, "version=\"7.0\"");
  std::string newerMinor = valid;
  newerMinor.replace(newerMinor.find("version=\"5.3\""), 13, "version=\"6.1\"");
  std::string noVersion = valid;
  noVersion.replace(noVersion.find(" version=\"5.3\""), 14, "");
  WriteFile(dir.File("ok.isdoc"), valid);
  WriteFile(dir.File("schema.isdoc"), schemaBroken);
  WriteFile(dir.File("newer.isdoc"), newer);
  WriteFile(dir.File("newer-minor.isdoc"), newerMinor);
  WriteFile(dir.File("noversion.isdoc"), noVersion);
  WriteFile(dir.File("text.isdoc"), "Faktura, not XML at all");
  // A ZIP signature followed by junk, and an archive whose only invoice sits in a folder: both are
  // expected unreadable.
  WriteFile(dir.File("broken.isdocx"), "PK\x03\x04 truncated");
  WriteZip(dir.File("empty.isdocx"), {{"folder/a.isdoc", valid}});

  struct Case {
    const char* file;
    const char* outcome;
    const char* version;
  } cases[] = {
      {"ok.isdoc", "ok", "5.3"},
      {"schema.isdoc", "invalid", "5.3"},
      {"newer.isdoc", "newer-version", "7.0"},
      {"newer-minor.isdoc", "newer-version", "6.1"},
      {"noversion.isdoc", "invalid", ""},
      {"text.isdoc", "unreadable", ""},
      {"broken.isdocx", "unreadable", ""},
      {"empty.isdocx", "unreadable", ""},
      {"missing.isdoc", "unreadable", ""},
  };
  std::vector<std::string> args = {"--lang", "en"};
  for (const auto& c : cases) args.push_back(dir.File(c.file));
  // The mix of outcomes makes the exit code 1, and the report lists the nine files in the order
  // given.
  auto report = RunJson(args, 1);
  ASSERT_EQ(report->size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Json& d = (*report)[i];
    SCOPED_TRACE(cases[i].file);
    EXPECT_EQ(d["file"].str(), dir.File(cases[i].file));
    EXPECT_EQ(d["outcome"].str(), cases[i].outcome);
    EXPECT_EQ(d["version"].str(), cases[i].version);
    // keys() comes from the sorted map, so this is the full field list of every entry, in
    // alphabetical order.
    EXPECT_EQ(d.keys(),
              (std::vector<std::string>{"file", "id", "messages", "outcome", "signatures",
                                        "supplements", "trustedSignature", "version", "warnings",
                                        "worstSignature"}));
    const std::string outcome = cases[i].outcome;
    if (outcome == "ok") {
      EXPECT_EQ(d["id"].str(), "FV-2026-0042");
      EXPECT_EQ(d["messages"].size(), 0u);
      ASSERT_GE(d["signatures"].size(), 1u);
      // This unsigned fixture still has one signatures entry, and its status is expected to be 5.
      EXPECT_EQ(d["signatures"][0]["status"].num(), 5);
    } else {
      // The newer-version path asks a question in the viewer; it records no finding.
      EXPECT_EQ(d["messages"].size() == 0, outcome == "newer-version");
      EXPECT_EQ(d["signatures"].size(), 0u);
      EXPECT_EQ(d["worstSignature"].num(), -1);
    }
  }
  // The schema finding names its line; an unreadable file ends with its reason.
  EXPECT_NE((*report)[1]["messages"][0]["text"].str().find("Chyba na radku cislo"),
            std::string::npos);
  // Entry 6 is the truncated archive, and its last message must have text.
  EXPECT_FALSE((*report)[6]["messages"][(*report)[6]["messages"].size() - 1]["text"].str().empty());

  // A single valid, unsigned document passes; requiring a signature makes it fail.
  EXPECT_EQ(RunCheck({"--no-crl", dir.File("ok.isdoc")}).exitCode, 0);
  // Alone, the unsigned valid document exits 0, but with --require-signature it exits 1.
  EXPECT_EQ(RunCheck({"--no-crl", "--require-signature", dir.File("ok.isdoc")}).exitCode, 1);
}

TEST(VelnorCheck, SupplementsOfAnArchive) {
  if (!TemplatesReady()) GTEST_SKIP() << "schemas and rules are not built";
  TempDir dir;
  const std::string pdf = "%PDF-1.4 a preview";
  const std::string logo = "BM logo bytes";
  // Three declarations: the true digest of the PDF, a digest of other bytes for the logo, and a
  // file the archive lacks.
  const std::string xml = WithSupplements({{"faktura.pdf", Sha256Base64(pdf)},
                                           {"logo.bmp", Sha256Base64("something else")},
                                           {"chybi.txt", Sha256Base64("")}});
  // The logo is stored as LOGO.BMP but declared as logo.bmp, and it is still expected to exist, so
  // names match without case.
  WriteZip(dir.File("a.isdocx"),
           {{"faktura.isdoc", xml}, {"faktura.pdf", pdf}, {"LOGO.BMP", logo}});
  auto report = RunJson({dir.File("a.isdocx")}, 1);
  ASSERT_EQ(report->size(), 1u);
  const Json& d = (*report)[0];
  ASSERT_EQ(d["outcome"].str(), "ok");
  ASSERT_EQ(d["supplements"].size(), 3u);
  const Json& ok = d["supplements"][0];
  EXPECT_EQ(ok["fileName"].str(), "faktura.pdf");
  EXPECT_TRUE(ok["exists"].boolean());
  EXPECT_EQ(ok["size"].num(), static_cast<double>(pdf.size()));
  EXPECT_TRUE(ok["check"].boolean());
  // States 1, 2 and 4 stand for matching, differing and missing here. Only the missing one carries
  // a message, of kind 3.
  EXPECT_EQ(ok["state"].num(), 1);
  EXPECT_EQ(ok["computedDigest"].str(), ok["declaredDigest"].str());
  const Json& changed = d["supplements"][1];
  EXPECT_TRUE(changed["exists"].boolean());
  EXPECT_FALSE(changed["check"].boolean());
  EXPECT_EQ(changed["state"].num(), 2);
  EXPECT_EQ(changed["computedDigest"].str(), Sha256Base64(logo));
  const Json& missing = d["supplements"][2];
  EXPECT_FALSE(missing["exists"].boolean());
  EXPECT_EQ(missing["state"].num(), 4);
  ASSERT_EQ(missing["messages"].size(), 1u);
  EXPECT_EQ(missing["messages"][0]["kind"].num(), 3);

  // All attachments in order: the run passes.
  const std::string good = WithSupplements({{"faktura.pdf", Sha256Base64(pdf)}});
  WriteZip(dir.File("b.isdocx"), {{"faktura.isdoc", good}, {"faktura.pdf", pdf}});
  // With only the matching attachment, the run exits 0.
  EXPECT_EQ(RunCheck({"--no-crl", dir.File("b.isdocx")}).exitCode, 0);
}

TEST(VelnorCheck, DirectoriesAndBadFilesInThem) {
  if (!TemplatesReady()) GTEST_SKIP() << "schemas and rules are not built";
  TempDir dir;
  namespace fs = std::filesystem;
  fs::create_directories(dir.File("sub/deeper"));
  WriteFile(dir.File("a.isdoc"), ValidInvoice());
  WriteFile(dir.File("notes.txt"), "skipped: not a document");
  WriteFile(dir.File("sub/b.ISDOC"), ValidInvoice());
  // A file with the archive extension that is not a ZIP, and a symlink back to the top directory,
  // which a recursive walk must not loop on.
  WriteFile(dir.File("sub/deeper/c.isdocx"), "not a zip");
  fs::create_directory_symlink(dir.Path(), dir.File("sub/loop"));

  // Without --recursive only the top level is read: notes.txt is skipped by its extension, and
  // a.isdoc alone gives exit 0.
  auto flat = RunJson({dir.Path()}, 0);
  ASSERT_EQ(flat->size(), 1u);
  EXPECT_EQ((*flat)[0]["file"].str(), dir.File("a.isdoc"));

  auto deep = RunJson({"--recursive", dir.Path()}, 1);
  // Exactly three entries show the loop is not followed into a second copy of the tree, and the
  // upper-case .ISDOC extension is accepted.
  ASSERT_EQ(deep->size(), 3u);
  std::map<std::string, std::string> outcomes;
  for (size_t i = 0; i < deep->size(); ++i)
    outcomes[(*deep)[i]["file"].str()] = (*deep)[i]["outcome"].str();
  EXPECT_EQ(outcomes[dir.File("a.isdoc")], "ok");
  EXPECT_EQ(outcomes[dir.File("sub/b.ISDOC")], "ok");
  EXPECT_EQ(outcomes[dir.File("sub/deeper/c.isdocx")], "unreadable");

  // A file named directly is checked whatever its extension.
  auto direct = RunJson({dir.File("notes.txt"), dir.File("a.isdoc")}, 1);
  ASSERT_EQ(direct->size(), 2u);
  // Named directly, notes.txt is checked and is unreadable.
  EXPECT_EQ((*direct)[0]["outcome"].str(), "unreadable");
}

TEST(VelnorCheck, TextReportIsTranslated) {
  if (!TemplatesReady()) GTEST_SKIP() << "schemas and rules are not built";
  TempDir dir;
  WriteFile(dir.File("ok.isdoc"), ValidInvoice());
  const auto cs = RunCheck({"--no-crl", "--lang", "cs", dir.File("ok.isdoc")});
  const auto en = RunCheck({"--no-crl", "--lang", "en", dir.File("ok.isdoc")});
  EXPECT_EQ(cs.exitCode, 0);
  // The Czech verdict text must not appear in the English report, which still carries the
  // document's ID.
  EXPECT_NE(cs.out.find("Doklad je v pořádku."), std::string::npos) << cs.out;
  EXPECT_EQ(en.out.find("Doklad je v pořádku."), std::string::npos) << en.out;
  EXPECT_NE(en.out.find("FV-2026-0042"), std::string::npos) << en.out;
}

// The archive's manifest picks the invoice as in the viewer; a manifest at fault, whether it
// names nothing usable or fails its schema, is a finding of the document and the first
// root-level invoice is checked.
TEST(VelnorCheck, ArchiveManifestFindings) {
  if (!TemplatesReady()) GTEST_SKIP() << "schemas and rules are not built";
  TempDir dir;
  std::string second = ValidInvoice();
  // The second invoice differs only in its 21-character ID element, so the reported ID shows which
  // invoice was checked.
  second.replace(second.find("<ID>FV-2026-0042</ID>"), 21, "<ID>FV-2026-0043</ID>");
  const std::string head = "<manifest xmlns=\"http://isdoc.cz/namespace/2013/manifest\">";
  struct Case {
    const char* file;
    std::string manifest;
    const char* id;
    const char* finding;  // the start of the English text report's finding, or none
  } cases[] = {
      {"named.isdocx", head + "<maindocument filename=\"b.isdoc\"/></manifest>", "FV-2026-0043",
       nullptr},
      {"missing.isdocx", head + "<maindocument filename=\"c.isdoc\"/></manifest>", "FV-2026-0042",
       "The manifest.xml names the main document 'c.isdoc'"},
      {"schema.isdocx", head + "<maindocument filename=\"b.isdoc\"/><signer/></manifest>",
       "FV-2026-0042", "The manifest.xml does not conform to the ISDOC manifest schema: "},
      {"other.isdocx", "<manifest><signer/></manifest>", "FV-2026-0042", nullptr},
  };
  std::vector<std::string> files;
  for (const Case& c : cases) {
    // Each archive holds the case's manifest plus both invoices, a.isdoc and b.isdoc, at the root.
    WriteZip(dir.File(c.file),
             {{"manifest.xml", c.manifest}, {"a.isdoc", ValidInvoice()}, {"b.isdoc", second}});
    files.push_back(dir.File(c.file));
  }
  auto report = RunJson(files, 1);
  ASSERT_EQ(report->size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.file);
    const Json& d = (*report)[i];
    EXPECT_EQ(d["outcome"].str(), "ok");
    EXPECT_EQ(d["id"].str(), c.id);
    // A manifest finding counts as a message of the document while its outcome stays ok. The text
    // report then exits 1 and prints the finding indented by four spaces.
    EXPECT_EQ(d["messages"].size(), c.finding ? 1u : 0u);
    const RunResult text = RunCheck({"--no-crl", "--lang", "en", dir.File(c.file)});
    EXPECT_EQ(text.exitCode, c.finding ? 1 : 0) << text.out;
    if (c.finding) {
      EXPECT_NE(text.out.find(std::string("    ") + c.finding), std::string::npos) << text.out;
    }
  }
  // The schema's complaint names what it found.
  EXPECT_NE((*report)[2]["messages"][0]["text"].str().find("signer"), std::string::npos);
}

TEST(VelnorCheck, SignaturesAndExtraTrustedFolders) {
  if (!TemplatesReady()) GTEST_SKIP() << "schemas and rules are not built";
  auto& pki = velnor::testpki::TTestPki::Get();
  TempDir dir;
  WriteFile(dir.File("trusted.isdoc"), pki.Sign(ValidInvoice(), pki.leaf));
  WriteFile(dir.File("stranger.isdoc"), pki.Sign(ValidInvoice(), pki.untrustedLeaf));
  std::string changed = pki.Sign(ValidInvoice(), pki.leaf);
  // "papír A4" is 9 bytes in UTF-8, because í takes two, so exactly that span is replaced and the
  // signed content changes.
  changed.replace(changed.find("papír A4"), 9, "papír A5");
  WriteFile(dir.File("changed.isdoc"), changed);

  auto report = RunJson(
      {dir.File("trusted.isdoc"), dir.File("stranger.isdoc"), dir.File("changed.isdoc")}, 1);
  ASSERT_EQ(report->size(), 3u);
  const Json& trusted = (*report)[0]["signatures"][0];
  // Expected statuses: 0 for the trusted leaf, 2 for an untrusted authority, and 1 for changed
  // content, where the outcome is still ok.
  EXPECT_EQ(trusted["status"].num(), 0);
  EXPECT_NE(trusted["subject"].str().find("CN="), std::string::npos);
  EXPECT_FALSE(trusted["serialNumber"].str().empty());
  EXPECT_NE(trusted["validTo"].str().find('T'), std::string::npos);
  EXPECT_NE(trusted["signatureMethod"].str().find("rsa"), std::string::npos);
  EXPECT_EQ((*report)[0]["worstSignature"].num(), 0);
  EXPECT_EQ((*report)[1]["signatures"][0]["status"].num(), 2);
  EXPECT_EQ((*report)[2]["outcome"].str(), "ok");
  EXPECT_EQ((*report)[2]["signatures"][0]["status"].num(), 1);

  // A signature by an authority nobody trusts passes the batch (identity unverified is no
  // finding); its authority given as an extra trusted folder makes it fully valid.
  EXPECT_EQ(RunCheck({"--no-crl", dir.File("stranger.isdoc")}).exitCode, 0);
  const std::string trustDir = dir.File("trust");
  std::filesystem::create_directory(trustDir);
  WriteFile(trustDir + "/other-ca.pem", pki.otherCa.CertPem());
  // The other CA's certificate in a folder passed with --trust-dir raises the stranger's signature
  // to status 0.
  auto withTrust = RunJson({"--trust-dir", trustDir, dir.File("stranger.isdoc")}, 0);
  EXPECT_EQ((*withTrust)[0]["signatures"][0]["status"].num(), 0);
}

// The gate for automated imports: a green signature and no red one. Each kind of document
// is run alone, so the exit status speaks for it.
TEST(VelnorCheck, RequireTrustedSignatureGate) {
  if (!TemplatesReady()) GTEST_SKIP() << "schemas and rules are not built";
  auto& pki = velnor::testpki::TTestPki::Get();
  TempDir dir;
  const std::string trusted = pki.Sign(ValidInvoice(), pki.leaf);
  std::string changed = trusted;
  changed.replace(changed.find("papír A4"), 9, "papír A5");
  // A certificate from the trusted root whose extended key usage is serverAuth only.
  const auto web = velnor::testpki::IssueWithUsage(
      "invoices.example", 0x7A0, pki.root, "critical,digitalSignature,keyEncipherment",
      "serverAuth");
  const std::vector<std::pair<std::string, std::string>> files = {
      {"trusted.isdoc", trusted},
      {"stranger.isdoc", pki.Sign(ValidInvoice(), pki.untrustedLeaf)},
      {"web.isdoc", pki.Sign(ValidInvoice(), web)},
      {"unsigned.isdoc", ValidInvoice()},
      {"changed.isdoc", changed},
      // Green and red together: the red one fails the gate.
      {"green-and-red.isdoc", pki.Sign(changed, pki.leaf)}};
  for (const auto& [name, xml] : files) WriteFile(dir.File(name), xml);
  for (const auto& [name, xml] : files) {
    // Only the document signed by the trusted leaf and nothing else passes the gate, and
    // trustedSignature follows the same rule.
    const bool passes = name == "trusted.isdoc";
    auto report = RunJson({"--require-trusted-signature", dir.File(name)}, passes ? 0 : 1);
    ASSERT_EQ(report->size(), 1u) << name;
    EXPECT_EQ((*report)[0]["trustedSignature"].boolean(), passes) << name;
    // Without the option only red signatures fail the run, as before.
    const bool red = name == "changed.isdoc" || name == "green-and-red.isdoc";
    EXPECT_EQ(RunCheck({"--no-crl", dir.File(name)}).exitCode, red ? 1 : 0) << name;
  }
  const auto gate = [&](const std::string& format, const std::string& file) {
    return RunCheck({"--no-crl", "--lang", "en", "--require-trusted-signature", "--format", format,
                     dir.File(file)});
  };
  EXPECT_NE(gate("text", "stranger.isdoc").out.find("The document has no trusted signature"),
            std::string::npos);
  EXPECT_NE(gate("text", "trusted.isdoc").out.find("The document has a trusted signature."),
            std::string::npos);
  // The gate's verdict also appears in the CSV and JUnit formats. JUnit counts one failure for the
  // unsigned document and none for the trusted one.
  EXPECT_NE(gate("csv", "web.isdoc").out.find("no trusted signature"), std::string::npos);
  EXPECT_NE(gate("junit", "unsigned.isdoc").out.find("failures=\"1\""), std::string::npos);
  EXPECT_NE(gate("junit", "trusted.isdoc").out.find("failures=\"0\""), std::string::npos);
  // The web server's certificate is orange with its reason, not green.
  auto webReport = RunJson({dir.File("web.isdoc")}, 0);
  EXPECT_EQ((*webReport)[0]["signatures"][0]["status"].num(), 2);
  // The web certificate gets status 2 with an empty trust source and exits 0.
  EXPECT_EQ((*webReport)[0]["signatures"][0]["trust"]["source"].str(), "");
  EXPECT_NE(RunCheck({"--help"}).out.find("--require-trusted-signature"), std::string::npos);
}

// A digest that cannot be computed is never compared: not even with a declared value that
// equals the program's own explanation.
TEST(VelnorCheck, AnAttachmentDigestThatCannotBeComputedIsNotVerified) {
  if (!TemplatesReady()) GTEST_SKIP() << "schemas and rules are not built";
  TempDir dir;
  const std::string pdf = "%PDF-1.4 a preview";
  const auto declaring = [&](const std::string& algorithm, const std::string& value) {
    std::string xml = WithSupplements({{"faktura.pdf", value}});
    // Swaps the SHA-256 URI in the supplements list for the case's algorithm, and declares the
    // case's value as the digest.
    return xml.replace(xml.find("http://www.w3.org/2001/04/xmlenc#sha256"),
                       std::string("http://www.w3.org/2001/04/xmlenc#sha256").size(), algorithm);
  };
  const struct {
    const char* name;
    std::string algorithm, value, lang;
    int state;
  } cases[] = {
      {"czech.isdocx", "urn:x", "Nepodporovaný algoritmus digitálního otisku (urn:x)", "cs", 5},
      {"english.isdocx", "urn:x", "Unsupported digest algorithm (urn:x)", "en", 5},
      {"md5.isdocx", "http://www.w3.org/2001/04/xmldsig-more#md5", "AAAA", "cs", 5},
      // Control: the true digest.
      {"control.isdocx", "http://www.w3.org/2001/04/xmlenc#sha256", Sha256Base64(pdf), "cs", 1},
  };
  for (const auto& c : cases) {
    WriteZip(dir.File(c.name), {{"faktura.isdoc", declaring(c.algorithm, c.value)},
                                {"faktura.pdf", pdf}});
    auto report = RunJson({"--lang", c.lang, dir.File(c.name)}, c.state == 1 ? 0 : 1);
    ASSERT_EQ(report->size(), 1u);
    const Json& s = (*report)[0]["supplements"][0];
    EXPECT_EQ(s["state"].num(), c.state) << c.name;
    EXPECT_EQ(s["check"].boolean(), c.state == 1) << c.name;
  }
}

// Entries a name cannot tell apart, and an ISDOC.PDF whose /AF and name tree name different
// invoices, are findings.
TEST(VelnorCheck, AmbiguousEntriesAndInvoicesAreFindings) {
  if (!TemplatesReady()) GTEST_SKIP() << "schemas and rules are not built";
  TempDir dir;
  const std::string pdf = "%PDF-1.4 a preview";
  const std::string xml = WithSupplements({{"faktura.pdf", Sha256Base64(pdf)}});
  // Two entries whose names differ only in case.
  WriteZip(dir.File("case.isdocx"),
           {{"faktura.isdoc", xml}, {"faktura.pdf", pdf}, {"FAKTURA.PDF", "other bytes"}});
  // The same name twice: written under two names of one length, then renamed in place.
  WriteZip(dir.File("twice.isdocx"),
           {{"faktura.isdoc", xml}, {"faktura.pdf", pdf}, {"faktura.pdX", "other bytes"}}, 0,
           true);
  std::string bytes = ReadFile(dir.File("twice.isdocx"));
  for (size_t at = 0; (at = bytes.find("faktura.pdX", at)) != std::string::npos;)
    bytes.replace(at, 11, "faktura.pdf");
  WriteFile(dir.File("twice.isdocx"), bytes);
  WriteZip(dir.File("control.isdocx"), {{"faktura.isdoc", xml}, {"faktura.pdf", pdf}});
  for (const char* name : {"case.isdocx", "twice.isdocx"}) {
    auto report = RunJson({dir.File(name)}, 1);
    ASSERT_EQ(report->size(), 1u);
    const Json& messages = (*report)[0]["messages"];
    ASSERT_EQ(messages.size(), 1u) << name;
    // Each ambiguous archive gives exactly one finding, with the same-name wording, and the
    // control gives none.
    EXPECT_NE(messages[0]["text"].str().find("se stejným názvem"), std::string::npos) << name;
  }
  EXPECT_EQ((*RunJson({dir.File("control.isdocx")}, 0))[0]["messages"].size(), 0u);

  velnor::test::PdfSpec split;
  velnor::test::PdfFile shown = velnor::test::InvoiceFile(ValidInvoice(), "Source");
  // One invoice listed only in /AF, a different one only in the name tree.
  shown.key = "";  // /AF only
  std::string otherXml = ValidInvoice();
  otherXml.replace(otherXml.find("papír A4"), 9, "papír A5");
  velnor::test::PdfFile other = velnor::test::InvoiceFile(otherXml, "Source");
  other.inAF = false;  // the name tree only
  split.files = {shown, other};
  velnor::test::WritePdf(dir.File("split-isdoc.pdf"), split);
  auto report = RunJson({dir.File("split-isdoc.pdf")}, 1);
  ASSERT_EQ((*report)[0]["messages"].size(), 1u);
  const std::string finding = (*report)[0]["messages"][0]["text"].str();
  EXPECT_NE(finding.find("/AF"), std::string::npos) << finding;
  // The finding must mention /AF and two object references, each ending in " 0 R)".
  const size_t first = finding.find(" 0 R)");
  EXPECT_NE(first, std::string::npos) << finding;
  EXPECT_NE(finding.find(" 0 R)", first + 1), std::string::npos) << finding;
  // Control: one invoice in both.
  velnor::test::PdfSpec whole;
  whole.files.push_back(velnor::test::InvoiceFile(ValidInvoice(), "Source"));
  velnor::test::WritePdf(dir.File("whole-isdoc.pdf"), whole);
  EXPECT_EQ((*RunJson({dir.File("whole-isdoc.pdf")}, 0))[0]["messages"].size(), 0u);
}

// A signature made while its certificate stood, proven by a timestamp: the times, the
// authority and the moment the verdict used are in both reports.
TEST(VelnorCheck, SignatureTimesInTextAndJson) {
  if (!TemplatesReady()) GTEST_SKIP() << "schemas and rules are not built";
  auto& pki = velnor::testpki::TTestPki::Get();
  TempDir dir;
  velnor::testpki::TSignOptions xades;
  xades.xades = true;
  const std::time_t stamped =
      std::time(nullptr) - velnor::testpki::TTestPki::kStampedDaysAgo * 24 * 3600;
  std::string xml = pki.Sign(ValidInvoice(), pki.pastLeaf, xades);
  // Two timestamps at the same moment, the first by the trusted authority and the second by one
  // that is not trusted.
  xml = pki.AddTimestamp(xml, 0, pki.tsa, stamped);
  xml = pki.AddTimestamp(xml, 0, pki.untrustedTsa, stamped);
  WriteFile(dir.File("stamped.isdoc"), xml);
  WriteFile(dir.File("plain.isdoc"), pki.Sign(ValidInvoice(), pki.leaf));

  auto report = RunJson({dir.File("stamped.isdoc"), dir.File("plain.isdoc")}, 0);
  ASSERT_EQ(report->size(), 2u);
  const Json& stampedSig = (*report)[0]["signatures"][0];
  EXPECT_EQ(stampedSig["status"].num(), 0);
  const Json& time = stampedSig["time"];
  EXPECT_EQ(time["claimed"].str(), "2026-10-01T09:30:00Z");
  EXPECT_EQ(time["proven"].str(), velnor::FormatXsdDateTime(stamped));
  // The verdict is judged at the proven time. The untrusted timestamp is listed with its state and
  // leaves one note.
  EXPECT_EQ(time["judgedAt"].str(), time["proven"].str());
  EXPECT_EQ(time["basis"].str(), "timestamp");
  EXPECT_EQ(time["authority"].str(), "Velnor Test TSA");
  EXPECT_EQ(time["authoritySource"].str(), "user-folder");
  ASSERT_EQ(time["timestamps"].size(), 2u);
  EXPECT_EQ(time["timestamps"][0]["state"].str(), "valid");
  EXPECT_EQ(time["timestamps"][1]["state"].str(), "untrusted");
  EXPECT_EQ(time["timestamps"][1]["authority"].str(), "Velnor Stranger TSA");
  EXPECT_EQ(time["notes"].size(), 1u);
  const Json& plainTime = (*report)[1]["signatures"][0]["time"];
  // Without a timestamp the basis is now and the proven time is empty, and the text report prints
  // no signing-time lines.
  EXPECT_EQ(plainTime["basis"].str(), "now");
  EXPECT_EQ(plainTime["proven"].str(), "");
  EXPECT_EQ(plainTime["timestamps"].size(), 0u);

  const RunResult text = RunCheck({"--no-crl", "--lang", "en", dir.File("stamped.isdoc")});
  for (const char* line :
       {"Signing time claimed by the signer: 1.10.2026 ", "Signing time proven: ",
        ", timestamp by the authority Velnor Test TSA (",
        "Certificate judged as of the time proven by the timestamp (",
        "The timestamp was not used: the timestamp authority Velnor Stranger TSA is not trusted."})
    EXPECT_NE(text.out.find(line), std::string::npos) << line << "\n" << text.out;
  const RunResult plain = RunCheck({"--no-crl", "--lang", "en", dir.File("plain.isdoc")});
  EXPECT_EQ(plain.out.find("Signing time"), std::string::npos) << plain.out;
}

TEST(VelnorCheck, ABatchReportsWhatSingleRunsReport) {
  if (!TemplatesReady()) GTEST_SKIP() << "schemas and rules are not built";
  // Schemas and rules compiled once for the batch must give each file the verdict of a run
  // of its own.
  TempDir dir;
  const std::string valid = ValidInvoice();
  std::string ruleBroken = valid;
  // 15 characters of start tag plus 7 of amount make 22, so only the payable amount changes and
  // breaks a rule.
  ruleBroken.replace(ruleBroken.find("<PayableAmount>1815.00"), 22, "<PayableAmount>9999.00");
  WriteFile(dir.File("a.isdoc"), valid);
  WriteFile(dir.File("b.isdoc"), ruleBroken);
  WriteFile(dir.File("c.isdoc"), valid);
  auto batch = RunCheck(
      {"--json", "--no-crl", dir.File("a.isdoc"), dir.File("b.isdoc"), dir.File("c.isdoc")});
  ASSERT_EQ(batch.exitCode, 1);
  std::string joined = "[";
  for (const char* f : {"a.isdoc", "b.isdoc", "c.isdoc"}) {
    std::string single = RunCheck({"--json", "--no-crl", dir.File(f)}).out;
    // Each single report is "[\n{...}\n]\n"; the batch lists the same objects.
    single = single.substr(1, single.rfind(']') - 1);
    while (!single.empty() && single.back() == '\n') single.pop_back();
    joined += (joined.size() > 1 ? "," : "") + single;
  }
  joined += "\n]\n";
  // Findings name their file, not the run, so the reports must agree byte for byte.
  EXPECT_EQ(batch.out, joined);
  EXPECT_NE(batch.out.find("\"outcome\":\"invalid\""), std::string::npos);
}

// Every published ISDOC 6 document ends with the verdict that the published schema and rules
// give it: the real invoices pass, the two broken library samples and the document of another
// kind are invalid with a finding that says why.
TEST(VelnorCheck, PublishedIsdoc6Documents) {
  if (!TemplatesReady()) GTEST_SKIP() << "schemas and rules are not built";
  // Published samples come from a shared data folder, and the test is skipped when the folder is
  // absent.
  const std::string shared = velnor::test::SharedDataDir();
  if (shared.empty())
    GTEST_SKIP() << "VELNOR_SHARED_DIR/isdoc-data is absent: no published samples";
  struct Case {
    const char* file;
    const char* outcome;
    const char* version;
    const char* finding;  // a piece of the first finding of an invalid document
  } cases[] = {
      {"abraflexi-vitexsoftware/Faktura-VF2022648.isdocx", "ok", "6.0.1", nullptr},
      {"abraflexi-vitexsoftware/Faktura_VF1_6877_2020.isdoc", "ok", "6.0.1", nullptr},
      {"abraflexi-vitexsoftware/Faktura_VF1_6877_2020.isdocx", "ok", "6.0.1", nullptr},
      {"abraflexi-vitexsoftware/Faktura_VF2022648.isdoc", "ok", "6.0.1", nullptr},
      {"abraflexi-vitexsoftware/Faktura_VF2_6235_2020.isdocx", "ok", "6.0.1", nullptr},
      {"abragen-deltazero/invoice.isdoc", "ok", "6.0.1", nullptr},
      {"abragen-deltazero/test000.isdocx", "ok", "6.0.1", nullptr},
      {"abragen-isdoc-pdf/test001.isdoc", "ok", "6.0.2", nullptr},
      {"abragen-isdoc-pdf/test001.isdoc.pdf", "ok", "6.0.2", nullptr},
      {"alza-vitexsoftware/2957470538.isdoc", "ok", "6.0.2", nullptr},
      {"alza-vitexsoftware/2957474489.isdoc", "ok", "6.0.2", nullptr},
      {"alza-vitexsoftware/2957754589.isdoc", "ok", "6.0.2", nullptr},
      {"alza-vitexsoftware/2957847695.isdoc", "ok", "6.0.2", nullptr},
      {"alza-vitexsoftware/ALZA-2984246321.isdoc", "ok", "6.0.2", nullptr},
      {"isdoc-dsig-demo/priklad.isdoc", "ok", "6.0.1", nullptr},
      {"isdoc-dsig-demo/priklad-podepsany.isdoc", "ok", "6.0.1", nullptr},
      {"isdoc-dsig-demo/priklad-podepsany-casove-razitko.isdoc", "ok", "6.0.1", nullptr},
      {"isdoc-dsig-demo/priklad-podepsany-kvalifikovanym-certifikatem.isdoc", "ok", "6.0.1",
       nullptr},
      {"lib-jansimek/minimal-invoice.isdoc", "ok", "6.0.2", nullptr},
      {"lib-xseman/multi-partytax.isdoc", "ok", "6.0.1", nullptr},
      {"lib-xseman/sample-namespaced-references.isdoc", "ok", "6.0.1", nullptr},
      {"official-examples/doklad.isdoc", "ok", "6.0.1", nullptr},
      {"official-examples/priklad1.isdocx", "ok", "6.0.1", nullptr},
      {"official-examples/priklad2-egov.isdoc", "ok", "6.0.1", nullptr},
      // VATApplicable removed: the schema misses it before the agreement reference.
      {"lib-xseman/no-vat-applicable.isdoc", "invalid", "6.0.1",
       "ElectronicPossibilityAgreementReference"},
      // No namespace on the root: no ISDOC invoice, so no version either.
      {"lib-xseman/sample-no-reference.isdoc", "invalid", "", "Nepodařilo se zjistit verzi"},
      // A CommonDocument is no invoice.
      {"lib-xseman/sample-commondocument.isdoc", "invalid", "", "Nepodařilo se zjistit verzi"},
  };
  std::vector<std::string> args;
  for (const auto& c : cases) args.push_back(shared + "/samples/" + c.file);
  // Two invalid documents make the exit code 1. Valid ones must report an ID, and invalid ones a
  // first finding containing the case's piece.
  auto report = RunJson(args, 1);
  ASSERT_EQ(report->size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Json& d = (*report)[i];
    SCOPED_TRACE(cases[i].file);
    EXPECT_EQ(d["outcome"].str(), cases[i].outcome);
    EXPECT_EQ(d["version"].str(), cases[i].version);
    if (cases[i].finding) {
      ASSERT_GE(d["messages"].size(), 1u);
      EXPECT_NE(d["messages"][0]["text"].str().find(cases[i].finding), std::string::npos)
          << d["messages"][0]["text"].str();
    } else {
      EXPECT_FALSE(d["id"].str().empty());
    }
  }
  // The signed demos verify: intact, their certificates trusted only as embedded (or expired).
  const std::map<std::string, size_t> signedDemos = {
      {"isdoc-dsig-demo/priklad-podepsany.isdoc", 1},
      {"isdoc-dsig-demo/priklad-podepsany-casove-razitko.isdoc", 2},
      {"isdoc-dsig-demo/priklad-podepsany-kvalifikovanym-certifikatem.isdoc", 1}};
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto demo = signedDemos.find(cases[i].file);
    if (demo == signedDemos.end()) continue;
    SCOPED_TRACE(cases[i].file);
    const Json& signatures = (*report)[i]["signatures"];
    ASSERT_EQ(signatures.size(), demo->second);
    for (size_t k = 0; k < signatures.size(); ++k) {
      const double status = signatures[k]["status"].num();
      // Each signature must be intact, with status 2 or 4 and never 0 or 1.
      EXPECT_TRUE(status == 2 || status == 4) << "signature " << k << ": status " << status;
    }
  }
}

// ------------------------------------------------------------------ the batch as a filter

namespace {

// velnor-check with its standard input and output as pipes held by the test.
class PipedCheck {
 public:
  explicit PipedCheck(const std::vector<std::string>& args) {
    int in[2], out[2];
    // O_CLOEXEC keeps the test's own ends out of the child. dup2 clears the flag on the copies at
    // 0 and 1, so the child keeps only its standard input and output.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    std::vector<std::string> all = args;
    all.insert(all.begin(), std::string(VELNOR_BIN_DIR) + "/velnor-check");
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    // Standard error goes to /dev/null, so only the report comes through the output pipe.
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // If the spawn fails, pid_ stays -1, and the destructor does not wait.
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes the child's ends so that closing input_ gives the child end of input, and
    // the child's exit gives the reader end of file.
    close(in[0]);
    close(out[1]);
    input_ = in[1];
    output_ = fdopen(out[0], "r");
  }
  ~PipedCheck() {
    // Input is closed first so the child sees the end of its list, then the output is closed and
    // the child is reaped.
    CloseInput();
    if (output_) fclose(output_);
    if (pid_ > 0) Wait();
  }
  void Send(const std::string& text) {
    // An ASSERT here returns only from Send, so a short write is reported and the test goes on.
    ASSERT_EQ(write(input_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  void CloseInput() {
    if (input_ >= 0) close(input_);
    input_ = -1;
  }
  // Blocks until the program writes a whole line; "" at the end of its output.
  std::string ReadLine() {
    char* line = nullptr;
    size_t size = 0;
    // getline returns -1 at end of file, which gives "". A returned line keeps its '\n'.
    const ssize_t n = getline(&line, &size, output_);
    std::string result = n > 0 ? std::string(line, static_cast<size_t>(n)) : "";
    free(line);
    return result;
  }
  std::string ReadRest() {
    std::string all, line;
    while (!(line = ReadLine()).empty()) all += line;
    return all;
  }
  int Wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    // A child ended by a signal gives -1 instead of an exit code.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  FILE* output_ = nullptr;
};

// A small batch of every kind: passing, failing the rules, unreadable, signed, an archive.
std::vector<std::string> MixedBatch(const TempDir& dir) {
  auto& pki = velnor::testpki::TTestPki::Get();
  std::string ruleBroken = ValidInvoice();
  ruleBroken.replace(ruleBroken.find("<PayableAmount>1815.00"), 22, "<PayableAmount>9999.00");
  std::string oddId = ValidInvoice();
  // The 21-character ID becomes a formula-like text with quotes, so the CSV output has to
  // neutralise and escape it.
  oddId.replace(oddId.find("<ID>FV-2026-0042</ID>"), 21, "<ID>=SUM(1,2) \"x\"</ID>");
  const std::vector<std::pair<std::string, std::string>> files = {
      {"ok.isdoc", ValidInvoice()},
      {"rules.isdoc", ruleBroken},
      {"text.isdoc", "not XML <&>"},
      {"signed.isdoc", pki.Sign(ValidInvoice(), pki.leaf)},
      {"odd id.isdoc", oddId},
  };
  std::vector<std::string> paths;
  for (const auto& [name, content] : files) {
    WriteFile(dir.File(name), content);
    paths.push_back(dir.File(name));
  }
  WriteZip(dir.File("a.isdocx"), {{"faktura.isdoc", ValidInvoice()}});
  paths.push_back(dir.File("a.isdocx"));
  // Repeated, so that several threads work on the batch at once.
  std::vector<std::string> batch;
  // Six paths repeated four times make 24 entries, with positions 0 to 5 standing for ok, rules,
  // text, signed, odd id and the archive.
  for (int round = 0; round < 4; ++round) batch.insert(batch.end(), paths.begin(), paths.end());
  return batch;
}

std::string Lines(const std::vector<std::string>& paths, char end) {
  std::string list;
  // The terminator follows every path, including the last.
  for (const auto& p : paths) list += p + end;
  return list;
}

}  // namespace

// Every format gives the same bytes whatever the number of jobs, and each is well-formed in
// its own way: JSON lines are the JSON array's objects, CSV has a record per file, the JUnit
// report parses as XML and counts what it lists.
TEST(VelnorCheck, FormatsAreTheSameForAnyNumberOfJobs) {
  if (!TemplatesReady()) GTEST_SKIP() << "schemas and rules are not built";
  TempDir dir;
  const auto batch = MixedBatch(dir);
  WriteFile(dir.File("list.txt"), Lines(batch, '\n'));
  std::map<std::string, std::string> outputs;
  for (const char* format : {"text", "json", "jsonl", "csv", "junit"}) {
    SCOPED_TRACE(format);
    std::string first;
    for (const char* jobs : {"1", "2", "5"}) {
      const RunResult r = RunCheck({"--no-crl", "--lang", "en", "--format", format, "--jobs", jobs,
                                    "--files-from", dir.File("list.txt")});
      // The failing and unreadable entries make every format exit 1.
      EXPECT_EQ(r.exitCode, 1);
      if (first.empty()) first = r.out;
      // The first output becomes the reference, and 2 and 5 jobs must give byte-identical output
      // in the same order.
      EXPECT_EQ(r.out, first) << "--jobs " << jobs;
    }
    outputs[format] = first;
  }
  // --json is expected to give the same bytes as --format json.
  EXPECT_EQ(outputs["json"], RunCheck({"--no-crl", "--lang", "en", "--json", "--files-from",
                                       dir.File("list.txt")})
                                 .out);

  auto array = JsonParser(outputs["json"]).Parse();
  ASSERT_EQ(array->size(), batch.size());
  std::istringstream lines(outputs["jsonl"]);
  std::string line;
  for (size_t i = 0; i < batch.size(); ++i) {
    // JSON lines hold one object per line, in batch order, with nothing after the 24th.
    ASSERT_TRUE(std::getline(lines, line));
    auto object = JsonParser(line).Parse();
    EXPECT_EQ((*object)["file"].str(), batch[i]);
    EXPECT_EQ((*object)["outcome"].str(), (*array)[i]["outcome"].str());
  }
  EXPECT_FALSE(std::getline(lines, line));

  // CSV: a header and one record a line per file; text from documents stays text in a
  // spreadsheet.
  const std::string& csv = outputs["csv"];
  // rfind with position 0 tests whether the CSV starts with the header, which ends in CR LF.
  EXPECT_EQ(csv.rfind("file,outcome,version,id,signature_status,signature,finding\r\n", 0), 0u);
  size_t records = 0;
  for (size_t p = 0; (p = csv.find("\r\n", p)) != std::string::npos; p += 2) ++records;
  // Counting CR LF pairs gives one line per entry plus the header, 25 in all.
  EXPECT_EQ(records, batch.size() + 1);
  EXPECT_NE(csv.find(batch[0] + ",ok,5.3,FV-2026-0042,5,"), std::string::npos) << csv;
  // The formula-like ID gains a leading apostrophe and is quoted with its inner quotes doubled,
  // because it holds a comma and quotes.
  EXPECT_NE(csv.find(batch[4] + ",ok,5.3,\"'=SUM(1,2) \"\"x\"\"\","), std::string::npos) << csv;
  // An unreadable entry leaves every field after its outcome empty.
  EXPECT_NE(csv.find(batch[2] + ",unreadable,,,,,"), std::string::npos) << csv;
  EXPECT_NE(csv.find(batch[1] + ",invalid,5.3,"), std::string::npos) << csv;

  const std::string& junit = outputs["junit"];
  xmlDocPtr doc = xmlReadMemory(junit.data(), static_cast<int>(junit.size()), "junit.xml",
                                nullptr, XML_PARSE_NONET);
  ASSERT_NE(doc, nullptr) << junit;
  xmlFreeDoc(doc);
  // Of the 24 entries, the four rule failures count as failures and the four unreadable texts as
  // errors.
  EXPECT_NE(junit.find("<testsuites tests=\"24\" failures=\"4\" errors=\"4\">"), std::string::npos)
      << junit;
  EXPECT_NE(junit.find("<testcase classname=\"velnor-check\" name=\"" + batch[0] + "\"/>"),
            std::string::npos);
  EXPECT_NE(junit.find("<error type=\"unreadable\" message=\""), std::string::npos);
}

// Lists name one path a line (CR LF and empty lines allowed) or end each with NUL, after the
// paths of the command line; a directory in a list is walked like one on the command line.
TEST(VelnorCheck, FileListsAndTheirErrors) {
  if (!TemplatesReady()) GTEST_SKIP() << "schemas and rules are not built";
  TempDir dir;
  std::filesystem::create_directory(dir.File("sub"));
  WriteFile(dir.File("a.isdoc"), ValidInvoice());
  WriteFile(dir.File("sub/b.isdoc"), ValidInvoice());
  WriteFile(dir.File("new\nline.isdoc"), ValidInvoice());
  // CR LF line ends and an empty line, with a directory named first.
  WriteFile(dir.File("lines.txt"), dir.File("sub") + "\r\n\r\n" + dir.File("a.isdoc") + "\n");
  // NUL-terminated entries allow a path with a newline in it.
  WriteFile(dir.File("nul.txt"), dir.File("new\nline.isdoc") + '\0' + dir.File("a.isdoc") + '\0');

  auto files = [](const JsonPtr& report) {
    std::vector<std::string> names;
    for (size_t i = 0; i < report->size(); ++i) names.push_back((*report)[i]["file"].str());
    return names;
  };
  // Paths on the command line come before the list, the directory expands to its file, and a path
  // named twice is checked twice.
  EXPECT_EQ(files(RunJson({dir.File("a.isdoc"), "--files-from", dir.File("lines.txt")}, 0)),
            (std::vector<std::string>{dir.File("a.isdoc"), dir.File("sub/b.isdoc"),
                                      dir.File("a.isdoc")}));
  EXPECT_EQ(files(RunJson({"-0", "--files-from", dir.File("nul.txt")}, 0)),
            (std::vector<std::string>{dir.File("new\nline.isdoc"), dir.File("a.isdoc")}));

  struct Case {
    std::vector<std::string> args;
    int exitCode;
  } cases[] = {
      {{"--files-from", dir.File("missing.txt")}, 2},
      {{"-0", dir.File("a.isdoc")}, 2},
      {{"--files-from"}, 2},
      {{"--jobs", "0", dir.File("a.isdoc")}, 2},
      {{"--jobs", "two", dir.File("a.isdoc")}, 2},
      {{"--jobs", "99999", dir.File("a.isdoc")}, 2},
      {{"--format", "xml", dir.File("a.isdoc")}, 2},
      {{"--format"}, 2},
      {{"--jobs", "3", dir.File("a.isdoc")}, 0},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "--no-crl");
    EXPECT_EQ(RunCheck(args).exitCode, c.exitCode) << ::testing::PrintToString(c.args);
  }
}

// The list comes on standard input and each JSON line comes out as its document is done,
// before the list has ended: the test sends the next path only after reading a line.
TEST(VelnorCheck, JsonLinesStreamWhileTheListIsRead) {
  if (!TemplatesReady()) GTEST_SKIP() << "schemas and rules are not built";
  TempDir dir;
  WriteFile(dir.File("a.isdoc"), ValidInvoice());
  WriteFile(dir.File("b.isdoc"), "not XML");
  PipedCheck check({"--no-crl", "--format", "jsonl", "--jobs", "2", "--files-from", "-"});
  for (const char* name : {"a.isdoc", "b.isdoc", "a.isdoc"}) {
    // ReadLine blocks until a whole line comes out. If the program held its output until the list
    // ended, the test would hang here.
    check.Send(dir.File(name) + "\n");
    const std::string line = check.ReadLine();
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(line.back(), '\n');
    EXPECT_EQ((*JsonParser(line).Parse())["file"].str(), dir.File(name));
  }
  check.CloseInput();
  // After the input closes, no more lines follow, and the unreadable b.isdoc makes the exit code
  // 1.
  EXPECT_EQ(check.ReadRest(), "");
  EXPECT_EQ(check.Wait(), 1);
}

// ISDOC.PDF: found in directories by name, checked like an .isdoc (a signed invoice inside
// verifies), its departures and the PDF's own signatures reported as warnings that fail
// nothing, and a PDF without an invoice unreadable.
TEST(VelnorCheck, IsdocPdfFiles) {
  if (!TemplatesReady()) GTEST_SKIP() << "schemas and rules are not built";
  auto& pki = velnor::testpki::TTestPki::Get();
  TempDir dir;
  velnor::test::PdfSpec plain;
  plain.files.push_back(velnor::test::InvoiceFile(ValidInvoice(), "Source"));
  velnor::test::WritePdf(dir.File("a-isdoc.pdf"), plain);
  velnor::test::PdfSpec signedPdf;
  signedPdf.pdfaConformance = "B";
  // Two PDF signatures, the second without a signer name, and a detached CMS by the trusted leaf
  // as its contents.
  signedPdf.signers = {"Jana Nováková", ""};
  signedPdf.signatureContents = {"", CmsSignature(pki.leaf)};
  signedPdf.files.push_back(velnor::test::InvoiceFile(pki.Sign(ValidInvoice(), pki.leaf)));
  velnor::test::WritePdf(dir.File("b.isdoc.pdf"), signedPdf);
  velnor::test::PdfSpec empty;
  velnor::test::WritePdf(dir.File("c.pdf"), empty);

  // A plain PDF in a directory is passed over; named, it is checked.
  auto found = RunJson({dir.Path()}, 0);
  ASSERT_EQ(found->size(), 2u);
  const Json& a = (*found)[0];
  const Json& b = (*found)[1];
  EXPECT_EQ(a["file"].str(), dir.File("a-isdoc.pdf"));
  EXPECT_EQ(a["outcome"].str(), "ok");
  EXPECT_EQ(a["warnings"].size(), 0u);
  // Without a conformance setting, the PDF/A level is reported as 3A and gives no warning.
  EXPECT_EQ(a["pdf"]["pdfa"].str(), "3A");
  EXPECT_EQ(a["pdf"]["signatures"].num(), 0);

  EXPECT_EQ(b["outcome"].str(), "ok");
  EXPECT_EQ(b["messages"].size(), 0u);
  EXPECT_EQ(b["signatures"][0]["status"].num(), 0);
  // A signature without /Name is named by its signing certificate.
  EXPECT_EQ(b["pdf"]["signatures"].num(), 2);
  EXPECT_EQ(b["pdf"]["signers"][0].str(), "Jana Nováková");
  EXPECT_EQ(b["pdf"]["signers"][1].str(), CommonName(pki.leaf));
  // Level B, the unnamed signature and the PDF's own signatures give three warnings, and the
  // document still exits 0.
  ASSERT_EQ(b["warnings"].size(), 3u);  // level B, the name, the PDF's signature
  EXPECT_NE(b["warnings"][2]["text"].str().find("PAdES"), std::string::npos);

  // Named directly, the PDF without an invoice is unreadable and exits 2, with a message saying it
  // holds no ISDOC invoice.
  auto named = RunJson({dir.File("c.pdf")}, 2);
  ASSERT_EQ(named->size(), 1u);
  EXPECT_EQ((*named)[0]["outcome"].str(), "unreadable");
  ASSERT_EQ((*named)[0]["messages"].size(), 1u);
  EXPECT_NE((*named)[0]["messages"][0]["text"].str().find("neobsahuje fakturu ISDOC"),
            std::string::npos);

  // The text report says the PDF is signed besides, next to the ISDOC's own verdict.
  const auto text = RunCheck({"--no-crl", "--lang", "en", dir.File("b.isdoc.pdf")});
  EXPECT_EQ(text.exitCode, 0) << text.out;
  EXPECT_NE(text.out.find("Warning: The PDF document carries PAdES signatures of its own (count: 2"),
            std::string::npos)
      << text.out;
}
