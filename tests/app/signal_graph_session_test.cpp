// The live graph during a real recording against the simulator: a graph that never
// takes its points costs the recording no row, and a shown graph draws the rows read.
#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "core/armband/frame.h"
#include "output_window.h"
#include "session_fixture.h"
#include "sim/frame_synthesizer.h"

namespace vemora {
namespace {

using namespace std::chrono_literals;
using testing::session_frames_per_second;
using testing::SessionTest;

class SignalGraphSessionTest : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    sim::SimulatorOptions options;
    options.frames_per_second = session_frames_per_second;
    start_simulator(options);
    open_window();
    connect_armband();
    calibrate();
  }

  void record_two() {
    tick_only({"closed", "extension"});
    set_recording_time("1");
    click(window->pushButtonStartRecording);
    ASSERT_TRUE(wait_for_jobs(60s));
    // The simulator logs a frame once its write has returned, which can be just after the
    // window read it: the log is read once it holds every frame recorded.
    const std::size_t frames_recorded =
        (rows_of("closed").size() + rows_of("extension").size()) / samples_per_frame;
    ASSERT_TRUE(wait_for([&] { return simulator->frame_log().size() >= frames_recorded; }));
  }

  // What the simulator sent after each start of transmission, decoded as the window
  // decodes it (the synthesizer's stream is fixed by its seed and the logged gestures).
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
};

// The graph's hand-over holds two points and nobody takes them: it overflows at once
// and all through the recording, yet every frame the simulator sent is in the rows, in
// order (only frames still on the way at a gesture's end may be missing, by design).
TEST_F(SignalGraphSessionTest, AGraphThatNeverTakesItsPointsCostsTheRecordingNoRow) {
  auto full_feed = std::make_shared<SignalFeed>(2);
  window->signal_feed = full_feed;
  record_two();

  std::vector<SignalPoint> points;
  EXPECT_GT(full_feed->take(points), 0u) << "the graph's hand-over did overflow";

  const std::vector<std::vector<FrameRows>> sent = frames_sent_per_start();
  const std::vector<std::string> order = in_list_order({"closed", "extension"});
  ASSERT_EQ(sent.size(), order.size());
  for (std::size_t g = 0; g < order.size(); ++g) {
    SCOPED_TRACE(order[g]);
    const SampleRows rows = rows_of(order[g]);
    ASSERT_EQ(rows.size() % samples_per_frame, 0u);
    const std::size_t frames = rows.size() / samples_per_frame;
    ASSERT_GT(frames, 0u);
    ASSERT_LE(frames, sent[g].size());
    for (std::size_t f = 0; f < frames; ++f) {
      for (std::size_t s = 0; s < samples_per_frame; ++s) {
        const SampleRow& got = rows[f * samples_per_frame + s];
        ASSERT_TRUE(std::equal(got.begin(), got.end() - 1, sent[g][f][s].begin()))
            << "frame " << f << " sample " << s;
      }
    }
  }
}

// With the graph shown during the recording, its FSR traces draw the rows read: the
// title says a stream runs, and every point lies within the recorded values of its
// channel. Afterwards the title says the stream is gone.
TEST_F(SignalGraphSessionTest, AShownGraphDrawsTheRecordedChannels) {
  OutputWindow& graph = *window->output_dialog;
  graph.show();
  tick_only({"closed", "extension"});
  set_recording_time("2");
  click(window->pushButtonStartRecording);
  ASSERT_TRUE(wait_for([&] { return graph.title() == "Raw output"; }, 20s));
  ASSERT_TRUE(wait_for_jobs(60s));
  graph.update_plot_data();

  SampleRows all = rows_of("closed");
  const SampleRows extension = rows_of("extension");
  all.insert(all.end(), extension.begin(), extension.end());
  ASSERT_FALSE(all.empty());
  const std::vector<QCPGraph*>& traces = graph.traces();
  for (std::size_t c = 0; c < fsr_count; ++c) {
    SCOPED_TRACE(c);
    ASSERT_TRUE(traces[c]->visible());
    ASSERT_GT(traces[c]->data()->size(), 0);
    const auto [lowest, highest] =
        std::minmax_element(all.begin(), all.end(),
                            [c](const SampleRow& a, const SampleRow& b) { return a[c] < b[c]; });
    for (auto point = traces[c]->data()->constBegin(); point != traces[c]->data()->constEnd();
         ++point) {
      // A break: on a loaded machine the idle time between the two gestures' streams
      // may pass the feed's quiet time.
      if (std::isnan(point->value)) continue;
      EXPECT_GE(point->value, (*lowest)[c] - 1e-9);
      EXPECT_LE(point->value, (*highest)[c] + 1e-9);
    }
  }
  ASSERT_TRUE(wait_for([&] {
    graph.update_plot_data();
    return graph.title() == "Raw output (no stream)";
  }));
}

}  // namespace
}  // namespace vemora
