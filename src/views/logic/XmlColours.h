// The XML tab's colours on a dark desktop, and how readable a colour is on another.
#pragma once

#include <vector>

#include "views/logic/HighLightRichSyntax.h"

namespace velnor {

inline constexpr TRtfColor kLightXmlBackground{255, 255, 255};
inline constexpr TRtfColor kDarkXmlBackground{30, 30, 30};
inline constexpr TRtfColor kDarkXmlText{212, 212, 212};

// The colour list of the light set (index 1 first) with each colour replaced by its counterpart
// for the dark background; a colour without one becomes the dark text colour.
std::vector<TRtfColor> DarkXmlColors(const std::vector<TRtfColor>& light);

// The contrast ratio of two colours as WCAG 2 defines it, from 1 (same) to 21 (black on white).
double ContrastRatio(TRtfColor a, TRtfColor b);

}  // namespace velnor
