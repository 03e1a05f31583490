#include "geometry/Geobase.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include "platform/Extended10.h"
#include "platform/Rounding.h"
#include "platform/Streams.h"

namespace kl {

namespace {

constexpr Extended kNull = 1e-12L;   // zero tolerance
constexpr Extended kSmall = 1e-8L;   // length tolerance of several constructions

[[noreturn]] void GeoAssertFail(const char* Msg = "Assertion failed") {
  throw EAssertionFailed(std::string(Msg) + " (Geobase)");
}

// The message is built only on failure: the checks sit on hot paths.
void GeoAssert(bool Cond, const char* Msg = "Assertion failed") {
  if (!Cond) GeoAssertFail(Msg);
}

// Quotient that the formulas leave unguarded: a zero divisor is the
// floating-point error the callers expect, never inf or NaN.
Extended Div(Extended A, Extended B) {
  if (B == 0) throw EMathError("Floating point division by zero");
  return A / B;
}

[[maybe_unused]] Extended Sqrt(Extended X) {
  if (X < 0 || std::isnan(X)) throw EMathError("Invalid floating point operation");
  return std::sqrt(X);
}

[[maybe_unused]] Extended ArcCos(Extended X) {
  if (!(X >= -1 && X <= 1)) throw EMathError("Invalid floating point operation");
  return std::acos(X);
}

void CheckFinite(Extended X) {
  if (!std::isfinite(X)) throw EMathError("Invalid floating point operation");
}

// Brings A towards [Lo, Hi] by whole turns in one step when it is far away, so
// that the stepping loops stay short for huge angles.
Extended ReduceTurns(Extended A, Extended Turn) {
  CheckFinite(A);
  if (std::fabs(A) > 1024 * Turn) A = std::fmod(A, Turn);
  return A;
}

}  // namespace

// ============================================================ scalar helpers

bool IsNull(Extended X) { return std::fabs(X) < kNull; }
bool IsEqual(Extended A, Extended B) { return IsNull(B - A); }
bool EqualF(Extended A, Extended B, Extended Eps) { return std::fabs(B - A) < Eps; }
bool RelSmall(Extended X, Extended Ref) {
  return std::fabs(X) < std::fabs(Ref) * 1e-12L + 1e-15L;
}

Integer Sign(Extended X) {
  if (IsNull(X)) return 0;
  return X >= 0 ? 1 : -1;
}

Integer SignEps(Extended X, Extended Eps) {
  if (Eps > std::fabs(X)) return 0;
  return X >= 0 ? 1 : -1;
}

Extended SignIt(Extended A, Extended B) { return B >= 0 ? std::fabs(A) : -std::fabs(A); }

Extended Root(Extended N, Extended X) {
  GeoAssert(N != 0);
  if (X == 0) return 0;
  if (X == 1) return 1;
  Extended R = std::exp2(std::log2(std::fabs(X)) / N);
  return X < 0 ? -R : R;
}

Extended Root3(Extended X) { return Root(3, X); }

Extended MinFloat(Extended A, Extended B) { return B < A ? B : A; }
Extended MaxFloat(Extended A, Extended B) { return B > A ? B : A; }

void SwapFloat(Extended& A, Extended& B) { std::swap(A, B); }
void SwapInt(Integer& A, Integer& B) { std::swap(A, B); }
void SwapDouble(Double& A, Double& B) { std::swap(A, B); }
void SwapBool(bool& A, bool& B) { std::swap(A, B); }

void SortInt(Integer& A, Integer& B) {
  if (B < A) std::swap(A, B);
}

bool Sort(Extended& A, Extended& B) {
  if (B < A) {
    std::swap(A, B);
    return true;
  }
  return false;
}

void Sort3(Extended& A, Extended& B, Extended& C) {
  Sort(A, B);
  Sort(A, C);
  Sort(B, C);
}

void Sort4(Extended& A, Extended& B, Extended& C, Extended& D) {
  Sort(A, B);
  Sort(A, C);
  Sort(A, D);
  Sort(B, C);
  Sort(B, D);
  Sort(C, D);
}

void SortFloat(std::span<Extended> A) {
  for (std::size_t i = 0; i < A.size(); ++i)
    for (std::size_t j = i + 1; j < A.size(); ++j)
      if (A[j] < A[i]) std::swap(A[i], A[j]);
}

Extended RoundTo(Extended Value, Extended Step) {
  if (Step == 0) return Value;
  return Step * static_cast<Extended>(Round(Value / Step));
}

Extended RoundUp(Extended Value, Integer Digits) {
  Extended F = std::pow(10.0L, static_cast<Extended>(Digits));
  return std::ceil(Value * F) / F;
}

Extended RoundDown(Extended Value, Integer Digits) {
  Extended F = std::pow(10.0L, static_cast<Extended>(Digits));
  return std::floor(Value * F) / F;
}

Extended Tan(Extended Angle) { return std::tan(Angle); }

void SinCos(Extended Angle, Extended& S, Extended& C) {
  Extended A = GetPositivPhi(Angle);
  if (IsNull(A) || IsNull(A - Pi2)) {
    S = 0;
    C = 1;
  } else if (IsNull(A - Pi05)) {
    S = 1;
    C = 0;
  } else if (IsNull(A - Pi)) {
    S = 0;
    C = -1;
  } else if (IsNull(A - Pi15)) {
    S = -1;
    C = 0;
  } else {
    S = std::sin(A);
    C = std::cos(A);
  }
}

// =============================================================== diagnostics

std::function<Integer()> DebugModeHook;
std::function<void(const std::string& Text)> DebugMessageHook;

void Debug(Integer N) {
  Integer Mode = DebugModeHook ? DebugModeHook() : 0;
  if (N == Mode && DebugMessageHook) DebugMessageHook("Debug: " + std::to_string(N));
}

// ==================================================================== angles

Extended ATan(Extended Y, Extended X) {
  if (X == 0) {
    if (Y > 0) return Pi05;
    if (Y < 0) return -Pi05;
    return 0;
  }
  // A negative zero Y counts as zero: (-0, -1) is pi, not -pi.
  return std::atan2(Y == 0 ? 0.0L : Y, X);
}

Extended Polar(Extended X, Extended Y) { return ATan(Y, X); }

Extended GetAngle(const TVektor& P1, const TVektor& P2) { return ATan(P2.y - P1.y, P2.x - P1.x); }

Extended VektorWinkel(const TVektor& V) { return ATan(V.y, V.x); }

Extended WinkelVektor(const TVektor& A, const TVektor& B) {
  return VektorWinkel(B) - VektorWinkel(A);
}

Extended GetProperPhi(Extended Angle) {
  Extended A = ReduceTurns(Angle, Pi2);
  while (A > Pi) A -= Pi2;
  while (A < -Pi) A += Pi2;
  return A;
}

Extended GetPositivPhi(Extended Angle) {
  Extended A = ReduceTurns(Angle, Pi2);
  while (A > Pi2) A -= Pi2;
  while (A < 0) A += Pi2;
  return A;
}

Extended ComplementAngle(Extended Angle) { return Angle >= 0 ? Angle - Pi2 : Angle + Pi2; }

Extended GetArc(const TVektor& Start, const TVektor& End, const TVektor& Centre, bool Clockwise) {
  const TVektor& S = Clockwise ? End : Start;
  const TVektor& E = Clockwise ? Start : End;
  Extended A1 = GetPositivPhi(GetAngle(Centre, S));
  Extended A2 = GetPositivPhi(GetAngle(Centre, E));
  Extended D = GetPositivPhi(A2 - A1);
  return Clockwise ? -D : D;
}

Extended GetDeltaArc(const TVektor& Start, const TVektor& End, const TVektor& Centre) {
  return GetProperPhi(GetArc(Start, End, Centre, false));
}

Integer GetDirection(Extended Angle) {
  Extended A = ReduceTurns(Angle, Pi2);
  while (A < 0) A += Pi2;
  Extended K = std::nearbyint(A / Pi05);
  if (!IsNull(A - K * Pi05)) return -1;
  return static_cast<Integer>(std::fmod(K, 4.0L)) + 1;
}

// ==================================================== building and converting

TVektor Vektor(Extended X, Extended Y, Extended Z) { return TVektor{X, Y, Z}; }

TVektor Polar2Kart(Extended R, Extended Phi) {
  Extended S, C;
  SinCos(Phi, S, C);
  return TVektor{R * C, R * S, 0};
}

void Kart2Polar(const TVektor& V, Extended& R, Extended& Phi) {
  R = AbsVektor(V);
  Phi = VektorWinkel(V);
}

TPolar Kart2Polar3D(const TVektor& V) {
  TPolar P;
  P.r = AbsVektor3D(V);
  P.phi = ATan(V.y, V.x);
  Extended Q = Div(V.z, P.r);
  P.rho = std::acos(std::clamp(Q, -1.0L, 1.0L));
  return P;
}

TVektor Polar2Kart3D(const TPolar& P) {
  Extended SP, CP, SR, CR;
  SinCos(P.phi, SP, CP);
  SinCos(P.rho, SR, CR);
  return TVektor{P.r * CP * SR, P.r * SP * SR, P.r * CR};
}

TVektor GetAxisVektor(Integer Axis, Extended Value) {
  TVektor V;
  switch (Axis) {
    case 1: V.x = Value; break;
    case 2: V.y = Value; break;
    case 3: V.z = Value; break;
    default: break;
  }
  return V;
}

void GetAxisVektorCom(Integer Axis, Extended Value, Extended& X, Extended& Y, Extended& Z) {
  TVektor V = GetAxisVektor(Axis, Value);
  X = V.x;
  Y = V.y;
  Z = V.z;
}

TVektor PermutatePlus(const TVektor& V) { return TVektor{V.z, V.x, V.y}; }
TVektor PermutateMinus(const TVektor& V) { return TVektor{V.y, V.z, V.x}; }

std::array<TVektor, 4> CalcRTasche(const TVektor& Centre, Extended HalfDX, Extended HalfDY,
                                   Extended Angle) {
  Extended S, C;
  SinCos(Angle, S, C);
  auto At = [&](Extended DX, Extended DY) {
    return TVektor{Centre.x + DX, Centre.y + DY, Centre.z};
  };
  return {At(-HalfDX * C + HalfDY * S, -HalfDX * S - HalfDY * C),
          At(HalfDX * C + HalfDY * S, HalfDX * S - HalfDY * C),
          At(HalfDX * C - HalfDY * S, HalfDX * S + HalfDY * C),
          At(-HalfDX * C - HalfDY * S, -HalfDX * S + HalfDY * C)};
}

void CalcRTascheCom(TVektor Centre, Extended HalfDX, Extended HalfDY, Extended Angle, TVektor& P1,
                    TVektor& P2, TVektor& P3, TVektor& P4) {
  auto R = CalcRTasche(Centre, HalfDX, HalfDY, Angle);
  P1 = R[0];
  P2 = R[1];
  P3 = R[2];
  P4 = R[3];
}

TVektor RoundVektorTo(const TVektor& V, Extended Step) {
  return TVektor{RoundTo(V.x, Step), RoundTo(V.y, Step), RoundTo(V.z, Step)};
}

// ================================================================ arithmetic

TVektor AddVektor(const TVektor& A, const TVektor& B) {
  return TVektor{A.x + B.x, A.y + B.y, A.z + B.z};
}
TVektor SubVektor(const TVektor& A, const TVektor& B) {
  return TVektor{A.x - B.x, A.y - B.y, A.z - B.z};
}
TVektor AddVektorXY(const TVektor& A, const TVektor& B) {
  return TVektor{A.x + B.x, A.y + B.y, A.z};
}
TVektor SubVektorXY(const TVektor& A, const TVektor& B) {
  return TVektor{A.x - B.x, A.y - B.y, A.z};
}
TVektor AddPolar(const TVektor& V, Extended R, Extended Phi) {
  return AddVektorXY(V, Polar2Kart(R, Phi));
}
TVektor SubPolar(const TVektor& V, Extended R, Extended Phi) {
  return SubVektorXY(V, Polar2Kart(R, Phi));
}
TVektor MultVektor(Extended F, const TVektor& V) { return TVektor{F * V.x, F * V.y, F * V.z}; }
TVektor MultVektorXY(Extended F, const TVektor& V) { return TVektor{F * V.x, F * V.y, V.z}; }

TVektor RotVektor(Extended Angle, const TVektor& V) {
  Extended S, C;
  SinCos(Angle, S, C);
  return TVektor{V.x * C - V.y * S, V.x * S + V.y * C, V.z};
}

TVektor DrehVektor(Extended Angle, const TVektor& P, const TVektor& M) {
  TVektor R = RotVektor(Angle, SubVektorXY(P, M));
  return TVektor{R.x + M.x, R.y + M.y, P.z};
}

TVektor RotVektorTilt(const TVektor& V, Extended Phi, Extended Tilt) {
  Extended ST, CT;
  SinCos(Tilt, ST, CT);
  TVektor R = RotVektor(Phi, V);
  return TVektor{R.x * CT, R.y * CT, V.z * ST};
}

TVektor DrehVektor3D(Integer Axis, Extended Angle, const TVektor& V) {
  if (Axis < 0) {
    Axis = -Axis;
    Angle = -Angle;
  }
  Extended S, C;
  SinCos(Angle, S, C);
  switch (Axis) {
    case 1: return TVektor{V.x, V.y * C - V.z * S, V.y * S + V.z * C};
    case 2: return TVektor{V.x * C + V.z * S, V.y, -V.x * S + V.z * C};
    case 3: return TVektor{V.x * C - V.y * S, V.x * S + V.y * C, V.z};
    default: return V;
  }
}

TVektor MatrixVektorProdukt(const TVektor& C1, const TVektor& C2, const TVektor& C3,
                            const TVektor& V) {
  return TVektor{C1.x * V.x + C2.x * V.y + C3.x * V.z, C1.y * V.x + C2.y * V.y + C3.y * V.z,
                 C1.z * V.x + C2.z * V.y + C3.z * V.z};
}

TVektor VektorProdukt(const TVektor& A, const TVektor& B) {
  return TVektor{A.y * B.z - A.z * B.y, A.z * B.x - A.x * B.z, A.x * B.y - A.y * B.x};
}

Extended SkalarProdukt(const TVektor& A, const TVektor& B) { return A.x * B.x + A.y * B.y; }
Extended SkalarProdukt3D(const TVektor& A, const TVektor& B) {
  return A.x * B.x + A.y * B.y + A.z * B.z;
}

TVektor VektorNormalize(const TVektor& V) {
  Extended L = AbsVektor3D(V);
  if (std::fabs(L) < kSmall) return NullVektor;
  return TVektor{V.x / L, V.y / L, V.z / L};
}

TVektor ParallelProjektion(const TVektor& Dir, const TVektor& P) {
  if (std::fabs(P.z) < kSmall) return P;
  Extended F = Div(P.z, Dir.z);
  return TVektor{P.x + Dir.x * F, P.y + Dir.y * F, 0};
}

TVektor ScaleVektorTo(const TVektor& A, const TVektor& B, Extended Len) {
  TVektor D = SubVektor(A, B);
  Extended L = AbsVektor(D);
  if (IsNull(L)) return D;
  return AddVektor(B, MultVektor(Len / L, D));
}

TVektor MovePointOnLine(const TVektor& P, const TVektor& Q, Extended T) {
  return AddVektor(P, MultVektor(T, SubVektor(Q, P)));
}

TVektor MidPoint(const TVektor& A, const TVektor& B) {
  return TVektor{(A.x + B.x) / 2, (A.y + B.y) / 2, (A.z + B.z) / 2};
}

TVektor Verschiebe(const TVektor& Corner, const TVektor& N1, const TVektor& N2, const TVektor& P,
                   Extended Dist) {
  TVektor R = P;
  for (const TVektor* N : {&N1, &N2}) {
    if (EqualP(0, Corner, *N, 0.001L)) continue;
    TVektor D = SubVektorXY(*N, Corner);
    Extended L = AbsVektor(D);
    R.x += Dist * D.x / L;
    R.y += Dist * D.y / L;
  }
  return R;
}

TVektor MinPoint(const TVektor& A, const TVektor& B) {
  return TVektor{MinFloat(A.x, B.x), MinFloat(A.y, B.y), MinFloat(A.z, B.z)};
}
TVektor MaxPoint(const TVektor& A, const TVektor& B) {
  return TVektor{MaxFloat(A.x, B.x), MaxFloat(A.y, B.y), MaxFloat(A.z, B.z)};
}

void SortVektor(TVektor& A, TVektor& B) {
  Sort(A.x, B.x);
  Sort(A.y, B.y);
  Sort(A.z, B.z);
}

void SwapVektor(TVektor& A, TVektor& B) { std::swap(A, B); }

TVektor NearestPoint(const TVektor& A, const TVektor& B, const TVektor& Ref) {
  return Abstand(B, Ref) < Abstand(A, Ref) ? B : A;
}

TVektor NearestPointArr(const TVektor& Ref, std::span<const TVektor> Points) {
  GeoAssert(!Points.empty());
  std::size_t Best = 0;
  Extended BestD = Abstand(Points[0], Ref);
  for (std::size_t i = 1; i < Points.size(); ++i) {
    Extended D = Abstand(Points[i], Ref);
    if (D < BestD) {
      BestD = D;
      Best = i;
    }
  }
  return Points[Best];
}

// ===================================================== lengths and distances

Extended AbsVektor(const TVektor& V) { return std::hypot(V.x, V.y); }
Extended AbsVektor3D(const TVektor& V) { return std::sqrt(V.x * V.x + V.y * V.y + V.z * V.z); }
Extended Abstand(const TVektor& A, const TVektor& B) { return std::hypot(B.x - A.x, B.y - A.y); }
Extended Abstand3(const TVektor& A, const TVektor& B) { return AbsVektor3D(SubVektor(B, A)); }

Extended AbstandGerade(const TVektor& P, Extended A, Extended B, Extended C) {
  return Div(A * P.x + B * P.y + C, std::hypot(A, B));
}

Extended AbstandKreis(const TVektor& P, const TVektor& M, Extended R) { return Abstand(P, M) - R; }

Extended DistLine(const TVektor& P, const TVektor& A, const TVektor& B) {
  Extended DA = Abstand(P, A);
  Extended DB = Abstand(P, B);
  if (std::fabs(DA - DB) < kSmall) return Abstand(P, MidPoint(A, B));
  Extended LA, LB, LC;
  Vektor2Ger(A, B, LA, LB, LC);
  TVektor F = LotpunktGerade(P, LA, LB, LC);
  bool Inside = std::fabs(B.y - A.y) > std::fabs(B.x - A.x) ? InRange(F.y, A.y, B.y, 0)
                                                              : InRange(F.x, A.x, B.x, 0);
  if (Inside) return Abstand(P, F);
  return MinFloat(DA, DB);
}

Extended DistArc(const TVektor& P, const TVektor& Centre, const TVektor& Start, Extended Sweep) {
  Extended R = Abstand(Centre, Start);
  if (R < kSmall) return Abstand(P, Centre);
  Extended A = GetArc(Start, P, Centre, Sweep < 0);
  if (InRange(A, 0, Sweep, 0)) return std::fabs(AbstandKreis(P, Centre, R));
  TVektor End = DrehVektor(Sweep, Start, Centre);
  return MinFloat(Abstand(P, Start), Abstand(P, End));
}

// ================================================= comparisons and containment

bool InRange(Extended X, Extended A, Extended B, Extended Eps) {
  return MinFloat(A, B) - Eps <= X && X <= MaxFloat(A, B) + Eps;
}

bool InRect(const TVektor& P, const TVektor& A, const TVektor& B, Extended Eps) {
  return InRange(P.x, A.x, B.x, Eps) && InRange(P.y, A.y, B.y, Eps);
}

Integer CCW(const TVektor& P0, const TVektor& P1, const TVektor& P2) {
  Extended DX1 = P1.x - P0.x, DY1 = P1.y - P0.y;
  Extended DX2 = P2.x - P0.x, DY2 = P2.y - P0.y;
  Extended Cross = DX1 * DY2 - DY1 * DX2;
  if (!IsNull(Cross)) return Sign(Cross);
  if (DX1 * DX2 < 0 || DY1 * DY2 < 0) return -1;
  if (DX1 * DX1 + DY1 * DY1 >= DX2 * DX2 + DY2 * DY2) return 0;
  return 1;
}

// ================================================================ rectangles

TFRect MakeFRect(const TVektor& A, const TVektor& B) { return TFRect{A, B}; }

void NormalizeFRect(TFRect& R) { SortVektor(R.Min, R.Max); }

void ScaleFRect(TFRect& R, Extended F) {
  NormalizeFRect(R);
  Extended CX = (R.Min.x + R.Max.x) / 2, CY = (R.Min.y + R.Max.y) / 2;
  Extended HX = (R.Max.x - R.Min.x) / 2 * F, HY = (R.Max.y - R.Min.y) / 2 * F;
  R.Min.x = CX - HX;
  R.Max.x = CX + HX;
  R.Min.y = CY - HY;
  R.Max.y = CY + HY;
}

void FrameFRect(TFRect& R, Extended Margin) {
  NormalizeFRect(R);
  R.Min.x -= Margin;
  R.Min.y -= Margin;
  R.Max.x += Margin;
  R.Max.y += Margin;
}

bool IntersectFRect(const TFRect& A, const TFRect& B) {
  TFRect RA = A, RB = B;
  NormalizeFRect(RA);
  NormalizeFRect(RB);
  bool X = RA.Min.x <= RB.Max.x && RB.Min.x <= RA.Max.x;
  bool Y = RA.Min.y <= RB.Max.y && RB.Min.y <= RA.Max.y;
  return X && Y;
}

void NormalizeRect(TRect& R) {
  SortInt(R.Left, R.Right);
  SortInt(R.Top, R.Bottom);
}

// ====================================================== faces and directions

namespace {

const TVektor kToolDir[6] = {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}, {0, 0, 1}};
const TVektor kNormal[6] = {{0, 0, 1}, {-1, 0, 0}, {0, -1, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, -1}};
const TVektor kAxisU[6] = {{1, 0, 0}, {0, -1, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {1, 0, 0}};
const TVektor kAxisV[6] = {{0, 1, 0}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, -1, 0}};
const Integer kTurnAxis[6] = {0, 2, 1, -2, -1, 21};
const Integer kRotAxis[6] = {2, 2, 1, -2, -1, -2};

bool ValidFace(Integer F) { return F >= 0 && F <= 5; }

void CheckSide(Integer Side) {
  if (!ValidFace(Side)) throw ERangeError();
}

}  // namespace

TVektor VektorFromFace(Integer Face, const TVektor& Default) {
  return ValidFace(Face) ? kToolDir[Face] : Default;
}

TVektor VektorFromDirection(Integer Dir, const TVektor& Default) {
  return VektorFromFace(FaceFromDirection(Dir), Default);
}

Integer FaceFromDirection(Integer Dir) {
  if (Dir == std::numeric_limits<Integer>::min()) throw EIntOverflow();
  return Dir < 0 ? -Dir : Dir;
}

Integer GradFromFace(Integer Face) {
  if (Face == 0) return 0;
  Int64 G = static_cast<Int64>(Face) * 90 - 90;
  if (G < std::numeric_limits<Integer>::min() || G > std::numeric_limits<Integer>::max())
    throw EIntOverflow();
  return static_cast<Integer>(G);
}

Integer GradFromDirection(Integer Dir) { return GradFromFace(FaceFromDirection(Dir)); }

TVektor GetSideVektor(Integer Side) {
  CheckSide(Side);
  return kNormal[Side];
}

TPolar GetSidePolar(Integer Side) { return Kart2Polar3D(GetSideVektor(Side)); }

void GetConjugates(Integer Face, TVektor& U, TVektor& V) {
  if (!ValidFace(Face)) return;
  U = kAxisU[Face];
  V = kAxisV[Face];
}

Integer GetTurnAxis(Integer Face) { return ValidFace(Face) ? kTurnAxis[Face] : 0; }

TVektor TurnVektor(Integer Code, const TVektor& V) {
  const Extended x = V.x, y = V.y, z = V.z;
  switch (Code) {
    case 1: return TVektor{x, -z, y};
    case -1: return TVektor{x, z, -y};
    case 2: return TVektor{-z, y, x};
    case -2: return TVektor{z, y, -x};
    case 3: return TVektor{-y, x, z};
    case -3: return TVektor{y, -x, z};
    case 11: return TVektor{x, -y, z};
    case 12: return TVektor{-x, y, z};
    case 13: return TVektor{x, y, -z};
    case 21:
    case -21: return TVektor{x, -y, -z};
    case 22:
    case -22: return TVektor{-x, y, -z};
    case 23:
    case -23: return TVektor{-x, -y, z};
    default: return V;
  }
}

TVektor GetMirDir(Integer Code, const TVektor& V) {
  TVektor R = V;
  switch (Code) {
    case 1: R.y = -R.y; break;
    case 2: R.x = -R.x; break;
    case 3: R.z = -R.z; break;
    default: break;
  }
  return R;
}

TVektor SideAddDepth(Integer Face, const TVektor& P, Extended D) {
  TVektor R = P;
  switch (Face) {
    case 0: R.z += D; break;
    case 1: R.x += D; break;
    case 2: R.y += D; break;
    case 3: R.x -= D; break;
    case 4: R.y -= D; break;
    case 5: R.z -= D; break;
    default: break;
  }
  return R;
}

Extended SideGetDepth(Integer Face, const TVektor& P, const TVektor& Q) {
  switch (Face) {
    case 0: return Q.z - P.z;
    case 1: return Q.x - P.x;
    case 2: return Q.y - P.y;
    case 3: return P.x - Q.x;
    case 4: return P.y - Q.y;
    case 5: return P.z - Q.z;
    default: return 0;
  }
}

TVektor SetVektorSide(Integer Face, const TVektor& A, const TVektor& B) {
  switch (Face) {
    case 0:
    case 5: return TVektor{B.x, B.y, A.z};
    case 1:
    case 3: return TVektor{A.x, B.y, B.z};
    case 2:
    case 4: return TVektor{B.x, A.y, B.z};
    default: return A;
  }
}

bool EqualP(Integer Face, const TVektor& P1, const TVektor& P2, Extended Eps) {
  switch (Face) {
    case 0:
    case 5: return EqualF(P1.x, P2.x, Eps) && EqualF(P1.y, P2.y, Eps);
    case 1:
    case 3: return EqualF(P1.z, P2.z, Eps) && EqualF(P1.y, P2.y, Eps);
    case 2:
    case 4: return EqualF(P1.x, P2.x, Eps) && EqualF(P1.z, P2.z, Eps);
    default:
      return EqualF(P1.x, P2.x, Eps) && EqualF(P1.y, P2.y, Eps) && EqualF(P1.z, P2.z, Eps);
  }
}

TVektor SideRotVektor(Integer Side, Extended A1, Extended A2, const TVektor& V) {
  CheckSide(Side);
  return DrehVektor3D(3, A2, DrehVektor3D(kRotAxis[Side], A1, V));
}

void SplitDirection(Integer Side, const TVektor& V, Extended& A1, Extended& A2) {
  TPolar N = GetSidePolar(Side);
  TPolar P = Kart2Polar3D(V);
  A1 = GetProperPhi(P.phi - N.phi) * PiGrad;
  A2 = GetProperPhi(P.rho - N.rho) * PiGrad;
  if (Side == 5) A2 = -A2;
}

TVektor GradToVektor(Extended A) {
  Extended S, C;
  SinCos(A * GradPi, S, C);
  return TVektor{C, S, 2.0L};
}

Extended VektorToGrad(const TVektor& V) {
  Extended A;
  if (V.z > 1.5L)
    A = ATan(V.y, V.x);
  else if (V.z < -1.5L)
    A = ATan(-V.y, V.x);
  else if (V.y > 1.5L)
    A = ATan(V.x, V.z);
  else if (V.y < -1.5L)
    A = ATan(-V.x, V.z);
  else if (V.x > 1.5L)
    A = ATan(V.z, V.y);
  else if (V.x < -1.5L)
    A = ATan(-V.z, V.y);
  else
    A = ATan(V.y, V.x);
  return A * PiGrad;
}

Extended Range360Grad(Extended A) {
  A = ReduceTurns(A, 360);
  while (A >= 359.9995L) A -= 360;
  while (A < -0.0005L) A += 360;
  return A;
}

// ===================================================================== lines

bool Pts2Ger(Extended X1, Extended Y1, Extended X2, Extended Y2, Extended& A, Extended& B,
             Extended& C) {
  Extended DA = Y1 - Y2, DB = X2 - X1, DC = Y2 * X1 - X2 * Y1;
  Extended H = std::hypot(DA, DB);
  if (IsNull(H)) {
    A = DA;
    B = DB;
    C = DC;
    return true;
  }
  A = DA / H;
  B = DB / H;
  C = DC / H;
  return false;
}

bool Vektor2Ger(TVektor P1, TVektor P2, Extended& A, Extended& B, Extended& C) {
  return Pts2Ger(P1.x, P1.y, P2.x, P2.y, A, B, C);
}

void Mittelsenkrechte(TVektor P1, TVektor P2, Extended& A, Extended& B, Extended& C) {
  TVektor M = MidPoint(P1, P2);
  TVektor Q = DrehVektor(Pi05, P2, M);
  Vektor2Ger(M, Q, A, B, C);
}

void Parallele(TVektor& P1, TVektor& P2, Extended D) {
  Extended A, B, C;
  if (Vektor2Ger(P1, P2, A, B, C)) return;
  P1.x += D * A;
  P1.y += D * B;
  P2.x += D * A;
  P2.y += D * B;
}

TVektor LotpunktGerade(const TVektor& P, Extended A, Extended B, Extended C) {
  Extended D = AbstandGerade(P, A, B, C);
  if (IsNull(D)) return P;
  Extended X1, Y1, X2, Y2;
  X_KrsGer(P.x, P.y, std::fabs(D) + 0.5L, A, B, C, X1, Y1, X2, Y2);
  return TVektor{(X1 + X2) / 2, (Y1 + Y2) / 2, P.z};
}

TVektor LotpunktKreis(const TVektor& P, const TVektor& M, Extended R) {
  TVektor D = SubVektorXY(P, M);
  Extended L = AbsVektor(D);
  if (IsNull(R) || IsNull(L)) return M;
  return TVektor{M.x + D.x * R / L, M.y + D.y * R / L, M.z};
}

bool InALine(const TVektor& P, const TVektor& A, const TVektor& B, Extended Eps) {
  Extended LA, LB, LC;
  Vektor2Ger(A, B, LA, LB, LC);
  return std::fabs(LA * P.x + LB * P.y + LC) < Eps && InRect(P, A, B, Eps);
}

bool InAnArc(const TVektor& P, TVektor Start, TVektor End, const TVektor& Centre, Extended Eps,
             bool Clockwise) {
  Extended R = Abstand(Centre, Start);
  if (!(std::fabs(Abstand(Centre, P) - R) < Eps)) return false;
  if (Clockwise) std::swap(Start, End);
  Extended A = GetPositivPhi(GetAngle(Centre, P));
  Extended S = GetPositivPhi(GetAngle(Centre, Start));
  Extended E = GetPositivPhi(GetAngle(Centre, End));
  if (A < S) A += Pi2;
  if (E <= S) E += Pi2;
  return InRange(R * A, R * S, R * E, Eps);
}

bool InPolygon(const TVektor& P, std::span<const TVektor> Points, Extended Eps) {
  const std::size_t N = Points.size();
  if (N == 0) return false;
  for (std::size_t i = 0; i < N; ++i)
    if (DistLine(P, Points[i], Points[(i + 1) % N]) < Eps) return true;
  if (N < 3) return false;
  // Even-odd rule: count the edges that a ray from P towards +X crosses.
  bool Inside = false;
  for (std::size_t i = 0, j = N - 1; i < N; j = i++) {
    const TVektor& A = Points[i];
    const TVektor& B = Points[j];
    if ((A.y > P.y) != (B.y > P.y)) {
      Extended X = A.x + (P.y - A.y) * (B.x - A.x) / (B.y - A.y);
      if (P.x < X) Inside = !Inside;
    }
  }
  return Inside;
}

// =============================================================== polynomials

Integer Equ1G(Extended A, Extended B, Extended& X) {
  if (IsNull(A)) {
    X = 0;
    return 0;
  }
  X = -B / A;
  return 1;
}

Integer Equ2G(Extended A, Extended B, Extended C, Extended& X1, Extended& X2) {
  X1 = 0;
  X2 = 0;
  if (IsNull(A)) {
    Integer N = Equ1G(B, C, X1);
    X2 = X1;
    return N;
  }
  Extended D = B * B - 4 * A * C;
  if (D < 0) return 0;
  if (D > 0) {
    Extended W = std::sqrt(D);
    X1 = (-B - W) / (2 * A);
    X2 = (-B + W) / (2 * A);
    Sort(X1, X2);
    return 2;
  }
  X1 = -B / (2 * A);
  X2 = X1;
  return 1;
}

Integer Equ3G(Extended A, Extended B, Extended C, Extended D, Extended& X1, Extended& X2,
              Extended& X3) {
  X1 = X2 = X3 = 0;
  if (IsNull(A)) {
    Integer N = Equ2G(B, C, D, X1, X2);
    X3 = X2;
    return N;
  }
  Extended b = B / A, c = C / A, d = D / A;
  Extended P = c - b * b / 3;
  Extended Q = 2 * b * b * b / 27 - b * c / 3 + d;
  Extended Disc = Q * Q / 4 + P * P * P / 27;
  Extended Shift = b / 3;
  if (Disc > 0) {
    Extended W = std::sqrt(Disc);
    X1 = Root3(-Q / 2 + W) + Root3(-Q / 2 - W) - Shift;
    X2 = X3 = X1;
    return 1;
  }
  if (Disc == 0) {
    Extended U = Root3(-Q / 2);
    X1 = 2 * U - Shift;
    X2 = -U - Shift;
    X3 = X2;
    return 2;
  }
  // Three real roots: P < 0 here.
  Extended M = 2 * std::sqrt(-P / 3);
  Extended Arg = std::clamp(-Q / 2 / std::sqrt(-P * P * P / 27), -1.0L, 1.0L);
  Extended Phi = std::acos(Arg);
  X1 = M * std::cos(Phi / 3) - Shift;
  X2 = M * std::cos((Phi + Pi2) / 3) - Shift;
  X3 = M * std::cos((Phi + 2 * Pi2) / 3) - Shift;
  return 3;
}

namespace {

// Sorts the first N roots ascending and repeats the last one into the rest.
void FinishRoots(Integer N, Extended (&R)[4]) {
  if (N == 2) Sort(R[0], R[1]);
  if (N == 3) Sort3(R[0], R[1], R[2]);
  if (N == 4) Sort4(R[0], R[1], R[2], R[3]);
  for (Integer i = std::max<Integer>(N, 1); i < 4; ++i) R[i] = R[i - 1];
}

}  // namespace

Integer EquBi(Extended A, Extended B, Extended C, Extended& X1, Extended& X2, Extended& X3,
              Extended& X4) {
  Extended R[4] = {0, 0, 0, 0};
  Extended Z[2];
  Integer NZ = Equ2G(A, B, C, Z[0], Z[1]);
  Integer N = 0;
  for (Integer i = 0; i < NZ; ++i) {
    if (IsNull(Z[i])) {
      R[N++] = 0;
    } else if (Z[i] > 0) {
      Extended W = std::sqrt(Z[i]);
      R[N++] = -W;
      R[N++] = W;
    }
  }
  FinishRoots(N, R);
  X1 = R[0];
  X2 = R[1];
  X3 = R[2];
  X4 = R[3];
  return N;
}

Integer Equ4G(Extended A, Extended B, Extended C, Extended D, Extended E, Extended& X1,
              Extended& X2, Extended& X3, Extended& X4) {
  if (IsNull(A)) {
    Integer N = Equ3G(B, C, D, E, X1, X2, X3);
    X4 = X3;
    return N;
  }
  X1 = X2 = X3 = X4 = 0;
  Extended b = B / A, c = C / A, d = D / A, e = E / A;
  Extended Shift = b / 4;
  Extended P = c - 3 * b * b / 8;
  Extended Q = d - b * c / 2 + b * b * b / 8;
  Extended R = e - b * d / 4 + b * b * c / 16 - 3 * b * b * b * b / 256;
  Integer N = 0;
  Extended Roots[4] = {0, 0, 0, 0};
  if (IsNull(Q)) {
    N = EquBi(1, P, R, Roots[0], Roots[1], Roots[2], Roots[3]);
  } else {
    Extended Y, Y2, Y3;
    Equ3G(8, -4 * P, -8 * R, 4 * P * R - Q * Q, Y, Y2, Y3);
    Extended T = Y * Y - R;
    if (T < 0) return 0;
    if (T == 0) {
      N = EquBi(1, P, R, Roots[0], Roots[1], Roots[2], Roots[3]);
    } else {
      Extended S = std::sqrt(T);
      Extended K = Q / (2 * S);
      Extended U1, U2;
      Integer N1 = Equ2G(1, K, Y - S, U1, U2);
      if (N1 >= 1) Roots[N++] = U1;
      if (N1 >= 2) Roots[N++] = U2;
      Integer N2 = Equ2G(1, -K, Y + S, U1, U2);
      if (N2 >= 1) Roots[N++] = U1;
      if (N2 >= 2) Roots[N++] = U2;
    }
  }
  FinishRoots(N, Roots);
  if (N == 0) return 0;
  X1 = Roots[0] - Shift;
  X2 = Roots[1] - Shift;
  X3 = Roots[2] - Shift;
  X4 = Roots[3] - Shift;
  return N;
}

// ======================================================== raw intersections

Integer X_GerGer(Extended A1, Extended B1, Extended C1, Extended A2, Extended B2, Extended C2,
                 Extended& X, Extended& Y) {
  Extended Det = A1 * B2 - A2 * B1;
  if (IsNull(Det)) {
    X = 0;
    Y = 0;
    return IsEqual(C1, C2) ? -1 : 0;
  }
  X = (B1 * C2 - B2 * C1) / Det;
  Y = (C1 * A2 - C2 * A1) / Det;
  return 1;
}

Integer X_KrsGer(Extended MX, Extended MY, Extended R, Extended A, Extended B, Extended C,
                 Extended& X1, Extended& Y1, Extended& X2, Extended& Y2) {
  X1 = Y1 = X2 = Y2 = 0;
  Extended N = A * A + B * B;
  if (N == 0 || R == 0) return -1;
  Extended V = A * MX + B * MY + C;
  Extended FX = MX - A * V / N, FY = MY - B * V / N;
  Extended Chord2 = R * R - V * V / N;
  if (Chord2 < 0) return 0;
  if (Chord2 == 0) {
    X1 = X2 = FX;
    Y1 = Y2 = FY;
    return 1;
  }
  Extended H = std::sqrt(Chord2 / N);  // half chord along (B, -A)
  X1 = FX + B * H;
  Y1 = FY - A * H;
  X2 = FX - B * H;
  Y2 = FY + A * H;
  if (X2 < X1) {
    std::swap(X1, X2);
    std::swap(Y1, Y2);
  }
  return 2;
}

Integer X_KrsKrs(Extended M1X, Extended M1Y, Extended R1, Extended M2X, Extended M2Y, Extended R2,
                 Extended& X1, Extended& Y1, Extended& X2, Extended& Y2) {
  R1 = std::fabs(R1);
  R2 = std::fabs(R2);
  if (IsNull(M1X - M2X) && IsNull(M1Y - M2Y)) {
    X1 = Y1 = X2 = Y2 = 0;
    return IsEqual(R1, R2) ? -1 : 0;
  }
  Extended A = 2 * (M2X - M1X), B = 2 * (M2Y - M1Y);
  Extended C = R2 * R2 - M2X * M2X - M2Y * M2Y - R1 * R1 + M1X * M1X + M1Y * M1Y;
  return X_KrsGer(M1X, M1Y, R1, A, B, C, X1, Y1, X2, Y2);
}

Integer Schnitt_SS_Prim(TVektor A1, TVektor A2, TVektor B1, TVektor B2, TVektor& S) {
  S = NullVektor;
  Extended LA1, LB1, LC1, LA2, LB2, LC2;
  Vektor2Ger(A1, A2, LA1, LB1, LC1);
  Vektor2Ger(B1, B2, LA2, LB2, LC2);
  return X_GerGer(LA1, LB1, LC1, LA2, LB2, LC2, S.x, S.y);
}

Integer Schnitt_SB_Prim(TVektor A1, TVektor A2, TVektor M, Extended R, TVektor& S1, TVektor& S2) {
  S1 = NullVektor;
  S2 = NullVektor;
  Extended A, B, C;
  Vektor2Ger(A1, A2, A, B, C);
  return X_KrsGer(M.x, M.y, R, A, B, C, S1.x, S1.y, S2.x, S2.y);
}

Integer Schnitt_BB_Prim(TVektor M1, TVektor M2, Extended R1, Extended R2, TVektor& S1,
                        TVektor& S2) {
  S1 = NullVektor;
  S2 = NullVektor;
  return X_KrsKrs(M1.x, M1.y, R1, M2.x, M2.y, R2, S1.x, S1.y, S2.x, S2.y);
}

// ============================================ intersections of bounded elements

namespace {

// Keeps the valid points first; returns their number.
Integer KeepValid(Integer N, bool V1, bool V2, TVektor& S1, TVektor& S2) {
  if (N < 1) return 0;
  if (N < 2) V2 = false;
  if (V1) return V2 ? 2 : 1;
  if (V2) {
    S1 = S2;
    return 1;
  }
  return 0;
}

}  // namespace

Integer Schnitt_SS(TVektor A1, TVektor A2, TVektor B1, TVektor B2, Extended Eps, TVektor& S,
                   Integer& N) {
  N = Schnitt_SS_Prim(A1, A2, B1, B2, S);
  if (N == 0) return -2;
  if (N < 0) return -1;
  return InALine(S, A1, A2, Eps) && InALine(S, B1, B2, Eps) ? 1 : 0;
}

Integer Schnitt_SB(TVektor L1, TVektor L2, TVektor AStart, TVektor AEnd, TVektor ACentre,
                   Extended R, Extended Sweep, Extended Eps, TVektor& S1, TVektor& S2,
                   Integer& N) {
  N = Schnitt_SB_Prim(L1, L2, ACentre, R, S1, S2);
  if (N < 0) return -1;
  auto Valid = [&](const TVektor& S) {
    return InALine(S, L1, L2, Eps) && InAnArc(S, AStart, AEnd, ACentre, Eps, Sweep < 0);
  };
  bool V1 = N >= 1 && Valid(S1);
  bool V2 = N >= 2 && Valid(S2);
  return KeepValid(N, V1, V2, S1, S2);
}

Integer Schnitt_BS(TVektor AStart, TVektor AEnd, TVektor ACentre, TVektor L1, TVektor L2,
                   Extended R, Extended Sweep, Extended Eps, TVektor& S1, TVektor& S2,
                   Integer& N) {
  return Schnitt_SB(L2, L1, AEnd, AStart, ACentre, R, -Sweep, Eps, S1, S2, N);
}

Integer Schnitt_BB(TVektor Start1, TVektor End1, TVektor Start2, TVektor End2, TVektor M1,
                   TVektor M2, Extended R1, Extended R2, Extended Sweep1, Extended Sweep2,
                   Extended Eps, TVektor& S1, TVektor& S2, Integer& N) {
  N = Schnitt_BB_Prim(M1, M2, R1, R2, S1, S2);
  if (N < 0) return -1;
  auto Valid = [&](const TVektor& S) {
    return InAnArc(S, Start1, End1, M1, Eps, Sweep1 < 0) &&
           InAnArc(S, Start2, End2, M2, Eps, Sweep2 < 0);
  };
  bool V1 = N >= 1 && Valid(S1);
  bool V2 = N >= 2 && Valid(S2);
  return KeepValid(N, V1, V2, S1, S2);
}

// ================================================================== tangents

bool TangenteKreis(TVektor P, TVektor M, Extended R, TVektor& T1, TVektor& T2) {
  Extended D = Abstand(M, P);
  if (!(R < D)) return false;
  Extended C = ArcCos(R / D);
  TVektor V = MultVektorXY(R / D, SubVektorXY(P, M));
  TVektor A = RotVektor(C, V), B = RotVektor(-C, V);
  T1 = TVektor{M.x + A.x, M.y + A.y, P.z};
  T2 = TVektor{M.x + B.x, M.y + B.y, P.z};
  return true;
}

bool Tangente2Kreise(TVektor M1, TVektor M2, Extended R1, Extended R2, TVektor& T1, TVektor& T2) {
  if (IsNull(Abstand(M1, M2))) return false;
  TVektor H1 = T1, H2 = T2;
  if (AbstandKreis(H1, M1, R1) > AbstandKreis(H1, M2, R2)) std::swap(H1, H2);

  std::pair<TVektor, TVektor> Cand[4];
  int N = 0;
  // Outer tangents.
  if (IsNull(R1 - R2)) {
    TVektor V = ScaleVektorTo(M2, M1, R1);
    V = SubVektorXY(V, M1);
    for (Extended Turn : {Pi05, -Pi05}) {
      TVektor W = RotVektor(Turn, V);
      Cand[N++] = {AddVektorXY(M1, W), AddVektorXY(M2, W)};
    }
  } else if (R2 >= R1) {
    TVektor A, B;
    if (TangenteKreis(M1, M2, R2 - R1, A, B))
      for (const TVektor& T : {A, B})
        Cand[N++] = {ScaleVektorTo(AddVektorXY(T, SubVektorXY(M1, M2)), M1, R1),
                     ScaleVektorTo(T, M2, R2)};
  } else {
    TVektor A, B;
    if (TangenteKreis(M2, M1, R1 - R2, A, B))
      for (const TVektor& T : {A, B})
        Cand[N++] = {ScaleVektorTo(T, M1, R1),
                     ScaleVektorTo(AddVektorXY(T, SubVektorXY(M2, M1)), M2, R2)};
  }
  // Inner tangents through the inner centre of similarity. A point circle
  // (R1 = 0) has no inner tangents apart from the outer ones.
  if (!IsNull(R1) && !IsNull(R1 + R2)) {
    TVektor Q = AddVektorXY(M1, MultVektorXY(R1 / (R1 + R2), SubVektorXY(M2, M1)));
    TVektor A, B;
    if (TangenteKreis(Q, M1, R1, A, B))
      for (const TVektor& T : {A, B})
        Cand[N++] = {T, AddVektorXY(Q, MultVektorXY(-R2 / R1, SubVektorXY(T, Q)))};
  }
  if (N == 0) return false;
  int Best = 0;
  Extended BestD = 0;
  for (int i = 0; i < N; ++i) {
    Extended D = Abstand(H1, Cand[i].first) + Abstand(H2, Cand[i].second);
    if (i == 0 || D < BestD) {
      BestD = D;
      Best = i;
    }
  }
  T1 = Cand[Best].first;
  T2 = Cand[Best].second;
  return true;
}

// =========================================================== circles and arcs

Integer KreisMittelpunkt(TVektor P1, TVektor P2, Extended R, TVektor& M1, TVektor& M2) {
  M1 = NullVektor;
  M2 = NullVektor;
  if (EqualP(0, P1, P2, 0.001L)) return 0;
  const Extended DX = P1.x - P2.x, DY = P1.y - P2.y;
  const Extended E = (DX * DX + DY * DY) / 2;
  Extended U1, W1, U2, W2;
  Integer N;
  if (std::fabs(DX) >= kSmall && std::fabs(DY) >= kSmall) {
    // u*dx + w*dy + E = 0 and u^2 + w^2 = R^2: eliminate one unknown.
    bool ElimW = DX < DY;
    Extended V = ElimW ? DX / DY : DY / DX;
    Extended E1 = ElimW ? E / DY : E / DX;
    Extended S1, S2;
    N = Equ2G(1 + V * V, 2 * V * E1, E1 * E1 - R * R, S1, S2);
    if (N <= 0) return 0;
    Extended O1 = -(V * S1 + E1), O2 = -(V * S2 + E1);
    if (ElimW) {
      U1 = S1, W1 = O1, U2 = S2, W2 = O2;
    } else {
      W1 = S1, U1 = O1, W2 = S2, U2 = O2;
    }
  } else {
    bool AlongY = std::fabs(DX) < kSmall;
    Extended Half = AlongY ? -DY / 2 : -DX / 2;
    Extended Q = R * R - Half * Half;
    if (Q < 0) return 0;
    Extended Ev = std::sqrt(Q);
    N = IsNull(Ev) ? 1 : 2;
    if (AlongY) {
      W1 = W2 = Half, U1 = Ev, U2 = -Ev;
    } else {
      U1 = U2 = Half, W1 = Ev, W2 = -Ev;
    }
  }
  M1 = TVektor{P2.x - U1, P2.y - W1, P2.z};
  M2 = N == 1 ? M1 : TVektor{P2.x - U2, P2.y - W2, P2.z};
  return N;
}

bool BogenMittelpunkt(TVektor P1, TVektor P2, Extended Sweep, TVektor& M, Extended& R) {
  M = NullVektor;
  Extended D = Abstand(P1, P2);
  if (IsNull(D)) return false;
  Extended W = std::fabs(Sweep);
  if (W > Pi) W = Pi2 - W;
  if (IsNull(W / 2)) return false;
  R = (D / 2) / std::sin(W / 2);
  // At a half circle the root term is zero up to rounding.
  Extended H = std::sqrt(std::max<Extended>(0, 4 * R * R - D * D));
  TVektor Half = MultVektorXY(0.5L, SubVektorXY(P2, P1));
  M = TVektor{P1.x + Half.x, P1.y + Half.y, P1.z};
  if (!IsNull(H)) {
    Extended Sigma = Sweep >= 0 ? 1 : -1;
    if (std::fabs(Sweep) > Pi) Sigma = -Sigma;
    TVektor O = MultVektorXY(H / D, RotVektor(Sigma * Pi05, Half));
    M.x += O.x;
    M.y += O.y;
  }
  return true;
}

bool BogenDreiPunkte(TVektor P1, TVektor P2, TVektor P3, TVektor& M, Extended& R,
                     Extended& Sweep) {
  M = TVektor{0, 0, P1.z};
  R = 0;
  Sweep = 0;
  if (EqualP(0, P1, P2, 0.001L) || EqualP(0, P2, P3, 0.001L) || EqualP(0, P1, P3, 0.001L))
    return false;
  Extended A1, B1, C1, A2, B2, C2, X, Y;
  Mittelsenkrechte(P1, P2, A1, B1, C1);
  Mittelsenkrechte(P2, P3, A2, B2, C2);
  if (X_GerGer(A1, B1, C1, A2, B2, C2, X, Y) != 1) return false;
  M.x = X;
  M.y = Y;
  R = Abstand(M, P1);
  Extended W1 = GetPositivPhi(GetAngle(M, P1));
  Extended W2 = GetPositivPhi(GetAngle(M, P2));
  Extended W3 = GetPositivPhi(GetAngle(M, P3));
  Sweep = W3 - W1;
  if ((W1 < W2) != (W2 < W3)) Sweep += W1 < W3 ? -Pi2 : Pi2;
  return true;
}

bool BogenTang2Punkte(Extended Tangent, TVektor P1, TVektor P2, TVektor& M, Extended& R,
                      Extended& Sweep) {
  R = Abstand(P1, P2);
  if (IsNull(R)) return false;
  Extended A1, B1, C1, A2, B2, C2, X, Y;
  Vektor2Ger(P1, AddPolar(P1, 1, Tangent + Pi05), A1, B1, C1);
  Mittelsenkrechte(P1, P2, A2, B2, C2);
  if (X_GerGer(A1, B1, C1, A2, B2, C2, X, Y) != 1) return false;
  M = TVektor{X, Y, P1.z};
  R = Abstand(M, P1);
  Extended WR = GetPositivPhi(GetAngle(M, P1));
  Extended WD = GetPositivPhi(GetAngle(M, P2));
  Sweep = WD - WR;
  Extended Implied = Sweep >= 0 ? WR + Pi05 : WR - Pi05;
  if (std::fabs(GetProperPhi(Implied - Tangent)) > 0.1L) Sweep += Sweep >= 0 ? -Pi2 : Pi2;
  return true;
}

// =================================================================== fillets

namespace {

// Direction of travel on a circle at the point seen from the centre at Angle.
Extended CircleTangent(Extended Angle, bool Clockwise) {
  return Clockwise ? Angle - Pi05 : Angle + Pi05;
}

// Offset of a circle's radius that lets a fillet of radius R touch it with
// the same direction of travel: outside when the two turn opposite ways,
// inside when they turn the same way.
Extended CircleOffset(bool FilletCW, bool CircleCW, Extended R) {
  return FilletCW != CircleCW ? R : -R;
}

// Radius for LotpunktKreis that finds where a fillet about a centre on the
// offset circle touches the circle: a fillet larger than the circle, with an
// inward offset, encloses it and touches on the far side.
Extended TouchRadius(Extended H, Extended Ofs) { return H + Ofs < 0 ? -H : H; }

}  // namespace

bool Runden2Ger(TVektor P1, TVektor P2, TVektor P3, TVektor P4, Extended R, TVektor& M,
                TVektor& T1, TVektor& T2, bool& CW) {
  CW = false;
  Extended A1, B1, C1, A2, B2, C2, X, Y;
  Vektor2Ger(P1, P2, A1, B1, C1);
  Vektor2Ger(P3, P4, A2, B2, C2);
  if (X_GerGer(A1, B1, C1, A2, B2, C2, X, Y) != 1) return false;
  Extended E = GetProperPhi(GetAngle(P3, P4) - GetAngle(P1, P2));
  CW = E < 0;
  Extended RS = CW ? -R : R;
  // Both lines moved by RS along their left normals: A*x + B*y + C = RS.
  Extended MY = (A1 * (RS - C2) - A2 * (RS - C1)) / (A1 * B2 - A2 * B1);
  Extended MX = std::fabs(A1) > std::fabs(A2) ? (RS - C1 - B1 * MY) / A1
                                              : (RS - C2 - B2 * MY) / A2;
  M.x = MX;
  M.y = MY;
  TVektor F1 = LotpunktGerade(M, A1, B1, C1), F2 = LotpunktGerade(M, A2, B2, C2);
  T1.x = F1.x;
  T1.y = F1.y;
  T2.x = F2.x;
  T2.y = F2.y;
  return true;
}

bool RundenGerKrs(TVektor P1, TVektor P2, TVektor P3, TVektor PC, TVektor MC, bool CircleCW,
                  Extended R, TVektor& M, TVektor& T1, TVektor& T2, bool& CW) {
  CW = false;
  const Extended H = Abstand(MC, PC);
  const TVektor Hint = MidPoint(P2, P3);
  Extended A, B, C;
  Vektor2Ger(P1, P2, A, B, C);
  const Extended G = AbstandGerade(MC, A, B, C);
  if (R + H < std::fabs(G)) return false;

  Extended LineOfs, CircleOfs;
  if (H > std::fabs(G)) {
    // The line cuts the circle: the turn at the crossing decides the side.
    TVektor S1, S2;
    Integer N = Schnitt_SB_Prim(P1, P2, MC, H, S1, S2);
    if (N < 1) GeoAssertFail("geometric error");
    TVektor X = N >= 2 ? NearestPoint(S1, S2, Hint) : S1;
    Extended U = GetProperPhi(CircleTangent(GetAngle(MC, X), CircleCW) - GetAngle(P1, X));
    CW = U < 0;
  } else {
    // The line misses the circle: the fillet turns towards the circle.
    CW = G < 0;
  }
  LineOfs = CW ? -R : R;
  CircleOfs = CircleOffset(CW, CircleCW, R);

  TVektor L1 = P1, L2 = P2;
  Parallele(L1, L2, LineOfs);
  TVektor S1, S2;
  Integer N = Schnitt_SB_Prim(L1, L2, MC, std::fabs(H + CircleOfs), S1, S2);
  if (N < 1) return false;
  TVektor Centre = N >= 2 ? NearestPoint(S1, S2, Hint) : S1;
  M.x = Centre.x;
  M.y = Centre.y;
  TVektor F1 = LotpunktGerade(M, A, B, C), F2 = LotpunktKreis(M, MC, TouchRadius(H, CircleOfs));
  T1.x = F1.x;
  T1.y = F1.y;
  T2.x = F2.x;
  T2.y = F2.y;
  return true;
}

bool Runden2Krs(TVektor P1, TVektor P2, TVektor P3, TVektor P4, TVektor M1, TVektor M2, bool CW1,
                bool CW2, Extended R, TVektor& M, TVektor& T1, TVektor& T2, bool& CW) {
  (void)P4;
  CW = false;
  const Extended G = Abstand(M1, P1), H = Abstand(M2, P3);
  const TVektor Hint = MidPoint(P2, P3);
  const Extended O = Abstand(M1, M2);
  if (O > R + G + H) return false;
  if (O > G + H) {
    // Apart: the fillet turns against both circles when they turn alike.
    CW = CW2 == CW1 ? !CW2 : CW2;
  } else {
    TVektor S1, S2;
    Integer N = Schnitt_BB_Prim(M1, M2, G, H, S1, S2);
    if (N < 1) return false;
    TVektor X = N >= 2 ? NearestPoint(S1, S2, Hint) : S1;
    Extended U = GetProperPhi(CircleTangent(GetAngle(M2, X), CW2) -
                              CircleTangent(GetAngle(M1, X), CW1));
    CW = U < 0;
  }
  const Extended Ofs1 = CircleOffset(CW, CW1, R);
  const Extended Ofs2 = CircleOffset(CW, CW2, R);
  TVektor S1, S2;
  Integer N = Schnitt_BB_Prim(M1, M2, G + Ofs1, H + Ofs2, S1, S2);
  if (N < 1) return false;
  TVektor Centre = N >= 2 ? NearestPoint(S1, S2, Hint) : S1;
  M.x = Centre.x;
  M.y = Centre.y;
  TVektor F1 = LotpunktKreis(M, M1, TouchRadius(G, Ofs1)),
          F2 = LotpunktKreis(M, M2, TouchRadius(H, Ofs2));
  T1.x = F1.x;
  T1.y = F1.y;
  T2.x = F2.x;
  T2.y = F2.y;
  return true;
}

// =============================================================== coordinates

bool BaseCoordinates(const TVektor& V, const TVektor& A, const TVektor& B, Extended& S,
                     Extended& T) {
  Extended AA = SkalarProdukt3D(A, A), BB = SkalarProdukt3D(B, B), AB = SkalarProdukt3D(A, B);
  Extended AV = SkalarProdukt3D(A, V), BV = SkalarProdukt3D(B, V);
  Extended G = AA * BB - AB * AB;
  if (G == 0) return false;
  S = (AV * BB - BV * AB) / G;
  T = (AA * BV - AV * AB) / G;
  return true;
}

// ================================================================== ellipses

void NormEllipse(const TVektor& A, const TVektor& B, Extended& Major, Extended& Minor,
                 Extended& Phi) {
  Extended LA = AbsVektor(A), LB = AbsVektor(B);
  if (LA >= LB) {
    Kart2Polar(A, Major, Phi);
    Minor = LB;
  } else {
    Kart2Polar(B, Major, Phi);
    Minor = LA;
  }
}

Integer EllWinkelPunkt(Extended SA, Extended SB, Extended Angle, TVektor& P) {
  if (IsNull(SA) || IsNull(SB)) {
    P = NullVektor;
    return -1;
  }
  Extended S, C;
  SinCos(Angle, S, C);
  Extended R = SA * SB / std::sqrt(SA * SA * S * S + SB * SB * C * C);
  P = TVektor{R * C, R * S, 0};
  return 0;
}

Integer TangEllipse(Extended SA, Extended SB, const TVektor& P, Extended& A, Extended& B,
                    Extended& C) {
  if (IsNull(SA) || IsNull(SB)) return -1;
  A = P.x / (SA * SA);
  B = P.y / (SB * SB);
  C = -1;
  return 0;
}

Integer KreisAnEllipse(Extended SA, Extended SB, TVektor P, TVektor Q, TVektor& M, Extended& R) {
  M = NullVektor;
  Extended A, B, C;
  if (TangEllipse(SA, SB, P, A, B, C) != 0) return -1;
  // The normal of the ellipse at P: through P along (A, B).
  Extended NA = B, NB = -A, NC = A * P.y - B * P.x;
  Extended A2, B2, C2, X, Y;
  Mittelsenkrechte(P, Q, A2, B2, C2);
  if (X_GerGer(NA, NB, NC, A2, B2, C2, X, Y) != 1) return -1;
  M = TVektor{X, Y, 0};
  R = Abstand(P, M);
  return 0;
}

bool InEllipse(const TVektor& P, const TVektor& M, const TVektor& A, const TVektor& B,
               Extended Eps) {
  TVektor D = SubVektor(P, M);
  if (AbsVektor(D) < Eps) return true;
  Extended S, T;
  if (!BaseCoordinates(D, A, B, S, T)) return false;
  Extended RM = (AbsVektor(A) + AbsVektor(B)) / 2;
  return std::hypot(S, T) * RM < RM + Eps;
}

Extended NearestEllipsePoint(Extended PX, Extended PY, Extended SA, Extended SB, Extended& QX,
                             Extended& QY) {
  if (IsNull(SA) || IsNull(SB)) {
    QX = QY = 0;
    return std::hypot(PX, PY);
  }
  if (IsNull(std::hypot(PX / SA, PY / SB) - 1)) {
    QX = PX;
    QY = PY;
    return 0;
  }
  if (IsNull(PY)) {
    if (IsNull(SA - SB)) {
      QX = PX >= 0 ? SA : -SA;
      QY = 0;
      return std::fabs(std::fabs(PX) - SA);
    }
    Extended M = SA * SA - SB * SB;
    Extended W = M / SA;
    if (PX > W) {
      QX = SA;
      QY = 0;
      return std::fabs(PX - SA);
    }
    if (PX < -W) {
      QX = -SA;
      QY = 0;
      return std::fabs(PX + SA);
    }
    Extended CT = SA * PX / M;
    Extended ST = std::sqrt(std::max<Extended>(0, 1 - CT * CT));
    QX = SA * CT;
    QY = SB * ST;
    return std::hypot(PX - QX, PY - QY);
  }
  // Stationary points of the distance: roots t = tan(theta/2).
  const Extended M = SA * SA - SB * SB, O = SA * PX, K = SB * PY;
  Extended T[4];
  Integer N = Equ4G(1, 2 * (M + O) / K, 0, -2 * (M - O) / K, -1, T[0], T[1], T[2], T[3]);
  GeoAssert(N > 0);
  Extended Best = 0;
  for (Integer i = 0; i < N; ++i) {
    Extended Den = 1 + T[i] * T[i];
    Extended X = SA * (1 - T[i] * T[i]) / Den, Y = SB * 2 * T[i] / Den;
    Extended D = std::hypot(PX - X, PY - Y);
    if (i == 0 || D < Best) {
      Best = D;
      QX = X;
      QY = Y;
    }
  }
  return Best;
}

Extended DistEllipse(TVektor P, TVektor M, TVektor A, TVektor B, TVektor& Q) {
  Extended Major, Minor, Phi;
  NormEllipse(A, B, Major, Minor, Phi);
  TVektor D = RotVektor(-Phi, SubVektor(P, M));
  bool NX = D.x < 0, NY = D.y < 0;
  Extended QX, QY;
  Extended Dist = NearestEllipsePoint(std::fabs(D.x), std::fabs(D.y), Major, Minor, QX, QY);
  if (NX) QX = -QX;
  if (NY) QY = -QY;
  Q = AddVektor(RotVektor(Phi, TVektor{QX, QY, 0}), M);
  return Dist;
}

TVektor LotpunktEllipse(const TVektor& P, const TVektor& M, const TVektor& A, const TVektor& B) {
  TVektor Q;
  DistEllipse(P, M, A, B, Q);
  return Q;
}

bool TangenteEllipse(TVektor P, TVektor M, TVektor A, TVektor B, TVektor& T1, TVektor& T2) {
  T1 = NullVektor;
  T2 = NullVektor;
  Extended Major, Minor, Phi;
  NormEllipse(A, B, Major, Minor, Phi);
  TVektor D = RotVektor(-Phi, SubVektor(P, M));
  D.x = Div(D.x, Major);
  D.y = Div(D.y, Minor);
  TVektor U1, U2;
  if (!TangenteKreis(D, NullVektor, 1, U1, U2)) return false;
  auto Back = [&](TVektor U) {
    U.x *= Major;
    U.y *= Minor;
    return AddVektor(RotVektor(Phi, U), M);
  };
  T1 = Back(U1);
  T2 = Back(U2);
  return true;
}

Integer X_EllGer(Extended SA, Extended SB, Extended A, Extended B, Extended C, Extended& X1,
                 Extended& Y1, Extended& X2, Extended& Y2) {
  X1 = Y1 = X2 = Y2 = 0;
  if (IsNull(SA)) return -1;
  Integer N = X_KrsGer(0, 0, SA, A, B * SB / SA, C, X1, Y1, X2, Y2);
  Y1 = Y1 * SB / SA;
  Y2 = Y2 * SB / SA;
  return N;
}

Integer X_EllKrs(Extended SA, Extended SB, Extended MX, Extended MY, Extended R, Extended& X1,
                 Extended& Y1, Extended& X2, Extended& Y2, Extended& X3, Extended& Y3,
                 Extended& X4, Extended& Y4) {
  X1 = Y1 = X2 = Y2 = X3 = Y3 = X4 = Y4 = 0;
  if (IsEqual(SA, SB)) return X_KrsKrs(0, 0, SA, MX, MY, R, X1, Y1, X2, Y2);
  Extended* OX[4] = {&X1, &X2, &X3, &X4};
  Extended* OY[4] = {&Y1, &Y2, &Y3, &Y4};
  Integer N = 0;
  const Extended K = Div(SB * SB, SA * SA);
  if (IsNull(MY)) {
    Extended R1, R2;
    Integer NR = Equ2G(1 - K, -2 * MX, MX * MX + SB * SB - R * R, R1, R2);
    for (Integer i = 0; i < NR; ++i) {
      Extended X = i == 0 ? R1 : R2;
      Extended V = 1 - (X / SA) * (X / SA);
      if (IsNull(V)) {
        *OX[N] = X;
        *OY[N] = 0;
        ++N;
      } else if (V > 0) {
        Extended Y = SB * std::sqrt(V);
        *OX[N] = X;
        *OY[N] = Y;
        ++N;
        *OX[N] = X;
        *OY[N] = -Y;
        ++N;
      }
    }
    return N;
  }
  // The circle minus the ellipse gives y as a quadratic in x.
  const Extended V = (1 - K) / (2 * MY), A = -MX / MY;
  const Extended O = (MX * MX + MY * MY + SB * SB - R * R) / (2 * MY);
  Extended X[4];
  N = Equ4G(V * V, 2 * V * A, A * A + 2 * V * O + K, 2 * A * O, O * O - SB * SB, X[0], X[1], X[2],
            X[3]);
  for (Integer i = 0; i < N; ++i) {
    *OX[i] = X[i];
    *OY[i] = V * X[i] * X[i] + A * X[i] + O;
  }
  return std::max<Integer>(N, 0);
}

Integer Schnitt_ES_Prim(TVektor M, TVektor A, TVektor B, TVektor L1, TVektor L2, TVektor& S1,
                        TVektor& S2) {
  S1 = NullVektor;
  S2 = NullVektor;
  Extended Major, Minor, Phi;
  NormEllipse(A, B, Major, Minor, Phi);
  TVektor N1 = RotVektor(-Phi, SubVektor(L1, M)), N2 = RotVektor(-Phi, SubVektor(L2, M));
  Extended LA, LB, LC, X1, Y1, X2, Y2;
  Vektor2Ger(N1, N2, LA, LB, LC);
  Integer N = X_EllGer(Major, Minor, LA, LB, LC, X1, Y1, X2, Y2);
  if (N >= 1) S1 = AddVektor(RotVektor(Phi, TVektor{X1, Y1, 0}), M);
  if (N >= 2) S2 = AddVektor(RotVektor(Phi, TVektor{X2, Y2, 0}), M);
  return N;
}

Integer Schnitt_EB_Prim(TVektor M, TVektor A, TVektor B, TVektor C, Extended R,
                        std::array<TVektor, 4>& S) {
  S.fill(NullVektor);
  Extended Major, Minor, Phi;
  NormEllipse(A, B, Major, Minor, Phi);
  TVektor CN = RotVektor(-Phi, SubVektor(C, M));
  Extended X[4], Y[4];
  Integer N = X_EllKrs(Major, Minor, CN.x, CN.y, R, X[0], Y[0], X[1], Y[1], X[2], Y[2], X[3], Y[3]);
  for (Integer i = 0; i < N && i < 4; ++i)
    S[static_cast<std::size_t>(i)] = AddVektor(RotVektor(Phi, TVektor{X[i], Y[i], 0}), M);
  return N;
}

bool Make2TangentArcs(TVektor P1, TVektor P2, Extended Phi1, Extended Phi2, TVektor& Q,
                      TVektor& M1, TVektor& M2, Extended& R1, Extended& R2, Extended& Alpha1,
                      Extended& Alpha2) {
  Extended A1, B1, C1, A2, B2, C2;
  TVektor S, N;
  Vektor2Ger(P1, AddPolar(P1, 1, Phi1), A1, B1, C1);
  Vektor2Ger(P2, AddPolar(P2, 1, Phi2), A2, B2, C2);
  if (X_GerGer(A1, B1, C1, A2, B2, C2, S.x, S.y) <= 0) return false;
  Vektor2Ger(P1, AddPolar(P1, 1, Phi1 + Pi05), A1, B1, C1);
  Vektor2Ger(P2, AddPolar(P2, 1, Phi2 - Pi05), A2, B2, C2);
  if (X_GerGer(A1, B1, C1, A2, B2, C2, N.x, N.y) <= 0) return false;
  S.z = N.z = P1.z;

  const Extended E = Abstand(N, P1), G = Abstand(N, P2);
  const Extended L = Abstand(P1, S), O = Abstand(P2, S);
  // The total turn; its size alone shapes the arcs, so that a clockwise turn
  // gives the mirror image of the counter-clockwise one.
  const Extended U = GetDeltaArc(P1, P2, N);
  const Extended AU = std::fabs(U);
  const Extended C = std::cos(AU);
  const Extended W = Div(std::cos(AU), std::sin(AU));

  const Extended CS = G * C - E, DS = E * C - G, BS = E * E - 2 * E * G * C + G * G;
  const Extended F = 2 * (O * W * (1 - C) + CS);
  const Extended V = 2 * O * (L * (1 - C) + W * DS) + BS - 2 * L * W * CS;
  const Extended EE = (2 * O * DS - W * BS) * L;
  Extended X1, X2;
  Integer NR = Equ2G(F, V, EE, X1, X2);
  if (NR <= 0) return false;
  R1 = NR == 1 ? X1 : (E < G ? X2 : X1);
  R2 = Div((R1 * W + L) * O, R1 - L * W);

  M2 = ScaleVektorTo(N, P2, R2);
  M1 = ScaleVektorTo(N, P1, R1);
  Alpha1 = GetDeltaArc(P1, S, M1);
  Alpha2 = U - Alpha1;
  Q = DrehVektor(Alpha1, P1, M1);
  return true;
}

namespace {

Integer SignOf(Extended X) { return X > 0 ? 1 : (X < 0 ? -1 : 0); }

}  // namespace

Integer FastEllipse(Extended SA, Extended SB, Extended Eps, TVektor P1, TVektor P2, TVektor& X,
                    TVektor& M1, TVektor& M2, Extended& R1, Extended& R2) {
  Integer SX1 = SignOf(P1.x), SX2 = SignOf(P2.x), SY1 = SignOf(P1.y), SY2 = SignOf(P2.y);
  if (SX1 == 0) SX1 = SX2;
  if (SX2 == 0) SX2 = SX1;
  if (SY1 == 0) SY1 = SY2;
  if (SY2 == 0) SY2 = SY1;
  if (SX1 != SX2 || SY1 != SY2) throw Exception("ellipse points not in same quadrants");
  const Extended FX = SX1 < 0 ? -1 : 1, FY = SY1 < 0 ? -1 : 1;
  auto Mirror = [&](TVektor& V) {
    V.x *= FX;
    V.y *= FY;
  };
  Mirror(P1);
  Mirror(P2);

  Integer Code = 0;
  {
    Extended A1, B1, C1, A2, B2, C2;
    if (TangEllipse(SA, SB, P1, A1, B1, C1) != 0 || TangEllipse(SA, SB, P2, A2, B2, C2) != 0 ||
        X_GerGer(A1, B1, C1, A2, B2, C2, X.x, X.y) != 1)
      Code = -1;
  }
  Extended LastGap = std::numeric_limits<Extended>::max();
  while (Code == 0) {
    // The point of the ellipse on the ray from the centre through X.
    Extended A, B, C, X1, Y1, X2, Y2;
    Vektor2Ger(NullVektor, X, A, B, C);
    if (X_EllGer(SA, SB, A, B, C, X1, Y1, X2, Y2) < 2) {
      Code = -2;
      break;
    }
    TVektor E;
    if (SignOf(X1) == SignOf(X.x) && SignOf(Y1) == SignOf(X.y))
      E = TVektor{X1, Y1, 0};
    else if (SignOf(X2) == SignOf(X.x) && SignOf(Y2) == SignOf(X.y))
      E = TVektor{X2, Y2, 0};
    else {
      Code = -3;
      break;
    }
    if (KreisAnEllipse(SA, SB, P1, E, M1, R1) != 0) {
      Code = -5;
      break;
    }
    if (KreisAnEllipse(SA, SB, P2, E, M2, R2) != 0) {
      Code = -6;
      break;
    }
    // Both circles pass through E; their second crossing is the next guess,
    // and the gap between the crossings closes as the arcs come to touch.
    TVektor S1, S2;
    Integer N = Schnitt_BB_Prim(M1, M2, R1, R2, S1, S2);
    Extended Gap = 0;
    if (N < 2) {
      X = N == 1 ? S1 : E;
    } else {
      Gap = Abstand(S1, S2);
      X = Abstand(S1, E) < Abstand(S2, E) ? S2 : S1;
    }
    GeoAssert(Gap < LastGap);
    LastGap = Gap;
    if (N < 2 || Gap < Eps) break;
  }
  Mirror(X);
  Mirror(M1);
  Mirror(M2);
  return Code;
}

Extended MaxAbstandToEllipse(Extended SA, Extended SB, Extended MX, Extended MY, Extended PX,
                             Extended PY, Extended X1, Extended X2, Extended R) {
  GeoAssert(SA > 0);
  GeoAssert(SB > 0);
  GeoAssert(SB < SA);
  GeoAssert(X1 >= 0 && X1 <= SA);
  GeoAssert(X2 >= 0 && X2 <= SA);
  GeoAssert(X1 != X2);
  Sort(X1, X2);
  GeoAssert(X1 <= PX && PX <= X2);
  GeoAssert(0 <= PY && PY <= SB);
  Extended QX, QY;
  Extended Result = NearestEllipsePoint(PX, PY, SA, SB, QX, QY);
  const Extended M = SA * SA - SB * SB;
  Extended T[4];
  Integer N = Equ4G(SB * MY, 2 * (M + SA * MX), 0, -2 * (M - SA * MX), -SB * MY, T[0], T[1], T[2],
                    T[3]);
  for (Integer i = 0; i < N; ++i) {
    Extended X, Y;
    if (std::fabs(T[i]) < kNull) {
      X = SA;
      Y = 0;
    } else {
      Extended Den = 1 + T[i] * T[i];
      X = SA * (1 - T[i] * T[i]) / Den;
      Y = SB * 2 * T[i] / Den;
    }
    if (Y >= 0 && X1 < X && X < X2)
      Result = MaxFloat(Result, std::fabs(std::hypot(X - MX, Y - MY) - R));
  }
  return Result;
}

// =========================================================== view projection

TVektor Projection(const TVektor& V) { return TVektor{V.x + V.z / 2, V.y - V.z / 2, 0}; }

void TProjector::Changed() {
  if (OnChange) OnChange(this);
}

TVektor TProjector::Projection(const TVektor& V) const {
  return TVektor{-V.x * F1 + V.y * F3, -(V.x * F3 + V.y * F1) * F2 + V.z * F4, 0};
}

// ============================================================== vektor array

namespace {

void CheckIndex(Integer I, std::size_t Count) {
  if (I < 0 || static_cast<std::size_t>(I) >= Count)
    throw ERangeError("List index out of bounds (" + std::to_string(I) + ")");
}

}  // namespace

TVektorArray::TVektorArray() : FItems(1) {}

TVektorArray::TVektorArray(std::span<const TVektor> Points)
    : FItems(Points.begin(), Points.end()) {}

std::unique_ptr<TVektorArray> TVektorArray::CreateFrom(std::span<const TVektor> Points) {
  return std::make_unique<TVektorArray>(Points);
}

void TVektorArray::Assign(const TPersistent* Source) {
  if (auto* Src = dynamic_cast<const TVektorArray*>(Source)) {
    FItems = Src->FItems;
    return;
  }
  TPersistent::Assign(Source);
}

void TVektorArray::SetCount(Integer N) {
  if (N < 0) throw ERangeError("Invalid point count (" + std::to_string(N) + ")");
  FItems.resize(static_cast<std::size_t>(N));
}

TVektor TVektorArray::GetPunkt(Integer I) const { return Punkt(I); }

void TVektorArray::SetPunkt(Integer I, const TVektor& V) { Punkt(I) = V; }

TVektor& TVektorArray::Punkt(Integer I) {
  CheckIndex(I, FItems.size());
  return FItems[static_cast<std::size_t>(I)];
}

const TVektor& TVektorArray::Punkt(Integer I) const {
  CheckIndex(I, FItems.size());
  return FItems[static_cast<std::size_t>(I)];
}

TVektor TVektorArray::GetPStart() const { return Punkt(0); }
TVektor TVektorArray::GetPEnd() const { return Punkt(Count() - 1); }

void WriteVektor(TStream& S, const TVektor& V) {
  S.WriteExtended(V.x);
  S.WriteExtended(V.y);
  S.WriteExtended(V.z);
}

TVektor ReadVektor(TStream& S) {
  TVektor V;
  V.x = S.ReadExtended();
  V.y = S.ReadExtended();
  V.z = S.ReadExtended();
  return V;
}

void TVektorArray::SaveToStream(TStream& S) const {
  S.WriteInteger(Count());
  for (const TVektor& V : FItems) WriteVektor(S, V);
}

void TVektorArray::LoadFromStream(TStream& S) {
  Integer N = S.ReadInteger();
  if (N < 0 || static_cast<Int64>(N) * 30 > S.Remaining())
    throw EReadError("TVektorArray: invalid point count " + std::to_string(N));
  std::vector<TVektor> Items(static_cast<std::size_t>(N));
  for (TVektor& V : Items) V = ReadVektor(S);
  FItems = std::move(Items);
}

void RegisterGeobaseClasses() {
  RegisterClass("TVektorArray", [] { return std::make_unique<TVektorArray>(); });
}

}  // namespace kl
