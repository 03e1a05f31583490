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

}  // namespace
}  // namespace kl::test
