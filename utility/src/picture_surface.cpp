/*
 * Draws the toolkit's shapes and text into an image. Each drawing call converts its surface-unit
 * positions to pixels with one scale factor and paints with a fresh QPainter using the current
 * width, fill and font settings. When recording is on, it then appends a SurfaceCall describing
 * what it drew. textWidth and textHeight measure with the same font the text call uses, so callers
 * can lay text out in surface units.
 */
#include "picture_surface.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace panelora {
namespace {

constexpr double kInchesPerMetre = 39.3700787;

// Each byte becomes one character, so byte values 128..255 map to Latin-1 letters rather than
// being read as UTF-8 sequences.
QString from_single_byte(std::string_view text) {
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

QFont surface_font(double points, bool bold) {
  QFont font;
  font.setPointSizeF(std::max(points, 1.0));
  font.setBold(bold);
  return font;
}

}  // namespace

PictureSurface::PictureSurface(double width, double height, double pixels_per_unit, double dots_per_inch)
    : width_(std::max(width, 1.0)), height_(std::max(height, 1.0)), pixels_per_unit_(pixels_per_unit) {
  // Sizes are rounded and held to at least 1 pixel: 1500 units at 1/15 pixel per unit gives a
  // 100-pixel side.
  const int pixel_width = std::max(1, static_cast<int>(std::lround(width_ * pixels_per_unit_)));
  const int pixel_height = std::max(1, static_cast<int>(std::lround(height_ * pixels_per_unit_)));
  image_ = QImage(pixel_width, pixel_height, QImage::Format_RGB32);
  // Fonts are sized in points against the window's resolution.
  const int dots_per_metre = static_cast<int>(std::lround(dots_per_inch * kInchesPerMetre));
  image_.setDotsPerMeterX(dots_per_metre);
  image_.setDotsPerMeterY(dots_per_metre);
  image_.fill(background_);
}

QPointF PictureSurface::pixels(QPointF at) const { return at * pixels_per_unit_; }

void PictureSurface::record(SurfaceCall call) {
  if (recording_) calls_.push_back(std::move(call));
}

void PictureSurface::clear() {
  image_.fill(background_);
  calls_.clear();
  // The record is emptied even when recording is off; the clear entry is added only when it is on.
  record({.kind = SurfaceCall::Kind::clear});
}

void PictureSurface::setDrawWidth(int pixels) { draw_width_ = std::max(pixels, 1); }

void PictureSurface::setFontSize(double points) { font_size_ = std::max(points, 1.0); }

void PictureSurface::dot(QPointF at, const QColor& colour) {
  QPainter painter(&image_);
  const QPointF centre = pixels(at);
  const double side = draw_width_;
  // A dot is a filled square of the draw width centred on the point: width 3 at pixel (10, 10)
  // covers 8.5..11.5 on each axis.
  painter.fillRect(QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side), colour);
  record({.kind = SurfaceCall::Kind::dot, .from = at, .colour = colour, .draw_width = draw_width_});
}

void PictureSurface::line(QPointF from, QPointF to, const QColor& colour) {
  QPainter painter(&image_);
  painter.setRenderHint(QPainter::Antialiasing, false);
  // Square caps carry the line half the draw width past each end point.
  painter.setPen(QPen(colour, draw_width_, Qt::SolidLine, Qt::SquareCap));
  painter.drawLine(pixels(from), pixels(to));
  record({.kind = SurfaceCall::Kind::line, .from = from, .to = to, .colour = colour, .draw_width = draw_width_});
}

void PictureSurface::box(QPointF corner, QPointF opposite, const QColor& colour) {
  QPainter painter(&image_);
  painter.setPen(QPen(colour, draw_width_));
  painter.setBrush(fill_style_ == FillStyle::solid ? QBrush(fill_colour_) : QBrush(Qt::NoBrush));
  // normalized lets either corner order give the same rectangle.
  painter.drawRect(QRectF(pixels(corner), pixels(opposite)).normalized());
  record({.kind = SurfaceCall::Kind::box,
          .from = corner,
          .to = opposite,
          .colour = colour,
          .fill = fill_style_,
          .fill_colour = fill_colour_,
          .draw_width = draw_width_});
}

void PictureSurface::circle(QPointF centre, double radius, const QColor& colour) {
  QPainter painter(&image_);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setPen(QPen(colour, draw_width_));
  painter.setBrush(fill_style_ == FillStyle::solid ? QBrush(fill_colour_) : QBrush(Qt::NoBrush));
  // The radius uses the same factor as the positions, so a circle keeps its size relative to the
  // other shapes.
  const double r = radius * pixels_per_unit_;
  painter.drawEllipse(pixels(centre), r, r);
  record({.kind = SurfaceCall::Kind::circle,
          .from = centre,
          .radius = radius,
          .colour = colour,
          .fill = fill_style_,
          .fill_colour = fill_colour_,
          .draw_width = draw_width_});
}

void PictureSurface::text(QPointF top_left, std::string_view text) {
  if (text.empty()) return;
  const QFont font = surface_font(font_size_, bold_);
  QPainter painter(&image_);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  painter.setFont(font);
  painter.setPen(fore_colour_);
  const QFontMetricsF metrics(font, &image_);
  // drawText places the baseline at the point, so the ascent is added to put the text's top at
  // top_left.
  painter.drawText(pixels(top_left) + QPointF(0, metrics.ascent()), from_single_byte(text));
  record({.kind = SurfaceCall::Kind::text,
          .from = top_left,
          .colour = fore_colour_,
          .font_size = font_size_,
          .bold = bold_,
          .text = std::string(text),
          .text_size = QSizeF(textWidth(text), textHeight())});
}

double PictureSurface::textWidth(std::string_view text) const {
  const QFontMetricsF metrics(surface_font(font_size_, bold_), &image_);
  // Measured in pixels and divided by the factor: 60 pixels at 1/15 pixel per unit is 900 units.
  return metrics.horizontalAdvance(from_single_byte(text)) / pixels_per_unit_;
}

double PictureSurface::textHeight() const {
  const QFontMetricsF metrics(surface_font(font_size_, bold_), &image_);
  return metrics.height() / pixels_per_unit_;
}

}  // namespace panelora
