// The console against a real pipe as standard output: whole lines in order from many
// threads, a full pipe that never holds up a caller (the lines beyond the queue are
// dropped and counted), and a pipe whose reader went away.
#include "core/console.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/stdout_pipe.h"

namespace vemora {
namespace {

using namespace std::chrono_literals;
using testing::StdoutPipe;

// Long enough for any loaded machine; a flush that needs it has gone wrong anyway.
constexpr auto generous = 60s;

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string each; std::getline(in, each);) lines.push_back(each);
  return lines;
}

struct PipeRun {
  bool finished = false;  // what `finish` said
  std::string received;
};

// With standard output on a pipe, runs `write_lines(t)` on `threads` threads at once,
// then `finish` (a flush, or a wait for a last line), and takes what reached the pipe.
PipeRun lines_from_threads(int threads, const std::function<void(int)>& write_lines,
                           const std::function<bool(StdoutPipe&)>& finish) {
  PipeRun run;
  StdoutPipe pipe;
  pipe.start_reading();
  std::vector<std::thread> writers;
  for (int t = 0; t < threads; ++t) writers.emplace_back(write_lines, t);
  for (auto& writer : writers) writer.join();
  run.finished = finish(pipe);
  pipe.restore();
  run.received = pipe.received();
  return run;
}

TEST(Console, LinesFromManyThreadsArriveWholeAndInEachThreadsOrder) {
  constexpr int threads = 4;
  constexpr int per_thread = 300;
  const PipeRun run = lines_from_threads(
      threads,
      [](int t) {
        for (int i = 0; i < per_thread; ++i) console::print("thread {} line {} {}", t, i, "....");
      },
      [](StdoutPipe&) { return console::flush(generous); });
  ASSERT_TRUE(run.finished);
  const std::vector<std::string> lines = split_lines(run.received);
  ASSERT_EQ(lines.size(), std::size_t{threads * per_thread});
  std::vector<int> next(threads, 0);
  for (const std::string& line : lines) {
    int t = -1;
    int i = -1;
    char tail[8] = {};
    ASSERT_EQ(std::sscanf(line.c_str(), "thread %d line %d %7s", &t, &i, tail), 3) << line;
    ASSERT_TRUE(t >= 0 && t < threads) << line;
    EXPECT_EQ(i, next[t]++) << line;
    EXPECT_STREQ(tail, "....") << line;
  }
}

// Nobody calls flush: the first line into an empty queue must wake the writer, and lines
// queued while it gathers a batch or writes one must go out with the next batch, without
// waking it again. A lost hand-over would leave lines in the queue until the wait gives
// up.
TEST(Console, EveryLineReachesTheOutputWithoutAFlush) {
  constexpr int pings = 10;
  constexpr int threads = 4;
  constexpr int per_thread = 300;
  bool each_ping_arrived = true;
  bool burst_arrived = false;
  std::string received;
  {
    StdoutPipe pipe;
    pipe.start_reading();
    // One line at a time, each into an empty queue with the writer asleep.
    for (int i = 0; i < pings; ++i) {
      console::print("ping {}", i);
      each_ping_arrived =
          pipe.wait_for_ending(fmt::format("ping {}\n", i), generous) && each_ping_arrived;
    }
    // Bursts from several threads while the writer gathers and writes.
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t) {
      writers.emplace_back([t] {
        for (int i = 0; i < per_thread; ++i) console::print("thread {} line {}", t, i);
      });
    }
    for (auto& writer : writers) writer.join();
    console::line("end");
    burst_arrived = pipe.wait_for_ending("end\n", generous);
    pipe.restore();
    received = pipe.received();
  }
  EXPECT_TRUE(each_ping_arrived);
  ASSERT_TRUE(burst_arrived);
  const std::vector<std::string> lines = split_lines(received);
  ASSERT_EQ(lines.size(), std::size_t{pings + threads * per_thread + 1});
  for (int i = 0; i < pings; ++i) EXPECT_EQ(lines[i], fmt::format("ping {}", i));
  std::vector<int> next(threads, 0);
  for (std::size_t n = pings; n + 1 < lines.size(); ++n) {
    int t = -1;
    int i = -1;
    ASSERT_EQ(std::sscanf(lines[n].c_str(), "thread %d line %d", &t, &i), 2) << lines[n];
    ASSERT_TRUE(t >= 0 && t < threads) << lines[n];
    EXPECT_EQ(i, next[t]++) << lines[n];
  }
  EXPECT_EQ(lines.back(), "end");
}

// A stream at a frame's pace, as a recording prints: the lines that find a batch ripe
// wake the writer to write it, the rest wake nobody, and the stream's last lines go out
// on the writer's own time once it stops. A wake-up lost between a caller and the writer
// (a nudge given while it writes, or while it has just woken from an empty queue) would
// leave lines behind until the wait gives up.
TEST(Console, AStreamAtAFramesPaceArrivesWholeWithoutAFlush) {
  constexpr int threads = 2;
  constexpr int per_thread = 120;
  const PipeRun run = lines_from_threads(
      threads,
      [](int t) {
        for (int i = 0; i < per_thread; ++i) {
          console::print("stream {} frame {}", t, i);
          console::print("stream {} frame {} length", t, i);
          std::this_thread::sleep_for(std::chrono::microseconds(8333 / (t + 1)));
        }
      },
      [](StdoutPipe& pipe) {
        console::line("stream end");
        return pipe.wait_for_ending("stream end\n", generous);
      });
  ASSERT_TRUE(run.finished);
  const std::vector<std::string> lines = split_lines(run.received);
  ASSERT_EQ(lines.size(), std::size_t{threads * per_thread * 2 + 1});
  std::vector<int> next(threads, 0);  // each thread's lines, counted: two a frame
  for (std::size_t n = 0; n + 1 < lines.size(); ++n) {
    int t = -1;
    int i = -1;
    char tail[8] = {};
    const int fields = std::sscanf(lines[n].c_str(), "stream %d frame %d %7s", &t, &i, tail);
    ASSERT_TRUE(fields == 2 || fields == 3) << lines[n];
    ASSERT_TRUE(t >= 0 && t < threads) << lines[n];
    EXPECT_EQ(2 * i + (fields - 2), next[t]++) << lines[n];
  }
  EXPECT_EQ(lines.back(), "stream end");
}

// The writer is stuck on a full pipe: every caller returns, the lines beyond the queue
// are dropped, and once the pipe is read again the lines that were queued come out in
// order, followed by one line that counts the dropped ones.
TEST(Console, AFullOutputDropsWhatTheQueueCannotHoldAndSaysHowMany) {
  constexpr std::size_t flood = 3000;  // three times the queue in 1000-byte lines
  const std::string padding(990, 'x');
  bool flushed = false;
  bool flushed_while_blocked = true;
  std::string received;
  {
    StdoutPipe pipe;
    pipe.fill();
    for (std::size_t i = 0; i < flood; ++i) console::print("{:06} {}", i, padding);
    // Nothing reads the pipe: the lines cannot all be out, and flush gives up.
    flushed_while_blocked = console::flush(20ms);
    pipe.start_reading();
    flushed = console::flush(generous);
    console::line("after");
    flushed = console::flush(generous) && flushed;
    pipe.restore();
    received = pipe.received();
  }
  EXPECT_FALSE(flushed_while_blocked);
  ASSERT_TRUE(flushed);
  std::vector<std::string> lines = split_lines(received);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "after");
  lines.pop_back();
  // Each notice stands where its lines were dropped: the next line kept follows the gap.
  std::size_t next = 0;
  std::size_t kept = 0;
  std::size_t notices = 0;
  for (const std::string& line : lines) {
    std::size_t dropped = 0;
    if (std::sscanf(line.c_str(), "Console: %zu lines dropped while standard output was blocked.",
                    &dropped) == 1) {
      next += dropped;
      ++notices;
    } else {
      ASSERT_EQ(line, fmt::format("{:06} {}", next, padding)) << "kept line " << kept;
      ++next;
      ++kept;
    }
  }
  EXPECT_EQ(next, flood) << "every line was either written or counted";
  EXPECT_GE(notices, 1u);
  EXPECT_LE(kept * padding.size(), 2 * console::max_queued_bytes) << "the queue is bounded";
}

// The reader went away: the lines are lost but nobody dies or waits, and when the output
// works again one line says how many could not be written.
TEST(Console, AClosedOutputLosesItsLinesAndSaysSoOnceOutputWorksAgain) {
  bool flushed_closed = false;
  {
    StdoutPipe closed;
    closed.close_reader();
    for (int i = 0; i < 3; ++i) console::print("lost {}", i);
    flushed_closed = console::flush(generous);
  }
  std::string received;
  bool flushed_open = false;
  {
    StdoutPipe open;
    open.start_reading();
    console::line("back");
    flushed_open = console::flush(generous);
    open.restore();
    received = open.received();
  }
  EXPECT_TRUE(flushed_closed) << "a line the output refuses is settled, not waited for";
  ASSERT_TRUE(flushed_open);
  EXPECT_EQ(received, "Console: 3 lines could not be written to standard output.\nback\n");
}

TEST(Console, ACaptureTakesEveryLineAtOnceAndInOrder) {
  console::Capture capture;
  console::line("one");
  console::print("{} {}", "two", 2);
  std::thread([] { console::line("three"); }).join();
  EXPECT_EQ(capture.lines(), (std::vector<std::string>{"one", "two 2", "three"}));
  EXPECT_EQ(capture.text(), "one\ntwo 2\nthree\n");
  capture.clear();
  EXPECT_TRUE(capture.lines().empty());
}

}  // namespace
}  // namespace vemora
