// The chart's picture control: a widget that shows a PictureSurface sized
// to it in twips and reports mouse presses with their modifiers.
#pragma once

#include <QWidget>

#include <memory>

#include "picture_surface.h"

namespace panelora {

class PictureBox : public QWidget {
  Q_OBJECT

 public:
  explicit PictureBox(QWidget* parent = nullptr);

  // The surface, made anew (blank) whenever the control changes size.
  PictureSurface& surface();
  // Shows what was drawn since the last call.
  void refresh() { update(); }
  // Keeps a record of the drawing calls, also on a surface made anew.
  void setRecording(bool on);

 signals:
  void mousePressed(Qt::MouseButton button, Qt::KeyboardModifiers modifiers);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  std::unique_ptr<PictureSurface> surface_;
  bool recording_ = false;
};

}  // namespace panelora
