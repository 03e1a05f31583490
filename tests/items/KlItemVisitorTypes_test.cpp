/*
 * Walks a 600 x 400 x 19 panel with a visitor that turns each primitive and each error into one
 * line of text, then compares the lines. A test puts items on Root, calls Walk and reads the log,
 * whose order is the order of the walk. The panel's own outline takes the first four lines, so
 * item lines start at index 4 unless the test erases the outline first. Expected coordinates are
 * panel coordinates, after mirroring and group rotation.
 */
#include "items/KlItemVisitorTypes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/SysUtils.h"
#include "tests/items/ContourItems.h"
#include "tests/items/ItemKinds.h"

namespace kl::test {
namespace {

std::string P(const TVektor& V) {
  // Values that would round to zero at three decimals are set to plain zero: -0.0004 prints as
  // "0.000".
  auto N = [](Extended X) {
    if (std::fabs(X) < 5e-4L) X = 0;  // no "-0.000"
    return Format("%.3f", {static_cast<Double>(X)});
  };
  return "(" + N(V.x) + "," + N(V.y) + "," + N(V.z) + ")";
}

std::string N3(Extended X) {
  if (std::fabs(X) < 5e-4L) X = 0;
  return Format("%.3f", {static_cast<Double>(X)});
}

// Writes down every primitive it is handed.
class TRecordingVisitor : public TItemVisitor {
public:
  // Primitives and errors share one list, so a test can also see where in the walk an error arose.
  std::vector<std::string> Log;

  void ReportError(const std::string& ItemClass, const std::exception& E) override {
    Log.push_back("error " + ItemClass + ": " + E.what());
  }
  void AddHoleOnSide(TItemBase*, Integer Side, const TVektor& Position, Integer Index,
                     Extended Diameter, Extended Depth, Extended Angle1, Extended Angle2,
                     bool Through) override {
    // Tests search and cut these lines by their markers: # index, d diameter, t depth, a the two
    // angles. A change of layout breaks the expected strings below.
    Log.push_back("hole " + std::to_string(Side) + " " + P(Position) + " #" +
                  std::to_string(Index) + " d" + N3(Diameter) + " t" + N3(Depth) + " a" +
                  N3(Angle1) + "/" + N3(Angle2) + (Through ? " through" : ""));
  }
  void AddArcElement(TItemBase*, Integer Side, const TVektor& Centre, const TVektor& Start,
                     const TVektor& End, Extended StartDepth, Extended EndDepth, Extended Radius,
                     Extended Sweep, Integer Index, void*) override {
    // Here t gives the depths at start and end, r the radius and w the signed sweep in radians,
    // negative for clockwise.
    Log.push_back("arc " + std::to_string(Side) + " c" + P(Centre) + " " + P(Start) + "-" +
                  P(End) + " t" + N3(StartDepth) + "/" + N3(EndDepth) + " r" + N3(Radius) +
                  " w" + N3(Sweep) + " #" + std::to_string(Index));
  }
  void AddLineElement(TItemBase*, Integer Side, const TVektor& Start, const TVektor& End,
                      Integer Index, void*) override {
    Log.push_back("element " + std::to_string(Side) + " " + P(Start) + "-" + P(End) + " #" +
                  std::to_string(Index));
  }
  void AddLine(TItemBase*, Integer Side, const TVektor& Start, const TVektor& End, Integer Index,
               void*) override {
    Log.push_back("line " + std::to_string(Side) + " " + P(Start) + "-" + P(End) + " #" +
                  std::to_string(Index));
  }
  void AddHolePosition(TItemBase*, Integer Side, Extended X, Extended Y) override {
    Log.push_back("position " + std::to_string(Side) + " " + N3(X) + " " + N3(Y));
  }
};

class ItemVisitorTest : public ItemKindsTest {
protected:
  // Each walk uses a fresh visitor, so a test can change an item and walk again without old lines
  // in the log.
  std::vector<std::string> Walk() {
    TRecordingVisitor V;
    Root->AcceptItemVisitor(V);
    return V.Log;
  }
  TItemBohrung* Drilling(Extended X, Extended Y) {
    auto* D = Add<TItemBohrung>();
    D->Pos()->PosX()->SetPosRef(0, X, "");
    D->Pos()->PosY()->SetPosRef(0, Y, "");
    D->Pos()->PosZ()->SetPosRef(0, 0, "");
    D->Diameter()->SetValue(8.0);
    D->Depth()->SetValue(12.0);
    return D;
  }
};

// The lines run round the panel corner by corner at z 0, each starting where the last one ended,
// and all carry index 0.
const std::vector<std::string> PanelOutline = {
    "line 0 (0.000,0.000,0.000)-(600.000,0.000,0.000) #0",
    "line 0 (600.000,0.000,0.000)-(600.000,400.000,0.000) #0",
    "line 0 (600.000,400.000,0.000)-(0.000,400.000,0.000) #0",
    "line 0 (0.000,400.000,0.000)-(0.000,0.000,0.000) #0",
};

TEST_F(ItemVisitorTest, AnEmptyPanelGivesItsOutlineOnFaceZero) {
  EXPECT_EQ(Walk(), PanelOutline);
}

TEST_F(ItemVisitorTest, ADrillingGivesItsCopiesInDrawingOrderAndOnePosition) {
  TItemBohrung* D = Drilling(100, 50);
  D->SetMirX(true);
  D->SetMirY(true);
  D->SetMirZ(true);
  auto Log = Walk();
  // Drops the four outline lines, so index 0 is now the first line of the drilling.
  Log.erase(Log.begin(), Log.begin() + 4);
  ASSERT_EQ(Log.size(), 9u);
  std::vector<std::string> Indices;
  for (std::size_t I = 0; I < 8; ++I) Indices.push_back(Log[I].substr(Log[I].find('#')));
  // Keeps only the mark and one digit, since diameter, depth and angles follow it. This works
  // because the eight copies have indices 0 to 7.
  for (auto& S : Indices) S = S.substr(0, 2);
  // Three mirror flags give 2 x 2 x 2 = 8 copies. The index names the copy and not its place in
  // the log: the second line is copy 4, mirrored in X from 100 to 600 - 100 = 500.
  EXPECT_EQ(Indices, (std::vector<std::string>{"#0", "#4", "#6", "#7", "#5", "#2", "#3", "#1"}));
  EXPECT_EQ(Log[0], "hole 0 (100.000,50.000,0.000) #0 d8.000 t12.000 a0.000/180.000");
  EXPECT_EQ(Log[1].substr(0, 30), "hole 0 (500.000,50.000,0.000) ");
  EXPECT_EQ(Log[8], "position 0 100.000 50.000");

  // On the bottom face there is no hole position.
  D->SetMirX(false);
  D->SetMirY(false);
  D->SetMirZ(false);
  D->SetSide(5);
  Log = Walk();
  // Four outline lines and one hole; a position line would make it six.
  ASSERT_EQ(Log.size(), 5u);
  EXPECT_EQ(Log[4].substr(0, 6), "hole 5");
}

TEST_F(ItemVisitorTest, AThroughDrillingOnFaceOneTakesTheExtentAsItsDepth) {
  TItemBohrung* D = Drilling(0, 200);
  D->SetSide(1);
  D->SetThrough(true);
  auto Log = Walk();
  ASSERT_EQ(Log.size(), 6u);
  // The depth of 12 set by Drilling gives way to the item's X extent. The blanks around the value
  // make the search match the whole depth field.
  EXPECT_NE(Log[4].find(" t" + N3(D->GetDX()) + " "), std::string::npos) << Log[4];
  EXPECT_NE(Log[4].find(" through"), std::string::npos);
  EXPECT_EQ(Log[5], "position 1 0.000 200.000");
}

TEST_F(ItemVisitorTest, AHoleRowGivesItsHolesInsideThePanelAndOnePosition) {
  auto* R = Add<TItemLochreihe>();
  // Starting at -32 with a grid of 32, the three holes fall at x = -32, 0 and 32, and only the
  // last two lie on the panel.
  R->Pos()->PosX()->SetPosRef(0, -32, "");
  R->Pos()->PosY()->SetPosRef(0, 100, "");
  R->Pos()->PosZ()->SetPosRef(0, 0, "");
  R->Diameter()->SetValue(5.0);
  R->Count()->SetValue(Integer{3});
  R->Grid()->SetValue(32.0);
  auto Log = Walk();
  Log.erase(Log.begin(), Log.begin() + 4);
  // The first hole lies outside the panel: skipped, but counted, so no hole
  // position either; the holes go straight down into face 0.
  ASSERT_FALSE(Log.empty());
  EXPECT_EQ(Log[0], "hole 0 (0.000,100.000,0.000) #0 d5.000 t0.000 a0.000/180.000");
  EXPECT_EQ(Log[1], "hole 0 (32.000,100.000,0.000) #0 d5.000 t0.000 a0.000/180.000");
  // Any position line would fail here, which proves that skipping the first hole also drops the
  // position.
  for (const std::string& L : Log) EXPECT_EQ(L.substr(0, 6), "hole 0");
  R->Pos()->PosX()->SetPosRef(0, 0, "");
  Log = Walk();
  ASSERT_GE(Log.size(), 6u);
  EXPECT_EQ(Log[5], "position 0 0.000 100.000");
}

TEST_F(ItemVisitorTest, PocketAndGrooveGiveTheirOutlines) {
  auto* RT = Add<TItemRT>();
  RT->P0()->SetRef(Vektor(100, 100, 0));
  RT->Width()->SetValue(40.0);
  RT->Height()->SetValue(20.0);
  RT->Depth()->SetValue(5.0);
  auto* N = Add<TItemNut>();
  N->P0()->SetRef(Vektor(0, 300, 0));
  N->P1()->SetRef(Vektor(600, 300, 0));
  N->Width()->SetValue(4.0);
  // With 0 the groove lies evenly about its line: at y = 300 and width 4 its edges are at 298 and
  // 302.
  N->Correct()->SetValue(Integer{0});
  auto Log = Walk();
  Log.erase(Log.begin(), Log.begin() + 4);
  ASSERT_EQ(Log.size(), 8u);
  for (std::size_t I = 0; I < 4; ++I) {
    EXPECT_EQ(Log[I].substr(0, 6), "line 0");
    // The pocket numbers its four edges from 1 to 4, whereas the groove's four lines all carry
    // index 0.
    EXPECT_EQ(Log[I].substr(Log[I].size() - 2), "#" + std::to_string(I + 1));
  }
  // Edge A shifted by -W/2 (to the right of the run), edge B by +W/2.
  EXPECT_EQ(Log[4], "line 0 (0.000,298.000,0.000)-(600.000,298.000,0.000) #0");
  EXPECT_EQ(Log[5], "line 0 (600.000,298.000,0.000)-(600.000,302.000,0.000) #0");
  EXPECT_EQ(Log[6], "line 0 (600.000,302.000,0.000)-(0.000,302.000,0.000) #0");
  EXPECT_EQ(Log[7], "line 0 (0.000,302.000,0.000)-(0.000,298.000,0.000) #0");
}

TEST_F(ItemVisitorTest, AnItemWithoutAVisitIsReportedOnceAndTheWalkGoesOn) {
  RegisterTestItems();
  Root->AddElement(NewTestItem());
  TItemBohrung* D = Drilling(10, 10);
  (void)D;
  auto Log = Walk();
  ASSERT_EQ(Log.size(), 4u + 3u);
  // The test item was added before the drilling, so its error stands first and the drilling's two
  // lines prove that the walk went on.
  EXPECT_EQ(Log[4], "error TTestItem: no visit for an item of class TTestItem");
  EXPECT_EQ(Log[5].substr(0, 6), "hole 0");
  EXPECT_EQ(Log[6], "position 0 10.000 10.000");
}

// The list walks of groups and contour paths ask the visitor's VisitItem
// for every element, so a visitor may look at or leave out any element.
TEST_F(ItemVisitorTest, ListWalksHandEveryElementToVisitItem) {
  struct TFiltering : TRecordingVisitor {
    std::vector<std::string> Items;
    bool SkipDrillings = false;
    // The name is noted before the filter decides, so the list of items is the same in both runs.
    // Returning without the base call leaves out the item's primitives.
    void VisitItem(TItemBase* Item) override {
      Items.push_back(Item->ClassName());
      if (SkipDrillings && dynamic_cast<TItemBohrung*>(Item)) return;
      TRecordingVisitor::VisitItem(Item);
    }
  };
  auto G = NewItem<TItemGruppe>(nullptr);
  TItemGruppe* Group = G.get();
  Root->AddElement(std::move(G));
  auto DI = NewItem<TItemBohrung>(nullptr);
  TItemBohrung* D = DI.get();
  Group->AddElement(std::move(DI));
  D->Diameter()->SetValue(8.0);
  D->Depth()->SetValue(12.0);
  TItemKontur* K = AddPath(*Root);
  AddLine(*K, Vektor(0, 0, 19), Vektor(100, 0, 19));
  for (bool Skip : {false, true}) {
    SCOPED_TRACE(Skip);
    TFiltering V;
    V.SkipDrillings = Skip;
    Root->AcceptItemVisitor(V);
    EXPECT_EQ(V.Items, (std::vector<std::string>{"TItemPanel", "TItemGruppe", "TItemBohrung",
                                                 "TItemKontur", "TItemLine"}));
    std::size_t holes = 0;
    // rfind with position 0 tests only the start of the line; each match adds 1.
    for (const std::string& L : V.Log) holes += L.rfind("hole ", 0) == 0;
    EXPECT_EQ(holes, Skip ? 0u : 1u);
    EXPECT_EQ(V.Log.back(), "element 0 (0.000,0.000,19.000)-(100.000,0.000,19.000) #0");
  }
}

TEST_F(ItemVisitorTest, VisitsOfItemsWithoutGeometryGiveNothing) {
  Add<TItemKT>();
  Add<TItemDIN>();
  // An exact match also rules out error lines: these items do have a visit, unlike the test item
  // above, but it hands over nothing.
  EXPECT_EQ(Walk(), PanelOutline);
}

TEST_F(ItemVisitorTest, AContourPathGivesTheElementsOfEveryKindInOrder) {
  TItemKontur* K = AddPath(*Root);
  AddLine(*K, Vektor(0, 0, 19), Vektor(100, 0, 19));
  auto C = NewItem<TItemCornice>(nullptr);
  C->P0()->SetRef(Vektor(100, 0, 19));
  C->P1()->SetRef(Vektor(200, 0, 19));
  // Equal ratios split the 100 run into a quarter, a half and a quarter, with bends at x = 125 and
  // 175. The first arc covers 25 along and 5 up, half the height, so its radius is (25 * 25 + 5 *
  // 5) / (2 * 5) = 65. The middle arc turns the other way through twice the angle and peaks at y =
  // -55 + 65 = 10.
  C->Height()->SetValue(10.0);
  C->Ratio1()->SetValue(1.0);
  C->Ratio2()->SetValue(1.0);
  K->AddElement(std::move(C));
  K->AddElement(NewItem<TItemPoint>(nullptr));
  auto L = NewItem<TItemPolyline>(nullptr);
  L->Ref()->SetRef(Vektor(200, 0, 19));
  L->SetMaxIndex(2);
  L->Punkt().SetPunkt(1, Vektor(10, 0, 0));
  // Both points are offsets from Ref and not from each other: (10, 5) becomes (210, 5). The two
  // segments are numbered by their end points, 1 and 2.
  L->Punkt().SetPunkt(2, Vektor(10, 5, 0));
  K->AddElement(std::move(L));
  auto E = NewItem<TItemEllipse>(nullptr);
  E->PCenter()->SetRef(Vektor(300, 200, 19));
  E->Radius1()->SetValue(50.0);
  // With both radii at 50 the expected result is a single true arc, a quarter turn of 1.571 from
  // (350, 200) to (300, 250).
  E->Radius2()->SetValue(50.0);
  K->AddElement(std::move(E));
  auto Log = Walk();
  Log.erase(Log.begin(), Log.begin() + 4);
  EXPECT_EQ(Log, (std::vector<std::string>{
                     "element 0 (0.000,0.000,19.000)-(100.000,0.000,19.000) #0",
                     "arc 0 c(100.000,65.000,19.000) (100.000,0.000,19.000)-(125.000,5.000,19.000) "
                     "t19.000/19.000 r65.000 w0.395 #0",
                     "arc 0 c(150.000,-55.000,19.000) (125.000,5.000,19.000)-(175.000,5.000,19.000) "
                     "t19.000/19.000 r65.000 w-0.790 #1",
                     "arc 0 c(200.000,65.000,19.000) (175.000,5.000,19.000)-(200.000,0.000,19.000) "
                     "t19.000/19.000 r65.000 w0.395 #2",
                     "error TItemPoint: no visit for an item of class TItemPoint",
                     "element 0 (200.000,0.000,19.000)-(210.000,0.000,19.000) #1",
                     "element 0 (210.000,0.000,19.000)-(210.000,5.000,19.000) #2",
                     "arc 0 c(300.000,200.000,19.000) (350.000,200.000,19.000)-(300.000,250.000,19.000) "
                     "t19.000/19.000 r50.000 w1.571 #0",
                 }));
}

// The height is left unset here, so there is no curve to split and the cornice becomes a straight
// line from P0 to P1.
TEST_F(ItemVisitorTest, ACorniceWithoutHeightIsOneLineElement) {
  auto* C = Add<TItemCornice>();
  C->P0()->SetRef(Vektor(0, 0, 19));
  C->P1()->SetRef(Vektor(50, 0, 19));
  C->Ratio1()->SetValue(1.0);
  C->Ratio2()->SetValue(1.0);
  auto Log = Walk();
  Log.erase(Log.begin(), Log.begin() + 4);
  EXPECT_EQ(Log, (std::vector<std::string>{
                     "element 0 (0.000,0.000,19.000)-(50.000,0.000,19.000) #0"}));
  // Ratios adding up to 0: nothing.
  C->Height()->SetValue(5.0);
  // The height is now 5, so the straight-line case no longer applies; the sum 1 + -1 = 0 leaves
  // just the four outline lines.
  C->Ratio2()->SetValue(-1.0);
  Log = Walk();
  EXPECT_EQ(Log.size(), 4u);
}

TEST_F(ItemVisitorTest, ALineAndAnArcInATurnedGroupShareTheirCommonPoint) {
  auto G = NewItem<TItemGruppe>(nullptr);
  TItemGruppe* Group = G.get();
  Root->AddElement(std::move(G));
  Group->RotGrad()->SetValue(90);
  TItemKontur* K = AddPath(*Group);
  AddLine(*K, Vektor(0, 0, 19), Vektor(100, 0, 19));
  // The turn maps (x, y) to (-y, x). The centre (100, 50) goes to (-50, 100), and the arc's start
  // (100, 0) goes to (0, 100), exactly the turned end of the line. Radius and sweep do not change.
  AddArc(*K, Vektor(100, 50, 19), 50, -90, 0, false);
  auto Log = Walk();
  Log.erase(Log.begin(), Log.begin() + 4);
  // Turned by 90 degrees about the origin: the line runs up the Y axis and
  // the arc goes on from its end. An arc's depths are its own depth values.
  EXPECT_EQ(Log, (std::vector<std::string>{
                     "element 0 (0.000,0.000,19.000)-(0.000,100.000,19.000) #0",
                     "arc 0 c(-50.000,100.000,19.000) (0.000,100.000,19.000)-(-50.000,150.000,19.000) "
                     "t0.000/0.000 r50.000 w1.571 #0",
                 }));
}

TEST_F(ItemVisitorTest, AnArcElementOnItsOwn) {
  TItemKontur* K = AddPath(*Root);
  // Clockwise from 0 to 90 degrees is the long way round: 270 degrees, or -4.712 radians. Start
  // and end are still the points at 0 and 90 degrees, so only the sweep tells this arc from the
  // short one.
  AddArc(*K, Vektor(200, 100, 19), 40, 0, 90, true);
  auto Log = Walk();
  Log.erase(Log.begin(), Log.begin() + 4);
  EXPECT_EQ(Log, (std::vector<std::string>{
                     "arc 0 c(200.000,100.000,19.000) (240.000,100.000,19.000)-(200.000,140.000,19.000) "
                     "t0.000/0.000 r40.000 w-4.712 #0",
                 }));
}

}  // namespace
}  // namespace kl::test
