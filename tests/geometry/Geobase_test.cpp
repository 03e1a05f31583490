#include "geometry/Geobase.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <vector>
#include "platform/Streams.h"

using namespace kl;

namespace {

constexpr Extended kTol = 1e-9L;

::testing::AssertionResult Near(const TVektor& A, const TVektor& B, Extended Tol = kTol) {
  if (std::fabs(A.x - B.x) <= Tol && std::fabs(A.y - B.y) <= Tol && std::fabs(A.z - B.z) <= Tol)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "(" << static_cast<double>(A.x) << ", " << static_cast<double>(A.y) << ", "
         << static_cast<double>(A.z) << ") != (" << static_cast<double>(B.x) << ", "
         << static_cast<double>(B.y) << ", " << static_cast<double>(B.z) << ")";
}

::testing::AssertionResult NearXY(const TVektor& A, const TVektor& B, Extended Tol = kTol) {
  return Near(Vektor(A.x, A.y, 0), Vektor(B.x, B.y, 0), Tol);
}

bool Same(const TVektor& A, const TVektor& B) { return A.x == B.x && A.y == B.y && A.z == B.z; }

// Direction of travel on a circle about M at P.
Extended TravelOnCircle(const TVektor& M, const TVektor& P, bool CW) {
  return GetAngle(M, P) + (CW ? -Pi05 : Pi05);
}

bool SameDirection(Extended A, Extended B) { return std::fabs(GetProperPhi(A - B)) < 1e-7L; }

}  // namespace

// ------------------------------------------------------------ scalar helpers

TEST(GeobaseScalar, TolerancesAndSigns) {
  EXPECT_TRUE(IsNull(9e-13L));
  EXPECT_FALSE(IsNull(1e-12L));
  EXPECT_TRUE(IsEqual(1, 1 + 1e-13L));
  EXPECT_FALSE(EqualF(1, 1.5L, 0.5L));  // strict
  EXPECT_TRUE(EqualF(1, 1.4L, 0.5L));
  EXPECT_TRUE(RelSmall(1e-16L, 0));
  EXPECT_TRUE(RelSmall(1e-4L, 1e9L));
  EXPECT_FALSE(RelSmall(1e-2L, 1e9L));

  struct {
    Extended X;
    Integer S;
  } Signs[] = {{0, 0}, {1e-13L, 0}, {-1e-13L, 0}, {2, 1}, {-2, -1}};
  for (auto& C : Signs) EXPECT_EQ(Sign(C.X), C.S) << static_cast<double>(C.X);
  EXPECT_EQ(SignEps(0.05L, 0.1L), 0);
  EXPECT_EQ(SignEps(-0.2L, 0.1L), -1);
  EXPECT_EQ(SignIt(-3, 0), 3);
  EXPECT_EQ(SignIt(3, -0.5L), -3);
  EXPECT_EQ(MinFloat(2, 1), 1);
  EXPECT_EQ(MaxFloat(2, 1), 2);
}

TEST(GeobaseScalar, RootsAndRounding) {
  EXPECT_NEAR(Root(3, 27), 3, kTol);
  EXPECT_NEAR(Root3(-8), -2, kTol);
  EXPECT_EQ(Root(5, 0), 0);
  EXPECT_EQ(Root(5, 1), 1);
  EXPECT_THROW(Root(0, 2), EAssertionFailed);

  struct {
    Extended V, Step, R;
  } Cases[] = {{2.5L, 1, 2},     {3.5L, 1, 4},       {7, 0, 7},          {-2.5L, 1, -2},
               {0.125L, 0.25L, 0}, {0.375L, 0.25L, 0.5L}, {12.3L, 5, 10}};
  for (auto& C : Cases)
    EXPECT_NEAR(RoundTo(C.V, C.Step), C.R, kTol)
        << static_cast<double>(C.V) << " step " << static_cast<double>(C.Step);
  EXPECT_THROW(RoundTo(1e30L, 1), EMathError);  // no whole number of that size
  EXPECT_NEAR(RoundUp(1.231L, 2), 1.24L, kTol);
  EXPECT_NEAR(RoundDown(-1.231L, 2), -1.24L, kTol);
  TVektor V = RoundVektorTo(Vektor(1.26L, 2.5L, -0.74L), 0.5L);
  EXPECT_TRUE(Near(V, Vektor(1.5L, 2.5L, -0.5L)));
}

TEST(GeobaseScalar, SortingAndSwapping) {
  Extended A = 4, B = 3, C = 2, D = 1;
  Sort4(A, B, C, D);
  EXPECT_EQ(std::vector<Extended>({A, B, C, D}), std::vector<Extended>({1, 2, 3, 4}));
  Extended X = 3, Y = 2, Z = 1;
  Sort3(X, Y, Z);
  EXPECT_EQ(std::vector<Extended>({X, Y, Z}), std::vector<Extended>({1, 2, 3}));
  EXPECT_TRUE(Sort(Y, X) == false || Y <= X);
  Extended P = 2, Q = 1;
  EXPECT_TRUE(Sort(P, Q));
  EXPECT_FALSE(Sort(P, Q));
  std::vector<Extended> Arr = {5, -1, 3, 3, 0};
  SortFloat(Arr);
  EXPECT_EQ(Arr, std::vector<Extended>({-1, 0, 3, 3, 5}));
  Integer I = 5, J = 2;
  SortInt(I, J);
  EXPECT_EQ(I, 2);
  TRect R{10, 20, 0, 5};
  NormalizeRect(R);
  EXPECT_EQ(R, (TRect{0, 5, 10, 20}));
}

TEST(GeobaseScalar, SinCosExactAtQuadrants) {
  struct {
    Extended A, S, C;
  } Cases[] = {{0, 0, 1},          {Pi05, 1, 0},         {Pi, 0, -1},
               {Pi15, -1, 0},      {Pi2, 0, 1},          {-Pi05, -1, 0},
               {Pi15 + 1e-13L, -1, 0}, {5 * Pi2 + Pi, 0, -1}};
  for (auto& C : Cases) {
    Extended S, Co;
    SinCos(C.A, S, Co);
    EXPECT_EQ(S, C.S) << static_cast<double>(C.A);
    EXPECT_EQ(Co, C.C) << static_cast<double>(C.A);
  }
  Extended S, Co;
  SinCos(0.5L, S, Co);
  EXPECT_NEAR(S, std::sin(0.5L), kTol);
  EXPECT_NEAR(Co, std::cos(0.5L), kTol);
  // Exact rotations follow from the exact quadrant values.
  EXPECT_TRUE(Same(RotVektor(Pi05, Vektor(1, 0, 3)), Vektor(0, 1, 3)));
}

TEST(GeobaseScalar, DebugShowsOnlyTheSelectedMode) {
  std::vector<std::string> Shown;
  DebugMessageHook = [&](const std::string& T) { Shown.push_back(T); };
  DebugModeHook = nullptr;
  Debug(3);
  Debug(0);
  DebugModeHook = [] { return 3; };
  Debug(3);
  Debug(4);
  DebugModeHook = nullptr;
  DebugMessageHook = nullptr;
  Debug(0);  // no handler: nothing happens
  EXPECT_EQ(Shown, (std::vector<std::string>{"Debug: 0", "Debug: 3"}));
}

// -------------------------------------------------------------------- angles

TEST(GeobaseAngles, ATanAndNormalisation) {
  struct {
    Extended Y, X, A;
  } Cases[] = {{0, 0, 0}, {1, 0, Pi05}, {-1, 0, -Pi05}, {0, -1, Pi}, {-0.0L, -1, Pi},
               {1, 1, Pi / 4}, {-1, -1, -3 * Pi / 4}};
  for (auto& C : Cases) EXPECT_NEAR(ATan(C.Y, C.X), C.A, kTol);
  EXPECT_NEAR(Polar(0, 2), Pi05, kTol);
  EXPECT_NEAR(GetAngle(Vektor(1, 1), Vektor(1, 3)), Pi05, kTol);
  EXPECT_NEAR(WinkelVektor(Vektor(1, 0), Vektor(0, 1)), Pi05, kTol);

  EXPECT_EQ(GetProperPhi(Pi), Pi);
  EXPECT_EQ(GetProperPhi(-Pi), -Pi);
  EXPECT_NEAR(GetProperPhi(3 * Pi05), -Pi05, kTol);
  EXPECT_EQ(GetPositivPhi(Pi2), Pi2);
  EXPECT_NEAR(GetPositivPhi(-Pi05), Pi15, kTol);
  EXPECT_NEAR(ComplementAngle(Pi05), -Pi15, kTol);
  EXPECT_NEAR(ComplementAngle(-Pi05), Pi15, kTol);
  // Huge angles end in range instead of stepping forever.
  Extended Big = GetPositivPhi(1e30L);
  EXPECT_TRUE(Big >= 0 && Big <= Pi2);
  EXPECT_THROW(GetProperPhi(std::numeric_limits<Extended>::infinity()), EMathError);
}

TEST(GeobaseAngles, ArcsAndDirections) {
  const TVektor O = Vektor(0, 0), A = Vektor(10, 0), B = Vektor(0, 10);
  EXPECT_NEAR(GetArc(A, B, O, false), Pi05, kTol);
  EXPECT_NEAR(GetArc(A, B, O, true), -3 * Pi05, kTol);
  EXPECT_EQ(GetArc(A, A, O, false), 0);
  Extended Cw = GetArc(A, Vektor(20, 0), O, true);
  EXPECT_EQ(Cw, 0);
  EXPECT_TRUE(std::signbit(Cw));
  EXPECT_NEAR(GetDeltaArc(B, A, O), -Pi05, kTol);

  struct {
    Extended A;
    Integer D;
  } Dirs[] = {{0, 1}, {Pi05, 2}, {Pi, 3}, {Pi15, 4}, {Pi2, 1}, {-Pi05, 4}, {0.3L, -1}, {1e-13L, 1}};
  for (auto& C : Dirs) EXPECT_EQ(GetDirection(C.A), C.D) << static_cast<double>(C.A);
}

// --------------------------------------------------------- vektors and polar

TEST(GeobaseVektor, ConversionsAndRotations) {
  EXPECT_TRUE(Near(Polar2Kart(2, Pi05), Vektor(0, 2, 0)));
  Extended R, Phi;
  Kart2Polar(Vektor(0, -3, 7), R, Phi);
  EXPECT_NEAR(R, 3, kTol);
  EXPECT_NEAR(Phi, -Pi05, kTol);
  TPolar P = Kart2Polar3D(Vektor(1, 1, std::sqrt(2.0L)));
  EXPECT_NEAR(P.r, 2, kTol);
  EXPECT_NEAR(P.phi, Pi / 4, kTol);
  EXPECT_NEAR(P.rho, Pi / 4, kTol);
  EXPECT_TRUE(Near(Polar2Kart3D(P), Vektor(1, 1, std::sqrt(2.0L))));
  EXPECT_THROW(Kart2Polar3D(NullVektor), EMathError);

  EXPECT_TRUE(Same(GetAxisVektor(2, 5), Vektor(0, 5, 0)));
  EXPECT_TRUE(Same(GetAxisVektor(4, 5), NullVektor));
  EXPECT_TRUE(Same(PermutatePlus(Vektor(1, 2, 3)), Vektor(3, 1, 2)));
  EXPECT_TRUE(Same(PermutateMinus(Vektor(1, 2, 3)), Vektor(2, 3, 1)));

  EXPECT_TRUE(Near(DrehVektor(Pi05, Vektor(2, 1, 5), Vektor(1, 1, 0)), Vektor(1, 2, 5)));
  EXPECT_TRUE(Near(RotVektorTilt(Vektor(1, 0, 2), Pi05, Pi05), Vektor(0, 0, 2)));
  struct {
    Integer Axis;
    TVektor R;
  } Rot3[] = {{1, {1, -3, 2}}, {-1, {1, 3, -2}}, {2, {3, 2, -1}}, {3, {-2, 1, 3}}, {7, {1, 2, 3}}};
  for (auto& C : Rot3)
    EXPECT_TRUE(Near(DrehVektor3D(C.Axis, Pi05, Vektor(1, 2, 3)), C.R)) << C.Axis;

  EXPECT_TRUE(Same(VektorProdukt(Vektor(1, 0, 0), Vektor(0, 1, 0)), Vektor(0, 0, 1)));
  EXPECT_EQ(SkalarProdukt(Vektor(1, 2, 3), Vektor(4, 5, 6)), 14);
  EXPECT_EQ(SkalarProdukt3D(Vektor(1, 2, 3), Vektor(4, 5, 6)), 32);
  EXPECT_TRUE(Same(MatrixVektorProdukt(Vektor(1, 0, 0), Vektor(0, 2, 0), Vektor(0, 0, 3),
                                       Vektor(1, 1, 1)),
                   Vektor(1, 2, 3)));
  EXPECT_TRUE(Same(VektorNormalize(Vektor(1e-9L, 0, 0)), NullVektor));
  EXPECT_TRUE(Near(VektorNormalize(Vektor(0, 3, 4)), Vektor(0, 0.6L, 0.8L)));
}

TEST(GeobaseVektor, ArithmeticHelpers) {
  EXPECT_TRUE(Same(AddVektorXY(Vektor(1, 2, 3), Vektor(1, 1, 9)), Vektor(2, 3, 3)));
  EXPECT_TRUE(Same(MultVektorXY(2, Vektor(1, 2, 3)), Vektor(2, 4, 3)));
  EXPECT_TRUE(Near(AddPolar(Vektor(1, 1, 4), 2, Pi), Vektor(-1, 1, 4)));
  EXPECT_TRUE(Near(SubPolar(Vektor(1, 1, 4), 2, Pi), Vektor(3, 1, 4)));
  EXPECT_TRUE(Near(ParallelProjektion(Vektor(1, 0, -1), Vektor(0, 0, 2)), Vektor(-2, 0, 0)));
  EXPECT_TRUE(Same(ParallelProjektion(Vektor(1, 0, 0), Vektor(3, 0, 1e-9L)), Vektor(3, 0, 1e-9L)));
  EXPECT_THROW(ParallelProjektion(Vektor(1, 0, 0), Vektor(0, 0, 2)), EMathError);
  EXPECT_TRUE(Near(ScaleVektorTo(Vektor(10, 0), Vektor(2, 0), 3), Vektor(5, 0)));
  EXPECT_TRUE(Same(ScaleVektorTo(Vektor(2, 0, 1), Vektor(2, 0, 0), 3), Vektor(0, 0, 1)));
  EXPECT_TRUE(Near(MovePointOnLine(Vektor(0, 0), Vektor(4, 2), 0.5L), Vektor(2, 1)));
  // Corner at the origin with neighbours along +X and +Y; one neighbour equal
  // to the corner contributes nothing.
  EXPECT_TRUE(Near(Verschiebe(Vektor(0, 0), Vektor(5, 0), Vektor(0, 7), Vektor(1, 1, 2), 1),
                   Vektor(2, 2, 2)));
  EXPECT_TRUE(Near(Verschiebe(Vektor(0, 0), Vektor(0.0005L, 0), Vektor(0, 7), Vektor(1, 1), 1),
                   Vektor(1, 2)));
  TVektor A = Vektor(3, 1, 5), B = Vektor(1, 2, 4);
  SortVektor(A, B);
  EXPECT_TRUE(Same(A, Vektor(1, 1, 4)));
  EXPECT_TRUE(Same(B, Vektor(3, 2, 5)));
  EXPECT_TRUE(Same(NearestPoint(Vektor(1, 0), Vektor(-1, 0), Vektor(0, 5)), Vektor(1, 0)));
  std::vector<TVektor> Pts = {Vektor(5, 5), Vektor(1, 0), Vektor(-1, 0)};
  EXPECT_TRUE(Same(NearestPointArr(Vektor(0, 0), Pts), Vektor(1, 0)));
  EXPECT_THROW(NearestPointArr(Vektor(0, 0), std::span<const TVektor>()), EAssertionFailed);
  auto C = CalcRTasche(Vektor(10, 10, 3), 2, 1, Pi05);
  EXPECT_TRUE(Near(C[0], Vektor(11, 8, 3)));
  EXPECT_TRUE(Near(C[2], Vektor(9, 12, 3)));
}

TEST(GeobaseVektor, DistancesAndOrientation) {
  EXPECT_NEAR(AbstandGerade(Vektor(0, 5), 0, 1, 0), 5, kTol);
  EXPECT_THROW(AbstandGerade(Vektor(0, 5), 0, 0, 1), EMathError);
  EXPECT_NEAR(AbstandKreis(Vektor(1, 0), Vektor(0, 0), 3), -2, kTol);
  struct {
    TVektor P;
    Extended D;
  } Line[] = {{{5, 3}, 3}, {{-3, 4}, 5}, {{13, -4}, 5}, {{5, 0}, 0}, {{0, 3}, 3}};
  for (auto& C : Line)
    EXPECT_NEAR(DistLine(C.P, Vektor(0, 0), Vektor(10, 0)), C.D, kTol) << static_cast<double>(C.P.x);
  EXPECT_NEAR(DistLine(Vektor(3, 5), Vektor(0, 0), Vektor(0, 10)), 3, kTol);
  // Quarter arc from (10,0) counter-clockwise about the origin.
  struct {
    TVektor P;
    Extended Sweep, D;
  } Arc[] = {{{0, 12}, Pi05, 2}, {{7, 7}, Pi05, 10 - std::sqrt(98.0L)}, {{10, -3}, Pi05, 3},
             {{0, -12}, -Pi05, 2}, {{0, 12}, -Pi05, std::hypot(10.0L, 12.0L) - 0}};
  for (auto& C : Arc)
    EXPECT_NEAR(DistArc(C.P, Vektor(0, 0), Vektor(10, 0), C.Sweep), C.D, 1e-6L);
  EXPECT_NEAR(DistArc(Vektor(3, 4), Vektor(0, 0), Vektor(1e-9L, 0), 1), 5, kTol);

  struct {
    TVektor P2;
    Integer R;
  } Orient[] = {{{1, 1}, 1}, {{1, -1}, -1}, {{-1, 0}, -1}, {{2, 0}, 1}, {{0.5L, 0}, 0}};
  for (auto& C : Orient) EXPECT_EQ(CCW(Vektor(0, 0), Vektor(1, 0), C.P2), C.R);
  EXPECT_TRUE(InRange(5, 10, 0, 0));
  EXPECT_FALSE(InRange(10.2L, 0, 10, 0.1L));
  EXPECT_TRUE(InRect(Vektor(-0.05L, 3), Vektor(10, 10), Vektor(0, 0), 0.1L));
}

// ---------------------------------------------------------------- rectangles

TEST(GeobaseRect, RectangleOperations) {
  TFRect R = MakeFRect(Vektor(10, 0, 5), Vektor(0, 4, 1));
  NormalizeFRect(R);
  EXPECT_TRUE(Same(R.Min, Vektor(0, 0, 1)));
  EXPECT_TRUE(Same(R.Max, Vektor(10, 4, 5)));
  TFRect S = MakeFRect(Vektor(10, 4), Vektor(0, 0));
  ScaleFRect(S, 2);
  EXPECT_TRUE(Near(S.Min, Vektor(-5, -2)));
  EXPECT_TRUE(Near(S.Max, Vektor(15, 6)));
  TFRect F = MakeFRect(Vektor(1, 1), Vektor(0, 0));
  FrameFRect(F, 1);
  EXPECT_TRUE(Near(F.Min, Vektor(-1, -1)));
  EXPECT_TRUE(Near(F.Max, Vektor(2, 2)));

  // Both ranges must overlap; touching edges count.
  const TFRect Base = MakeFRect(Vektor(0, 0), Vektor(10, 10));
  struct {
    TFRect Other;
    bool Hit;
  } Cases[] = {{MakeFRect(Vektor(5, 5), Vektor(15, 15)), true},
               {MakeFRect(Vektor(10, 10), Vektor(20, 20)), true},
               {MakeFRect(Vektor(5, 20), Vektor(8, 30)), false},   // only X overlaps
               {MakeFRect(Vektor(20, 5), Vektor(30, 8)), false},   // only Y overlaps
               {MakeFRect(Vektor(8, 30), Vektor(5, -30)), true},   // unnormalised
               {MakeFRect(Vektor(11, 11), Vektor(12, 12)), false}};
  for (auto& C : Cases) {
    EXPECT_EQ(IntersectFRect(Base, C.Other), C.Hit);
    EXPECT_EQ(IntersectFRect(C.Other, Base), C.Hit);
  }
}

// ----------------------------------------------------- faces and directions

TEST(GeobaseFaces, TurnAxisCarriesTopToolDirection) {
  for (Integer F = 0; F <= 5; ++F) {
    EXPECT_TRUE(Same(TurnVektor(GetTurnAxis(F), Vektor(0, 0, -1)), VektorFromFace(F))) << F;
    EXPECT_TRUE(Same(VektorFromFace(F), MultVektor(-1, GetSideVektor(F)))) << F;
    TVektor U, V;
    GetConjugates(F, U, V);
    EXPECT_TRUE(Same(VektorProdukt(U, V), GetSideVektor(F))) << F;
    const TVektor P = Vektor(1, 2, 3);
    for (Extended D : {-2.5L, 0.0L, 4.0L})
      EXPECT_EQ(SideGetDepth(F, P, SideAddDepth(F, P, D)), D) << F;
  }
  EXPECT_EQ(GetTurnAxis(6), 0);
  EXPECT_EQ(SideGetDepth(6, Vektor(1, 1, 1), Vektor(5, 5, 5)), 0);
  EXPECT_TRUE(Same(SideAddDepth(-1, Vektor(1, 1, 1), 3), Vektor(1, 1, 1)));
}

TEST(GeobaseFaces, CodesOutsideTheTables) {
  const TVektor Caller = Vektor(7, 8, 9);
  EXPECT_TRUE(Same(VektorFromFace(6, Caller), Caller));
  EXPECT_TRUE(Same(VektorFromDirection(-3), Vektor(-1, 0, 0)));
  EXPECT_EQ(GradFromFace(6), 450);
  EXPECT_EQ(GradFromFace(0), 0);
  EXPECT_EQ(GradFromFace(5), 360);
  EXPECT_EQ(GradFromDirection(-2), 90);
  EXPECT_EQ(FaceFromDirection(-4), 4);
  EXPECT_THROW(FaceFromDirection(std::numeric_limits<Integer>::min()), EIntOverflow);
  EXPECT_THROW(GetSideVektor(6), ERangeError);
  EXPECT_THROW(GetSidePolar(-1), ERangeError);
  EXPECT_THROW(SideRotVektor(6, 0, 0, Caller), ERangeError);
  TVektor U = Caller, V = Caller;
  GetConjugates(9, U, V);
  EXPECT_TRUE(Same(U, Caller));
  EXPECT_TRUE(Same(TurnVektor(7, Caller), Caller));
}

TEST(GeobaseFaces, TurnAndMirrorTables) {
  const TVektor V = Vektor(1, 2, 3);
  struct {
    Integer Code;
    TVektor R;
  } Turns[] = {{1, {1, -3, 2}},  {-1, {1, 3, -2}},  {2, {-3, 2, 1}},   {-2, {3, 2, -1}},
               {3, {-2, 1, 3}},  {-3, {2, -1, 3}},  {11, {1, -2, 3}},  {12, {-1, 2, 3}},
               {13, {1, 2, -3}}, {21, {1, -2, -3}}, {-22, {-1, 2, -3}}, {23, {-1, -2, 3}}};
  for (auto& C : Turns) {
    EXPECT_TRUE(Same(TurnVektor(C.Code, V), C.R)) << C.Code;
    if (C.Code >= -3 && C.Code <= 3) {
      EXPECT_TRUE(Same(TurnVektor(-C.Code, TurnVektor(C.Code, V)), V)) << C.Code;
    }
  }
  EXPECT_TRUE(Same(GetMirDir(1, V), Vektor(1, -2, 3)));
  EXPECT_TRUE(Same(GetMirDir(2, V), Vektor(-1, 2, 3)));
  EXPECT_TRUE(Same(GetMirDir(3, V), Vektor(1, 2, -3)));
  EXPECT_TRUE(Same(GetMirDir(0, V), V));
}

TEST(GeobaseFaces, FacePlaneHelpers) {
  const TVektor A = Vektor(1, 2, 3), B = Vektor(7, 8, 9);
  EXPECT_TRUE(Same(SetVektorSide(0, A, B), Vektor(7, 8, 3)));
  EXPECT_TRUE(Same(SetVektorSide(3, A, B), Vektor(1, 8, 9)));
  EXPECT_TRUE(Same(SetVektorSide(4, A, B), Vektor(7, 2, 9)));
  EXPECT_TRUE(Same(SetVektorSide(8, A, B), A));
  EXPECT_TRUE(EqualP(1, Vektor(0, 1, 1), Vektor(50, 1, 1), 0.1L));   // x ignored
  EXPECT_FALSE(EqualP(-1, Vektor(0, 1, 1), Vektor(50, 1, 1), 0.1L));  // all three
  EXPECT_TRUE(EqualP(2, Vektor(1, 0, 1), Vektor(1, 50, 1), 0.1L));
  EXPECT_FALSE(EqualP(0, Vektor(1, 0, 1), Vektor(1, 50, 1), 0.1L));

  EXPECT_NEAR(VektorToGrad(GradToVektor(30)), 30, 1e-9L);
  EXPECT_NEAR(GradToVektor(90).z, 2, 0);
  struct {
    TVektor V;
    Extended G;
  } Grad[] = {{{0, 2, 1}, 0},  {{1, 1, 0}, 45},  {{1, 1, -2}, -45}, {{3, 0, 1}, 90},
              {{-3, 0, 1}, -90}, {{0, -2, 1}, 0}, {{1, 0, 2}, 0}};
  for (auto& C : Grad) EXPECT_NEAR(VektorToGrad(C.V), C.G, 1e-9L);
  struct {
    Extended A, R;
  } Range[] = {{359.9996L, -0.0004L}, {-0.0004L, -0.0004L}, {720, 0}, {-90, 270}, {359.9994L, 359.9994L}};
  for (auto& C : Range) EXPECT_NEAR(Range360Grad(C.A), C.R, 1e-9L) << static_cast<double>(C.A);

  // The tool direction of the top face, split against each side normal.
  Extended A1, A2;
  SplitDirection(0, Vektor(1, 0, 0), A1, A2);
  EXPECT_NEAR(A1, 0, 1e-9L);
  EXPECT_NEAR(A2, 90, 1e-9L);
  SplitDirection(5, Vektor(1, 0, 0), A1, A2);
  EXPECT_NEAR(A2, 90, 1e-9L);
  EXPECT_TRUE(Near(SideRotVektor(0, Pi05, 0, Vektor(1, 0, 0)), Vektor(0, 0, -1)));
  EXPECT_TRUE(Near(SideRotVektor(0, 0, Pi05, Vektor(1, 0, 0)), Vektor(0, 1, 0)));
}

// --------------------------------------------------------------------- lines

TEST(GeobaseLines, EquationsAndFeet) {
  Extended A, B, C;
  EXPECT_FALSE(Pts2Ger(0, 0, 10, 0, A, B, C));
  EXPECT_NEAR(A, 0, kTol);
  EXPECT_NEAR(B, 1, kTol);  // left normal of +X is +Y
  EXPECT_NEAR(AbstandGerade(Vektor(3, 2), A, B, C), 2, kTol);
  EXPECT_TRUE(Pts2Ger(1, 2, 1, 2, A, B, C));
  EXPECT_EQ(A, 0);
  EXPECT_EQ(B, 0);

  Vektor2Ger(Vektor(0, 0), Vektor(10, 10), A, B, C);
  EXPECT_TRUE(Near(LotpunktGerade(Vektor(0, 10, 4), A, B, C), Vektor(5, 5, 4)));
  EXPECT_TRUE(Same(LotpunktGerade(Vektor(3, 3, 1), A, B, C), Vektor(3, 3, 1)));
  Mittelsenkrechte(Vektor(0, 0), Vektor(4, 0), A, B, C);
  EXPECT_NEAR(AbstandGerade(Vektor(2, 17), A, B, C), 0, kTol);

  TVektor P1 = Vektor(0, 0, 1), P2 = Vektor(10, 0, 2);
  Parallele(P1, P2, 3);
  EXPECT_TRUE(Near(P1, Vektor(0, 3, 1)));
  EXPECT_TRUE(Near(P2, Vektor(10, 3, 2)));
  TVektor Q = Vektor(1, 1);
  Parallele(Q, Q, 3);
  EXPECT_TRUE(Same(Q, Vektor(1, 1)));

  EXPECT_TRUE(Near(LotpunktKreis(Vektor(10, 0), Vektor(0, 0, 2), 4), Vektor(4, 0, 2)));
  EXPECT_TRUE(Same(LotpunktKreis(Vektor(0, 0), Vektor(0, 0, 2), 4), Vektor(0, 0, 2)));

  EXPECT_TRUE(InALine(Vektor(5, 0.0005L), Vektor(0, 0), Vektor(10, 0), 0.001L));
  EXPECT_FALSE(InALine(Vektor(11, 0), Vektor(0, 0), Vektor(10, 0), 0.001L));
  // Quarter arc from (10,0) to (0,10) about the origin.
  struct {
    TVektor P;
    bool CW, In;
  } Arc[] = {{{7.0710678118654752L, 7.0710678118654752L}, false, true},
             {{-10, 0}, false, false},
             {{-10, 0}, true, true},
             {{0, 10.5L}, false, false},
             {{10, 0}, false, true}};
  for (auto& C : Arc)
    EXPECT_EQ(InAnArc(C.P, Vektor(10, 0), Vektor(0, 10), Vektor(0, 0), 0.001L, C.CW), C.In)
        << static_cast<double>(C.P.x) << "," << static_cast<double>(C.P.y) << " cw " << C.CW;
}

TEST(GeobaseLines, PointInPolygon) {
  // An L-shaped polygon: the notch at the upper right is outside.
  const std::vector<TVektor> L = {Vektor(0, 0), Vektor(10, 0), Vektor(10, 5), Vektor(5, 5),
                                  Vektor(5, 10), Vektor(0, 10)};
  struct {
    TVektor P;
    bool In;
  } Cases[] = {{{2, 2}, true},   {{8, 2}, true},    {{2, 8}, true},   {{8, 8}, false},
               {{-1, 5}, false}, {{10, 2}, true},   {{5, 7}, true},   {{11, 0}, false},
               {{5, 5}, true},   {{0, 10.0005L}, true}};
  for (auto& C : Cases)
    EXPECT_EQ(InPolygon(C.P, L, 0.001L), C.In)
        << static_cast<double>(C.P.x) << "," << static_cast<double>(C.P.y);
  EXPECT_FALSE(InPolygon(Vektor(0, 0), std::span<const TVektor>(), 0.001L));
  const std::vector<TVektor> Two = {Vektor(0, 0), Vektor(10, 0)};
  EXPECT_TRUE(InPolygon(Vektor(5, 0), Two, 0.001L));
  EXPECT_FALSE(InPolygon(Vektor(5, 1), Two, 0.001L));
}

// --------------------------------------------------------------- polynomials

TEST(GeobasePoly, LinearAndQuadratic) {
  Extended X1, X2;
  struct {
    Extended A, B, C;
    Integer N;
    Extended R1, R2;
  } Cases[] = {{0, 2, -4, 1, 2, 2},  {1, 0, -1, 2, -1, 1}, {1, 0, 1, 0, 0, 0},
               {1, -4, 4, 1, 2, 2},  {2, -2, -4, 2, -1, 2}, {0, 0, 5, 0, 0, 0}};
  for (auto& C : Cases) {
    EXPECT_EQ(Equ2G(C.A, C.B, C.C, X1, X2), C.N);
    EXPECT_NEAR(X1, C.R1, kTol);
    EXPECT_NEAR(X2, C.R2, kTol);
  }
  Extended X;
  EXPECT_EQ(Equ1G(0, 3, X), 0);
  EXPECT_EQ(X, 0);
  EXPECT_EQ(Equ1G(2, 3, X), 1);
  EXPECT_EQ(X, -1.5L);
}

TEST(GeobasePoly, CubicAndQuartic) {
  Extended X1, X2, X3, X4;
  // (x-1)(x-2)(x-3): three roots, unsorted.
  EXPECT_EQ(Equ3G(1, -6, 11, -6, X1, X2, X3), 3);
  std::vector<Extended> R = {X1, X2, X3};
  SortFloat(R);
  EXPECT_NEAR(R[0], 1, kTol);
  EXPECT_NEAR(R[1], 2, kTol);
  EXPECT_NEAR(R[2], 3, kTol);
  EXPECT_EQ(Equ3G(1, 0, 0, -8, X1, X2, X3), 1);
  EXPECT_NEAR(X1, 2, kTol);
  EXPECT_EQ(Equ3G(1, 0, -3, 2, X1, X2, X3), 2);  // (x-1)^2 (x+2)
  EXPECT_NEAR(X1, -2, kTol);
  EXPECT_NEAR(X2, 1, kTol);
  EXPECT_EQ(Equ3G(0, 1, 0, -4, X1, X2, X3), 2);
  EXPECT_NEAR(X3, 2, kTol);

  struct {
    Extended C[5];
    Integer N;
    Extended R[4];
  } Cases[] = {
      {{1, 0, -5, 0, 4}, 4, {-2, -1, 1, 2}},
      {{1, -10, 35, -50, 24}, 4, {1, 2, 3, 4}},
      {{2, -20, 70, -100, 48}, 4, {1, 2, 3, 4}},
      {{1, -3, 3, -3, 2}, 2, {1, 2, 2, 2}},  // (x^2+1)(x-1)(x-2)
      {{1, 0, 0, 0, 1}, 0, {0, 0, 0, 0}},
      {{0, 1, -6, 11, -6}, 3, {}},  // falls back to the cubic
  };
  for (auto& C : Cases) {
    Integer N = Equ4G(C.C[0], C.C[1], C.C[2], C.C[3], C.C[4], X1, X2, X3, X4);
    EXPECT_EQ(N, C.N) << static_cast<double>(C.C[1]);
    if (C.C[0] == 0) continue;
    Extended Got[4] = {X1, X2, X3, X4};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(Got[i], C.R[i], 1e-8L) << i;
  }
  EXPECT_EQ(EquBi(1, -1, 0, X1, X2, X3, X4), 3);  // x^4 - x^2: -1, 0, 1
  EXPECT_NEAR(X1, -1, kTol);
  EXPECT_NEAR(X2, 0, kTol);
  EXPECT_NEAR(X3, 1, kTol);
  EXPECT_NEAR(X4, 1, kTol);
  EXPECT_EQ(EquBi(1, 3, 2, X1, X2, X3, X4), 0);
}

// -------------------------------------------------------------- intersections

TEST(GeobaseIntersect, RawCurves) {
  Extended X, Y, X1, Y1, X2, Y2;
  EXPECT_EQ(X_GerGer(1, 0, -2, 0, 1, -3, X, Y), 1);
  EXPECT_NEAR(X, 2, kTol);
  EXPECT_NEAR(Y, 3, kTol);
  EXPECT_EQ(X_GerGer(1, 0, -2, 1, 0, -2, X, Y), -1);
  EXPECT_EQ(X_GerGer(1, 0, -2, 1, 0, -5, X, Y), 0);

  // Line y = 0 against circles about (0, MY).
  struct {
    Extended MY, R;
    Integer N;
  } Lines[] = {{0, 5, 2}, {5, 5, 1}, {6, 5, 0}, {0, 0, -1}};
  for (auto& C : Lines) EXPECT_EQ(X_KrsGer(0, C.MY, C.R, 0, 1, 0, X1, Y1, X2, Y2), C.N);
  X_KrsGer(0, 3, 5, 0, 1, 0, X1, Y1, X2, Y2);
  EXPECT_NEAR(X1, -4, kTol);
  EXPECT_NEAR(X2, 4, kTol);
  // A chord of 2e-20 still gives two nearly equal points.
  EXPECT_EQ(X_KrsGer(0, 0, 1e-20L, 0, 1, 0, X1, Y1, X2, Y2), 2);
  EXPECT_NEAR(X1, -1e-20L, 1e-30L);
  EXPECT_NEAR(X2, 1e-20L, 1e-30L);
  EXPECT_EQ(X_KrsGer(0, 0, 5, 0, 0, 1, X1, Y1, X2, Y2), -1);

  EXPECT_EQ(X_KrsKrs(0, 0, 5, 8, 0, -5, X1, Y1, X2, Y2), 2);
  EXPECT_NEAR(X1, 4, kTol);
  EXPECT_NEAR(std::fabs(Y1), 3, kTol);
  EXPECT_EQ(X_KrsKrs(0, 0, 5, 0, 0, 5, X1, Y1, X2, Y2), -1);
  EXPECT_EQ(X_KrsKrs(0, 0, 5, 0, 0, 4, X1, Y1, X2, Y2), 0);
  EXPECT_EQ(X_KrsKrs(0, 0, 1, 5, 0, 1, X1, Y1, X2, Y2), 0);
}

TEST(GeobaseIntersect, BoundedElements) {
  TVektor S, S1, S2;
  Integer N;
  struct {
    TVektor A1, A2, B1, B2;
    Integer R;
  } Segs[] = {{{0, 0}, {10, 0}, {5, -5}, {5, 5}, 1},
              {{0, 0}, {10, 0}, {5, 1}, {5, 5}, 0},     // crossing outside one segment
              {{0, 0}, {10, 0}, {2, 0}, {20, 0}, -1},   // on one line
              {{0, 0}, {10, 0}, {0, 1}, {10, 1}, -2}};  // parallel
  for (auto& C : Segs) EXPECT_EQ(Schnitt_SS(C.A1, C.A2, C.B1, C.B2, 0.001L, S, N), C.R);
  Schnitt_SS(Vektor(0, 0), Vektor(10, 0), Vektor(5, -5), Vektor(5, 5), 0.001L, S, N);
  EXPECT_TRUE(Near(S, Vektor(5, 0)));

  // Line y = 0 from -20 to 20 against the upper half circle of radius 10.
  const TVektor St = Vektor(10, 0), En = Vektor(-10, 0), M = Vektor(0, 0);
  EXPECT_EQ(Schnitt_SB(Vektor(-20, 0), Vektor(20, 0), St, En, M, 10, Pi, 0.001L, S1, S2, N), 2);
  EXPECT_EQ(N, 2);
  // Line y = 5 only meets the upper half.
  EXPECT_EQ(Schnitt_SB(Vektor(-20, 5), Vektor(20, 5), St, En, M, 10, Pi, 0.001L, S1, S2, N), 2);
  EXPECT_EQ(Schnitt_SB(Vektor(-20, -5), Vektor(20, -5), St, En, M, 10, Pi, 0.001L, S1, S2, N), 0);
  EXPECT_EQ(N, 2);
  // Segment ends at x = 0: only the left point is valid and moves to S1.
  EXPECT_EQ(Schnitt_SB(Vektor(-20, 5), Vektor(0, 5), St, En, M, 10, Pi, 0.001L, S1, S2, N), 1);
  EXPECT_TRUE(Near(S1, Vektor(-std::sqrt(75.0L), 5)));
  // The same arc given clockwise from (-10,0) to (10,0).
  EXPECT_EQ(Schnitt_BS(En, St, M, Vektor(0, 5), Vektor(-20, 5), 10, -Pi, 0.001L, S1, S2, N), 1);
  EXPECT_TRUE(Near(S1, Vektor(-std::sqrt(75.0L), 5)));

  // Two half circles: upper one about the origin, lower one about (10,0).
  EXPECT_EQ(Schnitt_BB(St, En, Vektor(0, 0), Vektor(20, 0), M, Vektor(10, 0), 10, 10, Pi, Pi,
                       0.001L, S1, S2, N),
            0);
  EXPECT_EQ(N, 2);
  EXPECT_EQ(Schnitt_BB(St, En, Vektor(20, 0), Vektor(0, 0), M, Vektor(10, 0), 10, 10, Pi, Pi,
                       0.001L, S1, S2, N),
            1);
  EXPECT_TRUE(Near(S1, Vektor(5, std::sqrt(75.0L))));
}

// ---------------------------------------------------------- tangents, circles

TEST(GeobaseCircles, Tangents) {
  TVektor T1, T2;
  EXPECT_FALSE(TangenteKreis(Vektor(1, 0), Vektor(0, 0), 5, T1, T2));
  ASSERT_TRUE(TangenteKreis(Vektor(10, 0, 3), Vektor(0, 0), 5, T1, T2));
  for (const TVektor& T : {T1, T2}) {
    EXPECT_NEAR(Abstand(T, Vektor(0, 0)), 5, kTol);
    EXPECT_NEAR(SkalarProdukt(T, SubVektor(Vektor(10, 0), T)), 0, 1e-8L);
    EXPECT_EQ(T.z, 3);
  }
  EXPECT_GT(T1.y, 0);

  // Circles about (0,0) r 2 and (10,0) r 1; hints pick the tangent.
  const TVektor M1 = Vektor(0, 0), M2 = Vektor(10, 0);
  struct {
    TVektor H1, H2;
    bool Upper, Inner;
  } Cases[] = {{{0, 3}, {10, 2}, true, false},
               {{0, -3}, {10, -2}, false, false},   // lower outer: second candidate
               {{10, -2}, {0, -3}, false, false},   // swapped hints
               {{0, 3}, {10, -2}, true, true}};
  for (auto& C : Cases) {
    T1 = C.H1;
    T2 = C.H2;
    ASSERT_TRUE(Tangente2Kreise(M1, M2, 2, 1, T1, T2));
    EXPECT_NEAR(Abstand(T1, M1), 2, 1e-8L);
    EXPECT_NEAR(Abstand(T2, M2), 1, 1e-8L);
    TVektor D = SubVektor(T2, T1);
    EXPECT_NEAR(SkalarProdukt(D, SubVektor(T1, M1)), 0, 1e-8L);
    EXPECT_NEAR(SkalarProdukt(D, SubVektor(T2, M2)), 0, 1e-8L);
    EXPECT_EQ(T1.y > 0, C.Upper);
    EXPECT_EQ((T1.y > 0) != (T2.y > 0), C.Inner);
  }
  T1 = T2 = Vektor(0, 1);
  EXPECT_FALSE(Tangente2Kreise(M1, M1, 2, 1, T1, T2));
  // Equal radii: outer tangents are parallel to the centre line.
  T1 = Vektor(0, 5);
  T2 = Vektor(10, 5);
  ASSERT_TRUE(Tangente2Kreise(M1, M2, 2, 2, T1, T2));
  EXPECT_TRUE(Near(T1, Vektor(0, 2)));
  EXPECT_TRUE(Near(T2, Vektor(10, 2)));
}

TEST(GeobaseCircles, CentresAndArcs) {
  TVektor M1, M2, M;
  Extended R, Sweep;
  struct {
    TVektor P1, P2;
    Extended R;
    Integer N;
  } Cases[] = {{{0, 0}, {6, 8}, 5, 1}, {{0, 0}, {6, 8}, 10, 2}, {{0, 0}, {6, 8}, 4, 0},
               {{0, 0}, {0, 6}, 5, 2}, {{0, 0}, {6, 0}, 5, 2},  {{8, 6}, {0, 0}, 7, 2},
               {{1, 1}, {1.0005L, 1}, 5, 0}};
  for (auto& C : Cases) {
    ASSERT_EQ(KreisMittelpunkt(C.P1, C.P2, C.R, M1, M2), C.N);
    for (Integer i = 0; i < C.N; ++i) {
      const TVektor& Mi = i == 0 ? M1 : M2;
      EXPECT_NEAR(Abstand(Mi, C.P1), C.R, 1e-8L);
      EXPECT_NEAR(Abstand(Mi, C.P2), C.R, 1e-8L);
    }
    if (C.N == 2) {
      EXPECT_GT(Abstand(M1, M2), 1e-6L);
    }
  }

  ASSERT_TRUE(BogenMittelpunkt(Vektor(0, 0, 2), Vektor(10, 0), Pi, M, R));
  EXPECT_TRUE(Near(M, Vektor(5, 0, 2)));
  EXPECT_NEAR(R, 5, kTol);
  struct {
    Extended Sweep, MY;
  } Arcs[] = {{Pi05, 5}, {-Pi05, -5}, {3 * Pi05, -5}, {-3 * Pi05, 5}};
  for (auto& C : Arcs) {
    ASSERT_TRUE(BogenMittelpunkt(Vektor(0, 0), Vektor(10, 0), C.Sweep, M, R));
    EXPECT_TRUE(Near(M, Vektor(5, C.MY)));
    EXPECT_NEAR(R, std::sqrt(50.0L), kTol);
  }
  EXPECT_FALSE(BogenMittelpunkt(Vektor(0, 0), Vektor(0, 0), 1, M, R));
  EXPECT_FALSE(BogenMittelpunkt(Vektor(0, 0), Vektor(1, 0), Pi2, M, R));

  ASSERT_TRUE(BogenDreiPunkte(Vektor(1, 0), Vektor(0, 1), Vektor(-1, 0), M, R, Sweep));
  EXPECT_TRUE(Near(M, Vektor(0, 0)));
  EXPECT_NEAR(R, 1, kTol);
  EXPECT_NEAR(Sweep, Pi, kTol);
  ASSERT_TRUE(BogenDreiPunkte(Vektor(1, 0), Vektor(0, -1), Vektor(-1, 0), M, R, Sweep));
  EXPECT_NEAR(Sweep, -Pi, kTol);
  // Across the 0 direction: from 350 degrees over 10 to 30 degrees.
  ASSERT_TRUE(BogenDreiPunkte(Polar2Kart(2, -10 * GradPi), Polar2Kart(2, 10 * GradPi),
                              Polar2Kart(2, 30 * GradPi), M, R, Sweep));
  EXPECT_NEAR(Sweep, 40 * GradPi, 1e-9L);
  ASSERT_TRUE(BogenDreiPunkte(Vektor(1, 0), Vektor(0, 1), Vektor(0, -1), M, R, Sweep));
  EXPECT_NEAR(Sweep, 3 * Pi05, kTol);
  EXPECT_FALSE(BogenDreiPunkte(Vektor(0, 0), Vektor(0.0005L, 0), Vektor(5, 5), M, R, Sweep));
  EXPECT_FALSE(BogenDreiPunkte(Vektor(0, 0), Vektor(1, 1), Vektor(2, 2), M, R, Sweep));

  struct {
    Extended Tangent;
    TVektor P2;
    Extended Sweep;
  } Tang[] = {{Pi05, {-10, 0}, Pi}, {-Pi05, {-10, 0}, -Pi}, {Pi05, {0, -10}, 3 * Pi05},
              {Pi, {0, 10}, -Pi05}};
  for (auto& C : Tang) {
    ASSERT_TRUE(BogenTang2Punkte(C.Tangent, Vektor(10, 0), C.P2, M, R, Sweep));
    EXPECT_NEAR(Sweep, C.Sweep, 1e-9L) << static_cast<double>(C.Tangent);
    EXPECT_NEAR(Abstand(M, C.P2), R, 1e-9L);
  }
  EXPECT_FALSE(BogenTang2Punkte(0, Vektor(1, 1), Vektor(1, 1), M, R, Sweep));
  EXPECT_FALSE(BogenTang2Punkte(0, Vektor(0, 0), Vektor(5, 0), M, R, Sweep));

  Extended S, T;
  ASSERT_TRUE(BaseCoordinates(Vektor(3, 4, 0), Vektor(1, 0, 0), Vektor(1, 1, 0), S, T));
  EXPECT_NEAR(S, -1, kTol);
  EXPECT_NEAR(T, 4, kTol);
  EXPECT_FALSE(BaseCoordinates(Vektor(3, 4, 0), Vektor(1, 0, 0), Vektor(2, 0, 0), S, T));
}

// ------------------------------------------------------------------- fillets

TEST(GeobaseFillets, TwoLines) {
  TVektor M, T1, T2;
  bool CW = true;
  ASSERT_TRUE(Runden2Ger(Vektor(0, 0), Vektor(10, 0), Vektor(10, 0), Vektor(10, 10), 2, M, T1,
                         T2, CW));
  EXPECT_TRUE(NearXY(M, Vektor(8, 2)));
  EXPECT_TRUE(NearXY(T1, Vektor(8, 0)));
  EXPECT_TRUE(NearXY(T2, Vektor(10, 2)));
  EXPECT_FALSE(CW);
  ASSERT_TRUE(Runden2Ger(Vektor(0, 0), Vektor(10, 0), Vektor(10, 0), Vektor(10, -10), 2, M, T1,
                         T2, CW));
  EXPECT_TRUE(NearXY(M, Vektor(8, -2)));
  EXPECT_TRUE(CW);
  EXPECT_FALSE(Runden2Ger(Vektor(0, 0), Vektor(10, 0), Vektor(0, 1), Vektor(10, 1), 2, M, T1, T2,
                          CW));
}

namespace {

// Checks a fillet from a line P1->P2 onto a circle about MC: it touches both
// at distance R and runs in the directions of both elements.
void ExpectLineCircleFillet(const TVektor& P1, const TVektor& P2, const TVektor& MC, Extended H,
                            bool CircleCW, Extended R, const TVektor& M, const TVektor& T1,
                            const TVektor& T2, bool CW) {
  Extended A, B, C;
  Vektor2Ger(P1, P2, A, B, C);
  EXPECT_NEAR(AbstandGerade(T1, A, B, C), 0, 1e-8L);
  EXPECT_NEAR(Abstand(M, T1), R, 1e-8L);
  EXPECT_NEAR(Abstand(MC, T2), H, 1e-8L);
  EXPECT_NEAR(Abstand(M, T2), R, 1e-8L);
  EXPECT_TRUE(SameDirection(TravelOnCircle(M, T1, CW), GetAngle(P1, P2)));
  EXPECT_TRUE(SameDirection(TravelOnCircle(M, T2, CW), TravelOnCircle(MC, T2, CircleCW)));
}

}  // namespace

TEST(GeobaseFillets, LineAndCircle) {
  TVektor M, T1, T2;
  bool CW;
  // The line y = 0 from the origin runs towards a circle.
  struct {
    TVektor MC;
    Extended H;
    bool CircleCW;
    Extended R;
  } Cases[] = {
      {{14, 3}, 5, false, 1},   // the line cuts the circle
      {{14, 3}, 5, true, 1},
      {{14, -3}, 5, false, 1},
      {{14, -3}, 5, true, 2},
      {{16, 6}, 4, true, 3},    // the line misses it: fillet outside the circle
      {{16, -6}, 4, false, 3},  // the same mirrored
      {{16, 6}, 4, false, 6},   // same turn as the circle: the fillet encloses it
  };
  const TVektor P1 = Vektor(0, 0), P2 = Vektor(10, 0);
  for (auto& C : Cases) {
    const TVektor PC = AddVektor(C.MC, Vektor(0, C.H));
    const TVektor P3 = LotpunktKreis(P2, C.MC, C.H);
    SCOPED_TRACE(testing::Message() << "centre y " << static_cast<double>(C.MC.y) << " cw "
                                    << C.CircleCW);
    ASSERT_TRUE(RundenGerKrs(P1, P2, P3, PC, C.MC, C.CircleCW, C.R, M, T1, T2, CW));
    ExpectLineCircleFillet(P1, P2, C.MC, C.H, C.CircleCW, C.R, M, T1, T2, CW);
  }
  // Too far away for the radius.
  EXPECT_FALSE(RundenGerKrs(P1, P2, Vektor(16, 6), Vektor(16, 14), Vektor(16, 10), false, 1, M,
                            T1, T2, CW));
}

TEST(GeobaseFillets, TwoCircles) {
  TVektor M, T1, T2;
  bool CW;
  struct {
    TVektor M1;
    Extended G;
    bool CW1;
    TVektor M2;
    Extended H;
    bool CW2;
    Extended R;
  } Cases[] = {
      {{0, 0}, 5, false, {8, 0}, 5, false, 1},  // overlapping, same turn
      {{0, 0}, 5, false, {8, 0}, 5, true, 1},   // overlapping, opposite turn
      {{0, 0}, 5, true, {8, 0}, 5, true, 2},
      {{0, 0}, 3, false, {10, 0}, 3, false, 4},  // apart, same turn
      {{0, 0}, 3, true, {10, 0}, 3, true, 4},
      {{0, 0}, 3, false, {10, 0}, 3, true, 8},  // apart, opposite turn: encloses circle 2
  };
  for (auto& C : Cases) {
    SCOPED_TRACE(testing::Message() << static_cast<double>(C.M2.x) << " " << C.CW1 << C.CW2
                                    << " R " << static_cast<double>(C.R));
    // Circle 1 ends at its top point, circle 2 starts at its top point.
    const TVektor P1 = AddVektor(C.M1, Vektor(0, C.G)), P2 = P1;
    const TVektor P3 = AddVektor(C.M2, Vektor(0, C.H));
    ASSERT_TRUE(Runden2Krs(P1, P2, P3, P3, C.M1, C.M2, C.CW1, C.CW2, C.R, M, T1, T2, CW));
    EXPECT_NEAR(Abstand(T1, C.M1), C.G, 1e-8L);
    EXPECT_NEAR(Abstand(T2, C.M2), C.H, 1e-8L);
    EXPECT_NEAR(Abstand(M, T1), C.R, 1e-8L);
    EXPECT_NEAR(Abstand(M, T2), C.R, 1e-8L);
    EXPECT_TRUE(SameDirection(TravelOnCircle(M, T1, CW), TravelOnCircle(C.M1, T1, C.CW1)));
    EXPECT_TRUE(SameDirection(TravelOnCircle(M, T2, CW), TravelOnCircle(C.M2, T2, C.CW2)));
  }
  EXPECT_FALSE(Runden2Krs(Vektor(0, 3), Vektor(0, 3), Vektor(20, 3), Vektor(20, 3), Vektor(0, 0),
                          Vektor(20, 0), false, false, 1, M, T1, T2, CW));
}

// ------------------------------------------------------------------ ellipses

TEST(GeobaseEllipse, PointsTangentsAndDistances) {
  TVektor P;
  EXPECT_EQ(EllWinkelPunkt(2, 1, 0, P), 0);
  EXPECT_TRUE(Same(P, Vektor(2, 0, 0)));
  EXPECT_EQ(EllWinkelPunkt(2, 1, Pi05, P), 0);
  EXPECT_TRUE(Same(P, Vektor(0, 1, 0)));
  EXPECT_EQ(EllWinkelPunkt(0, 1, 1, P), -1);
  Extended A, B, C;
  EXPECT_EQ(TangEllipse(2, 1, Vektor(2, 0), A, B, C), 0);
  EXPECT_NEAR(A, 0.5L, kTol);
  EXPECT_EQ(TangEllipse(2, 0, Vektor(2, 0), A, B, C), -1);

  Extended Major, Minor, Phi;
  NormEllipse(Vektor(0, 1), Vektor(-3, 0), Major, Minor, Phi);
  EXPECT_NEAR(Major, 3, kTol);
  EXPECT_NEAR(Minor, 1, kTol);
  EXPECT_NEAR(Phi, Pi, kTol);

  TVektor Q;
  EXPECT_NEAR(DistEllipse(Vektor(3, 0), Vektor(0, 0), Vektor(2, 0), Vektor(0, 1), Q), 1, kTol);
  EXPECT_TRUE(Near(Q, Vektor(2, 0)));
  const TVektor OnIt = Vektor(std::sqrt(2.0L), std::sqrt(0.5L));
  EXPECT_NEAR(DistEllipse(OnIt, Vektor(0, 0), Vektor(2, 0), Vektor(0, 1), Q), 0, kTol);
  EXPECT_TRUE(Near(Q, OnIt));
  // A turned and moved ellipse against a sampled nearest point.
  const TVektor M = Vektor(5, -2), EA = Polar2Kart(4, 0.4L), EB = Polar2Kart(1.5L, 0.4L + Pi05);
  for (const TVektor& Pt : {Vektor(12, 3), Vektor(5.5L, -1.8L), Vektor(-1, -6), Vektor(5, 5)}) {
    auto DistAt = [&](Extended T) {
      return Abstand(
          AddVektor(M, AddVektor(MultVektor(std::cos(T), EA), MultVektor(std::sin(T), EB))), Pt);
    };
    Extended Best = 1e30L, BestT = 0, Step = Pi2 / 4000;
    for (int Round = 0; Round < 4; ++Round) {
      Extended From = Round == 0 ? 0 : BestT - 2 * Step;
      if (Round > 0) Step /= 1000;
      for (int i = 0; i <= 4000; ++i) {
        Extended T = From + Step * i;
        if (DistAt(T) < Best) {
          Best = DistAt(T);
          BestT = T;
        }
      }
    }
    Extended D = DistEllipse(Pt, M, EA, EB, Q);
    EXPECT_NEAR(D, Best, 1e-6L);
    EXPECT_NEAR(Abstand(Q, Pt), D, 1e-9L);
    EXPECT_TRUE(Near(LotpunktEllipse(Pt, M, EA, EB), Q));
  }
  // On the major axis inside the ellipse, and a circle.
  Extended QX, QY;
  EXPECT_NEAR(NearestEllipsePoint(1, 0, 2, 1, QX, QY), std::sqrt(2.0L / 3), 1e-9L);
  EXPECT_NEAR(QX, 4.0L / 3, 1e-9L);
  EXPECT_NEAR(NearestEllipsePoint(0.5L, 0, 2, 2, QX, QY), 1.5L, kTol);
  EXPECT_NEAR(NearestEllipsePoint(3, 4, 0, 1, QX, QY), 5, kTol);

  EXPECT_TRUE(InEllipse(Vektor(0.0005L, 0), Vektor(0, 0), Vektor(0, 0), Vektor(0, 0), 0.001L));
  EXPECT_FALSE(InEllipse(Vektor(1, 0), Vektor(0, 0), Vektor(0, 0), Vektor(0, 0), 0.001L));
  EXPECT_TRUE(InEllipse(Vektor(1.9L, 0), Vektor(0, 0), Vektor(2, 0), Vektor(0, 1), 0.001L));
  EXPECT_FALSE(InEllipse(Vektor(0, 1.5L), Vektor(0, 0), Vektor(2, 0), Vektor(0, 1), 0.001L));

  TVektor T1, T2;
  EXPECT_FALSE(TangenteEllipse(Vektor(1, 0), Vektor(0, 0), Vektor(2, 0), Vektor(0, 1), T1, T2));
  ASSERT_TRUE(TangenteEllipse(Vektor(4, 3), Vektor(1, 1), Vektor(2, 0), Vektor(0, 1), T1, T2));
  for (const TVektor& T : {T1, T2}) {
    TVektor L = SubVektor(T, Vektor(1, 1));
    EXPECT_NEAR(L.x * L.x / 4 + L.y * L.y, 1, 1e-9L);
    // The line from P to T is the tangent: its normal is the ellipse gradient.
    TVektor D = SubVektor(Vektor(4, 3), T);
    EXPECT_NEAR(D.x * L.x / 4 + D.y * L.y, 0, 1e-9L);
  }
}

TEST(GeobaseEllipse, Intersections) {
  Extended X[4], Y[4];
  EXPECT_EQ(X_EllGer(2, 1, 0, 1, -0.5L, X[0], Y[0], X[1], Y[1]), 2);  // y = 0.5
  for (int i = 0; i < 2; ++i) {
    EXPECT_NEAR(Y[i], 0.5L, kTol);
    EXPECT_NEAR(X[i] * X[i] / 4 + Y[i] * Y[i], 1, kTol);
  }
  EXPECT_EQ(X_EllGer(0, 1, 0, 1, 0, X[0], Y[0], X[1], Y[1]), -1);
  EXPECT_EQ(X_EllGer(2, 1, 0, 1, -2, X[0], Y[0], X[1], Y[1]), 0);

  struct {
    Extended SA, SB, MX, MY, R;
    Integer N;
  } Cases[] = {{3, 3, 4, 0, 2, 2},    {4, 2, 0, 0, 3, 4},     {4, 2, 4, 0, 1, 2},
               {4, 2, 3, 1.5L, 1, 2}, {4, 2, 0, 3, 2, 2},     {4, 2, 10, 10, 1, 0},
               {4, 2, 1, 1, 2.5L, 2}};
  for (auto& C : Cases) {
    SCOPED_TRACE(testing::Message() << static_cast<double>(C.MX) << "," << static_cast<double>(C.MY));
    Integer N = X_EllKrs(C.SA, C.SB, C.MX, C.MY, C.R, X[0], Y[0], X[1], Y[1], X[2], Y[2], X[3], Y[3]);
    EXPECT_EQ(N, C.N);
    for (Integer i = 0; i < N; ++i) {
      EXPECT_NEAR(X[i] * X[i] / (C.SA * C.SA) + Y[i] * Y[i] / (C.SB * C.SB), 1, 1e-7L);
      EXPECT_NEAR(std::hypot(X[i] - C.MX, Y[i] - C.MY), C.R, 1e-7L);
    }
  }

  // A turned ellipse about (1, 2) against a line and a circle.
  const TVektor M = Vektor(1, 2), A = Polar2Kart(3, 0.5L), B = Polar2Kart(1, 0.5L + Pi05);
  auto OnEllipse = [&](const TVektor& P) {
    Extended S, T;
    BaseCoordinates(SubVektor(P, M), A, B, S, T);
    return std::fabs(S * S + T * T - 1) < 1e-8L;
  };
  TVektor S1, S2;
  ASSERT_EQ(Schnitt_ES_Prim(M, A, B, Vektor(-10, 2), Vektor(10, 2), S1, S2), 2);
  EXPECT_TRUE(OnEllipse(S1));
  EXPECT_TRUE(OnEllipse(S2));
  EXPECT_NEAR(S1.y, 2, 1e-9L);
  std::array<TVektor, 4> S;
  Integer N = Schnitt_EB_Prim(M, A, B, Vektor(1, 2), 2, S);
  ASSERT_EQ(N, 4);
  for (const TVektor& P : S) {
    EXPECT_TRUE(OnEllipse(P));
    EXPECT_NEAR(Abstand(P, M), 2, 1e-8L);
  }
}

TEST(GeobaseEllipse, CircleTouchingAtPoint) {
  // The circle through P and Q has its centre on the ellipse normal at P, so
  // it touches the ellipse there.
  TVektor M;
  Extended R;
  const TVektor P = Vektor(2 * std::cos(0.3L), std::sin(0.3L)), Q = Vektor(0, 1);
  ASSERT_EQ(KreisAnEllipse(2, 1, P, Q, M, R), 0);
  EXPECT_NEAR(Abstand(M, Q), R, 1e-9L);
  Extended A, B, C;
  TangEllipse(2, 1, P, A, B, C);
  TVektor N = SubVektor(M, P);
  EXPECT_NEAR(N.x * B - N.y * A, 0, 1e-9L);  // M - P is parallel to the normal (A, B)
  EXPECT_EQ(KreisAnEllipse(0, 1, P, Q, M, R), -1);
  EXPECT_TRUE(Same(M, NullVektor));
}

TEST(GeobaseEllipse, TwoTangentArcsJoin) {
  struct {
    TVektor P2;
    Extended Phi1, Phi2;
  } Cases[] = {{{10, 6}, 0, Pi05}, {{10, -6}, 0, -Pi05}, {{8, 3}, 0.2L, 1.1L},
               {{8, -3}, -0.2L, -1.1L}, {{5, 9}, 0.5L, 2.5L}};
  for (auto& C : Cases) {
    SCOPED_TRACE(testing::Message() << static_cast<double>(C.P2.y));
    const TVektor P1 = Vektor(0, 0);
    TVektor Q, M1, M2;
    Extended R1, R2, A1, A2;
    ASSERT_TRUE(Make2TangentArcs(P1, C.P2, C.Phi1, C.Phi2, Q, M1, M2, R1, R2, A1, A2));
    EXPECT_GT(R1, 0);
    EXPECT_GT(R2, 0);
    EXPECT_NEAR(Abstand(M1, P1), R1, 1e-8L);
    EXPECT_NEAR(Abstand(M1, Q), R1, 1e-8L);
    EXPECT_NEAR(Abstand(M2, Q), R2, 1e-8L);
    EXPECT_NEAR(Abstand(M2, C.P2), R2, 1e-8L);
    EXPECT_NEAR(Abstand(M1, M2), std::fabs(R1 - R2), 1e-8L);  // tangent at Q
    EXPECT_TRUE(Near(DrehVektor(A2, Q, M2), C.P2, 1e-8L));
    EXPECT_NEAR(A1 + A2, GetProperPhi(C.Phi2 - C.Phi1), 1e-9L);
    const bool Cw = A1 < 0;
    EXPECT_TRUE(SameDirection(TravelOnCircle(M1, P1, Cw), C.Phi1));
    EXPECT_TRUE(SameDirection(TravelOnCircle(M2, C.P2, Cw), C.Phi2));
  }
  // Clockwise input is the mirror image of the counter-clockwise one.
  TVektor Q, M1, M2, Qm, M1m, M2m;
  Extended R1, R2, A1, A2, R1m, R2m, A1m, A2m;
  ASSERT_TRUE(Make2TangentArcs(Vektor(0, 0), Vektor(8, 3), 0.2L, 1.1L, Q, M1, M2, R1, R2, A1, A2));
  ASSERT_TRUE(Make2TangentArcs(Vektor(0, 0), Vektor(8, -3), -0.2L, -1.1L, Qm, M1m, M2m, R1m, R2m,
                               A1m, A2m));
  EXPECT_NEAR(R1m, R1, 1e-9L);
  EXPECT_NEAR(R2m, R2, 1e-9L);
  EXPECT_NEAR(A1m, -A1, 1e-9L);
  EXPECT_NEAR(A2m, -A2, 1e-9L);
  EXPECT_TRUE(Near(Qm, Vektor(Q.x, -Q.y), 1e-9L));
  // Parallel tangents have no intersection.
  EXPECT_FALSE(Make2TangentArcs(Vektor(0, 0), Vektor(10, 5), 0, 0, Q, M1, M2, R1, R2, A1, A2));
}

TEST(GeobaseEllipse, FastEllipseAndDeviation) {
  TVektor X, M1, M2;
  Extended R1, R2;
  struct {
    TVektor P1, P2;
  } Cases[] = {{{4, 0}, {0, 2}},
               {{-4, 0}, {0, -2}},
               {{4 * std::cos(0.2L), 2 * std::sin(0.2L)}, {4 * std::cos(1.2L), 2 * std::sin(1.2L)}},
               {{-4 * std::cos(0.2L), 2 * std::sin(0.2L)}, {-4 * std::cos(1.2L), 2 * std::sin(1.2L)}}};
  for (auto& C : Cases) {
    SCOPED_TRACE(testing::Message() << static_cast<double>(C.P1.x) << "," << static_cast<double>(C.P2.y));
    ASSERT_EQ(FastEllipse(4, 2, 1e-7L, C.P1, C.P2, X, M1, M2, R1, R2), 0);
    EXPECT_NEAR(X.x * X.x / 16 + X.y * X.y / 4, 1, 1e-6L);  // the join lies on the ellipse
    EXPECT_NEAR(Abstand(M1, C.P1), R1, 1e-9L);
    EXPECT_NEAR(Abstand(M2, C.P2), R2, 1e-9L);
    EXPECT_NEAR(Abstand(M1, X), R1, 1e-6L);
    EXPECT_NEAR(Abstand(M2, X), R2, 1e-6L);
    EXPECT_NEAR(Abstand(M1, M2), std::fabs(R1 - R2), 1e-5L);  // the arcs touch at X
  }
  try {
    FastEllipse(4, 2, 1e-6L, Vektor(3, 1), Vektor(-3, 1), X, M1, M2, R1, R2);
    FAIL() << "no exception";
  } catch (const Exception& E) {
    EXPECT_STREQ(E.what(), "ellipse points not in same quadrants");
  }

  // The circle about (1.5, 0) through (4, 0) and (0, 2) is farthest from the
  // ellipse at (2, sqrt 3).
  const Extended PY = 2 * std::sqrt(1 - 9.0L / 16);
  EXPECT_NEAR(MaxAbstandToEllipse(4, 2, 1.5L, 0, 3, PY, 0.5L, 3.5L, 2.5L), 2.5L - std::sqrt(3.25L),
              1e-9L);
  EXPECT_NEAR(MaxAbstandToEllipse(4, 2, 1.5L, 0, 3, PY, 3.5L, 2.5L, 2.5L), 0, 1e-9L);
  // A point off the ellipse counts with its own distance.
  EXPECT_NEAR(MaxAbstandToEllipse(4, 2, 1.5L, 0, 3, 0, 2.5L, 3.5L, 2.5L), 1, 1e-9L);
  EXPECT_THROW(MaxAbstandToEllipse(2, 4, 0, 0, 1, 1, 0, 2, 1), EAssertionFailed);
  EXPECT_THROW(MaxAbstandToEllipse(4, 2, 0, 0, 1, 1, 2, 2, 1), EAssertionFailed);
}

// ------------------------------------------------- projection, vektor array

TEST(GeobaseMisc, Projection) {
  EXPECT_TRUE(Same(Projection(Vektor(0, 0, 2)), Vektor(1, -1, 0)));
  TProjector P;
  EXPECT_TRUE(Same(P.Projection(Vektor(1, 2, 3)), NullVektor));
  P.F1 = 1;
  P.F2 = 2;
  P.F3 = 3;
  P.F4 = 4;
  EXPECT_TRUE(Same(P.Projection(Vektor(1, 2, 3)), Vektor(5, -10 + 12, 0)));
  int Calls = 0;
  P.Changed();
  P.OnChange = [&](TProjector* S) {
    EXPECT_EQ(S, &P);
    ++Calls;
  };
  P.Changed();
  EXPECT_EQ(Calls, 1);
}

TEST(GeobaseMisc, VektorArray) {
  TVektorArray One;
  EXPECT_EQ(One.Count(), 1);
  EXPECT_TRUE(Same(One.GetPStart(), NullVektor));
  const std::vector<TVektor> Pts = {Vektor(1, 2, 3), Vektor(-4, 5.5L, 1e-20L), Vektor(0, 0, 7)};
  auto A = TVektorArray::CreateFrom(Pts);
  ASSERT_EQ(A->Count(), 3);
  EXPECT_TRUE(Same(A->GetPStart(), Pts[0]));
  EXPECT_TRUE(Same(A->GetPEnd(), Pts[2]));
  A->SetPunkt(1, Vektor(9, 9, 9));
  EXPECT_TRUE(Same(A->Punkt(1), Vektor(9, 9, 9)));
  EXPECT_THROW(A->GetPunkt(3), ERangeError);
  EXPECT_THROW(A->SetPunkt(-1, NullVektor), ERangeError);
  A->SetCount(0);
  EXPECT_THROW(A->GetPEnd(), ERangeError);
  EXPECT_THROW(A->SetCount(-1), ERangeError);

  // Stream form: int32 count, then 30 bytes per vektor.
  auto B = TVektorArray::CreateFrom(Pts);
  TMemoryStream S;
  B->SaveToStream(S);
  EXPECT_EQ(S.Size(), 4 + 3 * 30);
  S.SetPosition(0);
  TVektorArray C;
  C.LoadFromStream(S);
  ASSERT_EQ(C.Count(), 3);
  for (Integer i = 0; i < 3; ++i) EXPECT_TRUE(Same(C.GetPunkt(i), Pts[static_cast<std::size_t>(i)]));

  // A count that the stream cannot hold is refused before allocating.
  for (Integer Bad : {-1, 4, 0x7fffffff}) {
    TMemoryStream T;
    T.WriteInteger(Bad);
    for (const TVektor& V : Pts) WriteVektor(T, V);
    T.SetPosition(0);
    TVektorArray D;
    EXPECT_THROW(D.LoadFromStream(T), EReadError) << Bad;
    EXPECT_EQ(D.Count(), 1);
  }

  TVektorArray Copy;
  Copy.Assign(B.get());
  EXPECT_EQ(Copy.Count(), 3);
  RegisterGeobaseClasses();
  auto Made = CreateClassAs<TVektorArray>("TVektorArray");
  EXPECT_EQ(Made->ClassName(), "TVektorArray");
}
