/*
 * Checks the geometry routines, constants and the TVektorArray class that RegisterGeobase_imp
 * offers to scripts. One test counts the names in a registry of its own, and the rest send script
 * text through TBindingFixture and compare the answer, mostly as text. The routine table also
 * covers arguments that a routine writes back into the script's variables.
 */
#include "script_bindings/Geobase_imp.h"

#include <gtest/gtest.h>
#include "tests/script_bindings/BindingFixture.h"

namespace kl::test {
namespace {

using GeobaseBindings = TBindingFixture;

TEST(GeobaseBindingCounts, RegistersTheUnitsNames) {
  TScriptRegistry reg;
  RegisterScriptStandIns(reg);
  const TBindingCounts c = RegisterGeobase_imp(reg);
  EXPECT_EQ(c.RecordCreators, 4);
  EXPECT_EQ(c.Routines, 157);
  EXPECT_EQ(c.Methods, 4);
  EXPECT_EQ(c.Classes, 2);
  EXPECT_EQ(c.Constants, 11);
  EXPECT_EQ(c.Properties, 3);
  // Every routine is for expressions too.
  for (const char* n : {"CCW", "VEKTOR", "MAXABSTANDTOELLIPSE", "SPLITDIRECTION", "EQU2G"})
    EXPECT_NE(reg.FindRoutine(n, kScopeExpression), nullptr) << n;
}

TEST_F(GeobaseBindings, RoutinesThroughScripts) {
  // Two rows worked out: Equ2G(1,0,-1) solves x*x - 1 = 0, hence 2 roots, -1 and 1. For
  // KreisMittelpunkt the chord of 60 has its middle at x = 30, and a radius of 50 puts the centres
  // sqrt(50*50 - 30*30) = 40 below and above it.
  struct {
    const char* body;
    const char* result;
  } cases[] = {
      {"Result := AbsVektor(Vektor(3,4,0));", "5"},
      {"Result := Projection(Vektor(0,0,2)).x;", "1"},
      {"v := Vektor(1,2,3); Result := FloatToStr(v.x) + FloatToStr(v.y) + FloatToStr(v.z);",
       "123"},
      {"Result := Equ2G(1,0,-1,a,b); Result := Format('%d %g %g', [Result, a, b]);", "2 -1 1"},
      {"m1 := TVektor; m2 := TVektor;"
       "n := KreisMittelpunkt(Vektor(0,0,0), Vektor(60,0,0), 50, m1, m2);"
       "Result := Format('%d %g %g %g %g', [n, m1.x, m1.y, m2.x, m2.y]);",
       "2 30 -40 30 40"},
      {"Result := MakeFRect(Vektor(0,0,0), Vektor(1,1,0)).ClassName;", "__TFRect__Wrapper"},
      {"Result := GetSidePolar(1).ClassName;", "__TPolar__Wrapper"},
      {"Result := AddVektor(Vektor(1,0,0), Vektor(0,1,0)).ClassName;", "__TVektor__Wrapper"},
      {"a := 2; b := 1; SwapFloat(a, b); Result := Format('%g %g', [a, b]);", "1 2"},
      {"v := Vektor(5,0,0); w := Vektor(1,0,0); SortVektor(v, w); Result := v.x;", "1"},
      {"Result := IntersectFRect(MakeFRect(Vektor(0,0,0), Vektor(2,2,0)),"
       " MakeFRect(Vektor(1,1,0), Vektor(3,3,0)));",
       "1"},
      {"SinCos(Pi05, a, b); Result := Format('%g %g', [a, b]);", "1 0"},
      {"Result := InPolygon(Vektor(0,0,0), Vektor(0,0,0), 0.1);", "1"},
      {"a := 3; SortFloat(a); Result := a;", "3"},
      {"Result := GradFromFace(2) + Sign(-4);", ""},
      {"v := VektorFromFace(1); Result := v.x + v.y + v.z;", ""},
      {"CalcRTascheCom(0, 0, 10, 5, 0, a, b, c, d, e, g, k, l); Result := Format('%g %g', [a, b]);",
       ""},
  };
  for (const auto& c : cases) {
    // A row with an empty expectation only has to run without an exception.
    if (*c.result) EXPECT_EQ(Text(c.body), c.result) << c.body;
    else EXPECT_NO_THROW(Run(c.body)) << c.body;
  }
}

TEST_F(GeobaseBindings, Constants) {
  // In scripts Null is this unit's number 0. The kind is checked as well, since the text alone
  // would not tell Currency from another numeric kind.
  EXPECT_EQ(Run("Result := Null;").Kind(), TScriptValueKind::Currency);
  EXPECT_EQ(Text("Result := Null;"), "0");
  EXPECT_EQ(Run("Result := Eins;").Kind(), TScriptValueKind::Currency);
  EXPECT_EQ(Text("Result := Eins;"), "1");
  EXPECT_EQ(Run("Result := Pi2;").AsReal(), static_cast<double>(Pi2));
  EXPECT_EQ(Text("Result := dtRechts + dtOben + dtLinks + dtUnten;"), "10");
  // The two factors are reciprocal; scaling by 1000 and rounding hides the last-digit error of
  // their product.
  EXPECT_EQ(Text("Result := Round(PiGrad * GradPi * 1000);"), "1000");
}

TEST_F(GeobaseBindings, VektorArray) {
  // Reading a[0] gives a copy, so setting v.y to 7 leaves y at 2. With z = 3 and the single point
  // also being PEnd, x = 1, the digits join to 231.
  EXPECT_EQ(Text("a := TVektorArray.CreateFrom(Vektor(1,2,3)); v := a[0]; v.y := 7;"
                 "Result := FloatToStr(a[0].y) + FloatToStr(a.Punkt[0].z) + FloatToStr(a.PEnd.x);"
                 "a.Free;"),
            "231");
  // Writing element 0 of a new array adds the point, whereas reading an element that is not there,
  // as in the next check, is an error.
  EXPECT_EQ(Text("a := TVektorArray.Create; a[0] := Vektor(4,0,0); Result := a.PStart.x; a.Free;"), "4");
  EXPECT_NE(Error("a := TVektorArray.Create; try v := a[1]; finally a.Free; end;"), "");
  EXPECT_EQ(Text("a := TVektorArray.Create; a.Free; Result := 'ok';"), "ok");
}

}  // namespace
}  // namespace kl::test
