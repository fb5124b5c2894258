// Page set-up for printing a preview: header, footer, margins and orientation.
#pragma once

#include <string>

#include "settings/iVelnor.h"

namespace velnor {

class TDefaultPrintOptions {
 public:
  TDefaultPrintOptions() { SetDefaults(); }

  // Every field but Default back to its default; the footer in the current language.
  void SetDefaults();
  // Reads the "PO_" values, each with the current value as its default.
  void Load(FormStorage& storage);
  void Save(FormStorage& storage) const;

  // Header and footer codes: "&b" centres the rest, "&p" page number, "&P" page count.
  std::string Header;
  std::string Footer;
  // Millimetres.
  double Left = 10, Top = 10, Right = 10, Bottom = 10;
  int Orientation = 0;  // 0 portrait, 1 landscape
  bool Default = true;
};

// One header or footer line expanded for a page: the text left of "&b" and the centred text
// after it, with "&p" and "&P" replaced.
struct TPrintLine {
  std::string Left;
  std::string Centre;
};
TPrintLine ExpandPrintCodes(const std::string& text, int page, int pageCount);

}  // namespace velnor
