#include "script_bindings/BaseObjs_imp.h"

#include <gtest/gtest.h>
#include "geometry/BaseObjs.h"
#include "tests/script_bindings/BindingFixture.h"

namespace kl::test {
namespace {

using BaseObjsBindings = TBindingFixture;

TEST(BaseObjsBindingCounts, RegistersTheUnitsNamesOnce) {
  TScriptRegistry reg;
  RegisterScriptStandIns(reg);
  const TBindingCounts c = RegisterBaseObjs_imp(reg);
  EXPECT_EQ(c.RecordCreators, 2);
  EXPECT_EQ(c.Routines, 9);
  EXPECT_EQ(c.Methods, 39);
  EXPECT_EQ(c.Classes, 15);
  EXPECT_EQ(c.Properties, 26);
  ASSERT_NE(reg.FindEventType("TEvaluateEvent"), nullptr);
  EXPECT_EQ(reg.FindEventType("TEvaluateEvent")->ResultType, TScriptType::String);
  ASSERT_NE(reg.FindEventType("TSetDataEvent"), nullptr);
  // Only the text conversions are for expressions.
  EXPECT_NE(reg.FindRoutine("MAKENATIVESTRING", kScopeExpression), nullptr);
  EXPECT_EQ(reg.FindRoutine("FINDBASEOBJECTBYID", kScopeExpression), nullptr);
  EXPECT_NE(reg.FindRoutine("TPOSREFOLD", kScopeExpression), nullptr);
  // A second run is refused name by name; the first registrations stay.
  const TBindingCounts again = RegisterBaseObjs_imp(reg);
  EXPECT_EQ(again.Routines + again.Methods + again.Properties, 0);
}

TEST_F(BaseObjsBindings, PositionsOfAPointReference) {
  EXPECT_EQ(Error("p := TPointRef.Create(nil); q := p.Pos[0];"), "Index out of range");
  EXPECT_EQ(Error("p := TPointRef.Create(nil); q := p.Pos[4];"), "Index out of range");
  EXPECT_EQ(Error("p := TPointRef.Create(nil); p.Pos[0] := p.PosX;"), "Index out of range");
  EXPECT_EQ(Text("p := TPointRef.Create(nil); Result := (p.PosX = p.Pos[1]) and (p.PosZ = p.Pos[3])"
                 " and (p.PosX <> p.PosY);"),
            "1");
  // Assigning copies into the coordinate's own position reference.
  EXPECT_EQ(Text("p := TPointRef.Create(nil); q := TPosRef.Init(nil, 2, 12.5, '');"
                 "a := p.PosX; p.PosX := q; p.Pos[2] := q;"
                 "Result := (a = p.PosX) and (a <> q) and (a.Offset = 12.5) and (a.RefType = 2)"
                 " and (p.PosY.Offset = 12.5);"),
            "1");
}

TEST_F(BaseObjsBindings, ParameterValuesAndExpressions) {
  EXPECT_EQ(Text("e := TExpInteger.Create(nil); e.Value := 7; Result := e.Value * 2;"), "14");
  EXPECT_EQ(Text("e := TExpDouble.Create(nil); e.Expression := '2.5'; "
                 "Result := FloatToStr(e.Value) + ' ' + IntToStr(Ord(e.HasExpression));"),
            "2.5 0");
  EXPECT_EQ(Text("e := TExpBoolean.Create(nil); e.Value := True; Result := e.Value;"), "1");
  EXPECT_EQ(Text("e := TExpFeed.Create(nil); e.OldValue := 0; Result := e.OldValue;"), "0");
  EXPECT_EQ(Text("e := TExpString.Create(nil); e.Value := 'abc'; Result := e.Value;"), "abc");
  EXPECT_EQ(Text("e := TExpExtended.Create(nil); e.Value := 0.25; Result := e.Value;"), "0.25");
  EXPECT_EQ(Text("a := TAttach.Create(nil); a.Distance.Value := 3; "
                 "Result := a.Typ.ClassName + a.Distance.ClassName + FloatToStr(a.Distance.Value);"),
            "TExpIntegerTExpDouble3");
  EXPECT_NE(Error("a := TAttach.Create(nil); a.Typ := nil;"), "");
}

// A script that hands a parameter a number it cannot keep fails as 0/0
// does: a value raises the arithmetic's error, a plain number as the
// expression is dropped and the value stays (formulas are evaluated by a
// document: KelmDocs_imp_test). What the parameter's type holds is taken.
TEST_F(BaseObjsBindings, NumbersBeyondAParametersRangeFailAsZeroByZero) {
  EXPECT_EQ(Error("e := TExpDouble.Create(nil); e.Value := 0/0;"), "Invalid floating point operation");
  for (const std::string F : {"1e999", "1e308*1e308", "-1e4000"}) {
    SCOPED_TRACE(F);
    EXPECT_EQ(Error("e := TExpDouble.Create(nil); e.Value := " + F + ";"), "Floating point overflow");
    EXPECT_EQ(Error("q := TPosRef.Init(nil, 0, " + F + ", '');"), "Floating point overflow");
    EXPECT_EQ(Error("q := TPosRef.Init(nil, 0, 1, ''); a := q.Old; a.Offset := " + F + ";"),
              "Floating point overflow");
    // An Extended keeps them.
    EXPECT_EQ(Text("e := TExpExtended.Create(nil); e.Value := " + F + "; Result := e.Value = " + F + ";"), "1");
  }
  for (const std::string F : {"1e999", "-1e4000", "3000000000"}) {
    SCOPED_TRACE(F);
    if (F != "3000000000") {
      EXPECT_EQ(Text("e := TExpDouble.Create(nil); e.Value := 5; e.Expression := '" + F +
                     "'; Result := FloatToStr(e.Value) + ' ' + IntToStr(Ord(e.HasExpression));"),
                "5 0");
    }
    EXPECT_EQ(Text("e := TExpInteger.Create(nil); e.Value := 5; e.Expression := '" + F +
                   "'; Result := IntToStr(e.Value) + ' ' + IntToStr(Ord(e.HasExpression));"),
              "5 0");
  }
  EXPECT_EQ(Text("e := TExpDouble.Create(nil); e.Value := 1e300; Result := FloatToStr(e.Value);"), "1E300");
}

TEST_F(BaseObjsBindings, VektorOfAnExpressionVektorIsACopy) {
  EXPECT_EQ(Text("e := TExpVektor.Create(nil); e.Vektor := Vektor(1,2,3); v := e.Vektor;"
                 "v.y := 9; a := e.Y.Value; e.Vektor := v;"
                 "Result := FloatToStr(a) + ' ' + FloatToStr(e.Y.Value);"),
            "2 9");
  EXPECT_EQ(Text("e := TExpVektor.Create(nil); e.Vektor := Vektor(1,2,3); e.Vektor := Null;"
                 "Result := e.X.Value;"),
            "1");
}

TEST_F(BaseObjsBindings, OldRecordsAndSlotMethods) {
  EXPECT_EQ(Text("q := TPosRef.Init(nil, 1, 4, ''); a := q.Old; a.Offset := 6; q.Old := a;"
                 "Result := FloatToStr(q.Offset) + IntToStr(q.RefType);"),
            "61");
  EXPECT_EQ(Text("p := TPointRef.Create(nil); p.SetRelPos(Vektor(1,2,3)); v := p.Ref;"
                 "Result := v.x + v.y + v.z;"),
            "6");
  EXPECT_EQ(Text("p := TPointRef.Create(nil); a := p.Old; Result := a.ClassName;"),
            "__TPointRefOld__Wrapper");
  // Objects found by their id are the same script objects.
  static TPointRef* host = nullptr;
  TPointRef point;
  host = &point;
  ScriptRegistry().RegisterVariable(
      "TestPoint", [] { return ScriptRegistry().WrapObject(host); }, nullptr);
  ScriptRegistry().RegisterVariable(
      "TestPointId", [] { return TScriptValue(static_cast<int>(host->Id())); }, nullptr);
  EXPECT_EQ(Text("Result := (FindBaseObjectById(TestPointId) = TestPoint) and"
                 " not Assigned(FindBaseObjectById(0));"),
            "1");
  host = nullptr;
}

TEST_F(BaseObjsBindings, ScriptObjectsFreeAndIdMapTellsWhenTheyAreGone) {
  EXPECT_EQ(Text("p := TPointRef.Create(nil); q := p.PosX; p.Free;"
                 "try Result := q.Offset; except Result := 'gone'; end;"),
            "gone");
  EXPECT_NE(Error("p := TPointRef.Create(nil); q := p.PosX; q.Free;"), "");
}

}  // namespace
}  // namespace kl::test
