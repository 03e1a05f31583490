#include "machine/NC_Special.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "machine/Loadbase.h"
#include "machine/NC_Data.h"
#include "machine/NC_Drill.h"
#include "machine/NC_Elements.h"
#include "tests/machine/NcTestKinds.h"
#include "tests/machine/NcTestSupport.h"
#include "tests/support/TestWriter.h"

namespace kl {
namespace {

using Log = std::vector<std::string>;

TStringList CodeLines(std::initializer_list<const char*> Lines) {
  TStringList l;
  for (const char* s : Lines) l.Add(s);
  return l;
}

// ------------------------------------------------------------------- cups

TEST(NcCup, OneCupLineThroughTheBaseWriter) {
  TNC_Sauger cup;
  cup.Init(TVektor{123.4L, 56.7L, 0});
  EXPECT_FALSE(cup.Remove);
  EXPECT_EQ(cup.KindIndex, 1);
  EXPECT_TRUE(cup.HasToolPos());
  EXPECT_EQ(cup.ToolPosNr(), 0);

  TTestWriter plain;
  cup.Write(&plain);
  ASSERT_EQ(plain.CupLines().Count(), 1);
  EXPECT_EQ(plain.CupLines()[0], "123.4 56.7");
  EXPECT_EQ(plain.ProgramLines().Count(), 0);
  EXPECT_EQ(plain.CallsOf("SelectPlace"), (Log{"SelectPlace(0,0)"}));

  // A post-processor base writes it although it has no tool position.
  ncbtest::TTestMachX x;
  cup.Write(&x);
  EXPECT_EQ(x.Log, (Log{"WriteSuctionCup", "SelectPlace(0,0)"}));
  ASSERT_EQ(x.CupLines().Count(), 1);
  EXPECT_EQ(x.CupLines()[0], "123.4 56.7");
}

// ------------------------------------------------------------- text lines

TEST(NcText, LinesArePositionedAndCountedFromOne) {
  const TStringList lines = CodeLines({"G4 F1", "M0"});
  TNC_Txt t(TVektor{5, 6, 7}, &lines);
  EXPECT_FALSE(t.Remove);
  EXPECT_EQ(t.KindIndex, 0);
  EXPECT_EQ(t.Position.x, 5);
  EXPECT_EQ(t.StartPoint.x, 0);  // only the position is given
  ASSERT_EQ(t.LineCount(), 2);
  EXPECT_EQ(t.GetLine(1), "G4 F1");
  EXPECT_EQ(t.GetLine(2), "M0");
  EXPECT_THROW(t.GetLine(0), ERangeError);
  EXPECT_THROW(t.GetLine(3), ERangeError);

  // The copy owns lines of its own.
  std::unique_ptr<TNC_Obj> c = t.Copy();
  auto* copy = dynamic_cast<TNC_Txt*>(c.get());
  ASSERT_NE(copy, nullptr);
  t.Lines.Clear();
  EXPECT_EQ(copy->LineCount(), 2);

  TNC_Txt empty(TVektor{}, nullptr);
  EXPECT_EQ(empty.LineCount(), 0);
}

// ------------------------------------------------- on the demo machine

class NcSpecialDemo : public ncbtest::DemoMachine {
protected:
  void SetUp() override { MakeMachine(); }
};

TEST_F(NcSpecialDemo, TextAlwaysHasPlaceOneAndCupsNone) {
  const TStringList lines = CodeLines({"M0"});
  TNC_Txt t(TVektor{5, 6, 0}, &lines);
  t.WorstError = 7;
  t.MakeToolPositions(m);
  EXPECT_EQ(t.WorstError, 0);
  ASSERT_EQ(t.ToolPositions.Size(), 1);
  EXPECT_EQ(t.FirstToolPos()->PlaceNr, 1);
  t.SetCurrentToolPos(t.FirstToolPos());
  t.Write(m);
  EXPECT_EQ(m->Log, (Log{"WriteText", "SelectPlace(1,0)"}));

  // Without a machine definition no position is made.
  TNC_Txt loose(TVektor{}, &lines);
  TTestWriter plain;
  loose.MakeToolPositions(&plain);
  EXPECT_EQ(loose.ToolPositions.Size(), 0);

  TNC_Sauger cup;
  cup.Init(TVektor{500, 300, 0});
  cup.MakeToolPositions(m);
  EXPECT_EQ(cup.ToolPositions.Size(), 0);
  EXPECT_EQ(cup.WorstError, 0);
  EXPECT_TRUE(cup.HasToolPos());
}

TEST_F(NcSpecialDemo, AProbeNeedsAToolOfType99) {
  TNC_Tast probe;
  probe.Init(TVektor{1000, 500, 0});
  EXPECT_EQ(probe.ToolType, 99);
  EXPECT_EQ(probe.KindIndex, 1);
  EXPECT_TRUE(probe.CheckDiameter(m));
  probe.MakeToolPositions(m);
  EXPECT_EQ(probe.ToolPositions.Size(), 0);
  EXPECT_EQ(probe.WorstError, 1);
  probe.Write(m);
  EXPECT_EQ(m->Log, (Log{"WriteProbe"}));

  // With the 20 mm cutter's tool typed 99 the probe finds its place.
  m->Definition()->Tools().FindTool(6)->Type = 99;
  probe.MakeToolPositions(m);
  ASSERT_EQ(probe.ToolPositions.Size(), 1);
  EXPECT_EQ(probe.FirstToolPos()->PlaceNr, 11);
}

// Text and cup objects pass the tool announcements on to the next object;
// at the end of the list they announce no tool.
TEST(NcToolHandOver, TextAndCupForwardToTheNextObject) {
  TRefList list;
  const TStringList lines = CodeLines({"M0"});
  auto* text = new TNC_Txt(TVektor{}, &lines);
  auto* cup = new TNC_Sauger;
  auto* drill = new TNC_VB;
  list.Append(text);
  list.Append(cup);
  list.Append(drill);
  drill->SetCurrentToolPos(ncbtest::AddPos(*drill, 3, TVektor{}));

  TTestWriter w;
  text->SelectPlaceTool(&w);
  cup->SelectPlaceTool(&w);
  EXPECT_EQ(w.CallsOf("SelectPlaceTool"), (Log{"SelectPlaceTool(3,0,{3})", "SelectPlaceTool(3,0,{3})"}));

  w.ClearCalls();
  text->AnnounceNextTool(&w, 5, TPlaceSet().set(5));
  EXPECT_EQ(w.NextPlace(), 3);
  EXPECT_EQ(w.NextPlaceSet(), TPlaceSet().set(3));

  // Last in the list: no tool is selected and nothing is announced.
  list.Remove(drill);
  delete drill;
  w.ClearCalls();
  w.SetNextTool(9);
  cup->SelectPlaceTool(&w);
  cup->AnnounceNextTool(&w, 5, TPlaceSet().set(5));
  EXPECT_EQ(w.CallsOf("SelectPlaceTool"), (Log{"SelectPlaceTool(0,0,{})"}));
  EXPECT_EQ(w.NextPlace(), 9);
}

// ------------------------------------------------------------- end to end

class NcProgram : public nctest::NcFixture {
protected:
  void SetUp() override {
    nctest::NcFixture::SetUp();
    ClearNcKinds();
    RegisterNcElementKinds();
    RegisterNcDrillKinds();
    RegisterNcSpecialKinds();
  }

  // The calls that make up the program, in order, from its beginning on.
  static Log ProgramCalls(const TTestWriter& W) {
    static const std::set<std::string> names = {
        "BeginProgram",     "SelectPlace", "SelectPlaceTool", "ThroughDepth",
        "WriteCupPosition", "AddCupLine",  "AddLine",         "EndProgram"};
    Log r;
    bool begun = false;
    for (const std::string& c : W.Calls) {
      begun = begun || c.rfind("BeginProgram(", 0) == 0;
      if (begun && names.count(c.substr(0, c.find('(')))) r.push_back(c);
    }
    return r;
  }
};

TEST_F(NcProgram, DrillingsTextAndCupFromRecords) {
  auto g = std::make_unique<TxNcGen>();
  g->AddRecord(nctest::PanelRecord(600, 400, 19));
  TxParRec d8 = nctest::Record(pkDrilling, 21, 0, TVektor{300, 200, 0}, 0);
  d8.Diameter = 8;
  d8.Depth = 12;
  g->AddRecord(d8);
  TxParRec d5 = nctest::Record(pkDrilling, 22, 0, TVektor{350, 300, 0}, 0);
  d5.Diameter = 5;
  d5.Depth = 19;
  d5.Through = true;
  g->AddRecord(d5);
  TxParRec text = nctest::Record(pkCode, 23, 0, TVektor{50, 60, 0}, 0);
  text.SetLines(CodeLines({"G4 F1", "M0"}));
  g->AddRecord(text);
  g->AddRecord(nctest::Record(pkCup, 24, 0, TVektor{123.4L, 56.7L, 0}, 0));
  g->SetJobName("PLATTE7");

  Log errors;
  g->ErrorCallback = [&](Cardinal Id, Integer Copy, Integer Code) {
    errors.push_back(Format("%d/%d/%d", {static_cast<Integer>(Id), Copy, Code}));
  };
  TTestWriter* w = Writer();
  w->ClearCalls();
  ASSERT_TRUE(g->Generate(w));
  EXPECT_TRUE(errors.empty()) << errors[0];
  // Text first, then the cup, then the drillings (the through drilling
  // nearer to the cup). Text and cup hand the tool selection on to the
  // next object that needs a tool.
  EXPECT_EQ(ProgramCalls(*w), (Log{
                                  "BeginProgram(PLATTE7)",
                                  "SelectPlaceTool(5,0,{5})",
                                  "SelectPlace(1,0)",
                                  "SelectPlaceTool(5,0,{5})",
                                  "SelectPlace(0,0)",
                                  "WriteCupPosition((123.4;56.7;0))",
                                  "AddCupLine(123.4 56.7)",
                                  "SelectPlaceTool(1,0,{1})",
                                  "SelectPlace(5,0)",
                                  "ThroughDepth(0)",
                                  "SelectPlaceTool(0,0,{})",
                                  "SelectPlace(1,0)",
                                  "EndProgram()",
                              }))
      << w->Text();
  std::vector<std::string> classes;
  for (TRefNode* n = g->WorkPiece()->Objects.Head(); n; n = n->Next())
    classes.push_back(n->ClassName());
  EXPECT_EQ(classes, (Log{"TNC_Txt", "TNC_Sauger", "TNC_DB", "TNC_VB"}));
  // Through the 19 mm panel; the drill has no overlap.
  auto* through = static_cast<TNC_DB*>(g->WorkPiece()->Objects.Head()->Next()->Next());
  EXPECT_EQ(through->EndDepth, 19);
  EXPECT_EQ(through->Cycle, 0);
  ASSERT_EQ(w->CupLines().Count(), 1);
  EXPECT_EQ(w->CupLines()[0], "123.4 56.7");
}

}  // namespace
}  // namespace kl
