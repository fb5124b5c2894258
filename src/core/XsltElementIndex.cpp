/*
 * Indexes a document's elements by namespace URI and local name and serves the index to XSLT as
 * the vi:elements extension function. RegisterElementIndex registers a module that gives each
 * transformation an empty TransformIndex. UseElementIndex can hand it a ready index for the input;
 * otherwise ElementsFunction builds one on its first call, and again whenever it is called on a
 * different document. Lists keep the order in which elements are added, so results come back in
 * document order without sorting.
 */
#include "core/XsltElementIndex.h"

#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>
#include <libxslt/extensions.h>
#include <libxslt/xsltutils.h>

#include <algorithm>
#include <cmath>

namespace velnor::xml {

// A lookup by the raw href and name pointers comes first, and only a new pointer pair builds
// strings. Pointer pairs with equal text share one byName_ list, and the stored list pointer stays
// valid because std::map inserts never move existing values.
void ElementIndex::add(xmlNodePtr element) {
  const void* uri = element->ns ? element->ns->href : nullptr;
  auto [it, added] = byPointers_.try_emplace({uri, element->name}, nullptr);
  if (added) {
    std::string uriText = element->ns ? reinterpret_cast<const char*>(element->ns->href) : "";
    it->second = &byName_[{std::move(uriText), reinterpret_cast<const char*>(element->name)}];
  }
  it->second->push_back(element);
}

void ElementIndex::addTree(xmlDocPtr doc) {
  xmlNodePtr node = xmlDocGetRootElement(doc);
  while (node != nullptr) {
    add(node);
    // Pre-order over elements: the first child element, else the next element after it.
    xmlNodePtr next = xmlFirstElementChild(node);
    // Climbs until an ancestor has a next element sibling; reaching the document node, which is
    // not an element, ends the walk.
    while (next == nullptr && node != nullptr) {
      next = xmlNextElementSibling(node);
      if (next == nullptr) {
        node = node->parent;
        if (node == nullptr || node->type != XML_ELEMENT_NODE) node = nullptr;
      }
    }
    node = next;
  }
}

const std::vector<xmlNodePtr>* ElementIndex::find(const std::string& uri,
                                                  const std::string& local) const {
  auto it = byName_.find({uri, local});
  return it == byName_.end() ? nullptr : &it->second;
}

namespace {

const xmlChar* IndexUri() { return reinterpret_cast<const xmlChar*>(kElementIndexNamespace); }

// The index one transformation uses: its input's own, or one it builds itself.
struct TransformIndex {
  xmlDocPtr doc = nullptr;
  std::shared_ptr<const ElementIndex> index;
};

void* InitIndex(xsltTransformContextPtr, const xmlChar*) { return new TransformIndex(); }

void ShutdownIndex(xsltTransformContextPtr, const xmlChar*, void* data) {
  delete static_cast<TransformIndex*>(data);
}

TransformIndex* IndexOf(xsltTransformContextPtr ctxt) {
  return ctxt ? static_cast<TransformIndex*>(xsltGetExtData(ctxt, IndexUri())) : nullptr;
}

// vi:elements(uri, local-name): every element of that name in the context node's document;
// vi:elements(uri, local-name, first, count): count of them from the first-th on (1 for the
// first one), a block of them without copying the others.
void ElementsFunction(xmlXPathParserContextPtr ctxt, int nargs) {
  if (nargs != 2 && nargs != 4) {
    xmlXPathSetArityError(ctxt);
    return;
  }
  double count = 0, first = 1;
  const bool block = nargs == 4;
  // XPath pops arguments in reverse order, so count comes off the stack before first.
  if (block) {
    count = xmlXPathPopNumber(ctxt);
    first = xmlXPathPopNumber(ctxt);
    if (ctxt->error != XPATH_EXPRESSION_OK) return;
  }
  xmlChar* local = xmlXPathPopString(ctxt);
  xmlChar* uri = xmlXPathPopString(ctxt);
  TransformIndex* data = IndexOf(xsltXPathGetTransformContext(ctxt));
  xmlNodePtr context = ctxt->context->node;
  xmlDocPtr doc = context ? context->doc : ctxt->context->doc;
  // Both popped strings are freed on this path and on the normal one below.
  if (data == nullptr || doc == nullptr || uri == nullptr || local == nullptr) {
    xmlFree(local);
    xmlFree(uri);
    xmlXPathSetError(ctxt, XPATH_INVALID_OPERAND);
    return;
  }
  // A context node in another document than the cached one, such as a document() result, gets its
  // own freshly built index, which replaces the cached one.
  if (data->doc != doc || !data->index) {
    auto built = std::make_shared<ElementIndex>();
    built->addTree(doc);
    data->doc = doc;
    data->index = std::move(built);
  }
  xmlNodeSetPtr set = xmlXPathNodeSetCreate(nullptr);
  if (const auto* nodes = data->index->find(reinterpret_cast<const char*>(uri),
                                            reinterpret_cast<const char*>(local))) {
    // Positions as XPath rounds them; NaN selects nothing.
    const double size = static_cast<double>(nodes->size());
    // Example over 5 matches: first 2.6 and count 3 give from 3 and to min(3+3-1, 5) = 5, so
    // elements 3 to 5; first 0 and count 2 give from 1 and to 1, so only the first.
    const double from = std::max(std::round(first), 1.0);
    const double to = !block ? size : std::min(std::round(first) + std::round(count) - 1, size);
    for (double i = from; i <= to; ++i)
      xmlXPathNodeSetAddUnique(set, (*nodes)[static_cast<size_t>(i) - 1]);
  }
  xmlFree(local);
  xmlFree(uri);
  valuePush(ctxt, xmlXPathWrapNodeSet(set));
}

}  // namespace

void RegisterElementIndex() {
  xsltRegisterExtModuleFull(IndexUri(), InitIndex, ShutdownIndex, nullptr, nullptr);
  xsltRegisterExtModuleFunction(reinterpret_cast<const xmlChar*>("elements"), IndexUri(),
                                ElementsFunction);
}

void UseElementIndex(xsltTransformContextPtr ctxt, xmlDocPtr doc,
                     std::shared_ptr<const ElementIndex> index) {
  if (TransformIndex* data = IndexOf(ctxt)) {
    data->doc = doc;
    data->index = std::move(index);
  }
}

}  // namespace velnor::xml
