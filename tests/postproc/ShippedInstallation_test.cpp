// The default installation machines what the editor offers: every item the
// menus create, with the forms' default values or with common sizes,
// generates on the demo machine through the document and the machine's own
// writer without an item error.
#include "tests/postproc/ShippedInstallation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <functional>
#include <string>
#include <vector>

#include "items/TypeCnt1.h"
#include "items/TypeDIN.h"
#include "items/TypeText.h"
#include "tests/support/SamplePanels.h"

namespace kl {
namespace {

// The menu ids of the item commands.
enum : Integer {
  VertikalBohrung = 2,
  VertikaleLochreihe = 3,
  HorizontalBohrung = 6,
  HorizontaleLochreihe = 7,
  Linie = 8,
  Bogen = 12,
  Kreistasche = 10,
  Rechtecktasche = 11,
  Nut = 13,
  Konturstartpunkt = 14,
  Text = 21,
  DinCode = 23,
};

// Every item of the document and its error text, one per line, for the
// failure messages.
std::string ItemErrors(TItemGruppe& Root) {
  std::string R;
  for (auto& I : Root.Elements().Nodes()) {
    if (auto* G = dynamic_cast<TItemGruppe*>(I.get())) R += ItemErrors(*G);
    if (I->ItemError() != 0) R += I->ClassName() + ": " + ItemErrorText(I->ItemError()) + "\n";
  }
  return R;
}

std::string Joined(const Lines_t& Lines) {
  std::string R;
  for (const auto& L : Lines) R += L + "\n";
  return R;
}

bool Contains(const std::string& Line, const char* Word) { return Line.find(Word) != std::string::npos; }

// A tool change of the S840D writer: a drill group or a spindle tool.
bool IsToolChange(const std::string& Line) {
  return Contains(Line, "SETDRILLS(") || Contains(Line, "CHANGETOOL(");
}

// A cutting move: a drilling cycle or a linear or circular move at feed.
bool IsCut(const std::string& Line) {
  return Contains(Line, "BORINGVER(") || Contains(Line, "BORINGHOR(") || Contains(Line, " G1 ") ||
         Contains(Line, " G2 ") || Contains(Line, " G3 ");
}

class DefaultInstallation : public ShippedInstallation {
public:
  // A new document on the panel of the settings' defaults.
  void NewDocument() { doc_ = std::make_unique<TKelmDoc>(); }

  // The item of a menu command as its form creates it; Edit stands for the
  // user's entries before OK.
  template <class T = TItemBase>
  T* AddFromMenu(Integer Id, const std::function<void(T&)>& Edit = {}) {
    TItemBase* Item = doc_->CreateItem(Id);
    EXPECT_NE(Item, nullptr) << Id;
    if (!Item) return nullptr;
    T* Typed = dynamic_cast<T*>(Item);
    EXPECT_NE(Typed, nullptr) << Item->ClassName();
    if (Typed && Edit) Edit(*Typed);
    doc_->PostEdItem();
    return Typed;
  }

  // A closed rectangle milled Depth deep from the menu: the start point and
  // four lines.
  void AddContourFromMenu(Extended X0, Extended Y0, Extended X1, Extended Y1, Extended Depth) {
    AddFromMenu<TItemKontur>(Konturstartpunkt, [&](TItemKontur& K) {
      K.StartRef()->SetRef(TVektor{X0, Y0, Depth});
    });
    const TVektor C[4] = {{X0, Y0, Depth}, {X1, Y0, Depth}, {X1, Y1, Depth}, {X0, Y1, Depth}};
    for (int I = 0; I < 4; ++I)
      AddFromMenu<TItemLine>(Linie, [&](TItemLine& L) {
        L.P0()->SetRef(C[I]);
        L.P1()->SetRef(C[(I + 1) % 4]);
      });
  }

  // Generates and expects no item error, a tool change and a cut.
  Lines_t GenerateClean(const std::string& Name) {
    const Lines_t Program = Generate(Name);
    EXPECT_FALSE(doc_->HasErrors()) << ItemErrors(*doc_->ItemPlatte()) << Joined(Program);
    EXPECT_EQ(ItemErrors(*doc_->ItemPlatte()), "");
    EXPECT_TRUE(std::any_of(Program.begin(), Program.end(), IsToolChange)) << Joined(Program);
    EXPECT_TRUE(std::any_of(Program.begin(), Program.end(), IsCut)) << Joined(Program);
    return Program;
  }
};

// Each item as the form creates it, with nothing but OK: the default
// diameter and type of a drilling, a hole row, a groove, the pockets, a text.
// A contour needs its points; its tool values are the form's.
TEST_F(DefaultInstallation, EachDefaultItemOfTheFormsGenerates) {
  struct Case {
    const char* Name;
    std::function<void(DefaultInstallation&)> Add;
    const char* Cut;  // a word of the item's cutting block
  };
  const std::vector<Case> Cases = {
      {"VERT", [](DefaultInstallation& T) { T.AddFromMenu(VertikalBohrung); }, "BORINGVER("},
      {"LRVERT", [](DefaultInstallation& T) { T.AddFromMenu(VertikaleLochreihe); }, "BORINGVER("},
      {"HORI", [](DefaultInstallation& T) { T.AddFromMenu(HorizontalBohrung); }, "BORINGHOR("},
      {"LRHORI", [](DefaultInstallation& T) { T.AddFromMenu(HorizontaleLochreihe); }, "BORINGHOR("},
      {"KONTUR", [](DefaultInstallation& T) { T.AddContourFromMenu(100, 100, 500, 300, 5); }, " G1 "},
      {"NUT", [](DefaultInstallation& T) {
         T.AddFromMenu<TItemNut>(Nut, [](TItemNut& N) {
           N.P0()->PosY()->SetValue(300);
           N.P1()->PosX()->SetValue(600);
           N.P1()->PosY()->SetValue(300);
         });
       }, " G1 "},
      {"KT", [](DefaultInstallation& T) { T.AddFromMenu(Kreistasche); }, " G"},
      {"RT", [](DefaultInstallation& T) { T.AddFromMenu(Rechtecktasche); }, " G1 "},
      {"TEXT", [](DefaultInstallation& T) {
         T.AddFromMenu<TItemText>(Text, [](TItemText& X) { X.Text()->SetValue("Kelmora"); });
       }, " G1 "},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    NewDocument();
    EXPECT_EQ(doc_->ItemPanel()->DX(), 600);
    EXPECT_EQ(doc_->ItemPanel()->DY(), 400);
    EXPECT_EQ(doc_->ItemPanel()->DZ(), 19);
    C.Add(*this);
    const Lines_t Program = GenerateClean(C.Name);
    EXPECT_TRUE(std::any_of(Program.begin(), Program.end(),
                            [&](const std::string& L) { return Contains(L, C.Cut); }))
        << Joined(Program);
  }
}


// The first try of a new user: Bohren > Vertikalbohrung, X 300, Y 200,
// Durchmesser 8, Typ 0, OK, and the program. One drilling, generated through
// the document: one drill group with its cycle at the hole.
TEST_F(DefaultInstallation, OneVerticalDrillingGenerates) {
  NewDocument();
  AddFromMenu<TItemVert>(VertikalBohrung, [](TItemVert& V) {
    V.Pos()->PosX()->SetValue(300);
    V.Pos()->PosY()->SetValue(200);
    V.Diameter()->SetValue(8);
    V.Tooltype()->SetValue(0);
  });
  const Lines_t Program = GenerateClean("BOHRUNG");
  EXPECT_EQ(std::count_if(Program.begin(), Program.end(),
                          [](const std::string& L) { return Contains(L, "SETDRILLS("); }),
            1)
      << Joined(Program);
  EXPECT_EQ(std::count_if(Program.begin(), Program.end(),
                          [](const std::string& L) { return Contains(L, "BORINGVER("); }),
            1)
      << Joined(Program);
}

// A panel with an item of every kind the menus create, each with values
// that a woodworker would enter and that find a tool on the demo machine:
// vertical drillings of every common diameter (the gang of two 8 mm holes
// 32 apart among them), through and horizontal drillings, hole rows,
// a closed contour of lines and arcs, a groove, both pockets, a text and a
// block of NC code. Generated inline and on the worker thread: the same
// program, no item error, and every kind's block in it.
TEST_F(DefaultInstallation, EveryItemKindOfTheMenusGeneratesInlineAndOnTheWorker) {
  NewDocument();
  doc_->BeginUpdate();
  for (const auto& [X, D] : std::vector<std::pair<Double, Double>>{
           {60, 5}, {100, 8}, {132, 8}, {200, 10}, {300, 35}, {400, 15}})
    AddFromMenu<TItemVert>(VertikalBohrung, [&](TItemVert& V) {
      V.Pos()->PosX()->SetPosRef(0, X, "");
      V.Pos()->PosY()->SetPosRef(0, 60, "");
      V.Diameter()->SetValue(D);
      V.Depth()->SetValue(D == 35 ? 13 : 12);
      V.Tooltype()->SetValue(0);
    });
  AddFromMenu<TItemVert>(VertikalBohrung, [](TItemVert& V) {
    V.Pos()->PosX()->SetPosRef(0, 500, "");
    V.Pos()->PosY()->SetPosRef(0, 60, "");
    V.Diameter()->SetValue(5);
    V.Tooltype()->SetValue(0);
    V.SetThrough(true);
  });
  AddFromMenu<TItemLochreihe>(VertikaleLochreihe, [](TItemLochreihe& R) {
    R.Diameter()->SetValue(5);
    R.Depth()->SetValue(12);
    R.Tooltype()->SetValue(0);
    R.Grid()->SetValue(32);
  });
  AddFromMenu<TItemBohrung>(HorizontalBohrung, [](TItemBohrung& H) {
    H.Diameter()->SetValue(8);
    H.Depth()->SetValue(30);
    H.Tooltype()->SetValue(0);
  });
  AddFromMenu<TItemLochreihe>(HorizontaleLochreihe, [](TItemLochreihe& R) {
    R.Diameter()->SetValue(8);
    R.Depth()->SetValue(30);
    R.Tooltype()->SetValue(0);
  });
  AddFromMenu<TItemKontur>(Konturstartpunkt, [](TItemKontur& K) {
    K.StartRef()->SetRef(TVektor{150, 150, 5});
    K.Diameter()->SetValue(20);
    K.Tooltype()->SetValue(1);
  });
  AddFromMenu<TItemLine>(Linie, [](TItemLine& L) {
    L.P0()->SetRef(TVektor{150, 150, 5});
    L.P1()->SetRef(TVektor{450, 150, 5});
  });
  AddFromMenu<TItemArc>(Bogen, [](TItemArc& A) {
    A.SetData0(TVektor{450, 150, 5}, TVektor{450, 250, 5}, 50, false, false);
  });
  AddFromMenu<TItemLine>(Linie, [](TItemLine& L) {
    L.P0()->SetRef(TVektor{450, 250, 5});
    L.P1()->SetRef(TVektor{150, 150, 5});
  });
  AddFromMenu<TItemNut>(Nut, [](TItemNut& N) {
    N.P0()->SetRef(TVektor{0, 380, 8});
    N.P1()->SetRef(TVektor{600, 380, 8});
    N.Width()->SetValue(4);
  });
  AddFromMenu<TItemKT>(Kreistasche, [](TItemKT& P) {
    P.P0()->SetRef(TVektor{80, 300, 0});
    P.Diameter()->SetValue(40);
    P.Depth()->SetValue(8);
    P.ToolDiam()->SetValue(12);
    P.Tooltype()->SetValue(1);
    P.Pocket()->SetValue(true);
  });
  AddFromMenu<TItemRT>(Rechtecktasche, [](TItemRT& P) {
    P.P0()->SetRef(TVektor{300, 320, 0});
    P.Width()->SetValue(120);
    P.Height()->SetValue(30);
    P.Depth()->SetValue(10);
    P.ToolDiam()->SetValue(12);
    P.Tooltype()->SetValue(1);
    P.Pocket()->SetValue(true);
  });
  AddFromMenu<TItemText>(Text, [](TItemText& T) {
    T.GetRef()->SetRef(TVektor{420, 280, 2});
    T.Text()->SetValue("K 1");
    T.Height()->SetValue(40);
    T.Diameter()->SetValue(6);
    T.Tooltype()->SetValue(1);
    TFont F = T.Font();
    F.Name = "DejaVu Sans";
    T.SetFont(F);
  });
  AddFromMenu<TItemDIN>(DinCode, [](TItemDIN& C) { C.Lines().Add("M08 ; Absaugung ein"); });
  doc_->EndUpdate();

  const Lines_t Inline = GenerateClean("ALLKINDS");
  const std::string Program = Joined(Inline);
  for (const char* Block : {"BORINGVER(", "BORINGHOR(", "SETDRILLS(", "CHANGETOOL(", " G2 ", " G3 ",
                            "M08 ; Absaugung ein"})
    EXPECT_NE(Program.find(Block), std::string::npos) << Block << "\n" << Program;

  UseNcThreads = true;
  doc_->SetNCFileName("ALLKINDS");
  doc_->GenerateProgram();
  EXPECT_TRUE(doc_->Generating());
  for (int Wait = 0; doc_->Generating() && Wait < 3000; ++Wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    PumpMainThreadQueue();
  }
  ASSERT_FALSE(doc_->Generating());
  EXPECT_FALSE(doc_->HasErrors());
  EXPECT_EQ(ReadLines(ResolvePath(doc_->LastNcTextName())), Inline);
}

// Each shipped sample document opens on the shipped installation and
// generates on the demo machine with no item error; its DXF export is read
// by an independent reader, and is the export of what the generator builds
// today. The drawing for the DXF import is what the exporter writes of its
// panel, and opens and generates as well.
TEST_F(DefaultInstallation, TheSamplesOpenGenerateAndExport) {
  const bool Ezdxf = std::system("/usr/bin/python3 -c 'import ezdxf' >/dev/null 2>&1") == 0;
  // Opening and saving remember the file kind for the open dialog; the
  // shipped settings stay as they are.
  const Integer Filter = SystemRec.LastFilter;
  auto Export = [&](TKelmDoc& Doc, const std::string& Name) {
    const std::filesystem::path F = dir_ / Name;
    Doc.SaveToFile(F.string());
    return ReadBytes(F);
  };
  auto EzdxfCount = [&](const std::string& Name) {
    const std::filesystem::path Script = dir_ / "count.py";
    WriteBytes(Script,
               "import sys, ezdxf\n"
               "doc = ezdxf.readfile(sys.argv[1])\n"
               "print(len(doc.modelspace()) + sum(len(b) for b in doc.blocks if not b.name.startswith('*')))\n");
    int Status = -1;
    const std::string Out =
        RunAndRead("/usr/bin/python3 '" + Script.string() + "' '" + (dir_ / Name).string() + "' 2>&1", Status);
    EXPECT_EQ(Status, 0) << Out;
    return std::atoi(Out.c_str());
  };
  for (const auto& S : samples::Documents()) {
    SCOPED_TRACE(S.FileName);
    const std::string Stem = std::filesystem::path(S.FileName).stem().string();
    ASSERT_TRUE(std::filesystem::exists(dir_ / "bin" / S.FileName));
    NewDocument();
    doc_->LoadFromFile((dir_ / "bin" / S.FileName).string());
    const std::unique_ptr<TKelmDoc> Fresh = samples::Build(S);
    EXPECT_EQ(doc_->ItemPlatte()->Elements().Count(), Fresh->ItemPlatte()->Elements().Count());
    GenerateClean(UpperCase(Stem));
    const std::string Shipped = Export(*doc_, Stem + ".DXF");
    EXPECT_EQ(Export(*Fresh, Stem + "_NEU.DXF"), Shipped);
    if (Ezdxf) {
      EXPECT_GT(EzdxfCount(Stem + ".DXF"), 4);
    }
  }
  const auto& D = samples::Drawing();
  EXPECT_EQ(Export(*samples::Build(D), "FACHBODEN_NEU.DXF"), ReadBytes(dir_ / "bin" / D.FileName));
  NewDocument();
  doc_->LoadFromFile((dir_ / "bin" / D.FileName).string());
  EXPECT_GT(doc_->ItemPlatte()->Elements().Count(), 8);
  EXPECT_EQ(doc_->ItemPanel()->DX(), 564);
  GenerateClean("FACHBODEN");
  SystemRec.LastFilter = Filter;
  if (Ezdxf) {
    EXPECT_GT(EzdxfCount("FACHBODEN_NEU.DXF"), 8);
  }
}

// Each sample generates on the demo machine, and its program replayed in the
// simulator draws every drilling on a hole of the panel: each spindle's mark
// on a hole of its diameter, inside the panel, from the top or the edge down
// to the hole's bottom; and every hole has its mark.
TEST_F(DefaultInstallation, TheSamplesDrillMarksLieOnTheirHoles) {
  int Samples = 0;
  for (const auto& S : samples::Documents()) {
    SCOPED_TRACE(S.FileName);
    NewDocument();
    doc_->LoadFromFile((dir_ / "bin" / S.FileName).string());
    const Lines_t Program = GenerateClean(UpperCase(std::filesystem::path(S.FileName).stem().string()));
    const std::vector<TDrillMark> Marks = DrillMarks(*CurrentMachine(), Program);
    if (Marks.empty()) continue;  // a panel without drillings
    ++Samples;
    EXPECT_EQ(MarksOffTheHoles(*doc_, Marks), "") << Joined(Program);
  }
  EXPECT_EQ(Samples, 3);  // the side, the door and the bottom
}

// The same panel on each of the four stops and moved on the table: the
// programs' drilling cycles carry the stop and the panel's offset, and the
// simulation draws the drillings on the panel's holes all the same.
TEST_F(DefaultInstallation, DrillMarksLieOnTheHolesOnEveryStop) {
  for (const samples::TSample& S : {samples::Documents()[0], samples::Documents()[2]}) {
    for (const Integer Stop : {1, 2, 3, 4}) {
      SCOPED_TRACE(std::string(S.FileName) + " on stop " + std::to_string(Stop));
      doc_ = samples::Build(S);
      doc_->SetAnschlag(Stop);
      doc_->ItemPanel()->Ofs()->SetVektor(Vektor(20, 10, 0));
      const Lines_t Program = GenerateClean("STOP" + std::to_string(Stop));
      EXPECT_TRUE(std::any_of(Program.begin(), Program.end(), [&](const std::string& L) {
        return Contains(L, ("SETOFFSET(" + std::to_string(Stop) + ",").c_str());
      })) << Joined(Program);
      const std::vector<TDrillMark> Marks = DrillMarks(*CurrentMachine(), Program);
      EXPECT_FALSE(Marks.empty());
      EXPECT_EQ(MarksOffTheHoles(*doc_, Marks), "") << Joined(Program);
    }
  }
}

// A 12 mm hole has no drill on the drilling head: the 12 mm cutter of the
// main spindle drills it as a single tool, and the simulation draws it on
// its hole as well, at the machine's origin and on a stop away from it.
TEST_F(DefaultInstallation, ADrillingOfTheMainSpindleLiesOnItsHole) {
  for (const Integer Stop : {1, 3}) {
    SCOPED_TRACE(Stop);
    NewDocument();
    doc_->SetAnschlag(Stop);
    AddFromMenu<TItemVert>(VertikalBohrung, [](TItemVert& V) {
      V.Pos()->PosX()->SetValue(300);
      V.Pos()->PosY()->SetValue(200);
      V.Diameter()->SetValue(12);
      V.Tooltype()->SetValue(0);
    });
    const Lines_t Program = GenerateClean("B12");
    EXPECT_TRUE(std::any_of(Program.begin(), Program.end(), [](const std::string& L) {
      return Contains(L, "CHANGETOOL(12,");
    })) << Joined(Program);
    const std::vector<TDrillMark> Marks = DrillMarks(*CurrentMachine(), Program);
    EXPECT_EQ(Marks.size(), 1u);
    EXPECT_EQ(MarksOffTheHoles(*doc_, Marks), "") << Joined(Program);
  }
}
// The Y words of a program's lines.
std::vector<Extended> YWords(const Lines_t& Program) {
  std::vector<Extended> Ys;
  for (const std::string& L : Program)
    for (std::size_t P = L.find(" Y"); P != std::string::npos; P = L.find(" Y", P + 2)) {
      const char* Begin = L.c_str() + P + 2;
      char* End = nullptr;
      const Extended Y = std::strtold(Begin, &End);
      if (End != Begin) Ys.push_back(Y);
    }
  return Ys;
}

// The sample bottom with its groove 10 m and 1e15 mm wide: the groove's
// passes would leave the demo machine's Y range (-500 to 2100), so the
// groove is an error of its item and none of its passes is written; the
// rest of the panel is. However wide the groove, the generation ends at
// once and its program is no longer than the sample's.
TEST_F(DefaultInstallation, AGrooveWiderThanTheRangeIsAnItemErrorAndWritesNoPass) {
  NewDocument();
  doc_->LoadFromFile((dir_ / "bin" / "Boden.LDF").string());
  const Lines_t Sample = GenerateClean("BODEN");
  ASSERT_FALSE(YWords(Sample).empty());
  for (const char* Name : {"groove-width-1e4.LDF", "groove-width-1e15.LDF"}) {
    SCOPED_TRACE(Name);
    NewDocument();
    doc_->LoadFromFile((std::filesystem::path(KL_TEST_DATA) / "ldf" / Name).string());
    const Lines_t Program = Generate("BODEN");
    // The passes' low side leaves the range first: min_Y.
    EXPECT_EQ(ItemErrors(*doc_->ItemPlatte()), "TItemNut: " + ItemErrorText(6) + "\n") << Joined(Program);
    EXPECT_TRUE(std::any_of(Program.begin(), Program.end(),
                            [](const std::string& L) { return Contains(L, "BORINGHOR("); }))
        << Joined(Program);
    EXPECT_LT(Program.size(), Sample.size()) << Joined(Program);
    for (const Extended Y : YWords(Program)) {
      EXPECT_GE(Y, -500) << Joined(Program);
      EXPECT_LE(Y, 2100) << Joined(Program);
    }
  }
}

// The shipped installation with its tool list cut inside the last tool,
// after its spindle speed: that tool reads without feed.
class CutToolListInstallation : public DefaultInstallation {
protected:
  void SetUp() override {
    dir_ = MakeTempDir("poststart");
    savedThreads_ = UseNcThreads;
    const std::filesystem::path Source = dir_ / "source";
    std::filesystem::copy(DemoDataDir(), Source, std::filesystem::copy_options::recursive);
    std::filesystem::copy_file(std::filesystem::path(KL_TEST_DATA) / "machine" / "tool-list-cut-in-tool18.WKZ",
                               Source / "DEMO840D.WKZ", std::filesystem::copy_options::overwrite_existing);
    ini_ = StartInstallation(Source, dir_ / "bin");
    before_ = ReadBytes(ini_);
    machineBefore_ = ReadBytes(dir_ / "bin" / "DEMO840D.INI");
    UseNcThreads = false;
    savedShow_ = ShowJobError;
    ShowJobError = [this](const std::string& M) { shown_.push_back(M); };
  }
  void TearDown() override {
    ShowJobError = savedShow_;
    DefaultInstallation::TearDown();
  }

  std::function<void(const std::string&)> savedShow_;
  std::vector<std::string> shown_;
};

// The argument of a drilling cycle that holds the feed (the one before the
// cycle number), or the value of an F word; empty when the line has none.
std::string FeedOf(const std::string& Line) {
  const std::size_t Open = Line.find("BORING");
  if (Open != std::string::npos && Line.find('(', Open) != std::string::npos) {
    const std::size_t End = Line.rfind(',');
    const std::size_t Begin = Line.rfind(',', End - 1);
    return Line.substr(Begin + 1, End - Begin - 1);
  }
  const std::size_t F = Line.find(" F");
  if (F == std::string::npos) return "";
  return Line.substr(F + 2, Line.find(' ', F + 2) - F - 2);
}

// A sample or a horizontal drilling that drills with the tool without feed
// is not written: the generation ends with an error naming the tool; no
// program holds a cut at feed 0.
TEST_F(CutToolListInstallation, NoProgramCutsAtFeedZero) {
  int Refused = 0;
  auto Check = [&](const std::string& Name) {
    shown_.clear();
    const Lines_t Program = Generate(Name);
    if (!shown_.empty()) {
      ++Refused;
      ASSERT_EQ(shown_.size(), 1u);
      EXPECT_NE(shown_[0].find("tool 18 \"H10 L\""), std::string::npos) << shown_[0];
      EXPECT_EQ(doc_->LastNcTextName(), "");
      EXPECT_TRUE(Program.empty());
      EXPECT_FALSE(std::filesystem::exists(ResolvePath(CurrentMachine()->OutputFileName())))
          << CurrentMachine()->OutputFileName();
      return;
    }
    for (const std::string& L : Program)
      if (IsCut(L)) {
        EXPECT_NE(FeedOf(L), "0") << L;
      }
  };
  for (const auto& S : samples::Documents()) {
    SCOPED_TRACE(S.FileName);
    NewDocument();
    doc_->LoadFromFile((dir_ / "bin" / S.FileName).string());
    Check(UpperCase(std::filesystem::path(S.FileName).stem().string()));
  }
  // A horizontal drilling as the form makes it, into each edge.
  for (Integer Face = 1; Face <= 4; ++Face) {
    SCOPED_TRACE(Face);
    NewDocument();
    AddFromMenu<TItemBohrung>(HorizontalBohrung, [Face](TItemBohrung& H) { H.SetSide(Face); });
    Check("HORI" + IntToStr(Face));
  }
  EXPECT_GE(Refused, 1);
}

// A panel generated once, then given a horizontal drilling with the tool
// without feed: the refused generation leaves no program where the earlier
// one was written, and the document names none, so neither the program view
// nor the job list takes the earlier program for this panel's.
TEST_F(CutToolListInstallation, ARefusedProgramLeavesNoneOfAnEarlierRun) {
  int Refused = 0;
  for (Integer Face = 1; Face <= 4; ++Face) {
    SCOPED_TRACE(Face);
    NewDocument();
    AddFromMenu(VertikalBohrung);
    const std::string Name = "STALE" + IntToStr(Face);
    shown_.clear();
    ASSERT_FALSE(Generate(Name).empty());
    ASSERT_TRUE(shown_.empty()) << shown_[0];
    const std::string Earlier = ResolvePath(doc_->LastNcTextName());
    ASSERT_TRUE(std::filesystem::exists(Earlier));
    AddFromMenu<TItemBohrung>(HorizontalBohrung, [Face](TItemBohrung& H) { H.SetSide(Face); });
    const Lines_t Program = Generate(Name);
    if (shown_.empty()) continue;
    ++Refused;
    EXPECT_NE(shown_[0].find("no program is written"), std::string::npos) << shown_[0];
    EXPECT_EQ(doc_->LastNcTextName(), "");
    EXPECT_TRUE(Program.empty());
    EXPECT_FALSE(std::filesystem::exists(Earlier)) << Earlier;
    EXPECT_EQ(ResolvePath(CurrentMachine()->OutputFileName()), Earlier);
  }
  EXPECT_GE(Refused, 1);
}
}  // namespace
}  // namespace kl
