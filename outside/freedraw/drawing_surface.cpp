/*
 * Keeps the strokes in an RGB32 image that the mouse handlers draw into and paintEvent copies to
 * the widget. A left press starts and counts a stroke, moves add segments from the last point, and
 * release ends it. Each segment repaints only the box around it.
 */
#include "drawing_surface.h"

#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>

namespace outside {
namespace {

constexpr double kPenWidth = 3.0;

}  // namespace

DrawingSurface::DrawingSurface(QWidget* parent) : QWidget(parent) {
  // paintEvent covers every exposed pixel from the image, so Qt need not clear the background
  // first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setCursor(Qt::CrossCursor);
  setMinimumSize(100, 100);
}

void DrawingSurface::clear() {
  drawing_.fill(paper());
  strokes_ = 0;
  update();
}

void DrawingSurface::resizeEvent(QResizeEvent* event) {
  // expandedTo takes the larger width and height separately: an 800x600 image and a 1024x500
  // resize give 1024x600.
  const QSize wanted = event->size().expandedTo(drawing_.size());
  if (wanted == drawing_.size()) return;
  // Grows only: shrinking and growing the window again keeps the drawing.
  QImage larger(wanted, QImage::Format_RGB32);
  larger.fill(paper());
  QPainter painter(&larger);
  painter.drawImage(0, 0, drawing_);
  drawing_ = std::move(larger);
}

void DrawingSurface::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.drawImage(event->rect(), drawing_, event->rect());
}

void DrawingSurface::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  drawing_stroke_ = true;
  ++strokes_;
  last_ = event->position();
  draw_to(last_);  // a touch without a move still leaves a dot
}

void DrawingSurface::mouseMoveEvent(QMouseEvent* event) {
  if (drawing_stroke_ && (event->buttons() & Qt::LeftButton)) draw_to(event->position());
}

void DrawingSurface::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !drawing_stroke_) return;
  draw_to(event->position());
  drawing_stroke_ = false;
}

void DrawingSurface::draw_to(QPointF point) {
  QPainter painter(&drawing_);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(ink(), kPenWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.drawLine(last_, point);
  // The margin covers the round caps and antialiasing; a segment (10,10)-(20,10) repaints
  // (5,5)-(25,15).
  const double margin = kPenWidth + 2;
  update(QRectF(last_, point).normalized().adjusted(-margin, -margin, margin, margin).toAlignedRect());
  last_ = point;
}

}  // namespace outside
