#include "core/XsltElementIndex.h"

#include <libxml/tree.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>
#include <libxslt/extensions.h>
#include <libxslt/xsltutils.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace velnor::xml {

namespace {

const xmlChar* IndexUri() { return reinterpret_cast<const xmlChar*>(kElementIndexNamespace); }

// The elements of a document by expanded name, each list in document order.
struct ElementIndex {
  xmlDocPtr doc = nullptr;
  std::map<std::pair<std::string, std::string>, std::vector<xmlNodePtr>> byName;

  void build(xmlDocPtr document) {
    doc = document;
    byName.clear();
    // Names and namespaces are shared by the parser, so most elements find their list by the
    // two pointers without building strings.
    std::map<std::pair<const void*, const void*>, std::vector<xmlNodePtr>*> seen;
    xmlNodePtr node = xmlDocGetRootElement(document);
    while (node != nullptr) {
      const void* uri = node->ns ? node->ns->href : nullptr;
      auto [it, added] = seen.try_emplace({uri, node->name}, nullptr);
      if (added) {
        std::string uriText = node->ns ? reinterpret_cast<const char*>(node->ns->href) : "";
        it->second = &byName[{std::move(uriText), reinterpret_cast<const char*>(node->name)}];
      }
      it->second->push_back(node);
      // Pre-order over elements: first child element, else the next element after it.
      xmlNodePtr next = xmlFirstElementChild(node);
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
};

void* InitIndex(xsltTransformContextPtr, const xmlChar*) { return new ElementIndex(); }

void ShutdownIndex(xsltTransformContextPtr, const xmlChar*, void* data) {
  delete static_cast<ElementIndex*>(data);
}

// vi:elements(uri, local-name): every element of that name in the context node's document.
void ElementsFunction(xmlXPathParserContextPtr ctxt, int nargs) {
  if (nargs != 2) {
    xmlXPathSetArityError(ctxt);
    return;
  }
  xmlChar* local = xmlXPathPopString(ctxt);
  xmlChar* uri = xmlXPathPopString(ctxt);
  xsltTransformContextPtr transform = xsltXPathGetTransformContext(ctxt);
  auto* index =
      transform ? static_cast<ElementIndex*>(xsltGetExtData(transform, IndexUri())) : nullptr;
  xmlNodePtr context = ctxt->context->node;
  xmlDocPtr doc = context ? context->doc : ctxt->context->doc;
  if (index == nullptr || doc == nullptr || uri == nullptr || local == nullptr) {
    xmlFree(local);
    xmlFree(uri);
    xmlXPathSetError(ctxt, XPATH_INVALID_OPERAND);
    return;
  }
  if (index->doc != doc) index->build(doc);
  xmlNodeSetPtr set = xmlXPathNodeSetCreate(nullptr);
  auto it = index->byName.find(
      {reinterpret_cast<const char*>(uri), reinterpret_cast<const char*>(local)});
  if (it != index->byName.end())
    for (xmlNodePtr node : it->second) xmlXPathNodeSetAddUnique(set, node);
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

}  // namespace velnor::xml
