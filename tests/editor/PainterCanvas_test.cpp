#include "editor/PainterCanvas.h"

#include <QPainter>
#include <algorithm>
#include <cstdlib>
#include <string>
#include "geometry/Global.h"
#include "geometry/Realwrld.h"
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

// Every direction and steepness, in copy and in a raster mode: the first
// pixel is drawn, the last is not, one pixel per step along the longer axis.
TEST_F(PainterCanvasTest, ALineLeavesItsLastPixelOut) {
  struct Case {
    int X1, Y1, X2, Y2;
  } const cases[] = {
      {0, 5, 10, 5},    // right
      {30, 5, 20, 5},   // left
      {5, 2, 5, 12},    // down
      {8, 25, 8, 14},   // up
      {10, 10, 17, 13}, // shallow, right and down
      {35, 20, 22, 15}, // shallow, left and up
      {20, 2, 23, 14},  // steep, right and down
      {30, 28, 26, 16}, // steep, left and up
      {12, 12, 20, 20}, // diagonal
      {25, 3, 24, 3},   // one pixel
  };
  for (TPenMode mode : {pmCopy, pmNotXor}) {
    for (const Case& c : cases) {
      C().Brush = TBrush{clWhite, bsSolid};
      C().FillRect(TRect{0, 0, 40, 30});
      C().Pen = TPen{clRed, psSolid, 1, mode};
      C().MoveTo(c.X1, c.Y1);
      C().LineTo(c.X2, c.Y2);
      int drawn = 0;
      for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) drawn += At(x, y) != qRgb(255, 255, 255);
      const std::string at = std::to_string(c.X1) + "," + std::to_string(c.Y1) + " to " +
                             std::to_string(c.X2) + "," + std::to_string(c.Y2) + " mode " +
                             std::to_string(mode);
      EXPECT_NE(At(c.X1, c.Y1), qRgb(255, 255, 255)) << at;
      EXPECT_EQ(At(c.X2, c.Y2), qRgb(255, 255, 255)) << at;
      EXPECT_EQ(drawn, std::max(std::abs(c.X2 - c.X1), std::abs(c.Y2 - c.Y1))) << at;
    }
  }
  // A line of no length draws nothing; a clip set before stays.
  C().Brush = TBrush{clWhite, bsSolid};
  C().FillRect(TRect{0, 0, 40, 30});
  C().Pen = TPen{clRed, psSolid, 1, pmCopy};
  C().MoveTo(7, 7);
  C().LineTo(7, 7);
  EXPECT_EQ(At(7, 7), qRgb(255, 255, 255));
  C().IntersectClipRect(TRect{0, 0, 20, 30});
  C().MoveTo(0, 9);
  C().LineTo(10, 9);
  C().MoveTo(10, 11);
  C().LineTo(39, 11);
  EXPECT_EQ(At(9, 9), qRgb(255, 0, 0));
  EXPECT_EQ(At(19, 11), qRgb(255, 0, 0));
  EXPECT_EQ(At(20, 11), qRgb(255, 255, 255));
  C().RemoveClip();
  C().MoveTo(10, 13);
  C().LineTo(39, 13);
  EXPECT_EQ(At(38, 13), qRgb(255, 0, 0));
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

// The rubber band: whatever the viewport draws in its xor mode over a
// picture, drawn a second time, leaves the picture as it was; lines in every
// direction, chained as a tool's preview chains them, and circles down to
// the five-pixel cross of one too small to draw.
TEST_F(PainterCanvasTest, TheViewportsXorModeDrawnTwiceRestoresThePicture) {
  C().Brush = TBrush{TColorRec().BackGround, bsSolid};
  C().FillRect(TRect{0, 0, 40, 30});
  C().Pen = TPen{clNavy, psSolid, 1, pmCopy};
  C().Rectangle(4, 4, 36, 26);
  const QImage before = Bitmap.Image().copy();
  TRealWorld world{false, true};
  world.SetCanvas(&C());
  world.SetScreenRect(TRect{0, 0, 40, 30});
  world.SetWorldLimits(TFRect{Vektor(0, 0), Vektor(40, 30)});
  world.SetXorMode(true);
  const auto band = [&] {
    world.MoveTo(Vektor(20, 15));
    for (const TVektor& p : {Vektor(33, 17), Vektor(31, 27), Vektor(22, 5), Vektor(6, 9), Vektor(3, 24),
                             Vektor(20, 15), Vektor(20, 2), Vektor(38, 2)})
      world.LineTo(p);
    world.Circle(Vektor(12, 20), 6);
    world.Circle(Vektor(30, 10), 0.2L);
  };
  band();
  EXPECT_NE(Bitmap.Image(), before);
  band();
  world.SetXorMode(false);
  world.SetCanvas(nullptr);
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
