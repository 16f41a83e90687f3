/*
 * Draws a polyline segment by segment: a segment with both ends in the drawable area goes straight
 * to draw_segment, another is first cut by clip_segment or skipped. draw_segment writes through a
 * raw pointer with no bounds check, so its ends must already lie inside the image.
 */
#include "pixel_lines.h"

#include <cmath>
#include <cstdlib>

namespace vemora {
namespace {

// Cuts the segment a-b to the pixel centres of `clip` (Liang-Barsky). False when no part
// of it lies inside.
bool clip_segment(QPointF& a, QPointF& b, const QRect& clip) {
  const double dx = b.x() - a.x();
  const double dy = b.y() - a.y();
  double enter = 0.0;
  double leave = 1.0;
  // Narrows the kept part [enter, leave] of the segment by one edge; negative p means the segment
  // heads inwards across it, positive outwards, zero parallel. With x from -5 to 15 and a clip of
  // 0 to 9, the left edge gives enter = 5/20 = 0.25 and the right leave = 14/20 = 0.7, so x runs
  // from 0 to 9.
  const auto limit = [&](double p, double q) {
    if (p == 0.0) return q >= 0.0;
    const double r = q / p;
    if (p < 0.0) {
      if (r > leave) return false;
      if (r > enter) enter = r;
    } else {
      if (r < enter) return false;
      if (r < leave) leave = r;
    }
    return true;
  };
  if (!limit(-dx, a.x() - clip.left()) || !limit(dx, clip.right() - a.x()) ||
      !limit(-dy, a.y() - clip.top()) || !limit(dy, clip.bottom() - a.y())) {
    return false;
  }
  const QPointF start = a;
  a = start + enter * QPointF(dx, dy);
  b = start + leave * QPointF(dx, dy);
  return true;
}

bool inside(const QPointF& point, const QRect& clip) {
  return point.x() >= clip.left() && point.x() <= clip.right() && point.y() >= clip.top() &&
         point.y() <= clip.bottom();
}

// The nearest pixel of a coordinate inside the clip (so not negative): halves round up.
int nearest(double coordinate) { return static_cast<int>(coordinate + 0.5); }

// Bresenham from a to b, both inside the image.
void draw_segment(QRgb* pixels, std::ptrdiff_t stride, QPointF a, QPointF b, QRgb colour) {
  int x = nearest(a.x());
  int y = nearest(a.y());
  const int x_end = nearest(b.x());
  const int y_end = nearest(b.y());
  const int dx = std::abs(x_end - x);
  const int dy = -std::abs(y_end - y);
  const int step_x = x < x_end ? 1 : -1;
  const std::ptrdiff_t step_y = y < y_end ? stride : -stride;
  QRgb* pixel = pixels + y * stride + x;
  int error = dx + dy;
  // Both ends are drawn, so equal ends still give one pixel. From (0,0) to (3,1) the error starts
  // at 2 and four pixels follow: (0,0), (1,0), (2,1), (3,1).
  for (int left = std::max(dx, -dy); left >= 0; --left) {
    *pixel = colour;
    const int twice = 2 * error;
    if (twice >= dy) {
      error += dy;
      pixel += step_x;
    }
    if (twice <= dx) {
      error += dx;
      pixel += step_y;
    }
  }
}

bool finite(const QPointF& point) { return std::isfinite(point.x()) && std::isfinite(point.y()); }

}  // namespace

bool pixel_lines_can_draw_into(QImage::Format format) {
  return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
         format == QImage::Format_ARGB32_Premultiplied;
}

void draw_pixel_line(QImage& image, const PixelPolyline& line, QRgb colour, const QRect& clip) {
  if (!pixel_lines_can_draw_into(image.format())) return;
  const QRect area = clip & image.rect();
  if (area.isEmpty() || line.size() < 2) return;
  // bits() detaches an image that shares its data, so the pointer is fetched once, before any
  // drawing.
  QRgb* pixels = reinterpret_cast<QRgb*>(image.bits());
  const std::ptrdiff_t stride = image.bytesPerLine() / 4;
  const QRgb opaque = colour | 0xff000000u;
  for (std::size_t i = 1; i < line.size(); ++i) {
    QPointF a = line[i - 1];
    QPointF b = line[i];
    // Most segments lie wholly inside: those need no clipping.
    if (inside(a, area) && inside(b, area)) {
      draw_segment(pixels, stride, a, b, opaque);
    } else if (finite(a) && finite(b) && clip_segment(a, b, area)) {
      // Comparisons with NaN are false, so a point that is not finite fails inside() and has to be
      // stopped by finite() before the clipping arithmetic.
      draw_segment(pixels, stride, a, b, opaque);
    }
  }
}

}  // namespace vemora
