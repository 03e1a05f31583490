/*
 * Builds a 3 x 2 image with two differently coloured pixels and checks how TSprite splits it into
 * mask, colour image and drag pixmap, with the colour at (0, 0) as the transparent one.
 */
#include "config_editor/Sprite.h"
#include <gtest/gtest.h>
#include "ConfigTest.h"

using namespace kl;

TEST(Sprite, TheTopLeftColourIsTransparent) {
  kl::test::App();
  QImage img(3, 2, QImage::Format_RGB32);
  img.fill(qRgb(0, 255, 0));
  img.setPixel(1, 0, qRgb(200, 10, 10));
  img.setPixel(2, 1, qRgb(0, 0, 255));
  TSprite s(img);
  EXPECT_EQ(s.Width(), 3);
  EXPECT_EQ(s.Height(), 2);
  EXPECT_EQ(s.Mask().pixel(0, 0), qRgb(255, 255, 255));
  EXPECT_EQ(s.Colour().pixel(0, 0), qRgb(0, 0, 0));
  EXPECT_EQ(s.Mask().pixel(1, 0), qRgb(0, 0, 0));
  EXPECT_EQ(s.Colour().pixel(1, 0), qRgb(200, 10, 10));
  EXPECT_EQ(s.Colour().pixel(2, 1), qRgb(0, 0, 255));
  const QImage drag = s.DragPixmap().toImage().convertToFormat(QImage::Format_ARGB32);
  // Pixel (0, 1) still has the green fill of (0, 0).
  EXPECT_EQ(qAlpha(drag.pixel(0, 1)), 0);
  EXPECT_EQ(qAlpha(drag.pixel(1, 0)), 255);
  const QImage empty;
  EXPECT_THROW(TSprite{empty}, Exception);
}
