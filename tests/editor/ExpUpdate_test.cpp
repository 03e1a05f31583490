/*
 * Ties document parameters to edit fields and position pads and checks both directions: what is
 * typed or clicked reaches the parameter, and a change of the parameter shows in the widget. A
 * binding comes from NewUpdate and takes over the widget's events; it ends when TUpdateList
 * removes it or when its parameter is freed. The fixture holds the widgets, while the parameters
 * are locals of the tests and so go before the fixture's members. Formulas get their values from
 * the table in Doc.Eval, and length bindings also follow the main length unit.
 */
#include "editor/ExpUpdate.h"
#include <QFocusEvent>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>
#include "EditorTest.h"

using namespace kl;
using namespace kl::test;

namespace {

// Members are destroyed in reverse order: Updates goes before Form, which owns the three widgets,
// and Units goes last, so the unit is put back after the widgets are gone.
struct BindFixture : QtFixture {
  UnitGuard Units;
  FakeDoc Doc;
  QWidget Form;
  TUpdateList Updates;
  TFormelField* Field = new TFormelField(&Form);
  TFormelLengField* Leng = new TFormelLengField(&Form);
  TAttachedLabel* Label = new TAttachedLabel("mm", &Form);

  BindFixture() {
    Field->FormatString = "####0.000";
    Leng->SetAttachedLabel(Label);
    // Looked up by formula text. DX, DY and DZ give the panel size that the position tests
    // calculate with, 600 x 400 x 19.
    Doc.Eval.Results["W/2"] = "50";
    Doc.Eval.Results["DX"] = "600";
    Doc.Eval.Results["DY"] = "400";
    Doc.Eval.Results["DZ"] = "19";
  }
  // What the user does: type into the field, then leave it.
  static void Type(TFormelField* F, const std::string& Text) {
    F->setText(QString::fromStdString(Text));
    // Leaving an unmodified field stores nothing, so the flag that typing would set is set by
    // hand.
    F->SetModified(true);
    // A failed ASSERT ends only this helper, not the test that called it. Text the field should
    // refuse needs LeaveField called directly, as the range test does.
    ASSERT_TRUE(F->LeaveField());
  }
};

}  // namespace

TEST_F(BindFixture, LengthFieldStoresMillimetresAndKeepsFormulas) {
  TExpDouble len(&Doc.Root);
  len.SetValue(25.4);
  // Inches are chosen before the binding is made, so the first display is already converted: 25.4
  // mm gives 1.0000, while the hint stays in mm.
  MainLengUnit().SetUnitId(1);
  Updates.Add(NewUpdate<TExpLengUpdate>(&len, Leng));
  EXPECT_EQ(Leng->Text(), "1.0000");
  EXPECT_EQ(Leng->Hint(), "25.4mm");
  Type(Leng, "10");
  EXPECT_DOUBLE_EQ(len.Value(), 254);
  EXPECT_EQ(Leng->Text(), "10.0000");
  Type(Leng, "W/2");
  EXPECT_TRUE(len.HasExpression());
  EXPECT_EQ(len.Expression(), "W/2");
  EXPECT_EQ(Leng->Text(), "W/2");
}

TEST_F(BindFixture, UnitSwitchRedisplaysEveryLengthFieldOfEveryWindow) {
  TExpDouble a(&Doc.Root), b(&Doc.Root);
  a.SetValue(25.4);
  b.SetValue(50.8);
  QWidget other;
  auto* otherField = new TFormelLengField(&other);
  auto* otherLabel = new TAttachedLabel("mm", &other);
  otherField->SetAttachedLabel(otherLabel);
  Updates.Add(NewUpdate<TExpLengUpdate>(&a, Leng));
  Updates.Add(NewUpdate<TExpLengUpdate>(&b, otherField));
  EXPECT_EQ(otherField->Text(), "50.800");
  // One label switches the unit for both windows: 25.4 mm becomes 1.0000 here and 50.8 mm becomes
  // 2.0000 in the other. The second double-click, on the other label, switches back.
  QTest::mouseDClick(Label, Qt::LeftButton);
  EXPECT_EQ(Leng->Text(), "1.0000");
  EXPECT_EQ(otherField->Text(), "2.0000");
  EXPECT_EQ(otherLabel->text(), "in");
  QTest::mouseDClick(otherLabel, Qt::LeftButton);
  EXPECT_EQ(Leng->Text(), "25.400");
  EXPECT_EQ(Label->text(), "mm");
}

TEST_F(BindFixture, AChangeFromElsewhereShowsAtOnce) {
  TExpDouble d(&Doc.Root);
  Updates.Add(NewUpdate<TExpDblUpdate>(&d, Field));
  d.SetValue(12.5);  // as undo or a script would
  EXPECT_EQ(Field->Text(), "12.500");
  d.SetExpression("W/2");
  EXPECT_EQ(Field->Text(), "W/2");
  EXPECT_EQ(Field->Hint(), "W/2 = 50");
}

TEST_F(BindFixture, FeedFieldShowsAndTakesPercent) {
  TExpFeed feed(&Doc.Root);
  // Must be set before the binding is made, because the binding appends the percent sign to the
  // format it finds.
  Field->FormatString = "##0";
  Updates.Add(NewUpdate<TExpPercentUpdate>(&feed, Field));
  EXPECT_EQ(Field->FormatString, "##0%");
  EXPECT_EQ(Field->Text(), "100%");
  Type(Field, "80%");
  EXPECT_EQ(feed.Value(), 80);
  EXPECT_FALSE(feed.HasExpression());
  EXPECT_EQ(Field->Text(), "80%");
  Type(Field, "70");
  EXPECT_EQ(feed.Value(), 70);
  EXPECT_EQ(Field->Text(), "70%");
}

TEST_F(BindFixture, IntegerStringAndBooleanBindings) {
  TExpInteger n(&Doc.Root);
  TExpString s(&Doc.Root);
  TExpBoolean b(&Doc.Root);
  auto* f2 = new TFormelField(&Form);
  auto* f3 = new TFormelField(&Form);
  Field->FormatString = "0";
  f3->FormatString = "0";
  Updates.Add(NewUpdate<TExpIntUpdate>(&n, Field));
  Updates.Add(NewUpdate<TExpStringUpdate>(&s, f2));
  Updates.Add(NewUpdate<TExpBoolUpdate>(&b, f3));
  Type(Field, "7");
  EXPECT_EQ(n.Value(), 7);
  n.SetExpression("W/2");
  EXPECT_EQ(Field->Text(), "W/2");
  Type(f2, "W/2");  // a text parameter takes the text, no evaluation
  EXPECT_EQ(s.Value(), "W/2");
  EXPECT_EQ(f2->Hint(), "");
  Type(f3, "1");
  EXPECT_TRUE(b.Value());
  EXPECT_EQ(f3->Text(), "1");
}

// A formula whose value the bound parameter cannot keep is refused as one
// without value (0/0): the field cannot be left, and the exit's path stores
// nothing; a large value that fits is taken.
TEST_F(BindFixture, FormulasBeyondTheParametersRangeFailAsZeroByZero) {
  Doc.Eval.Results["1e308*1e308"] = "1E616";
  Doc.Eval.Results["1e4000*1e4000"] = "";  // the document finds no value
  TExpDouble d(&Doc.Root);
  TPosRef x(&Doc.Root);
  TExpInteger n(&Doc.Root);
  auto* IntField = new TFormelField(&Form);
  IntField->FormatString = "0";
  auto* Dbl = NewUpdate<TExpDblUpdate>(&d, Field);
  auto* Len = NewUpdate<TExpLengUpdate>(&x, Leng);
  auto* Int = NewUpdate<TExpIntUpdate>(&n, IntField);
  for (TExpUpdate* U : {static_cast<TExpUpdate*>(Dbl), static_cast<TExpUpdate*>(Len), static_cast<TExpUpdate*>(Int)})
    Updates.Add(U);
  d.SetValue(5);
  x.SetValue(6);
  n.SetValue(7);
  // Double covers d and the length binding of x. 3000000000 fits a double but not a 32-bit
  // integer, whose top is 2147483647. It has to stay last: once taken, it replaces the 5 and 6
  // that the refused cases are checked against.
  const struct {
    const char* Text;
    bool Double, Integer;  // taken
  } Cases[] = {
      {"0/0", false, false},         {"1e999", false, false},       {"1e308*1e308", false, false},
      {"-1e4000", false, false},     {"1e4000*1e4000", false, false}, {"3000000000", true, false},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Text);
    for (TExpUpdate* U : {static_cast<TExpUpdate*>(Dbl), static_cast<TExpUpdate*>(Len), static_cast<TExpUpdate*>(Int)}) {
      const bool Taken = U == Int ? C.Integer : C.Double;
      SCOPED_TRACE(U->ClassName());
      TFormelField* F = U->Field();
      F->setText(QString::fromUtf8(C.Text));
      F->SetModified(true);
      EXPECT_EQ(F->LeaveField(), Taken);
      if (Taken) continue;
      EXPECT_EQ(F->LastError(), std::string("syntax error: '") + C.Text + "'");
      // SetText bypasses the check made on leaving, so the binding itself has to refuse the text
      // as well.
      U->SetText(C.Text);  // what leaving would store
    }
    EXPECT_FALSE(d.HasExpression());
    EXPECT_FALSE(x.HasExpression());
    EXPECT_FALSE(n.HasExpression());
    if (!C.Double) {
      EXPECT_EQ(d.Value(), 5);
      EXPECT_EQ(x.Value(), 6);
    }
    EXPECT_EQ(n.Value(), 7);
  }
  EXPECT_EQ(d.Value(), 3e9);
  d.SetValue(5);
  x.SetValue(6);
  // The numbers a field hands over on its own: beyond the range they store
  // nothing either, also once a unit factor takes them there.
  Dbl->SetFloat(1e999L);
  Int->SetFloat(3e9L);
  Int->SetFloat(-1e999L);
  // In inches the factor 25.4 counts: 1e308 alone fits a double, but 1e308 x 25.4 = 2.54e309 does
  // not. 1e300 below becomes 2.54e301 and is stored.
  MainLengUnit().SetUnitId(1);
  Len->SetFloat(1e308L);  // 2.54e309 mm
  EXPECT_EQ(d.Value(), 5);
  EXPECT_EQ(n.Value(), 7);
  EXPECT_EQ(x.Value(), 6);
  EXPECT_FALSE(d.HasExpression() || x.HasExpression() || n.HasExpression());
  Len->SetFloat(1e300L);
  EXPECT_DOUBLE_EQ(x.Value(), 2.54e301);
  MainLengUnit().SetUnitId(0);
  Type(Field, "1e300");
  EXPECT_EQ(d.Value(), static_cast<Double>(1e300L));
}

TEST_F(BindFixture, UnmodifiedFieldStoresNothingAndEvaluationErrorsStayInside) {
  TExpDouble d(&Doc.Root);
  d.SetExpression("W/2");
  Updates.Add(NewUpdate<TExpDblUpdate>(&d, Field));
  ASSERT_TRUE(Field->LeaveField());
  EXPECT_EQ(d.Expression(), "W/2");
  Doc.Root.OnEvaluate = [](const std::string&) -> std::string { throw Exception("boom"); };
  std::string v;
  Field->DoEvaluate("X+1", v);
  EXPECT_EQ(v, "X+1");
}

TEST_F(BindFixture, DestroyingTheBindingRestoresTheFieldAndLeavesTheParameter) {
  int ownExits = 0;
  Field->OnEvaluate = [](const std::string&) { return std::string("own"); };
  Field->OnExit = [&](QWidget*) { ++ownExits; };
  TExpDouble d(&Doc.Root);
  auto* u = NewUpdate<TExpLengUpdate>(&d, Field);
  Updates.Add(u);
  // A length binding is listed in two places, at the parameter and at the main unit. Both must
  // forget it, or a later change or unit switch would call a freed object.
  EXPECT_EQ(d.Updates().Size(), 1);
  EXPECT_EQ(MainLengUnit().IndexOf(u) >= 0, true);
  // Ends the binding; u must not be used after this.
  Updates.Remove(u);
  EXPECT_EQ(d.Updates().Size(), 0);
  EXPECT_EQ(MainLengUnit().Count(), 0);
  std::string v;
  Field->DoEvaluate("x", v);
  EXPECT_EQ(v, "own");
  Field->SetModified(false);
  Field->LeaveField();
  EXPECT_EQ(ownExits, 1);
}

TEST_F(BindFixture, ParameterFreedFirstTakesItsBindingsAlong) {
  auto d = std::make_unique<TExpDouble>(&Doc.Root);
  Updates.Add(NewUpdate<TExpDblUpdate>(d.get(), Field));
  EXPECT_EQ(Updates.Count(), 1);
  d.reset();
  EXPECT_EQ(Updates.Count(), 0);
  EXPECT_FALSE(static_cast<bool>(Field->OnExit));
}

TEST_F(BindFixture, BindingWithoutParameterLeavesTheFieldAlone) {
  Field->OnEvaluate = [](const std::string& t) { return t + "!"; };
  // The cast gives the null pointer a type for the template. Without a parameter the field keeps
  // its own handler, while the binding asked directly returns the text unchanged.
  auto* u = NewUpdate<TExpDblUpdate>(static_cast<TExpDouble*>(nullptr), Field);
  Updates.Add(u);
  std::string v;
  Field->DoEvaluate("a", v);
  EXPECT_EQ(v, "a!");
  u->DoEvaluate("a", v);
  EXPECT_EQ(v, "a");
  Updates.Clear();
  Field->DoEvaluate("b", v);
  EXPECT_EQ(v, "b!");
}

// A point on the 600 x 400 panel at X = 100 from the low end.
TEST_F(BindFixture, RegionPadRightClickKeepsThePointLeftClickMovesIt) {
  TPointRef p(&Doc.Root);
  p.InitAxis();
  p.PosX()->SetValue(100);
  p.PosY()->SetValue(50);
  TRegionPanel pad(&Form);
  Updates.Add(NewUpdate<TPointRefUpdate>(&p, static_cast<TCustomRegionPanel*>(&pad)));
  // Button(1, 1) is the centre. The place stays, so the offsets are now counted from the middle:
  // 100 - 600/2 = -200 and 50 - 400/2 = -150.
  QTest::mouseClick(pad.Button(1, 1), Qt::RightButton);
  EXPECT_EQ(p.PosX()->RefType(), 1);
  EXPECT_DOUBLE_EQ(p.PosX()->Offset(), -200);
  EXPECT_EQ(p.PosY()->RefType(), 1);
  EXPECT_DOUBLE_EQ(p.PosY()->Offset(), -150);
  EXPECT_DOUBLE_EQ(double(p.Ref().x), 100);

  TPointRef q(&Doc.Root);
  q.InitAxis();
  q.PosX()->SetValue(100);
  TRegionPanel pad2(&Form);
  Updates.Add(NewUpdate<TPointRefUpdate>(&q, static_cast<TCustomRegionPanel*>(&pad2)));
  // The left button keeps the offset and changes the reference, so the point moves to 600/2 + 100
  // = 400.
  QTest::mouseClick(pad2.Button(1, 1), Qt::LeftButton);
  EXPECT_EQ(q.PosX()->RefType(), 1);
  EXPECT_DOUBLE_EQ(q.PosX()->Offset(), 100);
  EXPECT_DOUBLE_EQ(double(q.Ref().x), 400);
}

TEST_F(BindFixture, PadsFollowTheReferenceTypes) {
  TPointRef p(&Doc.Root);
  p.InitAxis();
  TRegionPanel pad(&Form);
  TRefZPanel zpad(&Form);
  Updates.Add(NewUpdate<TPointRefUpdate>(&p, static_cast<TCustomRegionPanel*>(&pad)));
  Updates.Add(NewUpdate<TPointRefUpdate>(&p, static_cast<TCustomRegionPanel*>(&zpad)));
  // Both pads listen to one point. On the X/Y pad the row index runs against Y, so reference 2 in
  // both axes checks Button(2, 0); on the Z pad the second index is the reference itself.
  p.ChangeRefAll(2, 2, 2);
  EXPECT_EQ(pad.RegionX(), 2);
  EXPECT_EQ(pad.RegionY(), 2);
  EXPECT_TRUE(pad.Button(2, 0)->isChecked());
  EXPECT_EQ(zpad.RefZ(), 2);
  QTest::mouseClick(zpad.Button(1, 1), Qt::LeftButton);
  EXPECT_EQ(p.PosZ()->RefType(), 1);
}

TEST_F(BindFixture, SinglePositionOnAZPad) {
  TPosRef z(&Doc.Root);
  // Axis 3 takes the panel's DZ, 19, as its extent.
  z.SetAxis(3);
  z.SetValue(5);
  TRefZPanel pad(&Form);
  auto* u = NewUpdate<TPosRefUpdate>(&z, static_cast<TCustomRegionPanel*>(&pad));
  Updates.Add(u);
  QTest::mouseClick(pad.Button(1, 2), Qt::RightButton);
  EXPECT_EQ(z.RefType(), 2);
  EXPECT_DOUBLE_EQ(z.Offset(), 14);  // 19 - 5: the place is kept
  z.SetRefType(0);
  EXPECT_EQ(pad.RefZ(), 0);
  Updates.Remove(u);
  EXPECT_FALSE(static_cast<bool>(pad.OnClick));
}

// Bindings of one field ending in any order: the field always works on the
// newest binding still there, or on its own handlers once none is left, and
// never calls a freed binding (which AddressSanitizer would report).
TEST_F(BindFixture, BindingsOfOneFieldMayEndInAnyOrder) {
  int ownExits = 0;
  Field->OnEvaluate = [](const std::string&) { return std::string("own"); };
  Field->OnExit = [&](QWidget*) { ++ownExits; };
  // All six orders of three bindings. For 1, 2, 0: freeing 1 leaves 2 as the newest, which stores
  // 10; freeing 2 leaves 0, which stores 11; freeing 0 leaves the field's own handlers.
  const int Orders[][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  for (const auto& Order : Orders) {
    SCOPED_TRACE(testing::Message() << Order[0] << Order[1] << Order[2]);
    std::unique_ptr<TExpDouble> Params[3];
    for (auto& P : Params) {
      P = std::make_unique<TExpDouble>(&Doc.Root);
      NewUpdate<TExpLengUpdate>(P.get(), Field);  // owned by the parameter
    }
    bool Alive[3] = {true, true, true};
    for (int Step = 0; Step < 3; ++Step) {
      // A parameter going frees its binding, as the old panel does when a
      // loaded one has taken its place.
      Params[Order[Step]].reset();
      Alive[Order[Step]] = false;
      // Bindings are made in index order, so the highest index still alive is the newest.
      const int Newest = Alive[2] ? 2 : Alive[1] ? 1 : Alive[0] ? 0 : -1;
      QFocusEvent In(QEvent::FocusIn);
      QApplication::sendEvent(Field, &In);
      std::string v;
      Field->DoEvaluate("W/2", v);
      ownExits = 0;
      Type(Field, std::to_string(10 + Step));
      if (Newest < 0) {
        EXPECT_EQ(v, "own");
        EXPECT_EQ(ownExits, 1);
      } else {
        EXPECT_EQ(v, "50");
        EXPECT_EQ(ownExits, 0);
        EXPECT_DOUBLE_EQ(Params[Newest]->Value(), 10 + Step) << "binding " << Newest;
      }
    }
  }
}

// Two bindings of one pad: the first one ending leaves the pad to the
// second; the pad's events are cleared when the second one ends.
TEST_F(BindFixture, APadKeepsTheBindingOfTheNewerPoint) {
  TRegionPanel pad(&Form);
  auto Old = std::make_unique<TPointRef>(&Doc.Root);
  auto New = std::make_unique<TPointRef>(&Doc.Root);
  for (TPointRef* P : {Old.get(), New.get()}) {
    P->InitAxis();
    P->PosX()->SetValue(100);
    NewUpdate<TPointRefUpdate>(P, static_cast<TCustomRegionPanel*>(&pad));
  }
  // The older binding ends while the newer one holds the pad's events, so its end must not put
  // back or clear them.
  Old.reset();
  QTest::mouseClick(pad.Button(1, 1), Qt::LeftButton);
  EXPECT_EQ(New->PosX()->RefType(), 1);
  New.reset();
  EXPECT_FALSE(static_cast<bool>(pad.OnClick));
  EXPECT_FALSE(static_cast<bool>(pad.OnRightClick));
  // No check follows: the click just has to do nothing now that both bindings are freed.
  QTest::mouseClick(pad.Button(2, 2), Qt::RightButton);
}
