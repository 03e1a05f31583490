// Points, vectors and the flat library of plane geometry: scalar helpers,
// angles, faces and directions, lines, circles, intersections, tangents,
// fillets, ellipses, the growable vektor array and the oblique view.
//
// All arithmetic is in Extended. Quotients that the formulas do not guard
// raise EMathError on a zero divisor instead of producing inf or NaN.
// Routines with "var" outputs take their input vektors by value, so an
// output may be the same variable as an input.
#pragma once
#include <array>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>
#include "platform/Classes.h"
#include "platform/Types.h"

namespace kl {

class TStream;

// Point and direction vector; 30 bytes in streams (x, y, z as 10-byte reals).
struct TVektor {
  Extended x = 0, y = 0, z = 0;
};

struct TPolar {
  Extended r = 0, phi = 0, rho = 0;
};

struct TCylind {
  Extended r = 0, phi = 0, z = 0;
};

// Two corners; normalised when the first is the component-wise minimum.
struct TFRect {
  TVektor Min, Max;
};

// ---------------------------------------------------------------- constants

constexpr Extended Pi = 3.141592653589793238462643383279502884L;
constexpr Extended Null = 0;
constexpr Extended Eins = 1;
constexpr Extended Pi2 = 2 * Pi;
constexpr Extended Pi15 = 1.5L * Pi;
constexpr Extended Pi05 = Pi / 2;
constexpr Extended GradPi = Pi / 180;
constexpr Extended PiGrad = 180 / Pi;

inline constexpr TVektor NullVektor{0, 0, 0};

// Direction codes: the in-plane directions 0, 90, 180 and 270 degrees.
constexpr Integer dtRechts = 1;
constexpr Integer dtOben = 2;
constexpr Integer dtLinks = 3;
constexpr Integer dtUnten = 4;

// ------------------------------------------------------------ scalar helpers

bool IsNull(Extended X);
bool IsEqual(Extended A, Extended B);
bool EqualF(Extended A, Extended B, Extended Eps);
bool RelSmall(Extended X, Extended Ref);
Integer Sign(Extended X);
Integer SignEps(Extended X, Extended Eps);
Extended SignIt(Extended A, Extended B);
// N-th root with the sign of X; N = 0 fails an assertion.
Extended Root(Extended N, Extended X);
Extended Root3(Extended X);
Extended MinFloat(Extended A, Extended B);
Extended MaxFloat(Extended A, Extended B);
void SwapFloat(Extended& A, Extended& B);
void SwapInt(Integer& A, Integer& B);
void SwapDouble(Double& A, Double& B);
void SwapBool(bool& A, bool& B);
void SortInt(Integer& A, Integer& B);
bool Sort(Extended& A, Extended& B);
void Sort3(Extended& A, Extended& B, Extended& C);
void Sort4(Extended& A, Extended& B, Extended& C, Extended& D);
void SortFloat(std::span<Extended> A);
// Step times Value/Step rounded halves to even; Step 0 returns Value.
Extended RoundTo(Extended Value, Extended Step);
Extended RoundUp(Extended Value, Integer Digits);
Extended RoundDown(Extended Value, Integer Digits);
Extended Tan(Extended Angle);
// Exact 0, 1, -1 at the quadrant angles.
void SinCos(Extended Angle, Extended& S, Extended& C);

// --------------------------------------------------------------- diagnostics

// The [System] DebugMode setting; the settings unit installs the reader.
// Without one the mode is 0.
extern std::function<Integer()> DebugModeHook;
// Shows a debug message; the GUI installs a message box. Without one nothing
// is shown.
extern std::function<void(const std::string& Text)> DebugMessageHook;
// Shows "Debug: N" when N equals the debug mode.
void Debug(Integer N);

// -------------------------------------------------------------------- angles

Extended ATan(Extended Y, Extended X);
Extended Polar(Extended X, Extended Y);
Extended GetAngle(const TVektor& P1, const TVektor& P2);
Extended VektorWinkel(const TVektor& V);
Extended WinkelVektor(const TVektor& A, const TVektor& B);
Extended GetProperPhi(Extended Angle);
Extended GetPositivPhi(Extended Angle);
Extended ComplementAngle(Extended Angle);
Extended GetArc(const TVektor& Start, const TVektor& End, const TVektor& Centre, bool Clockwise);
Extended GetDeltaArc(const TVektor& Start, const TVektor& End, const TVektor& Centre);
Integer GetDirection(Extended Angle);

// --------------------------------------------------- building and converting

TVektor Vektor(Extended X, Extended Y, Extended Z = 0);
TVektor Polar2Kart(Extended R, Extended Phi);
void Kart2Polar(const TVektor& V, Extended& R, Extended& Phi);
TPolar Kart2Polar3D(const TVektor& V);
TVektor Polar2Kart3D(const TPolar& P);
TVektor GetAxisVektor(Integer Axis, Extended Value);
void GetAxisVektorCom(Integer Axis, Extended Value, Extended& X, Extended& Y, Extended& Z);
TVektor PermutatePlus(const TVektor& V);
TVektor PermutateMinus(const TVektor& V);
std::array<TVektor, 4> CalcRTasche(const TVektor& Centre, Extended HalfDX, Extended HalfDY,
                                   Extended Angle);
void CalcRTascheCom(TVektor Centre, Extended HalfDX, Extended HalfDY, Extended Angle, TVektor& P1,
                    TVektor& P2, TVektor& P3, TVektor& P4);
TVektor RoundVektorTo(const TVektor& V, Extended Step);

// ---------------------------------------------------------------- arithmetic

TVektor AddVektor(const TVektor& A, const TVektor& B);
TVektor SubVektor(const TVektor& A, const TVektor& B);
TVektor AddVektorXY(const TVektor& A, const TVektor& B);
TVektor SubVektorXY(const TVektor& A, const TVektor& B);
TVektor AddPolar(const TVektor& V, Extended R, Extended Phi);
TVektor SubPolar(const TVektor& V, Extended R, Extended Phi);
TVektor MultVektor(Extended F, const TVektor& V);
TVektor MultVektorXY(Extended F, const TVektor& V);
TVektor RotVektor(Extended Angle, const TVektor& V);
TVektor DrehVektor(Extended Angle, const TVektor& P, const TVektor& M);
TVektor RotVektorTilt(const TVektor& V, Extended Phi, Extended Tilt);
// Quarter-space rotation about axis 1, 2 or 3 (negative: by -Angle); other
// axis codes return V unchanged.
TVektor DrehVektor3D(Integer Axis, Extended Angle, const TVektor& V);
TVektor MatrixVektorProdukt(const TVektor& C1, const TVektor& C2, const TVektor& C3,
                            const TVektor& V);
TVektor VektorProdukt(const TVektor& A, const TVektor& B);
Extended SkalarProdukt(const TVektor& A, const TVektor& B);
Extended SkalarProdukt3D(const TVektor& A, const TVektor& B);
TVektor VektorNormalize(const TVektor& V);
TVektor ParallelProjektion(const TVektor& Dir, const TVektor& P);
TVektor ScaleVektorTo(const TVektor& A, const TVektor& B, Extended Len);
TVektor MovePointOnLine(const TVektor& P, const TVektor& Q, Extended T);
TVektor MidPoint(const TVektor& A, const TVektor& B);
TVektor Verschiebe(const TVektor& Corner, const TVektor& N1, const TVektor& N2, const TVektor& P,
                   Extended Dist);
TVektor MinPoint(const TVektor& A, const TVektor& B);
TVektor MaxPoint(const TVektor& A, const TVektor& B);
void SortVektor(TVektor& A, TVektor& B);
void SwapVektor(TVektor& A, TVektor& B);
TVektor NearestPoint(const TVektor& A, const TVektor& B, const TVektor& Ref);
// An empty array fails an assertion.
TVektor NearestPointArr(const TVektor& Ref, std::span<const TVektor> Points);

// ---------------------------------------------------- lengths and distances

Extended AbsVektor(const TVektor& V);
Extended AbsVektor3D(const TVektor& V);
Extended Abstand(const TVektor& A, const TVektor& B);
Extended Abstand3(const TVektor& A, const TVektor& B);
Extended AbstandGerade(const TVektor& P, Extended A, Extended B, Extended C);
Extended AbstandKreis(const TVektor& P, const TVektor& M, Extended R);
Extended DistLine(const TVektor& P, const TVektor& A, const TVektor& B);
Extended DistArc(const TVektor& P, const TVektor& Centre, const TVektor& Start, Extended Sweep);

// -------------------------------------------------- comparisons, containment

bool InRange(Extended X, Extended A, Extended B, Extended Eps);
bool InRect(const TVektor& P, const TVektor& A, const TVektor& B, Extended Eps);
Integer CCW(const TVektor& P0, const TVektor& P1, const TVektor& P2);

// ---------------------------------------------------------------- rectangles

TFRect MakeFRect(const TVektor& A, const TVektor& B);
void NormalizeFRect(TFRect& R);
void ScaleFRect(TFRect& R, Extended F);
void FrameFRect(TFRect& R, Extended Margin);
// True when both the X ranges and the Y ranges overlap (bounds inclusive).
bool IntersectFRect(const TFRect& A, const TFRect& B);
void NormalizeRect(TRect& R);

// ----------------------------------------------------- faces and directions

// Tool direction of faces 0..5; any other code returns Default (the value
// the caller's record held).
TVektor VektorFromFace(Integer Face, const TVektor& Default = NullVektor);
TVektor VektorFromDirection(Integer Dir, const TVektor& Default = NullVektor);
Integer FaceFromDirection(Integer Dir);
Integer GradFromFace(Integer Face);
Integer GradFromDirection(Integer Dir);
// Outward normal of sides 0..5; other sides raise ERangeError.
TVektor GetSideVektor(Integer Side);
TPolar GetSidePolar(Integer Side);
void GetConjugates(Integer Face, TVektor& U, TVektor& V);
Integer GetTurnAxis(Integer Face);
TVektor TurnVektor(Integer Code, const TVektor& V);
TVektor GetMirDir(Integer Code, const TVektor& V);
TVektor SideAddDepth(Integer Face, const TVektor& P, Extended D);
Extended SideGetDepth(Integer Face, const TVektor& P, const TVektor& Q);
TVektor SetVektorSide(Integer Face, const TVektor& A, const TVektor& B);
bool EqualP(Integer Face, const TVektor& P1, const TVektor& P2, Extended Eps);
TVektor SideRotVektor(Integer Side, Extended A1, Extended A2, const TVektor& V);
void SplitDirection(Integer Side, const TVektor& V, Extended& A1, Extended& A2);
TVektor GradToVektor(Extended A);
Extended VektorToGrad(const TVektor& V);
Extended Range360Grad(Extended A);

// --------------------------------------------------------------------- lines

// True when the two points coincide (A, B, C then unnormalised).
bool Pts2Ger(Extended X1, Extended Y1, Extended X2, Extended Y2, Extended& A, Extended& B,
             Extended& C);
bool Vektor2Ger(TVektor P1, TVektor P2, Extended& A, Extended& B, Extended& C);
void Mittelsenkrechte(TVektor P1, TVektor P2, Extended& A, Extended& B, Extended& C);
void Parallele(TVektor& P1, TVektor& P2, Extended D);
TVektor LotpunktGerade(const TVektor& P, Extended A, Extended B, Extended C);
TVektor LotpunktKreis(const TVektor& P, const TVektor& M, Extended R);
bool InALine(const TVektor& P, const TVektor& A, const TVektor& B, Extended Eps);
bool InAnArc(const TVektor& P, TVektor Start, TVektor End, const TVektor& Centre, Extended Eps,
             bool Clockwise);
// Closed polygon (last point joins the first); points within Eps of an edge
// count as inside.
bool InPolygon(const TVektor& P, std::span<const TVektor> Points, Extended Eps);

// --------------------------------------------------------------- polynomials

Integer Equ1G(Extended A, Extended B, Extended& X);
Integer Equ2G(Extended A, Extended B, Extended C, Extended& X1, Extended& X2);
Integer Equ3G(Extended A, Extended B, Extended C, Extended D, Extended& X1, Extended& X2,
              Extended& X3);
Integer Equ4G(Extended A, Extended B, Extended C, Extended D, Extended E, Extended& X1,
              Extended& X2, Extended& X3, Extended& X4);
Integer EquBi(Extended A, Extended B, Extended C, Extended& X1, Extended& X2, Extended& X3,
              Extended& X4);

// -------------------------------------------------------- raw intersections

Integer X_GerGer(Extended A1, Extended B1, Extended C1, Extended A2, Extended B2, Extended C2,
                 Extended& X, Extended& Y);
Integer X_KrsGer(Extended MX, Extended MY, Extended R, Extended A, Extended B, Extended C,
                 Extended& X1, Extended& Y1, Extended& X2, Extended& Y2);
Integer X_KrsKrs(Extended M1X, Extended M1Y, Extended R1, Extended M2X, Extended M2Y, Extended R2,
                 Extended& X1, Extended& Y1, Extended& X2, Extended& Y2);
Integer Schnitt_SS_Prim(TVektor A1, TVektor A2, TVektor B1, TVektor B2, TVektor& S);
Integer Schnitt_SB_Prim(TVektor A1, TVektor A2, TVektor M, Extended R, TVektor& S1, TVektor& S2);
Integer Schnitt_BB_Prim(TVektor M1, TVektor M2, Extended R1, Extended R2, TVektor& S1,
                        TVektor& S2);

// ------------------------------------------- intersections of bounded elements

Integer Schnitt_SS(TVektor A1, TVektor A2, TVektor B1, TVektor B2, Extended Eps, TVektor& S,
                   Integer& N);
Integer Schnitt_SB(TVektor L1, TVektor L2, TVektor AStart, TVektor AEnd, TVektor ACentre,
                   Extended R, Extended Sweep, Extended Eps, TVektor& S1, TVektor& S2,
                   Integer& N);
Integer Schnitt_BS(TVektor AStart, TVektor AEnd, TVektor ACentre, TVektor L1, TVektor L2,
                   Extended R, Extended Sweep, Extended Eps, TVektor& S1, TVektor& S2,
                   Integer& N);
Integer Schnitt_BB(TVektor Start1, TVektor End1, TVektor Start2, TVektor End2, TVektor M1,
                   TVektor M2, Extended R1, Extended R2, Extended Sweep1, Extended Sweep2,
                   Extended Eps, TVektor& S1, TVektor& S2, Integer& N);

// ------------------------------------------------------------------ tangents

bool TangenteKreis(TVektor P, TVektor M, Extended R, TVektor& T1, TVektor& T2);
// T1 and T2 enter as hints and leave as the touching points.
bool Tangente2Kreise(TVektor M1, TVektor M2, Extended R1, Extended R2, TVektor& T1, TVektor& T2);

// ----------------------------------------------------------- circles and arcs

Integer KreisMittelpunkt(TVektor P1, TVektor P2, Extended R, TVektor& M1, TVektor& M2);
bool BogenMittelpunkt(TVektor P1, TVektor P2, Extended Sweep, TVektor& M, Extended& R);
bool BogenDreiPunkte(TVektor P1, TVektor P2, TVektor P3, TVektor& M, Extended& R,
                     Extended& Sweep);
bool BogenTang2Punkte(Extended Tangent, TVektor P1, TVektor P2, TVektor& M, Extended& R,
                      Extended& Sweep);

// ------------------------------------------------------------------- fillets

bool Runden2Ger(TVektor P1, TVektor P2, TVektor P3, TVektor P4, Extended R, TVektor& M,
                TVektor& T1, TVektor& T2, bool& CW);
bool RundenGerKrs(TVektor P1, TVektor P2, TVektor P3, TVektor PC, TVektor MC, bool CircleCW,
                  Extended R, TVektor& M, TVektor& T1, TVektor& T2, bool& CW);
bool Runden2Krs(TVektor P1, TVektor P2, TVektor P3, TVektor P4, TVektor M1, TVektor M2, bool CW1,
                bool CW2, Extended R, TVektor& M, TVektor& T1, TVektor& T2, bool& CW);

// --------------------------------------------------------------- coordinates

bool BaseCoordinates(const TVektor& V, const TVektor& A, const TVektor& B, Extended& S,
                     Extended& T);

// ---------------------------------------------------------------- ellipses

void NormEllipse(const TVektor& A, const TVektor& B, Extended& Major, Extended& Minor,
                 Extended& Phi);
Integer EllWinkelPunkt(Extended SA, Extended SB, Extended Angle, TVektor& P);
Integer TangEllipse(Extended SA, Extended SB, const TVektor& P, Extended& A, Extended& B,
                    Extended& C);
Integer KreisAnEllipse(Extended SA, Extended SB, TVektor P, TVektor Q, TVektor& M, Extended& R);
bool InEllipse(const TVektor& P, const TVektor& M, const TVektor& A, const TVektor& B,
               Extended Eps);
Extended DistEllipse(TVektor P, TVektor M, TVektor A, TVektor B, TVektor& Q);
TVektor LotpunktEllipse(const TVektor& P, const TVektor& M, const TVektor& A, const TVektor& B);
bool TangenteEllipse(TVektor P, TVektor M, TVektor A, TVektor B, TVektor& T1, TVektor& T2);
// Distance from (PX, PY) in the first quadrant to the normal-form ellipse
// and the nearest point.
Extended NearestEllipsePoint(Extended PX, Extended PY, Extended SA, Extended SB, Extended& QX,
                             Extended& QY);
Integer X_EllGer(Extended SA, Extended SB, Extended A, Extended B, Extended C, Extended& X1,
                 Extended& Y1, Extended& X2, Extended& Y2);
Integer X_EllKrs(Extended SA, Extended SB, Extended MX, Extended MY, Extended R, Extended& X1,
                 Extended& Y1, Extended& X2, Extended& Y2, Extended& X3, Extended& Y3,
                 Extended& X4, Extended& Y4);
Integer Schnitt_ES_Prim(TVektor M, TVektor A, TVektor B, TVektor L1, TVektor L2, TVektor& S1,
                        TVektor& S2);
Integer Schnitt_EB_Prim(TVektor M, TVektor A, TVektor B, TVektor C, Extended R,
                        std::array<TVektor, 4>& S);
bool Make2TangentArcs(TVektor P1, TVektor P2, Extended Phi1, Extended Phi2, TVektor& Q,
                      TVektor& M1, TVektor& M2, Extended& R1, Extended& R2, Extended& Alpha1,
                      Extended& Alpha2);
Integer FastEllipse(Extended SA, Extended SB, Extended Eps, TVektor P1, TVektor P2, TVektor& X,
                    TVektor& M1, TVektor& M2, Extended& R1, Extended& R2);
Extended MaxAbstandToEllipse(Extended SA, Extended SB, Extended MX, Extended MY, Extended PX,
                             Extended PY, Extended X1, Extended X2, Extended R);

// ----------------------------------------------------------- view projection

// Oblique view of a 3D point: (x + z/2, y - z/2, 0).
TVektor Projection(const TVektor& V);

class TProjector {
public:
  virtual ~TProjector() { NotifyObjectDestroyed(this); }
  Extended F1 = 0, F2 = 0, F3 = 0, F4 = 0;
  std::function<void(TProjector* Sender)> OnChange;
  virtual void Changed();
  TVektor Projection(const TVektor& V) const;
};

// ------------------------------------------------------------- vektor array

// Fixed-size array of vektors; stored as an int32 count and the points as
// 30-byte vektors. Indices are checked (ERangeError).
class TVektorArray : public TPersistent {
public:
  TVektorArray();  // one element
  explicit TVektorArray(std::span<const TVektor> Points);
  static std::unique_ptr<TVektorArray> CreateFrom(std::span<const TVektor> Points);

  std::string ClassName() const override { return "TVektorArray"; }
  void Assign(const TPersistent* Source) override;

  Integer Count() const { return static_cast<Integer>(FItems.size()); }
  void SetCount(Integer N);
  TVektor GetPunkt(Integer I) const;
  void SetPunkt(Integer I, const TVektor& V);
  TVektor& Punkt(Integer I);
  const TVektor& Punkt(Integer I) const;
  TVektor GetPStart() const;
  TVektor GetPEnd() const;
  std::span<const TVektor> Points() const { return FItems; }

  void SaveToStream(TStream& S) const;
  void LoadFromStream(TStream& S);

private:
  std::vector<TVektor> FItems;
};

// A vektor in its stream form (x, y, z as 10-byte reals).
void WriteVektor(TStream& S, const TVektor& V);
TVektor ReadVektor(TStream& S);

// Registers the streamable classes of this unit (start-up).
void RegisterGeobaseClasses();

}  // namespace kl
