// The output graph window: the plot set-up, the traces of the chosen channel group fed
// from the signal feed, the scrolling ten seconds, and a redraw timer that runs only
// while the window shows.
#include "output_window.h"

#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <QCoreApplication>
#include <QImage>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app_test_support.h"
#include "core/armband/columns.h"

namespace vemora {
namespace {

// A frame of 20 rows at time `t` whose column c holds 100 * c + `value`; the tests push
// it at the same time on the feed's clock.
SampleRows hundreds_frame(double t, double value) {
  SampleRows rows(20);
  for (SampleRow& row : rows) {
    for (std::size_t c = 0; c < column_count; ++c) row[c] = 100.0 * static_cast<double>(c) + value;
    row[t_column] = t;
  }
  return rows;
}

class OutputWindowTest : public ::testing::Test {
 protected:
  // `seconds` of stream at 40 frames a second (each frame a point of its own), starting
  // at t0; value i for the i-th frame.
  void stream(double seconds, double t0 = 1.7e9) {
    const int frames = static_cast<int>(seconds * 40);
    for (int i = 0; i < frames; ++i) feed->push(hundreds_frame(t0 + 0.025 * i, i), t0 + 0.025 * i);
  }

  QString left_label() const { return window->canvas->yAxis->label(); }

  std::vector<std::string> visible_trace_names() const {
    std::vector<std::string> names;
    for (QCPGraph* trace : window->traces()) {
      if (trace->visible()) names.push_back(trace->name().toStdString());
    }
    return names;
  }

  std::shared_ptr<SignalFeed> feed = std::make_shared<SignalFeed>();
  std::unique_ptr<OutputWindow> window = std::make_unique<OutputWindow>(nullptr, feed);
};

TEST_F(OutputWindowTest, StartsHiddenWithTheDarkPlotNoStreamTitleAndVoltage) {
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(window->windowTitle(), "Output");
  EXPECT_EQ(window->canvas->axisRect()->backgroundBrush().color(), QColor(25, 35, 45));

  auto* title = qobject_cast<QCPTextElement*>(window->canvas->plotLayout()->element(0, 0));
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->text(), "Raw output (no stream)");
  EXPECT_EQ(title->textColor(), QColor("#FFA500"));

  EXPECT_EQ(left_label(), "voltage");
  EXPECT_EQ(window->canvas->yAxis->labelColor(), QColor("#FFA500"));
  EXPECT_EQ(window->canvas->yAxis->labelFont().pixelSize(), 14);
  EXPECT_EQ(window->canvas->axisRect()->margins().left(), 44);
  EXPECT_FALSE(window->canvas->axisRect()->autoMargins().testFlag(QCP::msLeft));
  EXPECT_TRUE(window->canvas->xAxis->label().isEmpty());
  EXPECT_TRUE(window->canvas->legend->visible());

  EXPECT_EQ(window->timer.interval(), 100);
  EXPECT_EQ(window->timer.parent(), nullptr);
  EXPECT_FALSE(window->timer.isActive()) << "a hidden graph is never redrawn";
  for (QCPGraph* trace : window->traces()) EXPECT_TRUE(trace->data()->isEmpty());
}

TEST_F(OutputWindowTest, TheRedrawTimerRunsFromShowToHide) {
  window->show();
  EXPECT_TRUE(window->timer.isActive());
  window->pushButtonClose->click();
  EXPECT_FALSE(window->isVisible());
  EXPECT_FALSE(window->timer.isActive());
  window->show();
  EXPECT_TRUE(window->timer.isActive());
  window->hide();
  EXPECT_FALSE(window->timer.isActive());
}

// Each group shows its own channels as traces, each its own colour, with their names in
// the legend, and the values of those columns; the unit goes on the left axis.
TEST_F(OutputWindowTest, TracesFollowTheChosenGroup) {
  stream(2.0);
  window->update_plot_data();
  struct Choice {
    QRadioButton* button;
    const char* unit;
    const ColumnList* columns;
  };
  const std::vector<Choice> choices = {
      {window->radioButtonGravity, "m/s^2", &header_gravity},
      {window->radioButtonAngularVelocity, "rad/s", &header_angular_velocity},
      {window->radioButtonLinearAcceleration, "m/s^2", &header_linear_acceleration},
      {window->radioButtonEulerAngles, "deg", &header_euler_angle},
      {window->radioButtonEulerAngles, "deg", &header_euler_angle},  // the checked one again
      {window->radioButtonFSR, "voltage", &header_fsr},
  };
  for (const Choice& choice : choices) {
    SCOPED_TRACE(choice.unit);
    choice.button->click();
    EXPECT_EQ(left_label(), choice.unit);
    EXPECT_EQ(visible_trace_names(), *choice.columns);
    EXPECT_EQ(window->canvas->legend->itemCount(), static_cast<int>(choice.columns->size()));
    std::vector<QColor> colours;
    for (std::size_t i = 0; i < choice.columns->size(); ++i) {
      QCPGraph* trace = window->traces()[i];
      EXPECT_TRUE(std::find(colours.begin(), colours.end(), trace->pen().color()) == colours.end());
      colours.push_back(trace->pen().color());
      // 80 frames: one point per frame, the frame's value of this column.
      ASSERT_EQ(trace->data()->size(), 79) << "the last frame's point is still open";
      const double column = static_cast<double>(*column_index((*choice.columns)[i]));
      EXPECT_DOUBLE_EQ(trace->data()->at(0)->value, 100.0 * column);
      EXPECT_DOUBLE_EQ(trace->data()->at(78)->value, 100.0 * column + 78.0);
    }
  }
}

// The time axis always spans ten seconds: a young stream fills it from the left edge,
// an older one scrolls through it with its newest point at the right edge, and points
// older than the span go. A stream that stops leaves the traces standing still.
TEST_F(OutputWindowTest, TheTenSecondSpanFillsFromTheLeftThenScrolls) {
  const QCPRange span(0.0, 10.0);
  QCPGraph* trace = window->traces()[0];
  stream(2.0);
  window->update_plot_data();
  EXPECT_EQ(window->canvas->xAxis->range(), span);
  EXPECT_DOUBLE_EQ(trace->data()->at(0)->key, 0.0) << "the stream starts at the left edge";
  EXPECT_NEAR(trace->data()->at(trace->data()->size() - 1)->key, 78 * 0.025, 1e-6);

  stream(23.0, 1.7e9 + 2.0);
  window->update_plot_data();
  EXPECT_EQ(window->canvas->xAxis->range(), span);
  EXPECT_NEAR(trace->data()->at(trace->data()->size() - 1)->key, 10.0, 1e-9);
  EXPECT_GE(trace->data()->at(0)->key, -0.025 - 1e-6);
  EXPECT_LE(trace->data()->size(), 402);
  // The value axis takes in the values in view (the last ten seconds of column 0).
  const double newest = trace->data()->at(trace->data()->size() - 1)->value;
  EXPECT_LE(window->canvas->yAxis->range().lower, newest - 398);
  EXPECT_GE(window->canvas->yAxis->range().upper, newest);

  const int points = trace->data()->size();
  window->update_plot_data();
  EXPECT_EQ(trace->data()->size(), points);
  EXPECT_NEAR(trace->data()->at(points - 1)->key, 10.0, 1e-9);
}

TEST_F(OutputWindowTest, TheTitleSaysWhetherAStreamRuns) {
  window->update_plot_data();
  EXPECT_EQ(window->title(), "Raw output (no stream)");
  stream(0.1);
  window->update_plot_data();
  EXPECT_EQ(window->title(), "Raw output");
}

TEST_F(OutputWindowTest, ReopeningKeepsTheGroupAndTakesWhatCameWhileHidden) {
  window->show();
  window->radioButtonGravity->click();
  window->pushButtonClose->click();

  stream(1.0);
  window->show();  // takes the feed's points at once
  EXPECT_TRUE(window->radioButtonGravity->isChecked());
  EXPECT_EQ(left_label(), "m/s^2");
  EXPECT_EQ(visible_trace_names(), header_gravity);
  EXPECT_EQ(window->traces()[0]->data()->size(), 39);
  EXPECT_EQ(window->size(), QSize(1093, 603));
}

// A shown graph fed a steady stream: after the first drawing, each redraw repaints the
// traces over the kept picture of the rest and never replots (axes, grid, legend and
// title stay drawn), and what it shows is what a full replot of the same data shows.
// Drawn into an image (the lines written straight into it) and into a pixmap (stroked
// through QPainter), the traces are there in their colour.
TEST_F(OutputWindowTest, RedrawsRepaintOnlyTheTracesOverAPictureOfTheRest) {
  int replots = 0;
  QObject::connect(window->canvas, &QCustomPlot::afterReplot, [&] { ++replots; });
  window->show();
  // One frame per 0.025 s whose values wander within a fixed band of each column.
  double t = 1.7e9;
  // The title may change on its own (it judges the stream by the clock): a title
  // change replots, so those are counted apart.
  int title_changes = 0;
  const auto tick = [&](int frames) {
    for (int i = 0; i < frames; ++i, t += 0.025) {
      feed->push(hundreds_frame(t, 50.0 + 40.0 * std::sin(3.0 * t)), t);
    }
    const QString title = window->title();
    window->update_plot_data();
    if (window->title() != title) ++title_changes;
    QCoreApplication::processEvents();
  };
  feed->push(hundreds_frame(t, 0.0), t);
  feed->push(hundreds_frame(t + 0.025, 100.0), t + 0.025);
  t += 0.05;
  tick(4);  // the value axis is set by the band's edges
  const int replots_after_first = replots;
  ASSERT_GT(replots_after_first, 0);
  title_changes = 0;
  for (int i = 0; i < 20; ++i) tick(4);
  EXPECT_EQ(replots, replots_after_first + title_changes) << "the value axis stayed as it was";

  const auto rendered = [&] {
    QImage image(window->canvas->size(), QImage::Format_RGB32);
    window->canvas->render(&image);
    return image;
  };
  const QImage kept = rendered();
  window->canvas->replot(QCustomPlot::rpImmediateRefresh);
  const QImage replotted = rendered();
  EXPECT_EQ(kept, replotted);

  const auto shows = [](const QImage& image, const QColor& colour) {
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        if (image.pixelColor(x, y) == colour) return true;
      }
    }
    return false;
  };
  const QImage grabbed = window->canvas->grab().toImage();
  for (std::size_t i = 0; i < header_fsr.size(); ++i) {
    SCOPED_TRACE(header_fsr[i]);
    const QColor colour = window->traces()[i]->pen().color();
    EXPECT_TRUE(shows(replotted, colour));
    EXPECT_TRUE(shows(grabbed, colour));
  }
}

}  // namespace
}  // namespace vemora
