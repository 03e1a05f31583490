// What a widget shows, for the GUI tests that look at its pixels.
#pragma once
#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <string>
#include "geometry/Realwrld.h"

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

// Whether Shot has a pixel darker than the grey Dark within R pixels of At.
inline bool DarkWithin(const QImage& Shot, const QPoint& At, int R, int Dark = 100) {
  for (int y = At.y() - R; y <= At.y() + R; ++y)
    for (int x = At.x() - R; x <= At.x() + R; ++x)
      if (Shot.valid(x, y) && qGray(Shot.pixel(x, y)) < Dark) return true;
  return false;
}

// Whether Shot has a dark pixel (a drawn line) within 2 pixels of the
// world point At.
inline bool DarkNear(const QImage& Shot, const TRealWorld& World, const TVektor& At) {
  TPoint S;
  return World.WorldToScreen(At, S) && DarkWithin(Shot, QPoint(S.X, S.Y), 2);
}

// Saves the picture for a look when KL_TEST_PICTURES names a folder.
inline void Keep(const QImage& Picture, const std::string& Name) {
  if (const char* Folder = std::getenv("KL_TEST_PICTURES"))
    Picture.save(QString::fromStdString((std::filesystem::path(Folder) / (Name + ".png")).string()));
}
inline void Keep(const QPixmap& Picture, const std::string& Name) { Keep(Picture.toImage(), Name); }

}  // namespace kl::test
