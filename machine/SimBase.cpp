#include "machine/SimBase.h"

#include <cmath>
#include "geometry/Realwrld.h"
#include "machine/Maschine.h"
#include "platform/Overlay.h"
#include "platform/RecordingCanvas.h"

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

// ============================================================ tool symbol

namespace {

// Runs Change between BeginUpdate and EndUpdate, so the symbol is erased
// before and drawn after it; the counter is balanced also when Change
// raises.
template <class F>
void Updating(TToolDraw& Symbol, F Change) {
  Symbol.BeginUpdate();
  try {
    Change();
  } catch (...) {
    Symbol.EndUpdate();
    throw;
  }
  Symbol.EndUpdate();
}

std::unique_ptr<TKontur> NewOutline() {
  auto k = std::make_unique<TKontur>();
  k->NoClosed = true;
  k->NoSort = true;
  return k;
}

}  // namespace

TToolDraw::TToolDraw() : FPicture(std::make_unique<TRecordingCanvas>(0, 0)) {}

TToolDraw::~TToolDraw() = default;

void TToolDraw::BeginUpdate() {
  if (FUpdateCount == 0) Draw(true);
  ++FUpdateCount;
}

void TToolDraw::EndUpdate() {
  if (FUpdateCount > 0) --FUpdateCount;
  if (FUpdateCount == 0) Draw(false);
}

void TToolDraw::Draw(bool Hide) {
  if (!FView || !FView->Canvas() || FUpdateCount > 0 || FPicture->Calls.empty()) return;
  // A paint box with an overlay shows the symbol over the drawing instead
  // of in it, so the drawing keeps exactly what was drawn into it. Drawn
  // twice into the canvas, the picture does not restore it: the viewport
  // sets the last pixel of every line whatever the pen mode, and each move
  // left the ends of the outline's lines behind.
  auto* overlay = dynamic_cast<TOverlayBox*>(FView->PaintBox());
  if (!Hide) {
    TPoint s;
    if (!FView->WorldToScreen(FShownPoint, s)) {
      if (overlay) overlay->SetOverlay(nullptr, 0, 0);
      return;
    }
    FLastScreen = s;
  }
  const Integer x = FLastScreen.X - FHotSpot.X, y = FLastScreen.Y - FHotSpot.Y;
  if (overlay)
    overlay->SetOverlay(Hide ? nullptr : FPicture.get(), x, y);
  else
    FPicture->PlayOn(*FView->Canvas(), x, y);
}

void TToolDraw::SetMachine(TMachine* Machine) {
  if (Machine == FMachine) return;
  Updating(*this, [&] {
    FMachine = Machine;
    RebuildOutline();
  });
}

void TToolDraw::SetDiameter(Extended D) {
  if (FView && std::fabs(D - FDiameter) < FView->InvScale()) return;
  Updating(*this, [&] {
    FDiameter = D;
    RebuildOutline();
  });
}

void TToolDraw::SetTool(Integer PlaceNr, Integer ToolType, const TToolAddList* Spindles,
                        const TVektor& ToolOffset, Extended CAngle, Extended Length,
                        Extended Diameter, Integer Direction) {
  Updating(*this, [&] {
    FPlaceNr = PlaceNr;
    FToolType = ToolType;
    FSpindles = Spindles;
    FToolOffset = ToolOffset;
    FPlaceAngle = CAngle;
    FLength = Length;
    FDiameter = Diameter;
    FDirection = Direction;
    RebuildOutline();
    UpdateToolOffset();
  });
}

void TToolDraw::MoveTo(const TVektor& P) {
  const TVektor q = FCorrection ? SubVektor(P, FSymbolOffset) : P;
  if (PositionChanged(q)) {
    Updating(*this, [&] { FShownPoint = q; });
  } else {
    FShownPoint.z = q.z;
  }
}

bool TToolDraw::PositionChanged(const TVektor& Q) const {
  if (!FView) return true;
  const Extended tol = FView->InvScale();
  return !(std::fabs(Q.x - FShownPoint.x) < tol && std::fabs(Q.y - FShownPoint.y) < tol);
}

void TToolDraw::SetAngle(Extended A) {
  if (!AngleChanged(A)) return;
  Updating(*this, [&] {
    FAngle = A;
    RenderSymbol();
  });
}

bool TToolDraw::AngleChanged(Extended A) const {
  return !FView || std::fabs(A - FAngle) >= 0.001L;
}

void TToolDraw::SetZ(Extended Z) { FShownPoint.z = Z - FSymbolOffset.z; }

void TToolDraw::SetToolRotation(Extended A) {
  if (FView && std::fabs(A - FToolRotation) < 0.001L) return;
  Updating(*this, [&] {
    FToolRotation = A;
    UpdateToolOffset();
  });
}

void TToolDraw::SetCorrection(bool Flag) {
  if (Flag == FCorrection) return;
  FCorrection = Flag;
  UpdateToolOffset();
}

void TToolDraw::SetDynamic(bool Flag) {
  if (FView && Flag == FDynamic) return;
  Updating(*this, [&] {
    FDynamic = Flag;
    UpdateToolOffset();
  });
}

TVektor TToolDraw::GetToolPoint() const {
  return FCorrection ? AddVektor(FShownPoint, FSymbolOffset) : FShownPoint;
}

Extended TToolDraw::ToolDiameter() const {
  if (FToolType == 2) return FDirection != 0 ? FDiameter : FLength;
  return FDirection == 0 ? FDiameter : 0;
}

Extended TToolDraw::ToolExtent() const { return FToolType == 2 ? FDiameter / 2 : FLength; }

void TToolDraw::UpdateToolOffset() {
  if (FDynamic) {
    FSymbolOffset = AddVektor(FReference, TVektor{0, 0, ToolExtent()});
    return;
  }
  TVektor v = FToolType == 2 ? TVektor{0, 0, -FLength} : NullVektor;
  v = AddVektor(v, FToolOffset);
  v = AddVektor(v, MultVektor(ToolExtent(), VektorFromDirection(FDirection)));
  v = RotVektor((FToolRotation + FHeadAngle) * GradPi, v);
  FSymbolOffset = AddVektor(v, FReference);
}

std::unique_ptr<TKontur> TToolDraw::HeadOutline(Integer Index) const {
  auto k = NewOutline();
  TMaschDef* def = FMachine ? FMachine->Definition() : nullptr;
  THeadDef* head = def ? def->GetHead(Index) : nullptr;
  if (!head) return k;
  if (TKontur* image = head->GetImage()) {
    k->Assign(image);
    k->Rotate(k->Ref, head->GetAbsAngle() * GradPi);
  }
  return k;
}

void TToolDraw::AddToolOutline(const TVektor& P, Integer Direction, Integer ToolType,
                               Extended Length, Extended Diameter, Extended CAngle) {
  if (!FToolOutline) return;
  const Extended w = ToolType == 2 ? Length : Diameter / 2;
  const Extended e = ToolType == 2 ? Diameter : Length;
  const TVektor ref = FToolOutline->Ref;
  if (Direction == 0) {
    FToolOutline->AddElement(TKreis::CreateRadius(AddVektor(ref, P), w, clNone, 0));
    return;
  }
  auto side = NewOutline();
  side->AddElement(TGerade::Init(TVektor{0, -w, 0}, TVektor{e, -w, 0}, clNone, 0));
  side->AddElement(TGerade::Init(TVektor{e, -w, 0}, TVektor{e, w, 0}, clNone, 0));
  side->AddElement(TGerade::Init(TVektor{e, w, 0}, TVektor{0, w, 0}, clNone, 0));
  if (ToolType == 2) side->AddElement(TGerade::Init(TVektor{0, w, 0}, TVektor{0, -w, 0}, clNone, 0));
  side->Rotate(NullVektor, GradFromDirection(Direction) * GradPi);
  side->MoveDelta(P);
  side->Rotate(NullVektor, CAngle * GradPi);
  side->MoveDelta(ref);
  FToolOutline->AppendKontur(*side);
}

void TToolDraw::RebuildOutline() {
  FReference = NullVektor;
  FHeadAngle = 0;
  FTurnOutline = false;
  TMaschDef* def = FMachine ? FMachine->Definition() : nullptr;
  if (!def || FPlaceNr < 0) return;

  FToolOutline.reset();
  FHeadOutlines.reset();
  Integer toolHead = 0;
  if (FPlaceNr != 0) {
    const TPlaceRecord rec = def->GetPlaceData(FPlaceNr);
    toolHead = rec.HeadNr;
    FTurnOutline = rec.UseCAxis;
  }

  FHeadOutlines = NewOutline();
  for (Integer i = 1; i <= def->MaxHeadIndex(); ++i) {
    THeadDef* h = def->GetHead(i);
    if (!h || !h->IsEnabled() || h->HeadType >= 2 || i == toolHead) continue;
    auto k = HeadOutline(i);
    k->MoveDelta(h->GetAbsPosition());
    FHeadOutlines->AppendKontur(*k);
  }

  bool added = false;
  THeadDef* head = toolHead != 0 ? def->GetHead(toolHead) : nullptr;
  if (head) {
    FToolOutline = NewOutline();
    auto k = HeadOutline(toolHead);
    FToolOutline->AppendKontur(*k);
    FReference = head->GetAbsPosition();
    FHeadAngle = head->GetAbsAngle();
    const Integer type = head->HeadType;
    if (type == 1 || type == 2 || type == 5) {
      const TVektor active = def->GetPlaceData(FPlaceNr).Position;
      for (Integer j = 1; j <= def->PlaceCount(); ++j) {
        TPlaceDef* place = def->GetPlace(j);
        if (!place) continue;
        THeadDef* ph = place->GetHead();
        const bool onHead = place->HeadNr == toolHead;
        const bool onChild = type == 1 && ph && ph->HeadNr == toolHead && ph->HeadNr != 0;
        if (!onHead && !onChild) continue;
        const TPlaceRecord r = def->GetPlaceData(j);
        AddToolOutline(SubVektor(AddVektor(r.Position, r.Correction), active), r.Direction,
                       r.Tooltype, r.Length, r.Diameter, r.OffsetC);
        added = true;
      }
    }
    if (!FSpindles || FSpindles->empty()) {
      AddToolOutline(NullVektor, FDirection, 0, FLength, FDiameter, 0);
      added = true;
    }
  }
  if (!added && FSpindles) {
    for (const auto& s : *FSpindles)
      AddToolOutline(s->Position, s->Direction, s->ToolType, s->Length, s->Diameter, s->CAngle);
  }
  RenderSymbol();
}

void TToolDraw::RenderSymbol() {
  FRendered = NewOutline();
  if (FToolOutline) {
    FRendered->Assign(FToolOutline.get());
    if (FTurnOutline) FRendered->Rotate(FRendered->Ref, FAngle * GradPi);
    FRendered->MoveDelta(FReference);
    FRendered->Ref = NullVektor;
  }
  if (!FView) {
    FPicture = std::make_unique<TRecordingCanvas>(0, 0);
    return;
  }
  FPicture = std::make_unique<TRecordingCanvas>(FView->ScreenWidth() * 10,
                                                FView->ScreenHeight() * 10);
  TRealWorld& view = *FView;
  TCanvas* own = view.Canvas();
  const TVektor offset = view.WorldOffset();
  FPicture->Pen = TPen{clBlack, psSolid, 1, pmNotXor};
  FPicture->Brush.Style = bsClear;
  view.SetCanvas(FPicture.get());
  view.BeginUpdate();
  view.SetWorldOffset(NullVektor);
  auto restore = [&] {
    view.SetWorldOffset(offset);
    view.EndUpdate();
    view.SetCanvas(own);
  };
  try {
    TPoint hot;
    FHotSpot = view.WorldToScreen(NullVektor, hot) ? hot : TPoint{};
    if (FHeadOutlines) FHeadOutlines->Draw(view);
    FRendered->Draw(view);
  } catch (...) {
    restore();
    throw;
  }
  restore();
}

}  // namespace kl
