// Runs script texts against the registered bindings of the professional
// edition: a macro engine that sees every name, and an expression engine
// that sees only the names marked safe for document expressions.
#pragma once
#include <filesystem>
#include <string>
#include <gtest/gtest.h>
#include "geometry/BaseObjs.h"
#include "geometry/Global.h"
#include "geometry/Konturen.h"
#include "items/ItemStartup.h"
#include "script/ScriptEngine.h"
#include "script_bindings/ScriptBindings.h"
#include "tests/support/TestFiles.h"

namespace kl::test {

struct TBindingFixture : ::testing::Test {
  TDCScripter Macro;
  TBindingFixture() {
    RegisterScriptBindings();
    Macro.SetScopeMask(kScopeAll);
  }
  // Body runs as a function returning its Result; the names a..z are locals.
  TScriptValue Run(const std::string& Body) {
    Macro.SetScriptText(
        "function T: Variant;\n"
        "var a, b, c, d, e, g, k, l, m1, m2, n, p, q, s, v, w;\n"
        "begin\n" +
        Body + "\nend;\n");
    return Macro.CallNoParamsMethod("T");
  }
  std::string Text(const std::string& Body) { return ScriptVarToStr(Run(Body)); }
  // The message of the script error Body raises ("" when none).
  std::string Error(const std::string& Body) {
    try {
      Run(Body);
    } catch (const EScriptError& x) {
      return x.what();
    }
    return "";
  }
};

// The same with the item subsystem running and the configuration folder in
// a temporary directory: scripts work on real items.
struct TItemBindingFixture : TBindingFixture {
  std::filesystem::path Dir;
  std::string SavedConf;
  void SetUp() override {
    InitObjectIdMap();
    RegisterKonturClasses();
    SystemRec = TSystemRec();
    PanelRec = TPanelRec();
    InitItemSubsystem();
    Dir = MakeTempDir("itembindings");
    SavedConf = ConfDir;
    ConfDir = Dir.string();
  }
  void TearDown() override {
    ConfDir = SavedConf;
    DoneItemSubsystem();
    SystemRec = TSystemRec();
    PanelRec = TPanelRec();
    std::filesystem::remove_all(Dir);
  }
};

}  // namespace kl::test
