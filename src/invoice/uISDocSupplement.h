// One supplement declared by an archive's invoice: presence in the archive, validity of a
// nested invoice, digest, and copying the attachment out.
#pragma once

#include "core/iISDoc.h"
#include "core/uXMLUtils.h"
#include "invoice/iISDocInvoice.h"
#include "invoice/uHash.h"

namespace velnor {

class TEntryReader;

class TISDocSupplement : public virtual IISDocSupplement {
 public:
  // Findings go to a list of this object's own, so each object starts unchecked.
  TISDocSupplement(IISDocumentPtr document, DOMNode node);

  bool IsNull() override { return node_.isNull(); }
  std::string FileName() override;
  bool IsPreview() override;
  std::string DigestValue() override;
  std::string DigestMethod() override;
  bool CheckDigest() override;
  std::string ComputedDigest() override;
  std::string DigestProblem() override { return digestProblem_; }
  bool Exists() override;
  std::int64_t Size() override;
  TDateTime DateTime() override;
  std::string MessageText(int index) override;
  IISDocValidMessagesPtr Messages() override { return messages_; }
  bool Check() override;
  void SaveToStream(std::string& stream) override;
  void SaveToFile(const std::string& fileName, bool reuseExisting) override;

 private:
  enum class TNestedState { Unchecked, Valid, Invalid };

  TEntryReader& Archive();
  TDigestResult Digest();
  // Index of the attachment's entry, -1 (and a kind 3 finding) when the archive lacks it.
  int FindEntry();
  [[noreturn]] void FailExtraction(const std::string& reason);
  bool CheckNestedDocument();
  void AddMessage(int kind, const std::string& text);

  IISDocumentPtr document_;
  DOMNode node_;
  IISDocValidMessagesPtr messages_;
  TNestedState nested_ = TNestedState::Unchecked;
  std::string digestProblem_;
};

// A whole file shown beside the invoice as its preview: the ISDOC.PDF itself, whose pages are
// what the recipient sees. It declares no digest, so its check is its presence.
class TISDocFileSupplement : public virtual IISDocSupplement {
 public:
  explicit TISDocFileSupplement(std::string path);

  bool IsNull() override { return false; }
  // The file's name without its folder.
  std::string FileName() override;
  bool IsPreview() override { return true; }
  std::string DigestValue() override { return {}; }
  std::string DigestMethod() override { return {}; }
  bool CheckDigest() override { return true; }
  std::string ComputedDigest() override { return {}; }
  bool Exists() override;
  std::int64_t Size() override;
  TDateTime DateTime() override;
  std::string MessageText(int index) override { return messages_->GetText(index); }
  IISDocValidMessagesPtr Messages() override { return messages_; }
  bool Check() override { return Exists(); }
  void SaveToStream(std::string& stream) override;
  void SaveToFile(const std::string& fileName, bool reuseExisting) override;

 private:
  std::string path_;
  IISDocValidMessagesPtr messages_;
};

// Iterates the declarations of an archive's supplements; each Current is a new supplement
// object bound to the document.
class TISDocSupplementIterator : public TXMLNodesIterator, public virtual IISDocSupplementIterator {
 public:
  TISDocSupplementIterator(DOMNodeList list, IISDocumentPtr document)
      : TXMLNodesIterator(std::move(list)), document_(std::move(document)) {}
  IISDocSupplementPtr Current() override;

 private:
  IISDocumentPtr document_;
};

// Whether a file name ends in ".isdoc", compared without case.
bool HasIsdocExtension(const std::string& fileName);

}  // namespace velnor
