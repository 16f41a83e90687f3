/*
 * Pins the exact wording of the link summary, including singular and plural forms, and the digit
 * grouping of its counts.
 */
#include "core/armband/link_figures.h"

#include <gtest/gtest.h>

namespace vemora {
namespace {

TEST(LinkFigures, LineNamesEveryFigure) {
  struct Case {
    LinkFigures figures;
    const char* line;
  };
  // One event shows its length alone, several show the longest, and none shows no time. The exact
  // tie 1.25 is expected as 1.2, not 1.3.
  const Case cases[] = {
      {{1441, 0, 1, 0.7, 0, 0.0},
       "Link: 1,441 frames, 0 bytes dropped, 1 stall (0.7 s), no outage."},
      {{0, 0, 0, 0.0, 0, 0.0}, "Link: 0 frames, 0 bytes dropped, no stall, no outage."},
      {{1, 1, 3, 1.25, 2, 4.04},
       "Link: 1 frame, 1 byte dropped, 3 stalls (longest 1.2 s), "
       "2 outages (longest 4.0 s)."},
      {{1234567, 20800, 0, 0.0, 1, 12.0},
       "Link: 1,234,567 frames, 20,800 bytes dropped, no stall, 1 outage (12.0 s)."},
  };
  for (const Case& c : cases) EXPECT_EQ(link_line(c.figures), c.line);
}

TEST(LinkFigures, CountsGroupedByThousands) {
  EXPECT_EQ(grouped_count(0), "0");
  EXPECT_EQ(grouped_count(999), "999");
  EXPECT_EQ(grouped_count(1000), "1,000");
  // The largest 64-bit value, whose 20 digits leave a leading group of two.
  EXPECT_EQ(grouped_count(18446744073709551615ull), "18,446,744,073,709,551,615");
}

}  // namespace
}  // namespace vemora
