#include "script_bindings/TYPEITEM_imp.h"

#include <gtest/gtest.h>
#include "document/KelmDocs.h"
#include "items/Typeitem.h"
#include "machine/Maschine.h"
#include "script_bindings/KelmDocs_imp.h"
#include "tests/script_bindings/BindingFixture.h"
#include "tests/support/MachineFolders.h"
#include "tests/support/TestWriter.h"

namespace kl::test {
namespace {

using ItemClassBindings = TItemBindingFixture;

// What each item unit registers, as in start-up order.
TEST(ItemClassBindingCounts, EachUnitRegistersItsClasses) {
  TScriptRegistry reg;
  struct TCase {
    const char* Unit;
    int Classes, Methods, RecordCreators;
  };
  const auto units = RegisterBindingUnits(reg);
  for (TCase c : {TCase{"TYPEITEM_imp", 5, 19, 1}, TCase{"TypeBohr_imp", 6, 0, 0},
                  TCase{"TypeCnt0_imp", 6, 9, 0}, TCase{"TypeCnt1_imp", 7, 26, 0},
                  TCase{"TypeCnt2_imp", 3, 2, 0}, TCase{"TypeDIN_imp", 3, 0, 0},
                  TCase{"TypePock_imp", 4, 0, 0}, TCase{"TypeSaug_imp", 7, 13, 0}}) {
    for (const auto& [name, counts] : units) {
      if (name != c.Unit) continue;
      EXPECT_EQ(counts.Classes, c.Classes) << c.Unit;
      EXPECT_EQ(counts.Methods, c.Methods) << c.Unit;
      EXPECT_EQ(counts.RecordCreators, c.RecordCreators) << c.Unit;
      EXPECT_EQ(counts.Routines + counts.Constants + counts.Variables, 0) << c.Unit;
    }
  }
}

TEST_F(ItemClassBindings, GroupCursor) {
  EXPECT_EQ(Text("g := TItemGruppe.Create(nil); a := TItemBohrung.Create(nil);"
                 "b := TItemLochreihe.Create(nil); g.AddElement(a); g.AddElement(b);"
                 "Result := Format('%d %d %d %d %d', [g.Count, Ord(g.First = a), Ord(g.Next = b),"
                 " Ord(g.Prev = a), Ord(g.Last = b)]); g.Free;"),
            "2 1 1 1 1");
  // The elements are the group's now; Search looks for the address only.
  EXPECT_EQ(Text("g := TItemGruppe.Create(nil); a := TItemBohrung.Create(nil); g.AddElement(a);"
                 "Result := Format('%d %d', [Ord(g.Search(a)), Ord(g.Search(g))]); g.Free;"),
            "1 0");
  EXPECT_NE(Error("g := TItemGruppe.Create(nil); a := TItemBohrung.Create(nil); g.AddElement(a);"
                  "a.Free;"),
            "");
}

// Scripts may ask a group for any pointer: one to a freed item (also a
// former element) taken from a pointer stack, the current machine, a string
// list. Each is only compared with the elements' addresses; the sanitizer
// build reports any read behind them.
struct GroupSearchBindings : TItemBindingFixture {
  TMachineFolders Folders;
  std::unique_ptr<TMyIniFile> SavedIni;
  std::unique_ptr<TKelmDoc> Doc;
  TKelmDoc* Ref = nullptr;
  void SetUp() override {
    TItemBindingFixture::SetUp();
    CopyDemoMachine(Dir);
    WriteBytes(Dir / "KELMORA.INI",
               "[MACHINES]\r\nCOUNT=1\r\nM1=DEMO840D\r\n"
               "[DEMO840D]\r\nPOSTPROCESSOR=99\r\nKennung=DEMO840D\r\nCFGNAME=DEMO840D\r\n"
               "NC-PATH=NC\r\nEXT=mpf\r\nTOOLS=DEMO840D.WKZ\r\nCONFIG=DEMO840D.BSL\r\n");
    Folders.PointAt(Dir, Dir);
    SavedIni = std::move(Ini);
    Ini = std::make_unique<TMyIniFile>((Dir / "KELMORA.INI").string());
    InitMaschine();
    TTestWriter::Register();
    SelectMachine("DEMO840D");
    Doc = std::make_unique<TKelmDoc>();
    Ref = Doc.get();
    SetKelmDocReference(Ref);
  }
  void TearDown() override {
    static TKelmDoc* none = nullptr;
    SetKelmDocReference(none);
    Doc.reset();
    DoneMaschine();
    Ini = std::move(SavedIni);
    Folders.Restore();
    TItemBindingFixture::TearDown();
  }
};

TEST_F(GroupSearchBindings, PointersAreOnlyCompared) {
  ASSERT_NE(CurrentMachine(), nullptr);
  EXPECT_EQ(Text("Result := KelmDoc.Machine <> nil;"), "1");
  EXPECT_EQ(Text("g := TItemGruppe.Create(nil); a := TItemBohrung.Create(nil);"
                 "b := TItemBohrung.Create(nil); c := TItemBohrung.Create(nil);"
                 "g.AddElement(a); g.AddElement(c); s := TPointerStack.Create(4);"
                 "s.Push(b); b.Free; p := s.Pop;"
                 "l := TStringList.Create;"
                 "Result := Format('%d %d %d %d %d', [Ord(g.Search(a)), Ord(g.Search(p)),"
                 " Ord(g.Search(KelmDoc.Machine)), Ord(g.Search(l)), Ord(g.Search(c))]);"
                 // The group frees its elements; a former element is no element.
                 "s.Push(a); g.Empty; q := s.Pop;"
                 "Result := Result + Format(' %d %d', [Ord(g.Search(q)), g.Count]);"
                 "l.Free; s.Free; g.Free;"),
            "1 0 0 0 1 0 0");
}

TEST_F(ItemClassBindings, ParameterObjectsOfADrilling) {
  EXPECT_EQ(Text("d := TItemBohrung.Create(nil); d.Diameter.Value := 8;"
                 "Result := Format('%g %d', [d.Diameter.Value, Ord(d.Diameter = d.Diameter)]);"
                 "d.Free;"),
            "8 1");
  EXPECT_NE(Error("d := TItemBohrung.Create(nil); d.Diameter := nil;"), "");
  EXPECT_EQ(Text("d := TItemLochreihe.Create(nil); d.ChkA[2] := True;"
                 "Result := Format('%d %d', [Ord(d.ChkA[1]), Ord(d.ChkA[2])]); d.Free;"),
            "0 1");
  EXPECT_NE(Error("d := TItemLochreihe.Create(nil); Result := d.ChkA[7];"), "");
}

TEST_F(ItemClassBindings, PanelProgramFieldsFireNoChange) {
  auto made = NewItem<TItemPlatte>(nullptr);
  TItemPlatte& root = *made;
  int changes = 0;
  root.OnItemChanged = [&changes](TItemBase*) { ++changes; };
  ScriptRegistry().RegisterRoutine(
      "TestRoot", [&root](TScriptCall& c) { c.Result = c.Registry->WrapObject(&root); }, {},
      TScriptType::Object, kScopeMacro);
  EXPECT_EQ(Text("p := TestRoot; p.Name := 'Seite'; p.Nr := 4; Result := p.Name + IntToStr(p.Nr);"),
            "Seite4");
  EXPECT_EQ(root.Name, "Seite");
  EXPECT_EQ(changes, 0);
  // The root takes a new panel over; a panel of another owner is refused.
  EXPECT_EQ(Text("p := TestRoot; q := TItemPanel.Create(nil); q.DX := 1234; p.Panel := q;"
                 "Result := p.Panel.DX;"),
            "1234");
  EXPECT_EQ(Text("p := TestRoot; Result := p.Panel.SafetyDist[5].Value = p.Panel.SafetyDist[0].Value;"),
            "1");
  EXPECT_NE(Error("p := TestRoot; Result := p.Panel.SafetyDist[6];"), "");
  EXPECT_NE(Error("p := TestRoot; p.Panel := p.Panel; q := TItemPlatte.Create(nil);"
                  "q.Panel := p.Panel;"),
            "");
}

// The contour path's observer class is known to scripts as an observer: it
// has the observer's methods, and an object takes one over with AddUpdate
// and frees it with itself.
TEST_F(ItemClassBindings, UpdateNotifierIsAnObserver) {
  EXPECT_EQ(Text("n := TUpdateNotifier.Create; d := TItemBohrung.Create(nil); d.AddUpdate(n);"
                 "n.Update(d); Result := n.ClassName; d.Free;"),
            "TUpdateNotifier");
  EXPECT_EQ(Text("n := TUpdateNotifier.Create; Result := n.ClassName; n.Free;"), "TUpdateNotifier");
}

}  // namespace
}  // namespace kl::test
