/*
 * Exercises the formula entry field from parsing a number, through evaluating and leaving the
 * field, to the hint and the unit label. Formulas are answered from a table of texts and results
 * that SetUp connects through OnEvaluate; a text without an entry counts as a formula without a
 * value. The length field adds the global main unit, which decides the decimals, the label and the
 * conversion shown in the hint.
 */
#include "editor/FormelField.h"
#include <QLabel>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include "EditorTest.h"
#include "tests/support/WaitUntil.h"

using namespace kl;
using namespace kl::test;

TEST(TryParseNumber, ReadsTheLocaleSeparatorAndThePoint) {
  SeparatorsGuard sep(',', ';');
  struct Case {
    const char* Text;
    bool Ok;
    Extended Value;
  };
  // A trailing separator or trailing blanks are accepted, but a blank inside the number, a second
  // separator or a separator alone is not.
  const Case cases[] = {{"12,", true, 12},      {"12,5", true, 12.5},  {"12.5", true, 12.5},
                        {"12,5  ", true, 12.5}, {"", false, 0},        {"   ", false, 0},
                        {",", false, 0},        {"12,5,1", false, 0},  {"DX/2", false, 0},
                        {"-3", true, -3},       {"1e3", true, 1000},   {"12 5", false, 0}};
  for (const Case& c : cases) {
    // Starts at -1 while the refused cases expect 0, so a failed parse must also clear the result.
    Extended v = -1;
    EXPECT_EQ(TryParseNumber(c.Text, v), c.Ok) << c.Text;
    EXPECT_EQ(v, c.Value) << c.Text;
  }
}

TEST(TryParseNumber, PointSeparatorTakesATrailingPoint) {
  Extended v = 0;
  EXPECT_TRUE(TryParseNumber("7.", v));
  EXPECT_EQ(v, 7);
}

namespace {

// Form is the Qt parent and deletes Field. Eval is declared before Form and is therefore destroyed
// after it, so the callback never outlives the table it reads.
struct FieldFixture : QtFixture {
  FakeEvaluator Eval;
  QWidget Form;
  TFormelField* Field = new TFormelField(&Form);
  void SetUp() override {
    Field->OnEvaluate = [this](const std::string& t) { return Eval(t); };
    Field->FormatString = "####0.000";
  }
};

}  // namespace

TEST_F(FieldFixture, LeavingTurnsAPlainNumberIntoItsFormattedFormAndKeepsFormulas) {
  Field->setText("3");
  Field->SetModified(true);
  EXPECT_TRUE(Field->LeaveField());
  EXPECT_EQ(Field->Text(), "3.000");
  // Reformatting "3" to "3.000" must not clear the modified flag.
  EXPECT_TRUE(Field->Modified());  // the binding still sees the edit

  Eval.Results["DX/2"] = "300";
  Field->setText("DX/2");
  EXPECT_TRUE(Field->LeaveField());
  EXPECT_EQ(Field->Text(), "DX/2");
}

TEST_F(FieldFixture, HintShowsFormulaAndValueButNotAValueEqualToTheText) {
  Eval.Results["DX/2"] = "300";
  Field->SetAsString("DX/2");
  EXPECT_EQ(Field->Hint(), "DX/2 = 300");
  Field->SetAsString("5");
  EXPECT_EQ(Field->Hint(), "");
  // The text becomes "2.500", which differs from "2.5" as a string but not as a number, so there
  // is still no hint.
  Field->SetAsFloat(2.5);
  EXPECT_EQ(Field->Text(), "2.500");
  EXPECT_EQ(Field->Hint(), "");
}

TEST_F(FieldFixture, AFormulaWithoutValueCannotBeLeft) {
  int exits = 0;
  // Counts completed exits; a refused leave must not raise the event.
  Field->OnExit = [&](QWidget*) { ++exits; };
  Field->setText("DX/");
  std::string error;
  EXPECT_EQ(Field->Validate(error), ErrSyntax);
  EXPECT_EQ(error, "syntax error: 'DX/'");
  EXPECT_FALSE(Field->LeaveField());
  EXPECT_EQ(Field->LastError(), "syntax error: 'DX/'");
  EXPECT_EQ(exits, 0);
  // Blank text has no formula that could fail, so the field may be left.
  Field->setText("  ");
  EXPECT_TRUE(Field->LeaveField());
  EXPECT_EQ(exits, 1);
}

TEST_F(FieldFixture, FocusComesBackToAFieldWithABadFormula) {
  auto* other = new QLineEdit(&Form);
  auto* abort = new QLineEdit(&Form);
  TFormelField::SetValidationExempt(abort);
  Form.show();
  Form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Form));
  Field->setFocus();
  QTest::keyClicks(Field, "DX/");
  other->setFocus();
  // The focus need not be back at once, so this polls.
  EXPECT_TRUE(WaitUntil([&] { return Field->hasFocus(); }));
  EXPECT_EQ(Field->Hint(), "syntax error: 'DX/'");
  abort->setFocus();  // an exempt control takes the focus without a check
  // Gives a wrongly queued return of the focus time to run before the check.
  QTest::qWait(20);
  EXPECT_TRUE(abort->hasFocus());
}

TEST_F(FieldFixture, EvaluateInPlaceAndSpinner) {
  Eval.Results["DX/2"] = "300";
  // A result that is no number is put into the field as it is, without the number format.
  Eval.Results["Name"] = "abc";
  Field->setText("DX/2");
  Field->ProcessCommand(ccEvaluate);
  EXPECT_EQ(Field->Text(), "300.000");
  EXPECT_TRUE(Field->Modified());
  Field->setText("Name");
  Field->ProcessCommand(ccEvaluate);
  EXPECT_EQ(Field->Text(), "abc");

  Field->setText("DX/2");
  // Cleared so that the flag seen below can only come from the spinner, which replaces the formula
  // by its value plus the step: 300 + 1.
  Field->SetModified(false);
  Field->IncreaseValue(1);
  EXPECT_EQ(Field->Text(), "301.000");
  EXPECT_TRUE(Field->Modified());
  Field->setText("Unknown");
  Field->IncreaseValue(1);
  EXPECT_EQ(Field->Text(), "Unknown");
}

TEST_F(FieldFixture, F9KeyEvaluates) {
  Eval.Results["2*3"] = "6";
  Field->setText("2*3");
  QTest::keyClick(Field, Qt::Key_F9);
  EXPECT_EQ(Field->Text(), "6.000");
}

TEST_F(FieldFixture, IntegerAndBooleanAccessors) {
  Eval.Results["A"] = "7";
  Field->setText("A");
  EXPECT_EQ(Field->GetAsInteger(), 7);
  EXPECT_EQ(Field->GetAsFloat(), 7);
  Field->setText("xyz");
  EXPECT_EQ(Field->GetAsInteger(), 0);
  EXPECT_EQ(Field->GetAsFloat(), 0);
  // With the three-decimal format the stored 1 would show as "1.000".
  Field->FormatString = "0";
  Field->SetAsBoolean(true);
  EXPECT_EQ(Field->Text(), "1");
}

namespace {

// Sets no format string, because the decimals follow the main unit here: three for millimetres,
// four for inches.
struct LengFixture : QtFixture {
  UnitGuard Units;
  FakeEvaluator Eval;
  QWidget Form;
  TFormelLengField* Field = new TFormelLengField(&Form);
  TAttachedLabel* Label = new TAttachedLabel("mm", &Form);
  void SetUp() override {
    Field->OnEvaluate = [this](const std::string& t) { return Eval(t); };
    Field->SetAttachedLabel(Label);
    // 38.1 mm is exactly 1.5 inches (38.1 / 25.4), which keeps both hint values short.
    Eval.Results["DX/2"] = "38.1";
  }
};

}  // namespace

TEST_F(LengFixture, HintOfAFormulaNamesBothUnits) {
  Field->SetAsString("DX/2");
  EXPECT_EQ(Field->Hint(), "DX/2 = 38.1mm");
  MainLengUnit().SetUnitId(1);
  Field->SetAsString("DX/2");
  EXPECT_EQ(Field->Hint(), "DX/2 = 1.5in = 38.1mm");
  EXPECT_EQ(Label->text(), "in");
}

TEST_F(LengFixture, InchValueShowsFourDecimalsAndTheMillimetres) {
  MainLengUnit().SetUnitId(1);
  // The number counts in the main unit, so 1 is one inch and the hint converts it to 25.4mm.
  Field->SetAsFloat(1);
  EXPECT_EQ(Field->Text(), "1.0000");
  EXPECT_EQ(Field->Hint(), "25.4mm");
  Field->SetAsFloat(0);
  EXPECT_EQ(Field->Hint(), "");
  MainLengUnit().SetUnitId(0);
  Field->SetAsFloat(3);
  EXPECT_EQ(Field->Text(), "3.000");
}

TEST_F(LengFixture, TextWithoutNumberGetsTheUnitMarker) {
  Eval.Results["Name"] = "abc";
  Field->SetAsString("Name");
  // There is no number to convert, so the unit follows in brackets.
  EXPECT_EQ(Field->Hint(), "Name = abc[mm]");
}

TEST_F(LengFixture, DoubleClickOnTheUnitLabelSwitchesTheMainUnit) {
  QTest::mouseDClick(Label, Qt::LeftButton);
  EXPECT_EQ(MainLengUnit().UnitId(), 1);
  // The second double click also puts the global unit back to 0.
  QTest::mouseDClick(Label, Qt::LeftButton);
  EXPECT_EQ(MainLengUnit().UnitId(), 0);
}

TEST_F(LengFixture, AHiddenLabelIsLeftAlone) {
  Label->setText("x");
  Label->hide();
  Field->SetAsString("1");
  // A visible label would have been given the unit's name.
  EXPECT_EQ(Label->text(), "x");
}
