#include "script_bindings/TypeBase_imp.h"

#include <gtest/gtest.h>
#include "items/TypeBase.h"
#include "items/TypeBohr.h"
#include "tests/script_bindings/BindingFixture.h"

namespace kl::test {
namespace {

// Counts of one unit as registered in start-up order on a fresh registry.
TBindingCounts UnitCounts(TScriptRegistry& Reg, const std::string& Unit) {
  for (const auto& [name, counts] : RegisterBindingUnits(Reg))
    if (name == Unit) return counts;
  ADD_FAILURE() << "no unit " << Unit;
  return {};
}

TEST(TypeBaseBindingCounts, RegistersTheUnitsNames) {
  TScriptRegistry reg;
  const TBindingCounts c = UnitCounts(reg, "TypeBase_imp");
  EXPECT_EQ(c.Routines, 15);
  EXPECT_EQ(c.Routines + c.Methods, 179);
  EXPECT_EQ(c.Properties, 51);
  EXPECT_EQ(c.Classes, 18);
  EXPECT_EQ(c.Constants, 3);
  EXPECT_EQ(c.Variables, 1);
  EXPECT_EQ(c.Refused, 0);
  // The pure turn and mirror routines reach expressions; the rest does not.
  for (const char* n : {"GETMIRDIRX", "GETMIRDIRY", "GETMIRSIDE", "TURNSIDE"})
    EXPECT_NE(reg.FindRoutine(n, kScopeExpression), nullptr) << n;
  for (const char* n : {"FINDITEMBYID", "CLONEITEM", "READITEMBASE"})
    EXPECT_EQ(reg.FindRoutine(n, kScopeExpression), nullptr) << n;
  EXPECT_NE(reg.FindConstant("ERREFRESH", kScopeExpression), nullptr);
  EXPECT_EQ(reg.FindVariable("ITEMREGISTRY", kScopeExpression), nullptr);
}

// At start-up the registry refuses only the settings unit's copies of the
// face and direction routines, which the geometry unit registered first.
TEST(BindingStartUp, OnlyTheSettingsFaceRoutinesAreRefused) {
  TScriptRegistry reg;
  int refused = 0;
  for (const auto& [name, counts] : RegisterBindingUnits(reg)) {
    if (name == "GLOBAL_imp")
      EXPECT_EQ(counts.Refused, 18);
    else
      EXPECT_EQ(counts.Refused, 0) << name;
    refused += counts.Refused;
  }
  EXPECT_EQ(refused, 18);
}

using TypeBaseBindings = TItemBindingFixture;

TEST_F(TypeBaseBindings, ClassOperationsAnswerForClassAndItem) {
  EXPECT_EQ(Text("d := TItemBohrung.Create(nil);"
                 "Result := Format('%d %s %d %s %d', [d.GetItemId, d.GetItemName,"
                 " TItemBohrung.GetItemId, TItemBohrung.GetItemName, TItemVert.GetItemId]);"
                 "d.Free;"),
            "19 TItemBohrung 19 TItemBohrung 19");
  EXPECT_EQ(Text("Result := TItemKT.GetItemCaption(10);"), "1.2.3|Kreistasche");
  // A made item is initialised: its parameter objects exist.
  EXPECT_EQ(Text("d := TItemBohrung.Create(nil); d.Diameter.Value := 8;"
                 "Result := d.Diameter.Value; d.Free;"),
            "8");
}

TEST_F(TypeBaseBindings, IdIsWrittenThroughSetId) {
  EXPECT_EQ(Text("d := TItemBohrung.Create(nil); d.Id := 4711;"
                 "e := FindItemById(4711); Result := e.GetItemName; e.Free;"),
            "TItemBohrung");
  EXPECT_EQ(FindItemById(4711), nullptr);
}

TEST_F(TypeBaseBindings, ListsTakeTheirItems) {
  // The list's own AddItem; from then on the item is the list's.
  EXPECT_EQ(Text("l := TItemList.Create(nil); d := TItemBohrung.Create(nil); l.AddItem(d);"
                 "Result := d.ParentList = l; l.Free;"),
            "1");
  EXPECT_NE(Error("l := TItemList.Create(nil); d := TItemBohrung.Create(nil); l.AddItem(d);"
                  "d.Free;"),
            "");
  // Freeing the list frees its items: the handle answers with an error.
  EXPECT_NE(Error("l := TItemList.Create(nil); d := TItemBohrung.Create(nil); l.AddItem(d);"
                  "l.Free; Result := d.Diameter;"),
            "");
  // DeleteItem hands the item back to the script.
  EXPECT_EQ(Text("l := TItemList.Create(nil); d := TItemBohrung.Create(nil); l.AddItem(d);"
                 "e := l.DeleteItem(d); l.Free; Result := e.GetItemName; e.Free;"),
            "TItemBohrung");
}

TEST_F(TypeBaseBindings, UndoRecordsPassToTheList) {
  EXPECT_EQ(Text("g := TItemGruppe.Create(nil); d := TItemBohrung.Create(nil); g.AddElement(d);"
                 "d.Diameter.Value := 8; d.SaveParams; w := TUndoList.Create; w.Push(TUndoChange.Create(d));"
                 "d.Diameter.Value := 12; w.Undo; Result := d.Diameter.Value;"
                 "w.Free; g.Free;"),
            "8");
  // A record the list holds is no longer the script's.
  EXPECT_NE(Error("d := TItemBohrung.Create(nil); w := TUndoList.Create; e := TUndoChange.Create(d);"
                  "w.Push(e); try w.Push(e); finally w.Free; d.Free; end;"),
            "");
  // TUndoAdd inherits its constructor; the abstract record makes none.
  EXPECT_EQ(Text("d := TItemBohrung.Create(nil); e := TUndoAdd.Create(d);"
                 "Result := e.ClassName; e.Free; d.Free;"),
            "TUndoAdd");
  EXPECT_NE(Error("d := TItemBohrung.Create(nil); try e := TUndoItem.Create(d); finally d.Free; end;"),
            "");
}

TEST_F(TypeBaseBindings, ItemRegistryTakesOnlyAnItemRegistry) {
  TItemRegistry* before = ItemRegistry.get();
  for (const char* body : {"ItemRegistry := nil;", "l := TStringList.Create; try ItemRegistry := l; finally l.Free; end;",
                           "ItemRegistry := 5;"})
    EXPECT_NE(Error(body), "") << body;
  EXPECT_EQ(ItemRegistry.get(), before);
  EXPECT_EQ(Text("Result := ItemRegistry.ClassName;"), "TItemRegistry");
}

TEST_F(TypeBaseBindings, DrawTakesContoursViewportsAndDisplayLists) {
  EXPECT_EQ(Text("d := TItemBohrung.Create(nil); d.Draw(nil); Result := 1; d.Free;"), "1");
  EXPECT_NE(Error("d := TItemBohrung.Create(nil); l := TStringList.Create;"
                  "try d.Draw(l); finally l.Free; d.Free; end;"),
            "");
  EXPECT_EQ(Text("d := TItemBohrung.Create(nil); l := TDispList.Create; d.Draw(l);"
                 "Result := l.PickOne(Vektor(0,0,0), 1000) <> nil; l.Free; d.Free;"),
            "1");
}

// The streamer's buffers are script strings of a checked length.
TEST_F(TypeBaseBindings, StreamerBuffersAreScriptStrings) {
  TStreamer streamer;
  TScriptRegistry& reg = ScriptRegistry();
  reg.RegisterRoutine(
      "TestStreamer", [&streamer](TScriptCall& c) { c.Result = c.Registry->WrapObject(&streamer); },
      {}, TScriptType::Object, kScopeMacro);
  EXPECT_EQ(Text("k := TestStreamer; k.CreateMemory; s := 'abc'; k.WriteBuffer(s, 3);"
                 "k.ResetMemory; k.ReadBuffer(q, 3); Result := q;"),
            "abc");
  struct TCase {
    const char* Body;
  };
  for (TCase c : {TCase{"k := TestStreamer; k.CreateMemory; s := 'abc'; k.WriteBuffer(s, 5);"},
                  TCase{"k := TestStreamer; k.CreateMemory; s := 'abc'; k.WriteBuffer(s, -1);"},
                  TCase{"k := TestStreamer; k.CreateMemory; k.ResetMemory; k.ReadBuffer(q, 1);"},
                  TCase{"k := TestStreamer; k.CreateMemory; k.ReadBuffer(q, 2000000000);"},
                  TCase{"k := TestStreamer; k.CreateMemory; k.ReadBuffer(q, -2);"},
                  TCase{"k := TestStreamer; k.FreeMemory; s := 'a'; k.WriteBuffer(s, 1);"}})
    EXPECT_NE(Error(c.Body), "") << c.Body;
  // The streamer is the host's.
  EXPECT_NE(Error("k := TestStreamer; k.Free;"), "");
}

}  // namespace
}  // namespace kl::test
