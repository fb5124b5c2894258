/*
 * Holds the page set-up for printing with its defaults, stores it under "PO_" keys and expands the
 * header and footer codes for one page. SetDefaults gives the footer a centred "page N of M" text
 * in the current language. ExpandPrintCodes fills that text in for each page. Load and Save use
 * the same keys, so a saved set reads back as it was.
 */
#include "core/uPrintOptions.h"

#include "settings/uTranslate.h"

namespace velnor {

void TDefaultPrintOptions::SetDefaults() {
  Header = " ";
  // "z" ("of") is translated too, so that an English page reads "Page 1 of 2".
  Footer = "&b" + Translate("Strana") + " &p " + Translate("z") + " &P";
  Left = Top = Right = Bottom = 10;
  Orientation = 0;
}

void TDefaultPrintOptions::Load(FormStorage& storage) {
  Default = storage.ReadBoolean("PO_Default", Default);
  Header = storage.ReadString("PO_Header", Header);
  Footer = storage.ReadString("PO_Footer", Footer);
  Top = storage.ReadFloat("PO_Top", Top);
  Bottom = storage.ReadFloat("PO_Bottom", Bottom);
  Left = storage.ReadFloat("PO_Left", Left);
  Right = storage.ReadFloat("PO_Right", Right);
  Orientation = storage.ReadInteger("PO_Orientation", Orientation);
}

void TDefaultPrintOptions::Save(FormStorage& storage) const {
  storage.WriteBoolean("PO_Default", Default);
  storage.WriteString("PO_Header", Header);
  storage.WriteString("PO_Footer", Footer);
  storage.WriteFloat("PO_Top", Top);
  storage.WriteFloat("PO_Bottom", Bottom);
  storage.WriteFloat("PO_Left", Left);
  storage.WriteFloat("PO_Right", Right);
  storage.WriteInteger("PO_Orientation", Orientation);
}

// Text goes to Left until "&b" switches it to Centre, and a later "&b" keeps Centre. For example,
// "&bPage &p of &P" on page 2 of 5 gives Left "" and Centre "Page 2 of 5".
TPrintLine ExpandPrintCodes(const std::string& text, int page, int pageCount) {
  TPrintLine line;
  std::string* target = &line.Left;
  for (size_t i = 0; i < text.size(); ++i) {
    // A final '&', or '&' before any other character, is copied as it is, and the next character
    // is handled normally, so "&x" stays "&x".
    if (text[i] == '&' && i + 1 < text.size()) {
      char code = text[i + 1];
      if (code == 'b') {
        target = &line.Centre;
        ++i;
        continue;
      }
      if (code == 'p' || code == 'P') {
        *target += std::to_string(code == 'p' ? page : pageCount);
        ++i;
        continue;
      }
      // "&&" gives one '&', so "&&p" yields "&p" and no page number.
      if (code == '&') {
        *target += '&';
        ++i;
        continue;
      }
    }
    *target += text[i];
  }
  return line;
}

}  // namespace velnor
