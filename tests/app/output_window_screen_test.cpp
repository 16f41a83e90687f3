// What the shown output graph puts on the screen during a stream: after a title change
// or a switch of channel group, the title, the axis, the legend and the traces on the
// screen are the new ones at once, not the picture from before; and two streams with
// idle time between them are drawn apart, not joined by a line across the gap.
#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <QCoreApplication>
#include <QImage>
#include <QScreen>
#include <cmath>
#include <memory>
#include <vector>

#include "app_test_support.h"
#include "core/armband/columns.h"
#include "output_window.h"

namespace vemora {
namespace {

// A frame of 20 rows whose column c holds 10 * c + `value`.
SampleRows tens_frame(double value) {
  SampleRows rows(20);
  for (SampleRow& row : rows) {
    for (std::size_t c = 0; c < column_count; ++c) row[c] = 10.0 * static_cast<double>(c) + value;
  }
  return rows;
}

class OutputWindowScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window->show();
    ASSERT_TRUE(testing::wait_until([&] { return window->isVisible(); }));
  }

  // `frames` frames, one every 0.025 s of the feed's clock from `t`; values wander.
  void push_frames(double& t, int frames) {
    for (int i = 0; i < frames; ++i, t += 0.025) {
      feed->push(tens_frame(3.0 + 2.0 * std::sin(4.0 * t)), t);
    }
  }

  // One redraw as the timer makes it, and the painting it asks for.
  void redraw() {
    window->update_plot_data();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }

  // The plot as the screen shows it (the window's pixels as last painted), and as the
  // widget paints it now.
  QImage on_screen() const {
    const QPoint corner = window->canvas->mapTo(window.get(), QPoint(0, 0));
    return window->screen()
        ->grabWindow(window->winId(), corner.x(), corner.y(), window->canvas->width(),
                     window->canvas->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
  }
  QImage painted_now() const {
    return window->canvas->grab().toImage().convertToFormat(QImage::Format_RGB32);
  }

  static bool shows(const QImage& image, const QColor& colour) {
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        if (image.pixelColor(x, y) == colour) return true;
      }
    }
    return false;
  }

  std::shared_ptr<SignalFeed> feed = std::make_shared<SignalFeed>();
  std::unique_ptr<OutputWindow> window = std::make_unique<OutputWindow>(nullptr, feed);
};

// The title turns to "Raw output" with the first rows of a stream: the screen must show
// it, with the value axis fitted to the stream, while the traces go on being redrawn.
TEST_F(OutputWindowScreenTest, TheScreenShowsTheTitleAndAxisOfTheRunningStream) {
  redraw();
  ASSERT_EQ(window->title(), "Raw output (no stream)");
  const QImage idle = on_screen();
  // Timed now, so that the feed judges the stream running.
  double t =
      std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  for (int tick = 0; tick < 4; ++tick) {
    push_frames(t, 4);
    redraw();
  }
  ASSERT_EQ(window->title(), "Raw output");
  const QImage streaming = on_screen();
  EXPECT_EQ(streaming, painted_now()) << "the screen shows the plot as it is now";
  const int title_height = window->canvas->axisRect()->top();
  EXPECT_NE(streaming.copy(0, 0, streaming.width(), title_height),
            idle.copy(0, 0, idle.width(), title_height))
      << "the title on the screen changed";
}

// A switch of channel group in the middle of a stream: at the next redraw the screen
// has the new group's unit, scale, legend and traces, and no colour of a trace the new
// group leaves unused.
TEST_F(OutputWindowScreenTest, AGroupSwitchDuringAStreamShowsOnlyTheNewGroup) {
  double t = 1000.0;
  push_frames(t, 80);
  redraw();
  redraw();
  const QCPRange fmg_scale = window->canvas->yAxis->range();

  window->radioButtonEulerAngles->click();
  push_frames(t, 4);
  redraw();

  EXPECT_EQ(window->canvas->yAxis->label(), "deg");
  const QCPRange euler_scale = window->canvas->yAxis->range();
  EXPECT_NE(euler_scale, fmg_scale);
  const double euler_low = 10.0 * static_cast<double>(*column_index(header_euler_angle.front()));
  EXPECT_LE(euler_scale.lower, euler_low) << "the scale takes in the Euler angles";
  ASSERT_EQ(window->canvas->legend->itemCount(), 3);
  for (std::size_t i = 0; i < OutputWindow::trace_count; ++i) {
    QCPGraph* trace = window->traces()[i];
    SCOPED_TRACE(i);
    if (i < header_euler_angle.size()) {
      EXPECT_TRUE(trace->visible());
      EXPECT_EQ(trace->name().toStdString(), header_euler_angle[i]);
      const double column = static_cast<double>(*column_index(header_euler_angle[i]));
      ASSERT_FALSE(trace->data()->isEmpty());
      EXPECT_NEAR(trace->data()->at(0)->value, 10.0 * column + 3.0, 2.0 + 1e-9);
    } else {
      EXPECT_FALSE(trace->visible());
      EXPECT_TRUE(trace->data()->isEmpty()) << "nothing of the FMG traces is left";
    }
  }

  const QImage screen = on_screen();
  EXPECT_EQ(screen, painted_now()) << "the screen shows the plot as it is now";
  for (std::size_t i = 0; i < OutputWindow::trace_count; ++i) {
    const QColor colour = window->traces()[i]->pen().color();
    EXPECT_EQ(shows(screen, colour), i < header_euler_angle.size()) << "trace " << i;
  }
}

// Two streams two seconds apart: each is drawn as its own line, with a break (a value
// that is not a number) between them and nowhere else; the axis fits the values alone.
TEST_F(OutputWindowScreenTest, IdleTimeBetweenStreamsBreaksTheTraces) {
  double t = 500.0;
  push_frames(t, 40);
  t += 2.0;
  push_frames(t, 40);
  redraw();

  const QCPGraph* trace = window->traces()[0];
  std::vector<double> break_keys;
  for (auto point = trace->data()->constBegin(); point != trace->data()->constEnd(); ++point) {
    if (std::isnan(point->value)) break_keys.push_back(point->key);
  }
  ASSERT_EQ(break_keys.size(), 1u);
  // The first stream ends near 0.975 s, the second starts near 3.0 s.
  EXPECT_GT(break_keys[0], 0.975);
  EXPECT_LT(break_keys[0], 3.0);
  EXPECT_TRUE(std::isfinite(window->canvas->yAxis->range().lower));

  // On the screen, no pixel of the first trace's colour lies in the gap's middle.
  const QImage screen = on_screen();
  const QColor colour = trace->pen().color();
  const int gap_x = static_cast<int>(window->canvas->xAxis->coordToPixel(2.0));
  bool crossed = false;
  for (int y = 0; y < screen.height(); ++y)
    crossed = crossed || screen.pixelColor(gap_x, y) == colour;
  EXPECT_FALSE(crossed) << "a line joins the two streams across the idle time";
  EXPECT_TRUE(shows(screen, colour));

  // Streams closer together than the feed's quiet time are one stream to the graph.
  t += 0.3;
  push_frames(t, 10);
  redraw();
  int breaks = 0;
  for (auto point = trace->data()->constBegin(); point != trace->data()->constEnd(); ++point) {
    breaks += std::isnan(point->value) ? 1 : 0;
  }
  EXPECT_EQ(breaks, 1) << "only the two-second gap breaks the traces";
}

}  // namespace
}  // namespace vemora
