// The outlets in a whole session: the real window against the armband simulator over a
// real pseudo-terminal, inlets of liblsl on the same machine. What a recording and a live
// test stream must match what the session keeps (the raw rows, the testing log), and the
// markers must tell the session's events in order.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/lab_streams/stream_layout.h"
#include "inlets.h"
#include "session_fixture.h"
#include "testing_live_fixture.h"

namespace vemora {
namespace {

using namespace std::chrono_literals;
using testing::first_channel;
using testing::open_inlet;
using testing::pull;

// VEMORA_LSL set for the windows a test makes, and unset again after it.
class OutletsOnAtStart {
 public:
  OutletsOnAtStart() { ::setenv(LabStreams::environment_variable, "1", 1); }
  ~OutletsOnAtStart() { ::unsetenv(LabStreams::environment_variable); }
};

// The markers but the link's own (gaps, damaged streams), which a loaded machine may add.
std::vector<std::string> session_markers(const std::vector<std::string>& markers) {
  std::vector<std::string> kept;
  for (const std::string& marker : markers)
    if (!marker.starts_with("Link")) kept.push_back(marker);
  return kept;
}

QAction* outlets_action(MainWindow& window) {
  return window.findChild<QAction*>("actionLab_streams");
}

class RecordingStreamsTest : public testing::SessionTest {};

// Every row the recording kept comes to an inlet, value for value and in order, stamped
// at the sample period; the markers frame each gesture and Train Model follows.
TEST_F(RecordingStreamsTest, AnInletReceivesEveryRecordedRowAndTheMarkers) {
  const double since = lsl::local_clock();
  const OutletsOnAtStart on;
  start_calibrated_session();
  ASSERT_TRUE(outlets_action(*window)->isChecked());
  const auto rows_inlet = open_inlet(lab_streams::rows_stream.name, since);
  const auto markers_inlet = open_inlet(lab_streams::markers_stream.name, since);
  ASSERT_TRUE(rows_inlet && markers_inlet) << "the outlets are not on the machine";
  ASSERT_TRUE(testing::served(*window->lab_streams,
                              {LabStreams::Stream::rows, LabStreams::Stream::markers}));

  const std::vector<std::string> order = in_list_order({"closed", "flexion"});
  record(order);
  click(window->pushButtonTrainModel);
  ASSERT_TRUE(wait_for_jobs());

  SampleRows recorded;
  for (const std::string& gesture : order) {
    const SampleRows rows = rows_of(gesture);
    ASSERT_GT(rows.size(), 0u);
    recorded.insert(recorded.end(), rows.begin(), rows.end());
  }
  const auto got = pull<double>(*rows_inlet, recorded.size());
  ASSERT_EQ(got.samples.size(), recorded.size());
  EXPECT_TRUE(pull<double>(*rows_inlet, std::nullopt).samples.empty())
      << "rows beyond the recording";
  for (std::size_t i = 0; i < recorded.size(); ++i) {
    ASSERT_EQ(got.samples[i], std::vector<double>(recorded[i].begin(), recorded[i].end()))
        << "row " << i;
  }

  const std::vector<std::string> markers =
      first_channel(pull<std::string>(*markers_inlet, std::nullopt));
  EXPECT_EQ(session_markers(markers),
            (std::vector<std::string>{
                lab_streams::recording_started_marker(order[0]),
                lab_streams::recording_ended_marker(order[0], rows_of(order[0]).size()),
                lab_streams::recording_started_marker(order[1]),
                lab_streams::recording_ended_marker(order[1], rows_of(order[1]).size()),
                std::string(lab_streams::train_model_marker)}));

  // The stated jitter: a step between two rows is the sample period, at least half of it
  // where a late read's rows close up, and longer by at most the gap that gets a marker of
  // its own (a late read of a loaded machine, a stall). The period is the one fitted to
  // the stream's reads so far, which early in a stream on a loaded machine runs a few
  // percent short of the nominal one (3.7 % one second after a first read 0.17 s late):
  // half of it is taken with 10 % to spare.
  const bool gap_marked = std::any_of(markers.begin(), markers.end(),
                                      [](const std::string& m) { return m.starts_with("Link"); });
  std::vector<double> steps;
  for (std::size_t i = 1; i < got.stamps.size(); ++i)
    steps.push_back(got.stamps[i] - got.stamps[i - 1]);
  const double period = lab_streams::sample_period;
  const std::size_t first_of_second = rows_of(order[0]).size() - 1;  // the step between gestures
  for (std::size_t i = 0; i < steps.size(); ++i) {
    ASSERT_GE(steps[i], 0.45 * period) << "row " << i + 1;
    if (i != first_of_second && !gap_marked) {
      ASSERT_LE(steps[i], period + lab_streams::gap_seconds) << "row " << i + 1;
    }
  }
  std::nth_element(steps.begin(), steps.begin() + steps.size() / 2, steps.end());
  // The stream's own period, measured: the simulator keeps the nominal one.
  EXPECT_NEAR(steps[steps.size() / 2], period, 0.02 * period) << "the median step";
}

// With the outlets off, nothing is on the machine's network and the console says what it
// said before the outlets existed; switched on and off from the menu, they add their two
// lines and nothing else.
TEST_F(RecordingStreamsTest, OutletsOffLeaveTheSessionAsItWas) {
  start_calibrated_session();
  QAction* action = outlets_action(*window);
  ASSERT_NE(action, nullptr);
  EXPECT_TRUE(action->isEnabled());
  EXPECT_FALSE(action->isChecked());
  EXPECT_TRUE(lsl::resolve_streams(1.0).empty()) << "a stream while the outlets are off";

  // The lines of each read ("Bytes in waiting", "Data length") come as often as the
  // machine's pace makes them, and counts differ from run to run: the rest must be the
  // same line for line.
  const auto masked_lines = [this] {
    std::vector<std::string> lines;
    for (std::string line : console_lines()) {
      if (line.starts_with("Bytes in waiting") || line.starts_with("Data length")) continue;
      std::replace_if(
          line.begin(), line.end(), [](unsigned char c) { return std::isdigit(c); }, '#');
      lines.push_back(std::move(line));
    }
    return lines;
  };
  const std::vector<std::string> order = in_list_order({"closed", "flexion"});
  record(order);
  const std::vector<std::string> off = masked_lines();
  for (const std::string& line : off) EXPECT_EQ(line.find("Lab Streaming"), std::string::npos);

  clear_console();
  action->trigger();
  ASSERT_TRUE(window->lab_streams->enabled());
  record(order);
  action->trigger();
  EXPECT_FALSE(window->lab_streams->enabled());
  std::vector<std::string> on = masked_lines();
  ASSERT_GE(on.size(), 2u);
  EXPECT_TRUE(on.front().starts_with("Lab Streaming Layer outlets on: "));
  EXPECT_EQ(on.back(), "Lab Streaming Layer outlets off.");
  EXPECT_EQ(std::vector<std::string>(on.begin() + 1, on.end() - 1), off);
}

class LiveTestStreamsTest : public testing::LiveTest {};

// One decision per classified window, the testing log's classes in its order, named as
// the trained gestures; the run framed by its markers.
TEST_F(LiveTestStreamsTest, DecisionsMatchTheTestingLog) {
  const double since = lsl::local_clock();
  const OutletsOnAtStart on;
  trained_session({"closed", "flexion"});
  const auto decisions_inlet = open_inlet(lab_streams::decisions_stream.name, since);
  const auto markers_inlet = open_inlet(lab_streams::markers_stream.name, since);
  ASSERT_TRUE(decisions_inlet && markers_inlet);
  ASSERT_TRUE(testing::served(*window->lab_streams,
                              {LabStreams::Stream::decisions, LabStreams::Stream::markers}));

  press_start();
  ASSERT_TRUE(wait_for_log(6)) << "the live test made no decisions";
  press_stop();
  expect_stopped();

  const std::vector<TestingRow> testing_log = log();
  const auto got = pull<std::string>(*decisions_inlet, testing_log.size());
  ASSERT_EQ(got.samples.size(), testing_log.size());
  EXPECT_TRUE(pull<std::string>(*decisions_inlet, std::nullopt).samples.empty());
  std::map<int, std::string> names;
  {
    std::lock_guard lock(window->session_mutex_);
    names = window->classification_definition;
  }
  for (std::size_t i = 0; i < testing_log.size(); ++i) {
    SCOPED_TRACE(i);
    const int logged = static_cast<int>(testing_log[i].at(k_fmg));
    ASSERT_EQ(got.samples[i].size(), lab_streams::decision_channel_count);
    EXPECT_EQ(got.samples[i][0], std::to_string(logged));
    EXPECT_EQ(got.samples[i][1], names.at(logged));
    EXPECT_FALSE(got.samples[i][2].empty());
    EXPECT_EQ(got.samples[i][3], "") << "post-processing is off";
  }
  EXPECT_EQ(session_markers(first_channel(pull<std::string>(*markers_inlet, std::nullopt))),
            (std::vector<std::string>{std::string(lab_streams::live_test_started_marker),
                                      std::string(lab_streams::live_test_stopped_marker)}));
}

}  // namespace
}  // namespace vemora
