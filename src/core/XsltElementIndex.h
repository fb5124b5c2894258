// An XSLT extension function for the compiled business rules: the elements of one expanded
// name in document order, looked up in an index of the document's elements. A rule set checks
// dozens of element names; walking a large invoice once per name costs memory traffic that
// grows faster than the invoice once it no longer fits the processor's cache. Documents parsed
// by the XML service bring an index made while their elements were created; for any other
// document each transformation builds one with a single walk.
//
//   xmlns:vi="urn:velnor:element-index"   vi:elements('namespace uri', 'local name')
//                                        vi:elements(uri, local name, first, count): a block
#pragma once

#include <libxml/tree.h>
#include <libxslt/xsltInternals.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace velnor::xml {

inline constexpr const char* kElementIndexNamespace = "urn:velnor:element-index";

class ElementIndex {
 public:
  // Elements are added in document order.
  void add(xmlNodePtr element);
  void addTree(xmlDocPtr doc);
  // Every element of the name in document order; null when there is none.
  const std::vector<xmlNodePtr>* find(const std::string& uri, const std::string& local) const;

 private:
  std::map<std::pair<std::string, std::string>, std::vector<xmlNodePtr>> byName_;
  // Names and namespaces are shared by the parser, so most elements find their list by the
  // two pointers without building strings.
  std::map<std::pair<const void*, const void*>, std::vector<xmlNodePtr>*> byPointers_;
};

// Registers vi:elements with libxslt for every transformation (called by InitXmlLibraries).
void RegisterElementIndex();

// Lets vi:elements of this transformation use the index of its input document.
void UseElementIndex(xsltTransformContextPtr ctxt, xmlDocPtr doc,
                     std::shared_ptr<const ElementIndex> index);

}  // namespace velnor::xml
