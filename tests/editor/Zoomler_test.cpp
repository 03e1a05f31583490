#include "editor/Zoomler.h"
#include <QTest>
#include <gtest/gtest.h>
#include <limits>
#include <sstream>
#include <string>
#include <vector>
#include "EditorTest.h"

using namespace kl;
using namespace kl::test;

namespace {
struct ZoomFixture : ::testing::Test {
  TZoomlerModel M;
  std::vector<std::string> Log;
  ZoomFixture() {
    M.SetSize(200, 14);
    M.OnChanged = [this] { Log.push_back("changed"); };
    M.OnZooming = [this] { Log.push_back("zooming"); };
    M.OnScrolling = [this] { Log.push_back("scrolling"); };
  }
};
}  // namespace

TEST_F(ZoomFixture, ThumbsOfTheDefaultBar) {
  EXPECT_EQ(M.StartPos(), 64);
  EXPECT_EQ(M.FinishPos(), 138);
}

TEST_F(ZoomFixture, HitZonesAlongTheBar) {
  struct Case {
    Integer Along, Across;
    TZoomlerModel::THit Hit;
  };
  const Case cases[] = {
      {0, 7, TZoomlerModel::hNone},          {1, 7, TZoomlerModel::hLeftArrow},
      {11, 7, TZoomlerModel::hLeftArrow},    {12, 7, TZoomlerModel::hTrackBefore},
      {63, 7, TZoomlerModel::hTrackBefore},  {64, 7, TZoomlerModel::hNone},
      {65, 7, TZoomlerModel::hStartThumb},   {75, 7, TZoomlerModel::hStartThumb},
      {76, 7, TZoomlerModel::hMiddle},       {126, 7, TZoomlerModel::hMiddle},
      {127, 7, TZoomlerModel::hFinishThumb}, {137, 7, TZoomlerModel::hFinishThumb},
      {139, 7, TZoomlerModel::hTrackAfter},  {188, 7, TZoomlerModel::hTrackAfter},
      {189, 7, TZoomlerModel::hRightArrow},  {199, 7, TZoomlerModel::hRightArrow},
      {100, 2, TZoomlerModel::hNone},        {100, 11, TZoomlerModel::hNone},
  };
  for (const Case& c : cases) EXPECT_EQ(M.HitTest(c.Along, c.Across), c.Hit) << c.Along << "," << c.Across;
  EXPECT_EQ(M.CursorAt(70, 7), TZoomlerModel::crSize);
  EXPECT_EQ(M.CursorAt(100, 7), TZoomlerModel::crHand);
  EXPECT_EQ(M.CursorAt(30, 7), TZoomlerModel::crDefault);
}

TEST_F(ZoomFixture, DraggingTheStartThumbPastTheFinishLeavesTheMiddle) {
  M.MouseDown(70, 7);
  EXPECT_EQ(M.DragMode(), TZoomlerModel::dmStart);
  M.MouseMove(400);
  EXPECT_DOUBLE_EQ(M.Start(), 50);
  EXPECT_DOUBLE_EQ(M.Finish(), 52);
  M.MouseUp();
  EXPECT_EQ(Log, (std::vector<std::string>{"zooming", "changed"}));
  EXPECT_GE(M.FinishPos() - M.StartPos(), 30);
}

TEST_F(ZoomFixture, DraggingShrinksAboutTheMiddleOrScrollsWithinTheRange) {
  const Double perPixel = 1 / M.Scale();
  M.MouseDown(130, 7);  // finish thumb
  M.MouseMove(130 + 16);
  EXPECT_NEAR(M.Start(), 30 - 16 * perPixel, 1e-9);
  EXPECT_NEAR(M.Finish(), 72 + 16 * perPixel, 1e-9);
  M.MouseUp();
  M.SetSelection(30, 72);
  M.MouseDown(100, 7);  // the visible part
  M.MouseMove(1000);
  EXPECT_DOUBLE_EQ(M.Finish(), 100);
  EXPECT_DOUBLE_EQ(M.Start(), 58);
  M.MouseMove(-1000);
  EXPECT_DOUBLE_EQ(M.Start(), 1);
  EXPECT_DOUBLE_EQ(M.Finish(), 43);
}

TEST_F(ZoomFixture, ArrowsAndTracksMoveThePart) {
  EXPECT_TRUE(M.MouseDown(5, 7));
  EXPECT_TRUE(M.LeftPressed());
  EXPECT_DOUBLE_EQ(M.Start(), 29);
  EXPECT_DOUBLE_EQ(M.Finish(), 71);
  M.MouseUp();
  EXPECT_FALSE(M.LeftPressed());
  M.SetSelection(99.5 - 42, 99.5);
  M.MouseDown(195, 7);  // limited by the range
  EXPECT_DOUBLE_EQ(M.Finish(), 100);
  M.SetSelection(30, 72);
  EXPECT_FALSE(M.MouseDown(11 + (64 - 11) / 2, 7));  // half-way along the track before
  EXPECT_NEAR(M.Start(), 1 + 29.0 * 26 / 53, 1e-9);
  EXPECT_NEAR(M.Finish() - M.Start(), 42, 1e-9);
}

TEST_F(ZoomFixture, DoubleClickShowsEverythingUnlessDisabled) {
  M.DblClick();
  EXPECT_DOUBLE_EQ(M.Start(), 1);
  EXPECT_DOUBLE_EQ(M.Finish(), 100);
  M.SetSelection(10, 20);
  M.DblClkEnable = false;
  M.DblClick();
  EXPECT_DOUBLE_EQ(M.Start(), 10);
}

TEST_F(ZoomFixture, SettersKeepTheValuesInOrder) {
  M.SetStart(80);
  EXPECT_DOUBLE_EQ(M.Start(), 71);
  M.SetFinish(10);
  EXPECT_DOUBLE_EQ(M.Finish(), 72);
  M.SetMin(200);
  EXPECT_DOUBLE_EQ(M.Min(), 99);
  M.SetMax(0);
  EXPECT_DOUBLE_EQ(M.Max(), 100);
  M.SetRange(5, 5.5);  // narrower than the step: ignored
  EXPECT_DOUBLE_EQ(M.Max(), 100);
  M.SetSelection(40, 40.5);
  EXPECT_DOUBLE_EQ(M.Finish(), 72);
}

TEST_F(ZoomFixture, CloseThumbsKeepThirtyPixelsApart) {
  // Both thumbs move (64 -> 99, 138 -> 108): the finish thumb moved less and
  // gives way.
  M.SetSelection(50, 55);
  EXPECT_EQ(M.StartPos(), 99);
  EXPECT_EQ(M.FinishPos(), 129);
  // Now the finish thumb moves (129 -> 108) and the start thumb, which
  // stayed, is pushed.
  M.SetSelection(50, 55.1);
  EXPECT_EQ(M.StartPos(), 78);
  EXPECT_EQ(M.FinishPos(), 108);
}

// What a viewport hands the bars for a panel too large to draw: values that
// are no numbers, infinite, too far apart for a width, or out of order. The
// bar keeps what it had; what it takes it lays out without raising.
TEST_F(ZoomFixture, AbsurdRangesAndSelectionsLeaveTheBarAsItWas) {
  const Double NaN = std::numeric_limits<Double>::quiet_NaN();
  const Double Inf = std::numeric_limits<Double>::infinity();
  struct Case {
    Double Lo, Hi;
    bool Taken;
  };
  const Case Cases[] = {
      {NaN, 100, false},     {1, NaN, false},      {-Inf, 100, false},  {1, Inf, false},
      {-Inf, Inf, false},    {-1e308, 1e308, false}, {100, -100, false}, {1e308, -1e308, false},
      {-1e308, -1e307, true}, {-6.25e306, 5.625e307, true},
  };
  for (const bool Range : {true, false}) {
    for (const Case& C : Cases) {
      std::ostringstream Trace;
      Trace << (Range ? "range " : "selection ") << C.Lo << " .. " << C.Hi;
      SCOPED_TRACE(Trace.str());
      TZoomlerModel Bar;
      Bar.SetSize(200, 14);
      if (Range)
        EXPECT_NO_THROW(Bar.SetRange(C.Lo, C.Hi));
      else
        EXPECT_NO_THROW(Bar.SetSelection(C.Lo, C.Hi));
      const Double Lo = Range ? Bar.Min() : Bar.Start(), Hi = Range ? Bar.Max() : Bar.Finish();
      if (C.Taken) {
        EXPECT_EQ(Lo, C.Lo);
        EXPECT_EQ(Hi, C.Hi);
      } else {
        EXPECT_EQ(Lo, Range ? 1 : 30);
        EXPECT_EQ(Hi, Range ? 100 : 72);
        EXPECT_EQ(Bar.StartPos(), 64);
        EXPECT_EQ(Bar.FinishPos(), 138);
      }
      // A bar length beyond the ends, and the thumbs' 30 pixels apart.
      EXPECT_GE(Bar.StartPos(), -230);
      EXPECT_LE(Bar.FinishPos(), 430);
      // A sound range and selection are shown as on a new bar.
      EXPECT_NO_THROW(Bar.SetRange(1, 100));
      EXPECT_NO_THROW(Bar.SetSelection(30, 72));
      EXPECT_EQ(Bar.StartPos(), 64);
      EXPECT_EQ(Bar.FinishPos(), 138);
    }
  }
}

// The editor sets the range first, then the selection: after the panel too
// large to draw, the new panel's range meets the old panel's selection,
// which lies far beyond it. The part then covers the whole bar until the
// new selection comes.
TEST_F(ZoomFixture, ASelectionFarBeyondANewRangeCoversTheBar) {
  M.SetRange(-6.25e306, 5.625e307);
  M.SetSelection(-2.38e307, 7.38e307);
  ASSERT_NO_THROW(M.SetRange(-76.1875, 685.688));
  EXPECT_EQ(M.StartPos(), -200);
  EXPECT_EQ(M.FinishPos(), 400);
  EXPECT_EQ(M.HitTest(100, 7), TZoomlerModel::hMiddle);
  M.SetSelection(-95.08, 704.58);
  EXPECT_EQ(M.StartPos(), 8);
  EXPECT_EQ(M.FinishPos(), 192);
}

TEST(ZoomlerWidget, MouseReachesTheModel) {
  App();
  TZoomler z;
  int changed = 0;
  z.OnChanged = [&](TZoomler*) { ++changed; };
  QTest::mouseDClick(&z, Qt::LeftButton, {}, QPoint(100, 7));
  EXPECT_DOUBLE_EQ(z.Model().Start(), 1);
  EXPECT_GE(changed, 1);
  z.resize(14, 300);
  z.SetOrientation(1);
  EXPECT_EQ(z.Model().Length(), 300);
  EXPECT_EQ(z.Model().StartPos(), 12);
  z.grab();  // paints without a display
}
