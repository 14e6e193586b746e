// P1, the analysis picture: circles and text placed in twips, as the
// window's picture surface draws them. What is drawn is kept, so the picture
// repaints itself and shows the same marks after being covered.
#pragma once

#include <QColor>
#include <QPointF>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

namespace romsmith {

struct DrawnMark {
  enum class Kind { circle, text };
  Kind kind = Kind::circle;
  QPointF at;          // twips from the top-left corner
  double radius = 0;   // circles, twips
  QColor color;
  QString text;        // text, printed with its top-left corner at `at`
};

class PictureBox final : public QWidget {
 public:
  PictureBox(QWidget* parent, double width_twips, double height_twips);

  double scale_width() const { return width_twips_; }
  double scale_height() const { return height_twips_; }

  void cls();
  void set_fore_color(const QColor& color) { fore_color_ = color; }
  void circle(QPointF center, double radius, const QColor& color);
  void set_current(QPointF at) { current_ = at; }
  void print(const QString& text);

  const std::vector<DrawnMark>& marks() const { return marks_; }

  std::function<void()> on_click;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  double width_twips_;
  double height_twips_;
  QColor fore_color_ = Qt::black;
  QPointF current_;
  std::vector<DrawnMark> marks_;
};

}  // namespace romsmith
