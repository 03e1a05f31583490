#include "machine/Maschine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>

#include "geometry/Global.h"
#include "machine/Cfgtypes.h"
#include "machine/Ncglobal.h"
#include "platform/Paths.h"
#include "platform/SysUtils.h"
#include "tests/support/MachineFolders.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestWriter.h"

namespace kl {
namespace {

namespace fs = std::filesystem;

// The program settings of the tests: the demo machine written by the test
// writer, a second machine whose definition file is missing, and a third
// section that is no machine of the list.
const char* const SettingsText =
    "[NC-MODUL]\r\n"
    "MASCHINE=DEMO840D\r\n"
    "[MACHINES]\r\n"
    "COUNT=2\r\n"
    "M1=DEMO840D\r\n"
    "M2=BROKEN\r\n"
    "M3=OTHER\r\n"
    "[DEMO840D]\r\n"
    "POSTPROCESSOR=99\r\n"
    "Kennung=DEMO840D\r\n"
    "CFGNAME=DEMO840D\r\n"
    "NC-PATH=NC\r\n"
    "EXT=mpf\r\n"
    "TOOLS=DEMO840D.WKZ\r\n"
    "CONFIG=DEMO840D.BSL\r\n"
    "INI=DEMOMACH\r\n"
    "[BROKEN]\r\n"
    "POSTPROCESSOR=99\r\n"
    "Kennung=MISSING\r\n"
    "[UNKNOWN]\r\n"
    "POSTPROCESSOR=12345\r\n"
    "Kennung=DEMO840D\r\n";

// The machine's own settings file.
const char* const MachineIniText =
    "[Global]\r\n"
    "SafeZ=300\r\n"
    "MinDistZ=20\r\n"
    "ToolIdMode=1\r\n"
    "OptimParam=500\r\n"
    "DrillChangeTime=1.5\r\n"
    "HeadChangeTime=4\r\n"
    "ToolChangeTime=8\r\n"
    "[NC-MODUL]\r\n"
    "MaxToolsPerStep=2\r\n"
    "[Priority]\r\n"
    "VB=7\r\n";

class MachineTest : public ::testing::Test {
protected:
  void SetUp() override {
    root_ = MakeTempDir("machine");
    SetExePath(root_.string() + "/");
    conf_ = root_ / "conf";
    fs::create_directories(conf_);
    CopyDemoMachine(conf_);
    WriteBytes(conf_ / "DEMOMACH.INI", MachineIniText);
    WriteBytes(root_ / "KELMORA.INI", SettingsText);

    folders_.PointAt(root_, conf_);
    SystemRec = TSystemRec();
    SwapX = SwapY = false;
    TraversenName.clear();
    Ini = std::make_unique<TMyIniFile>((root_ / "KELMORA.INI").string());
    SystemRec.AktMasch = Ini->ReadString("NC-MODUL", "MASCHINE", "");

    InitMaschine();
    TTestWriter::Register();
  }

  void TearDown() override {
    DoneMaschine();
    MachineEditHook = nullptr;
    Ini.reset();
    folders_.Restore();
    SystemRec = TSystemRec();
    TraversenName.clear();
    SetExePath("");
    fs::remove_all(root_);
  }

  TTestWriter* Demo() {
    SelectMachine("DEMO840D");
    auto* m = dynamic_cast<TTestWriter*>(CurrentMachine());
    EXPECT_NE(m, nullptr);
    return m;
  }

  // A panel of 600 x 400 x 19 at (10, 20) laid against Edge.
  static TWorkPieceData Panel(Integer Edge) {
    TWorkPieceData w;
    w.Dim = TVektor{600, 400, 19};
    w.Ofs = TVektor{10, 20, 0};
    w.Fin = TVektor{0, 0, 0};
    w.Anschlag = Edge;
    w.Felder = "0";
    return w;
  }

  fs::path root_, conf_;
  TMachineFolders folders_;
};

void ExpectVektor(const TVektor& V, Extended X, Extended Y, Extended Z) {
  EXPECT_NEAR(static_cast<double>(V.x), static_cast<double>(X), 1e-9);
  EXPECT_NEAR(static_cast<double>(V.y), static_cast<double>(Y), 1e-9);
  EXPECT_NEAR(static_cast<double>(V.z), static_cast<double>(Z), 1e-9);
}

// ------------------------------------------------------------ machine list

TEST_F(MachineTest, MachineListCreatesTheCurrentMachineTellsHandlersAndWritesConfigBack) {
  std::vector<TMachine*> told;
  AddMachineChangeHandler([&](TMachine* M) { told.push_back(M); });

  ReadMachineList();

  // COUNT 2 lists exactly M1 and M2.
  ASSERT_EQ(MachineList().Count(), 2);
  EXPECT_EQ(MachineList()[0], "DEMO840D");
  EXPECT_EQ(MachineList()[1], "BROKEN");

  auto* m = dynamic_cast<TTestWriter*>(CurrentMachine());
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0], m);

  // The class was constructed, then initialised through its own overrides.
  ASSERT_GE(m->Calls.size(), 4u);
  EXPECT_EQ(m->Calls[0].rfind("Create(DEMO840D,DEMO840D,DEMO840D,", 0), 0u) << m->Calls[0];
  EXPECT_EQ(m->Calls[1], "ReadSettings()");
  EXPECT_EQ(m->Calls[2], "ReadPriorities()");
  EXPECT_EQ(m->CallsOf("LoadConfig").at(0), "LoadConfig(DEMO840D.BSL,1)");

  EXPECT_EQ(m->Section(), "DEMO840D");
  EXPECT_EQ(m->Kennung(), "DEMO840D");
  EXPECT_EQ(m->Ext(), "MPF");
  EXPECT_EQ(m->ConfigName(), "DEMO840D.BSL");
  EXPECT_EQ(m->ConfigTitle(), "");  // the CFGNAME prefix is cut
  EXPECT_EQ(SystemRec.AktMasch, "DEMO840D");
  EXPECT_EQ(SystemRec.AktMAS, "DEMO840D");
  EXPECT_EQ(SystemRec.AktConfig, "DEMO840D.BSL");
  EXPECT_EQ(TraversenName, "Traversen.ini");
  EXPECT_FALSE(SwapX);
  EXPECT_FALSE(SwapY);
  // The tool places of the configuration are loaded: place 11 holds the
  // D20 cutter with identifier 11.
  EXPECT_EQ(m->ToolIdOfPlace(11), 11);

  // A new configuration is written back into the machine section.
  m->LoadConfig("DEMO840D_B", false);
  EXPECT_EQ(m->ConfigTitle(), "_B");
  EXPECT_NE(ReadBytes(root_ / "KELMORA.INI").find("CONFIG=DEMO840D_B\r\n"), std::string::npos);
  EXPECT_EQ(m->GetPlaceFileName(), "DEMO840D_B.BSL");
}

TEST_F(MachineTest, CountZeroListsEveryKeyName) {
  Ini->WriteInteger("MACHINES", "COUNT", 0);
  ReadMachineList();
  EXPECT_EQ(MachineList().CommaText(), "COUNT,M1,M2,M3");
}

TEST_F(MachineTest, AHugeCountListsNoMoreThanTheSectionHolds) {
  Ini->WriteInteger("MACHINES", "COUNT", 2000000000);
  ReadMachineList();
  EXPECT_LE(MachineList().Count(), 4);
  EXPECT_EQ(MachineList()[2], "OTHER");
}

TEST_F(MachineTest, SameNameInOtherCaseChangesNothingEmptyNameTellsNone) {
  TMachine* first = Demo();
  Integer calls = 0;
  TMachine* last = first;
  AddMachineChangeHandler([&](TMachine* M) {
    ++calls;
    last = M;
  });
  StoredMachine = "OTHER";  // as a restored settings file may name
  SelectMachine("demo840d");
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(CurrentMachine(), first);
  EXPECT_EQ(StoredMachine, "DEMO840D");

  SelectMachine("");
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(last, nullptr);
  EXPECT_EQ(CurrentMachine(), nullptr);
  EXPECT_EQ(SystemRec.AktMasch, "");
  EXPECT_EQ(StoredMachine, "");
}

TEST_F(MachineTest, UnregisteredNumberOrMissingSectionGivesNoMachine) {
  for (const char* name : {"UNKNOWN", "NOSUCHSECTION"}) {
    Demo();
    TMachine* told = CurrentMachine();
    const TMachineChangeHandle h = AddMachineChangeHandler([&](TMachine* M) { told = M; });
    SelectMachine(name);
    EXPECT_EQ(CurrentMachine(), nullptr) << name;
    EXPECT_EQ(told, nullptr) << name;
    EXPECT_EQ(StoredMachine, "DEMO840D") << name;
    RemoveMachineChangeHandler(h);
  }
}

TEST_F(MachineTest, AFailedSelectionKeepsThePreviousMachineAndTellsHandlers) {
  TMachine* demo = Demo();
  std::vector<TMachine*> told;
  AddMachineChangeHandler([&](TMachine* M) { told.push_back(M); });

  EXPECT_THROW(SelectMachine("BROKEN"), EMachineFileError);
  EXPECT_EQ(CurrentMachine(), demo);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0], demo);
  EXPECT_EQ(SystemRec.AktMasch, "DEMO840D");
  EXPECT_EQ(SystemRec.AktConfig, "DEMO840D.BSL");
  EXPECT_EQ(StoredMachine, "DEMO840D");

  // Without a previous machine none stays current.
  SelectMachine("");
  told.clear();
  EXPECT_THROW(SelectMachine("BROKEN"), EMachineFileError);
  EXPECT_EQ(CurrentMachine(), nullptr);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0], nullptr);
}

TEST_F(MachineTest, HandlersAreRemovedByTheirOwnHandle) {
  Integer a = 0, b = 0;
  auto fa = [&](TMachine*) { ++a; };
  const TMachineChangeHandle h1 = AddMachineChangeHandler(fa);
  const TMachineChangeHandle h2 = AddMachineChangeHandler(fa);
  TMachineChangeHandle hb = 0;
  // A handler that removes itself while the handlers run.
  hb = AddMachineChangeHandler([&](TMachine*) {
    ++b;
    RemoveMachineChangeHandler(hb);
  });
  TMachine::NotifyChangeHandlers(nullptr);
  EXPECT_EQ(a, 2);
  EXPECT_EQ(b, 1);

  RemoveMachineChangeHandler(h1);
  TMachine::NotifyChangeHandlers(nullptr);
  EXPECT_EQ(a, 3);
  EXPECT_EQ(b, 1);
  RemoveMachineChangeHandler(h2);
  TMachine::NotifyChangeHandlers(nullptr);
  EXPECT_EQ(a, 3);
}

TEST_F(MachineTest, EditHookAndReloadTellTheHandlers) {
  TMachine* m = Demo();
  TMachine* edited = nullptr;
  CallMachineCallback(m);  // no hook: nothing
  MachineEditHook = [&](TMachine* M) { edited = M; };
  CallMachineCallback(m);
  EXPECT_EQ(edited, m);

  Integer calls = 0;
  AddMachineChangeHandler([&](TMachine* M) {
    EXPECT_EQ(M, m);
    ++calls;
  });
  m->Reload();
  EXPECT_EQ(calls, 1);
}

TEST_F(MachineTest, BusyFlagIsClearedWhenAGenerationFails) {
  TMachine* m = Demo();
  try {
    TMachineBusy busy(m);
    EXPECT_TRUE(m->Busy());
    throw std::runtime_error("generation failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(m->Busy());
}

// ------------------------------------------------------------ settings

TEST_F(MachineTest, SettingsAndPrioritiesFromTheMachinesOwnFile) {
  TMachine* m = Demo();
  EXPECT_EQ(m->SettingsFile()->FileName.find("DEMOMACH"), m->SettingsFile()->FileName.size() - 12);
  EXPECT_EQ(m->SafeZ(), 250);  // 300, lowered to the Z of MaxP
  EXPECT_EQ(m->MinDistZ(), 20);
  EXPECT_EQ(m->ToolIdMode(), 1);
  EXPECT_EQ(m->OptimParam(), 500);
  EXPECT_EQ(m->MaxToolsPerStep(), 2);
  EXPECT_EQ(m->DrillChangeTime(nullptr, nullptr), 1.5);
  EXPECT_EQ(m->HeadChangeTime(nullptr, nullptr), 4);
  EXPECT_EQ(m->ToolChangeTime(nullptr, nullptr), 8);
  // The file has no RapidSpeed: the rapid rate is 0 and times are distances.
  EXPECT_EQ(m->RapidSpeed(), 0);
  EXPECT_EQ(m->RapidTime(123), 123);

  const Integer expected[10] = {0, 1, 7, 3, 4, 5, 6, 7, 8, 9};
  for (Integer i = 0; i < 10; ++i) EXPECT_EQ(m->Priority(i), expected[i]) << i;
  EXPECT_THROW(m->Priority(10), ERangeError);
  EXPECT_THROW(m->Priority(-1), ERangeError);
}

// ------------------------------------------------------------ output

TEST_F(MachineTest, ProgramFileGetsTheNcFolderTheExtensionAndCrLfLines) {
  TMachine* m = Demo();
  m->SetWorkpieceText("Platte 1");
  m->OpenOutput("C:\\Daten\\Platte1.ldf");
  EXPECT_TRUE(m->OutputOpen());
  EXPECT_TRUE(m->IsUndefined(m->DrillFeed()));
  const std::string expected = root_.string() + "/NC/Platte1.MPF";
  EXPECT_EQ(m->OutputFileName(), expected);

  m->BeginProgram("Platte1");
  EXPECT_EQ(m->Face(), 0);
  EXPECT_EQ(m->ActivePlace(), -1);
  EXPECT_EQ(m->ProgramName(), "Platte1");
  m->AddLine("%_N_PLATTE1_MPF");
  m->AddLine("M30");
  m->WriteCupPosition(TVektor{12.34L, 999999.9L, 0});
  m->EndProgram();
  EXPECT_FALSE(m->OutputOpen());
  m->SaveOutput();

  EXPECT_EQ(ReadBytes(root_ / "NC" / "Platte1.MPF"), "%_N_PLATTE1_MPF\r\nM30\r\n");
  ASSERT_EQ(m->CupLines().Count(), 1);
  EXPECT_EQ(m->CupLines()[0], "12.3 ");

  // A second program replaces the first; an open one is ended first.
  auto* w = dynamic_cast<TTestWriter*>(m);
  m->OpenOutput("Platte1");
  w->ClearCalls();
  m->OpenOutput("Platte2.xyz");
  EXPECT_EQ(w->Calls.at(1), "EndProgram()");
  EXPECT_EQ(m->ProgramLines().Count(), 0);
  EXPECT_EQ(ExtractFileName(m->OutputFileName()), "Platte2.MPF");
}

TEST_F(MachineTest, TheProgramFolderAndTheDefinitionNameKeepTheirCase) {
  // Names on disk are case-sensitive: the program goes where the settings
  // say, and the extension the machine adds is its EXT.
  struct {
    const char* NcPath;
    const char* Kennung;
    const char* Given;
    const char* File;  // below root_
  } const Cases[] = {
      {"NC", "DEMO840D", "C:\\Daten\\Platte1.ldf", "NC/Platte1.MPF"},
      {"nc-ausgabe", "demo840d", "Platte1", "nc-ausgabe/Platte1.MPF"},
      {"Programme/Ausgabe", "Demo840D", "tuer.mpf", "Programme/Ausgabe/tuer.mpf"},
  };
  for (const auto& C : Cases) {
    Ini->WriteString("DEMO840D", "NC-PATH", C.NcPath);
    Ini->WriteString("DEMO840D", "Kennung", C.Kennung);
    SelectMachine("");  // the next selection builds the machine anew
    TMachine* m = Demo();
    EXPECT_EQ(m->Kennung(), C.Kennung);
    EXPECT_EQ(m->NcPath(), root_.string() + "/" + C.NcPath);
    // The definition file is still found whatever case names it.
    EXPECT_EQ(m->ToolIdOfPlace(11), 11) << C.Kennung;
    m->OpenOutput(C.Given);
    m->AddLine("M30");
    m->EndProgram();
    m->SaveOutput();
    EXPECT_EQ(m->OutputFileName(), root_.string() + "/" + C.File);
    EXPECT_TRUE(fs::exists(root_ / C.File)) << C.File;
  }
}

TEST_F(MachineTest, NumberTextAndCupLines) {
  TMachine* m = Demo();
  EXPECT_EQ(m->FormatNumber(999999.9L), "");
  EXPECT_EQ(m->FormatNumber(-999999.9L), "");
  EXPECT_EQ(m->FormatNumber(12.345L), "12.3");
  EXPECT_EQ(m->FormatNumber(-7), "-7.0");
  EXPECT_EQ(m->FormatInt(-1), "");
  EXPECT_EQ(m->FormatInt(42), "42");
  EXPECT_TRUE(m->IsUndefined(-999999.8995L));
  EXPECT_FALSE(m->IsUndefined(999999.8L));
  EXPECT_EQ(FormatCupPositionLine(1, 2, 3.5L, 4, true), "1.2=3.50 4.00*");
  EXPECT_EQ(FormatCupPositionLine(1, 2, 3.5L, 4, false), "1.2=3.50 4.00");
}

// Integers that program words take from reals, and the console's cup
// lines, end where the number texts end: below 10^12 in magnitude.
TEST_F(MachineTest, IntegersAndCupLinesFromRealsEndBelowTenToTheTwelfth) {
  const Extended largest = 999999999999.999;
  EXPECT_EQ(TMachine::ProgramInteger(999999999999.25L), 999999999999);
  EXPECT_EQ(TMachine::ProgramInteger(-999999999999.0L), -999999999999);
  EXPECT_EQ(TMachine::ProgramInteger(2.5L), 2);  // halves to even, as Round
  EXPECT_EQ(FormatCupPositionLine(1, 2, largest, -largest, false), "1.2=1000000000000.00 -1000000000000.00");
  for (const Extended v : {1e12L, -1e12L, 1e19L, 1e308L, std::numeric_limits<Extended>::quiet_NaN()}) {
    SCOPED_TRACE(static_cast<double>(v));
    EXPECT_THROW(TMachine::ProgramInteger(v), ENcNumberError);
    EXPECT_THROW(FormatCupPositionLine(1, 2, v, 0, false), ENcNumberError);
    EXPECT_THROW(FormatCupPositionLine(1, 2, 0, v, true), ENcNumberError);
  }
}

TEST_F(MachineTest, EndOfObjectAndCompoundCallTheWriteOperations) {
  auto* m = Demo();
  m->ClearCalls();
  m->WriteEndOfObject(true, 0, 1, 2, 3);
  m->WriteEndOfObject(false, 1, 1, 2, 3);
  TPlaceSet set;
  set.set(11);
  m->WriteCompound(TVektor{1, 2, -5}, TVektor{10, 20, -6}, 45, 0.5L, 3, 4, 11, 1, 2, set);
  const std::vector<std::string> expected = {
      "WriteEndOfObject(1,0,1,2,3)",
      "WriteRetract(2,0,1,2,3)",
      "WriteEndOfObject(0,1,1,2,3)",
      "WriteRetract(1,1,1,2,3)",
      "WriteCompound((1;2;-5),(10;20;-6),45,0.5,3,4,11,1,2,{11})",
      "WriteApproach(3,1,1,2,0,45,-5,0,11,{11})",
      "WriteLinearMove(-1,4,10,20,-6,999999.9)",
      "WriteRetract(2,0,10,20,0)",
  };
  EXPECT_EQ(m->Calls, expected);
}

// ------------------------------------------------------------ workpiece

TEST_F(MachineTest, WorkpieceEdgeFieldsAndMachineCoordinates) {
  TMachine* m = Demo();
  TWorkPieceData w = Panel(0);  // edge 0 selects edge 1
  w.Fin = TVektor{100, 200, 5};
  w.SetSafetyDist(0, 12);
  w.SetSafetyDist(3, 7);
  m->SetWorkPiece(&w);
  EXPECT_EQ(m->EdgeNr(), 1);
  EXPECT_EQ(m->Edge().Name, "A links");
  ExpectVektor(m->EndPosition(), 100, 200, 20);  // Z raised to MinDistZ
  EXPECT_EQ(m->Fields(), "A");
  ExpectVektor(m->ReferenceOffset(), 10, 20, 0);
  ExpectVektor(m->EdgeOffset(), 0, 0, 0);
  EXPECT_EQ(m->SafetyDist(0), 12);
  EXPECT_EQ(m->SafetyDist(3), 7);

  // Main spindle, D20 cutter of length 110, on face 0.
  m->SelectPlace(11, 0);
  ExpectVektor(m->ToolOffset(), 0, 0, 110);
  ExpectVektor(m->PlaceFrame(), 0, 0, -110);
  ExpectVektor(m->ToMachineCoords(TVektor{100, 50, 0}), 110, 70, 129);
  EXPECT_NEAR(static_cast<double>(m->ThroughDepth(0)), 19.3, 1e-12);
  EXPECT_NEAR(static_cast<double>(m->ThroughDepth(3)), 600.3, 1e-12);
  EXPECT_NEAR(static_cast<double>(m->ThroughDepth(7)), 0.3, 1e-12);

  // Edge 2 lies at the far side of field A: X measured back from 1550.
  m->SelectEdge(2);
  m->SetPanelOffset(TVektor{10, 20, 0});
  ExpectVektor(m->EdgeOffset(), 950, 0, 0);
  ExpectVektor(m->ReferenceOffset(), -10, 20, 0);
  ExpectVektor(m->ToMachineCoords(TVektor{100, 50, 0}), 1040, 70, 129);

  // Face 0 of the safety distance only grows until the workpiece is reset.
  TWorkPieceData w2 = Panel(1);
  w2.SetSafetyDist(0, 5);
  m->SetWorkPiece(&w2);
  EXPECT_EQ(m->SafetyDist(0), 12);
  EXPECT_EQ(m->SafetyDist(3), 0);
  m->ResetWorkpiece();
  EXPECT_EQ(m->SafetyDist(0), 0);
  EXPECT_EQ(m->EdgeNr(), 0);
  m->SetWorkPiece(&w2);
  EXPECT_EQ(m->SafetyDist(0), 5);
}

TEST_F(MachineTest, ADisabledEdgeGivesWayToTheFirstEnabledOne) {
  TMachine* m = Demo();
  TEdgeRec e = m->Definition()->GetEdge(1);
  e.Enabled = false;
  m->Definition()->SetEdge(1, e);
  TWorkPieceData w = Panel(1);
  m->SetWorkPiece(&w);
  EXPECT_EQ(m->EdgeNr(), 2);
  EXPECT_EQ(m->Edge().Name, "A rechts");

  // An edge number beyond the count clears the edge record.
  TWorkPieceData w2 = Panel(9);
  m->SetWorkPiece(&w2);
  EXPECT_EQ(m->Edge().Name, "");
  EXPECT_EQ(m->Fields(), "A");  // found from the panel's extent
}

TEST_F(MachineTest, FieldsFoundFromThePanelsExtent) {
  TMachine* m = Demo();
  TEdgeRec e = m->Definition()->GetEdge(1);
  e.Fields.clear();
  m->Definition()->SetEdge(1, e);
  TWorkPieceData w = Panel(1);
  m->SetWorkPiece(&w);
  // Field A reaches X 0..1550, field B 1650..3200, fields 3 and 4 have no name.
  const struct {
    Extended X;
    const char* Fields;
  } cases[] = {{10, "A"}, {1200, "AB"}, {2000, "B"}, {4000, ""}};
  for (const auto& c : cases) {
    m->SetPanelOffset(TVektor{c.X, 0, 0});
    EXPECT_EQ(m->Fields(), c.Fields) << static_cast<double>(c.X);
  }

  m->SetFieldsByNumber("1x2");
  EXPECT_EQ(m->Fields(), "AxB");
  m->SetFieldsByNumber("0");
  EXPECT_EQ(m->Fields(), "AxB");
  m->SetFieldsByNumber("34");
  EXPECT_EQ(m->Fields(), "34");
}

TEST_F(MachineTest, ReversedXAxisSetsTheAxisFlagAndMirrorsTheFieldSearch) {
  std::string mas = ReadBytes(conf_ / "DEMO840D.MAS");
  const std::string from = "EdgeX=1\r\nEdgeY=1\r\n";
  const auto at = mas.find(from);
  ASSERT_NE(at, std::string::npos);
  mas.replace(at, from.size(), "EdgeX=-1\r\nEdgeY=1\r\n");
  WriteBytes(conf_ / "DEMO840D.MAS", mas);

  TMachine* m = Demo();
  EXPECT_TRUE(SwapX);
  EXPECT_FALSE(SwapY);
  TEdgeRec e = m->Definition()->GetEdge(1);
  e.Fields.clear();
  m->Definition()->SetEdge(1, e);
  TWorkPieceData w = Panel(1);
  m->SetWorkPiece(&w);
  const struct {
    Extended X;
    const char* Fields;
  } cases[] = {{-610, "A"}, {-1800, "AB"}, {-3000, "B"}};
  for (const auto& c : cases) {
    m->SetPanelOffset(TVektor{c.X, 0, 0});
    EXPECT_EQ(m->Fields(), c.Fields) << static_cast<double>(c.X);
  }

  // The travel range is mirrored in X as well: -3300..300.
  m->SelectPlace(11, 0);
  m->SetPanelOffset(TVektor{-1000, 0, 0});
  Integer code = -1;
  Extended value = 0;
  TVektor c, d;
  EXPECT_TRUE(m->CheckRange(TVektor{0, 0, 0}, TVektor{600, 400, 0}, 0, 0, c, d, code, value));
  m->SetPanelOffset(TVektor{-3500, 0, 0});
  EXPECT_FALSE(m->CheckRange(TVektor{0, 0, 0}, TVektor{600, 400, 0}, 0, 0, c, d, code, value));
  EXPECT_EQ(code, 5);
}

// ------------------------------------------------------------ places

TEST_F(MachineTest, PlacesToolsAndTheirIds) {
  TMachine* m = Demo();
  // ToolIdMode 1: tools are named by their identifier.
  EXPECT_EQ(m->ToolIdOfPlace(0), 0);
  EXPECT_EQ(m->ToolIdOfPlace(5), 3);
  EXPECT_EQ(m->ToolIdOfPlace(12), 21);
  EXPECT_EQ(m->ToolIdOfPlace(99), 0);
  EXPECT_EQ(m->HeadOfPlace(7), 4);

  TPlaceSet set;
  for (Integer p : {1, 2, 5, 11}) set.set(static_cast<std::size_t>(p));
  EXPECT_EQ(m->PlaceList(1, set), "1,2");  // MaxToolsPerStep 2
  EXPECT_EQ(m->PlaceList(2, set), "11");

  TPlaceRecord r;
  m->FindPlace(1, 3, r);
  EXPECT_EQ(r.PlaceNr, 5);
  try {
    m->FindPlace(2, 3, r);
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "tool nr T2 T3 not found");
  }
  m->FindPlaceOfTool(11, r);
  EXPECT_EQ(r.PlaceNr, 11);
  m->FindPlaceOfTool(999, r);
  EXPECT_EQ(r.PlaceNr, 0);
  m->FindPlaceOfToolEdge(1, 1, r);
  EXPECT_EQ(r.PlaceNr, 1);
  m->FindPlaceOfToolEdge(1, 2, r);
  EXPECT_EQ(r.PlaceNr, 0);
  EXPECT_EQ(m->EdgesOfTool(1), "1,1,");
  EXPECT_EQ(m->EdgesOfTool(999), "");

  Integer head = 0, tool = 0;
  EXPECT_TRUE(m->PlaceHeadAndTool(12, head, tool));
  EXPECT_EQ(head, 3);
  EXPECT_EQ(tool, 21);
  EXPECT_FALSE(m->PlaceHeadAndTool(0, head, tool));

  TPlaceSet s12;
  s12.set(12);
  EXPECT_TRUE(m->SelectPlaceTool(12, 3, s12));
  EXPECT_EQ(m->CurrentPlace(), 12);
  EXPECT_EQ(m->CurrentHead(), 3);
  EXPECT_EQ(m->CurrentToolId(), 21);
  EXPECT_TRUE(m->CurrentPlaceSet().test(12));

  m->SetNextTool(11);
  EXPECT_EQ(m->NextToolText(), "/ Next: T11");
  m->SetNextTool(0);
  EXPECT_EQ(m->NextToolText(), "");

  // An identifier of 0 falls back to the tool-place number (head 2: 2).
  m->Definition()->GetPlace(11)->Tool->Identifier = 0;
  EXPECT_EQ(m->ToolIdOfPlace(11), 2);
}

TEST_F(MachineTest, SelectPlaceComputesOffsetsAndFrames) {
  TMachine* m = Demo();
  TWorkPieceData w = Panel(1);
  m->SetWorkPiece(&w);

  // Horizontal spindle of the drilling block (head 4 on head 1), face 1.
  m->SelectPlace(7, 1);
  EXPECT_EQ(m->PlaceRecord().PlaceNr, 7);
  ExpectVektor(m->ToolOffset(), -65, 0, 0);
  ExpectVektor(m->PlaceFrame(), 575, 236, -20);
  EXPECT_TRUE(m->IsPlaceFace(1));
  EXPECT_FALSE(m->IsPlaceFace(3));

  // The saw of the aggregate turned by 90 degrees, tool type 2.
  m->SelectPlace(12, 0);
  ExpectVektor(m->CutWidths(), 4, 4, 0);
  ExpectVektor(m->ToolOffset(), 0, 0, 40);
  EXPECT_NEAR(static_cast<double>(m->PlaceAngle()), -180, 1e-12);
  ExpectVektor(m->PlaceFrame(), -230, 60, -50);

  EXPECT_EQ(m->Speed(), 6000);
  EXPECT_EQ(m->Feed(100, 6000), 8000);
}

// The tool check holds the place records for one step; once the step ends
// the machine reads the definition again, and an inner hold does not end an
// outer one.
TEST_F(MachineTest, PlaceRecordsAreHeldForOneStepOnly) {
  TMachine* m = Demo();
  TPlaceDef* p = m->Definition()->GetPlace(7);
  ASSERT_NE(p, nullptr);
  const Integer before = p->Direction;
  {
    const TMachine::THeldPlaces held(m);
    p->Direction = before + 1;
    {
      const TMachine::THeldPlaces inner(m);
    }
    EXPECT_EQ(m->PlaceData(7).Direction, before);
    m->SelectPlace(7, 1);
    EXPECT_EQ(m->PlaceRecord().Direction, before);
    EXPECT_EQ(m->PlaceData(99).PlaceNr, 99);  // no such place: an empty record
  }
  EXPECT_EQ(m->PlaceData(7).Direction, before + 1);
  m->SelectPlace(7, 1);
  EXPECT_EQ(m->PlaceRecord().Direction, before + 1);
  p->Direction = before;
}

TEST_F(MachineTest, CheckRangeAgainstTheTravelRange) {
  TMachine* m = Demo();
  TWorkPieceData w = Panel(1);
  m->SetWorkPiece(&w);
  m->SelectPlace(11, 0);
  Integer code = -1;
  Extended value = -1;
  TVektor c{5, 5, 3}, d{0, 0, 0};
  EXPECT_TRUE(m->CheckRange(TVektor{0, 0, 0}, TVektor{600, 400, 19}, 3, 0, c, d, code, value));
  EXPECT_EQ(code, 0);
  EXPECT_EQ(value, 0);
  ExpectVektor(c, 15, 25, 126);  // converted in place

  const struct {
    TVektor A, B;
    Integer Code;
  } cases[] = {
      {{-400, 0, 0}, {600, 400, 500}, 5},
      {{0, -200, 0}, {600, 400, 0}, 6},
      {{0, 0, 0}, {600, 400, 300}, 7},
      {{0, 0, 0}, {3400, 400, 0}, 8},
      {{0, 0, 0}, {600, 1600, 0}, 9},
      {{0, 0, -200}, {600, 400, 0}, 10},
  };
  for (const auto& t : cases) {
    c = d = NullVektor;
    EXPECT_FALSE(m->CheckRange(t.A, t.B, 0, 0, c, d, code, value));
    EXPECT_EQ(code, t.Code);
  }
}

// A coordinate that is no number is never within reach, wherever it stands:
// in the box, or in the start or end point that the object writes.
TEST_F(MachineTest, CheckRangeRefusesCoordinatesThatAreNoNumbers) {
  TMachine* m = Demo();
  TWorkPieceData w = Panel(1);
  m->SetWorkPiece(&w);
  m->SelectPlace(11, 0);
  const Extended NaN = std::numeric_limits<Extended>::quiet_NaN();
  const Extended Inf = std::numeric_limits<Extended>::infinity();
  enum Which { A, B, C, D };
  const struct {
    Which Where;
    Extended TVektor::*Axis;
    Extended V;
    Integer Code;
  } cases[] = {
      {A, &TVektor::x, NaN, 5},  {A, &TVektor::y, NaN, 6},  {A, &TVektor::z, NaN, 7},
      {B, &TVektor::x, NaN, 8},  {B, &TVektor::y, NaN, 9},  {B, &TVektor::z, NaN, 10},
      {A, &TVektor::x, -Inf, 5}, {B, &TVektor::y, Inf, 9},  {A, &TVektor::x, Inf, 8},
      {C, &TVektor::x, NaN, 5},  {C, &TVektor::y, Inf, 6},  {C, &TVektor::z, -Inf, 7},
      {D, &TVektor::x, -Inf, 5}, {D, &TVektor::y, NaN, 6},  {D, &TVektor::z, NaN, 7},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(testing::Message() << "point " << "ABCD"[t.Where] << " value "
                                    << static_cast<double>(t.V) << " code " << t.Code);
    TVektor p[4] = {{0, 0, 0}, {600, 400, 19}, {5, 5, 3}, {0, 0, 0}};
    p[t.Where].*t.Axis = t.V;
    Integer code = -1;
    Extended value = -1;
    EXPECT_FALSE(m->CheckRange(p[A], p[B], 0, 0, p[C], p[D], code, value));
    EXPECT_EQ(code, t.Code);
  }
}

// ------------------------------------------------------------ cutting values

TEST_F(MachineTest, SpeedFeedAndTheirLimits) {
  TMachine* m = Demo();
  TPlaceRecord r;
  r.Diameter = 10;
  r.Schnittspeed = 30;
  m->SetPlaceData(r);
  EXPECT_EQ(m->Speed(), 955);  // 30000 / (10 pi)
  r.MaxSpeed = 900;
  m->SetPlaceData(r);
  EXPECT_EQ(m->Speed(), 900);
  r.MinSpeed = 1000;
  m->SetPlaceData(r);
  EXPECT_EQ(m->Speed(), 900);  // the maximum wins over the minimum
  r = TPlaceRecord{};
  r.MaxSpeed = 18000;
  m->SetPlaceData(r);
  EXPECT_EQ(m->Speed(), 18000);  // no diameter: the maximum

  // The demo's D20 cutter: feed 8000, Z feed 3000, maximum 20000.
  m->SelectPlace(11, 0);
  EXPECT_EQ(m->Speed(), 18000);
  EXPECT_EQ(m->Feed(100, 18000), 8000);
  EXPECT_EQ(m->Feed(300, 18000), 20000);
  EXPECT_EQ(m->Feed(-50, 18000), 1500);  // Z feed, no limits
  EXPECT_EQ(m->Feed(-1000, 18000), 30000);
  m->SetUseZFeed(true);
  EXPECT_EQ(m->Feed(100, 18000), 3000);
  m->SetUseZFeed(false);
  EXPECT_EQ(m->ClampFeed(30000000), 20000000);
  EXPECT_EQ(m->ScaledFeed(50, 8000), 4000);
  EXPECT_EQ(m->ScaledFeed(100, 2.5L), 2);  // halves to even

  // Without a feed of its own: turns times teeth times feed per tooth.
  r = TPlaceRecord{};
  r.Schneiden = 2;
  r.ZahnFeed = 0.1L;
  r.MinFeed = 1;
  m->SetPlaceData(r);
  EXPECT_NEAR(static_cast<double>(m->Feed(100, 18000)), 3.6, 1e-12);
  EXPECT_EQ(m->Feed(100, 1000), 1);  // raised to the minimum
  EXPECT_THROW(m->ScaledFeed(100, 1e13L), ERangeError);

  m->SetPassLimit(-5);
  EXPECT_EQ(m->LimitDepth(3), 3);
  m->SetPassLimitActive(true);
  EXPECT_EQ(m->LimitDepth(3), -5);
  EXPECT_EQ(m->LimitDepth(-8), -8);
}

TEST_F(MachineTest, AxisSignsCAxisAndFaces) {
  TMachine* m = Demo();
  EXPECT_EQ(m->SignX(5), 5);
  m->Definition()->AxisY = -1;
  EXPECT_EQ(m->SignY(5), -5);
  EXPECT_EQ(m->SignY(999999.9L), 999999.9L);  // undefined stays
  ExpectVektor(m->SignVektor(TVektor{1, 2, 3}), 1, -2, 3);

  // MinC 0, MaxC 360.
  EXPECT_EQ(m->NormaliseC(-90), 270);
  EXPECT_EQ(m->NormaliseC(720), 360);
  EXPECT_EQ(m->NormaliseC(-0.0001L), -0.0001L);
  m->Definition()->MaxC = 0;
  EXPECT_EQ(m->NormaliseC(-90), -90);

  const Extended angles[] = {0, 0, 90, 180, 270, 0, 0};
  for (Integer f = 0; f <= 6; ++f) EXPECT_EQ(m->FaceAngle(f), angles[f]) << f;

  for (Integer k = -1; k <= 6; ++k)
    EXPECT_EQ(m->KindKeepsPlace(k), k == 0 || k == 1 || k == 4 || k == 5) << k;

  m->SetAngle(90);
  EXPECT_NEAR(static_cast<double>(m->AngleRad()), M_PI / 2, 1e-15);
  TWorkPieceData w = Panel(1);
  m->SetWorkPiece(&w);
  ExpectVektor(m->ProjectToFace(5, TVektor{1, 2, 3}), 1, 2, 19);
  ExpectVektor(m->ProjectToFace(3, TVektor{1, 2, 3}), 600, 2, 3);
  ExpectVektor(m->ProjectToFace(4, TVektor{1, 2, 3}), 1, 400, 3);
}

TEST_F(MachineTest, WorkpieceDataCopiesEveryField) {
  TWorkPieceData a = Panel(3);
  a.UseFinY = true;
  a.SetSafetyDist(4, 9);
  TWorkPieceData b;
  b.Assign(&a);
  EXPECT_EQ(b.Anschlag, 3);
  EXPECT_TRUE(b.UseFinY);
  EXPECT_EQ(b.Felder, "0");
  EXPECT_EQ(b.DimX(), 600);
  EXPECT_EQ(b.SafetyDist(4), 9);
  EXPECT_THROW(b.SafetyDist(6), ERangeError);
}

}  // namespace
}  // namespace kl
