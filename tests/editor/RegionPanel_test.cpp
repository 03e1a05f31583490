/*
 * Checks the region pads from the bare arithmetic up to the live widgets. RegionPanelLayout turns
 * a size and a column count into cells, and the widget tests then expect the same numbers from
 * real resizes. The other tests drive TRegionPanel and TRefZPanel by code, mouse and keyboard and
 * compare the selection, the pressed button and the callbacks. Two row counts meet here: Button(X,
 * Y) and the callbacks count rows from the top, while RegionY counts from the bottom.
 */
#include "editor/RegionPanel.h"
#include <QKeyEvent>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include "EditorTest.h"

using namespace kl;
using namespace kl::test;

TEST(RegionPanelLayout, CellsSnappingAndLeftOverPixels) {
  const TRegionLayout a = RegionPanelLayout(80, 80, 3, false);
  EXPECT_EQ(a.CellX, 27);
  EXPECT_EQ(a.CellY, 27);
  // Neighbouring buttons share a border pixel, so three cells of 27 take 3 * 27 - 2 = 79 of the 80
  // pixels, and each Left is 26 further on.
  EXPECT_EQ(a.Width, 79);
  EXPECT_EQ(a.Height, 79);
  EXPECT_EQ(a.Left, (std::array<Integer, 3>{0, 26, 52}));
  EXPECT_EQ(a.ButtonWidth, (std::array<Integer, 3>{27, 27, 27}));

  const TRegionLayout b = RegionPanelLayout(73, 73, 3, false);
  // An exact fit: 3 * 25 - 2 = 73, nothing is left over.
  EXPECT_EQ(b.Width, 73);
  EXPECT_EQ(b.Height, 73);
  EXPECT_EQ(b.Left[2] + b.ButtonWidth[2], 73);

  // Aligned pads keep their size; the two spare pixels widen the first
  // columns.
  const TRegionLayout c = RegionPanelLayout(81, 60, 3, true);
  EXPECT_EQ(c.Width, 81);
  EXPECT_EQ(c.ButtonWidth, (std::array<Integer, 3>{28, 28, 27}));
  EXPECT_EQ(c.Left, (std::array<Integer, 3>{0, 27, 54}));
  EXPECT_EQ(c.Left[2] + c.ButtonWidth[2], 81);

  // Never below three glyphs; the Z pad keeps its width.
  const TRegionLayout d = RegionPanelLayout(10, 10, 3, false);
  // The request for 10 pixels is raised to cells of 18: 3 * 18 - 2 = 52.
  EXPECT_EQ(d.Width, 52);
  EXPECT_EQ(d.Height, 52);
  const TRegionLayout z = RegionPanelLayout(24, 80, 1, false);
  EXPECT_EQ(z.Width, 24);
  EXPECT_EQ(z.Height, 79);
}

namespace {
// Form is the parent of the pads. A pad is a local of its test and so is destroyed before Form,
// which therefore never deletes it as a child.
struct PadFixture : QtFixture {
  QWidget Form;
  std::vector<std::string> Log;
  ERegClick Logger(const std::string& Name) {
    return [this, Name](TCustomRegionPanel*, Integer X, Integer Y) {
      Log.push_back(Name + " " + std::to_string(X) + "," + std::to_string(Y));
    };
  }
};
}  // namespace

TEST_F(PadFixture, SelectionPressesTheMatchingButton) {
  TRegionPanel pad(&Form);
  EXPECT_EQ(pad.RegionX(), 0);
  EXPECT_EQ(pad.RegionY(), 0);
  EXPECT_TRUE(pad.Button(0, 2)->isChecked());  // bottom left
  // RegionY 2 is the top row, hence button row 0; the buttons exclude each other, so the old one
  // comes up.
  pad.SetRegionY(2);
  EXPECT_TRUE(pad.Button(0, 0)->isChecked());  // top row
  EXPECT_FALSE(pad.Button(0, 2)->isChecked());
  pad.SetRegionX(2);
  EXPECT_TRUE(pad.Button(2, 0)->isChecked());

  TRefZPanel z(&Form);
  EXPECT_EQ(z.RefZ(), 0);
  z.SetRefZ(2);
  // RefZ counts from the top, unlike RegionY, and the single column of the Z pad is addressed as
  // column 1. Column 0 gives a null pointer.
  EXPECT_TRUE(z.Button(1, 2)->isChecked());  // the bottom button
  EXPECT_EQ(z.Button(0, 0), nullptr);
}

TEST_F(PadFixture, PadsSnapToTheirGrid) {
  TRegionPanel pad(&Form);
  Form.show();
  EXPECT_EQ(pad.size(), QSize(73, 73));
  pad.resize(80, 80);
  // The pad corrects the size it is given, by the same rule as the layout: 80 becomes 79.
  EXPECT_EQ(pad.size(), QSize(79, 79));
  EXPECT_EQ(pad.Button(2, 2)->geometry(), QRect(52, 52, 27, 27));
}

TEST_F(PadFixture, RightClickPressesTheButtonThenReports) {
  TRegionPanel pad(&Form);
  pad.OnClick = Logger("left");
  pad.OnRightClick = [this, &pad](TCustomRegionPanel*, Integer X, Integer Y) {
    // The button is already pressed when the report comes.
    Log.push_back("right " + std::to_string(X) + "," + std::to_string(Y) +
                  (pad.Button(X, Y)->isChecked() ? " pressed" : ""));
  };
  // Each click must report once and through its own callback; a right click that also fired
  // OnClick would add a third entry to the log.
  QTest::mouseClick(pad.Button(2, 1), Qt::RightButton);
  QTest::mouseClick(pad.Button(1, 0), Qt::LeftButton);
  EXPECT_EQ(Log, (std::vector<std::string>{"right 2,1 pressed", "left 1,0"}));
  EXPECT_EQ(pad.RegionX(), 1);
  // The click was reported as row 0, the top one, which is RegionY 2.
  EXPECT_EQ(pad.RegionY(), 2);
}

TEST_F(PadFixture, HintsGoRowByRowAndEmptyLinesKeepTheOldOne) {
  TRegionPanel pad(&Form);
  // The index of a hint is row * 3 + column, so "tr" at 2 goes to (2, 0) and "l" at 3 to (0, 1).
  // The tenth hint has no button and is dropped.
  pad.SetHints({"tl", "t", "tr", "l", "c", "r", "bl", "b", "br", "extra"});
  EXPECT_EQ(pad.Button(2, 0)->toolTip(), "tr");
  EXPECT_EQ(pad.Button(0, 1)->toolTip(), "l");
  pad.SetHints({"", "top"});
  EXPECT_EQ(pad.Button(0, 0)->toolTip(), "tl");
  EXPECT_EQ(pad.Button(1, 0)->toolTip(), "top");
  TRefZPanel z(&Form);
  z.SetHints({"oben", "mitte", "unten"});
  EXPECT_EQ(z.Button(1, 2)->toolTip(), "unten");
}

// The pads take the arrow keys: the selection stays, nothing is picked and
// the keys go no further. Other keys go on to the form.
TEST_F(PadFixture, ArrowKeysAreTakenAndPickNothing) {
  // Qt hands a key event that a child ignores to its parent, so Keys holds just what the pads let
  // through.
  struct TForm : QWidget {
    std::vector<int> Keys;
    void keyPressEvent(QKeyEvent* E) override { Keys.push_back(E->key()); }
  } form;
  TRegionPanel pad(&form);
  TRefZPanel z(&form);
  std::vector<std::string> log;
  auto logger = [&log](TCustomRegionPanel*, Integer X, Integer Y) {
    log.push_back(std::to_string(X) + "," + std::to_string(Y));
  };
  pad.OnClick = logger;
  pad.OnRightClick = logger;
  z.OnClick = logger;
  // The centre is selected because an arrow in any direction could move away from it. The
  // callbacks are already set, so the empty log below also shows that selecting by code reports no
  // click.
  pad.SetRegionX(1);
  pad.SetRegionY(1);
  z.SetRefZ(1);
  // The casts give both list entries one type, which the deduction of the braced list needs.
  for (TCustomRegionPanel* p : {static_cast<TCustomRegionPanel*>(&pad), static_cast<TCustomRegionPanel*>(&z)})
    for (Qt::Key key : {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down}) QTest::keyClick(p, key);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(pad.RegionX(), 1);
  EXPECT_EQ(pad.RegionY(), 1);
  EXPECT_EQ(z.RefZ(), 1);
  EXPECT_TRUE(pad.Button(1, 1)->isChecked());
  EXPECT_TRUE(form.Keys.empty());
  // A letter does arrive at the form, which shows that the empty list above comes from the arrow
  // keys being taken and not from a broken path.
  QTest::keyClick(&pad, Qt::Key_A);
  EXPECT_EQ(form.Keys, std::vector<int>{Qt::Key_A});
}

TEST_F(PadFixture, ExtSpeedButtonReportsRightClicksInsideOnly) {
  TExtSpeedButton b(&Form);
  b.resize(20, 20);
  int rights = 0, lefts = 0;
  b.OnRightClick = [&](TExtSpeedButton*) { ++rights; };
  QObject::connect(&b, &QToolButton::clicked, [&] { ++lefts; });
  QTest::mouseClick(&b, Qt::RightButton);
  // A release at (50, 50) lies outside the 20 x 20 button and must not count.
  QTest::mouseRelease(&b, Qt::RightButton, {}, QPoint(50, 50));
  QTest::mouseClick(&b, Qt::LeftButton);
  EXPECT_EQ(rights, 1);
  EXPECT_EQ(lefts, 1);
}
