/*
 * Tests the rules that hold for the bindings as a whole: how records and pointers pass between
 * script and host, who may free an object, and which names an engine can see. The Frame tests run
 * short scripts on the binding fixture. The DocumentScope tests set up the item subsystem and the
 * bindings themselves, then compare a document's formula evaluation with its macro engine. Message
 * and question hooks stand in for dialogs there and count or collect what reaches them, so a
 * blocked call can be told from one that ran.
 */
#include "script_bindings/ScriptBindings.h"

#include <filesystem>
#include <gtest/gtest.h>
#include "document/KelmDocs.h"
#include "geometry/BaseObjs.h"
#include "geometry/GlobUtil.h"
#include "geometry/Global.h"
#include "geometry/Konturen.h"
#include "items/ItemStartup.h"
#include "script/ScriptBuiltins.h"
#include "script/ScriptEngine.h"
#include "script_bindings/BaseObjs_imp.h"
#include "tests/script_bindings/BindingFixture.h"
#include "tests/support/TestFiles.h"

namespace kl::test {
namespace {

using Frame = TBindingFixture;

TEST_F(Frame, RecordsAreSharedByAssignmentAndCopiedOut) {
  EXPECT_EQ(Text("v := Vektor(1,2,3); Result := v.x+v.y+v.z;"), "6");
  // Assignment shares one record, so writing 9 through w shows in v.
  EXPECT_EQ(Text("v := Vektor(1,2,3); w := v; w.x := 9; Result := v.x;"), "9");
  // A record result is a new copy: changing it leaves the source alone.
  EXPECT_EQ(Text("k := TKontur.Create; k.Ref := Vektor(1,2,3); v := k.Ref; v.x := 7;"
                 "Result := k.Ref.x; k.Free;"),
            "1");
}

TEST_F(Frame, RecordCreatorsGiveZeroedRecordsOfTheirKind) {
  EXPECT_EQ(Text("v := TVektor; Result := Format('%g %g %g', [v.x, v.y, v.z]);"), "0 0 0");
  EXPECT_EQ(Text("Result := Kart2Polar3D(Vektor(1,0,0)).ClassName;"), "__TPolar__Wrapper");
  // Without a call, the record's type name already yields a new record, so ClassName is that of
  // the wrapper.
  EXPECT_EQ(Text("Result := TVektor.ClassName;"), "__TVektor__Wrapper");
  EXPECT_EQ(Text("v := TPosRefOld; Result := v.RefType + v.Offset;"), "0");
}

TEST_F(Frame, ARecordArgumentWithoutObjectSkipsTheCall) {
  // The second body passes v without ever assigning it, which counts as a missing record just like
  // Null.
  for (const char* body : {"Result := AbsVektor(Null);", "Result := AbsVektor(v);",
                           "Result := TGerade.Init(Null, Vektor(1,0,0), 0, 0);"}) {
    EXPECT_TRUE(Run(body).IsEmpty()) << body;
  }
  // The arguments before the missing record are not written either.
  EXPECT_EQ(Text("v := Vektor(1,2,0); w := v; SwapVektor(w, Null); Result := v.x;"), "1");
}

TEST_F(Frame, AnObjectWhereARecordBelongsIsRefused) {
  EXPECT_EQ(Error("k := TKontur.Create; try Result := AbsVektor(k); finally k.Free; end;"),
            "Schnittstelle nicht unterst\xFCtzt");  // the program's text, Windows-1252
  // A polar record is no vector either; the kind of record has to match, not merely the fact that
  // it is one.
  EXPECT_NE(Error("Result := AbsVektor(Kart2Polar3D(Vektor(1,0,0)));"), "");
}

TEST_F(Frame, VirtualConstructorsMakeTheClassTheyAreCalledOn) {
  EXPECT_EQ(Text("p := TPointRef.Create(nil); Result := p.ClassName; p.Free;"), "TPointRef");
  EXPECT_EQ(Text("p := TExpFeed.Create(nil); Result := p.OldValue; p.Free;"), "0");
  EXPECT_EQ(Text("k := TKontur.Create; Result := k.ClassName; k.Free;"), "TKontur");
  // The parts join as class name, count 2, second line b and index 0. IndexOf finds 'a' when asked
  // for 'A', so the search ignores case.
  EXPECT_EQ(Text("l := TStringList.Create; l.Add('a'); l.Add('b');"
                 "Result := l.ClassName + IntToStr(l.Count) + l[1] + IntToStr(l.IndexOf('A')); l.Free;"),
            "TStringList2b0");
  EXPECT_EQ(Text("l := TStrings.Create; l.Text := 'x'; Result := l.ClassName + l.Strings[0]; l.Free;"),
            "TStringsx");
}

TEST_F(Frame, FreeBelongsToTheOwner) {
  // An element handed to a contour stays the contour's.
  EXPECT_EQ(Error("k := TKontur.Create; e := TGerade.Init(Vektor(0,0,0), Vektor(1,0,0), 0, 0);"
                  "k.AddElement(e); try e.Free; finally k.Free; end;"),
            "The object of class TGerade belongs to its owner and cannot be freed by a script");
  // The refused Free leaves the element usable: its length 1 plus the contour's size 1 makes 2.
  EXPECT_EQ(Text("k := TKontur.Create; e := TGerade.Init(Vektor(0,0,0), Vektor(1,0,0), 0, 0);"
                 "k.AddElement(e); try e.Free; except end; Result := e.Laenge + k.Size; k.Free;"),
            "2");
  // The script's own element goes, and its handle answers with an error.
  EXPECT_EQ(Text("e := TGerade.Init(Vektor(0,0,0), Vektor(1,0,0), 0, 0); e.Free;"
                 "try Result := e.Laenge; except Result := 'gone'; end;"),
            "gone");
  // The second Free meets a handle whose object is gone and must raise an error instead of
  // deleting twice.
  EXPECT_NE(Error("e := TPunkt.Init(Vektor(0,0,0), 0, 0); e.Free; e.Free;"), "");
}

TEST_F(Frame, AHandleToAnObjectTheHostFreedAnswersWithAnError) {
  // Static, so the getter registered below needs no capture and does not point into this test's
  // stack.
  static TKontur* host = nullptr;
  auto k = std::make_unique<TKontur>();
  k->AddElement(TGerade::Init(Vektor(0, 0), Vektor(5, 0), 0, 0));
  host = k.get();
  ScriptRegistry().RegisterVariable(
      "TestKontur", [] { return ScriptRegistry().WrapObject(host); }, nullptr);
  // e is a variable of the script text, so the handle taken by Take lives on until Len uses it in
  // a later call.
  Macro.SetScriptText("var e; procedure Take; begin e := TestKontur.Head; end;"
                      "function Len: Variant; begin Result := e.Laenge; end;");
  Macro.CallNoParamsMethod("Take");
  EXPECT_EQ(ScriptVarToStr(Macro.CallNoParamsMethod("Len")), "5");
  // Destroying the contour destroys its element too, although the script still holds a handle to
  // it.
  k.reset();
  host = nullptr;
  EXPECT_THROW(Macro.CallNoParamsMethod("Len"), EScriptError);
}

TEST_F(Frame, PointersTravelAsOpaqueValues) {
  // After k and nil are pushed, Pop returns nil and PeekTop k, which is pushed again. The next Pop
  // returns k, so one entry remains and Peek(1) is k.
  EXPECT_EQ(Text("s := TPointerStack.Create(0); k := TKontur.Create; s.Push(k); s.Push(nil);"
                 "p := s.Pop; q := s.PeekTop; s.Push(q); "
                 "Result := not Assigned(p) and (q = s.Pop) and (s.SP = 1) and (s.Peek(1) = q);"
                 "s.Free; k.Free;"),
            "1");
  EXPECT_NE(Error("s := TPointerStack.Create(0); try s.Push(5); finally s.Free; end;"), "");
  // The refused number leaves nothing behind on the stack.
  EXPECT_EQ(Text("s := TPointerStack.Create(0); try s.Push(5); except end; Result := s.IsEmpty; s.Free;"),
            "1");
  EXPECT_NE(Error("s := TPointerStack.Create(0); try s.Push('x'); finally s.Free; end;"), "");
  // A failed Poke must not have written an entry either.
  EXPECT_EQ(Text("s := TPointerStack.Create(0); try s.Poke(3, 1); except end;"
                 "Result := not Assigned(s.Peek(1)); s.Free;"),
            "1");
}

TEST_F(Frame, ExpressionEnginesSeeOnlyTheSafeNames) {
  TDCScripter Expr;
  Expr.SetScopeMask(kScopeExpression);
  // MaxStackSize is 16380 and the vector (3, 4, 0) has length 5, which makes 16385.
  EXPECT_EQ(Expr.Evaluate("MaxStackSize+AbsVektor(Vektor(3,4,0))").AsString(), "16385");
  EXPECT_EQ(Expr.Evaluate("Pi2 > 6").AsString(), "1");
  EXPECT_EQ(Expr.Evaluate("MakeNativeString(' 1.5 ')").AsString(), "1.5");
  int shown = 0;
  // The count shows whether ShowMessage really ran, since an error alone would not prove that the
  // message stayed away.
  SetScriptShowMessageHook([&](const std::string&) { ++shown; });
  for (const char* t : {"TRefList.Create", "ShowMessage('x')", "FindBaseObjectById(1)",
                        "TKontur.Create"}) {
    EXPECT_THROW(Expr.Evaluate(t), EScriptError) << t;
  }
  EXPECT_EQ(shown, 0);
  // A macro sees everything.
  EXPECT_EQ(Text("ShowMessage('x'); l := TRefList.Create; Result := l.Size; l.Free;"), "0");
  EXPECT_EQ(shown, 1);
  // The hook refers to the local shown and so has to be removed before the test returns.
  SetScriptShowMessageHook(nullptr);
}

// Routines with the same parameter and result types share one signature name, and numbering
// follows registration. A new signature registered ahead of TCYLIND would therefore take over _T0.
TEST_F(Frame, SignatureTypesAreNamedInOrderOfFirstUse) {
  const TScriptRegistry& reg = ScriptRegistry();
  const TScriptMethod* abs = reg.FindRoutine("ABSVEKTOR", kScopeAll);
  const TScriptMethod* abs3 = reg.FindRoutine("ABSVEKTOR3D", kScopeAll);
  const TScriptMethod* ccw = reg.FindRoutine("CCW", kScopeAll);
  ASSERT_TRUE(abs && abs3 && ccw);
  EXPECT_EQ(abs->SignatureType, abs3->SignatureType);
  EXPECT_NE(abs->SignatureType, ccw->SignatureType);
  EXPECT_EQ(reg.FindRoutine("TCYLIND", kScopeAll)->SignatureType, "_T0");
  // Searching backwards from position 0 can match only at the start, so this tests the prefix.
  EXPECT_EQ(ccw->SignatureType.rfind("_T", 0), 0u);
}

// What the document's engines see of the bindings: expressions only the
// names marked safe, macros everything.
class DocumentScope : public ::testing::Test {
protected:
  // The globals are put into a known state before the item subsystem starts, and the bindings are
  // registered last. ConfDir is pointed at a temporary directory to keep the tests away from the
  // real configuration.
  void SetUp() override {
    InitObjectIdMap();
    RegisterKonturClasses();
    SystemRec = TSystemRec();
    PanelRec = TPanelRec();
    InitItemSubsystem();
    RegisterScriptBindings();
    Dir = MakeTempDir("bindingdoc");
    SavedConf = ConfDir;
    ConfDir = Dir.string();
    SetScriptShowMessageHook([this](const std::string& T) { Shown += T; });
  }
  // The hook captures this fixture and is removed first; the directory goes last, after the
  // subsystem has shut down.
  void TearDown() override {
    SetScriptShowMessageHook(nullptr);
    ConfDir = SavedConf;
    DoneItemSubsystem();
    SystemRec = TSystemRec();
    PanelRec = TPanelRec();
    std::filesystem::remove_all(Dir);
  }

  std::filesystem::path Dir;
  std::string SavedConf;
  std::string Shown;
};

TEST_F(DocumentScope, ExpressionsSeeOnlyTheSafeNames) {
  TKelmDoc Doc;
  EXPECT_EQ(Doc.Evaluate("MaxStackSize+AbsVektor(Vektor(3,4,0))"), "16385");
  // DX comes from the document's panel. The distance from the origin to (0, DX, 0) is DX itself,
  // so the difference is 0 whatever the panel's size.
  EXPECT_EQ(Doc.Evaluate("Round(Abstand(Vektor(0,0,0), Vektor(0,DX,0)) - DX)"), "0");
  EXPECT_EQ(Doc.Evaluate("TRefList.Create"), "");
  EXPECT_EQ(Doc.Evaluate("ShowMessage('x')"), "");
  EXPECT_EQ(Doc.Evaluate("StreamReadString(nil)"), "");
  // No text was collected, so the refused ShowMessage had no effect at all.
  EXPECT_EQ(Shown, "");
}

TEST_F(DocumentScope, MacrosSeeEverything) {
  TKelmDoc Doc;
  // A reference to the document's own engine, so it must not outlive Doc.
  TDCScripter& Macro = Doc.FuncScripter();
  Macro.SetLanguage("DelphiScript");
  Macro.SetScriptText(
      "function T: Variant;\n"
      "var l;\n"
      "begin\n"
      "  ShowMessage('x');\n"
      "  l := TRefList.Create;\n"
      "  Result := l.ClassName + IntToStr(MaxStackSize + AbsVektor(Vektor(3,4,0)));\n"
      "  l.Free;\n"
      "end;\n");
  EXPECT_EQ(Macro.CallNoParamsMethod("T").AsString(), "TRefList16385");
  EXPECT_EQ(Shown, "x");
}

TEST_F(DocumentScope, SettingsRoutinesAreForMacrosOnly) {
  std::unique_ptr<TMyIniFile> saved = std::move(Ini);
  Ini = std::make_unique<TMyIniFile>((Dir / "a.ini").string());
  int asked = 0;
  auto savedHook = AskYesNoHook;
  // Counts the question and answers yes, since the incremented count is above 0.
  AskYesNoHook = [&asked](const std::string&) { return ++asked > 0; };
  const std::string target = (Dir / "x.ini").generic_string();
  {
    // The inner block ends the document before the hook and the settings file are put back.
    TKelmDoc Doc;
    EXPECT_EQ(Doc.Evaluate("AskYesNo('x')"), "");
    EXPECT_EQ(Doc.Evaluate("Ini.SaveAs('" + target + "')"), "");
    // EdgeNames has no effect outside its result and therefore stays available, unlike the two
    // calls before it.
    EXPECT_EQ(Doc.Evaluate("EdgeNames(1, 1)").empty(), false);
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(std::filesystem::exists(target));

    TDCScripter& Macro = Doc.FuncScripter();
    Macro.SetLanguage("DelphiScript");
    Macro.SetScriptText("function T: Variant;\nbegin\n  Result := AskYesNo('x');\nend;\n");
    EXPECT_TRUE(Macro.CallNoParamsMethod("T").AsBoolean());
    EXPECT_EQ(asked, 1);
  }
  AskYesNoHook = savedHook;
  Ini = std::move(saved);
}

// SaveAs copies the settings file on disk: a file that was never written has
// nothing to copy, and the answer is False.
TEST_F(DocumentScope, AMacroSavesTheSettingsFileOnDisk) {
  // Ini is a global, so the current file is set aside and returned at the end.
  std::unique_ptr<TMyIniFile> saved = std::move(Ini);
  Ini = std::make_unique<TMyIniFile>((Dir / "a.ini").string());
  const std::string target = (Dir / "x.ini").generic_string();
  {
    TKelmDoc Doc;
    TDCScripter& Macro = Doc.FuncScripter();
    Macro.SetLanguage("DelphiScript");
    Macro.SetScriptText("function T: Variant;\nbegin\n  Result := Ini.SaveAs('" + target +
                        "');\nend;\n");
    // Creating the ini object has put no file on disk yet, so there is nothing to copy.
    EXPECT_FALSE(Macro.CallNoParamsMethod("T").AsBoolean());
    EXPECT_FALSE(std::filesystem::exists(target));
    Macro.SetScriptText(
        "function T: Variant;\nbegin\n  Ini.WritePoint('S', 'P', Vektor(1, 2, 3));\n"
        "  Result := Ini.SaveAs('" + target + "');\nend;\n");
    // WritePoint reaches the disk before SaveAs runs, and the same call now answers True.
    EXPECT_TRUE(Macro.CallNoParamsMethod("T").AsBoolean());
    EXPECT_TRUE(std::filesystem::exists(target));
  }
  Ini = std::move(saved);
}

}  // namespace
}  // namespace kl::test
