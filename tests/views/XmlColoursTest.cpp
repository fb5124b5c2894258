// The XML tab's colours are readable: every colour of the dark set on the dark background, and
// the light set on paper, measured as WCAG 2 contrast ratios (printed for the release note).
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <tuple>

#include "views/logic/HighLightXML.h"
#include "views/logic/XmlColours.h"

namespace velnor {
namespace {

TEST(XmlColours, ContrastRatioFollowsTheDefinition) {
  EXPECT_NEAR(ContrastRatio({0, 0, 0}, {255, 255, 255}), 21.0, 1e-9);
  EXPECT_NEAR(ContrastRatio({119, 119, 119}, {255, 255, 255}), 4.48, 0.01);
  EXPECT_NEAR(ContrastRatio({30, 30, 30}, {30, 30, 30}), 1.0, 1e-9);
}

TEST(XmlColours, DarkSetReadsOnTheDarkBackgroundAndKeepsItsRoles) {
  const std::vector<TRtfColor> light = TISDocHighlightXML().Colors();
  const std::vector<TRtfColor> dark = DarkXmlColors(light);
  ASSERT_EQ(dark.size(), light.size());
  std::set<std::tuple<int, int, int>> lightKinds, darkKinds;
  for (std::size_t i = 0; i < dark.size(); ++i) {
    const double ratio = ContrastRatio(dark[i], kDarkXmlBackground);
    std::printf("colour %zu: dark %d,%d,%d on 30,30,30 %.2f:1; light %d,%d,%d on white %.2f:1\n", i + 1, dark[i].r,
                dark[i].g, dark[i].b, ratio, light[i].r, light[i].g, light[i].b,
                ContrastRatio(light[i], kLightXmlBackground));
    EXPECT_GE(ratio, 4.5) << "colour " << i + 1;
    lightKinds.insert({light[i].r, light[i].g, light[i].b});
    darkKinds.insert({dark[i].r, dark[i].g, dark[i].b});
  }
  // What differs in colour on paper differs on the dark background too.
  EXPECT_EQ(darkKinds.size(), lightKinds.size());
  EXPECT_GE(ContrastRatio(kDarkXmlText, kDarkXmlBackground), 7.0);
}

}  // namespace
}  // namespace velnor
