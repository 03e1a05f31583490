#include "platform/RecordingCanvas.h"

#include <gtest/gtest.h>

#include <vector>

using namespace kl;

namespace {

TEST(RecordingCanvas, RecordsEveryDrawingCallWithItsTools) {
  TRecordingCanvas c(200, 100);
  c.Pen.Color = clRed;
  c.MoveTo(1, 2);
  c.LineTo(3, 4);
  c.Pen.Mode = pmNotXor;
  c.SetPixel(3, 4, clBlue);
  c.Brush.Style = bsClear;
  c.Ellipse(0, 0, 10, 10);
  c.Rectangle(1, 1, 5, 5);
  const std::vector<TPoint> pts{{1, 2}, {3, 4}, {5, 6}, {7, 8}};
  c.Polygon(pts);
  c.Polyline(pts);
  c.PolyBezier(pts);
  c.TextOut(5, 6, "abc");
  c.FillRect(TRect{1, 2, 3, 4});
  c.IntersectClipRect(TRect{10, 10, 300, 50});
  c.RemoveClip();
  EXPECT_EQ(c.Strings(), (std::vector<std::string>{
                             "MoveTo(1,2)", "LineTo(3,4)", "SetPixel(3,4,$00FF0000)",
                             "Ellipse(0,0,10,10)", "Rectangle(1,1,5,5)",
                             "Polygon[(1,2),(3,4),(5,6),(7,8)]", "Polyline[(1,2),(3,4),(5,6),(7,8)]",
                             "PolyBezier[(1,2),(3,4),(5,6),(7,8)]", "TextOut(5,6,'abc')",
                             "FillRect(1,2,3,4)", "IntersectClipRect(10,10,300,50)", "RemoveClip"}));
  EXPECT_EQ(c.Calls[0].Pen.Mode, pmCopy);
  EXPECT_EQ(c.Calls[2].Pen.Mode, pmNotXor);
  EXPECT_EQ(c.Calls[1].Pen.Color, clRed);
  EXPECT_EQ(c.Calls[3].Brush.Style, bsClear);
  EXPECT_EQ(c.Count("LineTo"), 1);
  EXPECT_EQ(c.Dump().substr(0, 12), "MoveTo(1,2)\n");
}

TEST(RecordingCanvas, TextExtentAndClipAreDeterministic) {
  TRecordingCanvas c(200, 100);
  EXPECT_EQ(c.TextExtent("abcd"), (TSize{24, 13}));
  c.Font.Size = 16;
  EXPECT_EQ(c.TextExtent("ab"), (TSize{24, 26}));
  EXPECT_EQ(c.TextWidth(""), 0);
  EXPECT_TRUE(c.Calls.empty());  // queries are not recorded

  EXPECT_EQ(c.ClipRect(), (TRect{0, 0, 200, 100}));
  c.IntersectClipRect(TRect{10, -5, 300, 50});
  EXPECT_EQ(c.ClipRect(), (TRect{10, 0, 200, 50}));
  c.RemoveClip();
  EXPECT_EQ(c.ClipRect(), (TRect{0, 0, 200, 100}));
}

TEST(RecordingCanvas, PlayOnRedrawsThePictureMovedWithItsOwnTools) {
  TRecordingCanvas picture(100, 100);
  picture.Pen.Mode = pmNotXor;
  picture.Brush.Style = bsClear;
  picture.MoveTo(1, 2);
  picture.LineTo(3, 4);
  picture.SetPixel(5, 5, clRed);
  picture.Ellipse(0, 0, 10, 10);
  picture.Rectangle(1, 1, 5, 5);
  const TPoint pts[] = {{1, 2}, {3, 4}, {5, 6}, {7, 8}};
  picture.Polygon(pts);
  picture.Polyline(pts);
  picture.PolyBezier(pts);
  picture.TextOut(5, 6, "abc");
  picture.FillRect(TRect{1, 2, 3, 4});
  picture.IntersectClipRect(TRect{10, 10, 30, 30});
  picture.RemoveClip();

  TRecordingCanvas target(500, 500);
  target.Pen.Color = clBlue;
  picture.PlayOn(target, 100, -10);
  EXPECT_EQ(target.Strings(), (std::vector<std::string>{
                                  "MoveTo(101,-8)", "LineTo(103,-6)", "SetPixel(105,-5,$000000FF)",
                                  "Ellipse(100,-10,110,0)", "Rectangle(101,-9,105,-5)",
                                  "Polygon[(101,-8),(103,-6),(105,-4),(107,-2)]",
                                  "Polyline[(101,-8),(103,-6),(105,-4),(107,-2)]",
                                  "PolyBezier[(101,-8),(103,-6),(105,-4),(107,-2)]",
                                  "TextOut(105,-4,'abc')", "FillRect(101,-8,103,-6)"}));
  EXPECT_EQ(target.Calls[0].Pen.Mode, pmNotXor);
  EXPECT_EQ(target.Calls[0].Pen.Color, clBlack);
  EXPECT_EQ(target.Calls[3].Brush.Style, bsClear);
  // The target keeps its own tools and its clipping.
  EXPECT_EQ(target.Pen.Color, clBlue);
  EXPECT_EQ(target.Pen.Mode, pmCopy);
  EXPECT_EQ(target.ClipRect(), (TRect{0, 0, 500, 500}));
}

}  // namespace
