/*
 * Wraps a PictureSurface in a widget. surface() builds it on first use at the widget's size in
 * twips, and paintEvent copies its image to the widget. A resize discards it, so the next use
 * starts blank.
 */
#include "picture_box.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include <qtkit/twips.h>

namespace panelora {

PictureBox::PictureBox(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
}

PictureSurface& PictureBox::surface() {
  if (!surface_) {
    const qtkit::Twips tw = qtkit::Twips::of(*this);
    const QScreen* display = screen();
    surface_ = std::make_unique<PictureSurface>(tw.twips(width()), tw.twips(height()), tw.pixelsPerTwip(),
                                                display != nullptr ? display->logicalDotsPerInch() : 96.0);
    surface_->setRecording(recording_);
  }
  return *surface_;
}

void PictureBox::setRecording(bool on) {
  recording_ = on;
  if (surface_) surface_->setRecording(on);
}

void PictureBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawImage(QPoint(0, 0), surface().image());
}

void PictureBox::mousePressEvent(QMouseEvent* event) {
  emit mousePressed(event->button(), event->modifiers());
  QWidget::mousePressEvent(event);
}

void PictureBox::resizeEvent(QResizeEvent* event) {
  // The next surface() call makes a new blank surface at the new size; what was drawn is lost.
  surface_.reset();
  QWidget::resizeEvent(event);
}

}  // namespace panelora
