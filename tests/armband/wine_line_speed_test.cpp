// The switch that lets the Windows program use a wine COM port whose line speed read back
// differently: it must take effect under wine with the exact value "1" and nowhere else,
// so that a user's real port at a wrong speed is still refused.
#include "core/armband/wine_line_speed.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vemora {
namespace {

using ::testing::HasSubstr;

TEST(WineLineSpeed, TakesEffectOnlyUnderWineWithTheSwitchSetToOne) {
  struct Case {
    bool under_wine;
    const char* value;
    bool accepted;
  };
  const Case cases[] = {
      {true, "1", true},    {true, nullptr, false}, {true, "", false},   {true, "0", false},
      {true, "yes", false}, {true, "1 ", false},    {false, "1", false}, {false, nullptr, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wine_line_speed::accepted(c.under_wine, c.value), c.accepted)
        << "under wine " << c.under_wine << ", value " << (c.value ? c.value : "(unset)");
  }
}

TEST(WineLineSpeed, TheNoticeNamesThePortBothSpeedsAndTheSwitch) {
  const std::string notice = wine_line_speed::notice("COM5", 250000, 38400);
  EXPECT_THAT(notice, HasSubstr("COM5"));
  EXPECT_THAT(notice, HasSubstr("38400 baud instead of 250000"));
  EXPECT_THAT(notice, HasSubstr("VEMORA_WINE_ACCEPT_LINE_SPEED=1"));
  EXPECT_THAT(notice, HasSubstr("wine"));
}

}  // namespace
}  // namespace vemora
