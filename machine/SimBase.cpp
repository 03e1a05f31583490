#include "machine/SimBase.h"

#include <cmath>

namespace kl {

namespace {

TMatrix Translation(const TVektor& V) {
  TMatrix M = IdentityMatrix();
  M[3][0] = static_cast<Single>(V.x);
  M[3][1] = static_cast<Single>(V.y);
  M[3][2] = static_cast<Single>(V.z);
  return M;
}

// Rotation about axis 0 (X), 1 (Y) or 2 (Z) by Degrees, for row vectors.
TMatrix Rotation(int Axis, Extended Degrees) {
  Extended S, C;
  SinCos(Degrees * GradPi, S, C);
  const int a = (Axis + 1) % 3;  // the two coordinates the rotation mixes
  const int b = (Axis + 2) % 3;
  TMatrix M = IdentityMatrix();
  M[a][a] = static_cast<Single>(C);
  M[a][b] = static_cast<Single>(S);
  M[b][a] = static_cast<Single>(-S);
  M[b][b] = static_cast<Single>(C);
  return M;
}

}  // namespace

TAbstractSimulator::TAbstractSimulator() { ResetView(); }

TAbstractSimulator::~TAbstractSimulator() = default;

void TAbstractSimulator::GetPosition(TVektor& P) { P = FPosition; }
void TAbstractSimulator::SetPosition(const TVektor& P) { FPosition = P; }
Extended TAbstractSimulator::GetToolAngle() { return FToolAngle; }
Extended TAbstractSimulator::GetToolZ() { return FToolZ; }
void TAbstractSimulator::SetToolAngle(Extended A) { FToolAngle = A; }
void TAbstractSimulator::SetToolZ(Extended Z) { FToolZ = Z; }
void TAbstractSimulator::SetOrigin(const TVektor& P) { FOrigin = P; }

void TAbstractSimulator::Reset() {
  FFaceVektor = NullVektor;
  FOrigin = NullVektor;
  FPosition = NullVektor;
  FPlace = TPlaceRecord{};
  FCAngle = 0;
  FToolZ = 0;
  FToolAngle = 0;
  FMaxPoint = NullVektor;
  FMinPoint = NullVektor;
  FLineNr = 0;
  FFace = 0;
  ResetView();
}

Extended TAbstractSimulator::AngleDelta(Extended Angle) {
  Extended d = Angle - FCAngle;
  if (!std::isfinite(d)) return d;
  // Whole turns first, so that a huge angle does not loop for long.
  if (std::fabs(d) > 360 * 4) d = std::fmod(d, 360.0L);
  while (d > 180) d -= 360;
  while (d < -180) d += 360;
  return d;
}

void TAbstractSimulator::MoveTo(const TVektor& Target, Extended CTurn) { AddLine(Target, -1, CTurn); }
void TAbstractSimulator::MoveXY(Extended X, Extended Y, Extended CTurn) {
  AddMoveXY(-1, X, Y, CTurn);
}
void TAbstractSimulator::MoveZ(Extended Z, Extended CTurn) { AddMoveZ(-1, Z, CTurn); }

void TAbstractSimulator::ResetView() {
  FView = IdentityMatrix();
  FInverse = IdentityMatrix();
}

void TAbstractSimulator::SetTrans(const TVektor& V) {
  ResetView();
  AddTrans(V);
}

void TAbstractSimulator::SetRot(const TVektor& Angles) {
  ResetView();
  AddRot(Angles);
}

void TAbstractSimulator::SetMirror(const TVektor& V) {
  ResetView();
  AddMirror(V);
}

void TAbstractSimulator::Compose(const TMatrix& M, const TMatrix& MInv) {
  FView = MatrixMultiply(M, FView);
  FInverse = MatrixMultiply(FInverse, MInv);
}

void TAbstractSimulator::AddTrans(const TVektor& V) {
  Compose(Translation(V), Translation(TVektor{-V.x, -V.y, -V.z}));
}

void TAbstractSimulator::AddRot(const TVektor& Angles) {
  const Extended a[3] = {Angles.x, Angles.y, Angles.z};
  for (int axis = 0; axis < 3; ++axis) {
    if (std::fabs(a[axis]) < 1e-12L) continue;
    Compose(Rotation(axis, a[axis]), Rotation(axis, -a[axis]));
  }
}

void TAbstractSimulator::AddMirror(const TVektor&) {}

void TAbstractSimulator::Transform(const TVektor& P, TVektor& Out) {
  Out = VectorTransform(P, FView);
}

void TAbstractSimulator::InverseTransform(const TVektor& P, TVektor& Out) {
  Out = VectorTransform(P, FInverse);
}

TSimElements& TAbstractSimulator::GetElements() {
  if (!FElements) FElements = std::make_unique<TSimElements>();
  return *FElements;
}

void TAbstractSimulator::AddElement(std::unique_ptr<TElement> Element) {
  if (!Element) return;
  Element->Tag = FLineNr;
  Element->GetMinMax(FMinPoint, FMaxPoint);
  const TVektor end = Element->P1();
  const Extended turn = Element->RotationC;
  if (FTrace) {
    FTrace->AddElement(std::move(Element));
  } else {
    GetElements().push_back(std::move(Element));
  }
  FPosition = end;
  FCAngle += turn;
}

void TAbstractSimulator::StartTrace() {
  auto k = std::make_unique<TKontur>();
  k->NoClosed = true;
  k->NoSort = true;
  k->Side = FFace;
  TKontur* raw = k.get();
  GetElements().push_back(std::move(k));
  FTrace = raw;
}

void TAbstractSimulator::SetFace(Integer Face) {
  FFace = Face;
  FFaceVektor = VektorFromFace(Face, FFaceVektor);
  if (FTrace) FTrace->Side = Face;
}

}  // namespace kl
