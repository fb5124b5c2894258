// An XSLT extension function for the compiled business rules: the elements of one expanded
// name in document order, looked up in an index that one walk of the document builds per
// transformation. A rule set checks dozens of element names; walking a large invoice once per
// name costs memory traffic that grows faster than the invoice once it no longer fits the
// processor's cache.
//
//   xmlns:vi="urn:velnor:element-index"   vi:elements('namespace uri', 'local name')
#pragma once

namespace velnor::xml {

inline constexpr const char* kElementIndexNamespace = "urn:velnor:element-index";

// Registers vi:elements with libxslt for every transformation (called by InitXmlLibraries).
void RegisterElementIndex();

}  // namespace velnor::xml
