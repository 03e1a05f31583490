/*
 * Splits a picture once, at construction, into a mask and a colour plane by exact colour match;
 * the drag pixmap is cut later with that mask.
 */
#include "config_editor/Sprite.h"
#include "platform/SysUtils.h"

namespace kl {

TSprite::TSprite(const QImage& Image) {
  if (Image.width() <= 0 || Image.height() <= 0) throw Exception("sprite picture without size");
  // RGB32 ignores alpha, so the comparison below goes by colour alone.
  FImage = Image.convertToFormat(QImage::Format_RGB32);
  FMask = QImage(FImage.size(), QImage::Format_RGB32);
  FColour = QImage(FImage.size(), QImage::Format_RGB32);
  const QRgb transparent = FImage.pixel(0, 0);
  for (int y = 0; y < FImage.height(); ++y)
    for (int x = 0; x < FImage.width(); ++x) {
      const QRgb p = FImage.pixel(x, y);
      // Matching pixels inside the picture turn clear too, not just those touching the corner.
      const bool clear = p == transparent;
      FMask.setPixel(x, y, clear ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
      FColour.setPixel(x, y, clear ? qRgb(0, 0, 0) : p);
    }
}

QPixmap TSprite::DragPixmap() const {
  // RGB32 cannot hold cleared pixels; the ARGB32 copy starts fully opaque.
  QImage a = FImage.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (FMask.pixel(x, y) == qRgb(255, 255, 255)) a.setPixel(x, y, qRgba(0, 0, 0, 0));
  return QPixmap::fromImage(a);
}

}  // namespace kl
