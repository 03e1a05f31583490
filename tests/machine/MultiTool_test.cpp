#include "machine/MultiTool.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "machine/Cfgtypes.h"
#include "tests/support/TestFiles.h"

namespace kl {
namespace {

namespace fs = std::filesystem;

// The work list of the fixture folder, copied into a fresh folder so that
// the shared in-memory file of one test never meets another's.
class MultiToolTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = MakeTempDir("worklist");
    fs::copy_file(fs::path(KL_TEST_DATA) / "machine" / "WORKLIST.DAT", dir_ / "WORKLIST.DAT");
    saved_ = SystemRec.WorkList;
    SystemRec.WorkList = (dir_ / "WORKLIST.DAT").string();
    InitMultiTools();
  }
  void TearDown() override {
    DoneMultiTools();
    SystemRec.WorkList = saved_;
    fs::remove_all(dir_);
  }
  void Append(const std::string& Text) {
    std::ofstream(dir_ / "WORKLIST.DAT", std::ios::binary | std::ios::app) << Text;
  }
  fs::path dir_;
  std::string saved_;
};

TEST_F(MultiToolTest, ListsOfEveryToolType) {
  auto drills = ReadMultiTools(0);
  ASSERT_NE(drills, nullptr);
  ASSERT_EQ(drills->size(), 2u);
  const TMultiTool& a = *(*drills)[0];
  EXPECT_EQ(a.Tooltype, 0);
  EXPECT_EQ(a.Priority, 0);  // entry 1
  EXPECT_EQ(a.Diameter, 8);
  EXPECT_EQ(a.OffsetXY, 32);
  EXPECT_EQ(a.Stop0, 1);
  EXPECT_EQ(a.Stop1, -1);
  EXPECT_EQ(a.ZOverride, -1);
  EXPECT_EQ(a.Feed, -1);
  EXPECT_EQ(a.Correction, -1);
  EXPECT_FALSE(a.Reverse);
  const TMultiTool& b = *(*drills)[1];
  EXPECT_EQ(b.Priority, 5);
  EXPECT_EQ(b.OffsetZ, -2.5L);
  EXPECT_EQ(b.Stop1, 0);

  // The entry without a tool type is dropped; the next keeps priority 2.
  auto cutters = ReadMultiTools(1);
  ASSERT_NE(cutters, nullptr);
  ASSERT_EQ(cutters->size(), 2u);
  EXPECT_EQ((*cutters)[0]->ZOverride, 2);
  EXPECT_EQ((*cutters)[0]->FixedZ, -3);
  EXPECT_EQ((*cutters)[0]->Feed, 6000);
  EXPECT_EQ((*cutters)[0]->Correction, 1);
  EXPECT_TRUE((*cutters)[0]->Reverse);
  EXPECT_EQ((*cutters)[1]->Priority, 2);
  EXPECT_EQ((*cutters)[1]->Correction, -2);
  EXPECT_EQ((*cutters)[1]->Diameter, -1);

  auto saws = ReadMultiTools(2);
  ASSERT_NE(saws, nullptr);
  ASSERT_EQ(saws->size(), 1u);
  EXPECT_EQ((*saws)[0]->Tooltype, 2);
  EXPECT_EQ((*saws)[0]->OffsetXY, -1.25L);

  auto edges = ReadMultiTools(3);
  ASSERT_NE(edges, nullptr);
  ASSERT_EQ(edges->size(), 2u);
  EXPECT_EQ((*edges)[0]->Kante, 1);
  EXPECT_EQ((*edges)[1]->Kante, 2);
  EXPECT_EQ((*edges)[1]->Tooltype, 3);
}

TEST_F(MultiToolTest, NoListWithoutEntriesAndEmptyNamesSkipped) {
  EXPECT_EQ(ReadMultiTools(4), nullptr);  // no section
  EXPECT_EQ(ReadMultiTools(7), nullptr);  // Count 0
  auto list = ReadMultiTools(8);  // entry 1 empty, entry 2 missing
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ((*list)[0]->Priority, 2);
}

TEST_F(MultiToolTest, ReloadSeesTheChangedFileAndBadValuesAreNamed) {
  Append("\r\n[9]\r\nCount=1\r\n1=Neu\r\n[Neu]\r\nTooltype=1\r\n"
         "[10]\r\nCount=99999999\r\n1=Kaputt\r\n[Kaputt]\r\nTooltype=1\r\nDiameter=acht\r\n");
  EXPECT_EQ(ReadMultiTools(9), nullptr);  // the cached content
  ReloadMultiTools();
  auto list = ReadMultiTools(9);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ((*list)[0]->Tooltype, 1);
  try {
    ReadMultiTools(10);
    ADD_FAILURE() << "no exception";
  } catch (const EMachineFileError& e) {
    const std::string msg = e.what();
    EXPECT_NE(msg.find("WORKLIST.DAT"), std::string::npos) << msg;
    EXPECT_NE(msg.find("[Kaputt]"), std::string::npos) << msg;
    EXPECT_NE(msg.find("Diameter"), std::string::npos) << msg;
  }
}

}  // namespace
}  // namespace kl
