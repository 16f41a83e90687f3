#include "signal_plot.h"

#include <QPaintEngine>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace vemora {
namespace {

constexpr const char* traces_layer_name = "traces";

// The image a raster painter writes into (a widget's backing store, or an image it was
// opened on), when the lines can be written into it directly.
QImage* raster_image_of(QPainter& painter) {
  QPaintEngine* engine = painter.paintEngine();
  if (engine == nullptr || engine->type() != QPaintEngine::Raster) return nullptr;
  QPaintDevice* device = engine->paintDevice();
  if (device == nullptr || device->devType() != QInternal::Image) return nullptr;
  auto* image = static_cast<QImage*>(device);
  return pixel_lines_can_draw_into(image->format()) ? image : nullptr;
}

// The line's runs of finite points, each as one polyline: a point that is not a number
// leaves a gap, as it does when the lines are written directly.
void stroke_finite_runs(QPainter& painter, const PixelPolyline& line) {
  const auto finite = [](const QPointF& p) { return std::isfinite(p.x()) && std::isfinite(p.y()); };
  auto run = line.begin();
  while (run != line.end()) {
    run = std::find_if(run, line.end(), finite);
    const auto end = std::find_if_not(run, line.end(), finite);
    if (end - run >= 2) painter.drawPolyline(&*run, static_cast<int>(end - run));
    run = end;
  }
}

}  // namespace

SignalPlot::SignalPlot(QWidget* parent) : QCustomPlot(parent) {
  addLayer(traces_layer_name, layer("overlay"), limAbove);
  traces_layer_ = layer(traces_layer_name);
  traces_layer_->setVisible(false);
  // Every pixel is painted from the opaque picture: Qt need not fill the background
  // under it first (a full-size fill on every redraw).
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Any replot may change what lies under the traces, or where they go. The picture is
  // marked stale as the replot begins, not after it: QCustomPlot repaints the widget
  // inside replot (it asks for an immediate refresh by default), and that paint must
  // already make the new picture. Marked only afterwards, it showed the old one, and the
  // next redraw, of the traces alone, left the title, the axis numbers and the legend
  // as they were before the replot.
  connect(this, &QCustomPlot::beforeReplot, this, [this] { picture_stale_ = true; });
}

QCPGraph* SignalPlot::add_trace(const QColor& colour) {
  QCPGraph* trace = addGraph();  // owned by the plot
  trace->setPen(QPen(colour));
  trace->setLayer(traces_layer_);
  traces_.push_back(trace);
  return trace;
}

void SignalPlot::repaint_traces() { update(axisRect()->rect()); }

void SignalPlot::paintEvent(QPaintEvent* /*event: the painter is clipped to its region*/) {
  if (picture_stale_) make_picture();
  QPainter painter(this);
  if (!painter.isActive()) return;
  painter.drawImage(QPoint(0, 0), picture_);
  draw_traces(painter);
}

// Into the painter's own image where it has one: inside the region being painted and
// the plot area. Elsewhere (printing, a pixmap) QPainter strokes the same lines.
void SignalPlot::draw_traces(QPainter& painter) const {
  const QTransform to_device = painter.deviceTransform();
  QImage* target = raster_image_of(painter);
  const QRect plot_area = to_device.mapRect(QRectF(axisRect()->rect())).toAlignedRect();
  QRegion region = painter.paintEngine()->systemClip();
  region = region.isEmpty() ? QRegion(plot_area) : region & plot_area;
  for (const QCPGraph* trace : traces_) {
    if (!trace->visible()) continue;
    const PixelPolyline line = pixels_of(*trace, to_device);
    if (target != nullptr) {
      for (const QRect& clip : region)
        draw_pixel_line(*target, line, trace->pen().color().rgb(), clip);
    } else {
      painter.save();
      painter.resetTransform();  // `line` is in device pixels already
      painter.setClipRegion(region);
      painter.setPen(QPen(trace->pen().color(), 0));
      painter.setRenderHint(QPainter::Antialiasing, false);
      stroke_finite_runs(painter, line);
      painter.restore();
    }
  }
}

// The rest of the plot as QCustomPlot paints it on the widget (its background, then its
// layer buffers), into an image without transparency, which is copied rather than
// blended.
void SignalPlot::make_picture() {
  const double ratio = bufferDevicePixelRatio();
  picture_ = QImage(viewport().size() * ratio, QImage::Format_RGB32);
  picture_.setDevicePixelRatio(ratio);
  picture_.fill(palette().color(backgroundRole()));
  QCPPainter painter(&picture_);
  if (mBackgroundBrush.style() != Qt::NoBrush) painter.fillRect(mViewport, mBackgroundBrush);
  drawBackground(&painter);
  for (const QSharedPointer<QCPAbstractPaintBuffer>& buffer : mPaintBuffers) buffer->draw(&painter);
  picture_stale_ = false;
}

// The axes are linear, so a trace's point goes to the widget by one scale and offset a
// side; with the painter's own (a translation and, on a high-density screen, a scale)
// that is still one multiply-add a coordinate.
PixelPolyline SignalPlot::pixels_of(const QCPGraph& trace, const QTransform& to_device) const {
  const QCPAxis* keys = trace.keyAxis();
  const QCPAxis* values = trace.valueAxis();
  const bool affine = to_device.type() <= QTransform::TxScale &&
                      keys->scaleType() == QCPAxis::stLinear &&
                      values->scaleType() == QCPAxis::stLinear;
  const double key_origin = keys->coordToPixel(0.0);
  const double key_scale = keys->coordToPixel(1.0) - key_origin;
  const double value_origin = values->coordToPixel(0.0);
  const double value_scale = values->coordToPixel(1.0) - value_origin;
  const double x_scale = to_device.m11() * key_scale;
  const double x_offset = to_device.m11() * key_origin + to_device.dx();
  const double y_scale = to_device.m22() * value_scale;
  const double y_offset = to_device.m22() * value_origin + to_device.dy();
  PixelPolyline line;
  line.reserve(static_cast<std::size_t>(trace.data()->size()));
  for (const QCPGraphData& point : *trace.data()) {
    if (affine) {
      line.emplace_back(x_offset + x_scale * point.key, y_offset + y_scale * point.value);
    } else {
      line.push_back(
          to_device.map(QPointF(keys->coordToPixel(point.key), values->coordToPixel(point.value))));
    }
  }
  return line;
}

}  // namespace vemora
