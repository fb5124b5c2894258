// Invoices, templates and archives for the invoice-content tests.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/uISDoc.h"
#include "support/TestSupport.h"

namespace velnor::test {

// A 5.3 invoice that carries every element the model reads.
std::string FullInvoiceXml();
// A 5.3 invoice with no content at all.
std::string BareInvoiceXml();
// A 5.3 invoice with the given elements (already in the invoice namespace) after its ID;
// no ID element when id is empty.
std::string InvoiceXml(const std::string& body, const std::string& id = "FV-1");

// One <Supplement> declaration.
struct Declaration {
  std::string fileName;
  std::string algorithm;
  std::string digest;
  std::string previewAttribute;  // written as preview="..." when not empty
};
std::string SupplementsList(const std::vector<Declaration>& declarations);

// Base64 of a SHA-256 digest, computed in one call without the program's hashing.
std::string Sha256Base64(const std::string& content);

// A templates folder with a permissive schema for 5.3, 5.2 and 6.0.1, rules that fail when an
// invoice note reads "RULE-FAIL", and the report renderer. The schema rejects an "isd:ID" that
// contains "!", and our archive manifest schema. VELNOR_TEMPLATES_DIR points at it while the
// object lives.
class TemplatesFixture {
 public:
  TemplatesFixture();
  const std::string& Path() const { return dir_.Path(); }

 private:
  TempDir dir_;
  std::unique_ptr<ScopedEnv> env_;
};

// Opens a document; errors are raised, not shown.
std::shared_ptr<TISDocument> OpenDocument(const std::string& path,
                                          const std::shared_ptr<TestContext>& context = nullptr);
// Writes the XML into the folder as a plain .isdoc file and opens it.
std::shared_ptr<TISDocument> OpenPlain(const TempDir& dir, const std::string& xml,
                                       const std::string& name = "doklad.isdoc");

}  // namespace velnor::test
