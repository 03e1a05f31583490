#include "postproc/PostStartup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <map>
#include <regex>
#include <memory>
#include <string>
#include <vector>

#include "document/KelmDocs.h"
#include "geometry/FastIni.h"
#include "geometry/Global.h"
#include "geometry/KL_Modules.h"
#include "items/ItemStartup.h"
#include "items/TypeBase.h"
#include "items/TypeBohr.h"
#include "items/TypeCnt0.h"
#include "items/TypePock.h"
#include "items/Typeitem.h"
#include "machine/Cfgtypes.h"
#include "machine/JobThrd.h"
#include "machine/MachineStartup.h"
#include "machine/Maschine.h"
#include "machine/Ncglobal.h"
#include "platform/MainThreadQueue.h"
#include "platform/Paths.h"
#include "platform/SysUtils.h"
#include "postproc/simulate.h"
#include "tests/postproc/ShippedInstallation.h"
#include "tests/postproc/W840DTestSupport.h"
#include "tests/support/TestFiles.h"

namespace kl {
namespace {

namespace fs = std::filesystem;

TEST_F(ShippedInstallation, TheDemoMachineIsCurrentAfterStartUp) {
  TMachine* m = CurrentMachine();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->ClassName(), "TS840D");
  EXPECT_EQ(m->Section(), "DEMO840D");
  EXPECT_EQ(m->SafeZ(), 20);
  EXPECT_EQ(m->RapidSpeed(), 60);
}

// True when Part occurs in Whole in order (not necessarily adjacent).
bool InOrder(const Lines_t& Whole, const Lines_t& Part) {
  std::size_t k = 0;
  for (const auto& l : Whole)
    if (k < Part.size() && l == Part[k]) ++k;
  return k == Part.size();
}

// The panel generated through the real pipeline on the demo machine. The
// frame, the drill groups and drilling cycles, the tool changes and the end
// follow from the settings file and the demo machine by hand: SafetyDist 10
// on every face ([Panel] Safe0..5), tool security 5, place security 0,
// drill lengths 70 (vertical) and 65 (horizontal).
TEST_F(ShippedInstallation, EndToEndProgram) {
  BuildPanel();
  const Lines_t program = Generate("E2E");
  for (auto& i : doc_->ItemPlatte()->Elements().Nodes()) EXPECT_EQ(i->ItemError(), 0) << i->ClassName();
  ASSERT_GT(program.size(), 20u);
  const std::string f = "3000";  // drill feed 3 m/min of the demo tools, in mm/min
  // Header and workpiece frame: panel at (300, 300), edge 1 (code 1, near
  // sides), Z = thickness 19, SafeZ 20.
  EXPECT_EQ(Lines_t(program.begin(), program.begin() + 5),
            (Lines_t{"%_N_E2E_MPF", ";$PATH=/_N_MPF_DIR/", "; E2E", "N10 INITPROG",
                     "N20 SETOFFSET(1,300,300,19,20)"}));
  // Vertical pair on the 8 mm drills of spindles 1 and 2 (bits 0 and 1),
  // written where the head stands when spindle 1 is over the hole 100/50 of
  // the panel at 300/300 (spindle 1 at the machine's reference point);
  // called at 10 + 5, depth 12 + 5. Horizontal drilling on the horizontal
  // block (place 7 at 10/-64 with its 65 mm tool, spindle 7: bit 6): the
  // hole 200/9.5 at 500/309.5 on the table, less the place and the tool,
  // drawn back by G + F = 5 + 10; approach F = 10, depth G + 30 = 35; then up
  // to SafetyDist 0 + place security.
  EXPECT_TRUE(InOrder(program,
                      {"N30 SETFACE(0,0,0)", "N40 SETDRILLS(1,1,400,350,15,15,3); T 1 1",
                       "N50 BORINGVER(400,350,15,99,17," + f + ",1)", "N60 SETFACE(1,1,1)",
                       "N70 SETDRILLS(1,1,410,373.5,0,10,64); T 1",
                       "N80 BORINGHOR(410,373.5,0,0,0,10,35," + f + ",1)", "N90 G0 Z10",
                       "N100 STOPDRILLS", "N110 CHANGETOOL(11,1,3,18000,0); Schaftfraeser 20 mm"}));
  // The end: up to SafeZ, G500, the end position, the end word.
  EXPECT_EQ(Lines_t(program.end() - 4, program.end()),
            (Lines_t{"N470 G0 Z20", "N480 G500", "N490 G0 X0 Y0 Z0", "N500 M30"}));
  // The program text is the same on every run.
  EXPECT_EQ(Generate("E2E"), program);

  // Classification: motion lines 0, every other line -1, and the simulator
  // driven as the cycles say, the drillings on the panel: the stop and the
  // panel's position taken off, on the side face the tool's 65 mm added.
  // The vertical pair from the top down to the hole's 12 mm; the
  // horizontal drilling from the edge (5 + 10 after its start) 30 mm deep.
  TS840D& m = dynamic_cast<TS840D&>(*CurrentMachine());
  w840d::TRecordingSimulator rec;
  for (const auto& l : program) {
    const bool motion = l.size() > 1 && l[0] == 'N' && l.find(" G") != std::string::npos &&
                        l.find(" G") == l.find(' ');
    EXPECT_EQ(m.SimulateLine(rec, l), motion ? 0 : -1) << l;
  }
  EXPECT_TRUE(InOrder(rec.Log, {"ToolRot(0)", "MoveZ(300,-1)", "ToolChange(1,100;50;15)",
                                "~MoveXY(100;50,-1)", "~MoveZ(15,-1)", "~Line(100;50;0,-1)",
                                "~DrillVer(3000,-12)", "~Line(100;50;15,-1)",
                                // the horizontal block: its change also goes up to MaxP Z
                                "MoveZ(300,-1)", "ToolChange(1,175;73.5;0)", "~MoveXY(175;73.5,-1)",
                                "~MoveZ(0,-1)", "~Line(190;73.5;0,-1)", "~DrillHor(3000,30)",
                                "~Line(175;73.5;0,-1)", "MoveZ(20,-1)", "Correction(0)"}))
      << [&] {
           std::string s;
           for (const auto& l : rec.Log) s += l + "\n";
           return s;
         }();
  EXPECT_EQ(rec.Trace(), nullptr);
}

// The panel written to an LDF file and read back through the item streamer
// generates the same program.
TEST_F(ShippedInstallation, EndToEndProgramAfterLdfRoundTrip) {
  BuildPanel();
  const Lines_t program = Generate("E2E");
  const std::string ldf = (dir_ / "E2E.LDF").string();
  {
    TStreamer w;
    w.CreateFile(ldf);
    w.WriteItem(doc_->ItemPlatte());
    w.CloseFile();
  }
  TStreamer r;
  r.OpenFile(ldf);
  std::unique_ptr<TItemBase> item = r.ReadItem(nullptr);
  ASSERT_TRUE(r.EndOfFile());
  auto* root = dynamic_cast<TItemPlatte*>(item.get());
  ASSERT_NE(root, nullptr);
  item.release();
  doc_ = std::make_unique<TKelmDoc>();
  doc_->SetItemPlatte(std::unique_ptr<TItemPlatte>(root));
  EXPECT_EQ(Generate("E2E"), program);
}

// The program replays through the S840D classifier into tool changes,
// drillings and contour elements in program order, and ends at the
// program's end position.
TEST_F(ShippedInstallation, EndToEndProgramReplays) {
  BuildPanel();
  const Lines_t program = Generate("E2E");
  TLinesView view(program);
  TSimulator sim;
  sim.SetEditor(&view);
  sim.LoadProgram(CurrentMachine());
  std::string shape;
  for (auto& e : sim.GetElements()) {
    const std::string n = e->ClassName();
    if (n == "TToolChange" || n == "TBohrungVer" || n == "TBohrungHor") shape += n + " ";
    if (auto* k = dynamic_cast<TKontur*>(e.get())) {
      for (TElement* x = k->Head(); x; x = x->Next()) {
        const std::string c = x->ClassName();
        if (c == "TBohrungVer" || c == "TBohrungHor" || c == "TSimBogen") shape += c + " ";
      }
    }
  }
  EXPECT_EQ(shape.substr(0, 51), "TToolChange TBohrungVer TToolChange TBohrungHor TTo");
  EXPECT_NE(shape.find("TSimBogen"), std::string::npos) << shape;
  TVektor p;
  sim.GetPosition(p);
  EXPECT_NEAR(static_cast<double>(p.x), 0, 1e-3);
  EXPECT_NEAR(static_cast<double>(p.y), 0, 1e-3);
  EXPECT_NEAR(static_cast<double>(p.z), 0, 1e-3);
}


// The demo machine switched to the NUM (11) and then the Morbi writer (10):
// the shipped post-processor settings file names the cycles the replay
// needs. Both programs are the same on every run and replay through their
// own classifiers; the Morbi replay ends at the park position of its N line.
TEST_F(ShippedInstallation, EndToEndNumAndMorbiPrograms) {
  BuildPanel();
  for (const Integer number : {11, 10}) {
    SCOPED_TRACE(number);
    Ini->WriteInteger("DEMO840D", "POSTPROCESSOR", number);
    SelectMachine("");
    SelectMachine("DEMO840D");
    ASSERT_NE(CurrentMachine(), nullptr);
    EXPECT_EQ(CurrentMachine()->ClassName(), number == 11 ? "TNum" : "TMorbi");
    const std::string name = number == 11 ? "E2ENUM" : "E2EMORBI";
    const Lines_t program = Generate(name);
    for (auto& i : doc_->ItemPlatte()->Elements().Nodes())
      EXPECT_EQ(i->ItemError(), 0) << i->ClassName();
    ASSERT_GT(program.size(), 20u);
    EXPECT_EQ(Generate(name), program);

    TLinesView view(program);
    TSimulator sim;
    sim.SetEditor(&view);
    sim.LoadProgram(CurrentMachine());
    std::map<std::string, int> kinds;
    for (auto& e : sim.GetElements()) {
      ++kinds[e->ClassName()];
      if (auto* k = dynamic_cast<TKontur*>(e.get()))
        for (TElement* x = k->Head(); x; x = x->Next()) ++kinds[x->ClassName()];
    }
    EXPECT_GE(kinds["TToolChange"], 3);
    // One drilling element per drilling line: NUM's vertical and
    // horizontal cycles, Morbi's B lines (the demo machine's places share
    // their tool numbers, so Morbi's replay takes the first place of each).
    int vertical = 0, horizontal = 0, b = 0;
    for (const auto& l : program) {
      vertical += l.find("BORINGVER") != std::string::npos;
      horizontal += l.find("BORINGHOR") != std::string::npos;
      b += l.rfind("B ", 0) == 0;
    }
    if (number == 11) {
      EXPECT_EQ(kinds["TBohrungVer"], vertical);
      EXPECT_EQ(kinds["TBohrungHor"], horizontal);
      EXPECT_EQ(horizontal, 1);
    } else {
      EXPECT_EQ(kinds["TBohrungVer"] + kinds["TBohrungHor"], b);
      EXPECT_EQ(b, 2);
    }
    if (number == 10) {
      ASSERT_EQ(program.back().substr(0, 3), "N X");
      const Extended x = StrToFloat(program.back().substr(3, program.back().find(' ', 3) - 3));
      const std::size_t y = program.back().find(" Y") + 2;
      const Extended yv = StrToFloat(program.back().substr(y, program.back().find(' ', y) - y));
      TVektor p;
      sim.GetPosition(p);
      EXPECT_NEAR(static_cast<double>(p.x), static_cast<double>(x), 1e-3);
      EXPECT_NEAR(static_cast<double>(p.y), static_cast<double>(yv), 1e-3);
    }
  }
  Ini->WriteInteger("DEMO840D", "POSTPROCESSOR", 16);
  SelectMachine("");
  SelectMachine("DEMO840D");
}


// The demo machine switched to Pelkor (15) and then Sorvig (14): the
// shipped settings file declares the cycles both need. The programs are
// the same on every run and replay through their own classifiers into
// tool changes and the drillings they write.
TEST_F(ShippedInstallation, EndToEndPelkorAndSorvigPrograms) {
  BuildPanel();
  for (const Integer number : {15, 14}) {
    SCOPED_TRACE(number);
    Ini->WriteInteger("DEMO840D", "POSTPROCESSOR", number);
    SelectMachine("");
    SelectMachine("DEMO840D");
    ASSERT_NE(CurrentMachine(), nullptr);
    EXPECT_EQ(CurrentMachine()->ClassName(), number == 15 ? "TPelkor" : "TSorvig");
    const std::string name = number == 15 ? "E2EPELKOR" : "E2ESORVIG";
    const Lines_t program = Generate(name);
    for (auto& i : doc_->ItemPlatte()->Elements().Nodes())
      EXPECT_EQ(i->ItemError(), 0) << i->ClassName();
    ASSERT_GT(program.size(), 20u);
    EXPECT_EQ(Generate(name), program);

    TLinesView view(program);
    TSimulator sim;
    sim.SetEditor(&view);
    sim.LoadProgram(CurrentMachine());
    std::map<std::string, int> kinds;
    for (auto& e : sim.GetElements()) {
      ++kinds[e->ClassName()];
      if (auto* k = dynamic_cast<TKontur*>(e.get()))
        for (TElement* x = k->Head(); x; x = x->Next()) ++kinds[x->ClassName()];
    }
    // Every tool change line and every drill group is a tool change of
    // the replay.
    int changes = 0, groups = 0, vertical = 0, horizontal = 0;
    for (const auto& l : program) {
      changes += l.find("CHANGETOOLPOS(") != std::string::npos;
      groups += l.find("SETDRILLS(") != std::string::npos;
      vertical += l.find("BORINGVER(") != std::string::npos;
      horizontal += l.find("BORINGHOR(") != std::string::npos;
    }
    // Pelkor: the horizontal and the vertical group, then the milling
    // tool. Sorvig's single horizontal call changes to the horizontal
    // block as a tool; the vertical pair is a group.
    EXPECT_EQ(changes, number == 15 ? 1 : 2);
    EXPECT_EQ(groups, number == 15 ? 2 : 1);
    EXPECT_EQ(kinds["TToolChange"], changes + groups) << [&] {
      std::string t;
      for (auto& [k, n] : kinds) t += k + " " + std::to_string(n) + "\n";
      for (auto& l : program) t += l + "\n";
      return t;
    }();
    if (number == 15) {
      // Pelkor writes horizontal drillings with the vertical cycle too.
      EXPECT_EQ(horizontal, 0);
      EXPECT_EQ(kinds["TBohrungVer"] + kinds["TBohrungHor"], vertical);
      EXPECT_EQ(kinds["TBohrungHor"], 1);
    } else {
      EXPECT_EQ(kinds["TBohrungVer"], vertical);
      EXPECT_EQ(kinds["TBohrungHor"], horizontal);
      EXPECT_EQ(horizontal, 1);
    }
    EXPECT_GE(vertical, 1);
  }
  Ini->WriteInteger("DEMO840D", "POSTPROCESSOR", 16);
  SelectMachine("");
  SelectMachine("DEMO840D");
}


// The place numbers of the demo head (all on tool 1, edge 1) give neither
// dialect its further spindles. On a head numbered as each control counts
// its drills (Pelkor: tool 101 + spindle index, horizontal 160 + index;
// Sorvig: a bank of one tool numbered by edge) the replay of the vertical
// pair's group holds both spindles, 32 apart.
TEST_F(ShippedInstallation, DrillGroupSpindlesReplayOnAFittingHead) {
  const fs::path mas = dir_ / "bin" / "DEMO840D.MAS";
  const std::string masBefore = ReadBytes(mas);
  // Both writers name the spindles by their tool-place numbers.
  const fs::path settings = dir_ / "bin" / "DEMO840D.INI";
  const std::string settingsBefore = ReadBytes(settings);
  {
    std::string s = settingsBefore;
    const std::size_t at = s.find("ToolIdMode=1");
    ASSERT_NE(at, std::string::npos);
    s.replace(at, 12, "ToolIdMode=0");
    WriteBytes(settings, s);
    TFastInifile(settings.string()).Reload();
  }
  // The definition with each drilling place's tool and edge set from its
  // spindle number by Fit(head, spindle, tool, edge).
  auto FitHead = [&](const std::function<void(int, int, int&, int&)>& Fit) {
    std::istringstream in(masBefore);
    std::vector<std::string> lines;
    std::string l;
    while (std::getline(in, l)) {
      if (!l.empty() && l.back() == '\r') l.pop_back();
      lines.push_back(l);
    }
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].rfind("[Place", 0) != 0) continue;
      std::size_t end = i + 1;
      while (end < lines.size() && lines[end].rfind("[", 0) != 0) ++end;
      int head = 0, spindle = 0;
      for (std::size_t k = i + 1; k < end; ++k) {
        if (lines[k].rfind("HeadNr=", 0) == 0) head = std::stoi(lines[k].substr(7));
        if (lines[k].rfind("SpindleNr=", 0) == 0) spindle = std::stoi(lines[k].substr(10));
      }
      int tool = 0, edge = 1;
      Fit(head, spindle, tool, edge);
      for (std::size_t k = i + 1; k < end; ++k) {
        if (lines[k].rfind("ToolPlaceNr=", 0) == 0) lines[k] = "ToolPlaceNr=" + std::to_string(tool);
        if (lines[k].rfind("ToolEdgeNr=", 0) == 0) lines[k] = "ToolEdgeNr=" + std::to_string(edge);
      }
    }
    for (const auto& x : lines) out += x + "\r\n";
    WriteBytes(mas, out);
  };
  BuildPanel();
  for (const Integer number : {15, 14}) {
    SCOPED_TRACE(number);
    if (number == 15) {
      FitHead([](int head, int spindle, int& tool, int& edge) {
        if (head == 1) tool = 100 + spindle;
        if (head == 4) tool = 159 + spindle;
        edge = 1;
      });
    } else {
      // Without bank offsets every spindle index falls into the third bank:
      // tool FirstDrillNr + 2 = 3, edge = index + 1. The saw moves to
      // tool 13.
      FitHead([](int head, int spindle, int& tool, int& edge) {
        tool = head == 1 ? 3 : head == 3 ? 13 : 0;
        edge = head == 1 ? spindle : 1;
      });
    }
    Ini->WriteInteger("DEMO840D", "POSTPROCESSOR", number);
    SelectMachine("");
    SelectMachine("DEMO840D");
    ASSERT_NE(CurrentMachine(), nullptr);
    const Lines_t program = Generate(number == 15 ? "SPINDLEP" : "SPINDLES");
    for (auto& i : doc_->ItemPlatte()->Elements().Nodes())
      EXPECT_EQ(i->ItemError(), 0) << i->ClassName();
    TLinesView view(program);
    TSimulator sim;
    sim.SetEditor(&view);
    sim.LoadProgram(CurrentMachine());
    std::vector<TToolChange*> groups;
    for (auto& e : sim.GetElements())
      if (auto* t = dynamic_cast<TToolChange*>(e.get()); t && t->Spindles.size() > 1)
        groups.push_back(t);
    ASSERT_EQ(groups.size(), 1u) << [&] {
      std::string t;
      for (auto& x : program) t += x + "\n";
      return t;
    }();
    ASSERT_EQ(groups[0]->Spindles.size(), 2u);
    const TVektor a = groups[0]->Spindles[0]->Position, b = groups[0]->Spindles[1]->Position;
    EXPECT_NEAR(static_cast<double>(std::fabs(b.x - a.x)), 32, 1e-6);
    EXPECT_NEAR(static_cast<double>(b.y - a.y), 0, 1e-6);
  }
  WriteBytes(mas, masBefore);
  WriteBytes(settings, settingsBefore);
  TFastInifile(settings.string()).Reload();
  Ini->WriteInteger("DEMO840D", "POSTPROCESSOR", 16);
  SelectMachine("");
  SelectMachine("DEMO840D");
}

// A coordinate that is no number reaches no program: the drilling that
// holds it is out of reach and the rest of the panel is written. A NaN
// fails the check of its own axis; an infinity becomes NaN in the other
// coordinates on its way to the machine, so it fails one of the reach
// checks.
TEST_F(ShippedInstallation, ACoordinateThatIsNoNumberLeavesItsItemOutOfTheProgram) {
  const Double NaN = std::numeric_limits<Double>::quiet_NaN();
  const Double Inf = std::numeric_limits<Double>::infinity();
  const struct {
    const char* Name;
    Double X, Y;
    Integer Error;  // 0: any of the reach errors 5 to 10
  } cases[] = {{"X NaN", NaN, 50, 5}, {"Y NaN", 100, NaN, 6}, {"X +inf", Inf, 50, 0}, {"Y -inf", 100, -Inf, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    BuildPanel();
    auto d = NewItem<TItemBohrung>(nullptr);
    TItemBohrung* damaged = d.get();
    d->Pos()->PosX()->SetPosRef(0, c.X, "");
    d->Pos()->PosY()->SetPosRef(0, c.Y, "");
    d->Depth()->SetValue(12);
    d->Diameter()->SetValue(8);
    doc_->AddItem(d.release());
    const Lines_t program = Generate("E2E");
    if (c.Error != 0) {
      EXPECT_EQ(damaged->ItemError(), c.Error);
    } else {
      EXPECT_GE(damaged->ItemError(), 5);
      EXPECT_LE(damaged->ItemError(), 10);
    }
    EXPECT_TRUE(doc_->HasErrors());
    for (auto& i : doc_->ItemPlatte()->Elements().Nodes()) {
      if (i.get() != damaged) {
        EXPECT_EQ(i->ItemError(), 0) << i->ClassName();
      }
    }
    for (const std::string& l : program)
      EXPECT_TRUE(l.find("NAN") == std::string::npos && l.find("INF") == std::string::npos) << l;
    // The intact panel is written: its first drilling and the program's end.
    EXPECT_TRUE(InOrder(program, {"N50 BORINGVER(400,350,15,99,17,3000,1)"}));
    ASSERT_FALSE(program.empty());
    EXPECT_NE(program.back().find(" M30"), std::string::npos) << program.back();
    doc_.reset();
  }
}

// Every writer's numbers pass one check: a value that is no finite number
// ends the generation without a program instead of being written.
TEST_F(ShippedInstallation, NoWriterWritesANumberThatIsNotFinite) {
  int writers = 0;
  for (Integer n = 0; n < 100; ++n) {
    const TMachineClass c = FindMachineClass(n);
    if (!c) continue;
    ++writers;
    std::unique_ptr<TMachine> m = c();
    SCOPED_TRACE(m->ClassName());
    EXPECT_FALSE(m->FormatNumber(12.5L).empty());
    for (const Extended v : {std::numeric_limits<Extended>::quiet_NaN(), std::numeric_limits<Extended>::infinity(),
                             -std::numeric_limits<Extended>::infinity()}) {
      try {
        const std::string text = m->FormatNumber(v);
        ADD_FAILURE() << "written as " << text;
      } catch (const ENcError& e) {
        EXPECT_NE(std::string(e.what()).find("no program is written"), std::string::npos) << e.what();
      }
    }
  }
  EXPECT_GE(writers, 5);
}

// True when Line holds a number in exponent form (digits, an E and an
// exponent), on its own or behind an address letter, not inside a name.
bool HoldsExponent(const std::string& Line) {
  static const std::regex number(R"((^|[^A-Za-z0-9_])[A-Z]?[-+]?[0-9]+(\.[0-9]*)?[eE][-+]?[0-9])");
  return std::regex_search(Line, number);
}

// Each writer's number text up to the largest magnitude whose three
// decimals a double holds, 10^12 exclusive; from there on, the same refusal
// as for a number that is not finite, for positive and negative numbers
// alike.
TEST_F(ShippedInstallation, EveryNumberTextEndsBelowTenToTheTwelfth) {
  const Extended limit = 1e12L;
  EXPECT_EQ(TMachine::MaxProgramNumber, limit);
  const Extended largest = 999999999999.999;  // as the document's double holds it
  const Extended half = 999999999999.5;
  const struct {
    TMachineClass Class;
    const char* Name;
    // The texts of largest, -largest, half and -half.
    const char* Texts[4];
  } writers[] = {
      // One decimal in at most 15 characters.
      {MachineClassOf<TMachine>(), "TMachine",
       {"1000000000000.0", "-1000000000000.", "999999999999.5", "-999999999999.5"}},
      {FindMachineClass(16), "TS840D",
       {"999999999999.999", "-999999999999.999", "999999999999.5", "-999999999999.5"}},
      {FindMachineClass(15), "TPelkor",
       {"999999999999.999", "-999999999999.999", "999999999999.5", "-999999999999.5"}},
      {FindMachineClass(14), "TSorvig",
       {"999999999999.999", "-999999999999.999", "999999999999.5", "-999999999999.5"}},
      {FindMachineClass(11), "TNum",
       {"999999999999.999", "-999999999999.999", "999999999999.5", "-999999999999.5"}},
      {FindMachineClass(10), "TMorbi",
       {"1000000000000.00", "-1000000000000.00", "999999999999.50", "-999999999999.50"}},
  };
  const Extended beyond = std::nextafter(1e12, 1e300);
  for (const auto& w : writers) {
    ASSERT_NE(w.Class, nullptr) << w.Name;
    std::unique_ptr<TMachine> m = w.Class();
    SCOPED_TRACE(m->ClassName());
    EXPECT_EQ(m->ClassName(), w.Name);
    const Extended accepted[4] = {largest, -largest, half, -half};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(m->FormatNumber(accepted[i]), w.Texts[i]) << i;
    for (const Extended v : {limit, -limit, beyond, -beyond, 8796093022208.0L, 1e13L, -1e13L, 1e308L, -1e308L}) {
      try {
        const std::string text = m->FormatNumber(v);
        ADD_FAILURE() << static_cast<double>(v) << " written as " << text;
      } catch (const ENcNumberError& e) {
        EXPECT_NE(std::string(e.what()).find("where a number belongs: no program is written"), std::string::npos)
            << e.what();
      }
    }
  }
}

// A panel 1e308 thick, a drilling 1e308 wide, milled paths whose clearance
// over the panel is 1e308 high, tools that turn 1e308 times a minute: every
// writer that would write the number
// refuses the program and names the file it leaves unwritten; one that
// writes no such word (NUM and Morbi write no drill diameter, Morbi no
// clearance) writes its program. No program holds a number in exponent
// form.
TEST_F(ShippedInstallation, ANumberTooLargeForTheProgramTextRefusesTheProgram) {
  std::vector<std::string> shown;
  const auto savedShow = ShowJobError;
  ShowJobError = [&](const std::string& M) { shown.push_back(M); };
  const std::string data = std::string(KL_TEST_DATA) + "/ldf/";
  const struct {
    const char* Name;
    std::function<void()> Build;
    std::vector<Integer> WrittenBy;  // writers that write no word of the number
    std::map<Integer, std::string> Scaled = {};  // writers that write it scaled
  } cases[] = {
      {"panel thickness",
       [&] {
         doc_ = std::make_unique<TKelmDoc>();
         doc_->LoadFromFile(data + "panel-thickness-1e308.LDF");
       },
       {}},
      {"drilling diameter",
       [&] {
         doc_ = std::make_unique<TKelmDoc>();
         doc_->LoadFromFile(data + "drilling-diameter-1e308.LDF");
       },
       {11, 10}},
      {"clearance over the top",
       [&] {
         BuildPanel();
         doc_->ItemPanel()->GetSafetyDist(0)->SetValue(1e308);
       },
       {10}},
      // Last: the next writer reads the tools afresh.
      {"tool speed",
       [&] {
         BuildPanel();
         TMaschDef& def = *CurrentMachine()->Definition();
         for (Integer n = 1; n <= def.PlaceCount(); ++n) {
           TPlaceDef* p = def.GetPlace(n);
           if (!p || !p->Tool) continue;
           p->MaxSpeed = 0;
           p->Tool->MaxSpeed = 0;
           p->Tool->Speed = 1e308;
         }
       },
       {},
       {{14, "1E306"}, {10, "1E305"}}}};  // Sorvig in hundreds, Morbi in thousands
  for (const Integer number : {16, 15, 14, 11, 10}) {
    SCOPED_TRACE(number);
    Ini->WriteInteger("DEMO840D", "POSTPROCESSOR", number);
    SelectMachine("");
    SelectMachine("DEMO840D");
    ASSERT_NE(CurrentMachine(), nullptr);
    for (const auto& c : cases) {
      SCOPED_TRACE(c.Name);
      c.Build();
      shown.clear();
      const Lines_t program = Generate("BIG");
      const std::string file = ResolvePath(CurrentMachine()->OutputFileName());
      for (const std::string& l : program) EXPECT_FALSE(HoldsExponent(l)) << l;
      if (std::find(c.WrittenBy.begin(), c.WrittenBy.end(), number) != c.WrittenBy.end()) {
        EXPECT_TRUE(shown.empty()) << shown.front();
        EXPECT_FALSE(program.empty());
      } else {
        EXPECT_TRUE(program.empty());
        EXPECT_FALSE(fs::exists(file)) << file;
        const auto scaled = c.Scaled.find(number);
        const std::string value = scaled == c.Scaled.end() ? "1E308" : scaled->second;
        EXPECT_EQ(shown, std::vector<std::string>{CurrentMachine()->OutputFileName() + ": The program would hold " +
                                                   value + " where a number belongs: no program is written"});
      }
      // The next case finds no program of this one.
      fs::remove(file);
      doc_.reset();
    }
  }
  ShowJobError = savedShow;
  Ini->WriteInteger("DEMO840D", "POSTPROCESSOR", 16);
  SelectMachine("");
  SelectMachine("DEMO840D");
}

}  // namespace
}  // namespace kl
