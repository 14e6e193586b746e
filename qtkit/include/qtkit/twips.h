// Window layouts are designed in twips (1440 to the inch): 15 twips to the
// pixel at 96 DPI, scaled with the screen's logical DPI.
#pragma once

#include <QPoint>
#include <QRect>

class QWidget;

namespace qtkit {

class Twips {
 public:
  explicit Twips(double logical_dpi = 96.0) : pixels_per_twip_(logical_dpi / 1440.0) {}
  // The scale of the screen the widget is on (96 DPI when there is none).
  static Twips of(const QWidget& widget);

  // Whole pixels, rounded to the nearest.
  int px(double twips) const;
  // Pixels unrounded, for drawing.
  double pxf(double twips) const { return twips * pixels_per_twip_; }
  QRect rect(int left, int top, int width, int height) const;
  QPoint point(int left, int top) const;
  int twips(int pixels) const;
  double pixelsPerTwip() const { return pixels_per_twip_; }

  // Places a widget at a position and size given in twips.
  void place(QWidget& widget, int left, int top, int width, int height) const;
  // Moves it, keeping its size.
  void move(QWidget& widget, int left, int top) const;

 private:
  double pixels_per_twip_;
};

}  // namespace qtkit
