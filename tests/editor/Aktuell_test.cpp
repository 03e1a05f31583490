/*
 * Checks the window for the current tool settings: its defaults, the controls each variant shows,
 * and the way typed text becomes a stored value. Keys go to the field widgets through QTest, and
 * the result is read from ZValue or DValue after Enter or after leaving the field. Formulas reach
 * the fake evaluator only if the test has set OnEvaluate before typing. The length unit is
 * program-wide, so the fixture holds a guard for it.
 */
#include "editor/Aktuell.h"
#include <QLabel>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>
#include "EditorTest.h"
#include "editor/RadioGroup.h"

using namespace kl;
using namespace kl::test;

namespace {
struct AktuellFixture : QtFixture {
  UnitGuard Units;
  FakeEvaluator Eval;
  AktuellFixture() { Eval.Results["DX/2"] = "300"; }
  static void Type(QWidget* W, const char* Text) {
    // Selected first so that the keys replace the old text instead of being added to it. Widgets
    // that aren't line edits just get the keys.
    if (auto* e = dynamic_cast<QLineEdit*>(W)) e->selectAll();
    QTest::keyClicks(W, Text);
  }
};
}  // namespace

TEST_F(AktuellFixture, NewWindowStartsWithTheDefaults) {
  TAktuell w;
  EXPECT_EQ(w.FldAktD()->Text(), "10.000");
  EXPECT_EQ(w.FldAktZ()->Text(), "0.000");
  EXPECT_EQ(w.GetFeed(), 100);
  EXPECT_EQ(w.GetToolType(), 0);
  EXPECT_EQ(w.GetKorrektur(), 0);
  EXPECT_EQ(w.GetCycle(), 1);
  EXPECT_EQ(w.GetRegionX(), 0);
  EXPECT_EQ(w.GetRegionY(), 0);
  EXPECT_EQ(w.GetRefZ(), 0);
  EXPECT_EQ(w.objectName(), "Aktuell");
  EXPECT_EQ(w.windowTitle(), "Aktuell");
}

TEST_F(AktuellFixture, VariantsShowWhatTheirToolsUse) {
  struct Case {
    TAktuellKind Kind;
    const char* Form;
    bool Z, D, T, K, RefZ, Cycle;
    const char* DLabel;
    const char* ZLabel;
  };
  const Case cases[] = {
      {TAktuellKind::Start, "AktuellStart", true, true, true, true, true, false, "Durchm.:", "Z:"},
      {TAktuellKind::Abstand, "AktuellAbstand", false, true, false, false, false, false, "Abstand:", "Z:"},
      {TAktuellKind::Radius, "AktuellRadius", true, true, true, true, true, false, "Radius:", "Z:"},
      {TAktuellKind::KonEl, "AktuellKonEl", true, false, false, false, true, false, "Durchm.:", "Z:"},
      {TAktuellKind::Bohrung, "AktuellBohrung", true, true, true, false, false, true, "Durchm.:", "Tiefe:"},
  };
  for (const Case& c : cases) {
    TAktuell w(c.Kind);
    SCOPED_TRACE(c.Form);
    EXPECT_EQ(w.objectName(), c.Form);
    EXPECT_EQ(AktuellClassName(c.Kind), std::string("T") + c.Form);
    // The window is never shown, so isVisible would be false for every control. isHidden tells
    // whether the variant itself hid the control.
    EXPECT_EQ(!w.FldAktZ()->isHidden(), c.Z);
    EXPECT_EQ(!w.FldAktD()->isHidden(), c.D);
    EXPECT_EQ(!w.FldAktT()->isHidden(), c.T);
    EXPECT_EQ(!w.FldAktK()->isHidden(), c.K);
    EXPECT_EQ(!w.FldAktRefZ()->isHidden(), c.RefZ);
    EXPECT_EQ(!w.FldCycle()->isHidden(), c.Cycle);
    // The labels are found by object name, so those names must stay. Their text is checked even
    // where the field beside them is hidden.
    EXPECT_EQ(w.findChild<QLabel*>("LblAktD")->text().toStdString(), c.DLabel);
    EXPECT_EQ(w.findChild<QLabel*>("LblAktZ")->text().toStdString(), c.ZLabel);
  }
  TAktuell drill(TAktuellKind::Bohrung);
  EXPECT_EQ(drill.FldAktZ()->maxLength(), 7);
  EXPECT_EQ(drill.ActiveControl(), drill.FldAktZ());
  TAktuell parallel(TAktuellKind::Abstand);
  EXPECT_EQ(parallel.ActiveControl(), parallel.FldAktD());
}

TEST_F(AktuellFixture, EnterMovesOnAndTheLastFieldStoresItsFormula) {
  TAktuell w(TAktuellKind::Abstand);
  w.OnEvaluate = [this](const std::string& t) { return Eval(t); };
  Type(w.FldAktD(), "DX/2");
  QTest::keyClick(w.FldAktD(), Qt::Key_Return);  // the only control: it stays
  // Formula and result are both kept: the text "DX/2" and the 300 the evaluator gives for it.
  EXPECT_TRUE(w.DValue()->HasExpression());
  EXPECT_EQ(w.DValue()->Expression(), "DX/2");
  EXPECT_DOUBLE_EQ(w.DValue()->Value(), 300);

  TAktuell full;
  full.OnEvaluate = [this](const std::string& t) { return Eval(t); };
  Type(full.FldAktZ(), "-5");
  QTest::keyClick(full.FldAktZ(), Qt::Key_Return);
  EXPECT_DOUBLE_EQ(full.ZValue()->Value(), -5);
}

TEST_F(AktuellFixture, ValuesFollowTheLengthUnitAndEscapeGoesToTheEditor) {
  TAktuell w;
  // Unit 1 shows inches while the value stays in millimetres: 10 / 25.4 is shown as 0.3937, and a
  // typed 1 is stored as 25.4.
  MainLengUnit().SetUnitId(1);
  EXPECT_EQ(w.FldAktD()->Text(), "0.3937");
  Type(w.FldAktD(), "1");
  ASSERT_TRUE(w.FldAktD()->LeaveField());
  EXPECT_DOUBLE_EQ(w.DValue()->Value(), 25.4);

  int escapes = 0;
  w.OnEscape = [&](TAktuell* Sender, Integer Key) {
    EXPECT_EQ(Sender, &w);
    EXPECT_EQ(Key, Qt::Key_Escape);
    ++escapes;
  };
  QTest::keyClick(w.FldAktF(), Qt::Key_Escape);
  EXPECT_EQ(escapes, 1);
}

TEST_F(AktuellFixture, SettersReachTheControls) {
  TAktuell w;
  // Each value differs from its default, and the two regions differ from each other, so a setter
  // that does nothing or reaches the wrong region shows up.
  w.SetFeed(80);
  w.SetToolType(3);
  w.SetKorrektur(2);
  w.SetCycle(81);
  w.SetRegionX(2);
  w.SetRegionY(1);
  w.SetRefZ(2);
  EXPECT_EQ(w.GetFeed(), 80);
  EXPECT_EQ(w.GetToolType(), 3);
  EXPECT_EQ(w.GetKorrektur(), 2);
  EXPECT_EQ(w.GetCycle(), 81);
  EXPECT_EQ(w.GetRegionX(), 2);
  EXPECT_EQ(w.GetRegionY(), 1);
  EXPECT_EQ(w.GetRefZ(), 2);
}
