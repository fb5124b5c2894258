/*
 * Wraps libxml2 and libxslt for the program. InitXmlLibraries does a one-time set-up: it installs
 * a loader that refuses network addresses and sets XSLT security preferences. Documents are parsed
 * from memory, and an element index is filled during the same parse. XPath is evaluated with the
 * prefixes set on the Document. XSD schemas and XSLT stylesheets are compiled once per process and
 * compiled again when their file's modification time or size changes. libxml2 errors are caught by
 * an ErrorCollector that lives for one operation, and they end up in ParseError fields or in
 * EXmlService exceptions. Nodes carry their owning Document, which XPath evaluation and
 * removeChild need.
 */
#include "core/XmlService.h"

#include <libexslt/exslt.h>
#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlschemas.h>
#include <libxml/xmlschemastypes.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/variables.h>
#include <libxslt/xslt.h>
#include <libxslt/xsltutils.h>
#include <sys/stat.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "core/XsltElementIndex.h"
#include "core/uExceptions.h"

namespace velnor::xml {

namespace {

// Documents come from strangers: no network, no DTD loading, no entity substitution.
// Line numbers above 65535 must survive for error reports on large invoices.
constexpr int kDocumentParseOptions = XML_PARSE_NONET | XML_PARSE_BIG_LINES | XML_PARSE_COMPACT;

// Refuses every network address; local files pass to the default loader. Documents never
// ask for external resources (their parse options forbid it), so this only lets our own
// schemas and stylesheets reach their local neighbours.
xmlExternalEntityLoader g_defaultLoader = nullptr;

// A URL whose scheme is not "file" is refused with null, which makes the load fail. For example
// "HTTPS:" lowercases to "https" and is refused. A colon at index 1 is taken as a drive letter, so
// "C:" paths, and paths with no colon at all, go on to the saved loader.
xmlParserInputPtr LocalOnlyLoader(const char* url, const char* id, xmlParserCtxtPtr ctxt) {
  if (url != nullptr) {
    std::string u(url);
    const auto colon = u.find(':');
    if (colon != std::string::npos && colon > 1) {
      std::string scheme = u.substr(0, colon);
      for (auto& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (scheme != "file") return nullptr;
    }
  }
  // g_defaultLoader is the loader that was installed before this one, saved during set-up.
  return g_defaultLoader ? g_defaultLoader(url, id, ctxt) : nullptr;
}

// libxml2 reports errors through per-thread handlers; collect them while one operation runs
// instead of printing them.
class ErrorCollector {
 public:
  // Saves the current handlers before installing its own, and the destructor puts them back, so
  // collectors nest: an inner one restores the outer one. Copying is deleted because the handlers
  // point at this object.
  ErrorCollector() {
    prevStructured_ = xmlStructuredError;
    prevStructuredCtx_ = xmlStructuredErrorContext;
    prevGeneric_ = xmlGenericError;
    prevGenericCtx_ = xmlGenericErrorContext;
    xmlSetStructuredErrorFunc(this, &ErrorCollector::OnStructured);
    xmlSetGenericErrorFunc(this, &ErrorCollector::OnGeneric);
  }
  ~ErrorCollector() {
    xmlSetStructuredErrorFunc(prevStructuredCtx_, prevStructured_);
    xmlSetGenericErrorFunc(prevGenericCtx_, prevGeneric_);
  }
  ErrorCollector(const ErrorCollector&) = delete;
  ErrorCollector& operator=(const ErrorCollector&) = delete;

  // Keeps only the first error of level error or fatal; warnings are passed over. For example
  // "Premature end of data\n" is kept without its newline.
  static void OnStructured(void* self, xmlErrorPtr error) {
    auto* me = static_cast<ErrorCollector*>(self);
    if (error == nullptr || me->hasFirst_) return;
    if (error->level < XML_ERR_ERROR) return;
    me->hasFirst_ = true;
    me->firstLine_ = error->line;
    me->firstCode_ = error->code;
    me->firstMessage_ = error->message ? error->message : "";
    while (!me->firstMessage_.empty() &&
           (me->firstMessage_.back() == '\n' || me->firstMessage_.back() == '\r'))
      me->firstMessage_.pop_back();
  }
  // Generic messages are appended until the text reaches 4096 characters; the last piece may carry
  // it a little past that.
  static void OnGeneric(void* self, const char* msg, ...) {
    auto* me = static_cast<ErrorCollector*>(self);
    if (msg != nullptr && me->generic_.size() < 4096) me->generic_ += msg;
  }

  bool hasFirst() const { return hasFirst_; }
  int line() const { return firstLine_; }
  int code() const { return firstCode_; }
  const std::string& message() const { return firstMessage_; }
  // The structured error is preferred; the generic text is used only when no structured error
  // came.
  std::string text() const { return hasFirst_ ? firstMessage_ : generic_; }

 private:
  xmlStructuredErrorFunc prevStructured_;
  void* prevStructuredCtx_;
  xmlGenericErrorFunc prevGeneric_;
  void* prevGenericCtx_;
  bool hasFirst_ = false;
  int firstLine_ = 0;
  int firstCode_ = 0;
  std::string firstMessage_;
  std::string generic_;
};

// The source line a parser error points at, cut to a readable length.
std::string SourceLine(const char* data, size_t size, int line) {
  if (line <= 0 || data == nullptr) return {};
  size_t pos = 0;
  for (int current = 1; current < line && pos < size; ++pos)
    if (data[pos] == '\n') ++current;
  size_t end = pos;
  while (end < size && data[end] != '\n' && data[end] != '\r' && end - pos < 200) ++end;
  return std::string(data + pos, end - pos);
}

// The file is opened at its end, so tellg gives the size.
bool ReadWholeFile(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return false;
  out.clear();
  // One read into a buffer of the file's size (a large invoice is not copied through a string
  // stream), then whatever a file that grew meanwhile still has.
  const std::streamoff size = in.tellg();
  // tellg gives -1 on failure, and a file whose size is unknown can report 0; both skip the sized
  // read, and the stream copy below reads everything.
  if (size > 0 && in.seekg(0)) {
    out.resize(static_cast<size_t>(size));
    in.read(out.data(), size);
    out.resize(static_cast<size_t>(in.gcount()));
  }
  // Clears the end-of-file and fail flags left by the sized read, so the copy of the remainder can
  // run.
  in.clear();
  std::ostringstream rest;
  rest << in.rdbuf();
  out += rest.str();
  // Only a hard I/O error fails the read; a short file is still returned whole.
  return !in.bad();
}

// A file stat cannot see gets {0, -1}, and no existing file has size -1, so its stamp differs from
// that of any file that was compiled.
struct FileStamp {
  long long mtime = 0;
  long long size = -1;
  bool operator==(const FileStamp&) const = default;
};

FileStamp StampOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  // Nanoseconds: 5 s and 20 ns give 5000000020.
  return {static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec,
          static_cast<long long>(st.st_size)};
}

std::string ToStd(const xmlChar* s) {
  return s ? reinterpret_cast<const char*>(s) : std::string();
}

}  // namespace

void InitXmlLibraries() {
  static std::once_flag once;
  // Batch threads may call this at the same moment; call_once runs the set-up once and makes the
  // other callers wait until it is done.
  std::call_once(once, [] {
#if defined(__GLIBC__)
    // A large invoice's tree is tens of megabytes of small blocks. By default the C library
    // hands the freed heap back to the system when a tree goes, and the next tree faults every
    // page in again, zeroed: a cost that grew faster than the document. Freed heap up to this
    // much is kept for the next document; buffers of more than 32 MiB (attachments) still get
    // their own mappings and go back to the system when freed.
    mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
#endif
    xmlInitParser();
    // The schema type tables are otherwise built lazily by the first schema compile, which is
    // a race when several threads compile at once.
    xmlSchemaInitTypes();
    exsltRegisterAll();
    RegisterElementIndex();
    // The default loader is saved before being replaced, so LocalOnlyLoader can pass local files
    // on to it.
    g_defaultLoader = xmlGetExternalEntityLoader();
    xmlSetExternalEntityLoader(LocalOnlyLoader);
    // Stylesheets may read local files (their own neighbours) but never write or reach
    // the network.
    xsltSecurityPrefsPtr prefs = xsltNewSecurityPrefs();
    xsltSetSecurityPrefs(prefs, XSLT_SECPREF_WRITE_FILE, xsltSecurityForbid);
    xsltSetSecurityPrefs(prefs, XSLT_SECPREF_CREATE_DIRECTORY, xsltSecurityForbid);
    xsltSetSecurityPrefs(prefs, XSLT_SECPREF_READ_NETWORK, xsltSecurityForbid);
    xsltSetSecurityPrefs(prefs, XSLT_SECPREF_WRITE_NETWORK, xsltSecurityForbid);
    // These preferences become the default for every transformation run afterwards.
    xsltSetDefaultSecurityPrefs(prefs);
  });
}

// ---------------------------------------------------------------- Node

std::string Node::text() const {
  // A document node stands for its root element. xmlNodeGetContent joins the text of all
  // descendants, and that copy is freed once it is turned into a std::string.
  if (node_ == nullptr) return {};
  xmlNodePtr n = node_;
  if (n->type == XML_DOCUMENT_NODE) n = xmlDocGetRootElement(reinterpret_cast<xmlDocPtr>(n));
  if (n == nullptr) return {};
  xmlChar* content = xmlNodeGetContent(n);
  std::string result = ToStd(content);
  xmlFree(content);
  return result;
}

std::string Node::xml() const {
  if (node_ == nullptr) return {};
  // A document node is written as the whole document, through its owner; other nodes are written
  // without indentation.
  if (node_->type == XML_DOCUMENT_NODE) return owner_ ? owner_->xml() : std::string();
  xmlBufferPtr buf = xmlBufferCreate();
  xmlNodeDump(buf, node_->doc, node_, 0, 0);
  std::string result(reinterpret_cast<const char*>(xmlBufferContent(buf)),
                     static_cast<size_t>(xmlBufferLength(buf)));
  xmlBufferFree(buf);
  return result;
}

std::string Node::localName() const {
  return node_ ? ToStd(node_->name) : std::string();
}

std::string Node::namespaceURI() const {
  if (node_ == nullptr) return {};
  // Only elements and attributes carry a namespace; any other node type gives "".
  if ((node_->type == XML_ELEMENT_NODE || node_->type == XML_ATTRIBUTE_NODE) && node_->ns)
    return ToStd(node_->ns->href);
  return {};
}

namespace {

std::vector<xmlNodePtr> Evaluate(const Document& doc, xmlNodePtr context, const std::string& xpath,
                                 bool firstOnly) {
  ErrorCollector errors;
  xmlXPathContextPtr ctx = xmlXPathNewContext(context->doc);
  if (ctx == nullptr) throw EXmlService("XPath context cannot be created");
  for (const auto& [prefix, uri] : doc.selectionNamespaces())
    xmlXPathRegisterNs(ctx, BAD_CAST prefix.c_str(), BAD_CAST uri.c_str());
  ctx->node = context;
  xmlXPathObjectPtr result = xmlXPathEvalExpression(BAD_CAST xpath.c_str(), ctx);
  xmlXPathFreeContext(ctx);
  // A null result means the expression did not compile; the collected parser message explains why.
  if (result == nullptr)
    throw EXmlService("XPath \"" + xpath + "\": " +
                      (errors.text().empty() ? std::string("invalid expression") : errors.text()));
  std::vector<xmlNodePtr> nodes;
  // Results that are not node sets, such as a number from "count(//x)", give an empty list.
  if (result->type == XPATH_NODESET && result->nodesetval != nullptr) {
    const int n = result->nodesetval->nodeNr;
    nodes.reserve(firstOnly ? (n > 0 ? 1 : 0) : n);
    for (int i = 0; i < n; ++i) {
      nodes.push_back(result->nodesetval->nodeTab[i]);
      if (firstOnly) break;
    }
  }
  xmlXPathFreeObject(result);
  return nodes;
}

}  // namespace

Node Node::selectSingleNode(const std::string& xpath) const {
  // An empty Node when this node is empty, has no owner, or the expression matches nothing.
  if (node_ == nullptr || !owner_) return {};
  auto nodes = Evaluate(*owner_, node_, xpath, true);
  return nodes.empty() ? Node() : Node(owner_, nodes.front());
}

NodeListPtr Node::selectNodes(const std::string& xpath) const {
  // Returns null, not an empty list, for an empty or ownerless node.
  if (node_ == nullptr || !owner_) return nullptr;
  return std::make_shared<NodeList>(owner_, Evaluate(*owner_, node_, xpath, false));
}

void Node::removeChild(const Node& child) const {
  // Only a direct child is removed, and it is freed, so no Node still pointing at it may be used
  // afterwards. The element index is dropped first because it refers to elements of the tree.
  if (node_ == nullptr || child.node_ == nullptr || child.node_->parent != node_) return;
  if (owner_) owner_->forgetElementIndex();
  xmlUnlinkNode(child.node_);
  xmlFreeNode(child.node_);
}

Node NodeList::item(int index) const {
  // An index out of range gives an empty Node, not an error.
  if (index < 0 || index >= length()) return {};
  return Node(owner_, nodes_[static_cast<size_t>(index)]);
}

// ---------------------------------------------------------------- SchemaCache

struct SchemaCache::Entry {
  std::string namespaceURI;
  std::string path;
  std::shared_ptr<xmlSchema> schema;  // shared with the process-wide store
};

namespace {

struct CompiledSchema {
  FileStamp stamp;
  std::shared_ptr<xmlSchema> schema;
};

// Guards the map, and is held only for a lookup or a store, never during a compile.
std::mutex g_schemaMutex;
// Held across a compile, so that threads needing the same schema compile it once.
std::mutex g_schemaCompileMutex;
std::map<std::string, CompiledSchema>& SchemaStore() {
  static auto* store = new std::map<std::string, CompiledSchema>();
  return *store;
}

// Looks up first without the compile lock. On a miss it takes the compile lock and looks again, so
// a thread that waited while another thread compiled the same path takes that result. Compiles of
// different paths are serialised too.
std::shared_ptr<xmlSchema> CompileSchema(const std::string& path) {
  const FileStamp stamp = StampOf(path);
  const auto cached = [&]() -> std::shared_ptr<xmlSchema> {
    std::lock_guard<std::mutex> lock(g_schemaMutex);
    auto it = SchemaStore().find(path);
    // A changed stamp counts as a miss. The new compile replaces the entry, and holders of the old
    // shared pointer keep using the old schema.
    if (it != SchemaStore().end() && it->second.stamp == stamp) return it->second.schema;
    return nullptr;
  };
  if (auto schema = cached()) return schema;
  std::lock_guard<std::mutex> compiling(g_schemaCompileMutex);
  if (auto schema = cached()) return schema;
  ErrorCollector errors;
  xmlSchemaParserCtxtPtr pctx = xmlSchemaNewParserCtxt(path.c_str());
  if (pctx == nullptr) throw EXmlService("Schema \"" + path + "\" cannot be read");
  xmlSchemaSetParserStructuredErrors(pctx, &ErrorCollector::OnStructured, &errors);
  xmlSchemaPtr raw = xmlSchemaParse(pctx);
  xmlSchemaFreeParserCtxt(pctx);
  if (raw == nullptr)
    throw EXmlService("Schema \"" + path + "\" cannot be compiled: " + errors.text());
  // xmlSchemaFree runs when the store and the last SchemaCache entry have both let the schema go.
  std::shared_ptr<xmlSchema> schema(raw, xmlSchemaFree);
  std::lock_guard<std::mutex> lock(g_schemaMutex);
  SchemaStore()[path] = {stamp, schema};
  return schema;
}

}  // namespace

// Compiles or reuses the schema before touching entries_, so a compile that throws leaves the
// cache unchanged. At most one entry exists per namespace, and the latest add wins.
void SchemaCache::add(const std::string& namespaceURI, const std::string& xsdPath) {
  InitXmlLibraries();
  auto entry = std::make_shared<Entry>(Entry{namespaceURI, xsdPath, CompileSchema(xsdPath)});
  std::erase_if(entries_, [&](const auto& e) { return e->namespaceURI == namespaceURI; });
  entries_.push_back(std::move(entry));
}

// ---------------------------------------------------------------- Document

DocumentPtr Document::create() {
  // The only way to make a Document, so it is always owned by a shared pointer, which
  // shared_from_this in documentNode needs.
  InitXmlLibraries();
  return DocumentPtr(new Document());
}

Document::~Document() {
  if (doc_) xmlFreeDoc(doc_);
}

// Replaces every prefix. Parsing stops at the first malformed declaration and keeps the ones
// before it. For example "xmlns:a='u1' xmlns:b=\"u2\"" gives {a, u1} and {b, u2}. The quote is the
// character right after '=', so no blank may stand around '='.
void Document::setSelectionNamespaces(const std::string& declarations) {
  namespaces_.clear();
  // xmlns:prefix='uri' or xmlns:prefix="uri", separated by blanks.
  size_t pos = 0;
  while ((pos = declarations.find("xmlns:", pos)) != std::string::npos) {
    const size_t eq = declarations.find('=', pos);
    if (eq == std::string::npos) break;
    std::string prefix = declarations.substr(pos + 6, eq - pos - 6);
    const size_t q = eq + 1;
    if (q >= declarations.size()) break;
    const char quote = declarations[q];
    const size_t end = declarations.find(quote, q + 1);
    if (end == std::string::npos) break;
    namespaces_.emplace_back(prefix, declarations.substr(q + 1, end - q - 1));
    pos = end + 1;
  }
}

// A failed read also drops the previous tree and index, so the Document ends up empty, with code
// -1 and the path as its URL.
bool Document::load(const std::string& path) {
  std::string data;
  if (!ReadWholeFile(path, data)) {
    if (doc_) {
      xmlFreeDoc(doc_);
      doc_ = nullptr;
    }
    elements_.reset();
    error_ = ParseError{};
    error_.errorCode = -1;
    error_.reason = "The system cannot open the file.";
    error_.url = path;
    return false;
  }
  return parse(data.data(), data.size(), path);
}

bool Document::loadXML(const std::string& text) {
  return parse(text.data(), text.size(), "");
}

namespace {

// The element index of the document being parsed on this thread.
struct ParseIndex {
  // Thread-local, so parses on several threads each fill their own index. parse sets it just
  // before reading and clears it just after.
  ElementIndex* index = nullptr;
  ptrdiff_t count = 0;
};
thread_local ParseIndex t_parseIndex;

// Creates the element as the tree builder does, then indexes it while it is fresh in the cache
// and stamps it with its document order as xmlXPathOrderDocElems would in a walk of its own.
void StartElementIndexed(void* ctx, const xmlChar* localname, const xmlChar* prefix,
                         const xmlChar* uri, int nbNamespaces, const xmlChar** namespaces,
                         int nbAttributes, int nbDefaulted, const xmlChar** attributes) {
  // The default tree builder creates the node first; after that ctxt->node is the element just
  // made.
  xmlSAX2StartElementNs(ctx, localname, prefix, uri, nbNamespaces, namespaces, nbAttributes,
                        nbDefaulted, attributes);
  xmlNodePtr node = static_cast<xmlParserCtxtPtr>(ctx)->node;
  ParseIndex& parse = t_parseIndex;
  // Only a fresh element whose content is still empty is stamped: the first gets -1, the second
  // -2, and so on in document order.
  if (parse.index != nullptr && node != nullptr && node->type == XML_ELEMENT_NODE &&
      node->content == nullptr) {
    node->content = reinterpret_cast<xmlChar*>(-(++parse.count));
    parse.index->add(node);
  }
}

}  // namespace

// The old tree is dropped first, so a failed parse leaves the Document empty, with only error_
// filled.
bool Document::parse(const char* data, size_t size, const std::string& url) {
  InitXmlLibraries();
  if (doc_) {
    xmlFreeDoc(doc_);
    doc_ = nullptr;
  }
  elements_.reset();
  error_ = ParseError{};
  error_.url = url;

  int options = kDocumentParseOptions;
  // Unless whitespace is to be kept, whitespace-only text nodes are dropped.
  if (!preserveWhiteSpace) options |= XML_PARSE_NOBLANKS;

  ErrorCollector errors;
  xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
  if (ctxt == nullptr) {
    error_.errorCode = -1;
    error_.reason = "The XML parser cannot be created.";
    return false;
  }
  // xmlCtxtReadMemory takes an int length; a larger size would wrap when cast. The context is
  // freed on this path too.
  if (size > static_cast<size_t>(INT32_MAX)) {
    xmlFreeParserCtxt(ctxt);
    error_.errorCode = -1;
    error_.reason = "The document is too large.";
    return false;
  }
  auto index = std::make_shared<ElementIndex>();
  // Only the start-element handler of this context is replaced; the other handlers stay the
  // default ones.
  ctxt->sax->startElementNs = StartElementIndexed;
  t_parseIndex = ParseIndex{index.get(), 0};
  xmlDocPtr doc = xmlCtxtReadMemory(ctxt, data, static_cast<int>(size),
                                    url.empty() ? nullptr : url.c_str(), nullptr, options);
  // Cleared right after reading, so the thread-local pointer does not outlive index, which is
  // destroyed when the parse fails.
  t_parseIndex = ParseIndex{};
  // A tree and the well-formed flag are both required.
  const bool wellFormed = doc != nullptr && ctxt->wellFormed;
  xmlFreeParserCtxt(ctxt);
  if (!wellFormed || xmlDocGetRootElement(doc) == nullptr) {
    if (doc) xmlFreeDoc(doc);
    // The first error's code, or -1 when none was reported; "The document is empty." covers a
    // parse that reported no error but has no root.
    error_.errorCode = errors.hasFirst() && errors.code() != 0 ? errors.code() : -1;
    error_.line = errors.line();
    error_.reason = errors.hasFirst() ? errors.message() : "The document is empty.";
    error_.srcText = SourceLine(data, size, error_.line);
    return false;
  }

  // Validation during the parse runs only when the Document and its schema cache both ask for it.
  // On failure validateTree has filled error_, the tree is freed and doc_ stays null.
  if (validateOnParse && schemas_ && schemas_->validateOnLoad &&
      !validateTree(doc, *schemas_, data, size)) {
    xmlFreeDoc(doc);
    return false;
  }
  doc_ = doc;
  // The index is kept only together with a tree that was accepted.
  elements_ = std::move(index);
  bindIsdToRoot();
  return true;
}

bool Document::validateTree(xmlDocPtr doc, const SchemaCache& schemas, const char* data,
                            size_t size) {
  // An empty cache has nothing to check against, so the document passes.
  if (schemas.entries().empty()) return true;
  // The schema of the root's namespace; a document in a namespace the cache does not know
  // fails against the first one.
  xmlNodePtr root = xmlDocGetRootElement(doc);
  const std::string rootNs = root && root->ns ? ToStd(root->ns->href) : std::string();
  size_t pick = 0;
  // add keeps at most one entry per namespace, so at most one entry matches here; pick stays 0
  // when none does.
  for (size_t i = 0; i < schemas.entries().size(); ++i)
    if (schemas.entries()[i]->namespaceURI == rootNs) pick = i;
  ErrorCollector validation;
  xmlSchemaValidCtxtPtr vctx = xmlSchemaNewValidCtxt(schemas.entries()[pick]->schema.get());
  xmlSchemaSetValidStructuredErrors(vctx, &ErrorCollector::OnStructured, &validation);
  // 0 means valid. A positive code (invalid) and a negative one (internal error) both fail.
  const int rc = xmlSchemaValidateDoc(vctx, doc);
  xmlSchemaFreeValidCtxt(vctx);
  if (rc == 0) return true;
  error_.errorCode = validation.hasFirst() && validation.code() != 0 ? validation.code() : -1;
  error_.line = validation.line();
  error_.reason = validation.hasFirst() ? validation.message() : "Validation failed.";
  // Without source data (validate called with no source) SourceLine returns "".
  error_.srcText = SourceLine(data, size, error_.line);
  return false;
}

bool Document::validate(const SchemaCache& schemas, const std::string* source) {
  // Keeps the URL and resets the other error fields; the source text serves only to quote the
  // failing line.
  const std::string url = error_.url;
  error_ = ParseError{};
  error_.url = url;
  if (doc_ == nullptr) {
    error_.errorCode = -1;
    error_.reason = "The document is empty.";
    return false;
  }
  return validateTree(doc_, schemas, source ? source->data() : nullptr,
                      source ? source->size() : 0);
}

// Only an "isd" prefix bound to one of the two ISDOC namespaces is rebound to the root's
// namespace. For example, with isd declared as the older namespace and a root in the 2013 one, isd
// then means the 2013 namespace. A later setSelectionNamespaces overwrites this until the next
// parse.
void Document::bindIsdToRoot() {
  // Invoices of the later ISDOC generation use another namespace; reading their version
  // must still work, so "isd" follows the root when it is one of the two.
  static const std::string kInvoice = "http://isdoc.cz/namespace/invoice";
  static const std::string kInvoice2013 = "http://isdoc.cz/namespace/2013";
  xmlNodePtr root = doc_ ? xmlDocGetRootElement(doc_) : nullptr;
  if (root == nullptr || root->ns == nullptr) return;
  const std::string rootNs = ToStd(root->ns->href);
  if (rootNs != kInvoice && rootNs != kInvoice2013) return;
  for (auto& [prefix, uri] : namespaces_)
    if (prefix == "isd" && (uri == kInvoice || uri == kInvoice2013)) uri = rootNs;
}

Node Document::documentNode() {
  // shared_from_this needs the shared ownership that create gives.
  return doc_ ? Node(shared_from_this(), reinterpret_cast<xmlNodePtr>(doc_)) : Node();
}

Node Document::documentElement() {
  xmlNodePtr root = doc_ ? xmlDocGetRootElement(doc_) : nullptr;
  return root ? Node(shared_from_this(), root) : Node();
}

Node Document::selectSingleNode(const std::string& xpath) {
  return documentNode().selectSingleNode(xpath);
}

NodeListPtr Document::selectNodes(const std::string& xpath) {
  return documentNode().selectNodes(xpath);
}

std::string Document::xml() const {
  if (doc_ == nullptr) return {};
  xmlChar* mem = nullptr;
  int len = 0;
  // Writes the whole document, with its XML declaration.
  xmlDocDumpMemory(doc_, &mem, &len);
  std::string result(reinterpret_cast<const char*>(mem), len > 0 ? static_cast<size_t>(len) : 0);
  xmlFree(mem);
  return result;
}

// Works on a tree of its own, freed here; returns "" for text that does not parse. Blank nodes are
// dropped so that the indentation is rebuilt from scratch.
std::string PrettyPrint(const std::string& xmlText) {
  InitXmlLibraries();
  // The same safe reader as every document: no network, no DTD, no entity expansion.
  xmlDocPtr doc = xmlReadMemory(xmlText.data(), static_cast<int>(xmlText.size()), nullptr, nullptr,
                                kDocumentParseOptions | XML_PARSE_NOBLANKS | XML_PARSE_NOWARNING |
                                    XML_PARSE_NOERROR);
  if (doc == nullptr) return {};
  xmlChar* mem = nullptr;
  int len = 0;
  xmlDocDumpFormatMemoryEnc(doc, &mem, &len, "UTF-8", 1);
  std::string result(reinterpret_cast<const char*>(mem), len > 0 ? static_cast<size_t>(len) : 0);
  xmlFree(mem);
  xmlFreeDoc(doc);
  return result;
}

// ---------------------------------------------------------------- XsltTemplate

XsltTemplate::~XsltTemplate() {
  if (sheet_) xsltFreeStylesheet(sheet_);
}

// The XSLT-side error handler is pointed at the collector only for the compile and then reset to
// the library default.
std::shared_ptr<XsltTemplate> XsltTemplate::compileFile(const std::string& path) {
  InitXmlLibraries();
  ErrorCollector errors;
  xsltSetGenericErrorFunc(&errors, &ErrorCollector::OnGeneric);
  xsltStylesheetPtr sheet = xsltParseStylesheetFile(BAD_CAST path.c_str());
  xsltSetGenericErrorFunc(nullptr, nullptr);
  if (sheet == nullptr)
    throw EXmlService("Stylesheet \"" + path + "\" cannot be compiled: " + errors.text());
  auto result = std::shared_ptr<XsltTemplate>(new XsltTemplate());
  result->sheet_ = sheet;
  return result;
}

std::shared_ptr<XsltTemplate> XsltTemplate::compileString(const std::string& text) {
  InitXmlLibraries();
  ErrorCollector errors;
  xmlDocPtr doc =
      xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, XML_PARSE_NONET);
  if (doc == nullptr) throw EXmlService("Stylesheet cannot be parsed: " + errors.text());
  xsltSetGenericErrorFunc(&errors, &ErrorCollector::OnGeneric);
  xsltStylesheetPtr sheet = xsltParseStylesheetDoc(doc);
  xsltSetGenericErrorFunc(nullptr, nullptr);
  if (sheet == nullptr) {
    xmlFreeDoc(doc);
    throw EXmlService("Stylesheet cannot be compiled: " + errors.text());
  }
  auto result = std::shared_ptr<XsltTemplate>(new XsltTemplate());
  result->sheet_ = sheet;
  return result;
}

// The compile runs outside the lock, so two threads may compile the same file at once; the later
// store wins, and both results can be used.
std::shared_ptr<XsltTemplate> XsltTemplate::cachedFile(const std::string& path) {
  static std::mutex mutex;
  static auto* cache =
      new std::map<std::string, std::pair<FileStamp, std::shared_ptr<XsltTemplate>>>();
  const FileStamp stamp = StampOf(path);
  {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = cache->find(path);
    if (it != cache->end() && it->second.first == stamp) return it->second.second;
  }
  auto compiled = compileFile(path);
  std::lock_guard<std::mutex> lock(mutex);
  (*cache)[path] = {stamp, compiled};
  return compiled;
}

// output is cleared first, so a failure always leaves it empty; errorText may be null.
bool XsltTemplate::transform(const Document& input,
                             const std::vector<std::pair<std::string, std::string>>& params,
                             std::string& output, std::string* errorText) const {
  output.clear();
  if (sheet_ == nullptr || input.raw() == nullptr) {
    if (errorText) *errorText = "Nothing to transform.";
    return false;
  }
  ErrorCollector errors;
  xsltTransformContextPtr ctxt = xsltNewTransformContext(sheet_, input.raw());
  if (ctxt == nullptr) {
    if (errorText) *errorText = "The transformation cannot be prepared.";
    return false;
  }
  xsltSetTransformErrorFunc(ctxt, &errors, &ErrorCollector::OnGeneric);
  // When the document has an element index, it is handed to the transformation context.
  if (auto index = input.elementIndex()) UseElementIndex(ctxt, input.raw(), std::move(index));
  std::vector<const char*> raw;
  raw.reserve(params.size() * 2 + 1);
  for (const auto& [name, value] : params) {
    raw.push_back(name.c_str());
    raw.push_back(value.c_str());
  }
  raw.push_back(nullptr);
  // Values are quoted, so each one is a string and not an XPath expression: "2.1" stays the string
  // "2.1". The array ends with a null pointer.
  xsltQuoteUserParams(ctxt, raw.data());
  xmlDocPtr result = xsltApplyStylesheetUser(sheet_, input.raw(), nullptr, nullptr, nullptr, ctxt);
  const bool failed =
      result == nullptr || ctxt->state == XSLT_STATE_ERROR || ctxt->state == XSLT_STATE_STOPPED;
  xsltFreeTransformContext(ctxt);
  if (failed) {
    if (result) xmlFreeDoc(result);
    if (errorText) *errorText = errors.text();
    return false;
  }
  xmlChar* mem = nullptr;
  int len = 0;
  // Serialised according to the stylesheet's own output settings.
  const int rc = xsltSaveResultToString(&mem, &len, result, sheet_);
  xmlFreeDoc(result);
  if (rc != 0) {
    xmlFree(mem);
    if (errorText) *errorText = "The result cannot be serialised.";
    return false;
  }
  // mem is null for an empty result, and output then stays empty.
  if (mem != nullptr) output.assign(reinterpret_cast<const char*>(mem), static_cast<size_t>(len));
  xmlFree(mem);
  return true;
}

}  // namespace velnor::xml
