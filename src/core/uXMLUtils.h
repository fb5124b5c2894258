// The XML access layer: held nodes, iterators over node lists, typed reads by XPath, the
// program's namespace prefixes, the templates folder and ISDOC version handling.
#pragma once

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "core/XmlService.h"
#include "settings/uDateTime.h"

namespace velnor {

using DOMDocument = xml::DocumentPtr;
using DOMNode = xml::Node;
using DOMNodeList = xml::NodeListPtr;

inline constexpr const char* kNsIsdoc = "http://isdoc.cz/namespace/invoice";
inline constexpr const char* kNsIsdoc2013 = "http://isdoc.cz/namespace/2013";
inline constexpr const char* kNsDsig = "http://www.w3.org/2000/09/xmldsig#";
inline constexpr const char* kNsXsl = "http://www.w3.org/1999/XSL/Transform";
inline constexpr const char* kNsXsi = "http://www.w3.org/2001/XMLSchema-instance";
inline constexpr const char* kNsSvrl = "http://purl.oclc.org/dsdl/svrl";

// Declaration sets ("SelectionNamespaces").
std::string DocumentNamespaces();   // xsl, xsi, dsig, isd
std::string TransformNamespaces();  // svrl, xsl, xsi, isd
std::string ErrorLogNamespaces();   // xsl, xsi + one trailing space

class IXMLNodeObject {
 public:
  virtual ~IXMLNodeObject() = default;
  virtual bool IsNull() = 0;
};
using IXMLNodeObjectPtr = std::shared_ptr<IXMLNodeObject>;

// Holds one node (or none); holding it keeps the tree alive.
class TXMLNodeObject : public virtual IXMLNodeObject {
 public:
  explicit TXMLNodeObject(DOMNode node = {}) : node_(std::move(node)) {}
  bool IsNull() override { return node_.isNull(); }
  const DOMNode& Node() const { return node_; }

 protected:
  DOMNode node_;
};

class IISDocIterator {
 public:
  virtual ~IISDocIterator() = default;
  virtual bool First() = 0;
  virtual bool Prior() = 0;
  virtual bool Next() = 0;
  virtual bool Last() = 0;
  virtual bool IsEmpty() = 0;
};

class TISDocCustomIterator : public virtual IISDocIterator {
 public:
  bool First() override;
  bool Prior() override;
  bool Next() override;
  bool Last() override;
  bool IsEmpty() override;
  virtual int Count() = 0;
  int Position() const { return position_; }

 protected:
  int position_ = -1;
};

class TXMLNodesIterator : public TISDocCustomIterator {
 public:
  explicit TXMLNodesIterator(DOMNodeList list) : list_(std::move(list)) {}
  int Count() override;
  // The node at the current position; asserts that there is a list.
  DOMNode CurrentNode();

 protected:
  DOMNodeList list_;
};

// A new document with whitespace preserved and the document declaration set.
DOMDocument CreateDOM();

std::string NodeText(const DOMNode& node, const std::string& xpath, const std::string& def = "");
int NodeInteger(const DOMNode& node, const std::string& xpath, int def = 0);
double NodeFloat(const DOMNode& node, const std::string& xpath, double def = 0);
// Throws EConvertError for a present but impossible date.
TDateTime NodeDate(const DOMNode& node, const std::string& xpath, TDateTime def = 0);
DOMNode NodeSelect(const DOMNode& node, const std::string& xpath);
DOMNodeList NodeSelectAll(const DOMNode& node, const std::string& xpath);

// "." is the decimal separator whatever the locale; the default when the text is no number.
double StrToFloatDot(const std::string& text, double def);
// Characters 1-4 year, 6-7 month, 9-10 day; throws EConvertError for an impossible date.
TDateTime ParseISODate(const std::string& text);

// $VELNOR_TEMPLATES_DIR, else "templates" beside the program, else ../share/velnor/templates.
std::string TemplatesDir();
// Joins a folder and a name with "/".
std::string PathJoin(const std::string& dir, const std::string& name);

std::tuple<int, int, int> ParseVersion(const std::string& text);
int CompareVersions(const std::string& a, const std::string& b);
const std::vector<std::string>& SupportedVersions();  // newest first
std::string NewestSupportedVersion();
std::string SupportedVersionsText();
std::string SchematronVersionFor(const std::string& version);
std::string ViewTemplateVersionFor(const std::string& version);
// Sets version to "/isd:Invoice/@version" when the file exists (empty when missing or
// unparsable); leaves it unchanged when the file does not exist.
void DocumentVersionOfFile(const std::string& path, std::string& version);
std::string VersionOfFile(const std::string& path);

}  // namespace velnor
