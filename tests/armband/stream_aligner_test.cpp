// The stream aligner on byte buffers: intact streams come through whole and in order,
// whatever odd values their floats carry; streams that lose bytes anywhere, at any FSR
// level, are re-aligned without a misaligned frame handed out and without losing a
// whole frame.
#include "core/armband/stream_aligner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <string>

#include "core/armband/frame_plausibility.h"
#include "sim/armband_simulator.h"
#include "sim/frame_synthesizer.h"
#include "support/byte_loss_stream.h"

namespace vemora {
namespace {

using Frame = StreamAligner::Frame;
using Bytes = std::vector<std::uint8_t>;

TEST(ImuFloatPlausibility, SensorValuesPassAndValuesNoSensorGivesFail) {
  using limits = std::numeric_limits<float>;
  struct Case {
    float value;
    bool plausible;
  };
  const Case cases[] = {
      {0.0f, true},
      {-0.0f, true},
      {9.81f, true},
      {-179.9f, true},
      {0x1p-30f, true},
      {-0x1p16f, true},
      {0.0123f, true},
      {0x1.fffffep-31f, false},
      {0x1.000002p16f, false},
      {limits::quiet_NaN(), false},
      {limits::infinity(), false},
      {-limits::infinity(), false},
      {limits::denorm_min(), false},
      {limits::min(), false},
      {limits::max(), false},
      {1e30f, false},
      {-1e-30f, false},
  };
  for (const Case& c : cases) EXPECT_EQ(imu_float_plausible(c.value), c.plausible) << c.value;
}

// A stream as the simulator makes it, with the chosen frames changed.
struct StreamRecipe {
  int edge_every = 0;       // every Nth frame: all twelve floats edge values
  int nan_every = 0;        // every Nth frame: one float NaN, a different one each time
  bool random_fsr = false;  // FSR bytes uniformly random instead of force-sensor-like
  bool zero_imu = false;    // all twelve floats 0 in every frame
  std::optional<std::uint8_t> constant_fsr{};  // every FSR byte this, without noise
  int gesture = 0;
  std::size_t frames = 70;
};

std::vector<Frame> make_frames(const StreamRecipe& recipe) {
  sim::FrameSynthesizer synthesizer(7, 120.0);
  std::mt19937 random(3);
  const std::vector<float> edges = sim::edge_imu_values();
  std::vector<Frame> frames;
  for (std::size_t n = 1; n <= recipe.frames; ++n) {
    Frame frame = synthesizer.next_frame(recipe.gesture);
    if (recipe.random_fsr)
      std::generate_n(frame.begin(), imu_offset,
                      [&] { return static_cast<std::uint8_t>(random()); });
    if (recipe.nan_every > 0 && n % recipe.nan_every == 0)
      sim::put_imu_float(frame, n % imu_count, std::numeric_limits<float>::quiet_NaN());
    if (recipe.edge_every > 0 && n % recipe.edge_every == 0)
      for (std::size_t i = 0; i < imu_count; ++i)
        sim::put_imu_float(frame, i, edges[(n + i) % edges.size()]);
    if (recipe.zero_imu) std::fill(frame.begin() + imu_offset, frame.end(), 0);
    if (recipe.constant_fsr) std::fill_n(frame.begin(), imu_offset, *recipe.constant_fsr);
    frames.push_back(frame);
  }
  return frames;
}

void append_output(StreamAligner::Output& all, const StreamAligner::Output& out) {
  all.frames.insert(all.frames.end(), out.frames.begin(), out.frames.end());
  all.realignments.insert(all.realignments.end(), out.realignments.begin(), out.realignments.end());
}

// Feeds `stream` as armband_get_sample reads it (each read asks for what the aligner
// wants), then ends it as a recording does. Returns everything handed out.
StreamAligner::Output read_through(StreamAligner& aligner, const Bytes& stream) {
  StreamAligner::Output all;
  for (std::size_t at = 0; at < stream.size();) {
    const std::size_t n = std::min(aligner.bytes_wanted(), stream.size() - at);
    append_output(all, aligner.push(std::span(stream.data() + at, n)));
    at += n;
  }
  append_output(all, aligner.finish());
  return all;
}

Bytes concatenated(const std::vector<Frame>& frames, std::size_t cut_every = 0,
                   std::size_t cut_length = frame_size) {
  Bytes stream;
  for (std::size_t n = 1; n <= frames.size(); ++n) {
    const bool cut = cut_every > 0 && n % cut_every == 0;
    const Frame& frame = frames[n - 1];
    stream.insert(stream.end(), frame.begin(), frame.begin() + (cut ? cut_length : frame_size));
  }
  return stream;
}

struct IntactStreamCase {
  const char* name;
  StreamRecipe recipe;
};

void PrintTo(const IntactStreamCase& c, std::ostream* os) { *os << c.name; }

class IntactStream : public ::testing::TestWithParam<IntactStreamCase> {};

TEST_P(IntactStream, HandsOutEveryFrameInOrderAndNeverReAligns) {
  const std::vector<Frame> frames = make_frames(GetParam().recipe);
  StreamAligner aligner;
  const auto out = read_through(aligner, concatenated(frames));
  EXPECT_TRUE(out.realignments.empty());
  EXPECT_EQ(out.frames, frames);
  EXPECT_EQ(aligner.held_frames(), 0u);
}

TEST_P(IntactStream, ComesThroughWholeInReadsOfAnySize) {
  const std::vector<Frame> frames = make_frames(GetParam().recipe);
  const Bytes stream = concatenated(frames);
  std::mt19937 random(11);
  StreamAligner aligner;
  std::vector<Frame> out;
  for (std::size_t at = 0; at < stream.size();) {
    const std::size_t n = std::min<std::size_t>(1 + random() % 500, stream.size() - at);
    const auto judged = aligner.push(std::span(stream.data() + at, n));
    EXPECT_TRUE(judged.realignments.empty());
    out.insert(out.end(), judged.frames.begin(), judged.frames.end());
    at += n;
  }
  // At most the last frame and the one before it wait for the frames behind them.
  EXPECT_LE(aligner.held_frames(), 2u);
  const auto last = aligner.finish();
  EXPECT_TRUE(last.realignments.empty());
  out.insert(out.end(), last.frames.begin(), last.frames.end());
  EXPECT_EQ(out, frames);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, IntactStream,
    ::testing::Values(
        IntactStreamCase{"plain", {}}, IntactStreamCase{"nan_in_every_frame", {.nan_every = 1}},
        IntactStreamCase{"edge_values_every_third", {.edge_every = 3}},
        IntactStreamCase{"edge_values_every_other", {.edge_every = 2}},
        IntactStreamCase{"edge_values_in_every_frame", {.edge_every = 1}},
        IntactStreamCase{"random_fsr_bytes_edge_every_other",
                         {.edge_every = 2, .random_fsr = true}},
        IntactStreamCase{"random_fsr_bytes_edge_in_every_frame",
                         {.edge_every = 1, .random_fsr = true}},
        IntactStreamCase{"all_gestures_edge_every_other", {.edge_every = 2, .gesture = 4}},
        IntactStreamCase{"nan_every_fifth", {.nan_every = 5}},
        IntactStreamCase{"all_zero_imu", {.zero_imu = true}},
        IntactStreamCase{"constant_fsr", {.constant_fsr = 60}},
        IntactStreamCase{"all_zero_imu_constant_fsr", {.zero_imu = true, .constant_fsr = 190}},
        IntactStreamCase{"all_zero_imu_zero_fsr", {.zero_imu = true, .constant_fsr = 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// Each frame waits for the frame behind it, and the stream's end hands out the last.
TEST(StreamAligner, EachFrameWaitsForTheNextAndTheEndHandsOutTheLast) {
  const std::vector<Frame> frames = make_frames({.frames = 3});
  StreamAligner aligner;
  EXPECT_TRUE(aligner.push(frames[0]).frames.empty());
  EXPECT_EQ(aligner.held_frames(), 1u);
  EXPECT_EQ(aligner.push(frames[1]).frames, std::vector<Frame>{frames[0]});
  EXPECT_EQ(aligner.push(frames[2]).frames, std::vector<Frame>{frames[1]});
  const auto last = aligner.finish();
  EXPECT_EQ(last.frames, std::vector<Frame>{frames[2]});
  EXPECT_TRUE(last.realignments.empty());
  EXPECT_EQ(aligner.held_frames(), 0u);
}

// A read that a time-out cut short leaves its bytes with the aligner; a start drops them.
TEST(StreamAligner, AnUnfinishedFrameIsKeptUntilItsRestComesAndAStartDropsIt) {
  const std::vector<Frame> frames = make_frames({.frames = 3});
  StreamAligner aligner;
  aligner.push(frames[0]);
  aligner.push(std::span(frames[1].data(), 50));
  EXPECT_EQ(aligner.bytes_wanted(), frame_size - 50);
  EXPECT_EQ(aligner.unfinished_bytes(), 50u);
  const auto out = aligner.push(std::span(frames[1].data() + 50, frame_size - 50));
  EXPECT_EQ(out.frames, std::vector<Frame>{frames[0]});
  EXPECT_TRUE(out.realignments.empty());

  aligner.push(std::span(frames[2].data(), 50));
  aligner.reset();
  EXPECT_EQ(aligner.held_frames(), 0u);
  EXPECT_EQ(aligner.bytes_wanted(), frame_size);
  EXPECT_TRUE(aligner.push(frames[2]).frames.empty());
  EXPECT_EQ(aligner.finish().frames, std::vector<Frame>{frames[2]});
}

// What came out of a stream with every 7th frame cut short.
struct CutOutcome {
  std::size_t misaligned = 0;      // frames handed out that are no whole frame sent
  std::size_t whole_sent = 0;      // whole frames sent up to the last one handed out
  std::size_t whole_recorded = 0;  // of those, handed out
  bool in_order = true;
  std::vector<std::size_t> realignments;
};

CutOutcome cut_stream_outcome(std::size_t cut_length, int gesture, bool random_fsr = false) {
  constexpr std::size_t cut_every = 7;
  const std::vector<Frame> frames =
      make_frames({.random_fsr = random_fsr, .gesture = gesture, .frames = 140});
  StreamAligner aligner;
  const auto out = read_through(aligner, concatenated(frames, cut_every, cut_length));
  CutOutcome outcome;
  outcome.realignments = out.realignments;
  std::size_t next = 0;  // one past the last whole frame handed out
  for (const Frame& frame : out.frames) {
    const auto found = std::find(frames.begin(), frames.end(), frame);
    const auto index = static_cast<std::size_t>(found - frames.begin());
    if (found == frames.end() || (index + 1) % cut_every == 0) {
      ++outcome.misaligned;
      continue;
    }
    outcome.in_order = outcome.in_order && index >= next;
    ++outcome.whole_recorded;
    next = index + 1;
  }
  for (std::size_t n = 1; n <= next; ++n) outcome.whole_sent += n % cut_every != 0;
  return outcome;
}

// Every cut length, on the simulator's first gestures in turn: every grid out of step is
// found where it begins, whatever the offset, so no misaligned frame goes out, every whole
// frame does, and each re-alignment drops exactly the bytes of the frame that was cut.
// (Every cut length on every gesture is the benchmark's sweep: too long for a test run
// under a sanitizer on a loaded machine.)
TEST(StreamAligner, StreamsWithEveryNthFrameCutShortAreReAlignedWithoutGarbage) {
  constexpr std::size_t cuts = 140 / 7;
  for (std::size_t cut_length = 1; cut_length < frame_size; ++cut_length) {
    const int gesture = static_cast<int>(cut_length % 4);
    const CutOutcome outcome = cut_stream_outcome(cut_length, gesture);
    SCOPED_TRACE("cut to " + std::to_string(cut_length) + " bytes, gesture " +
                 std::to_string(gesture));
    EXPECT_TRUE(outcome.in_order);
    EXPECT_EQ(outcome.misaligned, 0u);
    EXPECT_EQ(outcome.whole_sent, 140u - cuts);
    EXPECT_EQ(outcome.whole_recorded, outcome.whole_sent);
    // The last frame is cut too: its bytes end the stream unfinished and simply go.
    EXPECT_EQ(outcome.realignments, std::vector<std::size_t>(cuts - 1, cut_length));
  }
}

// One stream per (bytes lost, FSR level): every sensor at the level (with the simulator's
// noise and drift), three losses of that many bytes, at a frame's end, at its start and in
// its middle. The levels span the armband's range, with those whose bytes read as
// plausible float exponents (about 0.62-0.92 V and 2.29-2.58 V). Nothing misaligned goes
// out, and every whole frame does: only the frames the losses cut into are lost.
testing::LossOutcome byte_loss_outcome(std::size_t lost, int level) {
  const testing::ByteLossStream stream = testing::byte_loss_stream(lost, level, 9, 40);
  StreamAligner aligner;
  return testing::loss_outcome(stream, read_through(aligner, stream.bytes).frames);
}

// Every number of bytes lost, each at three of the levels in turn, so that every level
// meets about fifty of them (the benchmark's table is every pair).
TEST(StreamAligner, BytesLostAnywhereAtAnyFsrLevelAreFoundWithoutLosingAWholeFrame) {
  constexpr std::array levels = {0, 30, 52, 60, 68, 100, 128, 160, 180, 190, 196, 230, 255};
  for (std::size_t lost = 1; lost < frame_size; ++lost) {
    for (std::size_t turn = 0; turn < 3; ++turn) {
      const int level = levels[(lost + turn * 5) % levels.size()];
      const testing::LossOutcome outcome = byte_loss_outcome(lost, level);
      SCOPED_TRACE("level " + std::to_string(level) + ", " + std::to_string(lost) + " bytes lost");
      EXPECT_EQ(outcome.misaligned, 0u);
      EXPECT_EQ(outcome.whole_recorded, outcome.whole_sent);
    }
  }
}

TEST(StreamAligner, RandomFsrBytesDoNotHideACutInTheFsrPart) {
  for (const std::size_t cut_length : {1u, 50u, 100u, 103u, 159u}) {
    const CutOutcome outcome = cut_stream_outcome(cut_length, 0, true);
    SCOPED_TRACE("cut to " + std::to_string(cut_length) + " bytes");
    EXPECT_EQ(outcome.misaligned, 0u);
    EXPECT_EQ(outcome.whole_recorded, outcome.whole_sent);
  }
}

}  // namespace
}  // namespace vemora
