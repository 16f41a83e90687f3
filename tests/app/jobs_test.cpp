// The window's job plumbing: jobs on the pool, widget changes and reads through the GUI
// thread, errors kept inside the job, and closing the window while jobs run.
#include <gtest/gtest.h>

#include <QPointer>
#include <QThread>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app_test_support.h"
#include "core/armband/serial_port.h"
#include "core/console.h"
#include "core/stdout_pipe.h"
#include "mainwindow.h"

namespace vemora {
namespace {

using namespace std::chrono_literals;

// Counts a job as ended however it leaves its body.
class EndCounter {
 public:
  explicit EndCounter(std::atomic<int>& ended) : ended_(ended) {}
  ~EndCounter() { ++ended_; }
  EndCounter(const EndCounter&) = delete;
  EndCounter& operator=(const EndCounter&) = delete;

 private:
  std::atomic<int>& ended_;
};

class JobsTest : public testing::WorkingDirectoryTest {
 protected:
  void SetUp() override {
    WorkingDirectoryTest::SetUp();
    console::Capture quiet;  // the start-up line is not what these tests look at
    window = new MainWindow;
  }
  void TearDown() override {
    delete window.data();
    WorkingDirectoryTest::TearDown();
  }

  // Spins without running the event loop, so the GUI thread answers nothing meanwhile.
  static bool spin_until(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }

  QPointer<MainWindow> window;
};

TEST_F(JobsTest, ChangesPostedByAJobArriveOnTheGuiThreadInOrder) {
  std::vector<int> arrived;
  std::atomic<bool> all_on_gui_thread{true};
  QThread* gui_thread = QThread::currentThread();
  std::atomic<QThread*> job_thread{nullptr};

  MainWindow* target = window;
  window->start_job([&, target] {
    job_thread = QThread::currentThread();
    for (int i = 0; i < 200; ++i) {
      target->post_gui([&, i, target] {
        if (QThread::currentThread() != gui_thread) all_on_gui_thread = false;
        arrived.push_back(i);
        target->progressBarRecording->setValue(i % 101);
      });
    }
  });

  ASSERT_TRUE(testing::wait_until([&] { return arrived.size() == 200; }));
  EXPECT_NE(job_thread.load(), gui_thread);
  EXPECT_TRUE(all_on_gui_thread);
  for (int i = 0; i < 200; ++i) ASSERT_EQ(arrived[i], i);
  EXPECT_EQ(window->progressBarRecording->value(), 199 % 101);
}

TEST_F(JobsTest, AskGuiReadsWidgetStateOnTheGuiThreadAndBringsBackErrors) {
  MainWindow* target = window;
  std::atomic<bool> done{false};
  std::string text;
  std::string error;
  window->start_job([&, target] {
    text = target->ask_gui([target] { return target->recordingLineEdit->text().toStdString(); });
    target->ask_gui([target] { target->recordingLineEdit->setText("7"); });  // void reads too
    try {
      target->ask_gui([]() -> int { throw std::runtime_error("no such widget"); });
    } catch (const std::runtime_error& thrown) {
      error = thrown.what();
    }
    done = true;
  });

  ASSERT_TRUE(testing::wait_until([&] { return done.load(); }));
  EXPECT_EQ(text, "5");
  EXPECT_EQ(window->recordingLineEdit->text(), "7");
  EXPECT_EQ(error, "no such widget");
  // On the GUI thread itself it reads directly.
  EXPECT_EQ(window->ask_gui([&] { return window->recordingLineEdit->text(); }), "7");
}

TEST_F(JobsTest, NothingEscapesAJobAndEachFailureGivesOneLine) {
  struct Case {
    const char* name;
    std::function<void()> body;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"port error",
       [] { throw PortError("/dev/rfcomm0: read failed"); },
       {"Armband port error, the job stopped: /dev/rfcomm0: read failed"}},
      {"standard exception",
       [] { throw std::runtime_error("bad value"); },
       {"The job stopped on an error: bad value"}},
      {"anything else", [] { throw 42; }, {"The job stopped on an unknown error"}},
      {"cancelled", [] { throw JobCancelled(); }, {}},
      {"ordinary end", [] {}, {}},
  };
  for (const Case& job : cases) {
    SCOPED_TRACE(job.name);
    console::Capture capture;
    std::atomic<bool> finished{false};
    window->start_job(job.body);
    window->start_job([&] { finished = true; });
    ASSERT_TRUE(window->threadpool.waitForDone(5000));
    EXPECT_TRUE(finished);
    EXPECT_EQ(capture.lines(), job.lines);
  }
}

TEST_F(JobsTest, PauseReturnsAfterItsTimeWhileTheWindowStays) {
  MainWindow* target = window;
  std::atomic<bool> paused{false};
  window->start_job([&, target] {
    target->pause_job(20ms);
    target->check_not_closing();
    paused = true;
  });
  ASSERT_TRUE(window->threadpool.waitForDone(5000));
  EXPECT_TRUE(paused);
}

// The destructor must end every kind of long job before the members they use go: a
// pausing loop, a loop reading the GUI, a loop flooding the GUI with changes, a test
// loop on TEST_ONGOING, and a job still queued behind them.
TEST_F(JobsTest, ClosingTheWindowEndsRunningJobsCleanly) {
  window->threadpool.setMaxThreadCount(4);
  MainWindow* target = window;
  std::atomic<int> started{0};
  std::atomic<int> ended{0};
  std::atomic<bool> queued_job_ran{false};

  window->start_job([&, target] {
    EndCounter counter(ended);
    ++started;
    for (;;) target->pause_job(5ms);
  });
  window->start_job([&, target] {
    EndCounter counter(ended);
    ++started;
    for (;;) target->ask_gui([target] { return target->recordingLineEdit->text(); });
  });
  window->start_job([&, target] {
    EndCounter counter(ended);
    ++started;
    for (int i = 0;; ++i) {
      target->post_gui([target, i] { target->progressBarRecording->setValue(i % 101); });
      target->check_not_closing();
      std::this_thread::sleep_for(1ms);
    }
  });
  window->start_job([&, target] {
    EndCounter counter(ended);
    target->TEST_ONGOING = true;
    ++started;
    while (target->TEST_ONGOING) std::this_thread::sleep_for(2ms);
  });
  window->start_job([&] { queued_job_ran = true; });  // waits for a free thread

  ASSERT_TRUE(testing::wait_until([&] { return started == 4; }));
  testing::wait_until([] { return false; }, 50);  // let them all get going

  window->close();
  ASSERT_TRUE(testing::wait_until([&] { return window.isNull(); }));
  EXPECT_EQ(ended, 4);
  EXPECT_FALSE(queued_job_ran);
}

// A job waiting for a GUI read while the GUI thread is busy deleting the window: the read
// can never be answered, and the wait must end through the closing flag, not deadlock.
TEST_F(JobsTest, DeletingTheWindowEndsAJobWaitingForAnUnansweredRead) {
  MainWindow* target = window;
  std::atomic<bool> asking{false};
  std::atomic<bool> cancelled{false};
  window->start_job([&, target] {
    asking = true;
    try {
      target->ask_gui([target] { return target->recordingLineEdit->text(); });
    } catch (const JobCancelled&) {
      cancelled = true;
      throw;
    }
  });
  ASSERT_TRUE(spin_until([&] { return asking.load(); }));
  std::this_thread::sleep_for(20ms);

  delete window.data();

  EXPECT_TRUE(window.isNull());
  EXPECT_TRUE(cancelled);
}

}  // namespace
}  // namespace vemora

namespace vemora {
namespace {

// When a job has ended, every line it gave is already on standard output, whole and in
// its order, however many other threads were writing at the same time: the operator
// never reads a job's last line a batch after the job is over.
TEST_F(JobsTest, AJobsLinesAreOnStandardOutputWhenItEnds) {
  constexpr int jobs = 3;
  constexpr int per_job = 200;
  window->threadpool.setMaxThreadCount(jobs);
  std::string received;
  {
    testing::StdoutPipe pipe;
    pipe.start_reading();
    std::atomic<bool> jobs_done{false};
    std::thread chatter([&jobs_done] {
      // Paced, so that it never fills the console's queue (which would drop lines).
      for (int i = 0; !jobs_done; ++i) {
        console::print("chatter {}", i);
        std::this_thread::sleep_for(200us);
      }
    });
    for (int j = 0; j < jobs; ++j) {
      window->start_job([j] {
        for (int i = 0; i < per_job; ++i) console::print("job {} line {}", j, i);
      });
    }
    window->threadpool.waitForDone();
    // What is written from here on goes to the test's own output, not into `received`.
    pipe.restore();
    jobs_done = true;
    chatter.join();
    received = pipe.received();
  }
  std::vector<int> next(jobs, 0);
  int next_chatter = -1;
  std::istringstream in(received);
  for (std::string line; std::getline(in, line);) {
    // The console's own report on an earlier test's output may come first; a lost job
    // line shows in the counts below.
    if (line.starts_with("Console: ")) continue;
    int j = -1;
    int i = -1;
    if (std::sscanf(line.c_str(), "job %d line %d", &j, &i) == 2) {
      ASSERT_TRUE(j >= 0 && j < jobs) << line;
      EXPECT_EQ(i, next[j]++) << line;
    } else {
      ASSERT_EQ(std::sscanf(line.c_str(), "chatter %d", &i), 1) << line;
      EXPECT_GT(i, next_chatter) << line;
      next_chatter = i;
    }
  }
  for (int j = 0; j < jobs; ++j) EXPECT_EQ(next[j], per_job) << "job " << j;
}

}  // namespace
}  // namespace vemora
