// Differential test of our generated ISDOC schemas (5.0 to 6.0.2) against the published ones:
// every sample and thousands of mutated invoices must be accepted or rejected by both alike.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlschemas.h>
#include <libxml/xmlversion.h>
#include <zip.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iomanip>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/InvoiceBuilder.h"
#include "support/TestSupport.h"
#include "templates/InvoiceFixtures.h"

namespace fs = std::filesystem;

namespace {

// The versions the suite runs over, one test instance each. The plain tests below walk the same
// list and pick the 5.x or 6.x ones with AtLeast.
const char* const kVersions[] = {"5.0", "5.1",   "5.2", "5.2.1", "5.2.2", "5.2.3",
                                 "5.3", "5.3.1", "6.0", "6.0.1", "6.0.2"};
// Root namespace of the 5.x invoices; NamespaceOf switches to the next one from 6.0 on.
const char* const kIsdocNs = "http://isdoc.cz/namespace/invoice";
const char* const kIsdoc2013Ns = "http://isdoc.cz/namespace/2013";
const char* const kDsigNs = "http://www.w3.org/2000/09/xmldsig#";
// Lower bound on the well-formed documents compared per version, checked at the end of the
// parameterised test.
constexpr size_t kMinDocumentsPerVersion = 1000;
// Mutations compared per base document: the fixtures are built to reach every element kind,
// the samples add real-world shapes. Enough for both verdicts, small enough for sanitizer runs.
constexpr size_t kMutationsOfFullInvoice = 2000;
// Mutation budgets passed to CompareMutations as its limit. The transplants from other versions
// come on top of them.
constexpr size_t kMutationsOfSmallInvoice = 500;
// The simplified fixture is refused before 5.3, so its mutations start from a rejected document
// and get a smaller budget.
constexpr size_t kMutationsOfInvalidBase = 150;
constexpr size_t kMutationsPerSample = 80;
// ISDOC 6 has no fixtures of ours (they are written in the 5.x namespace): its many real
// samples are the bases, each with a larger share of mutations.
constexpr size_t kMutationsPerSample6 = 150;

#if LIBXML_VERSION >= 21200
using ErrorArg = const xmlError*;
#else
using ErrorArg = xmlErrorPtr;
#endif

// The environment variable overrides where the generated schemas are read from; otherwise the
// templates folder of the build directory is used.
fs::path TemplatesDir() {
  const char* dir = std::getenv("VELNOR_TEMPLATES_DIR");
  return dir ? fs::path(dir) : fs::path(VELNOR_BIN_DIR) / "templates";
}

// Splits on dots into numbers, e.g. "5.2.1" gives {5, 2, 1}. std::stoi throws on a part that is
// not a number.
std::vector<int> VersionParts(const std::string& version) {
  std::vector<int> parts;
  std::istringstream in(version);
  for (std::string part; std::getline(in, part, '.');) parts.push_back(std::stoi(part));
  return parts;
}

// Lexicographic comparison of the number lists. "5.2.1" against "5.2" is {5,2,1} >= {5,2}, which
// is true. "5.2" against "5.2.1" is false, and "6.0" against "5.3.1" is true because 6 > 5.
bool AtLeast(const std::string& version, const std::string& since) {
  return VersionParts(version) >= VersionParts(since);
}

const char* NamespaceOf(const std::string& version) {
  return AtLeast(version, "6.0") ? kIsdoc2013Ns : kIsdocNs;
}

// Fills "{{V}}" and keeps or drops the "{{x.y|...}}" / "{{!x.y|...}}" pieces for the version.
std::string FixtureFor(const std::string& text, const std::string& version) {
  // Copies the text up to each "{{", then the part inside it, and resumes after the matching "}}".
  // A piece without a bar becomes the version itself. For a barred piece, AtLeast decides:
  // "{{5.2|<A/>}}" is kept for 5.2 and later and dropped for 5.1, while "{{!5.2|<A/>}}" is kept
  // only before 5.2.
  std::string out;
  size_t pos = 0;
  while (true) {
    const size_t open = text.find("{{", pos);
    if (open == std::string::npos) break;
    out.append(text, pos, open - pos);
    const size_t close = text.find("}}", open);
    // The text between the braces, such as "5.2|<A/>", "!5.2|<A/>" or "V".
    const std::string inner = text.substr(open + 2, close - open - 2);
    const size_t bar = inner.find('|');
    if (bar == std::string::npos) {
      out += version;  // {{V}}
    } else {
      // A leading '!' flips the test, and the version to compare with starts after it. With
      // "!5.3|x", since is "5.3". Version 5.2 keeps "x" because false != true, and 5.3 drops it.
      const bool before = inner[0] == '!';
      const std::string since = inner.substr(before ? 1 : 0, bar - (before ? 1 : 0));
      if (AtLeast(version, since) != before) out += inner.substr(bar + 1);
    }
    pos = close + 2;
  }
  // Whatever follows the last placeholder, or the whole text when there is none.
  out.append(text, pos, std::string::npos);
  return out;
}

// Reads the whole file as bytes; a file that cannot be opened yields an empty string.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Returns an empty string when the archive does not open, the entry is missing or the read is
// short. Callers treat empty as absent.
std::string ReadZipEntry(const fs::path& archive, const char* entry) {
  int error = 0;
  zip_t* zip = zip_open(archive.string().c_str(), ZIP_RDONLY, &error);
  if (!zip) return {};
  std::string data;
  zip_stat_t stat;
  if (zip_stat(zip, entry, 0, &stat) == 0) {
    if (zip_file_t* file = zip_fopen(zip, entry, 0)) {
      data.resize(stat.size);
      // The size from zip_stat is the uncompressed size, so anything but a full read discards the
      // data.
      if (zip_fread(file, data.data(), stat.size) != static_cast<zip_int64_t>(stat.size))
        data.clear();
      zip_fclose(file);
    }
  }
  zip_close(zip);
  return data;
}

// Deleter so that parsed and copied documents are freed with xmlFreeDoc when their DocPtr goes out
// of scope.
struct DocFree {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using DocPtr = std::unique_ptr<xmlDoc, DocFree>;

// Never fetches from the network and keeps libxml2 from printing errors. Malformed text gives a
// null DocPtr, which Compare treats as "not asked".
DocPtr ParseXml(const std::string& text) {
  return DocPtr(xmlReadMemory(text.data(), static_cast<int>(text.size()), "invoice.isdoc", nullptr,
                              XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
}

// The buffer is allocated by libxml2 and must go back through xmlFree once copied into the string.
std::string Serialise(xmlDoc* doc) {
  xmlChar* buffer = nullptr;
  int size = 0;
  xmlDocDumpMemory(doc, &buffer, &size);
  std::string text(reinterpret_cast<const char*>(buffer), size);
  xmlFree(buffer);
  return text;
}

// One compiled schema with a reusable validation context; remembers the first error.
class Schema {
 public:
  // Parser errors are collected into error_ too, so Error() explains a schema that fails to
  // compile. The validation context exists only when parsing succeeded.
  explicit Schema(const fs::path& file) {
    xmlSchemaParserCtxtPtr parser = xmlSchemaNewParserCtxt(file.string().c_str());
    xmlSchemaSetParserStructuredErrors(parser, Collect, &error_);
    schema_ = xmlSchemaParse(parser);
    xmlSchemaFreeParserCtxt(parser);
    if (schema_) {
      context_ = xmlSchemaNewValidCtxt(schema_);
      xmlSchemaSetValidStructuredErrors(context_, Collect, &error_);
    }
  }
  ~Schema() {
    if (context_) xmlSchemaFreeValidCtxt(context_);
    if (schema_) xmlSchemaFree(schema_);
  }
  Schema(const Schema&) = delete;
  Schema& operator=(const Schema&) = delete;

  // True only when both the schema and its validation context were created; Accepts needs a
  // compiled schema.
  bool Compiled() const { return context_ != nullptr; }
  const std::string& Error() const { return error_; }

  // Clears the message first so Error() afterwards describes this document only. Zero from libxml2
  // means valid, while positive and negative results both count as refusals.
  bool Accepts(xmlDoc* doc) {
    error_.clear();
    return xmlSchemaValidateDoc(context_, doc) == 0;
  }

 private:
  // Keeps only the first message of a run: later ones arrive while the string is no longer empty
  // and are ignored.
  static void Collect(void* target, ErrorArg error) {
    auto* text = static_cast<std::string*>(target);
    if (text->empty() && error && error->message) text->assign(error->message);
  }

  xmlSchemaPtr schema_ = nullptr;
  xmlSchemaValidCtxtPtr context_ = nullptr;
  std::string error_;
};

// ---- Mutations: each one edits a fresh copy of a valid base document. ----

using Edit = std::function<void(xmlDoc*)>;
// A labelled edit; "what" names the change in failure messages, and edit applies it to a fresh
// copy of the base.
struct Mutation {
  std::string what;
  Edit edit;
};

// Depth-first pre-order over element nodes only, skipping text and comments. Mutations address
// elements by their index in this order.
void CollectElements(xmlNode* node, std::vector<xmlNode*>& out) {
  for (; node; node = node->next) {
    if (node->type != XML_ELEMENT_NODE) continue;
    out.push_back(node);
    CollectElements(node->children, out);
  }
}

// The i-th element of a document. A copy from xmlCopyDoc has the same elements in the same order,
// so an index taken on the base finds its counterpart in each copy.
std::vector<xmlNode*> Elements(xmlDoc* doc) {
  std::vector<xmlNode*> out;
  CollectElements(xmlDocGetRootElement(doc), out);
  return out;
}

// A node with no element children counts as a leaf even if it holds text.
bool IsLeaf(xmlNode* node) {
  for (xmlNode* child = node->children; child; child = child->next)
    if (child->type == XML_ELEMENT_NODE) return false;
  return true;
}

xmlNode* NextElement(xmlNode* node) {
  for (xmlNode* next = node->next; next; next = next->next)
    if (next->type == XML_ELEMENT_NODE) return next;
  return nullptr;
}

// Builds the path from the node up to the root, counting earlier siblings of the same name. The
// second InvoiceLine under the first InvoiceLines gives
// "/Invoice[1]/InvoiceLines[1]/InvoiceLine[2]". Namespaces are not part of the path.
std::string PathOf(xmlNode* node) {
  std::string path;
  for (; node && node->type == XML_ELEMENT_NODE; node = node->parent) {
    int index = 1;
    for (xmlNode* sibling = node->prev; sibling; sibling = sibling->prev)
      if (sibling->type == XML_ELEMENT_NODE && xmlStrEqual(sibling->name, node->name)) ++index;
    path = "/" + std::string(reinterpret_cast<const char*>(node->name)) + "[" +
           std::to_string(index) + "]" + path;
  }
  return path;
}

// A copy of the fragment's root, owned by doc and not yet linked.
xmlNode* Fragment(xmlDoc* doc, const char* xml) {
  // The temporary document holding the parsed fragment is freed on return. Only the deep copy
  // survives, owned by doc, and the caller must link it into the tree.
  DocPtr piece = ParseXml(xml);
  return xmlDocCopyNode(xmlDocGetRootElement(piece.get()), doc, 1);
}

// Replaces all children, elements included, with a single text node holding the given value.
void SetText(xmlNode* node, const std::string& text) {
  xmlNodeSetContent(node, nullptr);
  xmlNodeAddContent(node, reinterpret_cast<const xmlChar*>(text.c_str()));
}

void SetVersion(xmlDoc* doc, const char* version) {
  xmlNode* root = xmlDocGetRootElement(doc);
  // A null version removes the attribute, while an empty string sets it to "".
  if (version)
    xmlSetProp(root, BAD_CAST "version", BAD_CAST version);
  else if (xmlAttr* attr = xmlHasProp(root, BAD_CAST "version"))
    xmlRemoveProp(attr);
}

// xsi:type with a prefixed name: isd: for ISDOC types (the namespace of the document's root),
// ds: for signature types, xs: for builtins.
void SetXsiType(xmlNode* node, const std::string& type) {
  // Declares the four prefixes on the node itself, so the prefixed type name resolves wherever the
  // node sits. isd binds to the namespace of the root, falling back to the 5.x namespace for a
  // root with none.
  xmlNode* root = xmlDocGetRootElement(node->doc);
  xmlNewNs(node, root->ns ? root->ns->href : BAD_CAST kIsdocNs, BAD_CAST "isd");
  xmlNewNs(node, BAD_CAST kDsigNs, BAD_CAST "ds");
  xmlNewNs(node, BAD_CAST "http://www.w3.org/2001/XMLSchema", BAD_CAST "xs");
  xmlNsPtr xsi =
      xmlNewNs(node, BAD_CAST "http://www.w3.org/2001/XMLSchema-instance", BAD_CAST "xsi");
  xmlSetNsProp(node, xsi, BAD_CAST "type", BAD_CAST type.c_str());
}

// The named types of the published schemas of one folder, as "isd:Name" and "ds:Name".
std::vector<std::string> TypeNames(const fs::path& folder) {
  // Captures the name of each named simpleType or complexType definition, with or without the xs:
  // prefix.
  static const std::regex definition(R"re(<(?:xs:)?(?:simple|complex)Type\s+name="([^"]+)")re");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string file = entry.path().filename().string();
    // Skips the wrapper schemas with "-dsig" in their file name and anything that is not an .xsd
    // file.
    if (file.find("-dsig") != std::string::npos || entry.path().extension() != ".xsd") continue;
    // Files whose name starts with "xmldsig" hold the signature types.
    const std::string prefix = file.rfind("xmldsig", 0) == 0 ? "ds:" : "isd:";
    const std::string text = ReadFile(entry.path());
    for (std::sregex_iterator it(text.begin(), text.end(), definition), end; it != end; ++it)
      names.push_back(prefix + (*it)[1].str());
  }
  // Directory order is unspecified; sorting keeps typeNames[i % size] picking the same type on
  // every run.
  std::sort(names.begin(), names.end());
  return names;
}

// Values that hit the borders of the simple types in use: empty and blank text, integers,
// decimals, dates, booleans, GUIDs in either case, the 36/80 character limits, URIs, base64.
const std::vector<std::string>& WrongValues() {
  // The first five entries are the common faults every leaf receives; the rest are handed out in
  // rotation by ValuesForLeaf.
  static const std::vector<std::string> values = {"",
                                                  "abc",
                                                  "12.50",
                                                  "2011-02-29",
                                                  "X",
                                                  " 7 ",
                                                  "-1",
                                                  "007",
                                                  "1e3",
                                                  "0",
                                                  "50",
                                                  "true",
                                                  "TRUE",
                                                  "1",
                                                  "9F3A1C20-5B7E-4D11-A2C4-0E8D6B3F7A91",
                                                  "9f3a1c20-5b7e-4d11-a2c4-0e8d6b3f7a91",
                                                  "9F3A1C20-5B7E-4D11-A2C4-0E8D6B3F7A9",
                                                  std::string(36, 'X'),
                                                  std::string(37, 'X'),
                                                  std::string(80, 'S'),
                                                  std::string(81, 'S'),
                                                  "CZK",
                                                  "EURO",
                                                  "B",
                                                  "s",
                                                  "2011-02-28Z",
                                                  "2011-2-28",
                                                  "http://example.cz/a b",
                                                  "urn:x",
                                                  "AAEC",
                                                  "AAE",
                                                  "20",
                                                  "48",
                                                  "8",
                                                  "5.2.1",
                                                  "3.0",
                                                  "NaN",
                                                  "+5",
                                                  ".5"};
  return values;
}

// Every leaf gets the five commonest faults plus a rotating share of the other values.
std::vector<std::string> ValuesForLeaf(size_t leaf) {
  // Ten values per leaf: entries 0 to 4, then five consecutive entries from the remaining 34. Leaf
  // 0 gets entries 5 to 9 and leaf 1 gets 10 to 14. Leaf 7 wraps around, since 35 to 39 taken
  // modulo 34 gives 1 to 5, and so gets entries 6 to 10.
  const auto& all = WrongValues();
  constexpr size_t common = 5, rotating = 5;
  std::vector<std::string> chosen(all.begin(), all.begin() + common);
  for (size_t k = 0; k < rotating; ++k)
    chosen.push_back(all[common + (leaf * rotating + k) % (all.size() - common)]);
  return chosen;
}

// Structural mutations of every element and the document-wide ones come in full; the many
// value, namespace and attribute mutations are sampled when a limit asks for it.
struct MutationSet {
  // "always" is taken whole unless it alone reaches the limit; "sampled" is cut down to the
  // remaining room by CompareMutations.
  std::vector<Mutation> always, sampled;
};

// Each edit captures an element index rather than a node pointer, because it runs on a copy of
// base and the pointers here belong to base.
MutationSet MutationsOf(xmlDoc* base, const std::vector<std::string>& typeNames) {
  MutationSet set;
  auto& always = set.always;
  auto& out = set.sampled;
  const std::vector<xmlNode*> elements = Elements(base);
  size_t leaf = 0;
  for (size_t i = 0; i < elements.size(); ++i) {
    xmlNode* node = elements[i];
    const std::string path = PathOf(node);
    // Finds the counterpart of element i in the copy being edited.
    auto at = [i](xmlDoc* doc) { return Elements(doc)[i]; };
    // The root is excluded: it cannot be dropped, duplicated or given a sibling.
    if (i > 0) {
      always.push_back({"drop " + path, [at](xmlDoc* d) {
                          xmlNode* n = at(d);
                          xmlUnlinkNode(n);
                          xmlFreeNode(n);
                        }});
      always.push_back({"duplicate " + path, [at](xmlDoc* d) {
                          xmlNode* n = at(d);
                          xmlAddNextSibling(n, xmlDocCopyNode(n, d, 1));
                        }});
      out.push_back({"unknown element after " + path, [at](xmlDoc* d) {
                       xmlNode* n = at(d);
                       xmlAddNextSibling(n,
                                         xmlNewDocNode(d, n->ns, BAD_CAST "Unknown", BAD_CAST "x"));
                     }});
      out.push_back({"foreign element after " + path, [at](xmlDoc* d) {
                       xmlAddNextSibling(at(d), Fragment(d, velnor::fixtures::kForeignElement));
                     }});
    }
    // Moves the following element in front of this one, so the pair appears in reverse order.
    if (NextElement(node))
      always.push_back({"swap with next " + path, [at](xmlDoc* d) {
                          xmlNode* n = at(d);
                          xmlNode* next = NextElement(n);
                          xmlUnlinkNode(next);
                          xmlAddPrevSibling(n, next);
                        }});
    // Puts the element in a namespace no schema defines, under a fresh "w" prefix declared on it.
    out.push_back({"wrong namespace " + path, [at](xmlDoc* d) {
                     xmlNode* n = at(d);
                     xmlSetNs(n, xmlNewNs(n, BAD_CAST "urn:example:wrong", BAD_CAST "w"));
                   }});
    // Declares an empty default namespace on the element and detaches it from its own namespace.
    out.push_back({"no namespace " + path, [at](xmlDoc* d) {
                     xmlNode* n = at(d);
                     xmlNewNs(n, BAD_CAST "", nullptr);
                     xmlSetNs(n, nullptr);
                   }});
    // An attribute called "extra" with value "1", which the schemas are not expected to declare.
    out.push_back({"unknown attribute on " + path,
                   [at](xmlDoc* d) { xmlNewProp(at(d), BAD_CAST "extra", BAD_CAST "1"); }});
    // A type named by the document: most often the element's own (its name + "Type"), a
    // builtin, or any other type the schemas define.
    const std::string own =
        (node->ns && xmlStrEqual(node->ns->href, BAD_CAST kDsigNs) ? "ds:" : "isd:") +
        std::string(reinterpret_cast<const char*>(node->name)) + "Type";
    // Three xsi:type attempts per element: its own type by name, xs:string, and one schema type
    // picked by the element's index.
    for (const std::string& type : {own, std::string("xs:string"), typeNames[i % typeNames.size()]})
      out.push_back({"xsi:type '" + type + "' on " + path,
                     [at, type](xmlDoc* d) { SetXsiType(at(d), type); }});
    for (xmlAttr* attr = node->properties; attr; attr = attr->next) {
      const std::string name(reinterpret_cast<const char*>(attr->name));
      // On the root the version attribute is left to the dedicated version list at the end.
      if (name == "version" && i == 0) continue;  // the version attribute has its own list below
      out.push_back({"removed @" + name + " of " + path, [at, name](xmlDoc* d) {
                       xmlRemoveProp(xmlHasProp(at(d), BAD_CAST name.c_str()));
                     }});
      // Each attribute is removed once and then set in turn to values that probe empty, list-like,
      // boolean, language, fragment and numeric types.
      for (const char* value : {"", "a b", "false", "TRUE", "cs-CZ", "#x", "12"})
        out.push_back({"@" + name + "='" + value + "' on " + path, [at, name, value](xmlDoc* d) {
                         xmlSetProp(at(d), BAD_CAST name.c_str(), BAD_CAST value);
                       }});
    }
    // The leaf counter advances over leaves only, so consecutive leaves receive different rotating
    // values.
    if (IsLeaf(node)) {
      for (const std::string& value : ValuesForLeaf(leaf++))
        out.push_back({"value '" + value + "' in " + path,
                       [at, value](xmlDoc* d) { SetText(at(d), value); }});
    } else {
      // An element named "Unknown" in the parent's namespace inserted before any existing child,
      // or added as the only child of an empty element.
      out.push_back({"unknown first child of " + path, [at](xmlDoc* d) {
                       xmlNode* n = at(d);
                       xmlNode* unknown = xmlNewDocNode(d, n->ns, BAD_CAST "Unknown", nullptr);
                       if (xmlNode* first = n->children)
                         xmlAddPrevSibling(first, unknown);
                       else
                         xmlAddChild(n, unknown);
                     }});
      // Removes every child, turning the element into an empty one.
      out.push_back({"emptied " + path, [at](xmlDoc* d) { xmlNodeSetContent(at(d), nullptr); }});
    }
  }
  // Null stands for removing the attribute. The list mixes each real version, an empty value,
  // unknown versions and malformed spellings.
  for (const char* version :
       {static_cast<const char*>(nullptr), "", "5.0", "5.1", "5.2", "5.2.1", "5.2.3", "5.3",
        "5.3.1", "6.0", "6.0.1", "6.0.2", "7.0", "10.20.30", "5", "5.2.1.1", "v5.2", " 5.2"}) {
    always.push_back({std::string("version attribute ") +
                          (version ? "'" + std::string(version) + "'" : "removed"),
                      [version](xmlDoc* d) { SetVersion(d, version); }});
  }
  // Builds an edit that appends the fragment to the root the given number of times, each time as a
  // fresh copy.
  const auto append = [](const char* fragment, int copies) {
    return [fragment, copies](xmlDoc* d) {
      for (int k = 0; k < copies; ++k) xmlAddChild(xmlDocGetRootElement(d), Fragment(d, fragment));
    };
  };
  using namespace velnor::fixtures;
  always.push_back({"signature appended", append(kExtraSignature, 1)});
  always.push_back({"two signatures appended", append(kExtraSignature, 2)});
  always.push_back({"broken signature appended", append(kBrokenSignature, 1)});
  always.push_back({"stray KeyInfo appended", append(kStrayKeyInfo, 1)});
  // Element 1 in document order is the root's first element child, so the signature goes ahead of
  // all invoice content.
  always.push_back({"signature as first child", [](xmlDoc* d) {
                      xmlAddPrevSibling(Elements(d)[1], Fragment(d, kExtraSignature));
                    }});
  // Signature pieces placed inside each Extensions element, found by index as the other mutations
  // are.
  for (size_t i = 0; i < elements.size(); ++i) {
    if (!xmlStrEqual(elements[i]->name, BAD_CAST "Extensions")) continue;
    const std::string path = PathOf(elements[i]);
    for (const char* fragment : {kExtraSignature, kBrokenSignature, kStrayKeyInfo})
      always.push_back({"signature content in " + path, [i, fragment](xmlDoc* d) {
                          xmlAddChild(Elements(d)[i], Fragment(d, fragment));
                        }});
  }
  // Declares the signature namespace under the "dsx" prefix and moves the root element into it.
  always.push_back({"root in the signature namespace", [](xmlDoc* d) {
                      xmlNode* root = xmlDocGetRootElement(d);
                      xmlSetNs(root, xmlNewNs(root, BAD_CAST "http://www.w3.org/2000/09/xmldsig#",
                                              BAD_CAST "dsx"));
                    }});
  return set;
}

// Serialises a subtree without indentation. TransplantsFrom compares two elements by these
// strings.
std::string Dump(xmlNode* node) {
  xmlBufferPtr buffer = xmlBufferCreate();
  xmlNodeDump(buffer, node->doc, node, 0, 0);
  std::string text(reinterpret_cast<const char*>(xmlBufferContent(buffer)));
  xmlBufferFree(buffer);
  return text;
}

// The same fixture written for another version, moved piece by piece into this one: each
// element only the other has, put where the other has it, and each text that differs. What a
// version added or loosened must be refused by the versions before it, and the reverse.
std::vector<Mutation> TransplantsFrom(xmlDoc* base, xmlDoc* donor) {
  // Pairs elements by PathOf: matching paths yield text or content swaps, and paths only the donor
  // has yield insertions. Edits keep pointers to donor nodes, so the donor documents must outlive
  // the edits, as the donors vector of CompareMutations does.
  std::vector<Mutation> out;
  const std::vector<xmlNode*> own = Elements(base);
  std::map<std::string, size_t> indexOf;
  // Maps each base path to its index in the base, which later identifies the same element in every
  // copy.
  for (size_t i = 0; i < own.size(); ++i) indexOf[PathOf(own[i])] = i;
  std::set<std::string> theirPaths;
  for (xmlNode* node : Elements(donor)) theirPaths.insert(PathOf(node));
  for (xmlNode* node : Elements(donor)) {
    const std::string path = PathOf(node);
    if (const auto same = indexOf.find(path); same != indexOf.end()) {
      xmlChar* theirs = xmlNodeGetContent(node);
      xmlChar* ours = xmlNodeGetContent(own[same->second]);
      const std::string text(reinterpret_cast<const char*>(theirs));
      // Leaves whose text differs get the donor's text; both sides must be leaves, so mixed cases
      // fall to the whole-element branch.
      if (IsLeaf(node) && IsLeaf(own[same->second]) && !xmlStrEqual(theirs, ours))
        out.push_back({"text '" + text + "' of another version in " + path,
                       [i = same->second, text](xmlDoc* d) { SetText(Elements(d)[i], text); }});
      else if (!IsLeaf(node) && Dump(node) != Dump(own[same->second]))
        // The whole element as the other version has it (a piece replaced by another, for one).
        out.push_back(
            {"content of another version in " + path, [i = same->second, node](xmlDoc* d) {
               xmlNode* old = Elements(d)[i];
               xmlNode* copy = xmlDocCopyNode(node, d, 1);
               // Keeps the element's own version attribute, so replacing the root does not also
               // change the declared version.
               if (xmlChar* version = xmlGetProp(old, BAD_CAST "version")) {
                 xmlSetProp(copy, BAD_CAST "version", version);
                 xmlFree(version);
               }
               // xmlReplaceNode returns the unlinked old node, which is freed here.
               xmlFreeNode(xmlReplaceNode(old, copy));
             }});
      xmlFree(theirs);
      xmlFree(ours);
      continue;
    }
    // Skipped when the parent also exists only in the donor: copying that ancestor brings this
    // element along.
    const auto parent = indexOf.find(PathOf(node->parent));
    if (node == xmlDocGetRootElement(donor) || parent == indexOf.end())
      continue;  // an ancestor moves it
    xmlNode* before = node->prev;
    // The anchor is the nearest earlier element sibling the base also has. Without one, the
    // element becomes the first child of the shared parent.
    while (before && (before->type != XML_ELEMENT_NODE || !indexOf.count(PathOf(before))))
      before = before->prev;
    const size_t anchor = before ? indexOf[PathOf(before)] : parent->second;
    const bool first = before == nullptr;
    out.push_back({"element of another version at " + path, [anchor, first, node](xmlDoc* d) {
                     xmlNode* at = Elements(d)[anchor];
                     xmlNode* copy = xmlDocCopyNode(node, d, 1);
                     if (!first)
                       xmlAddNextSibling(at, copy);
                     else if (at->children)
                       xmlAddPrevSibling(at->children, copy);
                     else
                       xmlAddChild(at, copy);
                   }});
    // When the other version has something else in that place, the exchange of the two.
    xmlNode* displaced = first ? own[anchor]->children : own[anchor]->next;
    while (displaced && displaced->type != XML_ELEMENT_NODE) displaced = displaced->next;
    // The base element sitting where the copy goes, if the donor lacks it, is also replaced by the
    // copy outright.
    if (displaced && !theirPaths.count(PathOf(displaced)))
      out.push_back({"element of another version instead of " + PathOf(displaced),
                     [i = indexOf[PathOf(displaced)], node](xmlDoc* d) {
                       xmlNode* old = Elements(d)[i];
                       xmlFreeNode(xmlReplaceNode(old, xmlDocCopyNode(node, d, 1)));
                     }});
  }
  return out;
}

// ---- The comparison ----

struct Figures {
  // Counts over well-formed documents only; disagreements keep at most 20 messages.
  size_t documents = 0, publishedAccepts = 0, oursAccepts = 0, agreements = 0;
  std::vector<std::string> disagreements;
};

class SchemaConformance : public ::testing::TestWithParam<const char*> {
 protected:
  // Initialises libxml2 once before any test of the suite parses or validates.
  static void SetUpTestSuite() { xmlInitParser(); }

  // Skips without published material. Otherwise it compiles the generated and published schemas
  // for the version, asserting that both compile, and collects the type names used by the xsi:type
  // mutations.
  void SetUp() override {
    const std::string shared = velnor::test::SharedDataDir();
    if (shared.empty())
      GTEST_SKIP()
          << "VELNOR_SHARED_DIR/isdoc-data is absent: no published ISDOC schemas to compare with";
    data_ = shared;
    version_ = GetParam();
    // 5.0 has no published schema; it is compared with 5.1, whose structure it shares,
    // with the version attribute values 5.0 and 5.1 swapped for the oracle.
    oracleVersion_ = version_ == "5.0" ? "5.1" : version_;
    const fs::path xsd = data_ / "xsd" / oracleVersion_;
    namespace_ = NamespaceOf(version_);
    // The published 5.1 wrapper schema is named in another pattern than the later ones.
    const fs::path published = oracleVersion_ == "5.1"
                                   ? xsd / "isdoc-invoice-5.1-dsig.xsd"
                                   : xsd / ("isdoc-invoice-dsig-" + oracleVersion_ + ".xsd");
    ours_ = std::make_unique<Schema>(TemplatesDir() / ("isdoc-invoice-" + version_ + "-dsig.xsd"));
    published_ = std::make_unique<Schema>(published);
    // The type names come from the oracle's folder, so 5.0 borrows those of 5.1.
    typeNames_ = TypeNames(xsd);
    ASSERT_TRUE(ours_->Compiled()) << "our schema for " << version_ << ": " << ours_->Error();
    ASSERT_TRUE(published_->Compiled()) << published << ": " << published_->Error();
  }

  // Validates with our schema first, then against the published one. For 5.0 the version attribute
  // is swapped in between, on the same document. Both verdicts are tallied.
  void Compare(const std::string& what, const std::string& text) {
    DocPtr doc = ParseXml(text);
    if (!doc) return;  // not well-formed: no schema is asked
    ++figures_.documents;
    const bool ours = ours_->Accepts(doc.get());
    // Copied before the oracle runs so the message stays with this document.
    const std::string oursError = ours_->Error();
    if (version_ != oracleVersion_) SwapOracleVersion(doc.get());
    const bool published = published_->Accepts(doc.get());
    figures_.publishedAccepts += published;
    figures_.oursAccepts += ours;
    if (ours == published) {
      ++figures_.agreements;
    } else if (figures_.disagreements.size() < 20) {
      figures_.disagreements.push_back(what + ": published " +
                                       (published ? "accepts" : "rejects: " + published_->Error()) +
                                       ", ours " + (ours ? "accepts" : "rejects: " + oursError));
    }
  }

  // Exchanges the two version values and leaves any other value alone. A 5.0 document then reads
  // 5.1 to the oracle, and a 5.1 one reads 5.0, so the published schema refuses it as our 5.0
  // schema should.
  void SwapOracleVersion(xmlDoc* doc) {
    xmlNode* root = xmlDocGetRootElement(doc);
    xmlChar* value = xmlGetProp(root, BAD_CAST "version");
    if (!value) return;
    const std::string current(reinterpret_cast<const char*>(value));
    xmlFree(value);
    if (current == version_)
      SetVersion(doc, oracleVersion_.c_str());
    else if (current == oracleVersion_)
      SetVersion(doc, version_.c_str());
  }

  // The base document, a sample of its mutations and, for each donor, all its transplants.
  void CompareMutations(const std::string& name, const std::string& baseText, size_t limit,
                        const std::vector<DocPtr>& donors = {}) {
    DocPtr base = ParseXml(baseText);
    ASSERT_TRUE(base) << name << " does not parse";
    // The unmutated base is compared too, and counts as one document.
    Compare(name, baseText);
    MutationSet set = MutationsOf(base.get(), typeNames_);
    std::vector<Mutation> mutations = std::move(set.always);
    // When the always list alone reaches the limit, it is merged into the pool and everything is
    // sampled. With limit 150 and 40 always-mutations, all 40 stay and the room left is 110.
    if (mutations.size() >= limit) {  // a long sample: a spread of everything
      std::move(set.sampled.begin(), set.sampled.end(), std::back_inserter(mutations));
      set.sampled = std::move(mutations);
      mutations.clear();
    }
    // A fixed-seed sample: the same documents on every run, spread over all kinds of mutation.
    const size_t room = limit - mutations.size();
    // The pool fits the room and is taken whole; otherwise std::sample draws room of them in their
    // original order.
    if (set.sampled.size() <= room)
      std::move(set.sampled.begin(), set.sampled.end(), std::back_inserter(mutations));
    else
      std::sample(set.sampled.begin(), set.sampled.end(), std::back_inserter(mutations), room,
                  std::mt19937(20110214));
    // Transplants are added after sampling and are never cut.
    for (const DocPtr& donor : donors) {
      std::vector<Mutation> moved = TransplantsFrom(base.get(), donor.get());
      std::move(moved.begin(), moved.end(), std::back_inserter(mutations));
    }
    for (const Mutation& mutation : mutations) {
      // A deep copy per mutation keeps the edits independent, and the element indices valid.
      DocPtr copy(xmlCopyDoc(base.get(), 1));
      mutation.edit(copy.get());
      // Serialising and re-parsing drops mutations that yield malformed XML before any schema sees
      // them.
      Compare(name + ", " + mutation.what, Serialise(copy.get()));
    }
  }

  // Every 5.x sample as published, and with its version attribute set to the version under test.
  std::vector<std::pair<std::string, std::string>> Samples() const {
    // Walks the samples folder recursively for .isdoc files, named by their path relative to it,
    // and adds one invoice read from inside a published archive.
    std::vector<std::pair<std::string, std::string>> samples;
    const fs::path dir = data_ / "samples";
    for (const auto& entry : fs::recursive_directory_iterator(dir))
      if (entry.path().extension() == ".isdoc")
        samples.emplace_back(fs::relative(entry.path(), dir).string(), ReadFile(entry.path()));
    const std::string nested =
        ReadZipEntry(dir / "official-examples" / "priklad1.isdocx", "stare doklady/dalsi.isdoc");
    // Recorded even when empty; an empty text does not parse, so Compare then counts nothing for
    // it.
    EXPECT_FALSE(nested.empty()) << "the nested 5.1 invoice of priklad1.isdocx";
    samples.emplace_back("official-examples/priklad1.isdocx!stare doklady/dalsi.isdoc", nested);
    return samples;
  }

  // The fixtures are 5.x invoices; they are transplanted between the 5.x versions only.
  std::vector<DocPtr> FixturesOfOtherVersions(const char* fixture) const {
    // Parsed fixture texts of every other 5.x version, used as transplant donors.
    std::vector<DocPtr> docs;
    for (const char* other : kVersions)
      if (other != version_ && !AtLeast(other, "6.0"))
        docs.push_back(ParseXml(FixtureFor(fixture, other)));
    return docs;
  }

  // Prints the counts and a percentage guarded against division by zero, then raises one failure
  // per recorded disagreement.
  void Report() {
    std::cout << "[ schemas  ] " << version_
              << (version_ != oracleVersion_ ? " (against published " + oracleVersion_ + ")" : "")
              << ": " << figures_.documents << " documents, published accepts "
              << figures_.publishedAccepts << " / rejects "
              << figures_.documents - figures_.publishedAccepts << "; ours accepts "
              << figures_.oursAccepts << "; agreement " << figures_.agreements << "/"
              << figures_.documents << " (" << std::fixed << std::setprecision(2)
              << 100.0 * figures_.agreements / std::max<size_t>(1, figures_.documents) << " %)"
              << std::endl;
    for (const std::string& line : figures_.disagreements) ADD_FAILURE() << line;
  }

  fs::path data_;  // the published ISDOC material
  std::string version_, oracleVersion_;
  const char* namespace_ = kIsdocNs;
  std::unique_ptr<Schema> ours_, published_;
  std::vector<std::string> typeNames_;
  Figures figures_;
};

// Compares every sample as published. Only Invoice samples in the namespace under test, declaring
// a version of the same major digit, are re-versioned and mutated. The generated invoice (6.x) or
// the three fixtures (5.x) follow.
TEST_P(SchemaConformance, AgreesWithThePublishedSchemaOnSamplesAndMutations) {
  const bool sixX = AtLeast(version_, "6.0");
  for (const auto& [name, text] : Samples()) {
    Compare(name, text);
    DocPtr doc = ParseXml(text);
    // Samples of the other generation and namespace-less ones only count as they are.
    if (!doc || !xmlDocGetRootElement(doc.get())->ns ||
        !xmlStrEqual(xmlDocGetRootElement(doc.get())->ns->href, BAD_CAST namespace_) ||
        !xmlStrEqual(xmlDocGetRootElement(doc.get())->name, BAD_CAST "Invoice"))
      continue;
    xmlChar* declared = xmlGetProp(xmlDocGetRootElement(doc.get()), BAD_CAST "version");
    // Compares only the first character, the major version, e.g. "5" in "5.2.1".
    const bool sameGeneration = declared && declared[0] == version_[0];
    xmlFree(declared);
    if (!sameGeneration) continue;
    // The sample is relabelled with the version under test before it becomes a mutation base.
    SetVersion(doc.get(), version_.c_str());
    CompareMutations(name + " as " + version_, Serialise(doc.get()),
                     sixX ? kMutationsPerSample6 : kMutationsPerSample);
  }
  if (sixX) {
    // The generated invoice: valid in every 6.x version (the samples are written in the 6.0.1
    // order, which 6.0 refuses), with foreign currency, deposits and a reference list.
    velnor::test::InvoiceSpec spec;
    spec.version = version_;
    spec.lines = 3;
    spec.foreignCurrency = spec.deposits = true;
    spec.documentType = 2;
    CompareMutations("generated invoice", velnor::test::BuildInvoice(spec),
                     kMutationsOfFullInvoice);
  } else {
    using namespace velnor::fixtures;
    // Each fixture is also transplanted from its own texts for the other 5.x versions.
    CompareMutations("full invoice", FixtureFor(kFullInvoice, version_), kMutationsOfFullInvoice,
                     FixturesOfOtherVersions(kFullInvoice));
    CompareMutations("minimal invoice", FixtureFor(kMinimalInvoice, version_),
                     kMutationsOfSmallInvoice, FixturesOfOtherVersions(kMinimalInvoice));
    // The simplified fixture gets no donors.
    CompareMutations("simplified invoice", FixtureFor(kSimplifiedInvoice, version_),
                     AtLeast(version_, "5.3") ? kMutationsOfSmallInvoice : kMutationsOfInvalidBase);
  }

  Report();
  // The floor applies to all well-formed documents compared, samples included.
  EXPECT_GE(figures_.documents, kMinDocumentsPerVersion);
  // Both verdicts must be well exercised, or the agreement says little.
  EXPECT_GE(figures_.publishedAccepts, figures_.documents / 20);
  // Together with the line above, the oracle must accept at least 5% of the documents and reject
  // at least 20%.
  EXPECT_GE(figures_.documents - figures_.publishedAccepts, figures_.documents / 5);
}

INSTANTIATE_TEST_SUITE_P(Versions, SchemaConformance, ::testing::ValuesIn(kVersions),
                         [](const auto& info) {
                           // Test names take no dots, so "5.2.1" becomes "v5_2_1".
                           std::string name = std::string("v") + info.param;
                           for (char& c : name)
                             if (c == '.') c = '_';
                           return name;
                         });

// Our fixtures are valid where they claim to be, so the mutations start from accepted documents.
TEST(GeneratedSchemas, AcceptTheFixturesOfEveryVersion) {
  using namespace velnor::fixtures;
  for (const char* version : kVersions) {
    // The fixtures carry no 6.x texts, so the 6.x versions are left out.
    if (AtLeast(version, "6.0")) continue;  // the fixtures are 5.x invoices
    Schema schema(TemplatesDir() / ("isdoc-invoice-" + std::string(version) + "-dsig.xsd"));
    ASSERT_TRUE(schema.Compiled()) << version << ": " << schema.Error();
    for (const char* fixture : {kFullInvoice, kMinimalInvoice}) {
      DocPtr doc = ParseXml(FixtureFor(fixture, version));
      ASSERT_TRUE(doc);
      EXPECT_TRUE(schema.Accepts(doc.get())) << version << ": " << schema.Error();
    }
    DocPtr simplified = ParseXml(FixtureFor(kSimplifiedInvoice, version));
    // The simplified fixture must be accepted exactly from 5.3 onwards, and refused before.
    EXPECT_EQ(schema.Accepts(simplified.get()), AtLeast(version, "5.3"))
        << version << ": " << schema.Error();
  }
}

// Our schema of the ISDOC 6 archive manifest judges the manifests of the published archives and
// their mutations as the published manifest schemas do.
TEST(GeneratedSchemas, ManifestAgreesWithThePublishedOnes) {
  // Skipped when the published material is absent.
  const std::string shared = velnor::test::SharedDataDir();
  if (shared.empty())
    GTEST_SKIP() << "VELNOR_SHARED_DIR/isdoc-data is absent: no published schemas";
  Schema ours(TemplatesDir() / "isdoc-manifest.xsd");
  ASSERT_TRUE(ours.Compiled()) << ours.Error();
  size_t documents = 0, accepted = 0;
  // One published manifest schema per 6.x version; our single manifest schema is checked against
  // each.
  for (const char* version : {"6.0", "6.0.1", "6.0.2"}) {
    const fs::path folder = fs::path(shared) / "xsd" / version;
    Schema published(folder / ("isdoc-manifest-" + std::string(version) + ".xsd"));
    ASSERT_TRUE(published.Compiled()) << published.Error();
    // A fixed pair of type names stands in for the folder scan used by the invoice schemas.
    const std::vector<std::string> typeNames = {"isd:manifestType", "xs:anyURI"};
    // Each .isdocx archive under the samples is a base; archives without manifest.xml are passed
    // over.
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(shared) / "samples")) {
      if (entry.path().extension() != ".isdocx") continue;
      const std::string manifest = ReadZipEntry(entry.path(), "manifest.xml");
      if (manifest.empty()) continue;
      DocPtr base = ParseXml(manifest);
      ASSERT_TRUE(base) << entry.path();
      MutationSet set = MutationsOf(base.get(), typeNames);
      std::vector<Mutation> all = std::move(set.always);
      // No sampling here: every mutation of every manifest is checked.
      std::move(set.sampled.begin(), set.sampled.end(), std::back_inserter(all));
      // The untouched manifest is judged as well, alongside its mutations.
      all.push_back({"as published", [](xmlDoc*) {}});
      for (const Mutation& mutation : all) {
        DocPtr copy(xmlCopyDoc(base.get(), 1));
        mutation.edit(copy.get());
        // Serialising and re-parsing drops edits that produce malformed XML.
        DocPtr doc = ParseXml(Serialise(copy.get()));
        if (!doc) continue;
        ++documents;
        const bool theirs = published.Accepts(doc.get());
        accepted += theirs;
        EXPECT_EQ(ours.Accepts(doc.get()), theirs)
            << entry.path().filename() << ", " << mutation.what << ": published "
            << (theirs ? "accepts" : "rejects: " + published.Error());
      }
    }
  }
  std::cout << "[ schemas  ] manifest: " << documents << " documents, published accepts "
            << accepted << std::endl;
  EXPECT_GT(accepted, 0u);
  // The published schemas must reject more than a fifth of the manifests.
  EXPECT_GT(documents - accepted, documents / 5);
}

// The invoice generator of the tests and benchmarks writes valid documents of every version,
// ISDOC 6 included, as our schemas and the published ones judge them.
TEST(GeneratedSchemas, AcceptTheGeneratedInvoicesOfEveryVersion) {
  // Our schemas are checked for every version. The published ones are checked only when the shared
  // material is present, and not for 5.0 or 5.1.
  const std::string shared = velnor::test::SharedDataDir();
  for (const char* version : kVersions) {
    SCOPED_TRACE(version);
    Schema ours(TemplatesDir() / ("isdoc-invoice-" + std::string(version) + "-dsig.xsd"));
    ASSERT_TRUE(ours.Compiled()) << ours.Error();
    std::unique_ptr<Schema> published;
    if (!shared.empty() && std::string(version) != "5.0" && std::string(version) != "5.1")
      published = std::make_unique<Schema>(fs::path(shared) / "xsd" / version /
                                           ("isdoc-invoice-dsig-" + std::string(version) + ".xsd"));
    for (const int documentType : {1, 2}) {
      velnor::test::InvoiceSpec spec;
      spec.version = version;
      spec.lines = 4;
      // Type 1 is plain; type 2 also turns on foreign currency and deposits.
      spec.foreignCurrency = spec.deposits = documentType == 2;
      spec.documentType = documentType;
      DocPtr doc = ParseXml(velnor::test::BuildInvoice(spec));
      ASSERT_TRUE(doc);
      EXPECT_TRUE(ours.Accepts(doc.get())) << ours.Error();
      if (published) {
        EXPECT_TRUE(published->Accepts(doc.get())) << published->Error();
      }
    }
  }
}

}  // namespace
