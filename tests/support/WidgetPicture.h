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

// Whether Shot has a dark pixel (a drawn line) within 2 pixels of the
// world point At.
inline bool DarkNear(const QImage& Shot, const TRealWorld& World, const TVektor& At) {
  TPoint S;
  if (!World.WorldToScreen(At, S)) return false;
  for (int y = S.Y - 2; y <= S.Y + 2; ++y)
    for (int x = S.X - 2; x <= S.X + 2; ++x)
      if (Shot.valid(x, y) && qGray(Shot.pixel(x, y)) < 100) return true;
  return false;
}

// Saves the picture for a look when KL_TEST_PICTURES names a folder.
inline void Keep(const QImage& Picture, const std::string& Name) {
  if (const char* Folder = std::getenv("KL_TEST_PICTURES"))
    Picture.save(QString::fromStdString((std::filesystem::path(Folder) / (Name + ".png")).string()));
}
inline void Keep(const QPixmap& Picture, const std::string& Name) { Keep(Picture.toImage(), Name); }

}  // namespace kl::test
