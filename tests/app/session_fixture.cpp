/*
 * Drives a real window against a simulated armband from the test's own thread. SetUp lays out the
 * pictures and starts the capture; a test then starts the simulator, opens the window and steps
 * through Connect, Calibrate and recording, each a click followed by a wait. The waits turn the Qt
 * event loop by hand, because the jobs' changes reach the widgets only while it runs. The ASSERT
 * checks inside the helpers leave just the helper, so a test goes on after a failed step unless it
 * checks for itself.
 */
#include "session_fixture.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabWidget>
#include <QTest>
#include <QThread>
#include <QTreeWidgetItem>
#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "core/armband/armband.h"

namespace vemora::testing {
namespace {

// One turn of the event loop, then a short sleep so that a waiting test leaves the CPU
// to the jobs and the simulator it waits for. Deferred deletions run too (a window
// closed with WA_DeleteOnClose goes this way).
void spin_event_loop() {
  QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  // Without a running exec() loop, processEvents leaves deferred deletions pending, and a wait for
  // a closed window to go would time out.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QThread::msleep(2);
}

}  // namespace

const QStringList& SessionTest::default_gestures() {
  static const QStringList names{"closed", "extension", "flexion", "straight", "pinch"};
  return names;
}

QColor SessionTest::picture_color(const QString& gesture) {
  // Picks the hue by place in the list: "straight" is at 3 and gets hue 180. An unknown name gives
  // -1, is raised to 0 and shares the colour of "closed".
  const int index = static_cast<int>(default_gestures().indexOf(gesture));
  // Saturated hues 60 degrees apart never come out white.
  return QColor::fromHsv((std::max(index, 0) * 60) % 360, 255, 200);
}

void SessionTest::SetUp() {
  WorkingDirectoryTest::SetUp();
  write_picture("icons/logo_icon.png", QColor(255, 165, 0));
  write_picture("icons/Logosheet_vemora_logo_only_white.png", Qt::white);
  for (const QString& name : default_gestures()) {
    write_picture("hand_pic/" + name + ".png", picture_color(name));
  }
  // Copied into a string, since a later setenv may invalidate the pointer. An unset variable stays
  // nullopt, so that TearDown unsets it again instead of leaving it empty.
  if (const char* value = std::getenv(extra_ports_variable)) saved_extra_ports_ = value;
  capture_.emplace();
}

void SessionTest::TearDown() {
  // The window ends its jobs before its members go; they may still be reading the port.
  delete window.data();
  // The simulator and the capture go after the window, whose jobs may use the port and print lines
  // until they end. If the window was closed during the test, the pointer is already null and the
  // delete does nothing.
  simulator.reset();
  capture_.reset();
  if (saved_extra_ports_) {
    ::setenv(extra_ports_variable, saved_extra_ports_->c_str(), 1);
  } else {
    ::unsetenv(extra_ports_variable);
  }
  WorkingDirectoryTest::TearDown();
}

sim::ArmbandSimulator& SessionTest::start_simulator(sim::SimulatorOptions options) {
  // The port path exists only once the simulator is made, so the variable is set after this. The
  // returned reference holds until the next start or TearDown.
  simulator = std::make_unique<sim::ArmbandSimulator>(options);
  ::setenv(extra_ports_variable, simulator->port_path().c_str(), 1);
  return *simulator;
}

void SessionTest::point_at_no_armband() {
  ::setenv(extra_ports_variable, path("no-such-port").toStdString().c_str(), 1);
}

MainWindow& SessionTest::open_window() {
  // The QPointer turns null when the window deletes itself on closing, which is how tests see that
  // it has gone.
  window = new MainWindow;
  window->show();
  return *window;
}

void SessionTest::click(QAbstractButton* button) {
  for (QWidget* page :
       {static_cast<QWidget*>(window->tabSetup), static_cast<QWidget*>(window->tabRecord),
        static_cast<QWidget*>(window->tabTesting)}) {
    // A button outside these three pages leaves the current tab as it is.
    if (page->isAncestorOf(button)) window->tabWidget->setCurrentWidget(page);
  }
  // A check box takes clicks on its box and label only, not on all of its width.
  QPoint where = button->rect().center();
  if (auto* box = qobject_cast<QCheckBox*>(button)) {
    QStyleOptionButton option;
    option.initFrom(box);
    where = box->style()->subElementRect(QStyle::SE_CheckBoxClickRect, &option, box).center();
  }
  QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, where);
}

void SessionTest::tick(const std::string& gesture, bool ticked) {
  const QList<QTreeWidgetItem*> items =
      window->treeWidgetGestures->findItems(QString::fromStdString(gesture), Qt::MatchExactly);
  // Only top-level items are searched. An unknown or doubled name fails here, whereas tick_only
  // passes over unknown names silently.
  ASSERT_EQ(items.size(), 1) << "no single gesture named " << gesture;
  items.front()->setCheckState(0, ticked ? Qt::Checked : Qt::Unchecked);
}

std::vector<std::string> SessionTest::in_list_order(
    const std::vector<std::string>& gestures) const {
  // Walking the list rather than the argument sets the order. A name that the list lacks is
  // dropped, so the result can be shorter than what was asked for.
  std::vector<std::string> ordered;
  for (int i = 0; i < window->treeWidgetGestures->topLevelItemCount(); ++i) {
    const std::string name = window->treeWidgetGestures->topLevelItem(i)->text(0).toStdString();
    if (std::find(gestures.begin(), gestures.end(), name) != gestures.end())
      ordered.push_back(name);
  }
  return ordered;
}

void SessionTest::tick_only(const std::vector<std::string>& gestures) {
  for (int i = 0; i < window->treeWidgetGestures->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = window->treeWidgetGestures->topLevelItem(i);
    const bool wanted =
        std::find(gestures.begin(), gestures.end(), item->text(0).toStdString()) != gestures.end();
    item->setCheckState(0, wanted ? Qt::Checked : Qt::Unchecked);
  }
}

void SessionTest::set_recording_time(const QString& text) {
  window->recordingLineEdit->setText(text);
}

std::optional<QColor> SessionTest::shown_picture_color() const {
  const QPixmap picture = window->labelImageFrame->pixmap(Qt::ReturnByValue);
  if (picture.isNull()) return std::nullopt;
  const QImage image = picture.toImage();
  // One pixel is enough because each test picture is a single colour; an image 100 wide is read at
  // column 50.
  return image.pixelColor(image.width() / 2, image.height() / 2);
}

bool SessionTest::wait_for(const std::function<bool()>& condition,
                           std::chrono::milliseconds deadline) {
  QElapsedTimer clock;
  clock.start();
  // The condition is tested before the clock, so one that already holds returns true without
  // turning the event loop.
  while (!condition()) {
    if (clock.elapsed() > deadline.count()) return false;
    spin_event_loop();
  }
  return true;
}

bool SessionTest::wait_for_jobs(std::chrono::milliseconds deadline) {
  // An idle pool counts as done at once, so the job must have been started before this call.
  const bool idle =
      wait_for([this] { return window->threadpool.activeThreadCount() == 0; }, deadline);
  // The last job's changes are queued behind it: let them land.
  QCoreApplication::processEvents();
  return idle;
}

std::vector<Sighting> SessionTest::watch(const std::function<std::string()>& read,
                                         const std::function<bool()>& until,
                                         std::chrono::milliseconds deadline) {
  std::vector<Sighting> seen;
  QElapsedTimer clock;
  clock.start();
  const auto note = [&] {
    // The value is read before the time is taken, so a sighting is never stamped earlier than its
    // change. Only the previous value is compared: one that comes back later is noted again, while
    // one replaced within a single turn of the loop is missed.
    std::string value = read();
    if (seen.empty() || seen.back().value != value) {
      seen.push_back({std::move(value), std::chrono::steady_clock::now()});
    }
  };
  note();
  while (!until() && clock.elapsed() < deadline.count()) {
    spin_event_loop();
    note();
  }
  // What the last step posted lands now.
  spin_event_loop();
  note();
  return seen;
}

std::string SessionTest::commands_received(const std::string& expected) {
  // The outcome is ignored on purpose: after a timeout the caller's comparison shows what did
  // arrive. Bytes beyond the expected ones also use up the whole 10 s.
  wait_for([&] { return simulator->received_commands() == expected; }, 10s);
  return simulator->received_commands();
}

void SessionTest::connect_armband() {
  click(window->pushButtonConnect);
  // The text has to be caught before waiting for the job, which empties it again about a second
  // later.
  ASSERT_TRUE(wait_for([this] { return window->labelConnectionStatus->text() == "Connected"; }))
      << "the armband did not connect";
  ASSERT_TRUE(wait_for_jobs());
}

void SessionTest::start_calibrated_session(sim::SimulatorOptions options) {
  // The pace replaces whatever the caller put in the options.
  options.frames_per_second = session_frames_per_second;
  start_simulator(options);
  open_window();
  connect_armband();
  // Connecting sends "0" and calibrating "5", hence the "05" awaited below.
  calibrate();
  // The simulator reads commands on its own thread: let it catch up before tests compare.
  ASSERT_EQ(commands_received("05"), "05");
  clear_console();
}

void SessionTest::calibrate() {
  click(window->pushButtonCalibrate);
  ASSERT_TRUE(wait_for_jobs());
  // The job also ends when calibration fails; the opened Record tab is what tells success.
  ASSERT_TRUE(window->tabRecord->isEnabled()) << "calibration did not complete";
}

void SessionTest::record(const std::vector<std::string>& gestures, const QString& seconds) {
  tick_only(gestures);
  set_recording_time(seconds);
  click(window->pushButtonStartRecording);
  // Only the end of the job is checked. A refused recording, such as one with a single gesture,
  // passes here too, so tests look at the console or recorded().
  ASSERT_TRUE(wait_for_jobs(60s)) << "the recording did not end";
}

std::vector<std::string> SessionTest::console_lines() const { return capture_->lines(); }

std::size_t SessionTest::console_count(const std::string& line) const {
  const std::vector<std::string> lines = console_lines();
  return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
}

std::optional<std::string> SessionTest::console_line_starting(const std::string& prefix) const {
  for (const std::string& line : console_lines()) {
    // Searching backwards from position 0 can match only at the start of the line.
    if (line.rfind(prefix, 0) == 0) return line;
  }
  return std::nullopt;
}

void SessionTest::clear_console() { capture_->clear(); }

std::vector<std::pair<std::string, std::size_t>> SessionTest::recorded() const {
  // The entries are copied under the lock, so the caller can compare them after it is released.
  std::lock_guard lock(window->session_mutex_);
  std::vector<std::pair<std::string, std::size_t>> entries;
  for (const auto& [name, rows] : window->data_struct.raw) entries.emplace_back(name, rows.size());
  return entries;
}

SampleRows SessionTest::rows_of(const std::string& gesture) const {
  std::lock_guard lock(window->session_mutex_);
  const SampleRows* rows = window->data_struct.raw.find(gesture);
  // A gesture without an entry gives empty rows, just like one recorded with none; recorded()
  // tells them apart.
  return rows != nullptr ? *rows : SampleRows{};
}

bool SessionTest::recording_first() const {
  std::lock_guard lock(window->session_mutex_);
  return window->RECORDING_FIRST;
}

}  // namespace vemora::testing
