// Writes the soak batch: soak_documents OUTDIR COUNT makes OUTDIR/docs/ with COUNT generated
// documents, each tenth of the batch the same mix in name order (four valid invoices, one
// failing the schema, one failing the rules, one signed, one signed and changed afterwards,
// one archive with an attachment, one archive whose attachment does not match its digest),
// and OUTDIR/trust/ with the signers' root certificate.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "TestPki.h"
#include "support/InvoiceBuilder.h"
#include "support/TestSupport.h"

using namespace velnor;

namespace {

void WriteArchive(const std::string& path, const std::string& invoice,
                  const std::string& attachment, const std::string& declaredContent) {
  const std::string declaration =
      "<SupplementsList><Supplement><Filename>priloha.txt</Filename>"
      "<DigestMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\"/><DigestValue>" +
      test::Sha1Base64(declaredContent) + "</DigestValue></Supplement></SupplementsList>";
  std::string xml = invoice;
  xml.insert(xml.find("<AccountingSupplierParty>"), declaration);
  test::WriteZip(path, {{"faktura.isdoc", xml}, {"priloha.txt", attachment}});
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: soak_documents OUTDIR COUNT\n");
    return 2;
  }
  const std::string out = argv[1];
  const int count = std::stoi(argv[2]);
  std::filesystem::create_directories(out + "/docs");
  std::filesystem::create_directories(out + "/trust");
  testpki::TTestPki& pki = testpki::TTestPki::Get();
  std::ofstream(out + "/trust/root.pem") << pki.root.CertPem();

  const char* versions[] = {"5.3", "5.2.3", "5.2", "5.1"};
  const std::regex payable("<PayableAmount>[^<]*</PayableAmount>");
  for (int i = 0; i < count; ++i) {
    test::InvoiceSpec spec;
    spec.version = versions[i % 4];
    spec.lines = 1 + (i * 7) % 40;
    spec.foreignCurrency = i % 3 == 0;
    std::string xml = test::BuildInvoice(spec);
    const std::string id = "FV-SOAK-" + std::to_string(i);
    xml.replace(xml.find("FV-2011-0815"), 12, id);
    char number[16];
    std::snprintf(number, sizeof number, "%05d", i);
    std::string name = out + "/docs/soak-" + number + "-", content;
    switch (i % 10) {
      case 4:
        name += "schema.isdoc";
        content = std::regex_replace(xml, std::regex("<UUID>[^<]*</UUID>"), "<UUID>x</UUID>");
        break;
      case 5:
        name += "rules.isdoc";
        content = std::regex_replace(xml, payable, "<PayableAmount>0.01</PayableAmount>");
        break;
      case 6:
        name += "signed.isdoc";
        content = pki.Sign(xml, pki.leaf);
        break;
      case 7:
        name += "tampered.isdoc";
        content = pki.Sign(xml, pki.leaf);
        content.replace(content.find(id), id.size(), id + "X");
        break;
      case 8:
        WriteArchive(name + "archive.isdocx", xml, "Dobrý den.\n", "Dobrý den.\n");
        continue;
      case 9:
        WriteArchive(name + "mismatch.isdocx", xml, "Dobrý den.\n", "Nashledanou.\n");
        continue;
      default:
        name += "valid.isdoc";
        content = xml;
    }
    std::ofstream(name, std::ios::binary) << content;
  }
  return 0;
}
