#include "machine/Loadbase.h"

#include <gtest/gtest.h>

#include <cstring>

#include "machine/NC_Data.h"
#include "platform/Extended10.h"
#include "tests/machine/NcTestKinds.h"

namespace kl {
namespace {

using namespace nctest;

class BuilderTest : public ::testing::Test {
protected:
  void SetUp() override {
    ClearNcKinds();
    RegisterTestKinds();
  }
  void TearDown() override { ClearNcKinds(); }

  static std::vector<TNC_Obj*> Objects(const TxNcGen& G) {
    std::vector<TNC_Obj*> v;
    for (TRefNode* n = G.WorkPiece()->Objects.Head(); n; n = n->Next())
      v.push_back(static_cast<TNC_Obj*>(n));
    return v;
  }
  static TNcKind KindOf(TNC_Obj* O) {
    if (auto* t = dynamic_cast<TTestOp*>(O)) return t->Kind;
    return dynamic_cast<TTestContour&>(*O).Kind;
  }
};

TEST(ParRecTest, FieldsSitAtTheirOffsetsInAZeroFilledImage) {
  TxParRec r;
  for (std::size_t i = 0; i < sizeof(TxParFields); ++i) ASSERT_EQ(r.Bytes()[i], 0) << i;
  r.Kind = 7;
  r.ItemId = 0x01020304;
  r.P0 = TVektor{1.5L, -2, 3};
  r.RotAngle = 45;
  r.Feed = 80;
  r.Flags = pfStop0 | pfReversible;
  r.LeadOutValue = 2.5L;
  r.Anschlag = 3;
  Integer i32;
  std::memcpy(&i32, r.Bytes(), 4);
  EXPECT_EQ(i32, 7);
  std::memcpy(&i32, r.Bytes() + 4, 4);
  EXPECT_EQ(i32, 0x01020304);
  EXPECT_EQ(BytesToExtended(r.Bytes() + 78), 1.5L);
  EXPECT_EQ(BytesToExtended(r.Bytes() + 88), -2.0L);
  EXPECT_EQ(BytesToExtended(r.Bytes() + 98), 3.0L);
  EXPECT_EQ(BytesToExtended(r.Bytes() + 377), 45.0L);
  std::memcpy(&i32, r.Bytes() + 392, 4);
  EXPECT_EQ(i32, 80);
  std::memcpy(&i32, r.Bytes() + 473, 4);
  EXPECT_EQ(i32, 0x50);
  EXPECT_EQ(BytesToExtended(r.Bytes() + 495), 2.5L);
  std::memcpy(&i32, r.Bytes() + 505, 4);
  EXPECT_EQ(i32, 3);
  const TVektor p = r.P0;
  EXPECT_EQ(p.y, -2.0L);
}

TEST(ParRecTest, FelderKeepsFifteenCharactersAndEdgeDataStartsAtPanelDX) {
  TxParRec r;
  r.SetFelder("1234567890ABCDEFGH");
  EXPECT_EQ(r.Bytes()[521], 15);
  EXPECT_EQ(r.GetFelder(), "1234567890ABCDE");
  r.SetFelder("12");
  EXPECT_EQ(r.GetFelder(), "12");
  EXPECT_EQ(r.Bytes()[524], 0);  // the rest cleared

  r.PanelDX = 600;
  r.Priority = 9;  // 28 bytes after PanelDX
  const TxEdgeData e = r.EdgeData();
  Double d;
  std::memcpy(&d, e.data(), 8);
  EXPECT_EQ(d, 600.0);
  EXPECT_EQ(e[28], 9);
}

TEST(ParRecTest, TheRecordOwnsACopyOfTheCodeLines) {
  TStringList itemLines;
  itemLines.Add("G0 X0");
  itemLines.Add("M30");
  TxParRec r;
  r.SetLines(itemLines);
  TxParRec stored = r;
  // The user edits the item while a generation may still read the record.
  itemLines.SetString(0, "changed");
  itemLines.Clear();
  ASSERT_TRUE(stored.Lines);
  ASSERT_EQ(stored.Lines->Count(), 2);
  EXPECT_EQ((*stored.Lines)[0], "G0 X0");
  const Cardinal ref = stored.LinesRef;
  EXPECT_EQ(ref, 0u);
}

TEST(ParRecTest, FaceOfNormalNeedsAnExactMatch) {
  for (Integer f = 0; f <= 5; ++f) EXPECT_EQ(FaceOfNormal(VektorFromFace(f)), f);
  EXPECT_EQ(FaceOfNormal(TVektor{0, 0, 0}), 0);
  EXPECT_EQ(FaceOfNormal(TVektor{1, 0, 1e-12L}), 0);
  EXPECT_EQ(FaceOfNormal(TVektor{0.5L, 0.5L, 0}), 0);
}

TEST_F(BuilderTest, AScriptedStreamOfRecordsBecomesTheNcObjectTree) {
  TxNcGen g;
  std::vector<TxParRec> stream;
  stream.push_back(PanelRecord(600, 400, 19));
  TxParRec drill = Record(pkDrilling, 10, 0, TVektor{50, 60, 0});
  drill.Depth = 12;
  stream.push_back(drill);
  TxParRec through = Record(pkDrilling, 11, 0, TVektor{70, 60, 0});
  through.Through = true;
  stream.push_back(through);
  stream.push_back(Record(pkDrilling, 12, 1, TVektor{0, 30, 9}));
  TxParRec bottom = Record(pkDrilling, 13, 5, TVektor{5, 5, 0});
  bottom.Through = true;
  stream.push_back(bottom);
  stream.push_back(Record(pkContourStart, 20, 0, TVektor{0, 0, 0}));
  stream.push_back(Record(pkStartPoint, 20, 0, TVektor{0, 0, 0}));
  stream.push_back(LineRecord(21, TVektor{0, 0, 0}, TVektor{100, 0, 0}));
  stream.push_back(Record(pkContourStart, 30, 0, TVektor{10, 10, 0}));  // nested
  stream.push_back(LineRecord(31, TVektor{10, 10, 0}, TVektor{20, 10, 0}));
  stream.push_back(Record(pkContourEnd, 30, 0, TVektor{}));
  TxParRec arc = Record(pkArc, 22, 0, TVektor{100, 50, 0}, 0);
  arc.P1 = TVektor{100, 0, 0};
  stream.push_back(arc);
  stream.push_back(Record(pkContourEnd, 20, 0, TVektor{}));
  stream.push_back(LineRecord(40, TVektor{1, 1, 0}, TVektor{2, 2, 0}));  // loose
  stream.push_back(Record(pkGroove, 50, 0, TVektor{0, 100, 0}));
  stream.push_back(Record(pkCirclePocket, 51, 0, TVektor{200, 100, 0}));
  stream.push_back(Record(pkRectPocket, 52, 0, TVektor{300, 100, 0}));
  stream.push_back(Record(pkProbe, 53, 0, TVektor{1, 2, 0}));
  TStringList code;
  code.Add("M5");
  TxParRec text = Record(pkCode, 54, 0, TVektor{0, 0, 0});
  text.SetLines(code);
  stream.push_back(text);
  stream.push_back(Record(pkCup, 55, 0, TVektor{300, 200, 0}));
  stream.push_back(Record(pkCircle, 56, 0, TVektor{9, 9, 0}, 0));  // loose
  for (Integer k : {0, 14, 17}) stream.push_back(Record(k, 60, 0, TVektor{}));
  for (const TxParRec& r : stream) EXPECT_TRUE(g.AddRecord(r));

  TNC_WP& wp = *g.WorkPiece();
  ASSERT_EQ(wp.WorkPieceCount(), 1);
  EXPECT_TRUE(wp.HasPanel);
  TWorkPieceData* panel = wp.GetWorkPiece(0);
  EXPECT_EQ(panel->DimX(), 600);
  EXPECT_EQ(panel->DimZ(), 19);
  EXPECT_EQ(panel->Ofs.y, 20);
  EXPECT_EQ(panel->SafetyDist(0), 5);
  EXPECT_EQ(panel->Felder, "12");

  const std::vector<TNC_Obj*> objs = Objects(g);
  const std::vector<std::pair<TNcKind, Cardinal>> expected = {
      {TNcKind::VertDrilling, 10},    {TNcKind::ThroughDrilling, 11}, {TNcKind::HorDrilling, 12},
      {TNcKind::ThroughDrilling, 13}, {TNcKind::Contour, 20},         {TNcKind::Contour, 30},
      {TNcKind::Groove, 50},          {TNcKind::CirclePocket, 51},    {TNcKind::RectPocket, 52},
      {TNcKind::Probe, 53},           {TNcKind::Text, 54},            {TNcKind::Cup, 55}};
  ASSERT_EQ(objs.size(), expected.size());
  for (std::size_t i = 0; i < objs.size(); ++i) {
    EXPECT_EQ(KindOf(objs[i]), expected[i].first) << i;
    EXPECT_EQ(objs[i]->ItemId, expected[i].second) << i;
    EXPECT_EQ(objs[i]->SourceId, expected[i].second) << i;
    EXPECT_EQ(objs[i]->Priority, 1) << i;
    EXPECT_EQ(objs[i]->WorkPieceIndex, 0) << i;
  }
  EXPECT_EQ(objs[2]->Face, 1u);
  EXPECT_EQ(objs[3]->Face, 5u);
  EXPECT_EQ(dynamic_cast<TTestOp*>(objs[10])->Lines, std::vector<std::string>{"M5"});

  // The outer contour holds its start point, its line and its arc; the
  // nested one its own line.
  auto* outer = dynamic_cast<TK_Gruppe*>(objs[4]);
  auto* inner = dynamic_cast<TK_Gruppe*>(objs[5]);
  ASSERT_EQ(outer->ElementCount(), 3);
  EXPECT_EQ(dynamic_cast<TTestElement*>(outer->FirstElement())->Kind, TNcKind::Point);
  EXPECT_EQ(dynamic_cast<TTestElement*>(outer->LastElement())->Kind, TNcKind::Arc);
  EXPECT_EQ(outer->LastElement()->Group, outer);
  EXPECT_EQ(outer->Elements.Nth(2)->Next(), outer->LastElement());
  EXPECT_EQ(static_cast<TK_Element*>(outer->Elements.Nth(2))->ItemId, 21u);
  ASSERT_EQ(inner->ElementCount(), 1);
  EXPECT_EQ(inner->FirstElement()->ItemId, 31u);
  EXPECT_EQ(g.CurrentContour(), nullptr);

  ASSERT_EQ(wp.LooseElements.Size(), 2);
  EXPECT_EQ(static_cast<TK_Element*>(wp.LooseElements.Head())->ItemId, 40u);
  EXPECT_EQ(static_cast<TK_Element*>(wp.LooseElements.Head())->Group, nullptr);

  // Every record is kept, in arrival order.
  ASSERT_EQ(g.Size(), static_cast<Integer>(stream.size()));
  g.Reset();
  TxParRec r;
  for (const TxParRec& s : stream) {
    ASSERT_TRUE(g.NextRecord(r));
    EXPECT_EQ(std::memcmp(r.Bytes(), s.Bytes(), sizeof(TxParFields)), 0);
  }
  EXPECT_FALSE(g.NextRecord(r));
}

TEST_F(BuilderTest, DrillingCopiesKeepTheirCopyNumbersAndElementsAfterAnEndAreLoose) {
  TxNcGen g;
  g.AddRecord(PanelRecord(600, 400, 19));
  for (Integer copy : {0, 4, 6, 2}) {
    TxParRec r = Record(pkDrilling, 10, 0, TVektor{Extended(copy), 0, 0});
    r.CopyNr = copy;
    g.AddRecord(r);
  }
  g.AddRecord(Record(pkContourEnd, 9, 0, TVektor{}));  // no open contour
  EXPECT_EQ(g.CurrentContour(), nullptr);
  g.AddRecord(Record(pkContourStart, 20, 0, TVektor{}));
  g.AddRecord(LineRecord(20, TVektor{0, 0, 0}, TVektor{1, 0, 0}));
  g.AddRecord(Record(pkContourEnd, 20, 0, TVektor{}));
  g.AddRecord(LineRecord(21, TVektor{1, 0, 0}, TVektor{2, 0, 0}));
  g.AddRecord(LineRecord(22, TVektor{2, 0, 0}, TVektor{3, 0, 0}));

  const std::vector<TNC_Obj*> objs = Objects(g);
  ASSERT_EQ(objs.size(), 5u);
  const Integer copies[] = {0, 4, 6, 2};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(objs[i]->CopyNr, copies[i]);
  EXPECT_EQ(dynamic_cast<TK_Gruppe*>(objs[4])->ElementCount(), 1);
  EXPECT_EQ(g.WorkPiece()->LooseElements.Size(), 2);
}

TEST_F(BuilderTest, EdgeModeMakesEdgeContoursWithTheEdgeDataAndObjectsKnowTheirPanel) {
  TxNcGen g;
  g.AddRecord(Record(pkProbe, 5, 0, TVektor{}));  // before any panel
  g.AddRecord(PanelRecord(600, 400, 19));
  g.AddRecord(Record(pkContourStart, 20, 0, TVektor{}));
  g.AddRecord(Record(pkContourEnd, 20, 0, TVektor{}));
  TxParRec edge;
  edge.Kind = pkEdgeMode;
  edge.PanelDX = 2.5;
  edge.Priority = 3;
  g.AddRecord(edge);
  EXPECT_TRUE(g.EdgeMode());
  g.AddRecord(PanelRecord(800, 400, 19));
  g.AddRecord(Record(pkContourStart, 21, 0, TVektor{}));
  g.AddRecord(Record(pkContourEnd, 21, 0, TVektor{}));

  const std::vector<TNC_Obj*> objs = Objects(g);
  ASSERT_EQ(objs.size(), 3u);
  EXPECT_EQ(objs[0]->WorkPieceIndex, -1);
  EXPECT_EQ(KindOf(objs[1]), TNcKind::Contour);
  EXPECT_EQ(objs[1]->WorkPieceIndex, 0);
  EXPECT_EQ(KindOf(objs[2]), TNcKind::EdgeContour);
  EXPECT_EQ(objs[2]->WorkPieceIndex, 1);
  auto* c = dynamic_cast<TTestContour*>(objs[2]);
  Double d;
  std::memcpy(&d, c->Edge.data(), 8);
  EXPECT_EQ(d, 2.5);
  EXPECT_EQ(c->Edge[28], 3);

  // Clear gives a new, empty workpiece; the edge mode stays.
  g.Clear();
  EXPECT_EQ(g.Size(), 0);
  EXPECT_EQ(g.WorkPiece()->ObjectCount(), 0);
  EXPECT_EQ(g.WorkPiece()->WorkPieceCount(), 0);
  EXPECT_TRUE(g.EdgeMode());
}

TEST_F(BuilderTest, AKindWithoutFactoryIsRefusedWithItsClassName) {
  ClearNcKinds();
  RegisterNcKind(TNcKind::Probe, [](const TNcBuildArgs&) { return nullptr; });
  TxNcGen g;
  try {
    g.AddRecord(Record(pkDrilling, 10, 0, TVektor{}));
    FAIL();
  } catch (const ENcBuildError& E) {
    EXPECT_NE(std::string(E.what()).find("TNC_VB"), std::string::npos) << E.what();
  }
  EXPECT_THROW(g.AddRecord(Record(pkProbe, 10, 0, TVektor{})), ENcBuildError);
  EXPECT_EQ(g.WorkPiece()->ObjectCount(), 0);
  // Kinds that build nothing need no factory.
  EXPECT_TRUE(g.AddRecord(PanelRecord(1, 1, 1)));
  EXPECT_TRUE(g.AddRecord(Record(pkContourEnd, 1, 0, TVektor{})));
}

TEST_F(BuilderTest, ErrorsOfTheWorkpieceReachTheBuildersCallback) {
  TxNcGen g;
  std::vector<std::string> got;
  g.ErrorCallback = [&](Cardinal Id, Integer Copy, Integer Code) {
    got.push_back(Format("%d/%d/%d", {static_cast<Integer>(Id), Copy, Code}));
  };
  g.WorkPiece()->ReportError(7, 2, 4);
  g.Clear();
  g.WorkPiece()->ReportError(8, 0, 1);
  EXPECT_EQ(got, (std::vector<std::string>{"7/2/4", "8/0/1"}));
  g.Stop();
  EXPECT_TRUE(g.WorkPiece()->Stopped());
  g.Clear();
  EXPECT_TRUE(g.WorkPiece()->Stopped());  // once stopped, it stays so
}

}  // namespace
}  // namespace kl
