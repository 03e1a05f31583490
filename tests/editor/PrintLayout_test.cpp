/*
 * Checks where PrintLayout puts the margins, title, drawing and text lines, using one fixed page
 * and margins of 1 on each side.
 */
#include "editor/PrintLayout.h"
#include <gtest/gtest.h>

using namespace kl;

namespace {

TPrintPage A4() {
  TPrintPage p;
  p.Width = 2480;
  p.Height = 3508;
  p.CharWidth = 25;
  p.CharHeight = 50;
  p.TitleHeight = 70;
  return p;
}

TMarginRec Ones() {
  TMarginRec m;
  m.Left = m.Right = m.Top = m.Bottom = 1;
  return m;
}

}  // namespace

TEST(PrintLayout, MarginsTitleDrawingAndPagination) {
  // A 600 x 400 x 19 panel in the oblique view: 609.5 x 409.5.
  const TPrintLayoutResult l = PrintLayout(A4(), Ones(), 1, 609.5, 409.5, 100);
  EXPECT_EQ(l.Margins.Left, 53);
  EXPECT_EQ(l.Margins.Right, 53);
  EXPECT_EQ(l.Margins.Top, 176);
  EXPECT_EQ(l.Margins.Bottom, 176);
  EXPECT_EQ(l.TitleX, 53);
  EXPECT_EQ(l.TitleY, 176);
  EXPECT_EQ(l.DrawX, 53);
  EXPECT_EQ(l.DrawY, 246);
  // The width between the margins sets the scale: 2480 - 2 * 53 = 2374, and in proportion 2374 *
  // 409.5 / 609.5 = 1595 for the height.
  EXPECT_EQ(l.DrawWidth, 2374);
  EXPECT_EQ(l.DrawHeight, 1595);
  int perPage[3] = {0, 0, 0};
  for (const TPrintLine& line : l.Lines) {
    ASSERT_LT(line.Page, 3);
    ++perPage[line.Page];
  }
  EXPECT_EQ(perPage[0], 28);
  EXPECT_EQ(perPage[1], 65);
  EXPECT_EQ(perPage[2], 7);
  EXPECT_EQ(l.Lines[0].Y, 246 + 1595);
  EXPECT_EQ(l.Lines[28].Y, 0);
}

TEST(PrintLayout, ATallDrawingIsNarrowedToThePage) {
  // A 400 x 2000 x 19 panel: 409.5 x 2009.5.
  const TPrintLayoutResult l = PrintLayout(A4(), Ones(), 1, 409.5, 2009.5, 0);
  EXPECT_EQ(l.DrawHeight, 3508 - 176 - 246);
  // Here the height is the limit, so the width follows from it: 3086 * 409.5 / 2009.5 rounds to
  // 629.
  EXPECT_EQ(l.DrawWidth, 629);
  EXPECT_TRUE(l.Lines.empty());
  // Three title lines move the drawing down by three title heights.
  EXPECT_EQ(PrintLayout(A4(), Ones(), 3, 100, 50, 0).DrawY, 176 + 210);
}
