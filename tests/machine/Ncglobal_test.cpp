#include "machine/Ncglobal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "geometry/Global.h"
#include "tests/support/TestFiles.h"

namespace kl {
namespace {

namespace fs = std::filesystem;

class NcModulTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = MakeTempDir("ncmodul");
  }
  void TearDown() override {
    Ini.reset();
    InitNcModul();  // back to the defaults
    fs::remove_all(dir_);
  }
  // Each call a file of its own: settings files are shared by name.
  void Open(const std::string& Text) {
    const fs::path p = dir_ / ("KELMORA" + std::to_string(++files_) + ".INI");
    WriteBytes(p, Text);
    Ini = std::make_unique<TMyIniFile>(p.string());
  }
  fs::path dir_;
  int files_ = 0;
};

TEST_F(NcModulTest, DefaultsAndFolders) {
  Open("[NC-MODUL]\r\nCFG-PATH=C:\\Kelmora\\Cfg\r\nFLA-PATH=Fla\\\r\nEps=0.005\r\nBEEP=0\r\n");
  InitNcModul();
  EXPECT_EQ(NcCfgPath, "C:\\Kelmora\\Cfg\\");
  EXPECT_EQ(NcFlaPath, "Fla\\");
  EXPECT_EQ(Eps, 0.005L);
  EXPECT_FALSE(NcBeep);
  EXPECT_EQ(NcDefKenn, "#");
  EXPECT_EQ(NcDefFile, "FLAECHE.PAR");
  EXPECT_EQ(NcDefExt, "FLA");

  Open("[NC-MODUL]\r\nMASCHINE=DEMO840D\r\n");
  InitNcModul();
  EXPECT_EQ(NcCfgPath, "");
  EXPECT_EQ(Eps, 0.001L);
  EXPECT_TRUE(NcBeep);

  DoneNcModul();
  EXPECT_EQ(NcDefKenn, "");
  EXPECT_EQ(NcCfgPath, "");
}

TEST(NcError, IsAnException) {
  EXPECT_THROW(throw ENcError("illegal_objecttype"), Exception);
}

}  // namespace
}  // namespace kl
