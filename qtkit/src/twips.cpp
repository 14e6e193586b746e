/*
 * Converts between twips and pixels at the logical DPI of a widget's screen, rounding to the
 * nearest whole number, and places or moves widgets by twip coordinates.
 */
#include "qtkit/twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <cmath>

namespace qtkit {

Twips Twips::of(const QWidget& widget) {
  // Falls back to the primary screen when the widget has none, and to 96 dpi when there is no
  // screen at all.
  const QScreen* screen = widget.screen() != nullptr ? widget.screen() : QGuiApplication::primaryScreen();
  return Twips(screen != nullptr ? screen->logicalDotsPerInch() : 96.0);
}

int Twips::px(double twips) const { return static_cast<int>(std::lround(twips * pixels_per_twip_)); }

QRect Twips::rect(int left, int top, int width, int height) const {
  return {px(left), px(top), px(width), px(height)};
}

QPoint Twips::point(int left, int top) const { return {px(left), px(top)}; }

// Inverse of px with the same round-to-nearest, so a twip value taken to pixels and back need not
// come out the same.
int Twips::twips(int pixels) const { return static_cast<int>(std::lround(pixels / pixels_per_twip_)); }

void Twips::place(QWidget& widget, int left, int top, int width, int height) const {
  widget.setGeometry(rect(left, top, width, height));
}

void Twips::move(QWidget& widget, int left, int top) const { widget.move(point(left, top)); }

}  // namespace qtkit
