/*
 * Types into the polar, relative and absolute coordinate windows and checks the vector that
 * Execute hands back. Execute runs a modal loop, so the keystrokes are queued before it is called.
 * Return in the second field accepts the input, and Escape in the first gives it up.
 */
#include "editor/Koordinaten.h"
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include "EditorTest.h"

using namespace kl;
using namespace kl::test;

namespace {
struct KoordFixture : QtFixture {
  UnitGuard Units;
  static void Type(TFormelField* F, const char* Text) {
    // With the old text selected, typing replaces it instead of adding to it.
    F->selectAll();
    QTest::keyClicks(F, Text);
  }
  // Runs Keys once the modal window is up, then Execute's answer.
  static bool Run(TKoordinatenBase& W, TVektor& P, std::function<void()> Keys) {
    // The zero-delay timer fires inside the loop that Execute starts. Keys sent before the call
    // would find no open window, and code after it waits until the window has closed.
    QTimer::singleShot(0, &W, std::move(Keys));
    return W.Execute(P);
  }
};
}  // namespace

TEST_F(KoordFixture, PolarWindowReturnsLengthAndAngle) {
  TKoordinatenPol w;
  EXPECT_EQ(w.LbKind()->text(), "Polar:");
  EXPECT_EQ(w.Lb1()->text(), "Lg:");
  TVektor p{1, 2, 7};
  ASSERT_TRUE(Run(w, p, [&] {
    Type(w.Fld1(), "10");
    QTest::keyClick(w.Fld1(), Qt::Key_Return);
    Type(w.Fld2Angle(), "90");
    QTest::keyClick(w.Fld2Angle(), Qt::Key_Return);
  }));
  EXPECT_EQ(double(p.x), 10);
  EXPECT_EQ(double(p.y), 90);
  EXPECT_EQ(double(p.z), 7);
  // Enter, Enter with the fields as they are repeats the last input.
  TVektor q;
  ASSERT_TRUE(Run(w, q, [&] {
    QTest::keyClick(w.Fld1(), Qt::Key_Return);
    QTest::keyClick(w.Fld2Angle(), Qt::Key_Return);
  }));
  EXPECT_EQ(double(q.x), 10);
  EXPECT_EQ(double(q.y), 90);
}

TEST_F(KoordFixture, RelativeWindowTakesInchesAndAnswersMillimetres) {
  // Unit 1 makes the fields work in inches: the typed 1 comes back as 25.4 mm. The evaluator's
  // 50.8 for "A" arrives as 50.8, without that factor.
  MainLengUnit().SetUnitId(1);
  TKoordinatenRel w;
  EXPECT_EQ(w.LbKind()->text(), "Relativ:");
  w.OnEvaluate = [](const std::string& t) { return t == "A" ? std::string("50.8") : t; };
  TVektor p;
  ASSERT_TRUE(Run(w, p, [&] {
    Type(w.Fld1(), "1");
    QTest::keyClick(w.Fld1(), Qt::Key_Return);
    Type(w.Fld2Leng(), "A");
    QTest::keyClick(w.Fld2Leng(), Qt::Key_Return);
  }));
  EXPECT_DOUBLE_EQ(double(p.x), 25.4);
  EXPECT_DOUBLE_EQ(double(p.y), 50.8);
  EXPECT_EQ(w.Fld1()->Text(), "1.0000");
}

TEST_F(KoordFixture, EscapeClosesOnlyFromTheFirstField) {
  TKoordinatenAbs w;
  TVektor p{3, 4, 5};
  bool stillOpen = false;
  EXPECT_FALSE(Run(w, p, [&] {
    QTest::keyClick(w.Fld2Leng(), Qt::Key_Escape);
    stillOpen = w.isVisible();
    QTest::keyClick(w.Fld1(), Qt::Key_Escape);
  }));
  EXPECT_TRUE(stillOpen);
  // A window given up leaves the caller's vector as it was.
  EXPECT_EQ(double(p.x), 3);
}

TEST_F(KoordFixture, ABadFormulaKeepsTheWindowOpen) {
  TKoordinatenAbs w;
  w.OnEvaluate = [](const std::string& t) {
    Extended v;
    // An empty answer stands for a failed evaluation: "nix" is no number and keeps the window
    // open, while "6" is returned as typed and closes it.
    return TryParseNumber(t, v) ? t : std::string();
  };
  TVektor p;
  bool stillOpen = false;
  ASSERT_TRUE(Run(w, p, [&] {
    Type(w.Fld1(), "5");
    QTest::keyClick(w.Fld1(), Qt::Key_Return);
    Type(w.Fld2Leng(), "nix");
    QTest::keyClick(w.Fld2Leng(), Qt::Key_Return);
    stillOpen = w.isVisible();
    Type(w.Fld2Leng(), "6");
    QTest::keyClick(w.Fld2Leng(), Qt::Key_Return);
  }));
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(w.Fld2Leng()->LastError(), "");
  EXPECT_EQ(double(p.x), 5);
  EXPECT_EQ(double(p.y), 6);
}
