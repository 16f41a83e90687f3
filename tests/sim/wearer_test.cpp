// The wearer who follows prompts, over the port as a host reads it: which gesture the
// frames carry after a prompt and no sooner than when, and the schedule again once the
// wearer is released.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <vector>

#include "host_port.h"
#include "sim/armband_simulator.h"
#include "sim/replay_recording.h"

namespace vemora::sim {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::HostPort;

constexpr int wearer_gestures = 4;

// The stream read frame by frame as a host reads it; each frame's pattern is checked
// against the gesture the frame log says it carried.
class PromptedStream {
 public:
  // The frames the simulator sent before are not this stream's.
  explicit PromptedStream(const ArmbandSimulator& simulator)
      : simulator_(simulator),
        host_(simulator.port_path()),
        logged_before_(simulator.frame_log().size()) {}

  void start() { host_.write("2"); }

  // Stops streaming and drains the port (once the simulator took the stop, all it sent is
  // in the port); the frames drained are checked as well.
  void stop() {
    host_.write("3");
    ASSERT_TRUE(testing::eventually([&] { return !simulator_.streaming(); }));
    const std::string rest = host_.read_until_quiet(150ms);
    for (std::size_t at = 0; at + frame_size <= rest.size(); at += frame_size)
      take_frame(rest.substr(at, frame_size));
  }

  // Reads frames until `enough` holds for the frame log; false if it never does.
  bool read_until(const std::function<bool(const std::vector<FrameLogEntry>&)>& enough) {
    for (int frames = 0; frames < 3000; ++frames) {
      if (enough(simulator_.frame_log())) return true;
      const std::string bytes = host_.read(frame_size, 5000ms);
      if (bytes.size() != frame_size) return false;
      take_frame(bytes);
    }
    return false;
  }

  // Reads `count` frames more; false if they do not come.
  bool read_frames(std::size_t count) {
    const std::size_t wanted = patterns_.size() + count;
    return read_until([&](const auto&) { return patterns_.size() >= wanted; });
  }

  // The pattern each frame read carried, in order.
  const std::vector<int>& patterns() const { return patterns_; }

  // Every frame read carried the pattern of the gesture the log names for it.
  void expect_patterns_match_the_log() const {
    const auto log = simulator_.frame_log();
    ASSERT_LE(logged_before_ + patterns_.size(), log.size());
    for (std::size_t f = 0; f < patterns_.size(); ++f)
      EXPECT_EQ(patterns_[f], log[logged_before_ + f].gesture) << "frame " << f;
  }

 private:
  void take_frame(const std::string& bytes) {
    patterns_.push_back(testing::nearest_gesture(testing::decode_frame(bytes), wearer_gestures));
  }

  const ArmbandSimulator& simulator_;
  HostPort host_;
  const std::size_t logged_before_;
  std::vector<int> patterns_;
};

// What one prompt did: the gesture the frames carried before it and the one they carry
// once the wearer answered.
struct PromptAnswer {
  int before;
  int answer;
};

// Prompts `gesture` while streaming and reads until the answer holds. The first frame
// carrying another gesture than before is sent no earlier than `reaction` after the call
// (a lower bound only: how much later depends on the machine). A frame made after one
// sent `reaction` past the call's return carries the answer, and so do all after it.
PromptAnswer prompt_and_follow(ArmbandSimulator& simulator, PromptedStream& stream, int gesture,
                               std::chrono::milliseconds reaction) {
  const std::size_t first = simulator.frame_log().size();
  const int before = simulator.current_gesture();
  const auto asked = Clock::now();
  simulator.prompt(gesture);
  const auto answered_by = Clock::now() + reaction;
  std::size_t settled = 0;  // the first frame made after the answer was due
  const bool answered = stream.read_until([&](const std::vector<FrameLogEntry>& log) {
    for (std::size_t f = first; f + 1 < log.size(); ++f) {
      if (log[f].sent < answered_by) continue;
      settled = f + 1;
      return log.size() >= settled + 3;  // and a few frames behind it
    }
    return false;
  });
  EXPECT_TRUE(answered) << "no frames after the reaction time of prompt " << gesture;
  if (!answered) return {before, -1};

  const auto log = simulator.frame_log();
  for (std::size_t f = first; f < log.size(); ++f) {
    if (log[f].gesture == before) continue;
    EXPECT_GE(log[f].sent, asked + reaction)
        << "frame " << f << " answered prompt " << gesture << " before the reaction time";
    break;
  }
  const int answer = log[settled].gesture;
  for (std::size_t f = settled; f < log.size(); ++f)
    EXPECT_EQ(log[f].gesture, answer) << "frame " << f << " after the answer to " << gesture;
  return {before, answer};
}

struct WearerCase {
  const char* name;
  std::chrono::milliseconds reaction_time;
  double error_share;
  std::vector<int> never_performs;
  std::vector<int> prompts;
};

void PrintTo(const WearerCase& wearer, std::ostream* out) { *out << wearer.name; }

class FollowsPrompts : public ::testing::TestWithParam<WearerCase> {};

TEST_P(FollowsPrompts, AnswersEachPromptAfterItsReactionTime) {
  const WearerCase& wearer = GetParam();
  ArmbandSimulator simulator({.frames_per_second = 100.0,
                              .schedule = GestureSchedule::fixed,
                              .gesture_count = wearer_gestures,
                              .reaction_time = wearer.reaction_time,
                              .error_share = wearer.error_share,
                              .never_performs = wearer.never_performs});
  PromptedStream stream(simulator);
  stream.start();
  ASSERT_TRUE(stream.read_frames(3));
  EXPECT_EQ(simulator.current_gesture(), 0) << "the schedule leads until the first prompt";

  const auto never = [&](int g) {
    return std::ranges::find(wearer.never_performs, g) != wearer.never_performs.end();
  };
  for (const int gesture : wearer.prompts) {
    const PromptAnswer done = prompt_and_follow(simulator, stream, gesture, wearer.reaction_time);
    SCOPED_TRACE(::testing::Message() << "prompt " << gesture << ", held " << done.before);
    if (never(gesture)) {
      EXPECT_EQ(done.answer, done.before) << "keeps holding what it held";
    } else if (wearer.error_share == 1.0) {
      EXPECT_NE(done.answer, gesture);
      EXPECT_TRUE(done.answer >= 0 && done.answer < wearer_gestures && !never(done.answer))
          << "answered with " << done.answer;
    } else {
      EXPECT_EQ(done.answer, gesture);
    }
    EXPECT_EQ(simulator.current_gesture(), done.answer);
  }
  stream.stop();
  stream.expect_patterns_match_the_log();
}

INSTANTIATE_TEST_SUITE_P(
    Wearers, FollowsPrompts,
    ::testing::Values(
        // Prompting the gesture already held is answered as well.
        WearerCase{"slow", 150ms, 0.0, {}, {2, 1, 3, 3}},
        WearerCase{"at_once", 0ms, 0.0, {}, {3, 0, 2}},
        WearerCase{"always_wrong", 60ms, 1.0, {}, {1, 2, 3, 0, 2}},
        WearerCase{"never_performs_two", 60ms, 0.0, {2, 3}, {1, 2, 0, 3}},
        // Its wrong answers are gestures it performs; a never-performed prompt is kept.
        WearerCase{"always_wrong_never_zero", 0ms, 1.0, {0}, {1, 2, 0, 3, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

// A prompt within the reaction time of the one before replaces it: the first is never
// performed, and the second comes its own reaction time after its call.
TEST(PromptedWearer, ALaterPromptReplacesOneStillToCome) {
  constexpr auto reaction = 400ms;
  ArmbandSimulator simulator({.frames_per_second = 100.0,
                              .schedule = GestureSchedule::fixed,
                              .gesture_count = wearer_gestures,
                              .reaction_time = reaction});
  PromptedStream stream(simulator);
  stream.start();
  ASSERT_TRUE(stream.read_frames(3));
  const auto first_asked = Clock::now();
  simulator.prompt(1);
  const auto second_asked = Clock::now();
  simulator.prompt(2);
  const auto both_asked = Clock::now();
  ASSERT_TRUE(stream.read_until([](const auto& log) {
    return std::ranges::count_if(log, [](const auto& e) { return e.gesture == 2; }) >= 3;
  }));
  stream.stop();
  const auto log = simulator.frame_log();
  for (const FrameLogEntry& entry : log) {
    if (entry.gesture == 2) {
      EXPECT_GE(entry.sent, second_asked + reaction);
    }
  }
  // Only when the second call came within the first one's reaction time: a machine that
  // paused this thread for longer has let the first answer come.
  if (both_asked - first_asked < reaction) {
    EXPECT_TRUE(std::ranges::none_of(log, [](const auto& e) { return e.gesture == 1; }));
  }
  stream.expect_patterns_match_the_log();
}

// Recorded by the schedule, then prompted, then by the schedule again: a prompted wearer
// holds its gesture across starts, and a release hands the frames back to the schedule
// where it has got to.
TEST(PromptedWearer, ReleaseHandsTheFramesBackToTheSchedule) {
  constexpr auto reaction = 50ms;
  ArmbandSimulator simulator(
      {.frames_per_second = 100.0, .gesture_count = wearer_gestures, .reaction_time = reaction});
  // One recording; the gesture of its last frame. Ten frames take 90 ms and more: past
  // the reaction time of a prompt before the start.
  const auto record = [&](const std::function<void(PromptedStream&)>& during) {
    PromptedStream stream(simulator);
    stream.start();
    EXPECT_TRUE(stream.read_frames(1));
    during(stream);
    EXPECT_TRUE(stream.read_frames(10));
    stream.stop();
    stream.expect_patterns_match_the_log();
    return stream.patterns().empty() ? -1 : stream.patterns().back();
  };
  const auto nothing = [](PromptedStream&) {};
  EXPECT_EQ(record(nothing), 0);  // the first start
  EXPECT_EQ(record([&](PromptedStream& stream) {
              EXPECT_EQ(prompt_and_follow(simulator, stream, 0, reaction).before, 1);
            }),
            0);
  EXPECT_EQ(record(nothing), 0) << "the wearer leads across a start";
  simulator.release_prompt();
  EXPECT_EQ(simulator.current_gesture(), 2) << "the schedule is at its third start";
  EXPECT_EQ(record(nothing), 3) << "the fourth start's gesture";

  // A release drops an answer still to come.
  simulator.prompt(1);
  simulator.release_prompt();
  EXPECT_EQ(record(nothing), 0) << "the fifth start's gesture";
}

// One seed and one sequence of prompts give the same answers; with half the prompts
// wrong, both kinds come, and a wrong one is never the prompted gesture nor one the
// wearer never performs. Read without streaming: the answer to a prompt without a
// reaction time holds at once.
TEST(PromptedWearer, AnswersAreRepeatableFromTheSeed) {
  const auto answers = [](std::uint32_t seed) {
    ArmbandSimulator simulator(
        {.gesture_count = 5, .seed = seed, .error_share = 0.5, .never_performs = {4}});
    std::vector<int> given;
    for (int p = 0; p < 60; ++p) {
      simulator.prompt(p % 4);
      given.push_back(simulator.current_gesture());
    }
    return given;
  };
  const std::vector<int> first = answers(7);
  EXPECT_EQ(answers(7), first);
  EXPECT_NE(answers(8), first);
  int right = 0;
  for (std::size_t p = 0; p < first.size(); ++p) {
    EXPECT_NE(first[p], 4) << "prompt " << p;
    if (first[p] == static_cast<int>(p % 4)) ++right;
  }
  EXPECT_GT(right, 0);
  EXPECT_LT(right, 60);
}

TEST(PromptedWearer, RefusesGesturesOutOfRangeAndPromptsUnderReplay) {
  ArmbandSimulator simulator({.gesture_count = wearer_gestures});
  EXPECT_THROW(simulator.prompt(-1), std::invalid_argument);
  EXPECT_THROW(simulator.prompt(wearer_gestures), std::invalid_argument);
  EXPECT_EQ(simulator.current_gesture(), 0) << "a refused prompt changes nothing";
  const ReplayRecording replay;
  ArmbandSimulator replaying({.replay = &replay});
  EXPECT_THROW(replaying.prompt(0), std::logic_error);
}

TEST(PromptedWearer, WearerOptionsAreValidated) {
  const auto with = [](const std::function<void(SimulatorOptions&)>& set) {
    SimulatorOptions options{.gesture_count = wearer_gestures};
    set(options);
    return options;
  };
  const std::vector<SimulatorOptions> refused = {
      with([](auto& o) { o.reaction_time = -1ms; }),
      with([](auto& o) { o.error_share = -0.1; }),
      with([](auto& o) { o.error_share = 1.5; }),
      with([](auto& o) { o.error_share = std::numeric_limits<double>::quiet_NaN(); }),
      with([](auto& o) { o.never_performs = {wearer_gestures}; }),
      with([](auto& o) { o.never_performs = {-1}; }),
      // Erring needs another gesture to err with.
      with([](auto& o) {
        o.gesture_count = 1;
        o.error_share = 0.5;
      }),
      with([](auto& o) {
        o.error_share = 0.5;
        o.never_performs = {0, 1, 2};
      }),
  };
  for (std::size_t c = 0; c < refused.size(); ++c)
    EXPECT_THROW(validate(refused[c]), std::invalid_argument) << "case " << c;
  const std::vector<SimulatorOptions> taken = {
      with([](auto& o) {
        o.error_share = 1.0;
        o.never_performs = {0, 1};
      }),
      with([](auto& o) {
        o.never_performs = {0, 1, 2, 3, 3};
      }),  // a wearer who never moves
  };
  for (std::size_t c = 0; c < taken.size(); ++c)
    EXPECT_NO_THROW(validate(taken[c])) << "case " << c;
}

}  // namespace
}  // namespace vemora::sim
