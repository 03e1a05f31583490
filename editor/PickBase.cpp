/*
 * Turns clicks and snap mode changes into points or picked objects along a chain of handlers.
 * Click and ChangeMode go to the deepest handler. A finished handler calls Done, which hands its
 * last point to the owner handler and then runs that one's ChildDone, where the snap mode decides
 * whether a point results or more input is awaited. Requests for the display list, world, document
 * or coordinates climb the chain until a hook answers. Replacing a child frees it, so a handler
 * must not use its own members after Done. TConstructor heads the chain and keeps constrained
 * points in its point references.
 */
#include "editor/PickBase.h"

#include <cmath>
#include <numbers>
#include "editor/UiServices.h"
#include "geometry/Global.h"
#include "geometry/Realwrld.h"

namespace kl {

std::function<TAktuell*(TAktuellKind Kind)> AktuellWindow;

ENoObjectFound::ENoObjectFound() : ECadException(TextLookup("no_object_found")) {}

void ShowCadError(const std::exception& E) {
  UiServices().MessageDlg(E.what(), TMsgDlgType::mtError, mbOK, 0);
}

// ================================================================ TPickBase

TPickBase::TPickBase(void* AOwner, TPickBase* AOwnerHandler)
    : FOwner(AOwner), FOwnerHandler(AOwnerHandler) {
  if (FOwnerHandler) FLastPoint = FOwnerHandler->GetLastPoint();
}

TPickBase::~TPickBase() = default;

// Climbs the chain until a handler has the hook. Without one the top returns null, so callers must
// test the result.
TDispList* TPickBase::GetDispList() {
  if (OnGetDispList) return OnGetDispList();
  return FOwnerHandler ? FOwnerHandler->GetDispList() : nullptr;
}

TRealWorld* TPickBase::GetRealWorld() {
  if (OnGetRealWorld) return OnGetRealWorld();
  return FOwnerHandler ? FOwnerHandler->GetRealWorld() : nullptr;
}

TKelmDoc* TPickBase::GetDocument() {
  if (OnGetDocument) return OnGetDocument();
  return FOwnerHandler ? FOwnerHandler->GetDocument() : nullptr;
}

bool TPickBase::InputCoordinates(Integer Kind, TVektor& P) {
  if (OnCoordInput) return OnCoordInput(Kind, P);
  return FOwnerHandler ? FOwnerHandler->InputCoordinates(Kind, P) : false;
}

Integer TPickBase::GetMode() { return FMode; }

void TPickBase::SetChild(std::unique_ptr<TPickBase> NewChild) {
  // The old child may be the caller (a picker replaced from its own
  // report); it is not used after this.
  FChild = std::move(NewChild);
  if (FChild) FChild->SetLastPoint(FLastPoint);
}

void TPickBase::PointInput(const TVektor& P) {
  Point = P;
  FLastPoint = P;
}

void TPickBase::SetMode(Integer M) {
  FMode = M;
  ModeChanged(M);
}

void TPickBase::SetPrompt(const std::string& Text) {
  FPrompt = Text;
  ShowPrompt(Text);
}

void TPickBase::GetPromptText(Integer, std::string& Text) { Text.clear(); }

void TPickBase::ChildDone(TPickBase* AChild) {
  if (AChild && AChild == FChild.get()) FChild.reset();
}

void TPickBase::Done() {
  if (OnDone) {
    OnDone(this);
    return;
  }
  if (TPickBase* O = FOwnerHandler) {
    // The last point goes up first, because ChildDone may free this handler and its copy with it.
    O->SetLastPoint(GetLastPoint());
    O->ChildDone(this);  // may free this handler
  }
}

void TPickBase::ModeChanged(Integer M) {
  if (OnModeChanged)
    OnModeChanged(M);
  else if (FOwnerHandler)
    FOwnerHandler->ModeChanged(M);
}

void TPickBase::ShowPrompt(const std::string& Text) {
  // An empty text stands for this handler's own prompt. If that is empty too, the owner handler
  // gets an empty text and puts in its own.
  const std::string& T = Text.empty() ? FPrompt : Text;
  if (OnShowPrompt)
    OnShowPrompt(T);
  else if (FOwnerHandler)
    FOwnerHandler->ShowPrompt(T);
}

void TPickBase::ResetPick() { PickedObject = nullptr; }

void TPickBase::Track(const TVektor& P) {
  if (FChild) FChild->Track(P);
}

TPickBase* TPickBase::Deepest() {
  TPickBase* H = this;
  while (H->FChild) H = H->FChild.get();
  return H;
}

void TPickBase::Click(const TVektor& P) {
  try {
    Deepest()->PointInput(P);
  } catch (const std::exception&) {
    // A failed click has already shown what it had to; the tool stays.
  }
}

void TPickBase::ChangeMode(Integer M) {
  try {
    Deepest()->SetMode(M);
  } catch (const std::exception&) {
  }
}

TVektor TPickBase::GetLastPoint() {
  // The child's point is the newer one, so it is fetched from the bottom of the chain and stored
  // at each level on the way back.
  if (FChild) FLastPoint = FChild->GetLastPoint();
  return FLastPoint;
}

void TPickBase::SetLastPoint(const TVektor& P) {
  FLastPoint = P;
  if (FChild) FChild->SetLastPoint(P);
}

std::string TPickBase::Evaluate(const std::string& Expression) {
  return OnEvaluate ? OnEvaluate(Expression) : Expression;
}

// ======================================================= TPickPointAbstract

Integer TPickPointAbstract::GetMode() { return FMode; }

// Chooses the child that fits the mode: an object picker, a point picker or none. A point picker
// is itself a snapping handler, so the ends of a midpoint can be snapped in turn.
void TPickPointAbstract::SetMode(Integer M) {
  FMode = M;
  ModeChanged(M);
  switch (M) {
    case modDirect:
      SetChild(nullptr);
      break;
    case modEnd:
    case modCenter:
    case modIntersect:
    case modTangent:
    case modLot:
      SetChild(std::make_unique<TPickObject>(this, this));
      break;
    case modMid:
    case modNew:
      SetChild(std::make_unique<TPickPoint>(this, this));
      break;
    case modAkt:
    case modRel:
    case modAbs:
    case modPol:
      // These modes need no click, so the result is worked out at once from the last point or a
      // coordinate window.
      ChildDone(nullptr);
      break;
    default:  // the second stage of modes 4 and 5 keeps its child
      break;
  }
}

// Computes the point of the current mode and delivers it. AChild is null for the modes that need
// no click; B is then the last point.
void TPickPointAbstract::ChildDone(TPickBase* AChild) {
  // A copy, since changing the mode below can free AChild.
  const TVektor B = AChild ? AChild->Point : FLastPoint;
  if (!PickedObject && AChild) PickedObject = AChild->PickedObject;
  TVektor R;
  try {
    switch (FMode) {
      case modDirect:
        R = B;
        break;
      case modEnd:
        R = PickedObject->GetEndPoint();
        break;
      case modCenter:
        R = PickedObject->GetCenter();
        break;
      case modIntersect:
        // The first object is kept; the picker stays for the second.
        if (AChild) AChild->ResetPick();
        // The second stage leaves the child in place, so the next click reports here again with
        // the other object.
        SetMode(modIntersect2);
        return;
      case modIntersect2: {
        TDispBase* Second = AChild ? AChild->PickedObject : nullptr;
        if (!Second) return;
        Second->GetIntersect(PickedObject, R);
        PickedObject = Second;
        break;
      }
      case modMid:
        FFirst = B;
        SetMode(modMid2);
        return;
      case modMid2:
        // With FFirst (0, 0) and B (100, 40) the result is (50, 20).
        R = MidPoint(FFirst, B);
        break;
      case modAkt:
        R = FLastPoint;
        break;
      case modRel: {
        TVektor V;
        // A cancelled window falls back to direct input and delivers no point.
        if (!InputCoordinates(ciRelative, V)) {
          SetMode(modDirect);
          return;
        }
        R = AddVektor(FLastPoint, V);
        break;
      }
      case modAbs: {
        // The window is handed the last point here, whereas the relative and polar cases pass a
        // fresh vector.
        TVektor V = FLastPoint;
        if (!InputCoordinates(ciAbsolute, V)) {
          SetMode(modDirect);
          return;
        }
        R = V;
        break;
      }
      case modPol: {
        TVektor V;
        if (!InputCoordinates(ciPolar, V)) {
          SetMode(modDirect);
          return;
        }
        // V.x is the distance and V.y the angle in degrees, converted to radians: 90 becomes about
        // 1.571.
        R = AddPolar(FLastPoint, V.x, V.y * std::numbers::pi / 180);
        break;
      }
      case modTangent:
        PickedObject->GetTangent(Point, R);
        break;
      case modLot:
        PickedObject->GetLot(Point, R);
        break;
      case modNew:
        // The clicked point only becomes the new last point, from which a following relative or
        // polar input is measured; nothing is delivered.
        FLastPoint = B;
        Point = B;
        SetMode(modDirect);
        return;
      default:
        return;
    }
  } catch (const std::exception& E) {
    // No solution (or a question the object cannot answer): the point is
    // not delivered and the mode stays.
    ShowCadError(E);
    return;
  }
  // The mode goes back first, which frees the child. PointInput comes last, because in TPickPoint
  // it ends with Done and may free this handler.
  SetMode(modDirect);
  PointInput(R);
}

void TPickPointAbstract::Track(const TVektor& P) {
  TPickBase::Track(P);
  if (FMode == modMid2)
    if (TRealWorld* W = GetRealWorld()) W->DrawMarker(FFirst);
}

void TPickPoint::PointInput(const TVektor& P) {
  TPickBase::PointInput(P);
  Done();
}

void TPickObject::PointInput(const TVektor& P) {
  Point = P;
  TDispList* List = GetDispList();
  TRealWorld* World = GetRealWorld();
  const Extended Tolerance = World ? PickTolerance(*World) : SystemRec.Fang;
  TDispBase* Found = List ? List->PickOne(P, Tolerance) : nullptr;
  if (!Found) {
    // The fall-back frees this picker.
    if (TPickBase* O = OwnerHandler()) O->SetMode(modDirect);
    throw ENoObjectFound();
  }
  PickedObject = Found;
  Done();
}

void TPickObject::SetMode(Integer M) {
  if (TPickBase* O = OwnerHandler())
    O->SetMode(M);
  else
    TPickPointAbstract::SetMode(M);
}

// ============================================================= TConstructor

TConstructor::TConstructor(void* AOwner) : TPickBase(AOwner, nullptr) {
  for (auto& P : FPoints) {
    P = std::make_unique<TPointRef>();
    P->InitAxis();
    // Expressions typed into a point reference are evaluated by the tool's own hook.
    P->OnEvaluate = [this](const std::string& T) { return Evaluate(T); };
  }
}

TConstructor::~TConstructor() {
  // The window can outlive the tool, and its callback holds this pointer, so it must be removed
  // here.
  if (FAktuell) FAktuell->OnEvaluate = nullptr;
  if (OnModeChanged) OnModeChanged(0);
  FPrompt.clear();
  if (OnShowPrompt) OnShowPrompt("");
}

void TConstructor::Init() {
  FAktuell = GetAktuell();
  if (FAktuell) FAktuell->OnEvaluate = [this](const std::string& T) { return Evaluate(T); };
  SetStep(0);
}

void TConstructor::SetStep(Integer S) {
  FStep = S;
  std::string T;
  GetPromptText(S, T);
  SetPrompt(T);
}

void TConstructor::Constrain(TVektor&) {}

TAktuell* TConstructor::GetAktuell() {
  return AktuellWindow ? AktuellWindow(TAktuellKind::Aktuell) : nullptr;
}

TPointRef* TConstructor::GetPointRef(Integer Index) {
  // Points are numbered 1 to 3 and stored at 0 to 2.
  if (Index < 1 || Index > 3) throw ERangeError("Index out of range");
  return FPoints[Index - 1].get();
}

void TConstructor::GetPoint(Integer Index, TVektor& P) { P = GetPointRef(Index)->Ref(); }

void TConstructor::SetPointRef(Integer Index, TVektor P) {
  TPointRef* Ref = GetPointRef(Index);
  // Constrain runs before the point is stored, so the last point and the reference both hold the
  // corrected position.
  Constrain(P);
  SetLastPoint(P);
  Ref->SetRef(P);
  if (TAktuell* A = GetAktuell()) {
    Ref->ChangeRefAll(A->GetRegionX(), A->GetRegionY(), A->GetRefZ());
    // Z is written last and comes from the window, as an expression if it has one, so it replaces
    // the Z of P.
    TExpDouble* Z = A->ZValue();
    if (Z->HasExpression())
      Ref->PosZ()->SetExpression(Z->Expression());
    else
      Ref->PosZ()->SetValue(Z->Value());
  }
}

void TPointConstructor::Init() {
  TConstructor::Init();
  // The picker comes after the base's Init, when the window hook and the prompt of step 0 are in
  // place.
  SetChild(std::make_unique<TPickPoint>(this, this));
}

// Forces P onto a horizontal or vertical line through the previous point. At step n that is point
// n, so step 0 has nothing to align with. From (10, 20), an input of (50, 30) moves 40 across and
// 10 up and becomes (50, 20); a tie goes horizontal.
void TPointConstructor::Constrain(TVektor& P) {
  if (!Ortho || FStep <= 0) return;
  TVektor Last;
  GetPoint(FStep, Last);
  if (std::fabs(Last.x - P.x) >= std::fabs(Last.y - P.y))
    P.y = Last.y;
  else
    P.x = Last.x;
}

}  // namespace kl
