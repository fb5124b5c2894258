// A generic RTF writer driven by a token stream: subclasses cut the text into tokens and give
// each a colour index; this class assembles header, font table, colour table and body.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace velnor {

struct TRtfColor {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
};

// A font as the RTF font table needs it: the pitch-and-family byte and the character set
// stand for what a Windows font's metrics report.
struct TRtfFont {
  std::string name;
  int pitchAndFamily = 0;
  int charset = 0;
};

class THighlightRichSyntax {
 public:
  THighlightRichSyntax();
  virtual ~THighlightRichSyntax() = default;

  virtual void EscapeText(std::string& text);
  virtual std::string FormatToken(int colorIndex, const std::string& text);
  virtual void Next();
  virtual bool GetEol();
  virtual std::string GetToken();
  virtual int GetTokenKind();
  virtual std::string ColorToRtf(const TRtfColor& color);
  virtual void SetLine(const std::string& text, int lineNumber);

  void SetText(const std::string& text);
  void SetFonts(const std::vector<TRtfFont>& fonts);
  void SetColors(const std::vector<TRtfColor>& colors);
  void SaveToStream(std::ostream& stream);
  std::string GetRtf();
  virtual void SetDefaultColors();

  int CodePage() const { return codePage_; }

  // Appends UTF-8 text in the given Windows code page (1250 or 1252; others are treated as
  // 1252): characters the code page lacks become the RTF Unicode escape "\uN?".
  static void AppendInCodePage(std::string& out, const std::string& utf8, int codePage);

 protected:
  void BuildHeader();

  int codePage_ = 1252;
  std::string header_;
  std::string fontEntries_;
  std::string fontTableEnd_ = "}\r\n";
  std::string colorTable_;
  std::string bodyStart_ = "\\deflang1033\\pard\\plain\\f0\\fs20";
};

}  // namespace velnor
