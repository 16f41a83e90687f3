// What the outlets carry, apart from the network: the channel descriptions, the decision
// samples' texts and the rows' time stamps.
#include "core/lab_streams/stream_layout.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/armband/columns.h"

namespace vemora::lab_streams {
namespace {

TEST(StreamLayout, RowChannelsAreTheRawFilesColumnsWithTheirUnits) {
  const std::vector<ChannelInfo> channels = row_channels();
  ASSERT_EQ(channels.size(), column_count);
  for (std::size_t i = 0; i < column_count; ++i) EXPECT_EQ(channels[i].label, header[i]);
  struct Case {
    std::string label, unit, type;
  };
  for (const Case& c : std::vector<Case>{{"FSR_1", "V", "FMG"},
                                         {"FSR_8", "V", "FMG"},
                                         {"GRAVITY_Z", "m/s^2", "Gravity"},
                                         {"ANGULAR_VELOCITY_X", "rad/s", "AngularVelocity"},
                                         {"LINEAR_ACCELERATION_Y", "m/s^2", "LinearAcceleration"},
                                         {"EULER_ANGLE_Z", "deg", "Orientation"},
                                         {"t", "s", "Timestamp"}}) {
    SCOPED_TRACE(c.label);
    const ChannelInfo& channel = channels[*column_index(c.label)];
    EXPECT_EQ(channel.unit, c.unit);
    EXPECT_EQ(channel.type, c.type);
  }
}

TEST(StreamLayout, DecisionSamples) {
  struct Case {
    const char* what;
    Classification answer;
    std::optional<Decision> post_processed;
    std::array<std::string, decision_channel_count> expected;
  };
  const std::vector<Case> cases = {
      {"post-processing off", {2, 0.8125}, std::nullopt, {"2", "fist", "0.8125", ""}},
      {"decided", {3, -0.1}, Decision{1}, {"3", "fist", "-0.1", "1"}},
      {"rejected", {1, 0.05}, Decision{}, {"1", "fist", "0.05", "none"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(decision_sample(c.answer, "fist", c.post_processed), c.expected);
  }
  EXPECT_EQ(decision_channels().size(), decision_channel_count);
}

TEST(StreamLayout, RowStampsSpreadBackFromTheReadAtTheSamplePeriod) {
  const double p = sample_period;
  struct Case {
    const char* what;
    std::size_t count;
    double read_at;
    std::size_t held;
    std::optional<double> previous_last;
    double expected_first;
  };
  const std::vector<Case> cases = {
      {"one frame, the next held", 20, 100.0, 1, std::nullopt, 100.0 - 39 * p},
      {"the held frame released at the end", 20, 100.0, 0, std::nullopt, 100.0 - 19 * p},
      {"a burst of three frames", 60, 100.0, 1, std::nullopt, 100.0 - 79 * p},
      {"on time after the frame before", 20, 100.0, 1, 100.0 - 40 * p, 100.0 - 39 * p},
      // The read before came 10 ms late: its stamps close up, never back.
      {"after a late read", 20, 100.0, 1, 100.0 - 30 * p, 100.0 - 29.5 * p},
      {"after a silence: from the read", 20, 100.0, 1, 90.0, 100.0 - 39 * p},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<double> stamps = row_stamps(c.count, c.read_at, c.held, c.previous_last);
    ASSERT_EQ(stamps.size(), c.count);
    EXPECT_NEAR(stamps.front(), c.expected_first, 1e-9);
    for (std::size_t i = 1; i < stamps.size(); ++i) EXPECT_NEAR(stamps[i] - stamps[i - 1], p, 1e-9);
  }
  EXPECT_TRUE(row_stamps(0, 100.0, 1, std::nullopt).empty());
}

TEST(StreamLayout, RowStampsUseTheStreamsOwnPeriod) {
  // A link paced at 120 frames a second: 2400 rows a second.
  PeriodEstimate estimate;
  const double fast = 1.0 / 2400.0;
  EXPECT_EQ(estimate.add(20, 10.0), sample_period) << "the nominal period for the first read";
  double read_at = 10.0;
  double period = 0.0;
  for (int frame = 1; frame <= 150; ++frame) {
    read_at += 20 * fast;
    period = estimate.add(20, read_at);
  }
  EXPECT_NEAR(period, fast, 1e-9);
  const std::vector<double> stamps = row_stamps(20, read_at, 1, std::nullopt, period);
  EXPECT_NEAR(stamps.back(), read_at - 20 * fast, 1e-9);
  EXPECT_NEAR(stamps[1] - stamps[0], fast, 1e-9);
  estimate.restart();
  EXPECT_EQ(estimate.add(20, 50.0), sample_period) << "a new stream starts over";
}

// A loaded machine: the stream's first read came 0.17 s after its rows, the next one
// handed out the rows held up meanwhile, and the reads were on time from then on. One
// second into the stream the period is within 5 % of the link's (3.7 % short; measured
// from the first read alone it was 17 % short, and the rows' stamps closed up below half
// a period).
TEST(StreamLayout, ALateFirstReadWeighsLittleOnThePeriod) {
  PeriodEstimate estimate;
  estimate.add(20, 10.19);
  double period = estimate.add(180, 10.20);
  for (double read_at = 10.22; read_at < 11.0 + 1e-9; read_at += 0.02)
    period = estimate.add(20, read_at);
  EXPECT_NEAR(period, sample_period, 0.05 * sample_period);
}

TEST(StreamLayout, DamagedLinksAreMarked) {
  EXPECT_FALSE(link_damaged({50, 0, 0, 0.0, 0, 0.0}));
  EXPECT_TRUE(link_damaged({50, 208, 0, 0.0, 0, 0.0}));
  EXPECT_TRUE(link_damaged({50, 0, 1, 0.7, 0, 0.0}));
  EXPECT_TRUE(link_damaged({50, 0, 0, 0.0, 1, 2.5}));
}

}  // namespace
}  // namespace vemora::lab_streams
