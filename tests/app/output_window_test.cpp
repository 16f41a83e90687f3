// The output graph window: its plot set-up, the scrolling trace and the unit choice.
#include "output_window.h"

#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <algorithm>
#include <memory>

#include "app_test_support.h"

namespace vemora {
namespace {

class OutputWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window = std::make_unique<OutputWindow>();
    // The tests drive the trace themselves.
    window->timer.stop();
  }

  QString left_label() const { return window->canvas->yAxis->label(); }

  std::unique_ptr<OutputWindow> window;
};

void expect_trace_invariants(const OutputWindow& window, int ticks) {
  ASSERT_EQ(window.x.size(), 100u);
  ASSERT_EQ(window.y.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(window.x[i], ticks + i) << "x[" << i << "]";
  // The first 100 values lie in 0..500; every value added by a tick lies in 0..100.
  const int added = std::min(ticks, 100);
  for (int i = 0; i < 100; ++i) {
    const int highest = i >= 100 - added ? 100 : 500;
    EXPECT_GE(window.y[i], 0) << "y[" << i << "]";
    EXPECT_LE(window.y[i], highest) << "y[" << i << "]";
  }
  // The line holds the same 100 points, and the view shows all of them.
  auto data = window.data_line->data();
  ASSERT_EQ(data->size(), 100);
  int i = 0;
  for (auto point = data->constBegin(); point != data->constEnd(); ++point, ++i) {
    EXPECT_EQ(point->key, window.x[i]);
    EXPECT_EQ(point->value, window.y[i]);
  }
  const QCPRange keys = window.canvas->xAxis->range();
  EXPECT_LE(keys.lower, ticks);
  EXPECT_GE(keys.upper, ticks + 99);
  const auto [lowest, highest] = std::minmax_element(window.y.begin(), window.y.end());
  EXPECT_LE(window.canvas->yAxis->range().lower, *lowest);
  EXPECT_GE(window.canvas->yAxis->range().upper, *highest);
}

TEST_F(OutputWindowTest, StartsHiddenWithTheDarkPlotOrangeTitleAndVoltage) {
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(window->windowTitle(), "Output");
  EXPECT_EQ(window->canvas->axisRect()->backgroundBrush().color(), QColor(25, 35, 45));

  auto* title = qobject_cast<QCPTextElement*>(window->canvas->plotLayout()->element(0, 0));
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->text(), "Raw output");
  EXPECT_EQ(title->textColor(), QColor("#FFA500"));

  EXPECT_EQ(left_label(), "voltage");
  EXPECT_EQ(window->canvas->yAxis->labelColor(), QColor("#FFA500"));
  EXPECT_EQ(window->canvas->yAxis->labelFont().pixelSize(), 14);
  EXPECT_EQ(window->canvas->axisRect()->margins().left(), 44);
  EXPECT_FALSE(window->canvas->axisRect()->autoMargins().testFlag(QCP::msLeft));
  EXPECT_TRUE(window->canvas->xAxis->label().isEmpty());

  EXPECT_EQ(window->canvas->graphCount(), 1);
  EXPECT_EQ(window->data_line->pen().color(), QColor("#FFA500"));
  EXPECT_EQ(window->timer.interval(), 100);
  EXPECT_EQ(window->timer.parent(), nullptr);
  expect_trace_invariants(*window, 0);
}

TEST_F(OutputWindowTest, TimerRunsFromConstructionEvenWhileHidden) {
  OutputWindow running;
  EXPECT_TRUE(running.timer.isActive());
  EXPECT_TRUE(testing::wait_until([&] { return running.x.front() >= 2; }));
  EXPECT_FALSE(running.isVisible());
}

class TraceAfterTicks : public OutputWindowTest, public ::testing::WithParamInterface<int> {};

TEST_P(TraceAfterTicks, KeepsOneHundredConsecutivePointsInView) {
  const int ticks = GetParam();
  for (int i = 0; i < ticks; ++i) window->update_plot_data();
  expect_trace_invariants(*window, ticks);
}

INSTANTIATE_TEST_SUITE_P(Ticks, TraceAfterTicks, ::testing::Values(1, 37, 99, 100, 250));

TEST_F(OutputWindowTest, EachUnitButtonWritesItsLabelAndChangesNothingElse) {
  struct Choice {
    QRadioButton* button;
    const char* label;
  };
  const std::vector<Choice> choices = {
      {window->radioButtonGravity, "m/s^2"},
      {window->radioButtonAngularVelocity, "rad/s"},
      {window->radioButtonLinearAcceleration, "m/s^2"},
      {window->radioButtonEulerAngles, "deg"},
      {window->radioButtonEulerAngles, "deg"},  // the checked one again
      {window->radioButtonFSR, "voltage"},
  };
  const std::vector<int> x = window->x;
  const std::vector<int> y = window->y;
  for (const Choice& choice : choices) {
    SCOPED_TRACE(choice.label);
    choice.button->click();
    EXPECT_TRUE(choice.button->isChecked());
    EXPECT_EQ(left_label(), choice.label);
    EXPECT_EQ(window->canvas->yAxis->labelColor(), QColor("#FFA500"));
    EXPECT_EQ(window->canvas->yAxis->labelFont().pixelSize(), 14);
  }
  EXPECT_EQ(window->x, x);
  EXPECT_EQ(window->y, y);
  EXPECT_EQ(window->data_line->pen().color(), QColor("#FFA500"));
}

TEST_F(OutputWindowTest, CloseHidesAndReopeningKeepsTheUnitAndTheAdvancedTrace) {
  window->show();
  window->radioButtonGravity->click();
  window->pushButtonClose->click();
  EXPECT_FALSE(window->isVisible());

  for (int i = 0; i < 5; ++i) window->update_plot_data();
  window->show();
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(window->radioButtonGravity->isChecked());
  EXPECT_EQ(left_label(), "m/s^2");
  expect_trace_invariants(*window, 5);
  EXPECT_EQ(window->size(), QSize(1093, 603));
}

}  // namespace
}  // namespace vemora
