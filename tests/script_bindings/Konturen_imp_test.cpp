/*
 * Builds contours and single elements from scripts and checks their measures, their ownership and
 * the way points are copied in and out. Most scripts create an element or contour, read its values
 * through Format and free it again. The kRectangle text is a shared opening for the contour tests.
 * The last test makes the same calls in C++ and in a script and compares the outcomes, so it holds
 * no fixed numbers.
 */
#include "script_bindings/Konturen_imp.h"

#include <cmath>
#include <gtest/gtest.h>
#include "geometry/Konturen.h"
#include "tests/script_bindings/BindingFixture.h"

namespace kl::test {
namespace {

using KonturenBindings = TBindingFixture;

// Leaves a closed 100 by 50 rectangle in k, drawn counterclockwise, with GetTopology run after the
// last element. The script that continues it has to free k.
const char* kRectangle =
    "k := TKontur.Create;"
    "k.AddElement(TGerade.Init(Vektor(0,0,0), Vektor(100,0,0), 0, 0));"
    "k.AddElement(TGerade.Init(Vektor(100,0,0), Vektor(100,50,0), 0, 0));"
    "k.AddElement(TGerade.Init(Vektor(100,50,0), Vektor(0,50,0), 0, 0));"
    "k.AddElement(TGerade.Init(Vektor(0,50,0), Vektor(0,0,0), 0, 0));"
    "k.GetTopology;";

TEST(KonturenBindingCounts, RegistersTheUnitsNames) {
  TScriptRegistry reg;
  RegisterScriptStandIns(reg);
  // Registered by hand because the list unit is not registered in this test; they do not enter the
  // counts, which cover only what RegisterKonturen_imp adds.
  reg.RegisterClass<TRefNode, TPersistent>("TRefNode");
  reg.RegisterClass<TRefList, TPersistent>("TRefList");
  const TBindingCounts c = RegisterKonturen_imp(reg);
  EXPECT_EQ(c.Methods, 68);
  EXPECT_EQ(c.Properties, 45);
  EXPECT_EQ(c.Classes, 7);
  EXPECT_EQ(c.Routines + c.Constants + c.RecordCreators, 0);
}

TEST_F(KonturenBindings, ARectangleContour) {
  // The area is 100 * 50 = 5000 and the length 2 * (100 + 50) = 300; the contour is closed and not
  // clockwise.
  EXPECT_EQ(Text(std::string(kRectangle) +
                 "Result := Format('%g %g %d %d', [k.Flaeche, k.Laenge, Ord(k.Closed),"
                 " Ord(k.Clockwise)]); k.Free;"),
            "5000 300 1 0");
  EXPECT_EQ(Text(std::string(kRectangle) + "k.Reverse; Result := k.Clockwise; k.Free;"), "1");
  // GetPointRef gives 1 for a point inside and -1 for one outside. The comparison of k.Head.Next
  // with itself needs two separately made handles to one element to be equal.
  EXPECT_EQ(Text(std::string(kRectangle) +
                 "Result := Format('%d %d %d %g', [k.GetPointRef(Vektor(50,25,0)),"
                 " k.GetPointRef(Vektor(150,25,0)), Ord(k.Head.Next = k.Head.Next),"
                 " k.Max.y]); k.Free;"),
            "1 -1 1 50");
  // The picked element is the contour's: the script may not free it.
  EXPECT_NE(Error(std::string(kRectangle) + "e := k.PickElement(Vektor(50,0,0));"
                  "try e.Free; finally k.Free; end;"),
            "");
  EXPECT_EQ(Text(std::string(kRectangle) + "k.Clear; Result := k.Size; k.Free;"), "0");
}

TEST_F(KonturenBindings, AnArc) {
  const TScriptValue len = Run(
      "e := TBogen.Init(Vektor(0,0,0), Vektor(10,0,0), Pi05, 0, 0); e.Radius := 20;"
      "Result := e.Laenge; e.Free;");
  // A quarter circle of radius 20 is 20 * 1.570796 = 31.4159 long, so setting Radius has renewed
  // the length. The tolerance matches the four decimals given.
  EXPECT_NEAR(static_cast<double>(len.AsReal()), 31.4159, 1e-4);
  // Setting Radius also moves the end point: a quarter turn from the x axis ends at (0, 20).
  EXPECT_EQ(Text("e := TBogen.Init(Vektor(0,0,0), Vektor(10,0,0), Pi05, 0, 0); e.Radius := 20;"
                 "Result := Format('%.6f %.6f %.6f', [e.P1.x, e.P1.y, e.P1.z]); e.Free;"),
            "0.000000 20.000000 0.000000");
  // Here the angle is derived from the two points, a quarter turn of 1.5708, with the False
  // argument giving counterclockwise.
  EXPECT_EQ(Text("e := TBogen.InitMPP(Vektor(0,0,0), Vektor(10,0,0), Vektor(0,10,0), False, 0, 0);"
                 "Result := Format('%.4f %d', [e.Phi, Ord(e.Clock)]); e.Free;"),
            "1.5708 0");
  EXPECT_EQ(Text("e := TKreis.Init(Vektor(0,0,0), Vektor(10,0,0), 0, 0);"
                 "Result := Format('%.4f', [e.Phi]); e.Free;"),
            "6.2832");
  // A full circle's angle is fixed at 2 * Pi, so assigning Phi is refused.
  EXPECT_NE(Error("e := TKreis.Init(Vektor(0,0,0), Vektor(10,0,0), 0, 0);"
                  "try e.Phi := 1; finally e.Free; end;"),
            "");
  EXPECT_EQ(Text("e := TBogen.Init(Vektor(0,0,0), Vektor(10,0,0), Pi05, 0, 0);"
                 "p := e.MakeTeilBogen(Vektor(10,0,0), 0.5); Result := p.ClassName; p.Free; e.Free;"),
            "TBogen");
}

TEST_F(KonturenBindings, ElementFieldsAndCalls) {
  EXPECT_TRUE(Run("Result := TGerade.Init(Null, Vektor(1,0,0), 0, 0);").IsEmpty());
  // Fields only store; Laenge is the stored length, Laenge3 asks the element.
  EXPECT_EQ(Text("e := TGerade.Init(Vektor(0,0,0), Vektor(3,4,0), 0, 0); e.Korrektur := 2;"
                 "e.Color := 255; e.Width := 0.5;"
                 "Result := Format('%d %d %g %g %g', [e.Korrektur, e.Color, e.Width, e.Laenge,"
                 " e.Laenge3]); e.Free;"),
            "2 255 0.5 5 5");
  // Moving P1 renews the stored length: from the origin to (6, 8) is sqrt(36 + 64) = 10.
  EXPECT_EQ(Text("e := TGerade.Init(Vektor(0,0,0), Vektor(3,4,0), 0, 0); e.P1 := Vektor(6,8,0);"
                 "Result := e.Laenge; e.Free;"),
            "10");
  // The lines a and b receive are records made beforehand, for the call to write into. The
  // segments cross once, so n is 1 and a holds (5, 0).
  EXPECT_EQ(Text("e := TGerade.Init(Vektor(0,0,0), Vektor(10,0,0), 0, 0);"
                 "g := TGerade.Init(Vektor(5,-5,0), Vektor(5,5,0), 0, 0);"
                 "a := TVektor; b := TVektor; n := e.SchnittReal(g, a, b, False);"
                 "Result := Format('%d %g %g', [n, a.x, a.y]); e.Free; g.Free;"),
            "1 5 0");
  EXPECT_EQ(Text("e := TGerade.Init(Vektor(0,0,0), Vektor(10,0,0), 0, 0);"
                 "Result := e.GetPartPoint(0.5).x; e.Free;"),
            "5");
  // Ref of a contour is copied in as it is, without turning anything.
  EXPECT_EQ(Text("k := TKontur.Create; k.Ref := Vektor(1,2,3); Result := k.Ref.z + k.Rot; k.Free;"),
            "3");
}

TEST_F(KonturenBindings, PolylinePointsAreCopies) {
  // Changing v leaves the polyline at 1 until v is assigned back, which makes it 9. MaxIndex is
  // the last index, so it is 0 for one point.
  EXPECT_EQ(Text("e := TPolyline.Init(Vektor(1,2,0), 0, 0); v := e.Punkt[0]; v.x := 9;"
                 "a := e.Punkt[0].x; e.Punkt[0] := v;"
                 "Result := FloatToStr(a) + ' ' + FloatToStr(e.Punkt[0].x) + ' ' +"
                 " IntToStr(e.MaxIndex); e.Free;"),
            "1 9 0");
}

// Trimm takes its elements by reference and may exchange them or set them to nil, so the script's
// a and b must hold the same as the C++ pointers after the call.
TEST_F(KonturenBindings, VarElementsOfTrimmAreWrittenBack) {
  // Must stay the same rectangle as kRectangle, or the two sides would not be comparable.
  TKontur k;
  k.AddElement(TGerade::Init(Vektor(0, 0), Vektor(100, 0), 0, 0));
  k.AddElement(TGerade::Init(Vektor(100, 0), Vektor(100, 50), 0, 0));
  k.AddElement(TGerade::Init(Vektor(100, 50), Vektor(0, 50), 0, 0));
  k.AddElement(TGerade::Init(Vektor(0, 50), Vektor(0, 0), 0, 0));
  k.GetTopology();
  TElement* a = k.Head();
  TElement* b = a->Next();
  k.Trimm(a, b);
  auto show = [](TElement* e) {
    return e ? std::to_string(static_cast<int>(e->P0().x)) + "," +
                   std::to_string(static_cast<int>(e->P0().y))
             : std::string("nil");
  };
  EXPECT_EQ(Text(std::string(kRectangle) +
                 "a := k.Head; b := a.Next; k.Trimm(a, b);"
                 "if Assigned(a) then Result := IntToStr(Round(a.P0.x)) + ',' + IntToStr(Round(a.P0.y))"
                 " else Result := 'nil';"
                 "if Assigned(b) then Result := Result + ' ' + IntToStr(Round(b.P0.x)) + ',' +"
                 " IntToStr(Round(b.P0.y)) else Result := Result + ' nil'; k.Free;"),
            show(a) + " " + show(b));
}

}  // namespace
}  // namespace kl::test
