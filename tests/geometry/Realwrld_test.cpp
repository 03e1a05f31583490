#include "geometry/Realwrld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "platform/RecordingCanvas.h"

using namespace kl;

namespace {

constexpr Extended kPi = 3.141592653589793238462643383279502884L;

TVektor V(Extended x, Extended y, Extended z = 0) {
  TVektor v;
  v.x = x;
  v.y = y;
  v.z = z;
  return v;
}

TFRect FR(Extended x1, Extended y1, Extended x2, Extended y2) {
  TFRect r;
  r.Min = V(x1, y1);
  r.Max = V(x2, y2);
  return r;
}

struct OriginBox : TPaintBox {
  TPoint origin;
  TCanvas* Canvas() override { return nullptr; }
  Integer Width() const override { return 800; }
  Integer Height() const override { return 600; }
  TPoint ClientOrigin() const override { return origin; }
};

// 800 x 600 pixels on the world 0..600 x 0..400, Y mirrored as in every view.
class RealWorldTest : public ::testing::Test {
protected:
  TRecordingCanvas canvas{800, 600};
  TRealWorld rw{false, true};

  void SetUp() override {
    rw.SetCanvas(&canvas);
    rw.SetScreenRect(TRect{0, 0, 800, 600});
    rw.SetWorldLimits(FR(0, 0, 600, 400));
  }

  TPoint Screen(const TVektor& p) {
    TPoint s{-99999, -99999};
    EXPECT_TRUE(rw.WorldToScreen(p, s));
    return s;
  }

  // Every point the canvas received lies within the screen grown by the
  // clip margin (pen width 1 + 10 pixels).
  void ExpectAllWithinClip() {
    for (const auto& c : canvas.Calls) {
      if (c.Op != "MoveTo" && c.Op != "LineTo") continue;
      EXPECT_GE(c.Args[0], -12) << c.Str();
      EXPECT_LE(c.Args[0], 812) << c.Str();
      EXPECT_GE(c.Args[1], -12) << c.Str();
      EXPECT_LE(c.Args[1], 612) << c.Str();
    }
  }
};

TEST_F(RealWorldTest, TransformCentresTheWindowOnTheScreen) {
  EXPECT_NEAR(double(rw.Scale()), 4.0 / 3.0, 1e-12);
  EXPECT_NEAR(double(rw.InvScale()), 0.75, 1e-12);
  EXPECT_EQ(rw.OffsetX(), 0);
  EXPECT_EQ(rw.OffsetY(), 33);
  EXPECT_NEAR(double(rw.VisibleWindow().Min.y), -25, 1e-9);
  EXPECT_NEAR(double(rw.VisibleWindow().Max.y), 425, 1e-9);
  EXPECT_NEAR(double(rw.VisibleWindow().Min.x), 0, 1e-9);
  EXPECT_NEAR(double(rw.VisibleWindow().Max.x), 600, 1e-9);
  EXPECT_EQ(rw.ZoomFactor(), 1);

  TPoint s = Screen(V(0, 0));
  EXPECT_EQ(s, (TPoint{0, 567}));
  rw.SetScreenRect(TRect{10, 20, 810, 620});
  s = Screen(V(0, 0));
  EXPECT_EQ(s, (TPoint{10, 587}));

  // Round trip up to the pixel rounding.
  for (const TVektor& p : {V(0, 0), V(123.4, 56.7), V(600, 400), V(-50, 410)}) {
    const TVektor q = rw.ScreenToWorld(Screen(p));
    EXPECT_NEAR(double(q.x), double(p.x), 0.75);
    EXPECT_NEAR(double(q.y), double(p.y), 0.75);
  }
}

TEST_F(RealWorldTest, MirrorAndWorldOffsetEnterBothDirections) {
  TRealWorld plain;  // nothing mirrored: world Y grows downward on the screen
  plain.SetScreenRect(TRect{0, 0, 800, 600});
  plain.SetWorldLimits(FR(0, 0, 600, 400));
  TPoint s;
  ASSERT_TRUE(plain.WorldToScreen(V(0, 0), s));
  EXPECT_EQ(s, (TPoint{0, 33}));

  rw.SetMirrorX(true);
  EXPECT_EQ(Screen(V(0, 0)), (TPoint{800, 567}));
  rw.SetMirrorX(false);

  rw.SetWorldOffset(V(30, 15, 5));
  EXPECT_EQ(Screen(V(-30, -15)), (TPoint{0, 567}));
  const TVektor back = rw.ScreenToWorld(TPoint{0, 567});
  EXPECT_NEAR(double(back.x), -30, 1e-9);
  EXPECT_NEAR(double(back.y), -15, 1e-9);
}

TEST_F(RealWorldTest, PointsBeyondTheCoordinateRangeAreNotConverted) {
  TPoint s{7, 8};
  // 7600 world units are 10133 pixels.
  EXPECT_FALSE(rw.WorldToScreen(V(7600, 0), s));
  EXPECT_EQ(s, (TPoint{7, 8}));
  EXPECT_TRUE(rw.WorldToScreen(V(7400, 0), s));

  // The paint box's position on the screen counts as well.
  OriginBox box;
  box.origin = TPoint{500, 0};
  rw.SetPaintBox(&box);
  EXPECT_FALSE(rw.WorldToScreen(V(7200, 0), s));
  EXPECT_TRUE(rw.WorldToScreen(V(7000, 0), s));
  EXPECT_FALSE(rw.PointOnScreen(9500, 0));
  EXPECT_TRUE(rw.PointOnScreen(-10400, 0));
}

TEST_F(RealWorldTest, RecomputeKeepsUnitScaleWithoutScreenOrWindow) {
  TRealWorld empty;
  empty.SetWorldLimits(FR(0, 0, 100, 100));
  EXPECT_EQ(empty.Scale(), 1);  // no screen yet
  EXPECT_EQ(empty.OffsetX(), 0);
  empty.SetScreenSize(400, 200);
  EXPECT_EQ(empty.Scale(), 2);
  EXPECT_EQ(empty.OffsetX(), 100);
  EXPECT_EQ(empty.ScreenRect(), (TRect{0, 0, 400, 200}));

  // The back buffer follows the screen size.
  struct Bitmap : TBitmap {
    TSize* size;
    explicit Bitmap(TSize* s) : size(s) {}
    void SetSize(Integer W, Integer H) override { *size = TSize{W, H}; }
    TCanvas* Canvas() override { return nullptr; }
  };
  TSize size;
  empty.SetBackBuffer(std::make_unique<Bitmap>(&size));
  EXPECT_EQ(size, (TSize{400, 200}));
  empty.SetScreenRect(TRect{10, 10, 110, 60});
  EXPECT_EQ(size, (TSize{100, 50}));

  rw.SetWorldWindow(FR(5, 5, 5, 100));  // null width
  EXPECT_EQ(rw.Scale(), 1);
  EXPECT_EQ(rw.OffsetY(), 0);
}

TEST_F(RealWorldTest, ZoomHistoryGoesBackStepByStep) {
  const TFRect first = rw.WorldWindow();
  rw.ZoomTo(FR(0, 0, 300, 200));
  EXPECT_NEAR(double(rw.ZoomFactor()), 2, 1e-12);
  rw.ZoomTo(FR(0, 0, 150, 100));
  EXPECT_NEAR(double(rw.ZoomFactor()), 4, 1e-12);
  EXPECT_EQ(rw.ZoomHistoryCount(), 2);

  EXPECT_TRUE(rw.ZoomBack());
  EXPECT_NEAR(double(rw.WorldWindow().Max.x), 300, 1e-12);
  EXPECT_NEAR(double(rw.ZoomFactor()), 2, 1e-12);
  EXPECT_FALSE(rw.ZoomBack());
  EXPECT_EQ(rw.WorldWindow().Max.x, first.Max.x);
  EXPECT_EQ(rw.WorldWindow().Max.y, first.Max.y);
  EXPECT_NEAR(double(rw.ZoomFactor()), 1, 1e-12);
  EXPECT_FALSE(rw.ZoomBack());

  rw.ZoomTo(FR(100, 100, 200, 200));
  rw.ZoomAll();
  EXPECT_EQ(rw.ZoomFactor(), 1);
  EXPECT_EQ(rw.ZoomHistoryCount(), 0);
  EXPECT_EQ(rw.WorldWindow().Max.x, 600);
}

TEST_F(RealWorldTest, ZoomRangesKeepTheOtherAxisCentreAndAspect) {
  rw.ZoomXRange(300, 100);
  EXPECT_NEAR(double(rw.WorldWindow().Min.x), 100, 1e-12);
  EXPECT_NEAR(double(rw.WorldWindow().Max.x), 300, 1e-12);
  // Visible height 450 scaled by 200 / 600 about the centre 200.
  EXPECT_NEAR(double(rw.WorldWindow().Min.y), 125, 1e-9);
  EXPECT_NEAR(double(rw.WorldWindow().Max.y), 275, 1e-9);

  rw.ZoomAll();
  rw.ZoomYRange(0, 100);
  EXPECT_NEAR(double(rw.WorldWindow().Min.y), 0, 1e-12);
  EXPECT_NEAR(double(rw.WorldWindow().Max.y), 100, 1e-12);
  EXPECT_NEAR(double(rw.WorldWindow().Min.x), 300 - 300 * 100 / 450.0, 1e-9);

  const TFRect before = rw.WorldWindow();
  try {
    rw.ZoomXRange(5, 5 + 1e-13);
    FAIL() << "no exception";
  } catch (const ERealWorldError& e) {
    EXPECT_STREQ(e.what(), "zoom range too small");
  }
  EXPECT_THROW(rw.ZoomYRange(7, 7), ERealWorldError);
  EXPECT_EQ(rw.WorldWindow().Min.x, before.Min.x);
  EXPECT_EQ(rw.WorldWindow().Max.y, before.Max.y);
}

TEST_F(RealWorldTest, ChangedWaitsForTheOutermostEndUpdate) {
  int calls = 0;
  TRealWorld* sender = nullptr;
  rw.OnChange = [&](TRealWorld* s) {
    ++calls;
    sender = s;
  };
  rw.Changed();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(sender, &rw);
  rw.BeginUpdate();
  rw.BeginUpdate();
  rw.Changed();
  rw.Changed();
  rw.EndUpdate();
  EXPECT_EQ(calls, 1);
  rw.EndUpdate();
  EXPECT_EQ(calls, 2);
  rw.BeginUpdate();
  rw.EndUpdate();
  EXPECT_EQ(calls, 2);
  // Zooming is not a change by itself.
  rw.ZoomTo(FR(0, 0, 10, 10));
  EXPECT_EQ(calls, 2);
}

TEST_F(RealWorldTest, LinesAreClippedToTheClipRectangle) {
  canvas.Pen.Color = clBlue;
  rw.Line(V(-5000, 200), V(5000, 200));
  // Clip margin: pen width 1 + 10 pixels beyond the screen.
  EXPECT_EQ(canvas.Strings(), (std::vector<std::string>{"MoveTo(-11,300)", "LineTo(811,300)",
                                                        "SetPixel(811,300,$00FF0000)"}));
  canvas.Clear();
  rw.Line(V(100, 1000), V(500, 2000));  // wholly above
  rw.Line(V(-100, -100), V(-50, 500));  // wholly left
  EXPECT_TRUE(canvas.Calls.empty());

  // Visible line: no clipping, last pixel set.
  rw.MoveTo(V(0, 0));
  rw.LineTo(V(300, 400));
  EXPECT_EQ(canvas.Strings(),
            (std::vector<std::string>{"MoveTo(0,567)", "LineTo(400,34)", "SetPixel(400,34,$00FF0000)"}));
  EXPECT_EQ(rw.CurrentPos().x, 300);

  // A diagonal far beyond the coordinate range on both ends.
  canvas.Clear();
  rw.Line(V(-1e6, -1e6), V(1e6, 1e6));
  ASSERT_EQ(canvas.Count("LineTo"), 1);
  ExpectAllWithinClip();

  // A wider pen widens the clip margin.
  canvas.Clear();
  canvas.Pen.Width = 5;
  rw.Line(V(-5000, 200), V(5000, 200));
  EXPECT_EQ(canvas.Calls[0].Str(), "MoveTo(-15,300)");
}

TEST_F(RealWorldTest, LineWithClippingOffConvertsDirectly) {
  rw.SetClipping(false);
  rw.Line(V(-30, 0), V(0, 0));
  EXPECT_EQ(canvas.Calls[0].Str(), "MoveTo(-40,567)");
  canvas.Clear();
  rw.Line(V(-1e6, 0), V(0, 0));  // no screen position: nothing drawn
  EXPECT_TRUE(canvas.Calls.empty());
}

TEST_F(RealWorldTest, ArcsAreDrawnAtOneSegmentPerThreeDegrees) {
  struct Case {
    Extended degrees;
    int lines;
  };
  for (const Case& c : {Case{2, 1}, Case{90, 30}, Case{-90, 30}, Case{360, 120}, Case{1, 1}}) {
    canvas.Clear();
    rw.Arc(V(300, 200), V(350, 200), c.degrees * kPi / 180);
    EXPECT_EQ(canvas.Count("MoveTo"), 1) << double(c.degrees);
    EXPECT_EQ(canvas.Count("LineTo"), c.lines) << double(c.degrees);
  }
  // 2 degrees: one straight segment from start to end.
  canvas.Clear();
  rw.Arc(V(300, 200), V(350, 200), 2 * kPi / 180);
  const TPoint s = Screen(V(350, 200));
  const TPoint e = Screen(V(300 + 50 * std::cos(2 * kPi / 180), 200 + 50 * std::sin(2 * kPi / 180)));
  EXPECT_EQ(canvas.Strings(), (std::vector<std::string>{
                                  "MoveTo(" + std::to_string(s.X) + "," + std::to_string(s.Y) + ")",
                                  "LineTo(" + std::to_string(e.X) + "," + std::to_string(e.Y) + ")"}));
}

TEST_F(RealWorldTest, ArcRunsCounterClockwiseInTheMirroredView) {
  // A clockwise quarter is drawn from its end, the other way round.
  rw.Arc(V(300, 200), V(350, 200), -kPi / 2);
  const TPoint end = Screen(V(300, 150));
  EXPECT_EQ(canvas.Calls.front().Str(),
            "MoveTo(" + std::to_string(end.X) + "," + std::to_string(end.Y) + ")");
  canvas.Clear();
  rw.Arc(V(300, 200), V(350, 200), kPi / 2);
  const TPoint start = Screen(V(350, 200));
  EXPECT_EQ(canvas.Calls.front().Str(),
            "MoveTo(" + std::to_string(start.X) + "," + std::to_string(start.Y) + ")");
  const TPoint top = Screen(V(300, 250));
  EXPECT_EQ(canvas.Calls.back().Str(), "LineTo(" + std::to_string(top.X) + "," + std::to_string(top.Y) + ")");
}

TEST_F(RealWorldTest, ArcsAreClippedOnAllFourSides) {
  // Centre on the left edge of the clip rectangle: only the right half.
  const Extended x1 = rw.ClipRect().Min.x;
  rw.Arc(V(x1, 200), V(x1 + 100, 200), 2 * kPi);
  ExpectAllWithinClip();
  EXPECT_EQ(canvas.Count("MoveTo"), 2);  // two pieces: below and above the start
  EXPECT_EQ(canvas.Count("LineTo"), 60);

  // A circle around the whole screen draws nothing.
  canvas.Clear();
  rw.Arc(V(300, 200), V(300 + 5000, 200), 2 * kPi);
  EXPECT_TRUE(canvas.Calls.empty());

  // A circle wholly outside draws nothing.
  rw.Arc(V(-3000, 200), V(-2900, 200), 2 * kPi);
  EXPECT_TRUE(canvas.Calls.empty());

  // Zoomed far in, a large circle through the screen is cut to it.
  rw.ZoomTo(FR(290, 190, 310, 210));
  rw.Arc(V(300, -99800), V(300, 200), 2 * kPi);
  EXPECT_GT(canvas.Count("LineTo"), 0);
  ExpectAllWithinClip();

  // Cut on the corner: a clockwise arc through the top right corner.
  rw.ZoomAll();
  canvas.Clear();
  rw.Arc(V(600, 425), V(500, 425), -2 * kPi);
  EXPECT_GT(canvas.Count("LineTo"), 0);
  ExpectAllWithinClip();
}

TEST_F(RealWorldTest, ArcThroughThreePoints) {
  rw.Arc3Points(V(350, 200), V(300, 250), V(250, 200));
  EXPECT_EQ(canvas.Count("LineTo"), 60);
  canvas.Clear();
  rw.Arc3Points(V(0, 0), V(100, 100), V(200, 200));  // collinear
  EXPECT_TRUE(canvas.Calls.empty());
}

TEST_F(RealWorldTest, EllipseArcs) {
  const TVektor c = V(300, 200), a = V(100, 0), b = V(0, 50);
  rw.EllipseAxes(c, a, b);
  EXPECT_EQ(canvas.Count("MoveTo"), 1);
  EXPECT_EQ(canvas.Count("LineTo"), 120);
  EXPECT_EQ(canvas.Calls.front().Str(), canvas.Calls.back().Str().replace(0, 6, "MoveTo"));

  // A quarter counter-clockwise, three quarters clockwise, at least 10.
  canvas.Clear();
  rw.ArcPoints(c, a, b, V(400, 200), V(300, 250), false);
  EXPECT_EQ(canvas.Count("LineTo"), 30);
  canvas.Clear();
  rw.ArcPoints(c, a, b, V(400, 200), V(300, 250), true);
  EXPECT_EQ(canvas.Count("LineTo"), 90);
  canvas.Clear();
  rw.ArcPoints(c, a, b, V(400, 200), V(300 + 100 * std::cos(0.1L), 200 + 50 * std::sin(0.1L)),
               false);
  EXPECT_EQ(canvas.Count("LineTo"), 10);

  // Centre on the left clip edge: the right half, within the clip.
  canvas.Clear();
  const Extended x1 = rw.ClipRect().Min.x;
  rw.EllipseAxes(V(x1, 200), a, b);
  ExpectAllWithinClip();
  EXPECT_GE(canvas.Count("LineTo"), 58);
  EXPECT_LE(canvas.Count("LineTo"), 62);

  // Mirrored axes (B to the right of A) clip the same way.
  canvas.Clear();
  rw.EllipseAxes(V(x1, 200), a, V(0, -50));
  ExpectAllWithinClip();
  EXPECT_GE(canvas.Count("LineTo"), 58);

  // Wholly outside: nothing.
  canvas.Clear();
  rw.EllipseAxes(V(-3000, 200), a, b);
  EXPECT_TRUE(canvas.Calls.empty());
}

TEST_F(RealWorldTest, UnclippedEllipseSkipsPointsOffRangeInsteadOfThrowing) {
  rw.SetClipping(false);
  // The left part of this ellipse lies beyond -10000 pixels.
  EXPECT_NO_THROW(rw.ArcPoints(V(300, 200), V(-9000, 0), V(0, 100), V(-8700, 200), V(300, 300),
                               false));
  EXPECT_NO_THROW(rw.ArcPoints(V(300, 200), V(9000, 0), V(0, 100), V(300, 300), V(300, 100), false));
  for (const auto& call : canvas.Calls) {
    EXPECT_GT(call.Args[0], -10000);
    EXPECT_LT(call.Args[0], 10000);
  }
  EXPECT_GT(canvas.Count("LineTo"), 0);
}

TEST_F(RealWorldTest, CirclesAndMarkers) {
  canvas.Pen.Color = clRed;
  rw.Circle(V(300, 200), 30);  // 40 pixels
  const TPoint c = Screen(V(300, 200));
  EXPECT_EQ(canvas.Calls.at(0).Str(), "Ellipse(" + std::to_string(c.X - 40) + "," +
                                          std::to_string(c.Y - 40) + "," + std::to_string(c.X + 41) +
                                          "," + std::to_string(c.Y + 41) + ")");

  // At scale 2 a radius of 0.1 mm is the five-pixel cross.
  rw.ZoomTo(FR(0, 0, 400, 300));
  ASSERT_NEAR(double(rw.Scale()), 2, 1e-12);
  canvas.Clear();
  rw.Circle(V(100, 100), 0.1L);
  EXPECT_EQ(canvas.Strings(),
            (std::vector<std::string>{"SetPixel(200,400,$000000FF)", "SetPixel(199,400,$000000FF)",
                                      "SetPixel(201,400,$000000FF)", "SetPixel(200,399,$000000FF)",
                                      "SetPixel(200,401,$000000FF)"}));

  // A circle reaching beyond the coordinate range is drawn as a clipped arc.
  canvas.Clear();
  rw.Circle(V(100, 100), 6000);
  EXPECT_EQ(canvas.Count("Ellipse"), 0);
  ExpectAllWithinClip();

  canvas.Clear();
  rw.DrawMarker(V(100, 100));
  EXPECT_EQ(canvas.Strings(), (std::vector<std::string>{"Rectangle(198,398,203,403)"}));
}

TEST_F(RealWorldTest, RectanglesAreCutToTheClipRectangle) {
  rw.Rectangle(FR(300, 400, 0, 0));
  EXPECT_EQ(canvas.Strings(), (std::vector<std::string>{"Rectangle(0,34,401,568)"}));
  canvas.Clear();
  rw.Rectangle(FR(-5000, -5000, 300, 5000));
  EXPECT_EQ(canvas.Strings(), (std::vector<std::string>{"Rectangle(-11,-11,401,612)"}));
  canvas.Clear();
  rw.Rectangle(FR(700, 0, 800, 100));  // beyond the visible window
  EXPECT_TRUE(canvas.Calls.empty());
  TRect s{1, 2, 3, 4};
  EXPECT_FALSE(rw.WorldRectToScreen(FR(-100, 430, -50, 500), s));
  EXPECT_EQ(s, (TRect{1, 2, 3, 4}));
}

TEST_F(RealWorldTest, PolygonsAreClippedAgainstAllSides) {
  // Half outside on the left: filled up to the clip rectangle's edge.
  const std::vector<TVektor> square{V(-100, 100), V(100, 100), V(100, 300), V(-100, 300)};
  rw.Polygon(square);
  EXPECT_EQ(canvas.Strings(),
            (std::vector<std::string>{"Polygon[(-11,434),(133,434),(133,167),(-11,167)]"}));

  // Wholly outside: nothing.
  canvas.Clear();
  rw.Polygon(std::vector<TVektor>{V(-500, 0), V(-400, 0), V(-450, 100)});
  EXPECT_TRUE(canvas.Calls.empty());

  // A triangle over the top right corner gets the corner as a vertex.
  canvas.Clear();
  rw.PolygonFromArray(std::vector<TVektor>{V(500, 300), V(5000, 300), V(500, 5000)});
  ASSERT_EQ(canvas.Count("Polygon"), 1);
  const auto& pts = canvas.Calls[0].Points;
  EXPECT_EQ(pts.size(), 4u);
  for (const TPoint& p : pts) {
    EXPECT_LE(p.X, 811);
    EXPECT_GE(p.Y, -11);
  }
  EXPECT_NE(std::find(pts.begin(), pts.end(), TPoint{811, -11}), pts.end());

  // Only the points up to the high index.
  canvas.Clear();
  rw.PolygonFromArray(square, 1);
  EXPECT_EQ(canvas.Strings(), (std::vector<std::string>{"Polygon[(-11,434),(-11,434),(133,434)]"}));
  canvas.Clear();
  rw.PolygonFromArray(square, -1);
  rw.PolygonFromArray(std::vector<TVektor>{}, 5);
  EXPECT_TRUE(canvas.Calls.empty());

  // The polyline uses the same (closed) clipping, drawn open.
  canvas.Clear();
  rw.Polyline(square);
  EXPECT_EQ(canvas.Strings(),
            (std::vector<std::string>{"Polyline[(-11,434),(133,434),(133,167),(-11,167)]"}));
}

TEST_F(RealWorldTest, PolyBezierIsNotClipped) {
  rw.PolyBezier(std::vector<TVektor>{V(0, 0), V(-30, 0), V(300, 400), V(600, 400)});
  EXPECT_EQ(canvas.Strings(), (std::vector<std::string>{"PolyBezier[(0,567),(-40,567),(400,34),(800,34)]"}));
  canvas.Clear();
  rw.PolyBezier(std::vector<TVektor>{V(0, 0), V(-1e6, 0), V(300, 400), V(600, 400)});
  EXPECT_TRUE(canvas.Calls.empty());
}

TEST_F(RealWorldTest, TextOutAlignsAndReportsItsBox) {
  TFRect r = FR(1, 2, 3, 4);
  rw.TextOut("", V(300, 200), clRed, clWhite, 0, 0, r);
  EXPECT_TRUE(canvas.Calls.empty());
  EXPECT_EQ(r.Min.x, 1);

  // "abc" is 18 x 13 pixels; the point (300, 200) is the pixel (400, 300).
  rw.TextOut("abc", V(300, 200), clYellow, clBlack, 2, 2, r);
  EXPECT_EQ(canvas.Strings(),
            (std::vector<std::string>{"FillRect(390,286,410,301)", "TextOut(391,287,'abc')"}));
  EXPECT_EQ(canvas.Calls[1].Font.Color, clYellow);
  EXPECT_EQ(canvas.Calls[1].Brush.Style, bsSolid);
  EXPECT_EQ(canvas.Calls[1].Brush.Color, clBlack);
  EXPECT_NEAR(double(r.Min.x), 300 - 7.5, 1e-9);
  EXPECT_NEAR(double(r.Max.x), 300 + 7.5, 1e-9);
  EXPECT_LT(r.Min.y, r.Max.y);
  // Box rows 286..301 are world Y 199.5..210.75.
  EXPECT_NEAR(double(r.Min.y), 199.5, 1e-9);
  EXPECT_NEAR(double(r.Max.y), 210.75, 1e-9);

  struct Case {
    int h, v;
    const char* out;
  };
  for (const Case& c : {Case{0, 0, "TextOut(400,300,'abc')"}, Case{1, 0, "TextOut(382,300,'abc')"},
                        Case{0, 1, "TextOut(400,294,'abc')"}}) {
    canvas.Clear();
    rw.TextOut("abc", V(300, 200), clRed, clNone, c.h, c.v, r);
    ASSERT_EQ(canvas.Calls.size(), 1u);
    EXPECT_EQ(canvas.Calls[0].Str(), c.out);
    EXPECT_EQ(canvas.Calls[0].Brush.Style, bsClear);
  }

  // Off range: nothing drawn, the box is the point.
  canvas.Clear();
  rw.TextOut("abc", V(9000, 200), clRed, clNone, 0, 0, r);
  EXPECT_TRUE(canvas.Calls.empty());
  EXPECT_EQ(r.Min.x, 9000);
  EXPECT_EQ(r.Max.x, 9000);
}

TEST_F(RealWorldTest, DimensionLabelsUseTheDimensionToolsAndRestoreTheCanvas) {
  canvas.Pen.Color = clGreen;
  canvas.Font.Name = "Courier";
  rw.LengthLabel(V(0, 0), V(300, 400), V(0, 0));
  ASSERT_EQ(canvas.Calls.size(), 1u);
  // Midpoint (150, 200) is the pixel (200, 300); "500.0" is 30 x 13.
  EXPECT_EQ(canvas.Calls[0].Str(), "TextOut(185,287,'500.0')");
  EXPECT_EQ(canvas.Calls[0].Font.Name, "Arial");
  EXPECT_EQ(canvas.Calls[0].Font.Color, clRed);
  EXPECT_EQ(canvas.Calls[0].Pen.Color, clRed);
  EXPECT_EQ(canvas.Calls[0].Brush.Color, clBtnFace);
  EXPECT_EQ(canvas.Pen.Color, clGreen);
  EXPECT_EQ(canvas.Font.Name, "Courier");

  struct Case {
    Extended a1, a2;
    const char* text;  // nullptr: no label
  };
  for (const Case& c : {Case{kPi / 2, 0, nullptr}, Case{0, kPi / 4, "45.0\xB0"},
                        Case{kPi, 0, nullptr}, Case{0.3L, 0.3L, nullptr},
                        Case{1, 0, "57.3\xB0"}, Case{0, 2 * kPi - 0.5L * kPi / 180, "0.5\xB0"},
                        Case{(90.04L) * kPi / 180, 0, nullptr}, Case{(12.345L) * kPi / 180, 0, "12.35\xB0"}}) {
    canvas.Clear();
    rw.AngleLabel(V(300, 200), c.a1, c.a2);
    if (!c.text) {
      EXPECT_EQ(canvas.Count("TextOut"), 0) << double(c.a1);
    } else {
      ASSERT_EQ(canvas.Count("TextOut"), 1) << c.text;
      EXPECT_EQ(canvas.Calls[0].Text, c.text);
    }
  }
}

TEST_F(RealWorldTest, RubberBandProtectsItsPenFromColourChanges) {
  canvas.Pen = TPen{clGreen, psDash, 3, pmCopy};
  canvas.Brush = TBrush{clYellow, bsSolid};
  EXPECT_EQ(&rw.GetPen(), &canvas.Pen);

  rw.SetXorMode(true);
  EXPECT_TRUE(rw.XorMode());
  EXPECT_EQ(canvas.Pen, (TPen{clBlack, psSolid, 1, pmNotXor}));
  EXPECT_EQ(canvas.Brush.Style, bsClear);
  rw.GetPen().Color = clRed;  // goes to the saved pen
  rw.GetBrush().Color = clWhite;
  EXPECT_EQ(canvas.Pen.Color, clBlack);
  rw.SetXorMode(true);  // unchanged: nothing happens
  EXPECT_EQ(canvas.Pen.Mode, pmNotXor);

  rw.SetXorMode(false);
  EXPECT_EQ(canvas.Pen, (TPen{clRed, psDash, 3, pmCopy}));
  EXPECT_EQ(canvas.Brush, (TBrush{clWhite, bsSolid}));
  EXPECT_EQ(&rw.GetPen(), &canvas.Pen);

  // A dimension label in the middle of a rubber band keeps both sets.
  rw.SetXorMode(true);
  rw.LengthLabel(V(0, 0), V(100, 0), V(0, 0));
  EXPECT_EQ(canvas.Pen.Mode, pmNotXor);
  rw.SetXorMode(false);
  EXPECT_EQ(canvas.Pen.Mode, pmCopy);
  EXPECT_EQ(canvas.Pen.Color, clRed);

  EXPECT_EQ(rw.OverrideColor(), clNone);
  rw.SetOverrideColor(clFuchsia);
  EXPECT_EQ(rw.OverrideColor(), clFuchsia);
}

TEST(RealWorld, DrawsNothingWithoutACanvas) {
  TRealWorld rw(false, true);
  rw.SetScreenRect(TRect{0, 0, 100, 100});
  rw.SetWorldLimits(FR(0, 0, 10, 10));
  TFRect r;
  EXPECT_NO_THROW({
    rw.Line(V(0, 0), V(5, 5));
    rw.Arc(V(5, 5), V(6, 5), 1);
    rw.EllipseAxes(V(5, 5), V(1, 0), V(0, 1));
    rw.Circle(V(5, 5), 1);
    rw.Polygon(std::vector<TVektor>{V(0, 0), V(1, 0), V(1, 1)});
    rw.TextOut("x", V(1, 1), clRed, clNone, 0, 0, r);
    rw.SetXorMode(true);
    rw.GetPen().Color = clRed;
    rw.SetXorMode(false);
  });
}

}  // namespace

namespace {

struct Seg {
  double x1, y1, x2, y2;
};

std::vector<Seg> Segments(const TRecordingCanvas& c) {
  std::vector<Seg> s;
  double px = 0, py = 0;
  for (const auto& call : c.Calls) {
    if (call.Op == "MoveTo") {
      px = call.Args[0];
      py = call.Args[1];
    } else if (call.Op == "LineTo") {
      s.push_back({px, py, double(call.Args[0]), double(call.Args[1])});
      px = call.Args[0];
      py = call.Args[1];
    }
  }
  return s;
}

double DistToSegments(const std::vector<Seg>& segs, double x, double y) {
  double best = 1e300;
  for (const Seg& s : segs) {
    const double dx = s.x2 - s.x1, dy = s.y2 - s.y1;
    const double l2 = dx * dx + dy * dy;
    double t = l2 > 0 ? ((x - s.x1) * dx + (y - s.y1) * dy) / l2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    best = std::min(best, std::hypot(s.x1 + t * dx - x, s.y1 + t * dy - y));
  }
  return best;
}

// Clipped arcs and ellipse arcs draw exactly the part of the curve inside
// the clip rectangle: every piece of the curve well inside is covered, and
// nothing is drawn off the curve or outside.
class ClippedCurves : public ::testing::Test {
protected:
  TRecordingCanvas canvas{800, 600};
  TRealWorld rw{false, true};
  unsigned seed = 12345;

  double Rand(double lo, double hi) {
    seed = seed * 1103515245u + 12345u;
    return lo + (hi - lo) * double((seed >> 8) & 0xFFFFFF) / double(0xFFFFFF);
  }

  void SetUp() override {
    rw.SetCanvas(&canvas);
    rw.SetScreenRect(TRect{0, 0, 800, 600});
    rw.SetWorldLimits(FR(0, 0, 600, 400));
  }

  // Checks the drawing of the curve point(t), t in [t0, t1].
  template <class F>
  void Check(F point, double t0, double t1, const std::string& what) {
    const auto segs = Segments(canvas);
    const TFRect& c = rw.ClipRect();
    const double margin = 1.0;
    int inside = 0;
    for (int i = 0; i <= 400; ++i) {
      const TVektor p = point(t0 + (t1 - t0) * i / 400);
      if (p.x < c.Min.x + margin || p.x > c.Max.x - margin || p.y < c.Min.y + margin ||
          p.y > c.Max.y - margin)
        continue;
      ++inside;
      TPoint s;
      ASSERT_TRUE(rw.WorldToScreen(p, s));
      ASSERT_LT(DistToSegments(segs, s.X, s.Y), 2.5) << what << " t=" << i;
    }
    // Every drawn vertex lies on the curve and inside the clip rectangle.
    for (const Seg& s : segs) {
      for (auto [x, y] : {std::pair{s.x1, s.y1}, std::pair{s.x2, s.y2}}) {
        ASSERT_GE(x, -12) << what;
        ASSERT_LE(x, 812) << what;
        ASSERT_GE(y, -12) << what;
        ASSERT_LE(y, 612) << what;
        const TVektor w = rw.ScreenToWorld(TPoint{int(x), int(y)});
        double best = 1e300;
        for (int i = 0; i <= 2000; ++i) {
          const TVektor p = point(t0 + (t1 - t0) * i / 2000);
          best = std::min(best, double(std::hypot(p.x - w.x, p.y - w.y)));
        }
        ASSERT_LT(best, 2.0) << what << " vertex " << x << "," << y;
      }
    }
    if (inside > 10) {
      EXPECT_FALSE(segs.empty()) << what;
    }
  }
};

TEST_F(ClippedCurves, CircularArcsMatchTheirVisiblePart) {
  for (int k = 0; k < 150; ++k) {
    canvas.Clear();
    // Unmirrored views keep clockwise arcs clockwise.
    rw.SetMirrorY(k % 2 == 0);
    const TVektor m = V(Rand(-300, 900), Rand(-300, 700));
    const double r = Rand(5, 700);
    const double a0 = Rand(-kPi, kPi);
    const double sweep = Rand(-2 * kPi, 2 * kPi);
    rw.Arc(m, V(m.x + r * std::cos(a0), m.y + r * std::sin(a0)), sweep);
    Check([&](double t) { return V(m.x + r * std::cos(a0 + t), m.y + r * std::sin(a0 + t)); }, 0,
          sweep, "arc " + std::to_string(k));
    if (HasFatalFailure()) return;
  }
}

TEST_F(ClippedCurves, EllipseArcsMatchTheirVisiblePart) {
  {
    // Sheared axes whose sum is short: the flat ellipse crosses the top
    // edge far from its centre.
    const TVektor m = V(300, 425), a = V(300, 0), b = V(-290, 20);
    auto point = [&](double t) {
      return V(m.x + std::cos(t) * a.x + std::sin(t) * b.x, m.y + std::cos(t) * a.y + std::sin(t) * b.y);
    };
    rw.EllipseAxes(m, a, b);
    Check(point, 0, 2 * kPi, "sheared");
    if (HasFatalFailure()) return;
  }
  for (int k = 0; k < 150; ++k) {
    canvas.Clear();
    const TVektor m = V(Rand(-300, 900), Rand(-300, 700));
    const double ra = Rand(5, 600), rb = Rand(5, 600), rot = Rand(-kPi, kPi);
    const double sign = k % 3 == 0 ? -1 : 1;  // some mirrored bases
    const TVektor a = V(ra * std::cos(rot), ra * std::sin(rot));
    TVektor b = V(-sign * rb * std::sin(rot), sign * rb * std::cos(rot));
    if (k % 5 == 4)  // strongly sheared axes: A + B is short
      b = V(rb * std::cos(rot + 2.9), rb * std::sin(rot + 2.9));
    auto point = [&](double t) {
      return V(m.x + std::cos(t) * a.x + std::sin(t) * b.x, m.y + std::cos(t) * a.y + std::sin(t) * b.y);
    };
    double t0 = Rand(-kPi, kPi), t1 = Rand(-kPi, kPi);
    const bool clockwise = k % 2 == 1;
    rw.ArcPoints(m, a, b, point(t0), point(t1), clockwise);
    if (clockwise) std::swap(t0, t1);
    if (t1 <= t0) t1 += 2 * kPi;
    Check(point, t0, t1, "ellipse " + std::to_string(k));
    if (HasFatalFailure()) return;
  }
}

}  // namespace
