// The surface the touches draw on: press, drag and release draws a line
// along the way. The drawing is kept in an image, so it survives repaints
// and a larger window.
#pragma once

#include <QImage>
#include <QPointF>
#include <QWidget>

namespace outside {

class DrawingSurface : public QWidget {
 public:
  explicit DrawingSurface(QWidget* parent = nullptr);

  void clear();
  const QImage& drawing() const { return drawing_; }
  int strokes() const { return strokes_; }

  static QColor ink() { return QColor(20, 40, 160); }
  static QColor paper() { return Qt::white; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void draw_to(QPointF point);

  QImage drawing_;
  QPointF last_;
  bool drawing_stroke_ = false;
  int strokes_ = 0;
};

}  // namespace outside
