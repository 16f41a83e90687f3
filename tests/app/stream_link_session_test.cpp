// The link figures of each stream, against the armband simulator over a real
// pseudo-terminal: every gesture of a recording and every live test ends with one
// "Link: ..." console line, and the session keeps the same figures for the save.
#include <gtest/gtest.h>

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "core/armband/frame.h"
#include "core/armband/link_figures.h"
#include "core/session/data_struct.h"
#include "session_fixture.h"
#include "testing_live_fixture.h"

namespace vemora {
namespace {

using testing::LiveTest;
using testing::SessionTest;

std::vector<std::string> link_lines_in(const std::vector<std::string>& lines) {
  std::vector<std::string> found;
  for (const std::string& line : lines) {
    if (line.rfind("Link: ", 0) == 0) found.push_back(line);
  }
  return found;
}

std::vector<StreamLink> link_reports_of(MainWindow& window) {
  std::lock_guard lock(window.session_mutex_);
  return window.data_struct.link_reports;
}

class RecordingLinkTest : public SessionTest {};

// Two gestures, two streams: a line for each, right after its end of transmission, whose
// frames are the gesture's rows in whole frames, and the same figures kept per gesture.
TEST_F(RecordingLinkTest, EachGestureOfARecordingEndsWithItsLinkLine) {
  start_calibrated_session();
  const std::vector<std::string> order = in_list_order({"closed", "extension"});
  record(order);

  const std::vector<std::string> lines = console_lines();
  ASSERT_EQ(link_lines_in(lines).size(), order.size());
  const std::vector<StreamLink> reports = link_reports_of(*window);
  ASSERT_EQ(reports.size(), order.size());
  std::size_t searched_from = 0;
  for (std::size_t k = 0; k < order.size(); ++k) {
    SCOPED_TRACE(order[k]);
    EXPECT_EQ(reports[k].kind, StreamLink::Kind::recording);
    EXPECT_EQ(reports[k].gesture, order[k]);
    const std::size_t rows = rows_of(order[k]).size();
    ASSERT_GT(rows, 0u);
    EXPECT_EQ(reports[k].figures.frames * samples_per_frame, rows);
    // Its line comes after the end of its own transmission, before the next start.
    std::size_t ended = searched_from;
    while (ended < lines.size() && lines[ended] != "Transmission ended.") ++ended;
    ASSERT_LT(ended + 1, lines.size());
    EXPECT_EQ(lines[ended + 1], link_line(reports[k].figures));
    searched_from = ended + 1;
  }
}

class LiveTestLinkTest : public LiveTest {};

// A live test is one stream: one line when its loop has ended, counting exactly the
// frames the loop read, kept as a testing stream. A recording asked for meanwhile is
// refused without a word to the armband.
TEST_F(LiveTestLinkTest, ALiveTestEndsWithOneLinkLineOfTheFramesItRead) {
  trained_session();
  const std::string before = simulator->received_commands();
  press_start();
  ASSERT_TRUE(wait_for_log(2));
  window->run_rec();
  EXPECT_TRUE(console_has("A live test is running: no recording is started until it is stopped."));
  press_stop();
  expect_stopped();

  EXPECT_TRUE(simulator_received(before + "23")) << "one start, one end";
  const std::vector<std::string> links = link_lines_in(console_lines());
  ASSERT_EQ(links.size(), 1u);
  const std::vector<StreamLink> reports = link_reports_of(*window);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].kind, StreamLink::Kind::testing);
  EXPECT_EQ(reports[0].gesture, "");
  EXPECT_EQ(links[0], link_line(reports[0].figures));
  std::size_t rows_read = 0;
  for (const testing::RecordingProbe::Frame& read : probe.frames()) rows_read += read.rows;
  ASSERT_GT(rows_read, 0u);
  EXPECT_EQ(reports[0].figures.frames * samples_per_frame, rows_read);
}

}  // namespace
}  // namespace vemora
