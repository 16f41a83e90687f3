#pragma once
// One-pixel lines written straight into a 32-bit image.
//
// The live graph draws its traces ten times a second, a few thousand short segments.
// Stroked through QPainter, each segment costs the stroker's set-up, clipping in fixed
// point and a span flush whenever the line turns back up: more than the pixels
// themselves. Written here, a segment costs a few comparisons and its pixels.
#include <QImage>
#include <QPointF>
#include <QRect>
#include <vector>

namespace vemora {

// Points in the image's pixels; a point that is not finite breaks the line (a gap).
using PixelPolyline = std::vector<QPointF>;

// Whether draw_pixel_line can write into images of this format (the 32-bit ones where an
// opaque colour is the same word: RGB32, ARGB32, ARGB32 premultiplied).
bool pixel_lines_can_draw_into(QImage::Format format);

// Draws `line` in opaque `colour` into `image`, inside `clip`; nothing for an image of
// another format. Segment ends are rounded to the nearest pixel, and the pixels between
// them are the Bresenham line's.
void draw_pixel_line(QImage& image, const PixelPolyline& line, QRgb colour, const QRect& clip);

}  // namespace vemora
