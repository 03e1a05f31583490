/*
 * Runs scripts against the host's global settings to show which constants, variables, routines and
 * settings-file methods RegisterGLOBAL_imp gives them. Two tests inspect a private TScriptRegistry
 * by counts and scopes, once alone and once after RegisterGeobase_imp. The tests on the
 * GlobalBindings fixture pass script text to Text, Run or Error and then look at the C++ globals
 * themselves. The process shares those globals, so the fixture moves the settings files and the
 * colour map aside and puts them back afterwards.
 */
#include "script_bindings/GLOBAL_imp.h"

#include <filesystem>
#include <gtest/gtest.h>
#include "geometry/BaseObjs.h"
#include "geometry/Geobase.h"
#include "geometry/Global.h"
#include "platform/StringList.h"
#include "script_bindings/Geobase_imp.h"
#include "tests/script_bindings/BindingFixture.h"
#include "tests/support/TestFiles.h"

namespace kl::test {
namespace {

// The counts are exact: a name added to the binding or taken from it must change the number here.
TEST(GlobalBindingCounts, RegistersTheUnitsNames) {
  TScriptRegistry reg;
  RegisterScriptStandIns(reg);
  const TBindingCounts c = RegisterGLOBAL_imp(reg);
  EXPECT_EQ(c.RecordCreators, 8);
  EXPECT_EQ(c.Routines, 27);
  EXPECT_EQ(c.Methods, 12);
  EXPECT_EQ(c.Classes, 1);
  EXPECT_EQ(c.Constants, 156);
  EXPECT_EQ(c.Variables, 52);
  EXPECT_EQ(c.Properties, 0);
  // Only the routines without effects outside their result reach expressions.
  EXPECT_NE(reg.FindRoutine("EDGENAMES", kScopeExpression), nullptr);
  for (const char* n : {"ASKYESNO", "DEBUG", "CHANGELANGUAGE", "RELOADINI", "INIWRITESTRINGS"})
    EXPECT_EQ(reg.FindRoutine(n, kScopeExpression), nullptr) << n;
  EXPECT_EQ(reg.FindVariable("USENCTHREADS", kScopeExpression), nullptr);
  EXPECT_NE(reg.FindConstant("CPLATTE", kScopeExpression), nullptr);
}

// Registered after the geometry unit, this unit counts 9 routines instead of 27, as the 18 names
// already present stay with the first registration. The pointer comparison shows that the existing
// entry was not replaced.
TEST(GlobalBindingCounts, TheGeometryUnitKeepsTheFaceRoutines) {
  TScriptRegistry reg;
  RegisterScriptStandIns(reg);
  RegisterGeobase_imp(reg);
  const TScriptMethod* before = reg.FindRoutine("GRADFROMFACE", kScopeAll);
  const TBindingCounts c = RegisterGLOBAL_imp(reg);
  EXPECT_EQ(c.Routines, 9);
  EXPECT_EQ(reg.FindRoutine("GRADFROMFACE", kScopeAll), before);
  // Still for expressions, as the geometry unit registered it.
  EXPECT_NE(reg.FindRoutine("SPLITDIRECTION", kScopeExpression), nullptr);
}

struct GlobalBindings : TBindingFixture {
  std::filesystem::path dir = MakeTempDir("globalbind");
  // Members initialise in declaration order, so the globals are moved out here, and are null,
  // before the constructor body fills them with the test's own objects.
  std::unique_ptr<TMyIniFile> savedIni = std::move(Ini);
  std::unique_ptr<TMyIniFile> savedUserIni = std::move(UserIni);
  std::unique_ptr<TStringList> savedMap = std::move(DxfColorMap);
  Boolean savedThreads = UseNcThreads;
  GlobalBindings() {
    Ini = std::make_unique<TMyIniFile>((dir / "a.ini").string());
    UserIni = std::make_unique<TMyIniFile>((dir / "b.ini").string());
    DxfColorMap = std::make_unique<TStringList>();
  }
  // Assigning the saved pointers destroys the test's ini objects, so the directory is removed only
  // after them.
  ~GlobalBindings() override {
    Ini = std::move(savedIni);
    UserIni = std::move(savedUserIni);
    DxfColorMap = std::move(savedMap);
    UseNcThreads = savedThreads;
    std::filesystem::remove_all(dir);
  }
};

TEST_F(GlobalBindings, ConstantsRecordsAndRoutines) {
  std::string edge;
  EdgeNames(1, 2, edge);
  // In the TColorRec row the untouched BackGround adds 0 to the 7 stored in Grid2, which gives 7.
  struct {
    std::string body;
    std::string result;
  } cases[] = {
      {"Result := cAppName;", "Kelmora"},
      {"Result := cVersion;", "***"},
      {"Result := pkIntersect2;", "10004"},
      {"Result := pkMid2;", "10005"},
      {"Result := cPlatte;", "16"},
      {"Result := cBohrung;", "19"},
      {"Result := sFelder + sSafe;", "FieldsSafetyDist"},
      {"Result := cMaxOpt;", "16"},
      // Records a script makes start at zero, not at the panel defaults.
      {"v := TPanelRec; Result := Format('%g %g %g', [v.DX, v.DY, v.DZ]);", "0 0 0"},
      {"v := TSystemRec; Result := v.Scaling + v.MaxUndoCount;", "0"},
      {"v := TColorRec; v.Grid2 := 7; Result := v.BackGround + v.Grid2;", "7"},
      {"Result := GradFromFace(2);", std::to_string(GradFromFace(2))},
      {"Result := EdgeNames(1, 2);", edge},
  };
  for (const auto& c : cases) EXPECT_EQ(Text(c.body), c.result) << c.body;
}

TEST_F(GlobalBindings, ScalarVariablesChangeTheSettingsAtOnce) {
  UseNcThreads = true;
  Run("UseNcThreads := False; FDxfFactor := 2.5; TempName := 'x';");
  EXPECT_FALSE(UseNcThreads);
  EXPECT_EQ(FDxfFactor, 2.5L);
  EXPECT_EQ(TempName, "x");
  // Nothing went to a settings file.
  EXPECT_FALSE(std::filesystem::exists(dir / "a.ini"));
  EXPECT_FALSE(std::filesystem::exists(dir / "b.ini"));
  EXPECT_EQ(Text("Result := UseNcThreads;"), "0");
}

TEST_F(GlobalBindings, ObjectGlobalsTakeOnlyTheirOwnClassFromTheScript) {
  TMyIniFile* ini = Ini.get();
  // UserIni is of the right class too and is still refused: if it were accepted, two unique_ptr
  // globals would own one object.
  for (const char* body : {"Ini := 5;", "Ini := nil;", "Ini := UserIni;", "Ini := DxfColorMap;",
                           "l := TStringList.Create; try Ini := l; finally l.Free; end;",
                           "LastEndPoint := Ini;"})
    EXPECT_NE(Error(body), "") << body;
  EXPECT_EQ(Ini.get(), ini);
  // Assigning the object already held must change nothing; a plain reset to the same pointer would
  // delete it and leave the global dangling.
  EXPECT_EQ(Error("Ini := Ini;"), "");
  EXPECT_EQ(Ini.get(), ini);

  // A new list passes to the host; the old one stays usable.
  TStringList* old = DxfColorMap.get();
  EXPECT_EQ(Text("l := TStringList.Create; l.Add('7'); DxfColorMap := l; Result := "
                 "DxfColorMap.Count;"),
            "1");
  ASSERT_NE(DxfColorMap.get(), old);
  EXPECT_EQ(DxfColorMap->Strings(0), "7");
  old->Add("still there");
  EXPECT_EQ(old->Count(), 1);
  // The host owns it now: the script may not free it.
  EXPECT_NE(Error("DxfColorMap.Free;"), "");

  TPointRef* point = LastEndPoint.get();
  EXPECT_EQ(Error("LastEndPoint := TPointRef.Create(nil);"), "");
  EXPECT_NE(LastEndPoint.get(), point);
  EXPECT_EQ(Text("Result := LastEndPoint.ClassName;"), "TPointRef");
}

TEST_F(GlobalBindings, SettingsFileMethods) {
  // Q was never written, so ReadPoint returns the default it was given and w.x is 9.
  EXPECT_EQ(Text("Ini.WritePoint('S', 'P', Vektor(1, 2, 3));"
                 "v := Ini.ReadPoint('S', 'P', Vektor(0, 0, 0));"
                 "w := Ini.ReadPoint('S', 'Q', Vektor(9, 8, 7));"
                 "Result := Format('%g %g %g %g', [v.x, v.y, v.z, w.x]);"),
            "1 2 3 9");
  // The list is cleared before loading, so its lines must come from the settings: name cfg1, count
  // 2 and second line b join to cfg12b.
  EXPECT_EQ(Text("l := TStringList.Create; l.Add('a'); l.Add('b');"
                 "Ini.SaveCfgList('M', 'cfg1', l); l.Clear;"
                 "Result := Ini.LoadCfgList('M', l) + IntToStr(l.Count) + l[1]; l.Free;"),
            "cfg12b");
  Run("Ini.WriteSet('S', 'Bits', nil);");
  EXPECT_EQ(Ini->ReadString("S", "Bits", "x"), "");
  EXPECT_NE(Error("Ini.WriteList('S', 'L', 5);"), "");
  // SaveAs has a file to copy because the calls above have written to a.ini; without one it
  // answers False.
  EXPECT_EQ(Text("Result := Ini.SaveAs('" + (dir / "c.ini").generic_string() + "');"), "1");
  EXPECT_TRUE(std::filesystem::exists(dir / "c.ini"));
}

}  // namespace
}  // namespace kl::test
