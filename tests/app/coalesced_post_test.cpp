// Widget values a job changes at the armband's pace reach the GUI thread at the screen's
// pace, the last value winning, and nothing kept back is lost.
#include "coalesced_post.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <vector>

namespace vemora {
namespace {

using namespace std::chrono_literals;

constexpr int flush_step = -1;  // in a step's value: call flush() instead of set()

struct Step {
  int at_ms;
  int value;
};

struct Case {
  const char* what;
  std::vector<Step> steps;
  std::vector<int> shown;  // the values applied on the GUI thread, in order
};

TEST(CoalescedPost, HandsOnAtMostOneValuePerGapAndTheLastValueWins) {
  const Case cases[] = {
      {"the first value goes at once", {{0, 7}}, {7}},
      {"values within the gap are kept back, the last one flushed",
       {{0, 1}, {5, 2}, {10, 3}, {20, flush_step}},
       {1, 3}},
      {"the first change after the gap hands on the newest value",
       {{0, 1}, {10, 2}, {20, 3}, {40, 4}},
       {1, 4}},
      {"a frame per 8 ms for 100 ms gives one value per gap",
       {{0, 0},
        {8, 1},
        {16, 2},
        {25, 3},
        {33, 4},
        {41, 5},
        {50, 6},
        {58, 7},
        {66, 8},
        {75, 9},
        {83, 10},
        {91, 11},
        {100, 12},
        {100, flush_step}},
       {0, 4, 8, 12}},
      {"an unchanged value is not handed on again", {{0, 5}, {40, 5}, {80, 5}}, {5}},
      {"a flush with nothing kept back hands on nothing", {{0, 5}, {1, flush_step}}, {5}},
      {"a value kept back and then set back to the one shown is not handed on",
       {{0, 5}, {5, 6}, {10, 5}, {12, flush_step}, {40, 5}},
       {5}},
      {"a value set back after the gap hands on nothing, the next change goes at once",
       {{0, 5}, {5, 6}, {40, 5}, {41, 7}, {80, flush_step}},
       {5, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::function<void()>> posted;
    std::vector<int> shown;
    std::chrono::steady_clock::time_point now{};
    CoalescedPost<int> post([&posted](std::function<void()> change) { posted.push_back(change); },
                            [&shown](int value) { shown.push_back(value); }, 33ms,
                            [&now] { return now; });
    for (const Step& step : c.steps) {
      now = std::chrono::steady_clock::time_point{} + std::chrono::milliseconds(step.at_ms);
      if (step.value == flush_step) {
        post.flush();
      } else {
        post.set(step.value);
      }
    }
    for (const auto& change : posted) change();  // the GUI thread, in posting order
    EXPECT_EQ(shown, c.shown);
  }
}

}  // namespace
}  // namespace vemora
