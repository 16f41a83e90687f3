// One-pixel lines written straight into an image: the pixels a line sets, its clip, its
// gaps, and the image formats it writes.
#include "pixel_lines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace vemora {
namespace {

// qRgb sets alpha to 255, which is also what pixel() reports for an RGB32 image, so whole colour
// words can be compared.
const QRgb background = qRgb(25, 35, 45);
const QRgb ink = qRgb(255, 165, 0);

QImage blank(int width = 40, int height = 30) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(background);
  return image;
}

// Scans row by row from the top, left to right within a row, so the result does not depend on the
// direction in which a line was drawn.
std::vector<QPoint> inked(const QImage& image) {
  std::vector<QPoint> pixels;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (image.pixel(x, y) == ink) pixels.emplace_back(x, y);
    }
  }
  return pixels;
}

TEST(PixelLines, ALineSetsOnePixelPerStepAlongItsLongerSideFromEndToEnd) {
  struct Case {
    const char* what;
    PixelPolyline line;
    std::size_t pixels;
    // The upward line from (7, 20) to (7, 3) therefore has (7, 3) as its first pixel.
    QPoint first, last;  // in row order
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // A segment sets its longer side plus one pixels: the steep line spans 2 columns and 20 rows,
  // which makes 21. Around the gap, x 1 to 5 and 8 to 12 give 5 + 5 = 10. The image is 40 wide, so
  // a line crossing it fully sets x 0 to 39, however far away its ends lie.
  const std::vector<Case> cases = {
      {"horizontal", {{2, 5}, {12, 5}}, 11, {2, 5}, {12, 5}},
      {"vertical, drawn upwards", {{7, 20}, {7, 3}}, 18, {7, 3}, {7, 20}},
      {"diagonal", {{0, 0}, {9, 9}}, 10, {0, 0}, {9, 9}},
      {"steep", {{3, 2}, {5, 22}}, 21, {3, 2}, {5, 22}},
      {"ends between pixels round to the nearest", {{1.4, 1.6}, {4.6, 1.6}}, 5, {1, 2}, {5, 2}},
      {"a single point draws one pixel", {{6, 6}, {6, 6}}, 1, {6, 6}, {6, 6}},
      {"a point that is not a number leaves a gap",
       {{1, 1}, {5, 1}, {nan, 4}, {8, 8}, {12, 8}},
       10,
       {1, 1},
       {12, 8}},
      {"off the clip on all sides: only the part inside",
       {{-50, 10}, {500, 10}},
       40,
       {0, 10},
       {39, 10}},
      {"far beyond any pixel: clipped, not walked",
       {{-1e12, 15}, {1e12, 15}},
       40,
       {0, 15},
       {39, 15}},
      {"wholly outside", {{-5, -5}, {-1, -20}}, 0, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QImage image = blank();
    draw_pixel_line(image, c.line, ink, image.rect());
    const std::vector<QPoint> pixels = inked(image);
    ASSERT_EQ(pixels.size(), c.pixels);
    // The wholly outside case has no pixels, and front() and back() need at least one.
    if (pixels.empty()) continue;
    EXPECT_EQ(pixels.front(), c.first);
    EXPECT_EQ(pixels.back(), c.last);
  }
}

TEST(PixelLines, NothingIsWrittenOutsideTheClip) {
  QImage image = blank();
  // Covers x 10 to 24 and y 5 to 14, well inside the 40 by 30 image, so a pixel beyond the clip
  // would still land in the image and be seen.
  const QRect clip(10, 5, 15, 10);
  // Both diagonals and the vertical at x = 20 cross the clip, while the run along y = 29 passes
  // below it.
  draw_pixel_line(image, {{0, 0}, {39, 29}, {0, 29}, {39, 0}, {20, -100}, {20, 100}}, ink, clip);
  const std::vector<QPoint> pixels = inked(image);
  // Without this, a function that drew nothing would pass the loop below.
  ASSERT_FALSE(pixels.empty());
  for (const QPoint& pixel : pixels) {
    EXPECT_TRUE(clip.contains(pixel)) << pixel.x() << "," << pixel.y();
  }
}

// The 32-bit formats take the opaque colour word as it is; any other format is left
// alone (the caller strokes through QPainter instead).
TEST(PixelLines, WritesTheOpaqueColourIntoThirtyTwoBitFormatsOnly) {
  struct Case {
    QImage::Format format;
    bool drawn;
  };
  const std::vector<Case> cases = {{QImage::Format_RGB32, true},
                                   {QImage::Format_ARGB32, true},
                                   {QImage::Format_ARGB32_Premultiplied, true},
                                   {QImage::Format_RGB16, false},
                                   {QImage::Format_RGB888, false},
                                   {QImage::Format_Indexed8, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    // The query and the drawing are checked against the same flag, since a caller relies on the
    // two agreeing.
    EXPECT_EQ(pixel_lines_can_draw_into(c.format), c.drawn);
    QImage image(20, 20, c.format);
    image.fill(Qt::black);
    // copy() takes its own pixels, so later writes to the image cannot reach the picture compared
    // with.
    const QImage before = image.copy();
    // The colour comes with alpha 0. Stored unchanged in an ARGB32 image, it would read back with
    // alpha 0 and differ from the opaque qRgb value expected at (10, 10), which lies on the
    // diagonal.
    draw_pixel_line(image, {{0, 0}, {19, 19}}, qRgba(255, 165, 0, 0), image.rect());
    if (c.drawn) {
      EXPECT_EQ(image.pixel(10, 10), qRgb(255, 165, 0)) << "opaque, whatever alpha it was given";
    } else {
      EXPECT_EQ(image, before);
    }
  }
}

}  // namespace
}  // namespace vemora
