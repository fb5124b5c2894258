/*
 * Maps the XML tab's light syntax colours to dark-background counterparts by exact RGB match, and
 * computes contrast from the relative luminance that Linear and Luminance derive from sRGB
 * channels.
 */
#include "views/logic/XmlColours.h"

#include <algorithm>
#include <cmath>

namespace velnor {

namespace {

bool Same(TRtfColor a, TRtfColor b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

double Linear(std::uint8_t channel) {
  const double c = channel / 255.0;
  return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double Luminance(TRtfColor c) { return 0.2126 * Linear(c.r) + 0.7152 * Linear(c.g) + 0.0722 * Linear(c.b); }

// Light colour, its dark counterpart: lighter tones of the same hues.
const TRtfColor kCounterparts[][2] = {
    {{0, 0, 0}, kDarkXmlText},
    {{0, 0, 255}, {110, 170, 230}},
    {{128, 0, 0}, {214, 150, 120}},
    {{0, 128, 0}, {120, 185, 100}},
    {{255, 0, 0}, {255, 115, 115}},
};

}  // namespace

std::vector<TRtfColor> DarkXmlColors(const std::vector<TRtfColor>& light) {
  std::vector<TRtfColor> dark;
  dark.reserve(light.size());
  for (const TRtfColor& colour : light) {
    TRtfColor counterpart = kDarkXmlText;
    // A linear scan over kCounterparts; if a light colour appeared twice, the last pair would win.
    for (const auto& pair : kCounterparts)
      if (Same(pair[0], colour)) counterpart = pair[1];
    dark.push_back(counterpart);
  }
  return dark;
}

double ContrastRatio(TRtfColor a, TRtfColor b) {
  const double la = Luminance(a);
  const double lb = Luminance(b);
  // White against black gives luminances 1 and 0, so (1 + 0.05) / (0 + 0.05) = 21; two equal
  // colours give 1.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace velnor
