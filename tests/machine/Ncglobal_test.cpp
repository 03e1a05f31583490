#include "machine/Ncglobal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "geometry/Global.h"
#include "machine/Cfgtypes.h"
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

// Arcs are split until their parts lie within the tolerance: a tolerance
// that is not a positive number is refused as a machine file's bad number
// is, naming the file, the section and the key, and the default stays.
TEST_F(NcModulTest, AToleranceThatIsNoPositiveNumberIsRefused) {
  struct Case {
    const char* Line;       // "": no such key
    Extended Read;          // when read
    const char* Complaint;  // when refused
  };
  const Case cases[] = {
      {"", 0.001L, nullptr},
      {"Eps=", 0.001L, nullptr},
      {"Eps=0.001", 0.001L, nullptr},
      {"Eps= 0.5 ", 0.5L, nullptr},
      {"Eps=1e-6", 1e-6L, nullptr},
      {"Eps=-0.001", 0, "'-0.001' is not a positive number"},
      {"Eps=0", 0, "'0' is not a positive number"},
      {"Eps=-0", 0, "'-0' is not a positive number"},
      {"Eps=1e-99999", 0, "'1e-99999' is not a positive number"},  // below the smallest real
      {"Eps=nan", 0, "'nan' is not a number"},
      {"Eps=inf", 0, "'inf' is not a number"},
      {"Eps=1e99999", 0, "'1e99999' is not a number"},
      {"Eps=abc", 0, "'abc' is not a number"},
      {"Eps=0,001", 0, "'0,001' is not a number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Line);
    Open(std::string("[NC-MODUL]\r\nBEEP=0\r\n") + c.Line + "\r\n");
    Eps = 7;  // what an earlier start left
    try {
      InitNcModul();
      EXPECT_EQ(c.Complaint, nullptr) << "read as " << static_cast<double>(Eps);
      EXPECT_EQ(Eps, c.Read);
    } catch (const EMachineFileError& e) {
      ASSERT_NE(c.Complaint, nullptr) << e.what();
      EXPECT_EQ(e.what(), Ini->FileName + ": section [NC-MODUL], key Eps: " + c.Complaint);
      EXPECT_EQ(Eps, 0.001L);
    }
  }
}

TEST(NcError, IsAnException) {
  EXPECT_THROW(throw ENcError("illegal_objecttype"), Exception);
}

}  // namespace
}  // namespace kl
