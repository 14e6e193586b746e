// The free-drawing test: a drawing surface with "Clear" and "Exit"; Escape
// exits too.
#pragma once

#include <QWidget>

class QPushButton;

namespace outside {

class DrawingSurface;

class FreedrawWindow : public QWidget {
 public:
  explicit FreedrawWindow(QWidget* parent = nullptr);

  DrawingSurface& surface() { return *surface_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  DrawingSurface* surface_;
};

}  // namespace outside
