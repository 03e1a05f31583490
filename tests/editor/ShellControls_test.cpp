// The small controls of the editor window: scroll box, preview open dialog,
// picture window, the timer pump and the calculator.
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>
#include <filesystem>
#include "../support/TestFiles.h"
#include "EditorTest.h"
#include "editor/Calculator.h"
#include "editor/OwnerDrawOpenDialog.h"
#include "editor/ScrollBoxEx.h"
#include "editor/ShowPic.h"
#include "editor/TimerPump.h"
#include "tests/support/WaitUntil.h"

using namespace kl;
using namespace kl::test;

// The owner of the box hears of scroll bar actions through OnScroll, and can claim keys through
// OnWantSpecialKey, which then arrive at OnKeyDown.
TEST(ScrollBoxEx, ReportsScrollCodesAndLetsTheOwnerClaimKeys) {
  App();
  TScrollBoxEx box;
  auto* inner = new QWidget;
  inner->resize(1000, 1000);
  box.setWidget(inner);
  box.resize(200, 200);
  std::vector<std::pair<Integer, bool>> scrolls;
  box.OnScroll = [&](TScrollBoxEx*, Integer Code, bool H) { scrolls.emplace_back(Code, H); };
  box.verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  // The bar already stands at its minimum, so a page back cannot move it. The code is still
  // reported, because it belongs to the action and not to a change of value.
  box.horizontalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub);
  EXPECT_EQ(scrolls, (std::vector<std::pair<Integer, bool>>{{SB_LINEDOWN, false}, {SB_PAGEUP, true}}));
  EXPECT_TRUE(box.SmoothScrolling());
  EXPECT_TRUE(box.verticalScrollBar()->hasTracking());

  // Without a handler no key is claimed.
  EXPECT_EQ(box.WantSpecialKey(Qt::Key_Left), 0);
  std::vector<Integer> keys;
  box.OnWantSpecialKey = [](TScrollBoxEx*, Integer Key, bool& Want) { Want = Key == Qt::Key_Left; };
  box.OnKeyDown = [&](TScrollBoxEx*, Integer& Key, Qt::KeyboardModifiers) { keys.push_back(Key); };
  EXPECT_EQ(box.WantSpecialKey(Qt::Key_Left), 1);
  const int before = box.horizontalScrollBar()->value();
  // The claimed key has to reach OnKeyDown once and leave the scroll position alone.
  QTest::keyClick(&box, Qt::Key_Left);
  EXPECT_EQ(keys, (std::vector<Integer>{Qt::Key_Left}));
  EXPECT_EQ(box.horizontalScrollBar()->value(), before);
}

TEST(OwnerDrawOpenDialog, PreviewFollowsTheSelection) {
  App();
  const auto dir = MakeTempDir("opendlg");
  // The content does not matter here; the dialog only has to find the file.
  WriteBytes(dir / "panel.ldf", "x");
  TOwnerDrawOpenDialog dlg;
  int paints = 0;
  dlg.OnOwnerDraw = [&](TOwnerDrawOpenDialog* Sender, QWidget*, QPainter&) {
    ++paints;
    Sender->PictureLabel()->setText("600 x 400");
  };
  EXPECT_FALSE(dlg.PreviewButton()->isEnabled());
  dlg.SelectionChanged(QString::fromStdString((dir / "panel.ldf").string()));
  EXPECT_TRUE(dlg.FileExists());
  EXPECT_TRUE(dlg.PreviewButton()->isEnabled());
  // Grabbing renders the widget without showing it and so forces a paint. The number of paints is
  // up to Qt, hence at least one.
  dlg.PaintBox()->grab();
  EXPECT_GE(paints, 1);
  EXPECT_EQ(dlg.PictureLabel()->text(), "600 x 400");

  dlg.PreviewWidth = 500;
  dlg.PreviewHeight = 300;
  // The caller owns the form that is returned. Its title joins the path and the text that the draw
  // handler put into the picture label.
  std::unique_ptr<QDialog> form(dlg.CreatePreviewForm());
  EXPECT_EQ(form->objectName(), "PreviewForm");
  EXPECT_EQ(form->windowTitle().toStdString(), (dir / "panel.ldf").string() + " (600 x 400)");
  EXPECT_EQ(form->size(), QSize(500, 300));
  ASSERT_NE(form->findChild<QWidget*>("Image"), nullptr);

  // A name without a file behind it disables the preview and clears the old label, so no stale
  // size stays on view.
  dlg.SelectionChanged(QString::fromStdString((dir / "missing.ldf").string()));
  EXPECT_FALSE(dlg.PreviewButton()->isEnabled());
  EXPECT_TRUE(dlg.PictureLabel()->text().isEmpty());
  std::filesystem::remove_all(dir);
}

TEST(ShowPic, KeyOrTimerHidesIt) {
  App();
  TShowPic pic;
  pic.MoveTo(QPoint(50, 60));
  pic.show();
  pic.Timer()->start(10);
  EXPECT_TRUE(pic.isVisible());
  // The wait runs the event loop, without which the timer could not fire. Hiding also stops the
  // timer and forgets the position set by MoveTo.
  EXPECT_TRUE(WaitUntil([&] { return !pic.isVisible(); }));
  EXPECT_FALSE(pic.Timer()->isActive());
  EXPECT_FALSE(pic.Positioned());
  pic.show();
  QTest::keyClick(&pic, Qt::Key_A);
  EXPECT_FALSE(pic.isVisible());
}

TEST(TimerPump, QtEventLoopDrivesThePool) {
  App();
  TTimerPool pool(55);
  // The pump is never started by hand: it is idle while the pool is empty, runs once a timer is
  // added and stops when the pool is cleared.
  TTimerPump pump(pool);
  EXPECT_FALSE(pump.Active());
  int periodic = 0, once = 0;
  pool.Add([&](Integer, Cardinal, Cardinal) { ++periodic; }, 10);  // raised to 55 ms
  pool.AddOneTime([&](Integer, Cardinal, Cardinal) { ++once; }, 20);
  EXPECT_TRUE(pump.Active());
  // Two periodic calls leave time for the one-time timer to come due, and the count of 1 shows
  // that it did not repeat.
  EXPECT_TRUE(WaitUntil([&] { return periodic >= 2; }));
  EXPECT_EQ(once, 1);
  pool.Clear();
  EXPECT_FALSE(pump.Active());
}

// The engine works from left to right without precedence and rounds its display to the 3 decimals
// given to the constructor.
TEST(Calculator, FourFunctionsOnTheDesk) {
  TCalcEngine c(3);
  for (char k : std::string("12+3*2=")) c.Key(k);
  // 12 + 3 = 15, then * 2 = 30; with precedence it would be 18.
  EXPECT_EQ(c.Value(), 30);  // executed as typed
  EXPECT_EQ(c.Display(), "30");
  c.Clear();
  for (char k : std::string("10/3=")) c.Key(k);
  EXPECT_EQ(c.Display(), "3.333");
  c.Clear();
  // Point and comma both count as the separator, so the comma is dropped and the last 5 becomes
  // the second decimal.
  for (char k : std::string("1.5,5")) c.Key(k);  // a second separator is ignored
  EXPECT_EQ(c.Display(), "1.55");
  c.Back();
  EXPECT_EQ(c.Display(), "1.5");
  c.ChangeSign();
  EXPECT_EQ(c.Value(), -1.5L);
  c.Clear();
  // A division by zero puts the engine into an error state that lasts until Clear.
  for (char k : std::string("5/0=")) c.Key(k);
  EXPECT_TRUE(c.Error());
  EXPECT_EQ(c.Display(), "Error");
  c.Key('7');  // nothing until cleared
  EXPECT_EQ(c.Display(), "Error");
  EXPECT_FALSE(c.Key('x'));
}

TEST(Calculator, DialogConfirmsWithEnter) {
  App();
  Extended v = 0;
  // ExecuteCalculator blocks in its own event loop, so the keys must be queued first; the timer
  // fires once that loop runs.
  QTimer::singleShot(0, [] {
    auto* dlg = dynamic_cast<TCalculatorDlg*>(QApplication::activeModalWidget());
    ASSERT_NE(dlg, nullptr);
    QTest::keyClicks(dlg, "6*7");
    QTest::keyClick(dlg, Qt::Key_Return);
  });
  // Return does two things at once: it finishes the pending 6*7 and accepts the dialog, and the
  // result comes back in v.
  ASSERT_TRUE(ExecuteCalculator(nullptr, 3, v));
  EXPECT_EQ(v, 42);
}
