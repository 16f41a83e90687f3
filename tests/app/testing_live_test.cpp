// Live testing on the real window against the armband simulator: when windows are
// classified, what each leaves (console lines, log row, picture), the log of each run,
// Stop in its awkward moments (before the first window, with the port closed or gone,
// while the previous run's last pass is still going) and closing the window mid-test.
#include <gtest/gtest.h>

#include <QColor>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "core/text.h"
#include "testing_live_fixture.h"

namespace vemora {
namespace {

using namespace std::chrono_literals;
using testing::LiveTest;
using testing::rows_handed_out;
using testing::windows_in;

constexpr const char* stream_started = "Transmission started...";
constexpr const char* full_frame_line = "Data length: 208";

double now_seconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The frames read before each window of one run, in the run's console lines.
std::vector<std::size_t> frames_before_each_window(const std::vector<std::string>& lines,
                                                   std::size_t k) {
  std::vector<std::size_t> frames_at_window;
  std::size_t frames = 0;
  for (const std::string& line : lines) {
    if (line == full_frame_line) ++frames;
    const auto values = testing::parse_number_list(line);
    if (values && values->size() == k) frames_at_window.push_back(frames);
  }
  return frames_at_window;
}

TEST_F(LiveTest, AWindowIsClassifiedWithTheFourthFrameThenEveryFiftyRows) {
  trained_session();
  const double started = now_seconds();
  press_start();
  // While the run goes on, the Record and Setup tabs stay closed and the picture frame
  // shows only the white logo or the pictures of trained gestures.
  std::set<std::string> colours;
  watch(
      [&] {
        const auto colour = shown_picture_color();
        colours.insert(colour ? colour->name().toStdString() : "none");
        return std::string();
      },
      [&] { return log().size() >= 6; });
  EXPECT_FALSE(window->tabRecord->isEnabled());
  EXPECT_FALSE(window->tabSetup->isEnabled());
  EXPECT_FALSE(window->pushButtonStartTesting->isEnabled());
  EXPECT_TRUE(window->pushButtonStopTesting->isEnabled());
  press_stop();
  const double stopped = now_seconds();
  expect_stopped();

  const std::vector<std::string> run_lines = lines_after_last(stream_started);
  const std::vector<std::size_t> frames_at = frames_before_each_window(run_lines, k_fmg);
  ASSERT_GE(frames_at.size(), 6u);
  // 80 rows at the fourth frame; then 50 rows a window: after three frames, then two. A
  // frame goes out once the frame behind it is read: window n needs one read more than
  // the frames it holds.
  for (std::size_t n = 0; n < frames_at.size(); ++n) {
    EXPECT_EQ(frames_at[n], (75 + 50 * n + 19) / 20 + 1) << "window " << n;
  }

  // Every window gives its RMS line and then its log row: the same RMS values, the class
  // and the time. The log holds exactly these rows, in order.
  const auto rms_lines = number_lines(run_lines, k_fmg);
  const auto row_lines = number_lines(run_lines, k_fmg + 2);
  const std::vector<TestingRow> rows = log();
  ASSERT_EQ(rows.size(), frames_at.size());
  ASSERT_EQ(row_lines, rows);
  ASSERT_EQ(rms_lines.size(), rows.size());
  double previous_time = started;
  for (std::size_t n = 0; n < rows.size(); ++n) {
    ASSERT_EQ(rows[n].size(), k_fmg + 2);
    EXPECT_TRUE(std::equal(rms_lines[n].begin(), rms_lines[n].end(), rows[n].begin()));
    const double predicted = rows[n][k_fmg];
    EXPECT_TRUE(predicted == 1.0 || predicted == 2.0) << predicted;
    const double time = rows[n][k_fmg + 1];
    EXPECT_GE(time, previous_time);
    EXPECT_LE(time, stopped);
    previous_time = time;
  }

  // Every frame the run read ended up in a window or in the last, unfinished one. The
  // picture was set for the first window and then only when the predicted gesture changed
  // (the frame already showed it otherwise), at most at the screen's pace: a change that
  // was undone within one screen frame is never set; the white logo is back.
  std::size_t rows_read = 0;
  for (const auto& frame : probe.frames()) rows_read += frame.rows;
  EXPECT_EQ(windows_in(rows_read), rows.size());
  std::size_t changes = 0;
  for (std::size_t n = 0; n < rows.size(); ++n) {
    changes += n == 0 || rows[n][k_fmg] != rows[n - 1][k_fmg] ? 1 : 0;
  }
  EXPECT_GE(probe.pictures(), 1u);
  EXPECT_LE(probe.pictures(), changes);
  EXPECT_EQ(shown_picture_color(), QColor(Qt::white));
  std::set<std::string> allowed{QColor(Qt::white).name().toStdString()};
  for (const char* gesture : {"closed", "flexion"}) {
    allowed.insert(picture_color(gesture).name().toStdString());
  }
  for (const std::string& colour : colours) EXPECT_TRUE(allowed.count(colour)) << colour;
  EXPECT_GE(colours.size(), 2u) << "a gesture's picture was shown";
  EXPECT_TRUE(simulator_received("023")) << simulator->received_commands();
}

// The run closes the tabs and holds them closed while the GUI thread is busy elsewhere;
// Stop comes meanwhile, and must still have the last word.
TEST_F(LiveTest, ATabDisablingIssuedBeforeStopNeverLandsAfterIt) {
  trained_session();
  press_start();
  ASSERT_TRUE(wait_for_log(1));
  QThread::msleep(150);  // windows keep coming meanwhile
  press_stop();
  expect_stopped();
  wait_for([] { return false; }, 100ms);  // whatever is still queued lands
  EXPECT_TRUE(window->tabRecord->isEnabled());
  EXPECT_TRUE(window->tabSetup->isEnabled());
}

// Whatever enables the Record or Setup tab while a run goes on finds it closed again
// before the event loop goes on; once Stop has ended the run, the tabs are the window's
// own again.
TEST_F(LiveTest, ATabEnabledDuringARunIsClosedAgainAtOnce) {
  trained_session();
  press_start();
  ASSERT_TRUE(wait_for_log(1));
  for (QWidget* tab : {static_cast<QWidget*>(window->tabRecord), window->tabSetup}) {
    tab->setEnabled(true);
    EXPECT_FALSE(tab->isEnabled()) << tab->objectName().toStdString();
  }
  press_stop();
  expect_stopped();
  wait_for([] { return false; }, 100ms);  // whatever is still queued lands
  for (QWidget* tab : {static_cast<QWidget*>(window->tabRecord), window->tabSetup}) {
    EXPECT_TRUE(tab->isEnabled()) << tab->objectName().toStdString();
    tab->setEnabled(false);
    EXPECT_FALSE(tab->isEnabled());
    tab->setEnabled(true);
    EXPECT_TRUE(tab->isEnabled()) << tab->objectName().toStdString();
  }
}

TEST_F(LiveTest, EachStartEmptiesTheLog) {
  trained_session();
  press_start();
  ASSERT_TRUE(wait_for_log(3));
  press_stop();
  expect_stopped();
  const std::vector<TestingRow> first_run = log();

  press_start();
  ASSERT_TRUE(wait_for([&] { return console_count(stream_started) == 2; }));
  ASSERT_TRUE(wait_for_log(2));
  press_stop();
  expect_stopped();

  const std::vector<TestingRow> second_run = log();
  EXPECT_EQ(second_run, number_lines(lines_after_last(stream_started), k_fmg + 2));
  ASSERT_FALSE(second_run.empty());
  EXPECT_GT(second_run.front()[k_fmg + 1], first_run.back()[k_fmg + 1]);
}

TEST_F(LiveTest, StopBeforeTheFirstWindowLeavesAnEmptyLog) {
  sim::SimulatorOptions slow;
  slow.frames_per_second = 5.0;  // the first window would need 0.8 s
  trained_session({"closed", "flexion"}, slow);
  press_start();
  ASSERT_TRUE(wait_for_log(1));
  press_stop();
  expect_stopped();
  ASSERT_FALSE(log().empty());

  // Stop as soon as the stream runs, and Stop before the job has even begun: either way
  // the log of the earlier run is gone and the new one stays empty.
  press_start();
  ASSERT_TRUE(wait_for([&] { return console_count(stream_started) == 2; }));
  press_stop();
  expect_stopped();
  EXPECT_TRUE(log().empty());

  {
    std::lock_guard lock(window->session_mutex_);
    window->data_struct.testing_data.push_back(TestingRow(k_fmg + 2, 1.0));
  }
  press_start();
  press_stop();
  expect_stopped();
  EXPECT_TRUE(log().empty());
  EXPECT_TRUE(wait_for([&] { return !simulator->streaming(); }, 10s))
      << "a run that began after Stop would stream on";

  clear_console();
  window->actionSave_Session->trigger();
  EXPECT_TRUE(console_has("Testing Data saved"));
  const QStringList testing_files = QDir::current().entryList({"*testing.csv"}, QDir::Files);
  ASSERT_EQ(testing_files.size(), 1);
  QFile file(testing_files.front());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll().toStdString(), "0,1,2,3,4,5,6,7,8,9\n");
}

TEST_F(LiveTest, StopWithThePortGoneEndsTheRunWithOneLine) {
  trained_session();
  press_start();
  ASSERT_TRUE(wait_for_log(2));
  simulator->vanish();
  // The loop keeps failing to read; every failed pass is absorbed, and said once.
  ASSERT_TRUE(
      wait_for([&] { return console_line_starting("Reading the armband failed (").has_value(); }));
  QThread::msleep(100);
  std::size_t failed = 0;
  for (const std::string& line : console_lines()) {
    failed += line.starts_with("Reading the armband failed (") ? 1 : 0;
  }
  EXPECT_EQ(failed, 1u) << "not one line per retry";
  const std::vector<TestingRow> before_stop = log();
  clear_console();
  press_stop();
  expect_stopped();

  // The failing reads print the link's own lines; Stop adds exactly one of its own.
  std::size_t stop_lines = 0;
  for (const std::string& line : console_lines()) {
    stop_lines += line.starts_with("Ending the transmission failed (") ? 1 : 0;
    EXPECT_NE(line, "Transmission ended.");
  }
  EXPECT_EQ(stop_lines, 1u) << text::quoted_list(console_lines());
  EXPECT_EQ(log(), before_stop) << "the rows logged before the port went stay";
  EXPECT_EQ(shown_picture_color(), QColor(Qt::white));
}

// An armband that goes silent for 2 s during a run: one line when the reads start
// failing, one when frames come again, none per retry; the run goes on meanwhile.
TEST_F(LiveTest, AnOutageIsSaidOnceWhenItBeginsAndOnceWhenItEnds) {
  trained_session();
  press_start();
  ASSERT_TRUE(wait_for_log(2));
  clear_console();
  simulator->stall(2s);
  const std::string back = "Reading the armband works again; the test goes on.";
  ASSERT_TRUE(wait_for([&] { return console_has(back); }, 20s))
      << text::quoted_list(console_lines());
  const std::size_t logged = log().size();
  ASSERT_TRUE(wait_for_log(logged + 2)) << "the run goes on after the outage";
  press_stop();
  expect_stopped();

  std::size_t failed = 0;
  for (const std::string& line : console_lines()) {
    failed += line.starts_with("Reading the armband failed (") ? 1 : 0;
  }
  EXPECT_EQ(failed, 1u) << text::quoted_list(console_lines());
  EXPECT_EQ(console_count(back), 1u);
  EXPECT_TRUE(console_has(
      "Reading the armband failed (no whole frame within the read time-out); waiting for it "
      "or for Stop."));
}

TEST_F(LiveTest, StartWithThePortClosedRunsNothingAndStopStillRestoresTheWindow) {
  trained_session();
  press_start();
  ASSERT_TRUE(wait_for_log(1));
  press_stop();
  expect_stopped();
  const std::vector<TestingRow> earlier = log();

  window->run_disconnect();
  ASSERT_TRUE(wait_for_jobs());
  ASSERT_FALSE(window->port_is_open());
  clear_console();
  // The Testing tab closes with the port, so the handlers are called directly.
  window->run_test();
  ASSERT_TRUE(wait_for_jobs());
  EXPECT_EQ(console_lines(),
            std::vector<std::string>{"The armband is not connected; the test does not start."});
  EXPECT_FALSE(window->pushButtonStartTesting->isEnabled()) << "swapped until Stop";

  clear_console();
  window->stop_test();
  expect_stopped();
  const auto lines = console_lines();
  ASSERT_EQ(lines.size(), 1u) << text::quoted_list(lines);
  EXPECT_TRUE(lines.front().starts_with("Ending the transmission failed (")) << lines.front();
  EXPECT_EQ(log(), earlier);
}

// Stop and Start pressed while the stopped run is still in its last pass (held there,
// as a slow robot command would hold it): only one loop may read the port, the runs'
// streams come in order, and each run's rows land in its own log.
TEST_F(LiveTest, StartDuringThePreviousRunsLastPassKeepsTheRunsApart) {
  trained_session();
  press_start();
  ASSERT_TRUE(wait_for_log(1));
  probe.stall_next_frame(400ms);
  ASSERT_TRUE(wait_for([&] { return probe.stalling(); }));
  press_stop();
  press_start();
  ASSERT_TRUE(wait_for([&] { return console_count(stream_started) == 2; }));
  // The stopped run's last pass ends while the new run reads.
  ASSERT_TRUE(wait_for([&] { return !probe.stalling(); }));
  const std::size_t rows_at_its_end = log().size();
  ASSERT_TRUE(wait_for_log(rows_at_its_end + 3));
  press_stop();
  expect_stopped();

  EXPECT_TRUE(simulator_received("02323")) << simulator->received_commands();
  // The frames were read by one loop and then by the other, never by both in turn.
  std::vector<Qt::HANDLE> readers;
  for (const auto& frame : probe.frames()) {
    if (readers.empty() || readers.back() != frame.thread) readers.push_back(frame.thread);
  }
  EXPECT_LE(readers.size(), 2u);
  // The second run's lines come after its start of stream; a first loop still reading
  // would add frames and rows there that are not in the log.
  const std::vector<std::string> second_run = lines_after_last(stream_started);
  EXPECT_EQ(log(), number_lines(second_run, k_fmg + 2));
  EXPECT_EQ(log().size(), windows_in(rows_handed_out(second_run)));
}

// A Start's job that has not begun when Stop comes never begins: the armband is not
// left streaming with the window showing a stopped test.
TEST_F(LiveTest, StopRightAfterStartLeavesNoStream) {
  trained_session();
  for (int attempt = 0; attempt < 5; ++attempt) {
    press_start();
    press_stop();
    expect_stopped();
    EXPECT_TRUE(wait_for([&] { return !simulator->streaming(); }, 10s));
  }
  const std::string commands = simulator->received_commands();
  EXPECT_EQ(commands.find("22"), std::string::npos) << commands;
  EXPECT_NE(commands.back(), '2') << commands;
}

TEST_F(LiveTest, ClosingTheWindowDuringATestEndsTheJobCleanly) {
  trained_session();
  press_start();
  ASSERT_TRUE(wait_for_log(2));
  window->close();
  ASSERT_TRUE(wait_for([&] { return window.isNull(); })) << "the window was not deleted";
  for (const std::string& line : console_lines()) {
    EXPECT_FALSE(line.starts_with("The job stopped")) << line;
    EXPECT_FALSE(line.starts_with("The live test stopped")) << line;
  }
  // Nothing is sent to the armband on the way out.
  QThread::msleep(50);
  EXPECT_EQ(simulator->received_commands(), "02");
}

}  // namespace
}  // namespace vemora
