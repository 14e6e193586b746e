// A picture surface with the toolkit's small drawing vocabulary: dot, line,
// box, circle and text at a position, with a fore colour per call, a fill
// colour and style, a draw width and a font size. Coordinates are surface
// units (twips in the window); the surface paints into an image at the
// window's scale and, when asked, keeps a record of every call so tests can
// check what was drawn where.
#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QSizeF>

#include <string>
#include <string_view>
#include <vector>

namespace panelora {

enum class FillStyle { solid, transparent };

// Drawing modes of the toolkit; only copy-pen is used.
inline constexpr int kCopyPen = 13;

struct SurfaceCall {
  enum class Kind { clear, dot, line, box, circle, text };
  Kind kind = Kind::clear;
  QPointF from{};  // dot, line start, box corner, circle centre, text top-left
  QPointF to{};    // line end, opposite box corner
  double radius = 0;    // circle
  QColor colour{};  // the call's colour (fore colour for text)
  FillStyle fill = FillStyle::transparent;
  QColor fill_colour{};
  int draw_width = 1;
  double font_size = 0;  // text
  bool bold = false;     // text
  std::string text{};  // text
  QSizeF text_size{};  // text, in surface units
};

class PictureSurface {
 public:
  // width and height in surface units; pixels_per_unit maps them to the
  // image; dots_per_inch sizes the fonts.
  PictureSurface(double width, double height, double pixels_per_unit, double dots_per_inch = 96.0);

  double scaleWidth() const { return width_; }
  double scaleHeight() const { return height_; }

  // Fills the surface with its background colour.
  void clear();

  void setForeColor(const QColor& colour) { fore_colour_ = colour; }
  QColor foreColor() const { return fore_colour_; }
  void setFillColor(const QColor& colour) { fill_colour_ = colour; }
  QColor fillColor() const { return fill_colour_; }
  void setFillStyle(FillStyle style) { fill_style_ = style; }
  FillStyle fillStyle() const { return fill_style_; }
  void setDrawWidth(int pixels);
  int drawWidth() const { return draw_width_; }
  void setDrawMode(int mode) { draw_mode_ = mode; }
  int drawMode() const { return draw_mode_; }
  void setFontSize(double points);
  double fontSize() const { return font_size_; }
  void setFontBold(bool bold) { bold_ = bold; }
  bool fontBold() const { return bold_; }

  void dot(QPointF at, const QColor& colour);
  void line(QPointF from, QPointF to, const QColor& colour);
  // Outline in the colour, the inside filled when the fill style is solid.
  void box(QPointF corner, QPointF opposite, const QColor& colour);
  void circle(QPointF centre, double radius, const QColor& colour);
  // Text whose top-left corner is at the position, in the fore colour.
  void text(QPointF top_left, std::string_view text);

  // Size of a text in the current font, in surface units.
  double textWidth(std::string_view text) const;
  double textHeight() const;

  const QImage& image() const { return image_; }

  void setRecording(bool on) { recording_ = on; }
  // Every call since the last clear (clear itself is the first entry).
  const std::vector<SurfaceCall>& calls() const { return calls_; }

 private:
  QPointF pixels(QPointF at) const;
  void record(SurfaceCall call);

  double width_;
  double height_;
  double pixels_per_unit_;
  QImage image_;
  QColor background_ = Qt::white;
  QColor fore_colour_ = Qt::black;
  QColor fill_colour_ = Qt::black;
  FillStyle fill_style_ = FillStyle::transparent;
  int draw_width_ = 1;
  int draw_mode_ = kCopyPen;
  double font_size_ = 8.25;
  bool bold_ = false;
  bool recording_ = false;
  std::vector<SurfaceCall> calls_;
};

}  // namespace panelora
