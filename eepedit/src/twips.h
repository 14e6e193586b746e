// The window is laid out in twips (1440 to the inch): 15 twips to the pixel
// at 96 DPI, scaled with the screen's logical DPI.
#pragma once

#include <QPoint>
#include <QRect>

class QWidget;

namespace romsmith {

class Twips {
 public:
  explicit Twips(double logical_dpi = 96.0) : pixels_per_twip_(logical_dpi / 1440.0) {}
  // The scale of the screen the widget is on (96 DPI when there is none).
  static Twips of(const QWidget& widget);

  int px(double twips) const;
  double pxf(double twips) const { return twips * pixels_per_twip_; }
  QRect rect(int left, int top, int width, int height) const;
  QPoint point(int left, int top) const;

  void place(QWidget& widget, int left, int top, int width, int height) const;

 private:
  double pixels_per_twip_;
};

}  // namespace romsmith
