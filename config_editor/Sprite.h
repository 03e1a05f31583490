// The image that follows the mouse while a tool is dragged. Qt's drag pixmap
// moves it without flicker; what stays of the sprite is its transparency
// rule: the colour of the picture's top-left pixel is transparent.
#pragma once
#include <QImage>
#include <QPixmap>
#include "platform/Types.h"

namespace kl {

class TSprite {
public:
  // Raises kl::Exception for a picture without width or height.
  explicit TSprite(const QImage& Image);

  Integer Width() const { return FImage.width(); }
  Integer Height() const { return FImage.height(); }
  const QImage& Image() const { return FImage; }
  // White where the picture is transparent, black elsewhere.
  const QImage& Mask() const { return FMask; }
  // Black where the picture is transparent, the picture elsewhere.
  const QImage& Colour() const { return FColour; }
  // The picture with the transparent colour cut out, for the drag.
  QPixmap DragPixmap() const;

private:
  QImage FImage, FMask, FColour;
};

}  // namespace kl
