/*
 * Checks cornices, ellipses and polylines by what they hand to their targets: machine records, a
 * DXF file and display nodes. Records give an arc as centre, start and signed sweep, so the tests
 * work out its end with ArcEnd and follow the chain of arcs from one end of the item to the other.
 * Further tests cover mirroring, settings, the stored bytes of point arrays, an old cornice record
 * and the splitting of ellipses by precision. SystemRec.Transparent and AllFacesView are global
 * and change what is displayed, so tests that set them also put them back.
 */
#include "items/TypeCnt2.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "geometry/DxfDatei.h"
#include "items/TypeCnt0.h"
#include "items/TypeCnt1.h"
#include "items/TypePock.h"
#include "items/Typedisp.h"
#include "platform/Classes.h"
#include "tests/items/ItemKinds.h"
#include "tests/support/Mutator.h"
#include "tests/support/TestFiles.h"

namespace kl::test {
namespace {

constexpr double Tol = 1e-6;

void ExpectNear(const TVektor& A, const TVektor& B, double Eps = Tol) {
  EXPECT_NEAR(static_cast<double>(A.x), static_cast<double>(B.x), Eps);
  EXPECT_NEAR(static_cast<double>(A.y), static_cast<double>(B.y), Eps);
  EXPECT_NEAR(static_cast<double>(A.z), static_cast<double>(B.z), Eps);
}

// The base class is set up first and torn down last, so its state is there for the whole life of
// what this class adds.
class TypeCnt2Test : public ItemKindsTest {
protected:
  void SetUp() override {
    ItemKindsTest::SetUp();
    RegisterGeobaseClasses();
  }
  void TearDown() override {
    if (!TmpDir.empty()) std::filesystem::remove_all(TmpDir);
    ItemKindsTest::TearDown();
  }
  // The directory is made on the first call, so a test that writes no file leaves none behind.
  // TearDown takes an empty TmpDir as the sign that there is nothing to remove.
  std::string Tmp(const std::string& Name) {
    if (TmpDir.empty()) TmpDir = MakeTempDir("typecnt2");
    return (TmpDir / Name).string();
  }
  std::filesystem::path TmpDir;
  TItemCornice* Cornice(Extended H, Extended R1, Extended R2) {
    auto* C = Add<TItemCornice>();
    C->P0()->SetRef(Vektor(0, 0, 0));
    C->P1()->SetRef(Vektor(100, 0, 0));
    C->Height()->SetValue(static_cast<Double>(H));
    C->Ratio1()->SetValue(static_cast<Double>(R1));
    C->Ratio2()->SetValue(static_cast<Double>(R2));
    return C;
  }
  // With radii 100 and 50 the tips lie at (400, 200) and (300, 250), the points that the tests
  // below expect as start and end.
  TItemEllipse* Ellipse(Extended R1, Extended R2) {
    auto* E = Add<TItemEllipse>();
    E->PCenter()->SetRef(Vektor(300, 200, 0));
    E->Radius1()->SetValue(static_cast<Double>(R1));
    E->Radius2()->SetValue(static_cast<Double>(R2));
    return E;
  }
};

// The point on the circle about C through S turned by W in the XY plane.
TVektor ArcEnd(const TVektor& C, const TVektor& S, Extended W) {
  // W is in radians and signed: a positive sweep runs counter-clockwise, a negative one clockwise.
  // Half a sweep gives the middle of the arc.
  return DrehVektor(W, S, C);
}

TEST_F(TypeCnt2Test, TheCorniceProfileIsThreeTangentArcs) {
  TItemCornice* C = Cornice(10, 1, 1);
  const auto Recs = RecordsOf(*C);
  // Half the profile is 50 wide and 10 high, so the two radii add up to (50 * 50 + 10 * 10) / (2 *
  // 10) = 130, and equal ratios give 65 each. The end centres lie 65 above the chord, the middle
  // one at 10 - 65 = -55. The centres (0, 65) and (50, -55) are 130 apart, the sum of the radii,
  // so the arcs touch at (25, 5) without a kink.
  ASSERT_EQ(Recs.size(), 3u);
  for (const auto& R : Recs) {
    EXPECT_EQ(R.Kind, pkArc);
    EXPECT_NEAR(R.Radius, 65, Tol);
  }
  ExpectNear(V(Recs[0].P0), Vektor(0, 65, 0));
  ExpectNear(V(Recs[1].P0), Vektor(50, -55, 0));
  ExpectNear(V(Recs[2].P0), Vektor(100, 65, 0));
  ExpectNear(V(Recs[0].P1), Vektor(0, 0, 0));
  // Each arc starts where the one before ends, the last ends at P1.
  for (std::size_t I = 0; I < 3; ++I) {
    const TVektor End = ArcEnd(V(Recs[I].P0), V(Recs[I].P1), Recs[I].Angle);
    if (I < 2)
      ExpectNear(End, V(Recs[I + 1].P1));
    else
      ExpectNear(End, Vektor(100, 0, 0));
  }
  // The middle arc's apex lies 10 above the chord.
  ExpectNear(ArcEnd(V(Recs[1].P0), V(Recs[1].P1), Recs[1].Angle / 2), Vektor(50, 10, 0));
  EXPECT_LT(Double(Recs[1].Angle), 0);
  EXPECT_GT(Double(Recs[0].Angle), 0);

  // Swapped, the same profile is drawn from the other end.
  C->Swap();
  const auto Back = RecordsOf(*C);
  ASSERT_EQ(Back.size(), 3u);
  ExpectNear(V(Back[0].P1), Vektor(100, 0, 0));
  ExpectNear(V(Back[1].P0), Vektor(50, -55, 0));
  ExpectNear(ArcEnd(V(Back[1].P0), V(Back[1].P1), Back[1].Angle / 2), Vektor(50, 10, 0));
}

TEST_F(TypeCnt2Test, ACorniceWithoutHeightOrRatiosIsALine) {
  TItemCornice* C = Cornice(0, 1, 1);
  const auto Recs = RecordsOf(*C);
  ASSERT_EQ(Recs.size(), 1u);
  EXPECT_EQ(Recs[0].Kind, pkLine);
  // Ratios adding up to 0 give the profile no scale: nothing at all.
  C->Height()->SetValue(10.0);
  // The height is set back to 10 first, since at height 0 the item would still come out as a line.
  // The ratios 1 and -1 then add up to 0, which leaves nothing to divide the radii by.
  C->Ratio1()->SetValue(1.0);
  C->Ratio2()->SetValue(-1.0);
  EXPECT_TRUE(RecordsOf(*C).empty());
  EXPECT_FALSE(C->MakeParallel(1));
  TKontur K;
  C->Draw(K);
  EXPECT_EQ(K.Head(), nullptr);
}

TEST_F(TypeCnt2Test, MakeParallelTurnsTheRatiosIntoRadii) {
  TItemCornice* C = Cornice(10, 1, 1);
  // A parallel shift makes one radius smaller and the other larger by the same amount, so 65 and
  // 65 become 63 and 67 and the sum stays 130. From then on the ratios hold these radii. A further
  // shift by 100 would take 63 below zero and is refused.
  ASSERT_TRUE(C->MakeParallel(2));
  EXPECT_NEAR(C->Ratio1()->Value() + C->Ratio2()->Value(), 130, 1e-9);
  EXPECT_NEAR(C->Ratio1()->Value(), 63, 1e-9);
  // Too far a shift would turn a radius over.
  EXPECT_FALSE(C->MakeParallel(100));
}

TEST_F(TypeCnt2Test, AnEllipseBecomesTwoArcsWithoutAPrecision) {
  TItemEllipse* E = Ellipse(100, 50);
  const auto Recs = RecordsOf(*E);
  ASSERT_EQ(Recs.size(), 2u);
  EXPECT_EQ(Recs[0].Kind, pkArc);
  ExpectNear(V(Recs[0].P1), Vektor(400, 200, 0));
  // The second arc starts where the first ends and ends at the short tip.
  ExpectNear(ArcEnd(V(Recs[0].P0), V(Recs[0].P1), Recs[0].Angle), V(Recs[1].P1), 1e-4);
  ExpectNear(ArcEnd(V(Recs[1].P0), V(Recs[1].P1), Recs[1].Angle), Vektor(300, 250, 0), 1e-4);
}

TEST_F(TypeCnt2Test, ACircularEllipseIsOneQuarterArc) {
  TItemEllipse* E = Ellipse(50, 50);
  // Equal half axes make a circle, which one arc describes exactly, so the two-arc form is not
  // used.
  auto Recs = RecordsOf(*E);
  ASSERT_EQ(Recs.size(), 1u);
  EXPECT_NEAR(Recs[0].Angle, Pi / 2, Tol);
  ExpectNear(V(Recs[0].P1), Vektor(350, 200, 0));
  // The second axis a little longer: from its tip, clockwise.
  E->Radius2()->SetValue(50.0005);
  // A difference of 0.0005 still counts as a circle. The arc now starts at the tip of the longer
  // second axis and sweeps backwards, hence the negative angle.
  Recs = RecordsOf(*E);
  ASSERT_EQ(Recs.size(), 1u);
  EXPECT_NEAR(Recs[0].Angle, -Pi / 2, Tol);
  ExpectNear(V(Recs[0].P1), Vektor(300, 250.0005, 0));
  // One mirrored axis: the quarter still ends at the other tip.
  E->Radius2()->SetValue(-50.0);
  Recs = RecordsOf(*E);
  ASSERT_EQ(Recs.size(), 1u);
  ExpectNear(ArcEnd(V(Recs[0].P0), V(Recs[0].P1), Recs[0].Angle), Vektor(300, 150, 0));
}

TEST_F(TypeCnt2Test, ResolutionIsZeroWithoutTheDocumentVariable) {
  TItemEllipse* E = Ellipse(100, 50);
  // Nothing above this ellipse defines the precision. The value 0 stands for none and leads to the
  // two-arc form tested above.
  EXPECT_EQ(E->Resolution(), 0);
}

TEST_F(TypeCnt2Test, EllipseTipsFollowClockAndSwap) {
  TItemEllipse* E = Ellipse(100, 50);
  ExpectNear(E->GetPStart()->Ref(), Vektor(400, 200, 0));
  ExpectNear(E->GetPEnd()->Ref(), Vektor(300, 250, 0));
  E->Swap();
  EXPECT_TRUE(E->Clock());
  ExpectNear(E->GetPStart()->Ref(), Vektor(300, 250, 0));
  ExpectNear(E->GetPEnd()->Ref(), Vektor(400, 200, 0));
}

TEST_F(TypeCnt2Test, CorrectionPointsAndMirroredCornices) {
  TItemEllipse* E = Ellipse(100, 50);
  // The start moved towards the centre by the distance; each negative half
  // axis or Clock turns the side.
  ExpectNear(E->GetKorrPunkt(10), Vektor(390, 200, 0));
  E->Radius2()->SetValue(-50.0);
  ExpectNear(E->GetKorrPunkt(10), Vektor(410, 200, 0));
  TItemCornice* C = Cornice(10, 1, 1);
  // Code 11 turns the cornice over, so its height changes sign. Code 1 leaves the height alone,
  // which is why it is still -10 after the second call.
  C->TurnAround(11);
  EXPECT_EQ(C->Height()->Value(), -10);
  C->TurnAround(1);
  EXPECT_EQ(C->Height()->Value(), -10);
}

TEST_F(TypeCnt2Test, MirroringAnEllipseInZ) {
  TItemEllipse* E = Ellipse(100, 50);
  E->Drehung()->SetValue(30.0);
  E->TurnAround(13);
  EXPECT_EQ(E->Side(), 5);
  // The mirror exchanges the half axes and reverses the direction. The rotation is then counted
  // from the other axis, so 30 degrees become 90 - 30 = 60.
  EXPECT_EQ(E->Radius1()->Value(), 50);
  EXPECT_EQ(E->Radius2()->Value(), 100);
  EXPECT_NEAR(E->Drehung()->Value(), 60, 1e-9);
  EXPECT_TRUE(E->Clock());
  ExpectNear(E->Base1(), TurnVektor(22, Vektor(1, 0, 0)));
}

TEST_F(TypeCnt2Test, EllipseSettingsPreferDegOverGrad) {
  TItemEllipse* E = Ellipse(100, 50);
  TMemIniFile Ini("");
  Ini.WriteString("Item", "Grad", "30");
  Ini.WriteString("Item", "Deg", "45");
  // Both keys are present with different values, so the result shows which one wins. Saving writes
  // the angle under the Deg name only and no longer under Grad.
  E->LoadFromIni(Ini, "Item");
  EXPECT_NEAR(E->Drehung()->Value(), 45, 1e-9);
  TMemIniFile Out("");
  E->SaveToIni(Out, "Item");
  EXPECT_FALSE(Out.ValueExists("Item", "Grad"));
  EXPECT_FALSE(Out.ValueExists("Item", "GradVal"));
  EXPECT_TRUE(Out.ValueExists("Item", "DegVal"));
}

TEST_F(TypeCnt2Test, EllipseAndCorniceReadBackFromTheirRecords) {
  TItemEllipse* E = Ellipse(120, -40);
  E->SetBase1(Vektor(0, 1, 0));
  E->SetBase2(Vektor(-1, 0, 0));
  E->SetClock(true);
  auto B = ReadBack(*E);
  auto* E2 = dynamic_cast<TItemEllipse*>(B.get());
  ASSERT_NE(E2, nullptr);
  EXPECT_EQ(E2->Radius2()->Value(), -40);
  ExpectNear(E2->Base2(), Vektor(-1, 0, 0));
  EXPECT_TRUE(E2->Clock());
  ExpectNear(E2->PCenter()->Ref(), Vektor(300, 200, 0));

  TItemCornice* C = Cornice(10, 2, 3);
  auto CB = ReadBack(*C);
  auto* C2 = dynamic_cast<TItemCornice*>(CB.get());
  ASSERT_NE(C2, nullptr);
  EXPECT_EQ(C2->Ratio2()->Value(), 3);
  EXPECT_EQ(C2->Height()->Value(), 10);
}

// The point array's stored form, byte by byte.
std::string PointBytes(const std::vector<TVektor>& Points) {
  TMemoryStream S;
  TVektorArray A(Points);
  WriteVektorArrayBody(S, A);
  return S.Bytes();
}

TEST_F(TypeCnt2Test, PolylinePointsInTheComponentFilerForm) {
  const std::vector<TVektor> Pts = {Vektor(0, 0, 0), Vektor(10, 0, 0), Vektor(10, 5, 0)};
  // The class name has 12 letters, so it fills bytes 2 to 13 and the numbers start at byte 14.
  // They hold the count 3, the element size 0x1e = 30 and the length 0x5a = 90, which is 3 * 30.
  // The length 10 is given explicitly because the literal contains zero bytes.
  std::string Expected = std::string("\x06\x0c", 2) + "TVektorArray" +
                         std::string("\x02\x03\x02\x1e\x09\x0a\x5a\x00\x00\x00", 10);
  {
    TMemoryStream P;
    for (const TVektor& V : Pts) WriteVektor(P, V);
    Expected += P.Bytes();
  }
  EXPECT_EQ(PointBytes(Pts), Expected);

  auto* L = Add<TItemPolyline>();
  L->SetMaxIndex(2);
  for (Integer I = 0; I < 3; ++I) L->Punkt().SetPunkt(I, Pts[static_cast<std::size_t>(I)]);
  auto B = ReadBack(*L);
  auto* L2 = dynamic_cast<TItemPolyline*>(B.get());
  ASSERT_NE(L2, nullptr);
  ASSERT_EQ(L2->Punkt().Count(), 3);
  ExpectNear(L2->Punkt().Punkt(2), Vektor(10, 5, 0));

  // Damaged counts, sizes, flags, markers and lengths are refused.
  struct TCase {
    std::size_t At;
    char Byte;
  };
  // At counts from the start of Expected: 15 is the count (127, 0 and 0xff, which is -1 as a
  // signed byte), 17 the element size, 18 the flag, 19 the marker, 20 the low byte of the length
  // and 2 the first letter of the name. The array has one point after each refusal, so no damaged
  // count gets through.
  for (const TCase& C : {TCase{15, '\x7f'}, TCase{15, '\x00'}, TCase{15, '\xff'}, TCase{17, 31},
                         TCase{18, 8}, TCase{19, 11}, TCase{20, 0x5b}, TCase{2, 'X'}}) {
    std::string Bad = Expected;
    Bad[C.At] = C.Byte;
    TMemoryStream S(Bad);
    TVektorArray A;
    EXPECT_ANY_THROW(ReadVektorArrayBody(S, A)) << C.At;
    EXPECT_EQ(A.Count(), 1);
  }
  // A large count takes the int16 form.
  std::vector<TVektor> Many(200, Vektor(1, 2, 3));
  // A signed byte ends at 127, so 200 needs two bytes behind another marker. They stand low byte
  // first: c8 00 is 200.
  const std::string M = PointBytes(Many);
  EXPECT_EQ(M.substr(14, 3), std::string("\x03\xc8\x00", 3));
  TMemoryStream MS(M);
  TVektorArray MA;
  ReadVektorArrayBody(MS, MA);
  EXPECT_EQ(MA.Count(), 200);
}

TEST_F(TypeCnt2Test, MutatedPolylineRecordsAreReadOrRefused) {
  auto* L = Add<TItemPolyline>();
  L->SetMaxIndex(3);
  L->Punkt().SetPunkt(3, Vektor(4, 5, 6));
  const std::string Seed = RecordBytes(L);
  FuzzBinary("polyline", Seed, 21, 800, [](const std::string& Bytes) {
    TMemoryStream S(Bytes);
    ReadItemBase(S, nullptr);
  });
}

TEST_F(TypeCnt2Test, PolylineRecordsAndPaletteForm) {
  auto* L = Add<TItemPolyline>();
  L->Ref()->SetRef(Vektor(100, 50, 0));
  // A single point makes no segment. With three points there are two records, one for each pair of
  // neighbours.
  EXPECT_TRUE(RecordsOf(*L).empty());
  L->SetMaxIndex(2);
  L->Punkt().SetPunkt(1, Vektor(10, 0, 0));
  L->Punkt().SetPunkt(2, Vektor(10, 5, 0));
  const auto Recs = RecordsOf(*L);
  ASSERT_EQ(Recs.size(), 2u);
  // The points are offsets from Ref: (100, 50) plus (10, 0) gives (110, 50).
  ExpectNear(V(Recs[1].P0), Vektor(110, 50, 0));
  ExpectNear(V(Recs[1].P1), Vektor(110, 55, 0));
  EXPECT_EQ(Double(Recs[0].Depth), Double(Recs[0].Depth0));

  auto K = L->GetKonturElement();
  ASSERT_NE(K, nullptr);
  ExpectNear(K->P0(), Vektor(100, 50, 0));

  TMemIniFile Ini("");
  auto Back = IniRoundTrip<TItemPolyline>(*L, Ini);
  ASSERT_EQ(Back->Punkt().Count(), 3);
  ExpectNear(Back->Punkt().Punkt(2), Vektor(10, 5, 0));
  // A section without the count leaves the points as they are.
  Ini.DeleteKey("Item", "PointCount");
  Back->LoadFromIni(Ini, "Item");
  EXPECT_EQ(Back->Punkt().Count(), 3);
  EXPECT_ANY_THROW(L->SetMaxIndex(-1));
  EXPECT_EQ(L->Punkt().Count(), 3);
}

TEST_F(TypeCnt2Test, TheCorniceArcsInADxfFileReadByAnIndependentReader) {
  // The command fails both without Python and without the module. The skip leaves the test at
  // once, before any file is written.
  if (std::system("/usr/bin/python3 -c 'import ezdxf' >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "python3-ezdxf is not installed";
  TItemCornice* C = Cornice(10, 1, 1);
  C->Feed()->SetValue(30);  // feed code 3
  TDxfFile D;
  C->Draw(TDrawTarget(D));
  D.SaveToFile(Tmp("cornice.dxf"));
  WriteBytes(Tmp("dump.py"),
             "import sys, ezdxf\n"
             "doc = ezdxf.readfile(sys.argv[1])\n"
             "for e in doc.modelspace():\n"
             "    print('%s %s %d %.3f %.3f %.3f %.3f %.3f' % (e.dxftype(), e.dxf.layer,"
             " e.dxf.color, e.dxf.center.x, e.dxf.center.y, e.dxf.radius, e.dxf.start_angle,"
             " e.dxf.end_angle))\n");
  // Starting from -1, a command whose status is never set cannot pass for a success. Error output
  // is joined to Out, so a Python traceback shows up in the failure text.
  int Status = -1;
  const std::string Out = RunAndRead(
      "/usr/bin/python3 '" + Tmp("dump.py") + "' '" + Tmp("cornice.dxf") + "' 2>&1", Status);
  EXPECT_EQ(Status, 0) << Out;
  // Counter-clockwise arcs from the start angle (directions in -180..180):
  // the end arcs from the chord to the tangent points (25,5) and (75,5),
  // the middle one over its apex.
  EXPECT_EQ(Out,
            "ARC 3 1 0.000 65.000 65.000 -90.000 -67.380\n"
            "ARC 3 1 50.000 -55.000 65.000 67.380 112.620\n"
            "ARC 3 1 100.000 65.000 65.000 -112.620 -90.000\n");
}

// In the transparent mode every face is drawn; the edges of lines, arcs,
// grooves and polylines on the faces turned away from the viewer are dashed
// (attribute -1), those on the faces 0, 2 and 3 solid.
TEST_F(TypeCnt2Test, EdgesOnFacesAwayFromTheViewerAreDashed) {
  // The attributes of everything an item puts on the display, but its
  // pick handles.
  auto Attrs = [](TItemBase& I) {
    TDispList L;
    I.Draw(TDrawTarget(L));
    std::vector<Integer> Out;
    for (const auto& N : L.Nodes()) {
      if (auto* D = dynamic_cast<TDispLine*>(N.get())) Out.push_back(D->Width);
      if (auto* D = dynamic_cast<TDispArc*>(N.get())) Out.push_back(D->Width);
      if (auto* D = dynamic_cast<TDispEllArc*>(N.get())) Out.push_back(D->Width);
      if (auto* D = dynamic_cast<TDispPolyline*>(N.get())) Out.push_back(D->Width);
    }
    return Out;
  };
  const struct {
    Integer Face, Attr;
  } Cases[] = {{0, 0}, {1, -1}, {2, 0}, {3, 0}, {4, -1}, {5, -1}};
  // Each face is tried in both modes. Without transparency the faces with attribute -1 are not
  // drawn at all, so an empty list is expected there and not a solid edge.
  for (bool Transparent : {true, false})
    for (const auto& C : Cases) {
      SCOPED_TRACE("face " + std::to_string(C.Face) + (Transparent ? " transparent" : ""));
      SystemRec.Transparent = Transparent;
      const bool Shown = Transparent || C.Attr == 0;
      auto* L = Add<TItemLine>();
      L->SetSide(C.Face);
      L->P0()->SetRef(Vektor(10, 20, 5));
      L->P1()->SetRef(Vektor(10, 120, 5));
      EXPECT_EQ(Attrs(*L), Shown ? std::vector<Integer>{C.Attr} : std::vector<Integer>{});
      auto* A = Add<TItemArc>();
      A->SetSide(C.Face);
      A->SetData2(Vektor(100, 100, 5), 40, 0, 90, false);
      EXPECT_EQ(Attrs(*A), Shown ? std::vector<Integer>{C.Attr} : std::vector<Integer>{});
      auto* N = Add<TItemNut>();
      N->SetSide(C.Face);
      N->P0()->SetRef(Vektor(10, 20, 5));
      N->P1()->SetRef(Vektor(10, 120, 5));
      N->Width()->SetValue(8);
      // A groove shows four edges. The parentheses matter: they make four copies of the attribute,
      // whereas braces would make a list of the two numbers.
      EXPECT_EQ(Attrs(*N), Shown ? std::vector<Integer>(4, C.Attr) : std::vector<Integer>{});
      auto* P = Add<TItemPolyline>();
      P->SetSide(C.Face);
      P->SetMaxIndex(2);
      P->Punkt().SetPunkt(1, Vektor(10, 0, 0));
      P->Punkt().SetPunkt(2, Vektor(10, 5, 0));
      EXPECT_EQ(Attrs(*P), Shown ? std::vector<Integer>{C.Attr} : std::vector<Integer>{});
    }
  // The flag is global and outlives the test. The checks above are EXPECTs, which do not leave the
  // body when they fail, so this line is still reached.
  SystemRec.Transparent = false;
}

TEST_F(TypeCnt2Test, TheItemsOnTheDisplay) {
  struct TCase {
    Integer Face;
    bool Transparent;
    std::vector<std::string> Polyline, Cornice, Ellipse;
  };
  // The expected lists give the nodes in drawing order. The cornice appears on faces 0 and 5 but
  // not on 1 or 2, and the ellipse keeps attribute 0 even where the polyline is dashed.
  const std::vector<TCase> Cases = {
      {0, false, {"TDispPolyline 0", "TDispPick 0"}, {"TDispArc 0", "TDispArc 0", "TDispArc 0"},
       {"TDispEllArc 0"}},
      {2, false, {"TDispPolyline 0"}, {}, {"TDispEllArc 0"}},
      {1, false, {}, {}, {}},
      {1, true, {"TDispPolyline -1"}, {}, {"TDispEllArc 0"}},
      {5, false, {}, {}, {}},
      {5, true, {"TDispPolyline -1"}, {"TDispArc -1", "TDispArc -1", "TDispArc -1"},
       {"TDispEllArc 0"}},
  };
  // The number behind the name is the line attribute, except for a pick handle, where it is the
  // face.
  auto Shown = [](TItemBase& I) {
    TDispList L;
    I.Draw(TDrawTarget(L));
    std::vector<std::string> Out;
    for (const auto& N : L.Nodes()) {
      std::string S = N->ClassName();
      if (auto* P = dynamic_cast<TDispPolyline*>(N.get())) S += " " + std::to_string(P->Width);
      if (auto* A = dynamic_cast<TDispArc*>(N.get())) S += " " + std::to_string(A->Width);
      if (auto* E = dynamic_cast<TDispEllArc*>(N.get())) S += " " + std::to_string(E->Width);
      if (dynamic_cast<TDispPick*>(N.get())) S += " " + std::to_string(N->Side);
      Out.push_back(S);
    }
    return Out;
  };
  for (const TCase& T : Cases) {
    SCOPED_TRACE("face " + std::to_string(T.Face) + (T.Transparent ? " transparent" : ""));
    SystemRec.Transparent = T.Transparent;
    auto* L = Add<TItemPolyline>();
    L->SetSide(T.Face);
    L->SetMaxIndex(2);
    L->Punkt().SetPunkt(1, Vektor(10, 0, 0));
    L->Punkt().SetPunkt(2, Vektor(10, 5, 0));
    EXPECT_EQ(Shown(*L), T.Polyline);
    TItemCornice* C = Cornice(10, 1, 1);
    C->SetSide(T.Face);
    EXPECT_EQ(Shown(*C), T.Cornice);
    TItemEllipse* E = Ellipse(100, 50);
    E->SetSide(T.Face);
    EXPECT_EQ(Shown(*E), T.Ellipse);
  }
  SystemRec.Transparent = false;

  // The cornice's arcs keep their sweeps and starts; the ellipse runs from
  // the tip of the second axis to that of the first.
  TDispList Arcs;
  Cornice(10, 1, 1)->Draw(TDrawTarget(Arcs));
  std::vector<Extended> Sweeps;
  // The reference cast throws on a node that is no arc, so a wrong kind of node ends the test
  // here. The sweeps are about 22.6, -45.2 and 22.6 degrees: the middle arc spans both halves of
  // the profile.
  for (const auto& N : Arcs.Nodes()) Sweeps.push_back(dynamic_cast<TDispArc&>(*N).Sweep);
  ASSERT_EQ(Sweeps.size(), 3u);
  EXPECT_GT(Sweeps[0], 0);
  EXPECT_NEAR(Sweeps[1], -2 * Sweeps[0], Tol);
  EXPECT_NEAR(Sweeps[2], Sweeps[0], Tol);
  const TVektor S0 = dynamic_cast<TDispArc&>(*Arcs.Nodes().front()).PStart;
  EXPECT_NEAR(static_cast<double>(S0.x), 0, Tol);
  EXPECT_NEAR(static_cast<double>(S0.y), 0, Tol);
  TDispList Ell;
  Ellipse(100, 50)->Draw(TDrawTarget(Ell));
  ASSERT_EQ(Ell.Count(), 1);
  // F1 and F2 are the end points, A and B the half axes from the centre to them: (300, 250) -
  // (300, 200) = (0, 50).
  auto& EA = dynamic_cast<TDispEllArc&>(*Ell.Nodes().front());
  ExpectNear(EA.F1, Vektor(300, 250, 0));
  ExpectNear(EA.F2, Vektor(400, 200, 0));
  ExpectNear(EA.A, Vektor(0, 50, 0));
  ExpectNear(EA.B, Vektor(100, 0, 0));
}

TEST_F(TypeCnt2Test, MirroringAnEllipseOnTheSideFaces) {
  // Bases after the mirror, by the face after it: 21 is (x,-y,-z), 22 is
  // (-x,y,-z).
  struct TCase {
    Integer Code, Face, FaceAfter;
    TVektor Base1, Base2;
    Extended Drehung;
  };
  // The base components 1 to 6 differ, so each sign change can be seen on its own. Code 11
  // exchanges faces 2 and 4, code 12 faces 1 and 3. On face 2, code 11 leaves the first base and
  // applies 22 to the second, (4, 5, 6) becoming (-4, 5, -6). The rotation is 90 - 30 = 60
  // throughout, with 180 added for code 11.
  const TCase Cases[] = {
      {11, 1, 1, Vektor(1, -2, -3), Vektor(4, -5, -6), 240},
      {11, 3, 3, Vektor(1, -2, -3), Vektor(4, -5, -6), 240},
      {11, 2, 4, Vektor(1, 2, 3), Vektor(-4, 5, -6), 240},
      {11, 4, 2, Vektor(1, 2, 3), Vektor(-4, 5, -6), 240},
      {12, 1, 3, Vektor(1, -2, -3), Vektor(4, 5, 6), 60},
      {12, 3, 1, Vektor(1, -2, -3), Vektor(4, 5, 6), 60},
      {12, 2, 2, Vektor(1, 2, 3), Vektor(4, 5, 6), 60},
      {12, 4, 4, Vektor(1, 2, 3), Vektor(4, 5, 6), 60},
      {11, 0, 0, Vektor(1, 2, 3), Vektor(4, 5, 6), 240},
      {13, 1, 1, Vektor(1, -2, -3), Vektor(4, -5, -6), 60},
      {13, 2, 2, Vektor(-1, 2, -3), Vektor(-4, 5, -6), 60},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE("code " + std::to_string(C.Code) + " face " + std::to_string(C.Face));
    TItemEllipse* E = Ellipse(100, 50);
    E->SetSide(C.Face);
    E->SetBase1(Vektor(1, 2, 3));
    E->SetBase2(Vektor(4, 5, 6));
    E->Drehung()->SetValue(30.0);
    E->TurnAround(C.Code);
    EXPECT_EQ(E->Side(), C.FaceAfter);
    ExpectNear(E->Base1(), C.Base1);
    ExpectNear(E->Base2(), C.Base2);
    EXPECT_NEAR(E->Drehung()->Value(), C.Drehung, 1e-9);
    EXPECT_EQ(E->Radius1()->Value(), 50);
    EXPECT_EQ(E->Radius2()->Value(), 100);
    EXPECT_TRUE(E->Clock());
  }
}

// An old document with one cornice record of format 0: face 1, P0 (10,20,5),
// P1 (110,20,5), height 8, ratios 2 and 3, old feed 4.
std::string OldCorniceDocument() {
  TBytes Doc;
  Doc.I(4097);
  // The item number 18 comes first, then the format 0 and the face 1. Each Pos writes the
  // reference type and the offset of one axis.
  Doc.I(18).I(0).I(1).Pos(0, 10).Pos(0, 20).Pos(0, 5).Pos(0, 110).Pos(0, 20).Pos(0, 5);
  Doc.D(8).D(2).D(3).I(4);
  return Doc.S;
}

TEST_F(TypeCnt2Test, AnOldCorniceRecordReadsIntoTheCurrentClass) {
  // A failed ASSERT in the callback leaves only the callback. Seen shows that it ran exactly once,
  // as with no item read the checks inside would never happen.
  Integer Seen = 0;
  ReadDocument(OldCorniceDocument(), [&](TItemBase& Item) {
    ++Seen;
    auto* C = dynamic_cast<TItemCornice*>(&Item);
    ASSERT_NE(C, nullptr) << Item.ClassName();
    EXPECT_EQ(C->Side(), 1);
    // Old Y offsets count from the far edge.
    EXPECT_EQ(C->P0()->PosX()->Value(), 10);
    // The offset keeps its value while the stored reference type 0 comes back as 2. The old feed 4
    // is likewise scaled to 40 further down.
    EXPECT_EQ(C->P0()->PosY()->Value(), 20);
    EXPECT_EQ(C->P0()->PosY()->RefType(), 2);
    EXPECT_EQ(C->P0()->PosZ()->Value(), 5);
    EXPECT_EQ(C->P1()->PosX()->Value(), 110);
    EXPECT_EQ(C->Height()->Value(), 8);
    EXPECT_EQ(C->Ratio1()->Value(), 2);
    EXPECT_EQ(C->Ratio2()->Value(), 3);
    EXPECT_EQ(C->Feed()->Value(), 40);
  });
  EXPECT_EQ(Seen, 1);
  FuzzBinary("old cornice", OldCorniceDocument(), 61, 800,
             [](const std::string& B) { ReadDocument(B); });
}

// A group whose document sets the ellipse precision.
class TPrecisionGroup : public TItemGruppe {
public:
  using TItemGruppe::TItemGruppe;
  std::string Precision = "0.01";
  // Answers this one name itself and passes every other text on to the base class. Precision is
  // read anew on each call, so a test may change it between two draws.
  std::string Evaluate(const std::string& Text) override {
    return Text == "_SystemEllipsePrecision" ? Precision : TItemGruppe::Evaluate(Text);
  }
};

// An ellipse about (300, 200) in a group of Root that sets its precision.
TItemEllipse* AddEllipseWithPrecision(TItemGruppe& Root, TPrecisionGroup*& Group) {
  auto G = NewItem<TPrecisionGroup>(nullptr);
  // The plain pointer is taken before the move, since G is empty afterwards. Root then holds the
  // group and the group the ellipse, so both pointers are good only as long as Root lives.
  Group = G.get();
  Root.AddElement(std::move(G));
  auto Owned = NewItem<TItemEllipse>(nullptr);
  TItemEllipse* E = Owned.get();
  Group->AddElement(std::move(Owned));
  E->PCenter()->SetRef(Vektor(300, 200, 0));
  return E;
}

TEST_F(TypeCnt2Test, AFinePrecisionSplitsTheEllipseIntoMoreArcs) {
  TPrecisionGroup* Group = nullptr;
  TItemEllipse* E = AddEllipseWithPrecision(*Root, Group);
  E->Radius1()->SetValue(100.0);
  E->Radius2()->SetValue(50.0);
  EXPECT_NEAR(E->Resolution(), 0.01, 1e-12);
  const auto Recs = RecordsOf(*E);
  ASSERT_GT(Recs.size(), 2u);
  ASSERT_EQ(Recs.size() % 2, 0u);
  // The arcs chain from tip to tip and their middles lie on the ellipse
  // within the precision.
  ExpectNear(V(Recs.front().P1), Vektor(400, 200, 0), 1e-4);
  for (std::size_t I = 0; I < Recs.size(); ++I) {
    ASSERT_EQ(Recs[I].Kind, pkArc);
    const TVektor End = ArcEnd(V(Recs[I].P0), V(Recs[I].P1), Recs[I].Angle);
    ExpectNear(End, I + 1 < Recs.size() ? V(Recs[I + 1].P1) : Vektor(300, 250, 0), 1e-4);
    const TVektor Mid = ArcEnd(V(Recs[I].P0), V(Recs[I].P1), Recs[I].Angle / 2);
    // The scaled coordinates turn the ellipse into the unit circle, where F is 0 on the curve. A
    // point 0.01 outside the long tip has X = 1.0001, so F is about 0.0002 and the gradient about
    // 0.02, which gives back 0.01. The limit of 0.011 leaves a margin for this approximation.
    const Extended X = (Mid.x - 300) / 100, Y = (Mid.y - 200) / 50;
    // Distance to the ellipse, near enough for a flat one: the deviation of
    // the implicit form scaled by the gradient.
    const Extended F = X * X + Y * Y - 1;
    const Extended Grad = 2 * std::sqrt(X * X / (100 * 100) + Y * Y / (50 * 50));
    EXPECT_LE(std::fabs(F / Grad), 0.011) << I;
  }
  // A text that is no number counts as no precision.
  Group->Precision = "fine";
  EXPECT_EQ(RecordsOf(*E).size(), 2u);
}

// A precision far finer than the ellipse is large would split it without
// end: beyond 65535 pieces the ellipse is refused with a range error that
// names it, and nothing of it is handed on.
TEST_F(TypeCnt2Test, AnEllipseOfMoreThan65535PiecesIsARangeError) {
  TPrecisionGroup* Group = nullptr;
  TItemEllipse* E = AddEllipseWithPrecision(*Root, Group);
  struct Case {
    Double Radius;
    const char* Precision;
    bool Refused;
  };
  // Neither size nor precision decides alone: 1e-300 is accepted at radius 100 but refused at 1e7,
  // and 0.01 is accepted at 1e9 but refused at 1e12. The second radius is half the first, which
  // keeps the shape the same.
  for (const Case& C : {Case{100, "1e-300", false}, Case{1e9, "0.01", false},
                        Case{1e12, "0.01", true}, Case{1e7, "1e-300", true}}) {
    SCOPED_TRACE(std::to_string(C.Radius) + " " + C.Precision);
    Group->Precision = C.Precision;
    E->Radius1()->SetValue(C.Radius);
    E->Radius2()->SetValue(C.Radius / 2);
    TRecordTarget T;
    if (!C.Refused) {
      E->Draw(T);
      EXPECT_GT(T.Records.size(), 2u);
      EXPECT_LE(T.Records.size(), 65535u);
      continue;
    }
    try {
      E->Draw(T);
      ADD_FAILURE() << T.Records.size() << " records";
    } catch (const ERangeError& Error) {
      // A result of 0 from rfind with start 0 means that the message begins with this text. T is
      // new in each round, so the empty check below shows that the pieces are counted before the
      // first record is passed on.
      EXPECT_EQ(std::string(Error.what()).rfind(E->GetInfo() + ": the precision ", 0), 0u)
          << Error.what();
    }
    EXPECT_TRUE(T.Records.empty());
  }
}

TEST_F(TypeCnt2Test, RegisteredInThisOrder) {
  const TStringList& R = GetItemRegistry();
  // IndexOf gives a negative index for a missing entry. With P at 0 or above, the two comparisons
  // also prove that the other entries are present.
  const Integer P = R.IndexOf("22"), C = R.IndexOf("18"), E = R.IndexOf("26");
  ASSERT_GE(P, 0);
  EXPECT_LT(P, C);
  EXPECT_LT(C, E);
}


TEST_F(TypeCnt2Test, TheAllFacesViewShowsEveryFaceFromAbove) {
  // The destructor puts the global flag back however the test is left, also when one of the
  // ASSERTs further down returns early.
  struct TAllFaces {
    bool Saved = AllFacesView;
    ~TAllFaces() { AllFacesView = Saved; }
  } Keep;
  AllFacesView = true;
  struct TCase {
    Integer Face;
    std::vector<std::string> Polyline, Cornice, Ellipse;
  };
  // Seen from above a side face's arc is no arc: the cornice shows on the
  // two faces that lie flat.
  const std::vector<TCase> Cases = {
      {0, {"TDispPolyline 0", "TDispPick 0"}, {"TDispArc 0", "TDispArc 0", "TDispArc 0"},
       {"TDispEllArc 0"}},
      {1, {"TDispPolyline 0"}, {}, {"TDispEllArc 0"}},
      {2, {"TDispPolyline 0"}, {}, {"TDispEllArc 0"}},
      {4, {"TDispPolyline 0"}, {}, {"TDispEllArc 0"}},
      {5, {"TDispPolyline 0"}, {"TDispArc 0", "TDispArc 0", "TDispArc 0"}, {"TDispEllArc 0"}},
  };
  auto Shown = [](TItemBase& I) {
    TDispList L;
    I.Draw(TDrawTarget(L));
    std::vector<std::string> Out;
    for (const auto& N : L.Nodes()) {
      std::string S = N->ClassName();
      if (auto* P = dynamic_cast<TDispPolyline*>(N.get())) S += " " + std::to_string(P->Width);
      if (auto* A = dynamic_cast<TDispArc*>(N.get())) S += " " + std::to_string(A->Width);
      if (auto* E = dynamic_cast<TDispEllArc*>(N.get())) S += " " + std::to_string(E->Width);
      if (dynamic_cast<TDispPick*>(N.get())) S += " " + std::to_string(N->Side);
      Out.push_back(S);
    }
    return Out;
  };
  for (const TCase& T : Cases) {
    SCOPED_TRACE("face " + std::to_string(T.Face));
    auto* L = Add<TItemPolyline>();
    L->SetSide(T.Face);
    L->SetMaxIndex(2);
    L->Punkt().SetPunkt(1, Vektor(10, 0, 0));
    L->Punkt().SetPunkt(2, Vektor(10, 5, 0));
    EXPECT_EQ(Shown(*L), T.Polyline);
    TItemCornice* C = Cornice(10, 1, 1);
    C->SetSide(T.Face);
    EXPECT_EQ(Shown(*C), T.Cornice);
    TItemEllipse* E = Ellipse(100, 50);
    E->SetSide(T.Face);
    EXPECT_EQ(Shown(*E), T.Ellipse);
  }

  // Aslant a point at height z moves by (z/2, -z/2); from above it stays.
  auto* L = Add<TItemPolyline>();
  L->SetMaxIndex(2);
  L->Punkt().SetPunkt(1, Vektor(10, 0, 4));
  L->Punkt().SetPunkt(2, Vektor(10, 5, 4));
  // The same polyline is drawn in both views, so the difference of the two lists is the slant
  // alone. The points at height 4 move by (2, -2), the first one at height 0 not at all. Keep
  // still restores the flag after it is switched off here.
  TDispList Above, Aslant;
  L->Draw(TDrawTarget(Above));
  AllFacesView = false;
  L->Draw(TDrawTarget(Aslant));
  ASSERT_FALSE(Above.Nodes().empty());
  ASSERT_FALSE(Aslant.Nodes().empty());
  auto* PA = dynamic_cast<TDispPolyline*>(Above.Nodes().front().get());
  auto* PS = dynamic_cast<TDispPolyline*>(Aslant.Nodes().front().get());
  ASSERT_TRUE(PA && PS);
  ASSERT_EQ(PA->Points.size(), 3u);
  ASSERT_EQ(PS->Points.size(), 3u);
  const double Z[3] = {0, 4, 4};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_NEAR(static_cast<double>(PS->Points[i].x - PA->Points[i].x), Z[i] / 2, Tol) << i;
    EXPECT_NEAR(static_cast<double>(PS->Points[i].y - PA->Points[i].y), -Z[i] / 2, Tol) << i;
  }
  EXPECT_NEAR(static_cast<double>(PA->Points[2].x - PA->Points[0].x), 10, Tol);
  EXPECT_NEAR(static_cast<double>(PA->Points[2].y - PA->Points[0].y), 5, Tol);
}

}  // namespace
}  // namespace kl::test
