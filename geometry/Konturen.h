// Contour elements (point, line, polyline, arc, circle) and the contour, an
// owning chain of elements with its geometric summary: chaining, area and
// orientation, point queries, drawing, clipping to a window and streaming.
#pragma once
#include <array>
#include <memory>
#include <span>
#include <string>
#include "geometry/Geobase.h"
#include "geometry/Reflists.h"
#include "platform/Canvas.h"
#include "platform/Types.h"

namespace kl {

class TRealWorld;
class TStream;
class TKontur;

// ------------------------------------------------------------------ matrix

// 4x4 single-precision matrix, rows first. A point is the row vector
// (x, y, z, 1) multiplied from the left, so the translation sits in row 3.
using TMatrix = std::array<std::array<Single, 4>, 4>;

TMatrix IdentityMatrix();
// A * B (apply A first, then B, for row vectors).
TMatrix MatrixMultiply(const TMatrix& A, const TMatrix& B);
// (P.x, P.y, P.z, 1) * M in single precision; the first three components.
TVektor VectorTransform(const TVektor& P, const TMatrix& M);

// ------------------------------------------------------------------ elements

// One piece of an outline or tool path. Coordinates are TVektor, angles are
// radians; geometry that depends on the machining face is computed in the
// plane of the face Side.
class TElement : public TRefNode {
public:
  TElement();
  ~TElement() override;

  std::string ClassName() const override { return "TElement"; }
  std::unique_ptr<TRefNode> Create() const override;
  void Load(TStream& Stream) override;
  void Store(TStream& Stream) const override;
  void Reverse() override;

  static std::unique_ptr<TElement> Init(TColor Color, Byte PenStyle);

  // --- attributes ---
  TColor SavedColor = clNone;
  TColor Color = clNone;        // clNone: draw with the current pen colour
  Byte SavedPenStyle = 0;
  Byte PenStyle = 0;            // 0 = solid
  TMatrix Matrix = IdentityMatrix();  // applied when an arc is drawn
  Integer Side = 0;             // machining face 0..5
  Integer Tag = 0;              // free link (clipping: minus the edge number)
  Integer Feed = 0;             // negative: rapid move
  Extended Width = 0;           // pen width in world units
  Extended RotationC = 0;
  Integer Korrektur = 0;        // <0 keep, 0 off, 1 left, 2 right

  const TVektor& P0() const { return FP0; }
  const TVektor& P1() const { return FP1; }
  const TVektor& OrgP0() const { return FOrgP0; }
  const TVektor& OrgP1() const { return FOrgP1; }
  Extended Laenge() const { return FLaenge; }
  Extended Laenge3() const { return GetLaenge(); }
  // The owning contour's tolerance, 1e-8 outside a contour.
  Extended Eps() const;
  TElement* Next() const;
  TElement* Prev() const;
  TKontur* Kontur() const;
  void SetMatrix(const TMatrix& M) { Matrix = M; }

  // --- element operations ---
  virtual void SaveOrg();
  virtual Extended GetLaenge() const;
  virtual void SetP0(const TVektor& P);
  virtual void SetP1(const TVektor& P);
  // Up to two intersections with Other; NCarrier counts those of the carrier
  // geometry, NOn those on both elements (-2: carriers do not meet). Flag
  // exchanges the roles of the two elements.
  virtual void SchnittPrim(TElement* Other, TVektor& S1, TVektor& S2, bool Flag, Integer& NOn,
                           Integer& NCarrier);
  virtual void SetDrawParams(TRealWorld& World);
  virtual void RestoreDrawParams(TRealWorld& World);
  virtual void Draw(TRealWorld& World);
  virtual void Vermass(TRealWorld& World);
  // Grows Min/Max by the element's extent.
  virtual void GetMinMax(TVektor& Min, TVektor& Max) const;
  virtual Extended GetFlaeche() const;
  virtual Extended GetAngleRef(const TVektor& P) const;
  virtual bool IsPointOn(const TVektor& P) const;
  virtual bool ChangesXY() const;
  virtual bool ChangesZ() const;
  virtual bool ChangesC() const;
  virtual void MoveDelta(const TVektor& D);
  virtual void Rotate(const TVektor& Centre, Extended Angle);
  virtual bool Parallele(Extended Distance);
  virtual Integer GetSide(const TVektor& P) const;
  virtual Integer Analyse(const TVektor& P, bool FromEnd) const;
  virtual void AdjustToStart(const TVektor& P);
  virtual void AdjustToEnd(const TVektor& P);
  virtual void CutTo(const TVektor& P, bool AtStart);
  virtual void SetAktPos(const TVektor& P);
  virtual Extended GetTangente(const TVektor& P) const;
  virtual Extended GetDistance(const TVektor& P) const;
  virtual TVektor GetPartPoint(Extended T) const;

  Integer SchnittReal(TElement* Other, TVektor& S1, TVektor& S2, bool Flag);
  Integer SchnittValid(TElement* Other, TVektor& S1, TVektor& S2, bool Flag);

protected:
  void AssignTo(TPersistent* Dest) const override;
  // Into and out of the plane of the face Side.
  TVektor ToFace(const TVektor& P) const;
  TVektor FromFace(const TVektor& P) const;

  TVektor FP0, FP1, FOrgP0, FOrgP1;
  Extended FLaenge = 0;

private:
  friend class TKontur;
  bool FLoose = false;  // kept by the contour after its chain
};

class TPunkt : public TElement {
public:
  std::string ClassName() const override { return "TPunkt"; }
  std::unique_ptr<TRefNode> Create() const override;
  static std::unique_ptr<TPunkt> Init(const TVektor& P, TColor Color, Byte PenStyle);
  void Draw(TRealWorld& World) override;
  Integer GetSide(const TVektor& P) const override;
};

class TGerade : public TElement {
public:
  std::string ClassName() const override { return "TGerade"; }
  std::unique_ptr<TRefNode> Create() const override;
  static std::unique_ptr<TGerade> Init(const TVektor& P0, const TVektor& P1, TColor Color,
                                       Byte PenStyle);

  void SetP0(const TVektor& P) override;
  void SetP1(const TVektor& P) override;
  void SchnittPrim(TElement* Other, TVektor& S1, TVektor& S2, bool Flag, Integer& NOn,
                   Integer& NCarrier) override;
  void Draw(TRealWorld& World) override;
  void Vermass(TRealWorld& World) override;
  Extended GetFlaeche() const override;
  Extended GetAngleRef(const TVektor& P) const override;
  bool IsPointOn(const TVektor& P) const override;
  bool Parallele(Extended Distance) override;
  Integer GetSide(const TVektor& P) const override;
  Integer Analyse(const TVektor& P, bool FromEnd) const override;
  void CutTo(const TVektor& P, bool AtStart) override;
  Extended GetTangente(const TVektor& P) const override;
  Extended GetDistance(const TVektor& P) const override;
  TVektor GetPartPoint(Extended T) const override;
};

// A chain of straight segments through Punkt[0..MaxIndex]. The points are
// stored after the element body (count and 30-byte points).
class TPolyline : public TElement {
public:
  TPolyline();
  std::string ClassName() const override { return "TPolyline"; }
  std::unique_ptr<TRefNode> Create() const override;
  void Load(TStream& Stream) override;
  void Store(TStream& Stream) const override;
  void Reverse() override;

  static std::unique_ptr<TPolyline> Init(std::span<const TVektor> Points, TColor Color,
                                         Byte PenStyle);
  static std::unique_ptr<TPolyline> CreateFromArray(const TVektorArray& Points, TColor Color,
                                                    Byte PenStyle);

  const TVektorArray& Punkte() const { return *FPunkt; }
  TVektor Punkt(Integer I) const { return FPunkt->GetPunkt(I); }
  void SetPunkt(Integer I, const TVektor& P) { FPunkt->SetPunkt(I, P); }
  Integer MaxIndex() const { return FPunkt->Count() - 1; }
  // P0, P1 and Laenge from the points.
  void UpdateLength();

  void SetP0(const TVektor& P) override;
  void SetP1(const TVektor& P) override;
  void Draw(TRealWorld& World) override;
  void GetMinMax(TVektor& Min, TVektor& Max) const override;
  Extended GetFlaeche() const override;
  Extended GetAngleRef(const TVektor& P) const override;
  bool IsPointOn(const TVektor& P) const override;
  void MoveDelta(const TVektor& D) override;
  void Rotate(const TVektor& Centre, Extended Angle) override;
  Extended GetDistance(const TVektor& P) const override;
  TVektor GetPartPoint(Extended T) const override;

protected:
  void AssignTo(TPersistent* Dest) const override;

private:
  std::unique_ptr<TVektorArray> FPunkt;
};

// A circular arc about PM from P0 by the signed sweep Phi (positive:
// counter-clockwise), in the plane of its face.
class TBogen : public TElement {
public:
  std::string ClassName() const override { return "TBogen"; }
  std::unique_ptr<TRefNode> Create() const override;
  void Load(TStream& Stream) override;
  void Store(TStream& Stream) const override;
  void Reverse() override;

  static std::unique_ptr<TBogen> Init(const TVektor& PM, const TVektor& P0, Extended Phi,
                                      TColor Color, Byte PenStyle);
  // The arc from P0 to P1 about PM in the given direction; equal end points
  // give the full circle.
  static std::unique_ptr<TBogen> InitMPP(const TVektor& PM, const TVektor& P0, const TVektor& P1,
                                         bool Clock, TColor Color, Byte PenStyle);

  const TVektor& PM() const { return FPM; }
  Extended Radius() const { return FRadius; }
  Extended Phi0() const { return FPhi0; }
  Extended Phi1() const { return FPhi1; }
  Extended Phi() const { return FPhi; }
  bool Clock() const { return FClock; }

  virtual void SetRadius(Extended R);
  virtual void SetPhi0(Extended A);
  virtual void SetPhi(Extended A);
  virtual void SetClock(bool C);
  // A new arc about the same centre from Start by Sweep; the caller owns it.
  virtual std::unique_ptr<TBogen> MakeTeilBogen(const TVektor& Start, Extended Sweep) const;
  // Moves the arc so that its centre is P.
  void SetPM(const TVektor& P);

  Extended GetLaenge() const override;
  void SetP0(const TVektor& P) override;
  void SetP1(const TVektor& P) override;
  void SchnittPrim(TElement* Other, TVektor& S1, TVektor& S2, bool Flag, Integer& NOn,
                   Integer& NCarrier) override;
  void Draw(TRealWorld& World) override;
  void Vermass(TRealWorld& World) override;
  void GetMinMax(TVektor& Min, TVektor& Max) const override;
  Extended GetFlaeche() const override;
  Extended GetAngleRef(const TVektor& P) const override;
  bool IsPointOn(const TVektor& P) const override;
  bool ChangesXY() const override;
  void MoveDelta(const TVektor& D) override;
  void Rotate(const TVektor& Centre, Extended Angle) override;
  bool Parallele(Extended Distance) override;
  Integer GetSide(const TVektor& P) const override;
  Integer Analyse(const TVektor& P, bool FromEnd) const override;
  void AdjustToStart(const TVektor& P) override;
  void AdjustToEnd(const TVektor& P) override;
  void CutTo(const TVektor& P, bool AtStart) override;
  Extended GetTangente(const TVektor& P) const override;
  Extended GetDistance(const TVektor& P) const override;
  TVektor GetPartPoint(Extended T) const override;

protected:
  void AssignTo(TPersistent* Dest) const override;
  // Rebuilds the face-plane position of P on the circle at angle A, keeping
  // its depth.
  void PlaceOnCircle(TVektor& P, Extended A) const;
  Extended FlaecheDepth(int Depth) const;
  Extended AngleRefDepth(const TVektor& P, int Depth) const;
  // The sweep at which the area and winding terms split the arc.
  Extended SplitSweep() const;
  bool NeedsSplit() const;

  TVektor FPM;
  Extended FRadius = 0;
  Extended FPhi0 = 0;
  Extended FPhi1 = 0;
  Extended FPhi = 0;
  bool FClock = false;
};

class TKreis : public TBogen {
public:
  TKreis();
  std::string ClassName() const override { return "TKreis"; }
  std::unique_ptr<TRefNode> Create() const override;

  static std::unique_ptr<TKreis> Init(const TVektor& PM, const TVektor& P0, TColor Color,
                                      Byte PenStyle);
  static std::unique_ptr<TKreis> CreateRadius(const TVektor& PM, Extended R, TColor Color,
                                              Byte PenStyle);

  void Draw(TRealWorld& World) override;
  void GetMinMax(TVektor& Min, TVektor& Max) const override;
  Extended GetFlaeche() const override;
  Extended GetAngleRef(const TVektor& P) const override;
  Integer GetSide(const TVektor& P) const override;
  Extended GetDistance(const TVektor& P) const override;
};

// ------------------------------------------------------------------ contour

// An owning chain of elements. Elements that do not connect to the chain
// are kept after it ("loose") and left out of area and inside tests.
class TKontur : public TRefList {
public:
  TKontur();
  ~TKontur() override;

  std::string ClassName() const override { return "TKontur"; }
  std::unique_ptr<TRefList> Create() const override;
  void Load(TStream& Stream) override;
  void Store(TStream& Stream) const override;
  void Clear() override;
  void Reverse() override;

  // --- carried fields ---
  Integer Side = 0;
  Byte Spare = 0;
  bool UseBogen = false;
  Extended Eps = 0.01L;
  bool NoClosed = false;
  bool NoSort = false;
  TVektor Ref;
  Extended Offset = 0;

  // --- summary (read-only) ---
  bool Sortiert() const { return FSortiert; }
  bool Closed() const { return FClosed; }
  bool Clockwise() const { return FClockwise; }
  const TVektor& PStart() const { return FPStart; }
  const TVektor& PEnd() const { return FPEnd; }
  const TVektor& Min() const { return FMin; }
  const TVektor& Max() const { return FMax; }
  Extended Flaeche() const { return FFlaeche; }
  Extended Laenge() const { return FLaenge; }
  Extended Rot() const { return FRot; }
  // Turns the contour about Ref by the change of the angle.
  void SetRot(Extended X);

  TElement* Head() const;
  TElement* Tail() const;
  // Elements kept after the chain because they do not connect to it.
  Integer LooseCount() const;
  bool IsLoose(const TElement* E) const { return E && E->FLoose; }

  // --- operations ---
  virtual void AppendKontur(TKontur& K);
  virtual void Draw(TRealWorld& World);
  virtual void Vermass(TRealWorld& World);
  // Each element's P0 in order; the number copied, or -(size) when Points is
  // too short (it is filled).
  virtual Integer GetPolygon(std::span<TVektor> Points) const;
  virtual void MoveDelta(const TVektor& D);
  virtual void Rotate(const TVektor& Centre, Extended Angle);

  // Takes ownership of E and chains it where it connects.
  void AddElement(TElement* E);
  void AddElement(std::unique_ptr<TElement> E) { AddElement(E.release()); }
  bool Match(const TVektor& A, const TVektor& B) const;
  void InsertAtStart(TElement* E);
  void InsertAtEnd(TElement* E);
  // Orders the elements into one chain from the head. Elements that do not
  // connect stay after the chain (or are freed with DropLoose); returns how
  // many did not connect.
  Integer Sortiere(bool DropLoose = false);
  void GetTopology();
  void GetMinMax();
  void GetFlaeche();
  void ClearZeroLength();
  // Clips to the window R; gaps are bridged along the window edges with
  // lines whose Tag is minus the edge number. True when elements remain.
  bool ClipToWindow(const TFRect& R);
  // 1 inside, -1 outside, 0 on the outline or not closed.
  Integer GetPointRef(const TVektor& P);
  TElement* PickElement(const TVektor& P);
  Integer SetStartPoint(const TVektor& P);
  Extended GetDistance(const TVektor& P) const;
  void MakeHead(TElement* E);

  // --- offsetting and tool-radius correction (geometry/KonturOffset.cpp) ---
  // Offsets every element sideways (positive: left of the travel; a closed
  // contour always outwards) and joins the pieces again. A closed contour
  // that the offset opens, turns over or makes vanish is emptied.
  void Parallele(Extended Distance, bool DoPairCheck);
  // As Parallele with the first N distances applied to the elements in
  // turn, each times Factor.
  void ParalleleArr(Integer N, std::span<const Extended> Distances, Extended Factor,
                    bool DoPairCheck);
  // Joins the consecutive offset elements A and B at the crossing of their
  // carriers or with an arc about the old corner; on return A and B are the
  // next pair to look at (nil where an element was removed).
  void Trimm(TElement*& A, TElement*& B);
  // Cuts out the loops where two elements that are not neighbours cross.
  void PairCheck();
  // Tool-radius correction by the elements' correction codes, run by run,
  // on copies that are then laid onto the contour's elements.
  void Korrektur(Extended Radius);
  // The same correction applied to the contour's own elements.
  void KorrekturPrim(Extended Radius);

protected:
  void AssignTo(TPersistent* Dest) const override;

private:
  bool ChainStep(TElement*& ChainStart, TElement*& ChainEnd);
  void DimCorner(TRealWorld& World, TElement* First, TElement* Second);
  bool ClipInside(const TVektor& P, Integer Edge) const;
  TVektor ClipLinePoint(const TVektor& P0, const TVektor& P1, Integer Edge) const;
  TElement* ClipLine(TElement* E, Integer Edge, bool& Restart);
  TElement* ClipArc(TElement* E, Integer Edge, bool& Restart);
  bool ClipArcKeepsMiddle(const TVektor& L1, const TVektor& L2, const TVektor& PM, Extended R,
                          Extended Sweep, const TVektor& C1, const TVektor& C2) const;
  // Handles an element whose start lies outside and whose end inside: the
  // head goes to the end of the list (Restart), others are cut at C and
  // bridged from their predecessor.
  TElement* ClipEnter(TElement* E, const TVektor& C, Integer Edge, bool& Restart);
  bool OnEdge(const TVektor& P, Integer Edge) const;
  void BridgeFromTail(const TVektor& C, Integer Edge);
  void PlaceBridge(const TVektor& A, const TVektor& B, Integer Edge, TElement* Before,
                   TElement* After);

  bool FSortiert = false;
  bool FClosed = false;
  bool FClockwise = false;
  TVektor FPStart, FPEnd, FMin, FMax;
  Extended FFlaeche = 0;
  Extended FLaenge = 0;
  Extended FRot = 0;
  TFRect FClipRect;
  Integer FHeadMoves = 0;
};

// Registers the stored element and contour classes (start-up).
void RegisterKonturClasses();

}  // namespace kl
