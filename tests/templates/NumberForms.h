// The numbers of an ISDOC invoice rewritten one at a time in the other lexical forms their schema
// types allow: xs:decimal (amounts, rates, percents, quantities, prices) and xs:integer (the code
// values). For tests that require the business rules to read every form alike.
//
//   velnor::test::NumberRewriter doc(xmlText);
//   for (size_t i = 0; i < doc.size(); ++i)
//     for (const auto& form : velnor::test::NumberForms(doc.text(i), doc.integer(i)))
//       check(doc.rewrite(i, form.text));
#pragma once

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <set>
#include <string>
#include <vector>

namespace velnor::test {

inline bool IsIntegerElement(const std::string& local) {
  return local == "DocumentType" || local == "VATCalculationMethod" || local == "PaymentMeansCode";
}

// Every element of the ISDOC schemas (5.x and 6.x) whose type is a decimal or an integer; all
// names with "Amount" in them are amounts.
inline bool IsNumberElement(const std::string& local) {
  static const std::set<std::string> names = {"CurrRate",         "RefCurrRate",
                                              "Percent",          "Quantity",
                                              "InvoicedQuantity", "LocalReverseChargeQuantity",
                                              "UnitPrice",        "UnitPriceTaxInclusive"};
  return local.find("Amount") != std::string::npos || names.count(local) || IsIntegerElement(local);
}

struct NumberForm {
  std::string name;  // what the form shows, e.g. "leading zeros"
  std::string text;
};

// The forms of a number other than the one it is written in (given without surrounding
// whitespace): each lexical feature on its own, then all of them at once.
inline std::vector<NumberForm> NumberForms(const std::string& plain, bool integer) {
  if (plain.empty()) return {};
  const bool negative = plain[0] == '-';
  const std::string sign = negative ? "-" : "";
  const std::string digits = plain.substr(plain[0] == '-' || plain[0] == '+');
  const size_t point = digits.find('.');
  const bool zero = digits.find_first_not_of("0.") == std::string::npos;
  const std::string more = point == std::string::npos ? ".000" : "000";
  std::vector<NumberForm> forms;
  if (plain[0] != '+' && !negative) forms.push_back({"plus sign", "+" + digits});
  forms.push_back({"whitespace around", " \n\t" + plain + "\t\n "});
  forms.push_back({"leading zeros", sign + "00" + digits});
  if (zero && !negative) forms.push_back({"minus zero", "-" + digits});
  if (!integer) {
    forms.push_back({"trailing zeros", plain + more});
    if (digits.rfind("0.", 0) == 0) forms.push_back({"no integer digits", sign + digits.substr(1)});
    if (point == std::string::npos)
      forms.push_back({"no fraction digits", plain + "."});
    else if (digits.find_first_not_of('0', point + 1) == std::string::npos &&
             point + 1 < digits.size())
      forms.push_back({"no fraction digits", sign + digits.substr(0, point + 1)});
  }
  forms.push_back({"all at once", std::string(" ") + (negative ? "-" : "+") + "00" + digits +
                                      (integer ? "" : more) + " "});
  return forms;
}

// The number elements of a document in the ISDOC namespaces, in document order, and copies of
// the document with one of them rewritten.
class NumberRewriter {
 public:
  explicit NumberRewriter(const std::string& xml)
      : doc_(xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "invoice.isdoc", nullptr,
                           XML_PARSE_NONET)) {
    if (doc_) collect(xmlDocGetRootElement(doc_));
  }
  ~NumberRewriter() {
    if (doc_) xmlFreeDoc(doc_);
  }
  NumberRewriter(const NumberRewriter&) = delete;
  NumberRewriter& operator=(const NumberRewriter&) = delete;

  bool parsed() const { return doc_ != nullptr; }
  size_t size() const { return elements_.size(); }
  std::string name(size_t i) const { return reinterpret_cast<const char*>(elements_[i]->name); }
  bool integer(size_t i) const { return IsIntegerElement(name(i)); }
  xmlNodePtr element(size_t i) const { return elements_[i]; }
  // The number as written, without the whitespace around it.
  std::string text(size_t i) const {
    const std::string value = text_of(elements_[i]);
    const size_t first = value.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return "";
    return value.substr(first, value.find_last_not_of(" \t\r\n") - first + 1);
  }
  // Where the element is, e.g. "/Invoice/InvoiceLines/InvoiceLine[2]/LineExtensionAmount".
  std::string path(size_t i) const {
    std::string result;
    for (xmlNodePtr node = elements_[i]; node && node->type == XML_ELEMENT_NODE;
         node = node->parent) {
      int position = 0, count = 0;
      for (xmlNodePtr sibling = node->parent ? node->parent->children : node; sibling;
           sibling = sibling->next) {
        if (sibling->type != XML_ELEMENT_NODE || !xmlStrEqual(sibling->name, node->name)) continue;
        ++count;
        if (sibling == node) position = count;
      }
      const std::string step = reinterpret_cast<const char*>(node->name);
      result = "/" + step + (count > 1 ? "[" + std::to_string(position) + "]" : "") + result;
    }
    return result;
  }
  // The document with every element i for which form(i) is not empty holding that text.
  template <typename Form>
  std::string rewriteAll(const Form& form) {
    std::vector<std::string> before;
    for (xmlNodePtr element : elements_) before.push_back(text_of(element));
    for (size_t i = 0; i < elements_.size(); ++i) {
      const std::string text = form(i);
      if (!text.empty()) xmlNodeSetContent(elements_[i], BAD_CAST text.c_str());
    }
    const std::string xml = dump();
    for (size_t i = 0; i < elements_.size(); ++i)
      xmlNodeSetContent(elements_[i], BAD_CAST before[i].c_str());
    return xml;
  }
  // The document with element i holding the text instead of its number.
  std::string rewrite(size_t i, const std::string& text) {
    const std::string before = text_of(elements_[i]);
    // Numbers hold no markup characters, so their text is set as it is.
    xmlNodeSetContent(elements_[i], BAD_CAST text.c_str());
    const std::string xml = dump();
    xmlNodeSetContent(elements_[i], BAD_CAST before.c_str());
    return xml;
  }

 private:
  static std::string text_of(xmlNodePtr node) {
    xmlChar* content = xmlNodeGetContent(node);
    std::string value = content ? reinterpret_cast<const char*>(content) : "";
    xmlFree(content);
    return value;
  }
  std::string dump() const {
    xmlChar* out = nullptr;
    int size = 0;
    xmlDocDumpMemoryEnc(doc_, &out, &size, "UTF-8");
    std::string xml(reinterpret_cast<const char*>(out), size > 0 ? size : 0);
    xmlFree(out);
    return xml;
  }
  void collect(xmlNodePtr node) {
    for (xmlNodePtr child = node ? node->children : nullptr; child; child = child->next) {
      if (child->type != XML_ELEMENT_NODE) continue;
      const bool isdoc = child->ns && child->ns->href &&
                         std::string(reinterpret_cast<const char*>(child->ns->href))
                                 .rfind("http://isdoc.cz/namespace/", 0) == 0;
      if (isdoc && child->children && child->children->type == XML_TEXT_NODE &&
          !child->children->next && IsNumberElement(reinterpret_cast<const char*>(child->name)))
        elements_.push_back(child);
      else
        collect(child);
    }
  }

  xmlDocPtr doc_;
  std::vector<xmlNodePtr> elements_;
};

}  // namespace velnor::test
