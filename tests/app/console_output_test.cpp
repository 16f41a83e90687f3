// The program's console on a standard output that takes nothing: a pipe filled to the
// brim (a reader that stopped reading) and a pipe whose reader went away. A recording
// must go on as if the console were not there: it ends on time, Reset calibration still
// answers during it, and every frame read is in the rows, compared with the frames the
// simulator sent (rebuilt from its seed and its log).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "core/armband/frame.h"
#include "core/console.h"
#include "core/stdout_pipe.h"
#include "session_fixture.h"
#include "sim/frame_synthesizer.h"

namespace vemora {
namespace {

using namespace std::chrono_literals;
using testing::session_frames_per_second;
using testing::SessionTest;
using testing::StdoutPipe;

class ConsoleOutputTest : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    sim::SimulatorOptions options;
    options.frames_per_second = session_frames_per_second;
    start_simulator(options);
    open_window();
    connect_armband();
    calibrate();
    stop_capturing_console();
  }

  // Records two gestures for a second each while standard output is a pipe that takes
  // nothing, clicking Reset calibration once the stream runs. Assertions wait until
  // standard output is itself again: a failure report must not go into the pipe.
  void record() {
    tick_only({"closed", "extension"});
    set_recording_time("1");
    click(window->pushButtonStartRecording);
    streamed_ = wait_for([&] { return simulator->streaming(); }, 20s);
    click(window->pushButtonCalibrationReset);
    ended_ = wait_for_jobs(60s);
  }

  void expect_recorded_without_loss() {
    ASSERT_TRUE(streamed_) << "the recording never started streaming";
    ASSERT_TRUE(ended_) << "the recording did not end";
    // Reset calibration answered (its "4" reached the armband), wherever it fell.
    std::string commands = commands_received("0524323");
    ASSERT_EQ(std::count(commands.begin(), commands.end(), '4'), 1) << commands;
    commands.erase(commands.find('4'), 1);
    EXPECT_EQ(commands, "052323");

    const std::vector<std::vector<FrameRows>> sent = frames_sent_per_start();
    const std::vector<std::string> order = in_list_order({"closed", "extension"});
    ASSERT_EQ(sent.size(), order.size());
    for (std::size_t g = 0; g < order.size(); ++g) {
      SCOPED_TRACE(order[g]);
      const SampleRows rows = rows_of(order[g]);
      ASSERT_EQ(rows.size() % samples_per_frame, 0u) << "whole frames only";
      const std::size_t frames = rows.size() / samples_per_frame;
      ASSERT_GT(frames, 0u);
      // The frames read are the frames sent, in order, none missing: only those still on
      // the way when the gesture's time was up may follow (they are drained, by design).
      ASSERT_LE(frames, sent[g].size());
      for (std::size_t f = 0; f < frames; ++f) {
        for (std::size_t s = 0; s < samples_per_frame; ++s) {
          const SampleRow& got = rows[f * samples_per_frame + s];
          const SampleRow& expected = sent[g][f][s];
          ASSERT_TRUE(std::equal(got.begin(), got.end() - 1, expected.begin()))
              << "frame " << f << " sample " << s;
        }
      }
    }
  }

  // What the simulator sent after each start of transmission, decoded as the window
  // decodes it. The synthesizer's stream is fixed by its seed: replaying the gestures of
  // the frame log gives the same frames.
  std::vector<std::vector<FrameRows>> frames_sent_per_start() const {
    sim::FrameSynthesizer synthesizer(sim::SimulatorOptions{}.seed, session_frames_per_second);
    std::vector<std::vector<FrameRows>> per_start;
    int gesture = -1;
    for (const sim::FrameLogEntry& entry : simulator->frame_log()) {
      if (entry.gesture != gesture) per_start.emplace_back();
      gesture = entry.gesture;
      const sim::FrameBytes bytes = synthesizer.next_frame(entry.gesture);
      per_start.back().push_back(decode_frame(FrameBytes(bytes.data(), bytes.size())));
    }
    return per_start;
  }

 private:
  bool streamed_ = false;
  bool ended_ = false;
};

TEST_F(ConsoleOutputTest, AFullStandardOutputHoldsUpNothingAndLosesNoFrame) {
  std::string received;
  bool flushed = false;
  {
    StdoutPipe pipe;
    pipe.fill();
    record();
    // The output is read again: what was queued comes out, in order.
    pipe.start_reading();
    flushed = console::flush(60s);
    pipe.restore();
    received = pipe.received();
  }
  ASSERT_TRUE(flushed);
  expect_recorded_without_loss();
  const std::size_t frames = (rows_of("closed").size() + rows_of("extension").size()) / 20;
  std::size_t data_lines = 0;
  std::size_t pos = 0;
  for (; (pos = received.find("Data length: 208\n", pos)) != std::string::npos; ++pos) {
    ++data_lines;
  }
  EXPECT_EQ(data_lines, frames) << "every frame's lines were written once output resumed";
  EXPECT_LT(received.find("Transmission started..."), received.find("Transmission ended."));
}

TEST_F(ConsoleOutputTest, AClosedStandardOutputKillsNothingAndLosesNoFrame) {
  {
    StdoutPipe pipe;
    pipe.close_reader();
    record();
    console::flush(60s);
  }
  expect_recorded_without_loss();
}

}  // namespace
}  // namespace vemora
