// The stream aligner on byte buffers: intact streams come through whole and in order,
// whatever odd values their floats carry; streams cut short are re-aligned without a
// misaligned frame handed out.
#include "core/armband/stream_aligner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "core/armband/frame_plausibility.h"
#include "sim/armband_simulator.h"
#include "sim/frame_synthesizer.h"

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
    frames.push_back(frame);
  }
  return frames;
}

// Feeds `stream` as armband_get_sample reads it: each read asks for what the aligner
// wants. Returns everything handed out.
StreamAligner::Output read_through(StreamAligner& aligner, const Bytes& stream) {
  StreamAligner::Output all;
  for (std::size_t at = 0; at < stream.size();) {
    const std::size_t n = std::min(aligner.bytes_wanted(), stream.size() - at);
    if (n < aligner.bytes_wanted()) break;  // the last read would time out short
    auto out = aligner.push(std::span(stream.data() + at, n));
    all.frames.insert(all.frames.end(), out.frames.begin(), out.frames.end());
    all.realignments.insert(all.realignments.end(), out.realignments.begin(),
                            out.realignments.end());
    at += n;
  }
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
  // Frames still held at the end wait for the next read; none is lost or reordered.
  ASSERT_EQ(out.frames.size() + aligner.held_frames(), frames.size());
  EXPECT_LE(aligner.held_frames(), StreamAligner::confirm_run);
  EXPECT_TRUE(std::equal(out.frames.begin(), out.frames.end(), frames.begin()));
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
  ASSERT_EQ(out.size() + aligner.held_frames(), frames.size());
  EXPECT_TRUE(std::equal(out.begin(), out.end(), frames.begin()));
}

INSTANTIATE_TEST_SUITE_P(
    Streams, IntactStream,
    ::testing::Values(IntactStreamCase{"plain", {}},
                      IntactStreamCase{"nan_in_every_frame", {.nan_every = 1}},
                      IntactStreamCase{"edge_values_every_third", {.edge_every = 3}},
                      IntactStreamCase{"edge_values_every_other", {.edge_every = 2}},
                      IntactStreamCase{"edge_values_in_every_frame", {.edge_every = 1}},
                      IntactStreamCase{"random_fsr_bytes_edge_every_other",
                                       {.edge_every = 2, .random_fsr = true}},
                      IntactStreamCase{"random_fsr_bytes_edge_in_every_frame",
                                       {.edge_every = 1, .random_fsr = true}},
                      IntactStreamCase{"all_gestures_edge_every_other",
                                       {.edge_every = 2, .gesture = 4}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StreamAligner, HeldSuspectFramesGoOutWithTheNextSoundOne) {
  const std::vector<Frame> frames = make_frames({.edge_every = 1, .frames = 2});
  const Frame sound = make_frames({.frames = 3})[2];
  StreamAligner aligner;
  EXPECT_TRUE(aligner.push(frames[0]).frames.empty());
  EXPECT_TRUE(aligner.push(frames[1]).frames.empty());
  EXPECT_EQ(aligner.held_frames(), 2u);
  const auto out = aligner.push(sound);
  ASSERT_EQ(out.frames.size(), 3u);
  EXPECT_EQ(out.frames[0], frames[0]);
  EXPECT_EQ(out.frames[1], frames[1]);
  EXPECT_EQ(out.frames[2], sound);
}

TEST(StreamAligner, AStartDropsWhatIsHeldAndAShortReadOnlyTheUnfinishedFrame) {
  const std::vector<Frame> frames = make_frames({.edge_every = 1, .frames = 2});
  const Frame sound = make_frames({.frames = 1})[0];
  StreamAligner aligner;
  aligner.push(frames[0]);
  aligner.push(std::span(frames[1].data(), 50));
  EXPECT_EQ(aligner.bytes_wanted(), frame_size - 50);
  aligner.drop_unfinished_frame();
  EXPECT_EQ(aligner.bytes_wanted(), frame_size);
  EXPECT_EQ(aligner.held_frames(), 1u);
  aligner.reset();
  EXPECT_EQ(aligner.held_frames(), 0u);
  const auto out = aligner.push(sound);
  ASSERT_EQ(out.frames.size(), 1u);
  EXPECT_EQ(out.frames[0], sound);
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

// Every cut length, on the simulator's first gestures. A cut of L bytes shifts the frames
// behind it by 208 - L bytes. What the rule promises depends on where the cut falls:
// - not on a float boundary, inside the FSR part (L < 160): every float of the shifted
//   frames is made of bytes out of step, so the slip shows at once;
// - on a float boundary with the IMU part of the shifted frames all FSR bytes (48 <= L <=
//   160): the FSR bytes of these gestures read as implausible floats often enough;
// - not on a float boundary after the FSR part (L > 160): the frame the cut happens in
//   may still read as plausible and go out; nothing after it does.
// Shifts by a few whole floats are the known blind spot and are not asserted here.
TEST(StreamAligner, StreamsWithEveryNthFrameCutShortAreReAlignedWithoutGarbage) {
  constexpr std::size_t cuts = 140 / 7;
  for (std::size_t cut_length = 1; cut_length < frame_size; ++cut_length) {
    const bool on_float_boundary = cut_length % 4 == 0;
    const bool in_fsr_part = cut_length < imu_offset;
    if (on_float_boundary && (cut_length < 48 || !in_fsr_part)) continue;
    for (const int gesture : {0, 1, 2, 3}) {
      const CutOutcome outcome = cut_stream_outcome(cut_length, gesture);
      SCOPED_TRACE("cut to " + std::to_string(cut_length) + " bytes, gesture " +
                   std::to_string(gesture));
      EXPECT_TRUE(outcome.in_order);
      EXPECT_GE(outcome.whole_sent, 100u);
      if (in_fsr_part) {
        EXPECT_EQ(outcome.misaligned, 0u);
        EXPECT_EQ(outcome.whole_recorded, outcome.whole_sent);
        // Each re-alignment drops exactly the bytes of the frame that was cut.
        EXPECT_EQ(outcome.realignments, std::vector<std::size_t>(cuts - 1, cut_length));
      } else {
        EXPECT_LE(outcome.misaligned, cuts);
        EXPECT_GE(outcome.whole_recorded * 10, outcome.whole_sent * 8);
      }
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
