// Mutated machine files (MAS, WKZ, BSL) and work lists: every reading ends in
// success or a kl::Exception, never in another exception, a crash or a hang.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "geometry/Global.h"
#include "machine/Cfgtypes.h"
#include "machine/MultiTool.h"
#include "tests/support/Mutator.h"
#include "tests/support/TestFiles.h"

namespace kl {
namespace {

namespace fs = std::filesystem;
using test::ExpectCleanAnswer;
using test::TMutator;

// A fresh configuration folder with the demo machine's pictures. The shared
// in-memory files are kept by name, so every run uses names of its own.
class MachineRobustness : public ::testing::Test {
protected:
  void SetUp() override {
    Dir = MakeTempDir("robust_mach");
    SavedConf = ConfDir;
    SavedDxf = ConfDXFDir;
    SavedWkz = WkzBmpDir;
    SavedWorkList = SystemRec.WorkList;
    ConfDir = ConfDXFDir = WkzBmpDir = Dir.string();
    for (const char* Name : {"DEMO840D_TISCH.DXF", "DEMO840D_BOHRKOPF.DXF"})
      fs::copy_file(DataDir() / Name, Dir / Name);
  }
  void TearDown() override {
    DoneMultiTools();
    ConfDir = SavedConf;
    ConfDXFDir = SavedDxf;
    WkzBmpDir = SavedWkz;
    SystemRec.WorkList = SavedWorkList;
    std::error_code Ec;
    fs::remove_all(Dir, Ec);
  }
  static fs::path DataDir() { return fs::path(KL_TEST_DATA).parent_path().parent_path() / "data"; }

  fs::path Dir;

private:
  std::string SavedConf, SavedDxf, SavedWkz, SavedWorkList;
};

// Loads a machine with the three files and touches what was read.
void LoadMachine(const std::string& Name) {
  TMaschDef D(Name, Name);
  D.LoadPlaces(Name);
  for (Integer I = 0; I <= D.MaxHeadIndex(); ++I) D.GetHead(I);
  for (Integer P = 1; P <= D.PlaceCount(); ++P) D.GetPlaceData(P);
  D.GetBackImage();
  D.Tools().Count();
}

TEST_F(MachineRobustness, MutatedMachineFiles) {
  const std::string Seeds[3] = {ReadBytes(DataDir() / "DEMO840D.MAS"), ReadBytes(DataDir() / "DEMO840D.WKZ"),
                                ReadBytes(DataDir() / "DEMO840D.BSL")};
  const char* const Ext[3] = {".MAS", ".WKZ", ".BSL"};
  for (const std::string& S : Seeds) ASSERT_FALSE(S.empty());
  // The seeds make a machine.
  for (int K = 0; K < 3; ++K) WriteBytes(Dir / (std::string("SEED") + Ext[K]), Seeds[K]);
  ASSERT_NO_THROW(LoadMachine("SEED"));

  TMutator M(40);
  for (int I = 0; I < 1500; ++I) {
    const int Which = I % 3;
    const std::string Name = "M" + std::to_string(I);
    std::string In = M.MutateText(Seeds[Which]);
    if (M.Below(8) == 0) In = M.MutateBytes(In);
    for (int K = 0; K < 3; ++K) WriteBytes(Dir / (Name + Ext[K]), K == Which ? In : Seeds[K]);
    ExpectCleanAnswer(Ext[Which], I, In, [&] { LoadMachine(Name); });
    for (int K = 0; K < 3; ++K) fs::remove(Dir / (Name + Ext[K]));
  }
}

TEST_F(MachineRobustness, CutPlaceFile) {
  const std::string Mas = ReadBytes(DataDir() / "DEMO840D.MAS");
  const std::string Wkz = ReadBytes(DataDir() / "DEMO840D.WKZ");
  const std::string Bsl = ReadBytes(DataDir() / "DEMO840D.BSL");
  for (std::size_t N = 0; N < Bsl.size(); ++N) {
    const std::string Name = "C" + std::to_string(N);
    WriteBytes(Dir / (Name + ".MAS"), Mas);
    WriteBytes(Dir / (Name + ".WKZ"), Wkz);
    WriteBytes(Dir / (Name + ".BSL"), Bsl.substr(0, N));
    ExpectCleanAnswer("BSL cut", static_cast<int>(N), Bsl.substr(0, N), [&] { LoadMachine(Name); });
  }
}

TEST_F(MachineRobustness, BadMachineFileLeavesTheLoadedMachine) {
  const std::string Seeds[3] = {ReadBytes(DataDir() / "DEMO840D.MAS"), ReadBytes(DataDir() / "DEMO840D.WKZ"),
                                ReadBytes(DataDir() / "DEMO840D.BSL")};
  const char* const Ext[3] = {".MAS", ".WKZ", ".BSL"};
  for (int K = 0; K < 3; ++K) WriteBytes(Dir / (std::string("KEEP") + Ext[K]), Seeds[K]);
  TMaschDef D("KEEP", "KEEP");
  D.LoadPlaces("KEEP");
  const Integer Heads = D.MaxHeadIndex(), Places = D.PlaceCount(), Tools = D.Tools().Count();
  TMutator M(41);
  int Refused = 0;
  for (int I = 0; I < 300; ++I) {
    const int Which = I % 3;
    const std::string In = M.MutateText(Seeds[Which]);
    WriteBytes(Dir / (std::string("KEEP") + Ext[Which]), In);
    try {
      if (Which == 2)
        D.LoadPlaces("KEEP");
      else
        D.Reload();
    } catch (const Exception&) {
      ++Refused;
      ASSERT_EQ(D.MaxHeadIndex(), Heads) << "run " << I;
      ASSERT_EQ(D.PlaceCount(), Places) << "run " << I;
      ASSERT_EQ(D.Tools().Count(), Tools) << "run " << I;
    }
    // Back to the good files for the next run.
    WriteBytes(Dir / (std::string("KEEP") + Ext[Which]), Seeds[Which]);
    if (Which == 2)
      D.LoadPlaces("KEEP");
    else
      D.Reload();
  }
  EXPECT_GT(Refused, 0);
}

// A tool list cut in half, an empty file or random bytes are no shorter
// tool list or place file: they are refused, naming file and section, and a
// machine already loaded keeps its tools.
TEST_F(MachineRobustness, CutEmptyAndRandomToolAndPlaceFilesAreRefused) {
  const std::string Mas = ReadBytes(DataDir() / "DEMO840D.MAS");
  const std::string Wkz = ReadBytes(DataDir() / "DEMO840D.WKZ");
  const std::string Bsl = ReadBytes(DataDir() / "DEMO840D.BSL");
  TMutator M(43);
  std::string Random(4096, '\0');
  for (char& C : Random) C = static_cast<char>(M.Below(256));
  struct Case {
    const char* What;
    const char* Ext;
    std::string Text;
    const char* Section;
  };
  const Case Cases[] = {
      {"tool list cut in half", ".WKZ", Wkz.substr(0, Wkz.size() / 2), "[Page1]"},
      {"empty tool list", ".WKZ", "", "[Global]"},
      {"random tool list", ".WKZ", Random, "[Global]"},
      {"empty place file", ".BSL", "", "[Place1]"},
      {"random place file", ".BSL", Random, "[Place1]"},
  };
  for (const char* Ext : {".MAS", ".WKZ", ".BSL"})
    WriteBytes(Dir / (std::string("KEEP") + Ext), ReadBytes(DataDir() / (std::string("DEMO840D") + Ext)));
  TMaschDef Loaded("KEEP", "KEEP");
  Loaded.LoadPlaces("KEEP");
  auto Mounted = [&] {
    std::vector<Integer> Numbers;
    for (Integer P = 1; P <= Loaded.PlaceCount(); ++P)
      Numbers.push_back(Loaded.GetPlace(P)->Tool ? Loaded.GetPlace(P)->Tool->Number : -1);
    return Numbers;
  };
  const Integer Tools = Loaded.Tools().Count();
  const std::vector<Integer> Before = Mounted();
  ASSERT_GT(Tools, 0);
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    const std::string Name = std::string("BAD") + C.Ext[1];
    const std::string File = Name + C.Ext;
    WriteBytes(Dir / (Name + ".MAS"), Mas);
    WriteBytes(Dir / (Name + ".WKZ"), Wkz);
    WriteBytes(Dir / (Name + ".BSL"), Bsl);
    WriteBytes(Dir / File, C.Text);
    try {
      LoadMachine(Name);
      ADD_FAILURE() << "read";
    } catch (const EMachineFileError& E) {
      const std::string Msg = E.what();
      EXPECT_NE(Msg.find(File), std::string::npos) << Msg;
      EXPECT_NE(Msg.find(C.Section), std::string::npos) << Msg;
    }
    WriteBytes(Dir / (std::string("KEEP") + C.Ext), C.Text);
    EXPECT_THROW(C.Ext == std::string(".WKZ") ? Loaded.Reload() : Loaded.LoadPlaces("KEEP"),
                 EMachineFileError);
    EXPECT_EQ(Loaded.Tools().Count(), Tools);
    EXPECT_EQ(Mounted(), Before);
    WriteBytes(Dir / (std::string("KEEP") + C.Ext), ReadBytes(DataDir() / (std::string("DEMO840D") + C.Ext)));
  }
}

TEST_F(MachineRobustness, MutatedWorkList) {
  const std::string Seed = ReadBytes(fs::path(KL_TEST_DATA) / "machine" / "WORKLIST.DAT");
  ASSERT_FALSE(Seed.empty());
  TMutator M(42);
  for (int I = 0; I < 2000; ++I) {
    const fs::path Name = Dir / ("W" + std::to_string(I) + ".DAT");
    std::string In = M.MutateText(Seed);
    if (M.Below(6) == 0) In = M.MutateBytes(In);
    WriteBytes(Name, In);
    SystemRec.WorkList = Name.string();
    ExpectCleanAnswer("work list", I, In, [&] {
      InitMultiTools();
      for (Integer N = -1; N <= 10; ++N) ReadMultiTools(N);
    });
    DoneMultiTools();
    fs::remove(Name);
  }
}

}  // namespace
}  // namespace kl
