// The outlets on their own, against inlets of liblsl on this machine: what the streams
// are called and describe, what a push delivers, and that switching off takes them away.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/lab_streams/lab_streams.h"
#include "core/lab_streams/stream_layout.h"
#include "inlets.h"

namespace vemora {
namespace {

using namespace std::chrono_literals;
using testing::open_inlet;
using testing::pull;

// Twenty rows whose every value tells its row and column apart.
SampleRows numbered_rows(double base) {
  SampleRows rows(samples_per_frame);
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (std::size_t c = 0; c < column_count; ++c)
      rows[r][c] = base + double(r) + double(c) / 100.0;
  return rows;
}

TEST(Outlets, StreamsDescribeTheirChannels) {
  const double since = lsl::local_clock();
  LabStreams streams;
  ASSERT_TRUE(streams.set_enabled(true));
  struct Case {
    lab_streams::StreamName name;
    int channels;
    double rate;
    lsl::channel_format_t format;
    std::string first_label;
  };
  for (const Case& c :
       {Case{lab_streams::rows_stream, 21, 1000.0, lsl::cf_double64, "FSR_1"},
        Case{lab_streams::decisions_stream, 4, lsl::IRREGULAR_RATE, lsl::cf_string, "class"},
        Case{lab_streams::markers_stream, 1, lsl::IRREGULAR_RATE, lsl::cf_string, "marker"}}) {
    SCOPED_TRACE(std::string(c.name.name));
    const auto inlet = open_inlet(c.name.name, since);
    ASSERT_NE(inlet, nullptr) << "no such stream";
    lsl::stream_info info = inlet->info(5.0);
    EXPECT_EQ(info.type(), c.name.type);
    EXPECT_EQ(info.source_id(), c.name.source_id);
    EXPECT_EQ(info.channel_count(), c.channels);
    EXPECT_EQ(info.nominal_srate(), c.rate);
    EXPECT_EQ(info.channel_format(), c.format);
    const lsl::xml_element first = info.desc().child("channels").child("channel");
    EXPECT_EQ(first.child_value("label"), c.first_label);
  }
  // The rows' units and types are those of the raw files.
  const auto rows = open_inlet(lab_streams::rows_stream.name, since);
  ASSERT_NE(rows, nullptr);
  std::vector<lab_streams::ChannelInfo> described;
  // The description lives as long as its stream_info.
  lsl::stream_info full = rows->info(5.0);
  for (lsl::xml_element channel = full.desc().child("channels").child("channel");
       !channel.empty(); channel = channel.next_sibling("channel")) {
    described.push_back(
        {channel.child_value("label"), channel.child_value("unit"), channel.child_value("type")});
  }
  const std::vector<lab_streams::ChannelInfo> expected = lab_streams::row_channels();
  ASSERT_EQ(described.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(described[i].label, expected[i].label);
    EXPECT_EQ(described[i].unit, expected[i].unit);
    EXPECT_EQ(described[i].type, expected[i].type);
  }
}

TEST(Outlets, PushesArriveValueForValueAndInOrder) {
  const double since = lsl::local_clock();
  LabStreams streams;
  ASSERT_TRUE(streams.set_enabled(true));
  const auto rows = open_inlet(lab_streams::rows_stream.name, since);
  const auto decisions = open_inlet(lab_streams::decisions_stream.name, since);
  const auto markers = open_inlet(lab_streams::markers_stream.name, since);
  ASSERT_TRUE(rows && decisions && markers);
  using Stream = LabStreams::Stream;
  ASSERT_TRUE(testing::served(streams, {Stream::rows, Stream::decisions, Stream::markers}));

  const SampleRows first = numbered_rows(0.0);
  const SampleRows second = numbered_rows(100.0);
  const auto read_at = LabStreams::Clock::now();
  const double lsl_read_at = lsl::local_clock();
  streams.push_marker("one");
  streams.push_rows(first, read_at, 1);
  streams.push_rows(second, read_at + 20ms, 1);
  streams.push_decision({2, 0.5}, "fist", std::nullopt);
  streams.push_marker("two");

  const auto got = pull<double>(*rows, 40);
  ASSERT_EQ(got.samples.size(), 40u);
  for (std::size_t i = 0; i < 40; ++i) {
    const SampleRow& sent = i < 20 ? first[i] : second[i - 20];
    ASSERT_EQ(got.samples[i], std::vector<double>(sent.begin(), sent.end())) << "row " << i;
  }
  // Spread back from each read at the sample period, the held frame before it.
  EXPECT_NEAR(got.stamps[19], lsl_read_at - 0.020, 0.005);
  for (std::size_t i = 1; i < 40; ++i)
    EXPECT_NEAR(got.stamps[i] - got.stamps[i - 1], lab_streams::sample_period, 1e-6);

  const auto decided = pull<std::string>(*decisions, 1);
  ASSERT_EQ(decided.samples.size(), 1u);
  EXPECT_EQ(decided.samples[0], (std::vector<std::string>{"2", "fist", "0.5", ""}));
  EXPECT_EQ(testing::first_channel(pull<std::string>(*markers, 2)),
            (std::vector<std::string>{"one", "two"}));
}

TEST(Outlets, ARowGapIsMarkedWhereItBegan) {
  const double since = lsl::local_clock();
  LabStreams streams;
  ASSERT_TRUE(streams.set_enabled(true));
  const auto markers = open_inlet(lab_streams::markers_stream.name, since);
  ASSERT_NE(markers, nullptr);
  ASSERT_TRUE(testing::served(streams, {LabStreams::Stream::markers}));
  const auto start = LabStreams::Clock::now();
  streams.push_rows(numbered_rows(0.0), start, 1);
  streams.push_rows(numbered_rows(0.0), start + 20ms, 1);  // in step: no gap
  streams.push_rows(numbered_rows(0.0), start + 520ms, 1);
  streams.stream_boundary();  // a new stream: the pause before it is no gap
  streams.push_rows(numbered_rows(0.0), start + 2s, 1);
  const auto got = pull<std::string>(*markers, std::nullopt);
  ASSERT_EQ(testing::first_channel(got), std::vector<std::string>{"Link gap: no rows for 0.500 s"});
}

// Switched off (or ended with the program) right after its last pushes, with a recorder
// connected: the recorder gets every sample pushed, and nothing after them (liblsl 1.16.2
// as released dropped what it had not sent yet, and sent one sample of no data as its
// outlet closed).
TEST(Outlets, OffDeliversTheLastPushesAndNothingMore) {
  for (const bool by_destruction : {false, true}) {
    SCOPED_TRACE(by_destruction ? "the outlets end with their owner" : "switched off");
    const double since = lsl::local_clock();
    std::optional<LabStreams> streams(std::in_place);
    ASSERT_TRUE(streams->set_enabled(true));
    const auto rows = open_inlet(lab_streams::rows_stream.name, since);
    const auto markers = open_inlet(lab_streams::markers_stream.name, since);
    ASSERT_TRUE(rows && markers);
    ASSERT_TRUE(testing::served(*streams, {LabStreams::Stream::rows, LabStreams::Stream::markers}));

    const SampleRows last = numbered_rows(7.0);
    streams->push_rows(last, LabStreams::Clock::now(), 1);
    streams->push_marker("last");
    if (by_destruction) {
      streams.reset();
    } else {
      streams->set_enabled(false);
      streams->finish_closing();
    }

    const auto got = pull<double>(*rows, std::nullopt);
    ASSERT_EQ(got.samples.size(), last.size());
    for (std::size_t i = 0; i < last.size(); ++i)
      EXPECT_EQ(got.samples[i], std::vector<double>(last[i].begin(), last[i].end())) << "row " << i;
    EXPECT_EQ(testing::first_channel(pull<std::string>(*markers, std::nullopt)),
              std::vector<std::string>{"last"});
  }
}

TEST(Outlets, SwitchingSaysSoAndOffTakesTheStreamsAway) {
  const double since = lsl::local_clock();
  console::Capture capture;
  {
    LabStreams streams;
    EXPECT_FALSE(streams.enabled());
    ASSERT_TRUE(streams.set_enabled(true));
    ASSERT_NE(open_inlet(lab_streams::markers_stream.name, since), nullptr);
    EXPECT_FALSE(streams.set_enabled(false));
    streams.finish_closing();
    EXPECT_TRUE(
        lsl::resolve_stream("name", std::string(lab_streams::markers_stream.name), 1, 1.0).empty());
    // Pushes while off go nowhere and say nothing.
    streams.push_marker("unseen");
    streams.push_rows(numbered_rows(0.0), LabStreams::Clock::now(), 1);
  }
  EXPECT_EQ(capture.lines(),
            (std::vector<std::string>{"Lab Streaming Layer outlets on: 'VemoraQuelto Armband', "
                                      "'VemoraQuelto Decisions', 'VemoraQuelto Markers'.",
                                      "Lab Streaming Layer outlets off."}));
}

}  // namespace
}  // namespace vemora
