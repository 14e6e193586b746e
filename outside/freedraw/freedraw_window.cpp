/*
 * Builds the free-drawing window: a top bar with a hint, Clear and Exit above a DrawingSurface.
 * Clear empties the surface, and both Exit and Escape close the window.
 */
#include "freedraw_window.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "drawing_surface.h"

namespace outside {

FreedrawWindow::FreedrawWindow(QWidget* parent) : QWidget(parent) {
  setWindowTitle(QStringLiteral("Free drawing"));
  auto* layout = new QVBoxLayout(this);
  // Zero margins and spacing let the surface reach the window's edges.
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  auto* bar = new QHBoxLayout;
  bar->setContentsMargins(8, 4, 8, 4);
  bar->addWidget(new QLabel(QStringLiteral("Draw on the screen; the lines show where the touches land."), this));
  bar->addStretch();
  auto* clear = new QPushButton(QStringLiteral("Clear"), this);
  // The object names let the buttons and the surface be found with findChild.
  clear->setObjectName(QStringLiteral("Clear"));
  auto* exit = new QPushButton(QStringLiteral("Exit"), this);
  exit->setObjectName(QStringLiteral("Exit"));
  for (QPushButton* b : {clear, exit}) {
    b->setFocusPolicy(Qt::NoFocus);  // Escape keeps going to the window
    bar->addWidget(b);
  }
  layout->addLayout(bar);

  surface_ = new DrawingSurface(this);
  surface_->setObjectName(QStringLiteral("DrawingSurface"));
  // Stretch 1 gives the surface all the height the bar leaves.
  layout->addWidget(surface_, 1);

  connect(clear, &QPushButton::clicked, surface_, &DrawingSurface::clear);
  connect(exit, &QPushButton::clicked, this, &QWidget::close);
  // StrongFocus lets the window itself take keys such as Escape, since the buttons take no focus.
  setFocusPolicy(Qt::StrongFocus);
}

void FreedrawWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  // Other keys go to the base handler so that they keep their normal handling.
  QWidget::keyPressEvent(event);
}

}  // namespace outside
