#include "editor/PainterCanvas.h"

#include <QPainter>
#include "geometry/Global.h"
#include "tests/editor/EditorTest.h"

namespace kl::test {
namespace {

struct PainterCanvasTest : QtFixture {
  TImageBitmap Bitmap{40, 30};
  TCanvas& C() { return *Bitmap.Canvas(); }
  QRgb At(int X, int Y) { return Bitmap.Image().pixel(X, Y); }
};

TEST_F(PainterCanvasTest, WindowsColoursBecomeTheirRgbValues) {
  struct Case {
    TColor Color;
    QRgb Expected;
  } cases[] = {
      {TColorRec().BackGround, qRgb(192, 192, 192)},  // 12632256
      {0x000000FF, qRgb(255, 0, 0)},
      {0x00FF0000, qRgb(0, 0, 255)},
      {0x0000FF00, qRgb(0, 255, 0)},
      {0x00102030, qRgb(0x30, 0x20, 0x10)},
  };
  for (const Case& c : cases) {
    C().Brush = TBrush{c.Color, bsSolid};
    C().FillRect(TRect{0, 0, 40, 30});
    EXPECT_EQ(At(20, 15), c.Expected) << c.Color;
  }
}

TEST_F(PainterCanvasTest, APenOfMinusOneOrClNoneDrawsNothing) {
  for (TColor none : {TColor(-1), clNone}) {
    C().Brush = TBrush{clWhite, bsSolid};
    C().FillRect(TRect{0, 0, 40, 30});
    C().Pen = TPen{none, psSolid, 1, pmCopy};
    C().Brush = TBrush{none, bsSolid};
    C().Rectangle(2, 2, 30, 20);
    C().MoveTo(0, 10);
    C().LineTo(39, 10);
    C().SetPixel(5, 5, none);
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) ASSERT_EQ(At(x, y), qRgb(255, 255, 255)) << x << "," << y;
  }
}

TEST_F(PainterCanvasTest, ALineInRedLeavesItsLastPixelOut) {
  C().Pen = TPen{0x000000FF, psSolid, 1, pmCopy};
  C().MoveTo(0, 5);
  C().LineTo(10, 5);
  EXPECT_EQ(At(0, 5), qRgb(255, 0, 0));
  EXPECT_EQ(At(9, 5), qRgb(255, 0, 0));
  EXPECT_EQ(At(11, 5), qRgb(255, 255, 255));
}

TEST_F(PainterCanvasTest, NotXorDrawnTwiceRestoresThePicture) {
  C().Brush = TBrush{TColorRec().BackGround, bsSolid};
  C().FillRect(TRect{0, 0, 40, 30});
  const QImage before = Bitmap.Image().copy();
  C().Pen = TPen{clRed, psSolid, 1, pmNotXor};
  C().Brush = TBrush{clWhite, bsClear};
  C().Rectangle(3, 3, 25, 20);
  EXPECT_NE(Bitmap.Image(), before);
  C().Rectangle(3, 3, 25, 20);
  EXPECT_EQ(Bitmap.Image(), before);
}

TEST_F(PainterCanvasTest, TheBackingImageTakesDrawingOutsideAnyPaintEvent) {
  // The viewport keeps the canvas pointer; a resize gives a new, white one.
  TCanvas* first = Bitmap.Canvas();
  EXPECT_EQ(first, Bitmap.Canvas());
  EXPECT_EQ(first->ClipRect(), (TRect{0, 0, 40, 30}));
  Bitmap.SetSize(60, 50);
  TCanvas* second = Bitmap.Canvas();
  EXPECT_EQ(second->ClipRect(), (TRect{0, 0, 60, 50}));
  EXPECT_EQ(Bitmap.Image().size(), QSize(60, 50));
  EXPECT_EQ(At(59, 49), qRgb(255, 255, 255));
  Bitmap.SetSize(0, 0);
  EXPECT_TRUE(Bitmap.Image().isNull());
  EXPECT_NE(Bitmap.Canvas(), nullptr);  // a 1x1 picture rather than none
}

}  // namespace
}  // namespace kl::test
