#include "geometry/Global.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "geometry/BaseObjs.h"
#include "geometry/GlobUtil.h"
#include "geometry/LengUnits.h"
#include "platform/Paths.h"
#include "platform/SysUtils.h"
#include "tests/support/TestFiles.h"

namespace kl {
namespace {

namespace fs = std::filesystem;

// Every test runs the program from a fresh folder Q/P, so the shared
// in-memory files of one test never meet another's.
class SettingsTest : public ::testing::Test {
protected:
  void SetUp() override {
    root_ = MakeTempDir("settings");
    prog_ = root_ / "Q" / "P";
    fs::create_directories(prog_);
    SetExePath(prog_.string() + "/");
    InitObjectIdMap();
    savedHook_ = PanelSizeHook;
    // Values that survive a reload keep what the previous test left.
    UpdateIni = true;
    NewCAxisHandling = false;
    ExtCallThreshold = 50000;
    MainLengUnit().SetUnitId(0);
    SystemRec = TSystemRec();
    Margins[0] = Margins[1] = TMarginRec();
  }
  void TearDown() override {
    UpdateIni = false;  // free the settings objects without writing
    SaveSettings();
    UpdateIni = true;
    // Leave the program-wide values as other tests expect them.
    PanelSizeHook = savedHook_;
    MainLengUnit().SetUnitId(0);
    SystemRec = TSystemRec();
    PanelRec = TPanelRec();
    ColorRec = TColorRec();
    SetExePath("");
    fs::remove_all(root_);
  }
  // The program's own settings file.
  fs::path OwnIni() const { return ChangeFileExt(ProgramFileName(), ".INI"); }
  fs::path root_, prog_;
  TPanelSizeHook savedHook_;
};

TEST_F(SettingsTest, WithoutSettingsFileEveryDefaultAndAnExactWriteBack) {
  InitGlobals();
  EXPECT_EQ(PanelRec.DX, 600);
  EXPECT_EQ(PanelRec.DY, 400);
  EXPECT_EQ(PanelRec.DZ, 19);
  for (Double s : PanelRec.Safe) EXPECT_EQ(s, 10);
  EXPECT_EQ(PanelRec.Fields, "0");
  EXPECT_EQ(PanelRec.DefEdge, 1);
  EXPECT_TRUE(PanelRec.UseFinX && PanelRec.UseFinY && PanelRec.UseFinZ);
  EXPECT_TRUE(PanelRec.UseStandardZOffset);
  EXPECT_EQ(SystemRec.User, "Kelmora");
  EXPECT_EQ(SystemRec.MaxUndoCount, 100);
  EXPECT_EQ(SystemRec.Scaling, 80);
  EXPECT_EQ(SystemRec.Fang, 5);
  EXPECT_EQ(SystemRec.LastFilter, 1);
  EXPECT_EQ(SystemRec.Language, "Deutsch");
  EXPECT_TRUE(SystemRec.AutoShowNc);
  EXPECT_EQ(SystemRec.ToolplaceRadius, 15);
  EXPECT_EQ(BlinkInterval, 500);
  EXPECT_EQ(MaxToolBtn, 10);
  EXPECT_EQ(TempName, "NoName");
  EXPECT_TRUE(UseNcThreads);
  EXPECT_TRUE(ShowSplash);
  EXPECT_FALSE(HasVarek);
  EXPECT_TRUE(SwitchCorr);
  EXPECT_EQ(MaxOptBranch, 16);
  EXPECT_EQ(ExtCallThreshold, 50000);
  EXPECT_EQ(ColorRec.BackGround, 12632256);
  EXPECT_EQ(ColorRec.FraesLinie, 8388608);
  EXPECT_EQ(ColorRec.Errors, 16711935);
  EXPECT_EQ(FDxfFactor, 1);
  EXPECT_EQ(FDxfMinHeight, 5);
  EXPECT_EQ(FColorRunfield, 7);
  ASSERT_TRUE(DxfColorMap);
  ASSERT_EQ(DxfColorMap->Count(), 10);
  EXPECT_EQ((*DxfColorMap)[0], "0=clWhite");
  EXPECT_EQ((*DxfColorMap)[9], "9=clSilver");
  EXPECT_EQ(GetDefaultPanelSize(2), 400);
  EXPECT_EQ(GetDefaultPanelSize(4), 0);
  ASSERT_TRUE(PanelSizeHook);
  EXPECT_EQ(PanelSizeHook(3), 19);
  ASSERT_TRUE(cDefPointRef && LastEndPoint);
  EXPECT_EQ(cDefPointRef->PosX()->Offset(), 50);
  EXPECT_EQ(cDefPointRef->PosY()->Offset(), 50);
  EXPECT_EQ(cDefPointRef->PosZ()->Offset(), 0);
  EXPECT_EQ(cDefPointRef->PosY()->RefType(), 0);
  // No language file either: texts are their keys.
  EXPECT_EQ(TextLookup("left"), "left");
  EXPECT_FALSE(fs::exists(OwnIni()));

  SaveSettings();
  const std::string expected =
      "[System]\r\nScaling=80\r\nCapture=5\r\nFilter=1\r\nUser=Kelmora\r\nFullScreen=0\r\n"
      "DispPlaceNr=0\r\nMaxUndoCount=100\r\nUnitId=0\r\n\r\n"
      "[NC-MODUL]\r\nMASCHINE=\r\n\r\n"
      "[Margin1]\r\nLeft=0\r\nRight=0\r\nTop=0\r\nBottom=0\r\n\r\n"
      "[Margin2]\r\nLeft=0\r\nRight=0\r\nTop=0\r\nBottom=0\r\n\r\n";
  EXPECT_EQ(ReadBytes(OwnIni()), expected);
  // Nothing else was created: no palette, no language file, no log.
  int files = 0;
  for (auto& e : fs::directory_iterator(prog_)) {
    (void)e;
    ++files;
  }
  EXPECT_EQ(files, 1);
  EXPECT_FALSE(Ini || UserIni || LangTextFile || DxfColorMap || LastEndPoint || cDefPointRef);
}

TEST_F(SettingsTest, FoldersResolveAgainstTheFolderAboveTheProgram) {
  WriteBytes(OwnIni(), "[System]\nConfDir=Cfg\nLDFDir=\\Abs\\Docs\nTempDir=\n");
  InitGlobals();
  const std::string exeDir = GetExeDir();
  const std::string q = (root_ / "Q").string();
  EXPECT_EQ(BaseDir, q);
  EXPECT_EQ(ResolvePath(ConfDir), q + "/Cfg");
  EXPECT_EQ(ResolvePath(ConfDXFDir), q + "/Cfg");  // follows ConfDir
  EXPECT_EQ(ResolvePath(BackupDir), q + "/Backup");
  EXPECT_EQ(LdfDir, "\\Abs\\Docs");  // rooted: unchanged
  EXPECT_EQ(TempDir, exeDir);        // an empty value is the program folder
  EXPECT_EQ(LangDir, exeDir);
  EXPECT_EQ(OutPath, exeDir);
  EXPECT_EQ(WkzBmpDir, "");
  EXPECT_EQ(ResolvePath(SystemRec.WorkList), q + "/Cfg/WORKLIST.DAT");
  EXPECT_EQ(ResolvePath(SystemRec.FuncFile), q + "/Cfg/KelmFunc.PAS");
  EXPECT_EQ(ResolvePath(SystemRec.GlobFile), q + "/Cfg/KELMORA.GLB");
  EXPECT_EQ(ResolvePath(SystemRec.LangFile), ResolvePath(ChangeFileExt(ProgramFileName(), ".LAN")));
  // The user's palette lies in the configuration folder.
  ASSERT_TRUE(UserIni);
  EXPECT_EQ(ResolvePath(UserIni->FileName), q + "/Cfg/Kelmora.PAL");
}

TEST_F(SettingsTest, BaseDirKeyOverridesTheDefault) {
  const std::string base = (root_ / "Elsewhere").string();
  WriteBytes(OwnIni(), "[System]\nBaseDir=" + base + "\nConfDir=Cfg\n");
  InitGlobals();
  EXPECT_EQ(BaseDir, base);
  EXPECT_EQ(ResolvePath(ConfDir), base + "/Cfg");
}

TEST_F(SettingsTest, ReadsEverySectionOfAFullFile) {
  fs::copy_file(fs::path(KL_TEST_DATA) / "settings" / "full.ini", OwnIni());
  WriteBytes(root_ / "Q" / "Lang" / "ENGLISH.TXT", "[Strings]\nleft=left side\n");
  InitGlobals();
  EXPECT_EQ(DebugMode, 2);
  EXPECT_EQ(WaitMSec, 30);
  EXPECT_EQ(WaitMSecEnd, 40);
  EXPECT_FALSE(UseNcThreads);
  EXPECT_FALSE(ShowSplash);
  EXPECT_TRUE(HasVarek);
  EXPECT_FALSE(SwitchCorr);
  EXPECT_EQ(MaxOptBranch, 8);
  EXPECT_EQ(SystemRec.Language, "English");
  EXPECT_TRUE(SystemRec.LangEdit);
  EXPECT_EQ(TextLookup("left"), "left side");
  EXPECT_EQ(SystemRec.Scaling, 80);  // malformed: the default
  EXPECT_EQ(SystemRec.Fang, 7);
  EXPECT_EQ(SystemRec.GlobFile, "\\Abs\\G.GLB");
  EXPECT_EQ(SystemRec.User, "Werk");
  EXPECT_EQ(SystemRec.LastFilter, 3);
  EXPECT_EQ(SystemRec.DefPriority, 4);
  EXPECT_EQ(SystemRec.AktPriority, 4);
  EXPECT_EQ(SystemRec.IncPriority, 0);
  EXPECT_FALSE(SystemRec.AutoShowNc);
  EXPECT_EQ(TempName, "Neu");
  EXPECT_EQ(SystemRec.LastKenn, "K1");
  EXPECT_EQ(SystemRec.AktMasch, "Anlage 2");
  EXPECT_EQ(SystemRec.AktMAS, "M2");
  EXPECT_EQ(SystemRec.AktTools, "T2.WKZ");
  EXPECT_EQ(SystemRec.AktConfig, "C2.BSL");
  EXPECT_TRUE(SwapZ);
  EXPECT_EQ(SystemRec.ToolplaceRadius, 12.5L);
  EXPECT_TRUE(SystemRec.FullScreen && SystemRec.PlaceEdit && SystemRec.DispPlaceNr);
  EXPECT_EQ(SystemRec.MaxUndoCount, 32);
  EXPECT_TRUE(SystemRec.PostOnEdItemChange && SystemRec.AutoCreatePRM && SystemRec.AutoCreateEMF);
  EXPECT_EQ(MainLengUnit().UnitId(), 1);
  EXPECT_TRUE(NewCAxisHandling);
  EXPECT_EQ(ExtCallThreshold, 1000);
  // Colour keys in Windows-1252; "Bohrung" feeds the vertical colour.
  EXPECT_EQ(ColorRec.FraesLinie, 123);
  EXPECT_EQ(ColorRec.MassLinie, 16);
  EXPECT_EQ(ColorRec.MassZahl, 255);
  EXPECT_EQ(ColorRec.Vertikal, 42);
  EXPECT_EQ(ColorRec.Grid2, -1);
  EXPECT_EQ(PanelRec.DX, 1200.5);
  EXPECT_EQ(PanelRec.Safe[3], 2.5);
  EXPECT_EQ(PanelRec.Safe[2], 10);
  EXPECT_EQ(PanelRec.Fields, "12345678");
  EXPECT_EQ(PanelRec.DefEdge, 3);
  EXPECT_FALSE(PanelRec.UseFinY);
  EXPECT_EQ(PanelRec.DefOfsZ, -1.25L);
  EXPECT_EQ(FDxfType, 1);
  EXPECT_EQ(FDxfFactor, 25.4L);
  EXPECT_EQ(FColorPanel, 9);
  EXPECT_EQ(FColorRunfield, 9);  // missing: the panel colour just read
  ASSERT_EQ(DxfColorMap->Count(), 1);
  EXPECT_EQ((*DxfColorMap)[0], "9=clRed");
  EXPECT_EQ(Margins[0].Left, 1.5L);
  EXPECT_EQ(Margins[0].Bottom, 2);
  EXPECT_EQ(Margins[1].Left, 0);
  EXPECT_EQ(LastEndPoint->PosY()->Offset(), 20);
  EXPECT_EQ(LastEndPoint->PosY()->RefType(), 2);
  EXPECT_EQ(LastEndPoint->PosZ()->Offset(), 3);
}

TEST_F(SettingsTest, RedirectedFileWithUpdate0IsNeverWritten) {
  const fs::path other = root_ / "shared" / "S.INI";
  WriteBytes(OwnIni(), "[FOREIGN]\r\nINIFILE=" + other.string() +
                           "\r\nUPDATE=0\r\n[System]\r\nUser=Own\r\n");
  WriteBytes(other, "[System]\r\nUser=Remote\r\nScaling=90\r\n");
  const std::string ownBefore = ReadBytes(OwnIni());
  const std::string otherBefore = ReadBytes(other);
  const auto otherTime = fs::last_write_time(other);
  InitGlobals();
  EXPECT_FALSE(UpdateIni);
  EXPECT_EQ(SystemRec.User, "Remote");
  EXPECT_EQ(SystemRec.Scaling, 90);
  SystemRec.Scaling = 50;
  SaveSettings();
  EXPECT_EQ(ReadBytes(OwnIni()), ownBefore);
  EXPECT_EQ(ReadBytes(other), otherBefore);
  EXPECT_EQ(fs::last_write_time(other), otherTime);
}

TEST_F(SettingsTest, RedirectedFileReceivesTheWriteBack) {
  WriteBytes(OwnIni(), "[FOREIGN]\r\nINIFILE=..\\Shared.ini\r\n");
  WriteBytes(root_ / "Q" / "Shared.ini", "[System]\r\nUser=Remote\r\n");
  const std::string ownBefore = ReadBytes(OwnIni());
  InitGlobals();
  EXPECT_TRUE(UpdateIni);
  EXPECT_EQ(SystemRec.User, "Remote");
  SystemRec.AktMasch = "Anlage 1";
  SaveSettings();
  EXPECT_EQ(ReadBytes(OwnIni()), ownBefore);
  const std::string shared = ReadBytes(root_ / "Q" / "Shared.ini");
  EXPECT_NE(shared.find("[NC-MODUL]\r\nMASCHINE=Anlage 1\r\n"), std::string::npos) << shared;
}

TEST_F(SettingsTest, ShutDownKeepsUnrelatedContentAndWritesChangedValues) {
  WriteBytes(OwnIni(), "; own comment\r\n[System]\r\nLanguage=Deutsch\r\nScaling=70\r\n\r\n"
                       "[MACHINES]\r\nA=1\r\n");
  InitGlobals();
  SystemRec.Scaling = 85;
  SystemRec.User = "Meister";
  MainLengUnit().SetUnitId(1);
  Margins[1].Top = 12.3456L;
  SaveSettings();
  const std::string text = ReadBytes(OwnIni());
  EXPECT_EQ(text.rfind("; own comment\r\n[System]\r\nLanguage=Deutsch\r\nScaling=85\r\n", 0), 0u)
      << text;
  EXPECT_NE(text.find("User=Meister\r\n"), std::string::npos);
  EXPECT_NE(text.find("UnitId=1\r\n"), std::string::npos);
  EXPECT_NE(text.find("[MACHINES]\r\nA=1\r\n"), std::string::npos);
  EXPECT_NE(text.find("[Margin2]\r\nLeft=0\r\nRight=0\r\nTop=12.346\r\n"), std::string::npos);
}

TEST_F(SettingsTest, ShutDownKeepsTheBlankLinesWhereTheyWere) {
  WriteBytes(OwnIni(), "[System]\r\nLanguage=Deutsch\r\nScaling=70\r\n\r\n\r\n"
                       "[Margin1]\r\nLeft=1\r\n\r\n[MACHINES]\r\nA=1\r\n");
  InitGlobals();
  SaveSettings();
  // New keys go at the end of their section, after its empty lines.
  EXPECT_EQ(ReadBytes(OwnIni()),
            "[System]\r\nLanguage=Deutsch\r\nScaling=70\r\n\r\n\r\n"
            "Capture=5\r\nFilter=1\r\nUser=Kelmora\r\nFullScreen=0\r\nDispPlaceNr=0\r\n"
            "MaxUndoCount=100\r\nUnitId=0\r\n\r\n"
            "[Margin1]\r\nLeft=1\r\n\r\nRight=0\r\nTop=0\r\nBottom=0\r\n\r\n"
            "[MACHINES]\r\nA=1\r\n\r\n"
            "[NC-MODUL]\r\nMASCHINE=\r\n\r\n"
            "[Margin2]\r\nLeft=0\r\nRight=0\r\nTop=0\r\nBottom=0\r\n\r\n");
}

TEST_F(SettingsTest, WriteFailureAtShutDownGoesToTheLog) {
  // The redirected file's folder does not exist, so it cannot be written.
  const fs::path other = root_ / "missing" / "S.INI";
  WriteBytes(OwnIni(), "[FOREIGN]\r\nINIFILE=" + other.string() + "\r\n");
  InitGlobals();
  EXPECT_NO_THROW(SaveSettings());
  EXPECT_FALSE(Ini);
  const std::string log = ReadBytes(prog_ / "EXCEPT.TXT");
  EXPECT_NE(log.find("/"), std::string::npos) << log;
  EXPECT_FALSE(log.empty());
}

TEST_F(SettingsTest, ReloadSeesWhatTheProgramWroteMeanwhile) {
  InitGlobals();
  Ini->WriteString("System", "User", "Zweiter");
  Ini->WriteString("DXFColorMap", "1", "clLime");
  ReloadIni();
  EXPECT_EQ(SystemRec.User, "Zweiter");
  ASSERT_EQ(DxfColorMap->Count(), 1);
  EXPECT_EQ((*DxfColorMap)[0], "1=clLime");
  ASSERT_TRUE(UserIni);
  EXPECT_NE(UserIni->FileName.find("Zweiter.PAL"), std::string::npos);
}

TEST_F(SettingsTest, PanelDefaultsStoreInOrderAndReadBack) {
  EXPECT_THROW(GlobalStorePanel(), Exception);  // no settings file open yet
  InitGlobals();
  PanelRec.DX = 1000;
  PanelRec.Safe[5] = 4.25;
  PanelRec.Fields = "ABCDEFGHIJ";
  PanelRec.UseFinZ = false;
  PanelRec.GutSeite = 3;
  GlobalStorePanel();
  const std::string text = ReadBytes(OwnIni());
  EXPECT_EQ(text,
            "[Panel]\r\nDX=1000\r\nDY=400\r\nDZ=19\r\nOfsX=0\r\nOfsY=0\r\nOfsZ=0\r\nDefOfsZ=0\r\n"
            "FinX=0\r\nFinY=0\r\nFinZ=0\r\nUseFinX=1\r\nUseFinY=1\r\nUseFinZ=0\r\n"
            "UseStandardZOffset=1\r\nSafe0=10\r\nSafe1=10\r\nSafe2=10\r\nSafe3=10\r\nSafe4=10\r\n"
            "Safe5=4.25\r\nFields=ABCDEFGH\r\nDefEdge=1\r\n\r\n");
  EXPECT_EQ(Ini->UpdateCount(), 0);
  PanelRec = TPanelRec();
  PanelRec.GutSeite = 3;
  GlobalLoadPanel();
  EXPECT_EQ(PanelRec.DX, 1000);
  EXPECT_EQ(PanelRec.Safe[5], 4.25);
  EXPECT_FALSE(PanelRec.UseFinZ);
  EXPECT_EQ(PanelRec.GutSeite, 3);  // not part of the stored defaults
}

TEST_F(SettingsTest, LanguageTextsFollowTheChosenLanguage) {
  WriteBytes(OwnIni(), "[System]\nHelpDir=Help\n");
  WriteBytes(prog_ / "DEUTSCH.TXT",
             "[Strings]\nleft=links\nright=rechts\nKELMORA.HLP=KELMORA.HLP\nMa\xDF=Gr\xF6\xDF" "e\n");
  WriteBytes(prog_ / "English.txt", "[Strings]\nright=right side\n");
  InitGlobals();
  EXPECT_EQ(TextLookup("left"), "links");
  EXPECT_EQ(TextLookup("Ma\xDF"), "Gr\xF6\xDF" "e");  // Windows-1252 bytes pass through
  EXPECT_EQ(TextLookup("no such key"), "no such key");
  EXPECT_EQ(ResolvePath(ApplicationHelpFile), (root_ / "Q" / "Help" / "KELMORA.HLP").string());

  std::string name = "unchanged";
  EdgeNames(0, 2, name);
  EXPECT_EQ(name, "rechts");
  EdgeNames(1, 0, name);
  EXPECT_EQ(name, "bottom");  // missing from the file: the key
  name = "unchanged";
  EdgeNames(2, 0, name);
  EXPECT_EQ(name, "unchanged");
  EdgeNames(0, 3, name);
  EdgeNames(-1, 1, name);
  EXPECT_EQ(name, "unchanged");

  ChangeLanguage("English");
  EXPECT_EQ(SystemRec.Language, "English");
  EXPECT_EQ(TextLookup("right"), "right side");
  EXPECT_EQ(TextLookup("left"), "left");
  // The help key is missing: the key itself names the help file.
  EXPECT_EQ(ResolvePath(ApplicationHelpFile), (root_ / "Q" / "Help" / "KELMORA.HLP").string());

  ChangeLanguage("Klingonisch");  // no such file: every text is its key
  EXPECT_EQ(TextLookup("right"), "right");
}

TEST_F(SettingsTest, ExtraProgramWideValuesHaveTheirStartValues) {
  EXPECT_FALSE(SwapX);
  EXPECT_FALSE(SwapY);
  EXPECT_EQ(AktPosEdgeX, 0);
  EXPECT_EQ(AktPosEdgeY, 0);
  EXPECT_EQ(AktPosEdgeZ, 0);
  EXPECT_FALSE(AllFacesView);
  EXPECT_EQ(TraversenName, "");
  EXPECT_EQ(VersionText, "");
  EXPECT_EQ(MaxUserBtn, 10);
  EXPECT_EQ(DefPanelPos.x, 0);
  EXPECT_FALSE(SystemRec.Transparent);
  EXPECT_FALSE(SystemRec.ShowPriority);
}

TEST_F(SettingsTest, DefaultInstallationStartsAndShutsDownUnchanged) {
  const fs::path data = DemoDataDir();
  fs::copy_file(data / "KELMORA.INI", OwnIni());
  fs::copy_file(data / "DEUTSCH.TXT", prog_ / "DEUTSCH.TXT");
  const std::string before = ReadBytes(OwnIni());
  InitGeometry();
  EXPECT_EQ(SystemRec.Language, "Deutsch");
  EXPECT_EQ(TextLookup("left"), "links");
  EXPECT_EQ(TextLookup("max_X"), "X-Maximum \xFC" "berschritten");  // Windows-1252
  EXPECT_EQ(SystemRec.User, "Kelmora");
  EXPECT_EQ(ColorRec.FraesLinie, 8388608);
  EXPECT_EQ(PanelRec.DX, 600);
  EXPECT_EQ(DxfColorMap->Count(), 10);
  DoneGeometry();
  EXPECT_EQ(ReadBytes(OwnIni()), before);
}

TEST(LanguageFiles, EveryLanguageHasTheSameKeys) {
  const fs::path data = DemoDataDir();
  TMemIniFile de((data / "DEUTSCH.TXT").string());
  TMemIniFile en((data / "ENGLISH.TXT").string());
  TStringList deKeys, enKeys;
  de.ReadSection("Strings", deKeys);
  en.ReadSection("Strings", enKeys);
  ASSERT_GT(deKeys.Count(), 20);
  for (const std::string& key : deKeys) {
    if (key.empty()) continue;
    EXPECT_TRUE(en.ValueExists("Strings", key)) << key;
    EXPECT_NE(de.ReadString("Strings", key, ""), "") << key;
  }
  for (const std::string& key : enKeys) {
    if (!key.empty()) {
      EXPECT_TRUE(de.ValueExists("Strings", key)) << key;
    }
  }
}

// ---------------------------------------------------------------------------
// Value shapes of the settings reader

class MyIniFileTest : public SettingsTest {
protected:
  void SetUp() override {
    SettingsTest::SetUp();
    ini_ = std::make_unique<TMyIniFile>((prog_ / "shapes.ini").string());
  }
  void TearDown() override {
    ini_.reset();
    SettingsTest::TearDown();
  }
  std::unique_ptr<TMyIniFile> ini_;
};

TEST_F(MyIniFileTest, SetsAndLists) {
  TIntSet bits(8, false);
  bits[7] = bits[1] = bits[5] = true;
  ini_->WriteSet("S", "Set", &bits);
  EXPECT_EQ(ini_->ReadString("S", "Set", "?"), "1;5;7;");
  ini_->WriteSet("S", "None", nullptr);
  EXPECT_EQ(ini_->ReadString("S", "None", "?"), "");

  struct Case {
    const char* value;
    std::vector<int> members;
  };
  const Case cases[] = {
      {"1;;5;7", {1, 5, 7}},
      {"; 3 ;x;$A;2.5;", {3, 10}},
      {"-1;70000;4", {4}},  // out of the range of a set
      {"", {}},
  };
  for (const Case& c : cases) {
    ini_->WriteString("S", "R", c.value);
    TIntSet got;
    ini_->ReadSet("S", "R", &got);
    std::vector<int> members;
    for (std::size_t i = 0; i < got.size(); ++i)
      if (got[i]) members.push_back(static_cast<int>(i));
    EXPECT_EQ(members, c.members) << c.value;
  }
  // Members already set stay set; nil is ignored.
  TIntSet keep(3, false);
  keep[0] = true;
  ini_->WriteString("S", "R", "2");
  ini_->ReadSet("S", "R", &keep);
  EXPECT_TRUE(keep[0] && keep[2]);
  ini_->ReadSet("S", "R", nullptr);
  // Only the first 255 characters count.
  std::string longText(254, ';');
  longText += "12;13";
  ini_->WriteString("S", "Long", longText);
  TIntSet cut;
  ini_->ReadSet("S", "Long", &cut);
  ASSERT_EQ(cut.size(), 2u);
  EXPECT_TRUE(cut[1]);

  std::vector<Integer> list{4, -2, 4};
  ini_->WriteList("S", "L", &list);
  EXPECT_EQ(ini_->ReadString("S", "L", ""), "4;-2;4;");
  ini_->WriteString("S", "L2", "8;x;;9");  // no closing ";"
  std::vector<Integer> read{1};
  ini_->ReadList("S", "L2", &read);
  EXPECT_EQ(read, (std::vector<Integer>{1, 8, 9}));
  ini_->ReadList("S", "L2", nullptr);
}

TEST_F(MyIniFileTest, PointsCfgListsPathsAndNumberedLists) {
  ini_->WritePoint("P", "Ofs", TVektor{1.5L, -2, 1.23456L});
  EXPECT_EQ(ini_->ReadString("P", "OfsZ", ""), "1.235");
  const TVektor p = ini_->ReadPoint("P", "Ofs", TVektor{9, 9, 9});
  EXPECT_EQ(p.x, 1.5L);
  EXPECT_EQ(p.y, -2);
  const TVektor d = ini_->ReadPoint("P", "None", TVektor{7, 8, 9});
  EXPECT_EQ(d.z, 9);

  ini_->WriteInteger("C", "CfgCount", 2);
  TStringList cfgs;
  cfgs.Add("stale");
  std::string config = "old";
  ini_->LoadCfgList("C", cfgs, config);
  ASSERT_EQ(cfgs.Count(), 2);
  EXPECT_EQ(cfgs[0], "0");
  EXPECT_EQ(cfgs[1], "1");
  EXPECT_EQ(config, "");
  cfgs.Clear();
  cfgs.Add("A.BSL");
  ini_->SaveCfgList("C", "A.BSL", cfgs);
  ini_->LoadCfgList("C", cfgs, config);
  ASSERT_EQ(cfgs.Count(), 1);
  EXPECT_EQ(cfgs[0], "A.BSL");
  EXPECT_EQ(config, "A.BSL");
  EXPECT_EQ(ini_->ReadString("CCfg", "Cfg0", ""), "A.BSL");

  EXPECT_EQ(ini_->ReadPath("D", "Missing", "", "C:\\Base"), "");
  ini_->WriteString("D", "Dir", "Sub");
  EXPECT_EQ(ini_->ReadPath("D", "Dir", "", "C:\\Base"), "C:\\Base\\Sub");
  EXPECT_EQ(ini_->ReadPath("D", "Dir", "", ""), "Sub");
  ini_->WritePath("D", "Out", "C:\\BASE\\Cfg\\a.ini", "c:\\base");
  EXPECT_EQ(ini_->ReadString("D", "Out", ""), "Cfg\\a.ini");
  ini_->WritePath("D", "Out", "D:\\Other\\a.ini", "c:\\base");
  EXPECT_EQ(ini_->ReadString("D", "Out", ""), "D:\\Other\\a.ini");

  TStringList lines;
  lines.Add("first");
  lines.Add("x=y");
  IniWriteStrings(*ini_, "Lines", lines);
  EXPECT_EQ(ini_->ReadString("Lines", "Count", ""), "2");
  EXPECT_EQ(ini_->ReadString("Lines", "2", ""), "x=y");
  TStringList back;
  back.Add("stale");
  IniReadStrings(*ini_, "Lines", back);
  ASSERT_EQ(back.Count(), 2);
  EXPECT_EQ(back[0], "first");
  EXPECT_EQ(back[1], "x=y");
}

TEST_F(MyIniFileTest, SaveAsCopiesTheFileOnDisk) {
  const fs::path own = prog_ / "shapes.ini";
  // Not on disk yet: saving under its own name (any spelling) creates it.
  EXPECT_TRUE(ini_->SaveAs((prog_ / "." / "Shapes.INI").string()));
  EXPECT_TRUE(fs::exists(own));
  ini_->WriteString("A", "K", "1");
  ini_->BeginUpdate();
  ini_->WriteString("A", "Held", "2");
  // Onto its own file (also under another spelling): only the write.
  EXPECT_TRUE(ini_->SaveAs((prog_ / "SHAPES.INI").string()));
  EXPECT_NE(ReadBytes(own).find("Held=2"), std::string::npos);
  ini_->WriteString("A", "Later", "3");
  // Another file: a copy of what is on disk, without the held-back change.
  const fs::path copy = prog_ / "copy.ini";
  WriteBytes(copy, "old content");
  EXPECT_TRUE(ini_->SaveAs(copy.string()));
  EXPECT_EQ(ReadBytes(copy), ReadBytes(own));
  EXPECT_EQ(ReadBytes(copy).find("Later"), std::string::npos);
  EXPECT_EQ(fs::last_write_time(copy), fs::last_write_time(own));
  ini_->EndUpdate();
  EXPECT_EQ(ini_->ReadString("A", "Later", ""), "3");  // still open on its own file
  // A target that cannot be written.
  EXPECT_FALSE(ini_->SaveAs((root_ / "no" / "such" / "x.ini").string()));
}

// Onto another file the copy is written as every save writes a file:
// through a link, which stays, keeping the file's mode; a read-only file
// answers false and stays as it was.
TEST_F(MyIniFileTest, SaveAsWritesThroughALinkAndNotOverAReadOnlyFile) {
  ini_->WriteString("A", "K", "1");
  const fs::path real = root_ / "real.ini";
  WriteBytes(real, "old");
  fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  const fs::path link = prog_ / "link.ini";
  fs::create_symlink(real, link);
  EXPECT_TRUE(ini_->SaveAs(link.string()));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadBytes(real), ReadBytes(prog_ / "shapes.ini"));
  EXPECT_EQ(fs::status(real).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  const fs::path readOnly = prog_ / "ro.ini";
  WriteBytes(readOnly, "old");
  fs::permissions(readOnly, fs::perms::owner_read);
  EXPECT_FALSE(ini_->SaveAs(readOnly.string()));
  EXPECT_EQ(ReadBytes(readOnly), "old");
}

TEST_F(MyIniFileTest, GetStringReadsTheStringsSection) {
  ini_->WriteString("Strings", "k", "Text");
  EXPECT_EQ(ini_->GetString("k"), "Text");
  EXPECT_EQ(ini_->GetString("other"), "other");
}

}  // namespace
}  // namespace kl
