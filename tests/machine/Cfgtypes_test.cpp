#include "machine/Cfgtypes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "geometry/BaseObjs.h"
#include "geometry/DxfDatei.h"
#include "geometry/FastIni.h"
#include "geometry/Global.h"
#include "geometry/LengUnits.h"
#include "platform/Paths.h"
#include "geometry/Konturen.h"
#include "platform/SysUtils.h"
#include "tests/support/TestFiles.h"

namespace kl {
namespace {

namespace fs = std::filesystem;

// A fresh configuration folder per test, with the program-wide folders
// pointed at it, so the shared in-memory files of one test never meet
// another's.
class MachineFilesTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = MakeTempDir("machine");
    savedConf_ = ConfDir;
    savedDxf_ = ConfDXFDir;
    savedWkz_ = WkzBmpDir;
    ConfDir = dir_.string();
    ConfDXFDir = dir_.string();
    WkzBmpDir = dir_.string();
  }
  void TearDown() override {
    ConfDir = savedConf_;
    ConfDXFDir = savedDxf_;
    WkzBmpDir = savedWkz_;
    fs::remove_all(dir_);
  }

  static fs::path FixtureDir() { return fs::path(KL_TEST_DATA) / "machine"; }

  std::string Path(const std::string& Name) const { return (dir_ / Name).string(); }
  void CopyDemo() { CopyDemoMachine(dir_); }
  void CopyFixture(const std::string& Name) { fs::copy_file(FixtureDir() / Name, dir_ / Name); }
  void Write(const std::string& Name, const std::string& Text) { WriteBytes(dir_ / Name, Text); }
  std::string Read(const std::string& Name) const { return ReadBytes(dir_ / Name); }

  fs::path dir_;

private:
  std::string savedConf_, savedDxf_, savedWkz_;
};

void ExpectNear(const TVektor& V, Extended X, Extended Y, Extended Z) {
  EXPECT_NEAR(static_cast<double>(V.x), static_cast<double>(X), 1e-9);
  EXPECT_NEAR(static_cast<double>(V.y), static_cast<double>(Y), 1e-9);
  EXPECT_NEAR(static_cast<double>(V.z), static_cast<double>(Z), 1e-9);
}

// ---------------------------------------------------------------------------
// The demo machine

// The program folder moved to Dir while it lives: the exception log
// EXCEPT.TXT is written there.
struct TExeHere {
  std::string Saved = ExePath();
  explicit TExeHere(const fs::path& Dir) { SetExePath(Dir.string() + "/"); }
  ~TExeHere() { SetExePath(Saved); }
};

class DemoMachineTest : public MachineFilesTest {
protected:
  void SetUp() override {
    MachineFilesTest::SetUp();
    CopyDemo();
    def_ = std::make_unique<TMaschDef>("DEMO840D", "DEMO840D");
    def_->LoadPlaces("DEMO840D");
  }
  void TearDown() override {
    def_.reset();
    MachineFilesTest::TearDown();
  }
  std::unique_ptr<TMaschDef> def_;
};

TEST_F(DemoMachineTest, ListsHeadsPlacesAndTools) {
  TMaschDef& d = *def_;
  EXPECT_EQ(d.Version, 1);
  EXPECT_EQ(d.MaxHeadIndex(), 4);
  EXPECT_EQ(d.GetHead(1)->HeadType, 1);  // drilling head
  EXPECT_EQ(d.GetHead(4)->HeadNr, 1);    // horizontal block on the drilling head
  EXPECT_EQ(d.GetHead(3)->PositionC, 90);
  EXPECT_EQ(d.GetHead(99), d.GetHead(0));
  EXPECT_EQ(d.GetHead(-1), d.GetHead(0));
  EXPECT_EQ(d.PlaceCount(), 12);
  EXPECT_EQ(d.GetPlace(0), nullptr);
  EXPECT_EQ(d.GetPlace(13), nullptr);
  EXPECT_EQ(d.EdgeCount(), 4);
  EXPECT_EQ(d.GetEdge(2).Name, "A rechts");
  EXPECT_TRUE(d.GetEdge(2).MirrorX);
  EXPECT_EQ(d.GetField(1).Name, "A");
  EXPECT_EQ(d.GetField(3).Name, "");
  EXPECT_EQ(d.Grid.DistX, 50);
  EXPECT_EQ(d.Tools().Count(), 11);
  EXPECT_EQ(d.Tools().PageCount(), 3);
  EXPECT_EQ(d.Tools().GetPage(2)->Caption, "Saegen");
  EXPECT_EQ(d.Traversen, "Traversen.ini");
  for (Integer n = 1; n <= d.PlaceCount(); ++n) {
    const TPlaceDef* p = d.GetPlace(n);
    EXPECT_EQ(p->Number, n);
    ASSERT_NE(p->Tool, nullptr) << n;
    EXPECT_TRUE(p->AcceptsTool(*p->Tool)) << n;
    EXPECT_EQ(d.GetPlaceData(n).PlaceNr, n);
  }
}

TEST_F(DemoMachineTest, AbsolutePlacePositionsMatchTheHandComputation) {
  // Drilling head at (500, 300, 0); the horizontal block sits 64 mm in
  // front of it; the saw unit at (-250, 150, -10) is turned by 90 degrees.
  struct Case {
    Integer Place;
    Extended X, Y, Z;
  };
  const Case cases[] = {
      {1, 500, 300, 0},     // (0, 0, 0) on the drilling head
      {2, 532, 300, 0},     // (32, 0, 0)
      {6, 500, 364, 0},     // (0, 64, 0)
      {7, 510, 236, -20},   // (10, 0, -20) on the block at (500, 236, 0)
      {10, 500, 226, -20},  // (0, -10, -20) on the block
      {11, 0, 0, 0},        // main spindle
      {12, -270, 150, -10}, // (0, 20, 0) turned by 90 degrees: (-20, 0, 0)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Place);
    const TPlaceDef* p = def_->GetPlace(c.Place);
    ExpectNear(p->GetAbsPosition(), c.X, c.Y, c.Z);
    ExpectNear(p->GetAbsDispPosition(), c.X, c.Y, c.Z);
    ExpectNear(def_->GetPlaceData(c.Place).Position, c.X, c.Y, c.Z);
  }
  ExpectNear(def_->GetHead(4)->GetAbsPosition(), 500, 236, 0);
}

TEST_F(DemoMachineTest, PlaceRecordsCarryPlaceAndTool) {
  const TPlaceRecord saw = def_->GetPlaceData(12);
  EXPECT_EQ(saw.Tooltype, 2);
  EXPECT_EQ(saw.Identifier, 21);
  EXPECT_EQ(saw.HeadNr, 3);
  EXPECT_EQ(saw.ToolPlaceNr, 3);  // inherited from the saw head
  EXPECT_EQ(saw.SpindleNr, 12);
  EXPECT_EQ(saw.Direction, -2);
  EXPECT_NEAR(static_cast<double>(saw.AngleC), 90, 1e-12);
  EXPECT_NEAR(static_cast<double>(saw.OffsetC), -180, 1e-12);  // -(90 + face 2's 90)
  EXPECT_EQ(saw.Length, 40);
  EXPECT_EQ(saw.Diameter, 180);
  EXPECT_EQ(saw.MaxSpeed, 6000);  // the place has no limit of its own
  EXPECT_EQ(saw.Desc, "Saegeblatt 180 mm");
  ExpectNear(saw.HeadPos, -250, 150, -10);

  const TPlaceRecord cutter = def_->GetPlaceData(11);
  EXPECT_EQ(cutter.MaxSpeed, 18000);  // place 24000, tool 18000
  EXPECT_FALSE(cutter.TurnLeft);      // the cutter turns right only
  EXPECT_TRUE(cutter.UseCAxis);
  EXPECT_EQ(cutter.ToolSecurityX, 5);

  const TPlaceRecord drill = def_->GetPlaceData(1);
  EXPECT_EQ(drill.MaxSpeed, 4000);  // place 4500, tool 4000
  EXPECT_EQ(drill.ToolPlaceNr, 1);
  EXPECT_EQ(drill.PosDustControl, -1);  // inherited down to a head without parent
}

TEST_F(DemoMachineTest, BackAndHeadPicturesLoad) {
  TKontur* back = def_->GetBackImage();
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->Size(), 8);
  TKontur* head = def_->GetHead(1)->GetImage();
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(head->Size(), 10);
  EXPECT_EQ(def_->GetHead(2)->GetImage(), nullptr);  // no picture named
}

// A table drawing from a CAD program, its hatching exploded into lines: far
// more elements and bytes than a hand-drawn picture. The table, an edge and
// a head show it whole; one element more than a picture may have leaves
// the head without its picture, logged with the file's name.
TEST_F(DemoMachineTest, PicturesAsLargeAsCadDrawingsAreRead) {
  TExeHere exeHere(dir_);
  auto hatching = [](std::size_t lines) {
    std::string t = "0\r\nSECTION\r\n2\r\nENTITIES\r\n";
    char buf[200];
    for (std::size_t i = 0; i < lines; ++i) {
      const double y = 0.25 * static_cast<double>(i % 8000), x = 3000.0 * static_cast<double>(i / 8000);
      std::snprintf(buf, sizeof buf,
                    "0\r\nLINE\r\n8\r\nHATCH\r\n10\r\n%.6f\r\n20\r\n%.6f\r\n30\r\n0.0\r\n"
                    "11\r\n%.6f\r\n21\r\n%.6f\r\n31\r\n0.0\r\n",
                    x, y, x + 2900.0, y + 1.0);
      t += buf;
    }
    return t + "0\r\nENDSEC\r\n0\r\nEOF\r\n";
  };
  const std::size_t lines = 60000;
  const std::string big = hatching(lines);
  ASSERT_GT(big.size(), std::size_t(5) << 20);
  Write("HATCH.DXF", big);
  std::string mas = Read("DEMO840D.MAS");
  for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
           {"[BackImage]\r\nImage=DEMO840D_TISCH.DXF", "[BackImage]\r\nImage=HATCH.DXF"},
           {"Image=DEMO840D_BOHRKOPF.DXF", "Image=HATCH.DXF"},
           {"[Edge1]\r\n", "[Edge1]\r\nImage=HATCH.DXF\r\n"}}) {
    ASSERT_NE(mas.find(from), std::string::npos) << from;
    mas.replace(mas.find(from), from.size(), to);
  }
  Write("DEMO840D.MAS", mas);
  {
    TMaschDef d("DEMO840D", "DEMO840D");
    ASSERT_NE(d.GetBackImage(), nullptr);
    EXPECT_EQ(d.GetBackImage()->Size(), Integer(lines));
    ASSERT_NE(d.GetEdge(1).Kontur, nullptr);
    EXPECT_EQ(d.GetEdge(1).Kontur->Size(), Integer(lines));
    ASSERT_NE(d.GetHead(1)->GetImage(), nullptr);
    EXPECT_EQ(d.GetHead(1)->GetImage()->Size(), Integer(lines));
    // Turned into contour elements whole: the last line is the last element.
    const TVektor end = d.GetHead(1)->GetImage()->Tail()->P1();
    EXPECT_NEAR(static_cast<double>(end.x), 3000.0 * ((lines - 1) / 8000) + 2900.0, 1e-9);
    EXPECT_NEAR(static_cast<double>(end.y), 0.25 * ((lines - 1) % 8000) + 1.0, 1e-9);
  }
  // The head's picture alone one element beyond the bound.
  Write("HEAD.DXF", hatching(MaxDxfPictureElements + 1));
  mas.replace(mas.find("Image=HATCH.DXF", mas.find("[HEAD1]")), 15, "Image=HEAD.DXF");
  Write("DEMO840D.MAS", mas);
  fs::remove(dir_ / "EXCEPT.TXT");
  TMaschDef d("DEMO840D", "DEMO840D");
  EXPECT_EQ(d.GetHead(1)->GetImage(), nullptr);
  EXPECT_NE(Read("EXCEPT.TXT").find("HEAD.DXF"), std::string::npos) << Read("EXCEPT.TXT");
  EXPECT_NE(Read("EXCEPT.TXT").find("more than " + std::to_string(MaxDxfPictureElements)), std::string::npos);
  ASSERT_NE(d.GetBackImage(), nullptr);
  EXPECT_EQ(d.GetBackImage()->Size(), Integer(lines));
}

// A picture file that cannot be read gives no picture; every request reads
// the file again, so a mended file shows. The job table asks on every
// paint: the fault is logged once per file, and again after the file
// changed.
TEST_F(DemoMachineTest, PicturesThatCannotBeReadGiveNoneAndAreAskedForAgain) {
  TExeHere exeHere(dir_);
  struct TCase {
    const char* File;
    bool Back;  // the table picture, else the picture of head 1
  };
  const TCase Cases[] = {{"DEMO840D_TISCH.DXF", true}, {"DEMO840D_BOHRKOPF.DXF", false}};
  // The table picture comes from its file, not from the picture section
  // that the definition reads at load.
  std::string mas = Read("DEMO840D.MAS");
  const std::string section = "[BackImage]\r\nImage=DEMO840D_TISCH.DXF";
  ASSERT_NE(mas.find(section), std::string::npos);
  mas.replace(mas.find(section), section.size(), "[BackImage]");
  Write("DEMO840D.MAS", mas);
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.File);
    const std::string good = Read(C.File);
    ASSERT_GT(good.size(), 100u);
    const std::string truncated = good.substr(0, good.size() / 2);
    const std::string malformed = "0\r\nSECTION\r\nx20\r\nENTITIES\r\n";
    fs::remove(dir_ / "EXCEPT.TXT");
    auto logged = [&] {
      const std::string log = Read("EXCEPT.TXT");
      std::size_t lines = 0;
      for (std::size_t at = log.find(C.File); at != std::string::npos;
           at = log.find(C.File, at + 1))
        ++lines;
      return lines;
    };
    auto picture = [&](TMaschDef& d) {
      return C.Back ? d.GetBackImage() : d.GetHead(1)->GetImage();
    };
    Write(C.File, truncated);
    {
      TMaschDef d("DEMO840D", "DEMO840D");
      for (int paint = 0; paint < 5; ++paint) EXPECT_EQ(picture(d), nullptr);
      EXPECT_EQ(logged(), 1u) << Read("EXCEPT.TXT");
    }
    // Another definition in the same run meets the same file: no new line.
    TMaschDef d("DEMO840D", "DEMO840D");
    EXPECT_EQ(picture(d), nullptr);
    EXPECT_EQ(logged(), 1u);
    // A file that changed and still cannot be read is logged once more.
    Write(C.File, malformed);
    EXPECT_EQ(picture(d), nullptr);
    EXPECT_EQ(picture(d), nullptr);
    EXPECT_EQ(logged(), 2u) << Read("EXCEPT.TXT");
    // Mended, it shows on the next request.
    Write(C.File, good);
    ASSERT_NE(picture(d), nullptr);
    EXPECT_EQ(picture(d)->Size(), C.Back ? 8 : 10);
    // Broken again after it was read: logged again.
    Write(C.File, truncated);
    TMaschDef later("DEMO840D", "DEMO840D");
    EXPECT_EQ(picture(later), nullptr);
    EXPECT_EQ(logged(), 3u) << Read("EXCEPT.TXT");
    Write(C.File, good);
  }
}

TEST_F(DemoMachineTest, SaveAndReloadGiveTheSameMachine) {
  def_->GetPlace(2)->Position = TVektor{33.25L, 0.5L, 0};
  def_->Save();
  def_->SavePlaces("DEMO840D");
  TMaschDef again("DEMO840D", "DEMO840D");
  again.LoadPlaces("DEMO840D");
  ASSERT_EQ(again.PlaceCount(), 12);
  for (Integer n = 1; n <= 12; ++n) {
    SCOPED_TRACE(n);
    const TPlaceRecord a = def_->GetPlaceData(n);
    const TPlaceRecord b = again.GetPlaceData(n);
    ExpectNear(b.Position, a.Position.x, a.Position.y, a.Position.z);
    EXPECT_EQ(b.Identifier, a.Identifier);
    EXPECT_EQ(b.Length, a.Length);
  }
  ExpectNear(again.GetPlace(2)->GetAbsPosition(), 533.25L, 300.5L, 0);
}

// The default installation: its settings name the demo machine, whose files
// lie where the settings look for machine files.
TEST_F(MachineFilesTest, DefaultSettingsFindTheDemoMachine) {
  const fs::path prog = dir_ / "bin";
  fs::create_directories(prog);
  for (const char* name : {"KELMORA.INI", "DEUTSCH.TXT", "DEMO840D.MAS", "DEMO840D.BSL",
                           "DEMO840D.WKZ", "DEMO840D_TISCH.DXF", "DEMO840D_BOHRKOPF.DXF"})
    fs::copy_file(DemoDataDir() / name, prog / name);
  SetExePath(prog.string() + "/");
  // The program reads the settings file named after itself.
  fs::copy_file(prog / "KELMORA.INI", ChangeFileExt(ProgramFileName(), ".INI"));
  const TPanelSizeHook savedHook = PanelSizeHook;
  InitObjectIdMap();
  InitGeometry();
  const std::string section = Ini->ReadString("MACHINES", "M1", "");
  EXPECT_EQ(section, "DEMO840D");
  const std::string kennung = Ini->ReadString(section, "Kennung", "");
  const std::string tools = Ini->ReadPath(section, "TOOLS", "", ConfDir);
  const std::string config = Ini->ReadString(section, "CONFIG", "");
  EXPECT_EQ(Ini->ReadInteger(section, "POSTPROCESSOR", 0), 16);
  {
    TMaschDef d(kennung, tools);
    d.LoadPlaces(config);
    EXPECT_EQ(d.PlaceCount(), 18);
    EXPECT_EQ(d.Tools().Count(), 18);  // a tool per drill spindle, cutters and saw
    EXPECT_NE(d.GetPlace(18)->Tool, nullptr);
    EXPECT_NE(d.GetBackImage(), nullptr);
  }
  UpdateIni = false;  // free the settings objects without writing
  SaveSettings();
  UpdateIni = true;
  PanelSizeHook = savedHook;
  MainLengUnit().SetUnitId(0);
  SystemRec = TSystemRec();
  PanelRec = TPanelRec();
  ColorRec = TColorRec();
  SetExePath("");
}

// ---------------------------------------------------------------------------
// Keys the program does not write; place and head sections keep their numbers

class KeepKeysTest : public MachineFilesTest {
protected:
  void SetUp() override {
    MachineFilesTest::SetUp();
    CopyFixture("KEEPKEYS.MAS");
    CopyFixture("KEEPKEYS.WKZ");
  }
};

TEST_F(KeepKeysTest, SkippedPlaceSectionsAndHeadsWithoutImage) {
  TMaschDef d("KEEPKEYS", "KEEPKEYS");
  ASSERT_EQ(d.PlaceCount(), 2);  // [Place1] has HeadNr -1
  EXPECT_EQ(d.GetPlace(1)->SectionNr, 2);
  EXPECT_EQ(d.GetPlace(2)->SectionNr, 3);
  ASSERT_EQ(d.MaxHeadIndex(), 2);  // the head without a picture stays
  EXPECT_EQ(d.GetHead(1)->Image, "");
  EXPECT_EQ(d.GetHead(1)->GetImage(), nullptr);
  EXPECT_EQ(d.GetHead(2)->HeadNr, 1);
  EXPECT_EQ(d.GetHead(1)->LiftMode, 0);  // from CanLift
  // Head 1 at (100, 50, 0) turned by 30 degrees; head 2 sits 10 mm along
  // its X: (100 + 10 cos 30, 50 + 10 sin 30) = (108.660254037844, 55).
  ExpectNear(d.GetPlace(1)->GetAbsPosition(), 117.320508075689L, 60, 0);
  ExpectNear(d.GetPlace(2)->GetAbsPosition(), 112.990381056767L, 57.5L, 0);
  EXPECT_EQ(d.GetPlace(2)->GetToolPlaceNr(), 4);
  EXPECT_EQ(d.GetPlace(2)->StoredToolPlaceNr(), 4);  // head 2 has none
  EXPECT_EQ(d.GetPlace(1)->GetToolPlaceNr(), 4);
  EXPECT_EQ(d.GetPlace(1)->StoredToolPlaceNr(), 0);  // the same as its head's
  EXPECT_EQ(d.GetPlace(2)->DispHeadNr, 1);
  EXPECT_EQ(d.GetPlace(1)->DispHeadNr, 1);  // default: its head
  // Axis signs (AxisY -1) apply to the record from version 1 on only.
  d.GetPlace(1)->SetTool(d.Tools().FindTool(1));
  EXPECT_NEAR(static_cast<double>(d.GetPlaceData(1).Position.y), 60, 1e-9);
  d.Version = 1;
  EXPECT_NEAR(static_cast<double>(d.GetPlaceData(1).Position.y), -60, 1e-9);
  // The display angle adds the head's display angle (defaulting to its 30
  // degrees) to its angle: 50 + 20 sin 60.
  EXPECT_NEAR(static_cast<double>(d.GetPlaceData(1).DispPosition.y), 67.3205080756888, 1e-9);
}

TEST_F(KeepKeysTest, LoadThenSaveKeepsEveryKeyItDoesNotWrite) {
  TMemIniFile before(Path("KEEPKEYS.MAS"));
  {
    TMaschDef d("KEEPKEYS", "KEEPKEYS");
    d.GetPlace(1)->Position.x = 44.5L;
    d.GetHead(1)->Position.y = 51;
    d.Save();
  }
  TMemIniFile after(Path("KEEPKEYS.MAS"));
  // Every key of the file is still there, but the ones the writer drops.
  TStringList sections;
  before.ReadSections(sections);
  for (const std::string& s : sections) {
    TStringList keys;
    before.ReadSection(s, keys);
    for (const std::string& k : keys) {
      if (k.empty() || SameText(k, "CanLift") || SameText(k, "ValTurns")) continue;
      EXPECT_TRUE(after.ValueExists(s, k)) << s << " " << k;
    }
  }
  struct Kept {
    const char *Section, *Key;
  };
  const Kept kept[] = {
      {"Global", "Hersteller"},  {"Global", "MaxTNrLeng"}, {"Global", "MaxHNrLeng"},
      {"Global", "Traversen"},   {"Global", "SwapXY"},     {"Global", "EdgeCount"},
      {"Global", "ValidStandardTools"}, {"Field1", "Visible"}, {"Field1", "Farbe"},
      {"Edge1", "Bild"},         {"HEAD1", "ButtonId"},    {"HEAD1", "ButtonPosX"},
      {"HEAD1", "ButtonPosY"},   {"Place1", "HeadNr"},     {"Place1", "Extra"},
      {"Place2", "Kommentar"},   {"Place3", "ButtonId"},   {"Place3", "DispHeadNr"},
  };
  for (const Kept& k : kept)
    EXPECT_EQ(after.ReadString(k.Section, k.Key, "?"), before.ReadString(k.Section, k.Key, "!"))
        << k.Section << " " << k.Key;
  // The places went back to the sections they came from.
  EXPECT_EQ(after.ReadString("Place2", "PositionX", ""), "44.5");
  EXPECT_EQ(after.ReadString("Place1", "PositionX", "none"), "none");
  EXPECT_EQ(after.ReadString("Global", "MaxPlace", ""), "3");
  EXPECT_EQ(after.ReadString("Place2", "ToolPlaceNr", ""), "0");
  EXPECT_EQ(after.ReadString("Global", "Heads", ""), "2");
  EXPECT_EQ(after.ReadString("HEAD1", "PositionY", ""), "51");
  EXPECT_EQ(after.ReadString("HEAD1", "Image", "?"), "");
  EXPECT_EQ(after.ReadString("HEAD2", "Image", ""), "KOPF2.DXF");
  EXPECT_EQ(after.ReadString("HEAD1", "LiftMode", ""), "0");
  EXPECT_FALSE(after.ValueExists("HEAD1", "CanLift"));
  EXPECT_FALSE(after.ValueExists("Place2", "ValTurns"));
  EXPECT_EQ(after.ReadString("Place2", "ValTools", ""), "0;1;");
  EXPECT_FALSE(after.ValueExists("Place3", "SpindleNr") &&
               after.ReadString("Place3", "SpindleNr", "") != "0");
  EXPECT_NE(Read("KEEPKEYS.MAS").find("; Kopf ohne Bild"), std::string::npos);

  // And the saved file reads back to the same machine.
  TMaschDef again("KEEPKEYS", "KEEPKEYS");
  ASSERT_EQ(again.PlaceCount(), 2);
  EXPECT_EQ(again.GetPlace(1)->Position.x, 44.5L);
  EXPECT_EQ(again.MaxHeadIndex(), 2);
  EXPECT_EQ(again.GetEdge(1).Name, "Anschlag l");
  EXPECT_EQ(again.GetField(1).Name, "ABC");
}

TEST_F(KeepKeysTest, FileDefaults) {
  TMaschDef d("KEEPKEYS", "KEEPKEYS");
  EXPECT_EQ(d.EdgeCount(), 2);
  const TEdgeRec e1 = d.GetEdge(1);
  EXPECT_TRUE(e1.Enabled);  // named
  EXPECT_TRUE(e1.MirrorX);  // EdgeX 2
  EXPECT_FALSE(e1.MirrorY);
  EXPECT_EQ(e1.Code, 1);
  EXPECT_EQ(e1.Id, 1);
  EXPECT_EQ(e1.StandardZOffset, -1000);
  const TEdgeRec e2 = d.GetEdge(2);
  EXPECT_FALSE(e2.Enabled);  // no name
  EXPECT_EQ(e2.Code, 9);
  EXPECT_EQ(d.Grid.ModX, 5);
  EXPECT_EQ(d.MaxTNrLeng, 4);
  EXPECT_FALSE(d.GetField(1).Visible);
  EXPECT_EQ(d.GetHead(2)->DispPosition.x, 10);  // defaults to Position
  EXPECT_EQ(d.GetHead(2)->DispPositionC, d.GetHead(2)->PositionC);
  EXPECT_EQ(d.GetHead(1)->PosDustControl, -2);

  Write("NOEDGES.MAS", "[Global]\r\nHeads=0\r\n");
  TMaschDef plain("NOEDGES", "");
  EXPECT_EQ(plain.EdgeCount(), 8);
  EXPECT_FALSE(plain.GetEdge(8).Enabled);
  EXPECT_EQ(plain.GetEdge(8).Code, 8);
  EXPECT_EQ(plain.MaxHeadIndex(), 0);
  EXPECT_EQ(plain.Tools().Count(), 0);
}

// ---------------------------------------------------------------------------
// Bad machine files

const char* const kGoodMas =
    "[Global]\r\nHeads=2\r\nMaxPlace=2\r\n"
    "[HEAD1]\r\nPositionX=10\r\n"
    "[HEAD2]\r\nHeadNr=1\r\n"
    "[Place1]\r\nHeadNr=1\r\nPositionX=1\r\n"
    "[Place2]\r\nHeadNr=2\r\n";

std::string Replace(std::string Text, const std::string& From, const std::string& To) {
  const std::size_t at = Text.find(From);
  if (at != std::string::npos) Text.replace(at, From.size(), To);
  return Text;
}

TEST_F(MachineFilesTest, BadMachineFilesNameFileSectionAndKey) {
  struct Case {
    const char* Name;
    std::string Text;
    std::vector<std::string> Expected;
  };
  const Case cases[] = {
      {"not a number", Replace(kGoodMas, "PositionX=1\r\n", "PositionX=1,5\r\n"),
       {"[Place1]", "PositionX", "1,5"}},
      {"text for a count", Replace(kGoodMas, "Heads=2", "Heads=zwei"), {"[Global]", "Heads"}},
      {"missing head", Replace(kGoodMas, "Heads=2", "Heads=3"),
       {"[Global]", "Heads", "[HEAD3]"}},
      {"missing place", Replace(kGoodMas, "MaxPlace=2", "MaxPlace=40000000"),
       {"[Global]", "MaxPlace", "[Place3]"}},
      {"negative count", Replace(kGoodMas, "MaxPlace=2", "MaxPlace=-1"), {"[Global]", "MaxPlace"}},
      {"huge edge count", Replace(kGoodMas, "Heads=2", "Heads=2\r\nEdgeCount=2000000000"),
       {"[Global]", "EdgeCount"}},
      {"no global section", Replace(kGoodMas, "[Global]", "[Globals]"), {"[Global]"}},
      {"heads in a cycle", Replace(kGoodMas, "[HEAD1]\r\n", "[HEAD1]\r\nHeadNr=2\r\n"),
       {"[HEAD1]", "HeadNr"}},
      {"bad tool type", Replace(kGoodMas, "[Place2]\r\n", "[Place2]\r\nValTools=0;x;\r\n"),
       {"[Place2]", "ValTools"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string name = "BAD" + std::to_string(&c - cases) + ".MAS";
    Write(name, c.Text);
    try {
      TMaschDef d(name, "");
      ADD_FAILURE() << "no exception";
    } catch (const EMachineFileError& e) {
      const std::string msg = e.what();
      EXPECT_NE(msg.find(name), std::string::npos) << msg;
      for (const std::string& part : c.Expected) EXPECT_NE(msg.find(part), std::string::npos) << msg;
    }
  }
  EXPECT_THROW(TMaschDef("NOSUCH", ""), EMachineFileError);
}

// The message is program text: a letter of the folder that Windows-1252
// lacks reads as "?", the others as they are, never as UTF-8 bytes.
TEST_F(MachineFilesTest, BadMachineFileInAFolderOutsideWindows1252IsNamedReadably) {
  const fs::path folder = dir_ / u8"\u0141\u00F3d\u017A";
  fs::create_directories(folder);
  WriteBytes(folder / "DEMO840D.MAS", "[Global]\r\nVersion=abc\r\n");
  ConfDir = HostPathAsName(folder.string());
  try {
    TMaschDef d("DEMO840D", "");
    ADD_FAILURE() << "no exception";
  } catch (const EMachineFileError& e) {
    EXPECT_EQ(std::string(e.what()), Utf8ToWin1252(dir_.string()) +
                                         "/?\xF3" "d?/DEMO840D.MAS: section [Global], key Version: "
                                         "'abc' is not a whole number");
  }
}

// A tool list or tool-place file that lost its head or its end is refused,
// naming the file, the section and the key; a complete one with gaps is not.
TEST_F(MachineFilesTest, IncompleteToolAndPlaceFilesAreRefused) {
  const std::string wkz =
      "[Global]\r\nMaxPage=2\r\nMaxTool=9\r\n"
      "[Page1]\r\nCaption=Bohrer\r\nItems=1;5;\r\n"
      "[Page2]\r\nCaption=\r\nItems=7;\r\n"  // not loaded: no caption
      "[Tool1]\r\nIdentifier=1\r\nLength=50\r\n"
      "[Tool5]\r\nIdentifier=-1\r\n";  // listed, present, not a tool
  const std::string bsl = "[System]\r\nVersion=1\r\n[Place]\r\nT1=1\r\nT2=\r\n";
  Write("M.MAS", kGoodMas);
  struct Case {
    const char* Name;
    std::string Wkz, Bsl;  // "-": no file
    std::vector<std::string> Expected;  // empty: read
  };
  const Case cases[] = {
      {"complete, gaps below MaxTool", wkz, bsl, {}},
      {"old layout with some places", wkz, "[Place1]\r\nToolId=1\r\n", {}},
      {"empty tool list", "", bsl, {"T.WKZ", "[Global]"}},
      {"tool list without global", Replace(wkz, "[Global]", "[Globus]"), bsl, {"T.WKZ", "[Global]"}},
      {"page lists a lost tool", Replace(wkz, "Items=1;5;", "Items=1;5;3;"), bsl,
       {"T.WKZ", "[Page1]", "Items", "[Tool3]"}},
      {"page lists a tool past MaxTool", Replace(wkz, "Items=1;5;", "Items=1;5;12;"), bsl,
       {"T.WKZ", "[Page1]", "Items", "[Tool12]"}},
      {"empty place file", wkz, "", {"P.BSL", "[Place1]"}},
      {"no place section", wkz, "[System]\r\nVersion=1\r\n", {"P.BSL", "[Place]"}},
      {"old layout without places", wkz, "[Place3]\r\nToolId=1\r\n", {"P.BSL", "[Place1]"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    fs::remove(dir_ / "T.WKZ");
    fs::remove(dir_ / "P.BSL");
    if (c.Wkz != "-") Write("T.WKZ", c.Wkz);
    if (c.Bsl != "-") Write("P.BSL", c.Bsl);
    try {
      TMaschDef d("M", "T");
      d.LoadPlaces("P");
      EXPECT_TRUE(c.Expected.empty()) << "read";
      if (c.Expected.empty()) {
        ASSERT_NE(d.GetPlace(1)->Tool, nullptr);
        EXPECT_EQ(d.GetPlace(1)->Tool->Number, 1);
      }
    } catch (const EMachineFileError& e) {
      const std::string msg = e.what();
      EXPECT_FALSE(c.Expected.empty()) << msg;
      for (const std::string& part : c.Expected) EXPECT_NE(msg.find(part), std::string::npos) << msg;
    }
  }
  // A machine without places reads the file that it writes itself.
  Write("NOPLACE.MAS", "[Global]\r\nHeads=0\r\n");
  Write("T.WKZ", wkz);
  TMaschDef none("NOPLACE", "T");
  none.SavePlaces("EMPTY");
  EXPECT_NO_THROW(none.LoadPlaces("EMPTY"));
}

// A machine whose tools are not written yet: a tool list that does not
// exist is empty, a place file that does not exist leaves every place
// without a tool. Both are written when the machine is equipped.
TEST_F(MachineFilesTest, ToolAndPlaceFilesNotWrittenYetReadAsEmpty) {
  const std::string wkz =
      "[Global]\r\nMaxPage=1\r\nMaxTool=2\r\n[Page1]\r\nCaption=Bohrer\r\nItems=1;2;\r\n"
      "[Tool1]\r\nIdentifier=1\r\nLength=50\r\n[Tool2]\r\nIdentifier=2\r\nLength=60\r\n";
  const std::string bsl = "[System]\r\nVersion=1\r\n[Place]\r\nT1=1\r\nT2=2\r\n";
  Write("M.MAS", kGoodMas);
  auto mounted = [](const TMaschDef& d) {
    std::string s;
    for (Integer n = 1; n <= d.PlaceCount(); ++n)
      s += (d.GetPlace(n)->Tool ? std::to_string(d.GetPlace(n)->Tool->Number) : "-") + " ";
    return s;
  };
  struct Case {
    const char* Name;
    bool Wkz, Bsl;  // whether the file exists
    Integer Tools, Pages;
    const char* Mounted;
  };
  const Case cases[] = {
      {"no tool list", false, true, 0, 0, "- - "},
      {"no place file", true, false, 2, 1, "- - "},
      {"neither", false, false, 0, 0, "- - "},
      {"both", true, true, 2, 1, "1 2 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    fs::remove(dir_ / "T.WKZ");
    fs::remove(dir_ / "P.BSL");
    if (c.Wkz) Write("T.WKZ", wkz);
    if (c.Bsl) Write("P.BSL", bsl);
    TMaschDef d("M", "T");
    d.LoadPlaces("P");
    EXPECT_EQ(d.Tools().Count(), c.Tools);
    EXPECT_EQ(d.Tools().PageCount(), c.Pages);
    EXPECT_EQ(mounted(d), c.Mounted);
    EXPECT_EQ(d.PlaceFileName(), "P");
    EXPECT_NO_THROW(d.Reload());
    EXPECT_EQ(mounted(d), c.Mounted);
    // Reading wrote nothing.
    EXPECT_EQ(fs::exists(dir_ / "T.WKZ"), c.Wkz);
    EXPECT_EQ(fs::exists(dir_ / "P.BSL"), c.Bsl);
  }
  // Equipping the machine writes both files, which read back.
  fs::remove(dir_ / "T.WKZ");
  fs::remove(dir_ / "P.BSL");
  {
    TMaschDef d("M", "T");
    d.LoadPlaces("P");
    TPageDef* page = d.Tools().AddPage("Bohrer");
    auto tool = std::make_unique<TToolDef>();
    tool->Identifier = 7;
    tool->SetLength(45);
    TToolDef* added = tool.get();
    d.Tools().AddTool(std::move(tool), page);
    d.SaveTools();
    d.GetPlace(2)->SetTool(added);
    d.SavePlaces("P");
  }
  TMaschDef again("M", "T");
  again.LoadPlaces("P");
  ASSERT_EQ(again.Tools().Count(), 1);
  EXPECT_EQ(again.Tools().PageCount(), 1);
  EXPECT_EQ(mounted(again), "- 1 ");
  EXPECT_EQ(again.GetPlace(2)->Tool->Identifier, 7);
}

TEST_F(MachineFilesTest, BadFileLeavesTheLoadedMachineAsItWas) {
  Write("M.MAS", kGoodMas);
  Write("M.WKZ", "[Global]\r\nMaxTool=1\r\n[Tool1]\r\nIdentifier=1\r\nLength=50\r\n");
  Write("M.BSL", "[System]\r\nVersion=1\r\n[Place]\r\nT1=1\r\nT1L=55\r\n");
  TMaschDef d("M", "M");
  d.LoadPlaces("M");
  ASSERT_EQ(d.GetPlace(1)->Tool->Number, 1);

  Write("M.MAS", Replace(Replace(kGoodMas, "MaxPlace=2", "MaxPlace=3"), "PositionX=10",
                         "PositionX=abc"));
  EXPECT_THROW(d.Load(), EMachineFileError);
  EXPECT_THROW(d.Reload(), EMachineFileError);
  ASSERT_EQ(d.PlaceCount(), 2);
  EXPECT_EQ(d.GetHead(1)->Position.x, 10);
  EXPECT_EQ(d.GetPlace(1)->Tool->Number, 1);  // still mounted
  EXPECT_EQ(d.GetPlace(1)->PlaceLength, 55);

  Write("M.MAS", Replace(kGoodMas, "[HEAD1]\r\n", "[HEAD1]\r\nHeadNr=2\r\n"));
  EXPECT_THROW(d.Load(), EMachineFileError);  // fails only after reading
  EXPECT_EQ(d.GetHead(1)->HeadNr, 0);
  EXPECT_NO_THROW(d.GetPlace(2)->GetAbsPosition());

  Write("M.MAS", Replace(kGoodMas, "PositionX=10", "PositionX=12"));
  Write("M.BSL", "[System]\r\nVersion=1\r\n[Place]\r\nT1=\r\nT2=eins\r\n");
  EXPECT_THROW(d.Reload(), EMachineFileError);  // the machine file was fine
  EXPECT_EQ(d.GetHead(1)->Position.x, 10);
  EXPECT_EQ(d.GetPlace(1)->Tool->Number, 1);
  try {
    d.LoadPlaces("M");
    ADD_FAILURE() << "no exception";
  } catch (const EMachineFileError& e) {
    EXPECT_NE(std::string(e.what()).find("T2"), std::string::npos);
  }
  EXPECT_EQ(d.GetPlace(1)->Tool->Number, 1);

  Write("M.WKZ", "[Global]\r\nMaxTool=1\r\n[Tool1]\r\nIdentifier=1\r\nLength=fuenfzig\r\n");
  EXPECT_THROW(d.LoadPlaces("M"), EMachineFileError);
  EXPECT_EQ(d.GetPlace(1)->Tool->OwnLength(), 50);
}

TEST_F(MachineFilesTest, EditedHeadCycleRaisesInsteadOfOverflowing) {
  Write("M.MAS", kGoodMas);
  TMaschDef d("M", "");
  d.GetHead(1)->HeadNr = 2;
  EXPECT_THROW(d.GetPlace(1)->GetAbsPosition(), Exception);
  EXPECT_THROW(d.GetHead(1)->IsEnabled(), Exception);
}

// ---------------------------------------------------------------------------
// Tool places and the tool-place file

class PlacesTest : public MachineFilesTest {
protected:
  void SetUp() override {
    MachineFilesTest::SetUp();
    CopyFixture("KEEPKEYS.MAS");
    CopyFixture("KEEPKEYS.WKZ");
    def_ = std::make_unique<TMaschDef>("KEEPKEYS", "KEEPKEYS");
  }
  void TearDown() override {
    def_.reset();
    MachineFilesTest::TearDown();
  }
  std::unique_ptr<TMaschDef> def_;
};

TEST_F(PlacesTest, OldLayoutReadsToolIdsAndSavingWritesTheNewOne) {
  CopyFixture("OLDLAYOUT.BSL");
  def_->LoadPlaces("OLDLAYOUT");
  EXPECT_EQ(def_->PlaceFileName(), "OLDLAYOUT");
  ASSERT_NE(def_->GetPlace(1)->Tool, nullptr);
  EXPECT_EQ(def_->GetPlace(1)->Tool->Number, 12);
  EXPECT_EQ(def_->GetPlace(1)->PlaceLength, 0);  // no lengths in the old layout
  EXPECT_EQ(def_->GetPlace(2)->Tool, nullptr);

  def_->GetPlace(1)->PlaceLength = 98.5L;
  def_->SavePlaces("NEW");
  TMemIniFile saved(Path("NEW.BSL"));
  EXPECT_EQ(saved.ReadString("System", "Version", ""), "1");
  EXPECT_EQ(saved.ReadString("Place", "T1", ""), "12");
  EXPECT_EQ(saved.ReadString("Place", "T1L", ""), "98.5");
  EXPECT_TRUE(saved.ValueExists("Place", "T2"));
  EXPECT_EQ(saved.ReadString("Place", "T2", "?"), "");

  def_->LoadPlaces("NEW.BSL");
  EXPECT_EQ(def_->GetPlace(1)->PlaceLength, 98.5L);
  EXPECT_EQ(def_->GetPlace(2)->Tool, nullptr);
}

TEST_F(PlacesTest, ToolNumbersWithoutToolLeaveThePlaceEmpty) {
  Write("X.BSL", "[System]\r\nVersion=1\r\n[Place]\r\nT1=5\r\nT2=12\r\n");
  def_->LoadPlaces("X");
  EXPECT_EQ(def_->GetPlace(1)->Tool, nullptr);  // tool 5 is not in the list
  ASSERT_NE(def_->GetPlace(2)->Tool, nullptr);
  EXPECT_EQ(def_->GetPlace(2)->PlaceLength, 100);  // the tool's own length
}

TEST_F(PlacesTest, PlaceRecordRules) {
  TPlaceDef& p = *def_->GetPlace(1);
  TToolDef& t = *def_->Tools().FindTool(1);
  EXPECT_EQ(def_->GetPlaceData(1).PlaceNr, 1);
  // Without a tool the record is zero but for the number.
  const TPlaceRecord empty = def_->GetPlaceData(1);
  EXPECT_EQ(empty.Tooltype, 0);
  EXPECT_EQ(empty.HeadNr, 0);
  EXPECT_EQ(empty.Position.x, 0);
  EXPECT_EQ(def_->GetPlaceData(7).PlaceNr, 7);

  p.SetTool(&t);
  p.UseNormLength = false;
  EXPECT_EQ(def_->GetPlaceData(1).Length, 70);  // place length 0: the tool's
  p.PlaceLength = 66;
  EXPECT_EQ(def_->GetPlaceData(1).Length, 66);
  EXPECT_EQ(t.GetLength(), 70);  // the tool is no longer told of the place
  EXPECT_EQ(t.Place(), nullptr);

  struct SpeedCase {
    Extended Place, Tool, Expected;
  };
  for (const SpeedCase c : {SpeedCase{0, 18000, 18000}, SpeedCase{12000, 18000, 12000},
                            SpeedCase{20000, 18000, 18000}}) {
    p.MaxSpeed = c.Place;
    t.MaxSpeed = c.Tool;
    p.MaxFeed = c.Place;
    t.MaxFeed = c.Tool;
    EXPECT_EQ(def_->GetPlaceData(1).MaxSpeed, c.Expected);
    EXPECT_EQ(def_->GetPlaceData(1).MaxFeed, c.Expected);
  }

  // A place tilted by -30 degrees with correction (3, 4, 0) and length 10
  // gets (5 + 10) x sin 30 = 7.5 more clearance.
  p.Neigung = -30;
  p.Correction = TVektor{3, 4, 0};
  p.Security = TVektor{0, 0, 2};
  p.PlaceLength = 10;
  EXPECT_NEAR(static_cast<double>(def_->GetPlaceData(1).Security.z), 9.5, 1e-12);
  p.Neigung = 30;
  EXPECT_EQ(def_->GetPlaceData(1).Security.z, 2);

  p.Enabled = false;
  EXPECT_EQ(def_->GetPlaceData(1).Tooltype, 0);
  EXPECT_EQ(def_->GetPlaceData(1).Length, 0);
}

TEST_F(PlacesTest, OemModesAndToolPlaceNumbers) {
  TPlaceDef& p = *def_->GetPlace(1);
  EXPECT_THROW(p.GetOemMode(4), ERangeError);
  EXPECT_THROW(p.SetOemMode(-1, 1), ERangeError);
  p.SetOemMode(3, 2);
  TToolDef& t = *def_->Tools().FindTool(1);
  t.SetOemMode(3, 5);
  p.SetTool(&t);
  EXPECT_EQ(def_->GetPlaceData(1).OemMode[3], 7);
  EXPECT_THROW(t.GetOemMode(4), ERangeError);

  EXPECT_EQ(p.GetToolPlaceNr(), 4);  // the head's
  p.SetToolPlaceNr(4);
  EXPECT_EQ(p.StoredToolPlaceNr(), 0);
  p.SetToolPlaceNr(6);
  EXPECT_EQ(p.StoredToolPlaceNr(), 6);
  EXPECT_EQ(p.GetToolPlaceNr(), 6);
}

TEST_F(PlacesTest, SettingAbsolutePositionsInvertsTheHeadTurn) {
  TPlaceDef& p = *def_->GetPlace(1);
  p.SetAbsX(200);
  ExpectNear(p.GetAbsPosition(), 200, 60, 0);
  p.SetAbsDispY(-5);
  EXPECT_NEAR(static_cast<double>(p.GetAbsDispY()), -5, 1e-9);
  // A head of type 2 moves its parent instead of itself.
  THeadDef& h2 = *def_->GetHead(2);
  h2.SetPosition(TVektor{15, 0, 0});
  EXPECT_EQ(h2.Position.x, 10);
  EXPECT_EQ(def_->GetHead(1)->Position.x, 105);
}

TEST_F(PlacesTest, DeletingAToolUnmountsIt) {
  CopyFixture("OLDLAYOUT.BSL");
  def_->LoadPlaces("OLDLAYOUT");
  TToolDef* t = def_->GetPlace(1)->Tool;
  ASSERT_NE(t, nullptr);
  def_->DeleteTool(t);
  EXPECT_EQ(def_->GetPlace(1)->Tool, nullptr);
  EXPECT_EQ(def_->Tools().FindTool(12), nullptr);
  TMemIniFile wkz(Path("KEEPKEYS.WKZ"));
  EXPECT_FALSE(wkz.SectionExists("Tool12"));
  EXPECT_EQ(wkz.ReadString("Page3", "Items", "?"), "");
}

TEST(ApplyValueMode, Modes) {
  EXPECT_EQ(ApplyValueMode(0, 8), 8);
  EXPECT_EQ(ApplyValueMode(1, 8), 4);
  EXPECT_EQ(ApplyValueMode(2, 8), -8);
  EXPECT_THROW(ApplyValueMode(3, 8), ERangeError);
}

// ---------------------------------------------------------------------------
// Tools and pages

TEST_F(MachineFilesTest, ToolListReadsPagesAndTools) {
  CopyFixture("KEEPKEYS.WKZ");
  TToolList l("KEEPKEYS");
  EXPECT_EQ(l.MaxTool(), 12);
  ASSERT_EQ(l.Count(), 2);  // tool 5 has Identifier -1
  EXPECT_EQ(l.FindTool(5), nullptr);
  EXPECT_EQ(l.FindTool(1)->UseLength, 70);  // missing UseLength: the length
  EXPECT_EQ(l.FindTool(12)->UseLength, 80);
  ASSERT_EQ(l.PageCount(), 2);  // page 1 has no caption
  EXPECT_EQ(l.GetPage(0)->Number, 2);
  EXPECT_EQ(l.GetPage(0)->Items, (std::vector<Integer>{1, 5}));
  EXPECT_EQ(l.GetPage(2), nullptr);
  EXPECT_EQ(l.GetPage(-1), nullptr);
}

// The demo tool list cut inside its last tool section, after that tool's
// spindle speed: every tool is read, and the values the cut took read as
// 0 (the limits and feeds) or as their defaults.
TEST_F(MachineFilesTest, ToolListCutInsideItsLastToolReadsTheRestAsMissing) {
  CopyFixture("tool-list-cut-in-tool18.WKZ");
  TToolList l("tool-list-cut-in-tool18");
  EXPECT_EQ(l.MaxTool(), 18);
  ASSERT_EQ(l.Count(), 18);
  const TToolDef* Whole = l.FindTool(17);
  ASSERT_NE(Whole, nullptr);
  EXPECT_EQ(Whole->Feed, 3);
  EXPECT_EQ(Whole->Feed_Z, 3);
  const TToolDef* Cut = l.FindTool(18);
  ASSERT_NE(Cut, nullptr);
  EXPECT_EQ(Cut->Caption, "H10 L");
  EXPECT_EQ(Cut->Diameter, 10);
  EXPECT_EQ(Cut->Speed, 4000);
  for (const Extended V : {Cut->MinSpeed, Cut->MaxSpeed, Cut->ZahnFeed, Cut->Feed, Cut->MinFeed,
                           Cut->MaxFeed, Cut->Feed_Z})
    EXPECT_EQ(V, 0);
  EXPECT_EQ(Cut->PosDustControl, -2);
}

TEST_F(MachineFilesTest, ToolListSaveAddAndKeepKeys) {
  CopyFixture("KEEPKEYS.WKZ");
  {
    TToolList l("KEEPKEYS");
    auto t = std::make_unique<TToolDef>();
    t->Caption = "S180";
    t->Tooltype = 2;
    t->Identifier = 21;
    t->SetLength(40);
    l.AddTool(std::move(t), l.GetPage(1));
    EXPECT_EQ(l.MaxTool(), 13);
    l.Save();
  }
  TMemIniFile f(Path("KEEPKEYS.WKZ"));
  EXPECT_EQ(f.ReadString("Global", "MaxTool", ""), "13");
  EXPECT_EQ(f.ReadString("Global", "MaxPage", ""), "3");
  EXPECT_EQ(f.ReadString("Tool13", "Caption", ""), "S180");
  EXPECT_EQ(f.ReadString("Page3", "Items", ""), "12;13;");
  EXPECT_EQ(f.ReadString("Page2", "Notiz", ""), "bleibt");
  EXPECT_EQ(f.ReadString("Tool1", "Lieferant", ""), "Firma");
  EXPECT_FALSE(f.ValueExists("Tool1", "TurnTypes"));
  EXPECT_EQ(f.ReadString("Tool5", "Caption", ""), "verworfen");

  TToolList again("KEEPKEYS");
  EXPECT_EQ(again.Count(), 3);
  EXPECT_EQ(again.FindTool(13)->OwnLength(), 40);
  EXPECT_EQ(again.PageCount(), 2);

  TPageDef* page = again.AddPage("Neu");
  EXPECT_EQ(page->Number, 4);
}

TEST_F(MachineFilesTest, ToolListWithAHugeCountReadsOnlyItsSections) {
  Write("BIG.WKZ",
        "[Global]\r\nMaxTool=2147483647\r\nMaxPage=2147483647\r\n"
        "[Tool2147483647]\r\nIdentifier=7\r\n[Page2147483646]\r\nCaption=Letzte\r\n");
  TToolList l("BIG");
  ASSERT_EQ(l.Count(), 1);
  EXPECT_EQ(l.Tool(0)->Number, 2147483647);
  ASSERT_EQ(l.PageCount(), 1);
  EXPECT_EQ(l.GetPage(0)->Caption, "Letzte");
  EXPECT_THROW(l.AddTool(std::make_unique<TToolDef>(), nullptr), EIntOverflow);
  EXPECT_EQ(l.Count(), 1);
  Write("NEG.WKZ", "[Global]\r\nMaxTool=-3\r\n");
  EXPECT_THROW(TToolList("NEG"), EMachineFileError);
}

TEST(ToolDef, LengthFollowsThePlaceAndCopiesSkipEdgeValues) {
  TToolDef t;
  t.SetLength(70);
  TPlaceDef p(nullptr);
  p.UseNormLength = false;
  t.SetPlace(&p);
  EXPECT_EQ(t.GetLength(), 70);  // place length 0
  t.SetLength(72);               // goes to the place
  EXPECT_EQ(p.PlaceLength, 72);
  EXPECT_EQ(t.GetLength(), 72);
  EXPECT_EQ(t.OwnLength(), 70);
  p.UseNormLength = true;
  EXPECT_EQ(t.GetLength(), 70);

  t.EdgeAngle = 45;
  t.OemMode[1] = 3;
  t.Diameter = 8;
  TToolDef copy;
  t.AssignTo(copy);
  EXPECT_EQ(copy.Diameter, 8);
  EXPECT_EQ(copy.OwnLength(), 70);
  EXPECT_EQ(copy.EdgeAngle, 0);
  EXPECT_EQ(copy.OemMode[1], 0);
  TToolDef full(t);
  EXPECT_EQ(full.EdgeAngle, 45);
  EXPECT_EQ(full.OemMode[1], 3);
}

// ---------------------------------------------------------------------------
// Transfer entry points

TEST_F(KeepKeysTest, TransferEntryPointsAndErrorTexts) {
  TMaschDef d("KEEPKEYS", "KEEPKEYS");
  EXPECT_EQ(d.TransferToolData(), 0);
  d.GetPlace(1)->Position.x = 21;
  EXPECT_EQ(d.TransferMachineData(), 0);
  EXPECT_EQ(TMemIniFile(Path("KEEPKEYS.MAS")).ReadString("Place2", "PositionX", ""), "21");
  EXPECT_EQ(d.StorePlace(d.GetPlace(1)), 0);
  // Without a language file every text is its key, filled in.
  EXPECT_EQ(d.TransmissionErrorText(0), "");
  EXPECT_EQ(d.TransmissionErrorText(-3), "transmission_error_axis3");
  EXPECT_EQ(d.TransmissionErrorText(-10), "transmission_error_edge_activate");
  EXPECT_EQ(d.TransmissionErrorText(-12), "transmission_error_edge2");
  EXPECT_EQ(d.TransmissionErrorText(2), "transmission_error_tool4_edge1");
}

}  // namespace
}  // namespace kl
