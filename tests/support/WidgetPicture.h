// What a widget shows, for the GUI tests that look at its pixels.
#pragma once
#include <QImage>
#include <QWidget>

namespace kl::test {

// The widget painted into an image of its own size, one pixel per widget
// pixel: on a screen that scales (a high-resolution screen, a larger font
// resolution) a grab has more pixels than the widget, and the points the
// tests look up by widget coordinates would miss.
inline QImage PictureOf(QWidget& W) {
  QImage Picture(W.size(), QImage::Format_RGB32);
  Picture.setDevicePixelRatio(1);
  Picture.fill(Qt::white);
  W.render(&Picture);
  return Picture;
}

}  // namespace kl::test
