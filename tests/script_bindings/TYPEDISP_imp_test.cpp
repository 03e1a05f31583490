#include "script_bindings/TYPEDISP_imp.h"

#include <gtest/gtest.h>
#include "items/Typedisp.h"
#include "tests/script_bindings/BindingFixture.h"

namespace kl::test {
namespace {

using DisplayBindings = TItemBindingFixture;

TEST(DisplayBindingCounts, RegistersTheUnitsNames) {
  TScriptRegistry reg;
  for (const auto& [name, c] : RegisterBindingUnits(reg)) {
    if (name != "TYPEDISP_imp") continue;
    EXPECT_EQ(c.Routines, 1);
    EXPECT_EQ(c.Methods, 23);
    EXPECT_EQ(c.Classes, 24);
    EXPECT_EQ(c.Constants, 5);
  }
  EXPECT_NE(reg.FindRoutine("SIDEVISIBLE", kScopeExpression), nullptr);
}

TEST_F(DisplayBindings, ConstructorsAndProperties) {
  // A point argument without an object creates nothing.
  EXPECT_TRUE(Run("Result := TDispLine.Create(1, Null, Vektor(0,0,0), Vektor(0,0,0),"
                  " Vektor(1,0,0), 1, 0);")
                  .IsEmpty());
  EXPECT_EQ(Text("l := TDispLine.Create(7, Vektor(0,0,0), Vektor(5,0,0), Vektor(0,0,0),"
                 " Vektor(5,0,0), 1, 255);"
                 "Result := Format('%d %d %g', [l.Kennung, l.Color, l.P2.x]); l.Free;"),
            "7 255 5");
  // Value runs SetValue; Position only copies the point in.
  EXPECT_EQ(Text("k := TDispText.Create(1, Vektor(1,2,0), 'a'); k.Value := 'neu';"
                 "p := Vektor(3,4,0); k.Position := p; p.x := 9;"
                 "Result := Format('%s %s %g', [k.GetValue, k.Value, k.Position.x]); k.Free;"),
            "neu neu 3");
  EXPECT_EQ(Text("c := TDispCir.Create(1, Vektor(1,2,0), 0, 0, 5, 0, -1);"
                 "Result := Format('%g %g', [c.Radius, c.Pm.y]); c.Free;"),
            "5 2");
  // ShowRect of a cylinder, also of the drillings and circular pockets
  // derived from it, is a plain flag.
  EXPECT_EQ(Text("c := TDispCylinder.Create(1, Vektor(0,0,0), 0, 0, 5, 10, 0, -1);"
                 "q := c.ShowRect; c.ShowRect := True;"
                 "Result := Format('%d %d', [Ord(q), Ord(c.ShowRect)]); c.Free;"),
            "0 1");
  EXPECT_EQ(Text("c := TDispBohrung.Create(1, Vektor(0,0,0), 5, 4, 0, 0, -1, True);"
                 "c.ShowRect := True; c.ShowRect := False; Result := Ord(c.ShowRect); c.Free;"),
            "0");
  // An arc takes its sweep and its two angles as given; the angles are
  // plain fields a script reads and sets.
  EXPECT_EQ(Text("a := TDispArc.Create(3, Vektor(10,0,0), Vektor(0,0,0), Vektor(10,0,0),"
                 " Vektor(0,0,0), 1.5, 0.25, 1.75, 1, 0, 255);"
                 "s := Format('%g %g %g', [a.Phi, a.Phi1, a.Phi2]);"
                 "a.Phi1 := 0.5; a.Phi2 := 2;"
                 "Result := s + ' ' + Format('%g %g %g %d', [a.Phi, a.Phi1, a.Phi2, a.Kennung]);"
                 "a.Free;"),
            "1.5 0.25 1.75 1.5 0.5 2 3");
  EXPECT_EQ(Text("Result := SNoIntersection;"), "no_intersection");
  // Error reads through GetError, writes the field.
  EXPECT_EQ(Text("k := TDispText.Create(1, Vektor(0,0,0), 'a'); k.Error := 4;"
                 "Result := k.Error; k.Free;"),
            "4");
}

}  // namespace
}  // namespace kl::test
