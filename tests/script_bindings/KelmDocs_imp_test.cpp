/*
 * Drives a whole document from scripts: its variables and formulas, edits with undo, stop
 * placement, events and the KelmDoc reference itself. The fixture creates one TKelmDoc per test
 * and binds the script name KelmDoc to its Startup pointer, so a script's assignment shows up in
 * C++ and the C++ side can check the document directly. Several tests are about ownership, that
 * is, which objects a script may replace or free and when a handle stops working. Others set what
 * macros can do against what expressions evaluated by the document can reach.
 */
#include "script_bindings/KelmDocs_imp.h"

#include <filesystem>
#include <gtest/gtest.h>
#include "document/KelmDocs.h"
#include "geometry/GlobUtil.h"
#include "items/Typeitem.h"
#include "script/ScriptBuiltins.h"
#include "tests/script_bindings/BindingFixture.h"

namespace kl::test {
namespace {

TEST(KelmDocsBindingCounts, RegistersTheUnitsNames) {
  TScriptRegistry reg;
  TBindingCounts c;
  // Registers the binding units together and picks out this one's counts, so names that another
  // unit registered first would show up as a lower number.
  for (const auto& [name, counts] : RegisterBindingUnits(reg))
    if (name == "KelmDocs_imp") c = counts;
  // 2 routines; TAnschlag's 2, TKelmDoc's 83 and TVariables.AddVar.
  EXPECT_EQ(c.Routines, 2);
  EXPECT_EQ(c.Methods, 86);
  EXPECT_EQ(c.Classes, 3);
  EXPECT_EQ(c.Variables, 2);
  EXPECT_EQ(c.Refused, 0);
  const TScriptClass* doc = reg.FindClass("TKelmDoc");
  ASSERT_NE(doc, nullptr);
  // Published fields, not the two unpublished events.
  for (const char* p : {"USEDEFOFSZ", "ITEMPLATTE", "ANSCHLAG", "USEUNDO", "ONPANELCHANGED"})
    EXPECT_NE(doc->FindProperty(p, kScopeAll), nullptr) << p;
  for (const char* p : {"ONLAYERSCHANGED", "ONNCINVALID"})
    EXPECT_EQ(doc->FindProperty(p, kScopeAll), nullptr) << p;
  // Formulas must not find the document by name; ExpressionsCannotReachTheDocument shows the
  // effect.
  EXPECT_EQ(reg.FindVariable("KELMDOC", kScopeExpression), nullptr);
}

class KelmDocsBindings : public TItemBindingFixture {
protected:
  void SetUp() override {
    TItemBindingFixture::SetUp();
    Doc = std::make_unique<TKelmDoc>();
    Startup = Doc.get();
    // Binds the variable and not just its present value: when a script assigns KelmDoc, Startup
    // changes.
    SetKelmDocReference(Startup);
  }
  void TearDown() override {
    // The document goes while Startup is still bound; only then is the reference moved off this
    // fixture.
    Doc.reset();
    // Static because the binding keeps referring to this pointer after TearDown returns; a local
    // would leave it dangling.
    static TKelmDoc* none = nullptr;
    SetKelmDocReference(none);
    TItemBindingFixture::TearDown();
  }
  std::unique_ptr<TKelmDoc> Doc;
  // Does not own the document. Scripts can point it at another one, so tests compare it with Doc
  // to see where KelmDoc leads.
  TKelmDoc* Startup = nullptr;
};

TEST_F(KelmDocsBindings, VariablesAndEvaluation) {
  // Two reads of KelmDoc must compare equal, as handles to the same object.
  EXPECT_EQ(Text("Result := KelmDoc = KelmDoc;"), "1");
  EXPECT_EQ(Text("KelmDoc.Variable['Breite'] := 600; Result := KelmDoc.Evaluate('2*Breite');"),
            "1200");
  EXPECT_EQ(Text("Result := KelmDoc.Variable['nix'];"), "0");
  struct TCase {
    const char* Call;
    const char* Expected;  // index and value
  };
  // AddVar returns the index of the variable, so Breite gets 1 when Hoehe came first. In the last
  // two rows n merely keeps its -1, and the 0 for Breite shows that a call with three arguments
  // passes without an error and stores no 600.
  for (TCase c : {TCase{"n := v.AddVar('Breite');", "0 0"},
                  TCase{"n := v.AddVar('Breite', 600);", "0 600"},
                  TCase{"v.AddVar('Hoehe'); n := v.AddVar('Breite', 5);", "1 5"},
                  TCase{"n := -1; v.AddVar;", "-1 0"},
                  TCase{"n := -1; v.AddVar('Breite', 600, 1);", "-1 0"}}) {
    EXPECT_EQ(Text(std::string("v := TVariables.Create;") + c.Call +
                   "Result := Format('%d %g', [n, v.Value['Breite']]); v.Free;"),
              c.Expected)
        << c.Call;
  }
  EXPECT_EQ(Text("v := TVariables.Create; v.AddVar('a'); v.AddVar('b'); Result := v.Count; v.Free;"),
            "2");
}

// With the bindings' names known to the engine (KL_Pro), parameter lines
// still read what their evaluation reads: no circle through an operand the
// condition skips or through a line whose name is given again below it.
TEST_F(KelmDocsBindings, ParameterLinesReadWhatTheirEvaluationReads) {
  int Told = 0;
  Doc->OnVariableCircle = [&](TKelmDoc*, const std::string&) { ++Told; };
  Doc->ItemPanel()->Dim()->SetVektor(Vektor(716, 400, 19));
  // A is decided by 1 > 0 alone, so its mention of B makes no circle and B becomes 1 + 1 = 2. N
  // first takes 716 / 32 = 22.375, although T stands below it and T=1/0 follows; the second N line
  // adds 1, giving 23.375.
  for (const char* L : {"A=Ord((1 > 0) or (B > 0))", "B=A+1", "N=DX/T", "T=32", "T=1/0", "N=N+1", "Kante = 'ABS'"})
    Doc->Params()->Add(L);
  Doc->PanelChanged();
  EXPECT_EQ(Text("Result := Format('%g %g %g', [KelmDoc.Variable['A'], KelmDoc.Variable['B'], KelmDoc.Variable['N']]);"),
            "1 2 23.375");
  EXPECT_EQ(Told, 0);
  // A line without a number makes no variable: UpdateParams adds no line
  // for it, and its text stays its value text.
  EXPECT_EQ(Text("KelmDoc.UpdateParams; KelmDoc.PanelChanged; Result := KelmDoc.VarExpr['Kante'];"), "ABS");
  // Still the seven lines added above, so UpdateParams appended none.
  EXPECT_EQ(Doc->Params()->Count(), 7);
  EXPECT_EQ(Doc->Variables().IndexOf("Kante"), -1);
}

// Panel indices start at 1: after only Platte[2] is set, the count is 2 and Platte[1] reads nil.
TEST_F(KelmDocsBindings, StopPlacement) {
  TEdgeRec edge;
  edge.Id = 3;
  edge.EdgeX = 1;
  // Supplies the edge record that the scripts below need. The lambda captures edge by value and so
  // does not depend on the test's local.
  ScriptRegistry().RegisterRoutine(
      "TestEdge", [edge](TScriptCall& c) { c.Result = c.Registry->WrapRecord(edge); }, {},
      TScriptType::Record, kScopeMacro);
  // Edge is a copy.
  EXPECT_EQ(Text("a := TAnschlag.Create(TestEdge); e := a.Edge; e.EdgeX := 2;"
                 "Result := Format('%d %d %d', [a.Edge.Id, a.Edge.EdgeX, e.EdgeX]); a.Free;"),
            "3 1 2");
  // A missing record skips the constructor and gives an empty result, while an object of the wrong
  // class, as in the next check, raises an error.
  EXPECT_TRUE(Run("Result := TAnschlag.Create(Null);").IsEmpty());
  EXPECT_NE(Error("l := TStringList.Create; try a := TAnschlag.Create(l); finally l.Free; end;"),
            "");
  // Panels: the placement takes them over; nil reads beyond the count.
  EXPECT_EQ(Text("a := TAnschlag.Create(TestEdge); l := TVektorArray.Create; a.Platte[2] := l;"
                 "Result := Format('%d %d %d', [a.PlatteCount, Ord(a.Platte[1] = nil),"
                 " Ord(a.Platte[2] = l)]); a.Free;"),
            "2 1 1");
  // Once stored in Platte, the list belongs to the placement, so l.Free is the step that fails;
  // the finally part still frees the placement.
  EXPECT_NE(Error("a := TAnschlag.Create(TestEdge); l := TVektorArray.Create; a.Platte[1] := l;"
                  "try l.Free; finally a.Free; end;"),
            "");
  // An index this large must be refused even for nil, not met by growing the list to that size.
  EXPECT_NE(Error("a := TAnschlag.Create(TestEdge); try a.Platte[2000000000] := nil;"
                  " finally a.Free; end;"),
            "");
  // Equal corners still give two different objects, because MakeRect makes a new one for each
  // call.
  EXPECT_EQ(Text("a := TAnschlag.Create(TestEdge); q := a.MakeRect(0, 0, 10, 10);"
                 "Result := q <> a.MakeRect(0, 0, 10, 10); a.Free;"),
            "1");
}

TEST_F(KelmDocsBindings, AnEditWithUndo) {
  // The handle d taken before PostEdItem still reads the posted item, whose diameter is 8.
  // GetItemId answers 19, the value of cBohrung, on the object and on the class alike.
  EXPECT_EQ(Text("KelmDoc.UseUndo := True; n := KelmDoc.ItemPlatte.Count;"
                 "KelmDoc.CreateItem(cBohrung); d := KelmDoc.EdItem;"
                 "d.Diameter.Value := 8; KelmDoc.PostEdItem;"
                 "Result := Format('%d %g %d %d', [KelmDoc.ItemPlatte.Count - n, d.Diameter.Value,"
                 " d.GetItemId, TItemBohrung.GetItemId]);"),
            "1 8 19 19");
  // A script of its own, yet it can undo the edit above because both work on the fixture's
  // document.
  EXPECT_EQ(Text("KelmDoc.Undo; Result := KelmDoc.ItemPlatte.Count;"), "0");
  // Undo removes the posted item, so the script's handle d no longer leads to a live object and
  // reading Diameter raises an error.
  EXPECT_NE(Error("KelmDoc.UseUndo := True; KelmDoc.CreateItem(cBohrung); d := KelmDoc.EdItem;"
                  "KelmDoc.PostEdItem; KelmDoc.Undo; Result := d.Diameter;"),
            "");
}

// A formula that a script gives an item's parameter is evaluated by the
// document: one whose value the parameter cannot keep fails as 0/0 does,
// and the value stays.
TEST_F(KelmDocsBindings, FormulasBeyondAParametersRangeFailAsZeroByZero) {
  // The refused formula also drops the earlier '2*4': the value stays 8, but HasExpression answers
  // 0.
  for (const std::string F : {"0/0", "1e999", "1e308*1e308", "-1e4000", "1e4000*1e4000"}) {
    SCOPED_TRACE(F);
    EXPECT_EQ(Text("KelmDoc.CreateItem(cBohrung); d := KelmDoc.EdItem; d.Diameter.Value := 8;"
                   "d.Diameter.Expression := '2*4'; d.Diameter.Expression := '" + F + "';"
                   "Result := FloatToStr(d.Diameter.Value) + ' ' + IntToStr(Ord(d.Diameter.HasExpression));"
                   "KelmDoc.CancelEdItem;"),
              "8 0");
  }
  // Only the final value has to fit. The product 1e600 is beyond a double's range of about
  // 1.8e308, but dividing it by 1e295 brings it back to 1e305.
  EXPECT_EQ(Text("KelmDoc.CreateItem(cBohrung); d := KelmDoc.EdItem;"
                 "d.Diameter.Expression := '1e300*1e300/1e295';"
                 "Result := FloatToStr(d.Diameter.Value); KelmDoc.CancelEdItem;"),
            "1E305");
}

TEST_F(KelmDocsBindings, TheKelmDocReference) {
  // Refused values leave the reference alone.
  for (const char* body : {"KelmDoc := 5;", "KelmDoc := nil;", "l := TStringList.Create; try KelmDoc := l; finally l.Free; end;",
                           "Ini := KelmDoc;", "Ini := UserIni;"})
    EXPECT_NE(Error(body), "") << body;
  EXPECT_EQ(Startup, Doc.get());
  // Another document: the reference follows, and returns when it goes.
  {
    TKelmDoc other;
    // The lambda holds other by reference, so scripts may call TestOtherDoc only inside this
    // block.
    ScriptRegistry().RegisterRoutine(
        "TestOtherDoc", [&other](TScriptCall& c) { c.Result = c.Registry->WrapObject(&other); },
        {}, TScriptType::Object, kScopeMacro);
    EXPECT_EQ(Text("KelmDoc := TestOtherDoc; Result := KelmDoc = TestOtherDoc;"), "1");
    EXPECT_EQ(Startup, &other);
  }
  // Leaving the block destroyed other, and its end put the reference back to the fixture's
  // document instead of leaving it dangling.
  EXPECT_EQ(Startup, Doc.get());
  EXPECT_EQ(Text("Result := KelmDoc.ClassName;"), "TKelmDoc");
}

TEST_F(KelmDocsBindings, KnownUnitsTakesOnlyAListOfTheScript) {
  InitKelmDocs();
  // Kept to show that the refused assignments leave the same list object in place.
  TStringList* before = KnownUnits.get();
  for (const char* body : {"KnownUnits := nil;", "KnownUnits := KelmDoc;",
                           "KnownUnits := KelmDoc.Globals;"})
    EXPECT_NE(Error(body), "") << body;
  EXPECT_EQ(KnownUnits.get(), before);
  // The list's lines work as units in formulas at once: 2 zoll is 2 * 25.4 = 50.8.
  EXPECT_EQ(Text("l := TStringList.Create; l.Add('zoll=25.4'); KnownUnits := l;"
                 "Result := KelmDoc.Evaluate('2 zoll');"),
            "50.8");
  DoneKelmDocs();
}

TEST_F(KelmDocsBindings, RefusedStepsAndDrawing) {
  EXPECT_NE(Error("KelmDoc.KelmDocCreate(nil);"), "");
  EXPECT_NE(Error("KelmDoc.KelmDocDestroy(nil);"), "");
  // A Null argument is let through and the document still answers afterwards; an object of the
  // wrong class is an error.
  EXPECT_EQ(Text("KelmDoc.Draw(Null); Result := KelmDoc.ItemPlatte <> nil;"), "1");
  EXPECT_NE(Error("KelmDoc.Draw(KelmDoc);"), "");
  EXPECT_NE(Error("KelmDoc.ItemPlatte := nil;"), "");
  // The root belongs to the document: a script may not free it.
  EXPECT_NE(Error("KelmDoc.ItemPlatte.Free;"), "");
}

TEST_F(KelmDocsBindings, ExpressionsCannotReachTheDocument) {
  // The document stores its files under the name given.
  const std::string target = (Dir / "x.ldf").generic_string();
  const std::filesystem::path written = Dir / "x.ldf";
  EXPECT_EQ(Doc->Evaluate("KelmDoc.SaveToFile('" + target + "')"), "");
  EXPECT_FALSE(std::filesystem::exists(written));
  // The same call succeeds from a macro, which shows that the path is writable and that the
  // missing file above was due to the expression's scope.
  EXPECT_EQ(Text("KelmDoc.SaveToFile('" + target + "'); Result := 1;"), "1");
  EXPECT_TRUE(std::filesystem::exists(written));
}

TEST_F(KelmDocsBindings, ScriptHandlersOnDocumentEvents) {
  // T clears the event before it returns, so the document does not keep a handler that belongs to
  // this script text. StructureChanged calls the handler synchronously, which is why Seen can be
  // read straight after it.
  Macro.SetScriptText(
      "var Seen;\n"
      "procedure Changed(Sender: TObject);\nbegin\n  Seen := Sender.ClassName;\nend;\n"
      "function T: Variant;\nbegin\n  Seen := '';\n  KelmDoc.OnStructureChanged := @Changed;\n"
      "  KelmDoc.StructureChanged;\n  Result := Seen;\n"
      "  KelmDoc.OnStructureChanged := nil;\nend;\n");
  EXPECT_EQ(ScriptVarToStr(Macro.CallNoParamsMethod("T")), "TKelmDoc");
  EXPECT_FALSE(Doc->OnStructureChanged);
  EXPECT_EQ(Text("KelmDoc.OnStructureChanged := nil; Result := KelmDoc.OnStructureChanged = nil;"),
            "1");
  EXPECT_NE(Error("KelmDoc.OnStructureChanged := 5;"), "");
  // Unlike OnStructureChanged, this event does not even accept nil.
  EXPECT_NE(Error("KelmDoc.OnCalcScale := nil;"), "");
}

}  // namespace
}  // namespace kl::test
