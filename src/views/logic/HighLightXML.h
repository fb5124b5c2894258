// XML tokenizer with its colour mapping, writing coloured XML as RTF through
// THighlightRichSyntax; TISDocHighlightXML is the program's variant (code page 1250,
// fixed fonts, its own colours).
//
// The tokenizer also serves an editor that colours line by line: give each line with
// SetLineView after SetRange(the state the previous line ended in), walk the tokens with
// GetTokenPos/GetTokenLength/GetTokenKind until GetEol, and keep GetRange for the next line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "views/logic/HighLightRichSyntax.h"

namespace velnor {

class THighlightXML : public THighlightRichSyntax {
 public:
  // Token kinds (TokenId).
  enum : int {
    tkNull = 0,
    tkElement = 1,
    tkAttribute = 2,
    tkText = 3,
    tkCDATA = 4,
    tkEntityRef = 5,
    tkProcessingInstr = 6,
    tkComment = 7,
    tkValue = 8,
    tkAposValue = 9,
    tkValueEntityRef = 10,
    tkAposEntityRef = 11,
    tkSymbol = 12,
    tkSpace = 13,
    tkEqual = 14,
    tkNsAttribute = 15,
    tkNsValue = 16,
    tkNsAposValue = 17,
    tkNsValueEntityRef = 18,
    tkNsAposEntityRef = 19,
    tkNsEqual = 20,
    tkDocType = 21,
  };
  // Lexical states (Range).
  enum : int {
    rsElement = 0,
    rsBeforeValue = 1,
    rsAttribute = 2,
    rsValue = 3,
    rsAposValue = 4,
    rsValueEntityRef = 5,
    rsAposEntityRef = 6,
    rsText = 7,
    rsCDATA = 8,
    rsEntityRef = 9,
    rsProcessingInstr = 10,
    rsComment = 11,
    rsNsBeforeValue = 12,
    rsNsValue = 13,
    rsNsAposValue = 14,
    rsNsValueEntityRef = 15,
    rsNsAposEntityRef = 16,
    rsDocType = 17,
  };

  THighlightXML();

  void EscapeText(std::string& text) override;
  std::string FormatToken(int colorIndex, const std::string& text) override;
  void Next() override;
  bool GetEol() override;
  std::string GetToken() override;
  int GetTokenKind() override;
  void SetLine(const std::string& text, int lineNumber) override;
  void SetDefaultColors() override;

  // Like SetLine without copying: the text must outlive the scan.
  void SetLineView(std::string_view text, int lineNumber);
  int GetRange() const { return range_; }
  void SetRange(int range) { range_ = range; }
  int GetTokenId() const { return tokenId_; }
  std::size_t GetTokenPos() const { return tokenStart_; }
  std::size_t GetTokenLength() const { return run_ - tokenStart_; }
  // The colour list, index 1 first (RTF colour k is entry k-1).
  const std::vector<TRtfColor>& Colors() const { return colors_; }

  static int ColorIndexOf(int tokenId);
  // The colour index FormatToken writes for a token of that index and text.
  static int AdjustColorIndex(int colorIndex, std::string_view text);

 protected:
  void UseColors(std::vector<TRtfColor> colors);

 private:
  using Proc = void (THighlightXML::*)();
  static const Proc* DispatchTable();

  char At(std::size_t pos) const { return pos < line_.size() ? line_[pos] : '\0'; }
  void Dispatch();
  void RangeProc();

  void NullProc();
  void LineFeedProc();
  void CarriageReturnProc();
  void SpaceProc();
  void LessThanProc();
  void GreaterThanProc();

  void TextProc();
  void CommentProc();
  void ProcessingInstrProc();
  void DocTypeProc();
  void CDATAProc();
  void ElementProc();
  void AttributeProc();
  void BeforeValueProc();
  void ValueProc();
  void AposValueProc();
  void QuotedValueProc(char quote, int kind, int entityRange);
  void EntityRefProc();
  // Scans up to the line end or through a ">" preceded by closing.
  void ScanBlock(int kind, char closing, int rangeAfter);

  std::string owned_;
  std::string_view line_;
  std::size_t run_ = 0;
  std::size_t tokenStart_ = 0;
  int tokenId_ = tkNull;
  int range_ = rsText;
  int lineNumber_ = 0;
  std::vector<TRtfColor> colors_;
};

class TISDocHighlightXML : public THighlightXML {
 public:
  TISDocHighlightXML();
  void SetDefaultColors() override;
};

// The program's RTF of the characters [from, to) of the text, coloured as they are within
// the whole text when it starts in the lexical state startRange (a copied selection).
std::string SelectionToRtf(std::string_view text, int startRange, std::size_t from,
                           std::size_t to);

}  // namespace velnor
