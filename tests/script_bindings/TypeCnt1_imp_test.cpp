#include "script_bindings/TypeCnt1_imp.h"

#include <gtest/gtest.h>
#include "items/TypeCnt1.h"
#include "tests/script_bindings/BindingFixture.h"

namespace kl::test {
namespace {

using ArcBindings = TItemBindingFixture;

// The slot-bound method reaches the arc's own class: the arc item's
// override, and the definition's.
TEST_F(ArcBindings, TransferDataReachesTheArcsOwnClass) {
  const char* arc =
      "a := TItemArc.Create(nil); a.SetData2(Vektor(10,20,0), 5, 0, 90, False);"
      "c := Vektor(0,0,0); s := Vektor(0,0,0); e := Vektor(0,0,0);";
  EXPECT_EQ(Text(std::string(arc) +
                 "a.GetTransferData(c, s, e, q, w, k, l);"
                 "Result := Format('%g %g %g %d', [q, c.x, c.y, a.DefType]); a.Free;"),
            "5 10 20 2");
  EXPECT_EQ(Text(std::string(arc) +
                 "a.ArcDef.GetTransferData(c, s, e, q, w, k, l);"
                 "Result := Format('%g %s', [q, a.ArcDef.ClassName]); a.Free;"),
            "5 TArcDef2");
  // The definition belongs to its arc.
  EXPECT_NE(Error(std::string(arc) + "a.ArcDef.Free;"), "");
}

// The direction vectors of a centre-and-angles arc are written as copies,
// without touching the angles; a value without a record changes nothing.
TEST_F(ArcBindings, AngleVectorsOfTheDefinitionAreWritable) {
  const std::string arc =
      "a := TItemArc.Create(nil); a.SetData2(Vektor(10,20,0), 5, 0, 90, False); d := a.ArcDef;";
  EXPECT_EQ(Text(arc +
                 "p := Vektor(0,1,0); d.Grad0V := p; p.y := 7; d.Grad1V := Vektor(-1,0,3);"
                 "Result := Format('%g %g %g %g %g %g %g', [d.Grad0V.x, d.Grad0V.y, d.Grad1V.x,"
                 " d.Grad1V.z, d.Grad0.Value, d.Grad1.Value, p.y]); a.Free;"),
            "0 1 -1 3 0 90 7");
  EXPECT_EQ(Text(arc +
                 "d.Grad0V := Vektor(0,-1,0); d.Grad0V := Null;"
                 "Result := Format('%g', [d.Grad0V.y]); a.Free;"),
            "-1");
  // Reading gives a copy: changing it leaves the definition's vector.
  EXPECT_EQ(Text(arc + "v := d.Grad1V; v.x := 9; Result := Format('%g', [d.Grad1V.x]); a.Free;"),
            "0");
}

}  // namespace
}  // namespace kl::test
