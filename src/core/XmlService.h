// The XML service over libxml2/libxslt: DOM documents with XPath selection, XSD validation
// through a schema cache, and XSLT 1.0 with string parameters.
//
// Untrusted documents are parsed without network access, without loading external DTDs and
// without substituting external entities.
#pragma once

#include <libxml/tree.h>
#include <libxslt/xsltInternals.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace velnor::xml {

class Document;
using DocumentPtr = std::shared_ptr<Document>;
class NodeList;
using NodeListPtr = std::shared_ptr<NodeList>;
class ElementIndex;

struct ParseError {
  int errorCode = 0;  // non-zero after a failed load
  int line = 0;
  std::string reason;
  std::string srcText;  // the source line the error points at (may be empty)
  std::string url;      // the address of the parsed file
};

// A held node: keeps its tree alive. A default-constructed node is null.
class Node {
 public:
  Node() = default;
  Node(DocumentPtr owner, xmlNodePtr node) : owner_(std::move(owner)), node_(node) {}
  bool isNull() const { return node_ == nullptr; }
  explicit operator bool() const { return node_ != nullptr; }
  // Element: the concatenated text of its descendants; attribute: its value.
  std::string text() const;
  // The serialised node (for the document node: the whole document).
  std::string xml() const;
  std::string localName() const;
  std::string namespaceURI() const;
  // XPath relative to this node with the owner's prefix declarations. Throws EXmlService
  // for an invalid XPath or an undeclared prefix.
  Node selectSingleNode(const std::string& xpath) const;
  NodeListPtr selectNodes(const std::string& xpath) const;
  // Unlinks and frees the child.
  void removeChild(const Node& child) const;
  xmlNodePtr raw() const { return node_; }
  const DocumentPtr& owner() const { return owner_; }

 private:
  DocumentPtr owner_;
  xmlNodePtr node_ = nullptr;
};

class NodeList {
 public:
  NodeList(DocumentPtr owner, std::vector<xmlNodePtr> nodes)
      : owner_(std::move(owner)), nodes_(std::move(nodes)) {}
  int length() const { return static_cast<int>(nodes_.size()); }
  Node item(int index) const;  // null node out of range

 private:
  DocumentPtr owner_;
  std::vector<xmlNodePtr> nodes_;
};

// Compiled XSD schemas by namespace. Compiled schemas are shared by every cache that adds
// the same file (unchanged on disk), so a batch compiles each schema once.
class SchemaCache {
 public:
  // Throws EXmlService when the schema cannot be read or compiled.
  void add(const std::string& namespaceURI, const std::string& xsdPath);
  bool validateOnLoad = true;
  struct Entry;
  const std::vector<std::shared_ptr<Entry>>& entries() const { return entries_; }

 private:
  std::vector<std::shared_ptr<Entry>> entries_;
};
using SchemaCachePtr = std::shared_ptr<SchemaCache>;

class Document : public std::enable_shared_from_this<Document> {
 public:
  static DocumentPtr create();
  ~Document();
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  // Switches. resolveExternals only lets schemas and stylesheets of ours reach their local
  // neighbours; documents never load DTDs or external entities.
  bool async = false;
  bool resolveExternals = false;
  bool validateOnParse = false;
  bool preserveWhiteSpace = false;

  // "xmlns:p='uri' xmlns:q='uri'..." as in the SelectionNamespaces property.
  void setSelectionNamespaces(const std::string& declarations);
  const std::vector<std::pair<std::string, std::string>>& selectionNamespaces() const {
    return namespaces_;
  }
  void setSchemas(SchemaCachePtr schemas) { schemas_ = std::move(schemas); }

  // Never throw for bad input: the outcome is in parseError(). Replace any previous tree.
  bool load(const std::string& path);
  bool loadXML(const std::string& text);
  const ParseError& parseError() const { return error_; }
  // Validates the loaded tree against the cache's schema for the root's namespace (the first
  // one when none matches). On failure parseError() tells why; the tree stays. source, when
  // given, is the text the tree was parsed from, for the error's source line.
  bool validate(const SchemaCache& schemas, const std::string* source = nullptr);

  bool hasTree() const { return doc_ != nullptr; }
  Node documentNode();  // null without a tree
  Node documentElement();
  Node selectSingleNode(const std::string& xpath);
  NodeListPtr selectNodes(const std::string& xpath);
  std::string xml() const;  // serialised document, empty without a tree
  xmlDocPtr raw() const { return doc_; }
  // The tree's elements by name, made while parsing; null once the tree has changed.
  std::shared_ptr<const ElementIndex> elementIndex() const { return elements_; }
  void forgetElementIndex() { elements_.reset(); }

 private:
  Document() = default;
  bool parse(const char* data, size_t size, const std::string& url);
  // Validates doc; fills error_ on failure.
  bool validateTree(xmlDocPtr doc, const SchemaCache& schemas, const char* data, size_t size);
  void bindIsdToRoot();

  xmlDocPtr doc_ = nullptr;
  std::shared_ptr<const ElementIndex> elements_;
  std::vector<std::pair<std::string, std::string>> namespaces_;
  SchemaCachePtr schemas_;
  ParseError error_;
};

// A compiled XSLT 1.0 stylesheet.
class XsltTemplate {
 public:
  // Throws EXmlService when the stylesheet does not parse or compile.
  static std::shared_ptr<XsltTemplate> compileFile(const std::string& path);
  static std::shared_ptr<XsltTemplate> compileString(const std::string& text);
  // Shared compiled stylesheets by path (recompiled when the file changes).
  static std::shared_ptr<XsltTemplate> cachedFile(const std::string& path);
  ~XsltTemplate();

  // Runs the stylesheet on the input with named string parameters (passed as strings, not
  // XPath). Returns false when the transformation fails; output is the serialised result.
  bool transform(const Document& input,
                 const std::vector<std::pair<std::string, std::string>>& params,
                 std::string& output, std::string* errorText = nullptr) const;

 private:
  XsltTemplate() = default;
  xsltStylesheetPtr sheet_ = nullptr;
};
using XsltTemplatePtr = std::shared_ptr<XsltTemplate>;

// The document's text re-indented: each element on its own line, nested ones indented by
// level, as UTF-8. Whitespace-only text between elements is dropped; other text is kept.
// Empty when the text does not parse.
std::string PrettyPrint(const std::string& xmlText);

// Process-wide libxml2/libxslt set-up; safe to call more than once.
void InitXmlLibraries();

}  // namespace velnor::xml
