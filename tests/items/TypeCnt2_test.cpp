#include "items/TypeCnt2.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "items/TypeCnt0.h"
#include "platform/Classes.h"
#include "tests/items/ItemKinds.h"
#include "tests/support/Mutator.h"

namespace kl::test {
namespace {

constexpr double Tol = 1e-6;

void ExpectNear(const TVektor& A, const TVektor& B, double Eps = Tol) {
  EXPECT_NEAR(static_cast<double>(A.x), static_cast<double>(B.x), Eps);
  EXPECT_NEAR(static_cast<double>(A.y), static_cast<double>(B.y), Eps);
  EXPECT_NEAR(static_cast<double>(A.z), static_cast<double>(B.z), Eps);
}

class TypeCnt2Test : public ItemKindsTest {
protected:
  void SetUp() override {
    ItemKindsTest::SetUp();
    RegisterGeobaseClasses();
  }
  TItemCornice* Cornice(Extended H, Extended R1, Extended R2) {
    auto* C = Add<TItemCornice>();
    C->P0()->SetRef(Vektor(0, 0, 0));
    C->P1()->SetRef(Vektor(100, 0, 0));
    C->Height()->SetValue(static_cast<Double>(H));
    C->Ratio1()->SetValue(static_cast<Double>(R1));
    C->Ratio2()->SetValue(static_cast<Double>(R2));
    return C;
  }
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
  return DrehVektor(W, S, C);
}

TEST_F(TypeCnt2Test, TheCorniceProfileIsThreeTangentArcs) {
  TItemCornice* C = Cornice(10, 1, 1);
  const auto Recs = RecordsOf(*C);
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
  EXPECT_LT(Recs[1].Angle, 0);
  EXPECT_GT(Recs[0].Angle, 0);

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
  auto Recs = RecordsOf(*E);
  ASSERT_EQ(Recs.size(), 1u);
  EXPECT_NEAR(Recs[0].Angle, Pi / 2, Tol);
  ExpectNear(V(Recs[0].P1), Vektor(350, 200, 0));
  // The second axis a little longer: from its tip, clockwise.
  E->Radius2()->SetValue(50.0005);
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
  EXPECT_TRUE(RecordsOf(*L).empty());
  L->SetMaxIndex(2);
  L->Punkt().SetPunkt(1, Vektor(10, 0, 0));
  L->Punkt().SetPunkt(2, Vektor(10, 5, 0));
  const auto Recs = RecordsOf(*L);
  ASSERT_EQ(Recs.size(), 2u);
  ExpectNear(V(Recs[1].P0), Vektor(110, 50, 0));
  ExpectNear(V(Recs[1].P1), Vektor(110, 55, 0));
  EXPECT_EQ(Recs[0].Depth, Recs[0].Depth0);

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

TEST_F(TypeCnt2Test, RegisteredInThisOrder) {
  const TStringList& R = GetItemRegistry();
  const Integer P = R.IndexOf("22"), C = R.IndexOf("18"), E = R.IndexOf("26");
  ASSERT_GE(P, 0);
  EXPECT_LT(P, C);
  EXPECT_LT(C, E);
}

}  // namespace
}  // namespace kl::test
