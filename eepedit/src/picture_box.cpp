/*
 * Keeps every circle and text drawn as a list of marks in twips, and converts them to pixels with
 * the current screen scale each time it paints. cls() empties the list and resets the print
 * position. A left click released inside the widget calls on_click.
 */
#include "picture_box.h"

#include <QMouseEvent>
#include <QPainter>

#include <qtkit/twips.h>

namespace romsmith {

PictureBox::PictureBox(QWidget* parent, double width_twips, double height_twips)
    : QWidget(parent), width_twips_(width_twips), height_twips_(height_twips) {
  // Paints its own white background under the marks.
  setAutoFillBackground(true);
  QPalette colours = palette();
  colours.setColor(QPalette::Window, Qt::white);
  setPalette(colours);
}

void PictureBox::cls() {
  marks_.clear();
  current_ = {};
  update();
}

void PictureBox::circle(QPointF center, double radius, const QColor& color) {
  marks_.push_back({DrawnMark::Kind::circle, center, radius, color, {}});
  update();
}

void PictureBox::print(const QString& text) {
  // Text takes the position and colour current at the time it is printed. A later set_fore_color
  // does not recolour marks already drawn.
  marks_.push_back({DrawnMark::Kind::text, current_, 0, fore_color_, text});
  update();
}

void PictureBox::paintEvent(QPaintEvent*) {
  const qtkit::Twips twips = qtkit::Twips::of(*this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing, false);
  for (const DrawnMark& mark : marks_) {
    painter.setPen(mark.color);
    const QPointF at(twips.pxf(mark.at.x()), twips.pxf(mark.at.y()));
    if (mark.kind == DrawnMark::Kind::circle) {
      // Never smaller than a pixel, so a mark stays visible at any scale.
      const double radius = std::max(twips.pxf(mark.radius), 1.0);
      painter.drawEllipse(at, radius, radius);
    } else {
      // The text box runs from the mark for the widget's full width and height, and painting is
      // clipped at the widget's edge.
      painter.drawText(QRectF(at, QSizeF(width(), height())), Qt::AlignLeft | Qt::AlignTop, mark.text);
    }
  }
}

void PictureBox::mouseReleaseEvent(QMouseEvent* event) {
  // Does nothing when on_click is unset or the release is outside the widget.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && on_click) on_click();
}

}  // namespace romsmith
