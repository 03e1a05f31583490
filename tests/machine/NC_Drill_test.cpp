#include "machine/NC_Drill.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "machine/Loadbase.h"
#include "machine/NC_Data.h"
#include "tests/machine/NcTestSupport.h"
#include "tests/support/TestWriter.h"

namespace kl {
namespace {

using ncbtest::AddPos;
using Log = std::vector<std::string>;

TxParRec DrillRecord(Integer Face, const TVektor& P, Extended Depth, bool Through) {
  TxParRec r;
  r.Kind = pkDrilling;
  r.ItemId = 7;
  r.SideNormal = VektorFromFace(Face);
  r.P0 = P;
  r.Depth = static_cast<Double>(Depth);
  r.Through = Through;
  r.Diameter = 8;
  r.Feed = 50;
  r.Feed2 = 30;
  r.Cycle = 3;
  r.ToolType = 0;
  return r;
}

// The three classes from the drilling records, by face and through flag.
TEST(NcDrillKinds, FaceAndThroughChooseTheClass) {
  ClearNcKinds();
  RegisterNcDrillKinds();
  TxNcGen g;
  g.AddRecord(DrillRecord(0, TVektor{10, 20, 0}, 12, false));
  g.AddRecord(DrillRecord(0, TVektor{10, 20, 0}, 19, true));
  g.AddRecord(DrillRecord(5, TVektor{10, 20, 19}, 19, true));
  TxParRec side = DrillRecord(2, TVektor{100, 0, 9}, 30, true);
  side.Angle = 15;
  side.Angle2 = 5;
  g.AddRecord(side);
  ClearNcKinds();

  std::vector<TNC_Obj*> objs;
  for (TRefNode* n = g.WorkPiece()->Objects.Head(); n; n = n->Next())
    objs.push_back(static_cast<TNC_Obj*>(n));
  ASSERT_EQ(objs.size(), 4u);
  EXPECT_EQ(objs[0]->ClassName(), "TNC_VB");
  EXPECT_EQ(objs[1]->ClassName(), "TNC_DB");
  EXPECT_EQ(objs[2]->ClassName(), "TNC_DB");
  EXPECT_EQ(objs[3]->ClassName(), "TNC_HB");

  auto* vb = static_cast<TNC_VB*>(objs[0]);
  EXPECT_FALSE(vb->Remove);
  EXPECT_EQ(vb->KindIndex, 2);
  EXPECT_EQ(vb->Cycle, 3);
  EXPECT_EQ(vb->Diameter, 8);
  EXPECT_EQ(vb->EndDepth, 12);
  EXPECT_EQ(vb->Feed, 50);
  EXPECT_EQ(vb->ItemId, 7u);
  EXPECT_EQ(static_cast<TNC_DB*>(objs[1])->Feed2, 30);
  EXPECT_EQ(objs[2]->Face, 5u);

  auto* hb = static_cast<TNC_HB*>(objs[3]);
  EXPECT_EQ(hb->KindIndex, 3);
  EXPECT_EQ(hb->Face, 2u);
  EXPECT_NEAR(static_cast<double>(hb->DrillAngle), static_cast<double>(105 * Pi / 180), 1e-15);
  EXPECT_EQ(hb->DrillDepth, 30);
  EXPECT_EQ(hb->Inclination, 5);
  EXPECT_EQ(hb->Feed2, 30);
  EXPECT_EQ(hb->Cycle, 3);
  // The inherited depths hold the height of the drilling axis.
  EXPECT_EQ(hb->StartDepth, 9);
  EXPECT_EQ(hb->EndDepth, 9);
}

TEST(NcDrill, ExtentOfTheBore) {
  TNC_VB vb;
  vb.Init(TVektor{10, 20, 0}, 50, 15, 8, 0);
  vb.Prepare(nullptr);
  EXPECT_EQ(vb.BoxMin.z, 0);
  EXPECT_EQ(vb.BoxMax.z, 15);
  EXPECT_EQ(vb.BoxMax.x, 10);

  TNC_HB hb;
  hb.Init(TVektor{0, 50, 9}, 50, 9, 8, 90, 0, 30, 0, 0);
  hb.Prepare(nullptr);
  EXPECT_NEAR(static_cast<double>(hb.BoxMin.y), 50, 1e-12);
  EXPECT_NEAR(static_cast<double>(hb.BoxMax.y), 80, 1e-12);
  EXPECT_NEAR(static_cast<double>(hb.BoxMax.x), 0, 1e-12);
  EXPECT_EQ(hb.BoxMax.z, 9);
}

TEST(NcDrill, CopiesKeepTheirKindsFields) {
  TNC_HB hb;
  hb.Init(TVektor{0, 50, 9}, 50, 9, 8, 30, 4, 25, 12, 0);
  hb.Cycle = 2;
  std::unique_ptr<TNC_Obj> c = hb.Copy();
  auto* copy = dynamic_cast<TNC_HB*>(c.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->DrillAngle, hb.DrillAngle);
  EXPECT_EQ(copy->DrillDepth, 25);
  EXPECT_EQ(copy->Inclination, 4);
  EXPECT_EQ(copy->Feed2, 12);
  EXPECT_EQ(copy->Cycle, 2);
  TNC_DB db;
  db.Feed2 = 9;
  EXPECT_EQ(static_cast<TNC_DB*>(db.Copy().get())->Feed2, 9);
  EXPECT_TRUE(hb.InheritsFrom("TNC_VB"));
  EXPECT_TRUE(db.InheritsFrom("TNC_VB"));
  EXPECT_FALSE(hb.InheritsFrom("TNC_DB"));
}

// -------------------------------------------------------------- tool tests

class NcDrillChecks : public ::testing::Test {
protected:
  void Place(Integer Direction, Extended Diameter, Extended Neigung = 0, Extended UseLength = 50) {
    TPlaceRecord rec;
    rec.Direction = Direction;
    rec.Diameter = Diameter;
    rec.Neigung = Neigung;
    rec.UseLength = UseLength;
    w_.SetPlaceData(rec);
  }
  TTestWriter w_;
};

TEST_F(NcDrillChecks, DrillsAndCuttersOnly) {
  TNC_VB vb;
  struct Case {
    Integer Kind;
    bool Accepted;
    Integer Score;
  };
  for (const Case& c : {Case{0, true, 0}, Case{1, true, 1}, Case{2, false, 0}, Case{3, false, 0}}) {
    Integer score = 0;
    EXPECT_EQ(vb.CheckToolKind(c.Kind, score), c.Accepted) << c.Kind;
    EXPECT_EQ(score, c.Score) << c.Kind;
  }
}

TEST_F(NcDrillChecks, DiameterWithinEps) {
  TNC_VB vb;
  vb.Init(TVektor{}, 0, 10, 8, 0);
  Place(0, 8 + Eps / 2);
  EXPECT_TRUE(vb.CheckDiameter(&w_));
  Place(0, 8 + 2 * Eps);
  EXPECT_FALSE(vb.CheckDiameter(&w_));
}

TEST_F(NcDrillChecks, HorizontalDirectionAndInclination) {
  struct Case {
    Integer Face;
    Extended Direction;  // degrees
    Extended Inclination;
    Integer PlaceDirection;
    Extended Neigung;
    bool Accepted;
  };
  const Case cases[] = {
      {1, 0, 0, 1, 0, true},     // the face's own direction
      {1, 0, 0, 3, 0, false},    // another face
      {1, 0, 0, -1, 0, true},    // a turning place on that face
      {1, 30, 0, 1, 0, false},   // slanted: only a place that turns
      {1, 30, 0, -2, 0, true},   //
      {1, 30, 10, -2, 0, false},  // inclination must match
      {1, 30, 10, -2, 10, true},  //
      {2, 90, 0, 2, 0, true},     //
      {4, 270, 0, 4, 0, true},    //
      {4, 270, 0, 2, 0, false},   //
  };
  for (const Case& c : cases) {
    TNC_HB hb;
    hb.Init(TVektor{}, 0, 9, 8, c.Direction, c.Inclination, 20, 0, 0);
    hb.SetFace(c.Face);
    Place(c.PlaceDirection, 8, c.Neigung);
    Integer score = 0;
    EXPECT_EQ(hb.CheckDirection(&w_, score), c.Accepted)
        << "face " << c.Face << " at " << double(c.Direction) << " place " << c.PlaceDirection;
  }
}

TEST_F(NcDrillChecks, HorizontalDepthAgainstUseLength) {
  TNC_HB hb;
  hb.Init(TVektor{}, 0, 9, 8, 0, 0, 45, 0, 0);
  Place(1, 8, 0, 45);
  EXPECT_TRUE(hb.CheckDepth(&w_));
  Place(1, 8, 0, 44.9L);
  EXPECT_FALSE(hb.CheckDepth(&w_));
  auto pos = hb.NewToolPos(4, 7, TVektor{}, TVektor{}, 0, 4);
  ASSERT_NE(pos, nullptr);
  EXPECT_EQ(pos->Extra1, 45);
  EXPECT_EQ(pos->PlaceNr, 7);
}

// ------------------------------------------------------ on the demo machine

class NcDrillDemo : public ncbtest::DemoMachine {
protected:
  void SetUp() override { MakeMachine(); }

  // A panel of the given thickness.
  void Thickness(Extended Z) {
    panel_.Dim.z = Z;
    m->SetWorkPiece(nullptr);
    m->SetWorkPiece(&panel_);
  }

  static std::vector<Integer> Places(const TNC_Obj& O) {
    std::vector<Integer> v;
    for (TRefNode* n = O.ToolPositions.Head(); n; n = n->Next())
      v.push_back(static_cast<TToolPos*>(n)->PlaceNr);
    return v;
  }
};

TEST_F(NcDrillDemo, ThroughDrillingOnTheTopGoesThroughThePanelPlusOverlap) {
  Thickness(18);
  m->Definition()->Tools().FindTool(3)->Overlap = 2;  // the 5 mm drill of place 5
  TNC_DB db;
  db.Init(TVektor{100, 100, 0}, 50, 7, 5, 30, 0);
  db.SetFace(0);
  db.SetCurrentToolPos(AddPos(db, 5, TVektor{}));
  db.Write(m);
  EXPECT_EQ(m->Log, (Log{"WriteDrillingDB", "SelectPlace(5,0)", "WriteVerticalDrilling"}));
  EXPECT_NEAR(static_cast<double>(db.EndDepth), 20, 1e-12);
  EXPECT_NEAR(static_cast<double>(db.EndBottom.z), 20, 1e-12);

  // From the bottom the item's depth stays.
  m->Log.clear();
  TNC_DB below;
  below.Init(TVektor{100, 100, 18}, 50, 7, 5, 30, 0);
  below.SetFace(5);
  below.SetCurrentToolPos(AddPos(below, 5, TVektor{}));
  below.Write(m);
  EXPECT_EQ(m->Log, (Log{"WriteDrillingDB", "SelectPlace(5,5)", "WriteVerticalDrilling"}));
  EXPECT_EQ(below.EndDepth, 7);

  // Without a tool position nothing is written.
  m->Log.clear();
  TNC_DB none;
  none.Init(TVektor{100, 100, 0}, 50, 7, 5, 30, 0);
  none.Write(m);
  EXPECT_EQ(m->Log, (Log{"WriteDrillingDB"}));
  EXPECT_EQ(none.EndDepth, 7);
}

TEST_F(NcDrillDemo, EachKindReachesItsOwnWriteOperation) {
  TNC_VB vb;
  vb.Init(TVektor{10, 10, 0}, 50, 10, 8, 0);
  vb.SetCurrentToolPos(AddPos(vb, 1, TVektor{}));
  vb.Write(m);
  TNC_HB hb;
  hb.Init(TVektor{0, 10, 9}, 50, 9, 8, 0, 0, 20, 0, 0);
  hb.SetFace(1);
  hb.SetCurrentToolPos(AddPos(hb, 7, TVektor{}));
  hb.Write(m);
  EXPECT_EQ(m->Log, (Log{"WriteVerticalDrilling", "SelectPlace(1,0)", "WriteHorizontalDrilling",
                         "SelectPlace(7,1)"}));

  // A writer that is no post-processor gets the geometry only when there
  // is a tool position.
  TTestWriter plain;
  vb.Write(&plain);
  EXPECT_EQ(plain.CallsOf("SelectPlace"), (Log{"SelectPlace(1,0)"}));
  plain.ClearCalls();
  TNC_VB loose;
  loose.Write(&plain);
  EXPECT_TRUE(plain.CallsOf("SelectPlace").empty());
}

TEST_F(NcDrillDemo, ToolPositionsOfVerticalAndHorizontalDrillings) {
  TNC_VB vb;
  vb.Init(TVektor{1000, 500, 0}, 50, 10, 8, 0);
  vb.Prepare(nullptr);
  vb.MakeToolPositions(m);
  EXPECT_EQ(Places(vb), (std::vector<Integer>{1, 2, 3, 4}));
  EXPECT_EQ(vb.FirstToolPos()->Score, 2);

  // Only the 20 mm cutter fits; as a cutter it carries a penalty point.
  TNC_VB wide;
  wide.Init(TVektor{1000, 500, 0}, 50, 10, 20, 0);
  wide.Prepare(nullptr);
  wide.MakeToolPositions(m);
  EXPECT_EQ(Places(wide), (std::vector<Integer>{11}));
  EXPECT_EQ(wide.FirstToolPos()->Score, 3);

  TNC_VB odd;
  odd.Init(TVektor{1000, 500, 0}, 50, 10, 8.01L, 0);
  odd.Prepare(nullptr);
  odd.MakeToolPositions(m);
  EXPECT_TRUE(Places(odd).empty());
  EXPECT_EQ(odd.WorstError, 4);

  TNC_HB deep;
  deep.Init(TVektor{0, 500, 9}, 50, 9, 8, 0, 0, 46, 0, 0);
  deep.SetFace(1);
  deep.Prepare(nullptr);
  deep.MakeToolPositions(m);
  EXPECT_TRUE(Places(deep).empty());
  EXPECT_EQ(deep.WorstError, 11);

  TNC_HB edge;
  edge.Init(TVektor{2000, 500, 9}, 50, 9, 8, 180, 0, 30, 0, 0);
  edge.SetFace(3);
  edge.Prepare(nullptr);
  edge.MakeToolPositions(m);
  EXPECT_EQ(Places(edge), (std::vector<Integer>{8})) << edge.WorstError;
  ASSERT_NE(edge.FirstToolPos(), nullptr);
  EXPECT_EQ(edge.FirstToolPos()->Extra1, 30);
}

TEST_F(NcDrillDemo, HorizontalDrillingsJoinTheVerticalOnesWhenTheMachineReachesThePanel) {
  TNC_HB hb;
  hb.Init(TVektor{0, 100, 9}, 50, 9, 8, 0, 0, 20, 0, 0);
  hb.SetFace(1);
  hb.SetPriority(1);
  const Integer asVertical = m->Priority(2) + 100;
  const Integer asHorizontal = m->Priority(3) + 100;
  ASSERT_NE(asVertical, asHorizontal);
  EXPECT_EQ(hb.CalcOrderKey(m), asVertical);
  EXPECT_EQ(hb.KindIndex, 3);
  m->Definition()->MinX = 5000;
  EXPECT_EQ(hb.CalcOrderKey(m), asHorizontal);
  m->Definition()->MinX = 0;
  m->Definition()->MinY = 1000;  // not below the panel's width
  EXPECT_EQ(hb.CalcOrderKey(m), asHorizontal);
}

}  // namespace
}  // namespace kl
