/*
 * Turns clicks and picked display objects into new contour, groove and drilling items, and trims
 * or rounds existing ones. CreateConstructor makes the tool for a type; its pick then reports to
 * ChildDone, which stores a point and raises the step until the last input is there. The step
 * equals the number of inputs already taken, so prompts, previews and ChildDone all branch on it.
 * Feed, width, radius and tool type come from the TAktuell the tool asks for, and new items end up
 * owned by the document or by a group in it. Track previews with the same Constrain that is
 * applied to the click.
 */
#include "editor/Konstruktor.h"

#include <cmath>
#include <numbers>
#include <tuple>
#include <vector>
#include "document/KelmDocs.h"
#include "geometry/Global.h"
#include "geometry/Konturen.h"
#include "geometry/Realwrld.h"
#include "items/TypeBohr.h"
#include "items/TypeCnt0.h"
#include "items/TypeCnt1.h"
#include "items/TypePock.h"
#include "items/Typeitem.h"

namespace kl {

namespace {

// Decides what counts as a repeated click, as a hit on an element's end and as a shared circle
// centre.
constexpr Extended EqualEps = 0.001;

bool Same(const TVektor& A, const TVektor& B) { return EqualP(0, A, B, EqualEps); }

// The geometry routines work in radians, while SetData1 is handed degrees: Pi / 2 becomes 90.
Extended Deg(Extended Rad) { return Rad * 180 / Pi; }

// Step indexes the keys from 0, so step 1 takes the second one. A step outside the list leaves the
// text empty.
void StepPrompt(Integer Step, std::initializer_list<const char*> Keys, std::string& Text) {
  Text.clear();
  if (Step >= 0 && Step < static_cast<Integer>(Keys.size())) Text = TextLookup(Keys.begin()[Step]);
}

// A new detached item; the document's AddItem puts it into the tree.
template <class T>
std::unique_ptr<T> MakeItem(TConstructor&) {
  return std::make_unique<T>();
}

// The common end of a construction: back to step 0, the item goes into the
// document, the tool reports.
void Finish(TConstructor& Tool, std::unique_ptr<TItemBase> Item) {
  // NewItem points at the item only while the step is reset and the document takes it over. It is
  // cleared before Done, so no pointer to an item the document may later free stays behind.
  Tool.NewItem = Item.get();
  Tool.SetStep(0);
  // Ownership passes to the document here. Without a document nothing is released, and Item frees
  // the object on return.
  if (TKelmDoc* Doc = Tool.GetDocument()) Doc->AddItem(Item.release());
  Tool.NewItem = nullptr;
  Tool.Done();
}

// Accepts a null A and then leaves the item's feed as it was created, so callers can pass
// GetAktuell() unchecked.
void TakeFeed(TAktuell* A, TExpFeed* Feed) {
  if (A) Feed->SetValue(A->GetFeed());
}

// The contour element item behind a display object, or none.
TItemKonturElement* ElementItem(TDispBase* Obj) {
  // A null Obj is allowed, since dynamic_cast then yields null as well.
  auto* D = dynamic_cast<TDispItem*>(Obj);
  return D ? dynamic_cast<TItemKonturElement*>(D->ParentItem()) : nullptr;
}

// Saves the item's parameters and records them for undo.
void RecordChange(TKelmDoc* Doc, TItemBase* Item) {
  Item->SaveParams();
  if (Doc) Doc->UndoChg(Item);
}

// Takes the next point of a tool that builds from Count points: a point
// equal to an earlier one is ignored, one before the last advances the
// step. True when the last point has been stored.
bool TakePoint(TConstructor& Tool, TPickBase* AChild, Integer Count) {
  const TVektor P = AChild->Point;
  AChild->ResetPick();
  // Q serves only the comparison with earlier points; SetPointRef below is given the unconstrained
  // P.
  TVektor Q = P;
  Tool.Constrain(Q);
  for (Integer I = 1; I <= Tool.Step(); ++I) {
    TVektor Earlier;
    Tool.GetPoint(I, Earlier);
    if (Same(Q, Earlier)) return false;
  }
  // With Count 3 and step 2 the click is compared with points 1 and 2, stored as point 3, and true
  // is returned. The step stays at 2 then; Finish is what sets it back to 0.
  const Integer Next = Tool.Step() + 1;
  Tool.SetPointRef(Next, P);
  if (Next < Count) {
    Tool.SetStep(Next);
    return false;
  }
  return true;
}

void Marker(TConstructor& Tool, Integer Index) {
  if (TRealWorld* W = Tool.GetRealWorld()) {
    TVektor P;
    Tool.GetPoint(Index, P);
    W->DrawMarker(P);
  }
}

}  // namespace

// Returns null for an unknown type, so the caller has to test the result.
std::unique_ptr<TConstructor> CreateConstructor(void* Sender, Integer Type) {
  std::unique_ptr<TConstructor> Tool;
  switch (Type) {
    case conLine2P: Tool = std::make_unique<TLinePPConstructor>(Sender); break;
    case conArc3P: Tool = std::make_unique<TArcPPPConstructor>(Sender); break;
    case conArcMPP: Tool = std::make_unique<TArcMPPConstructor>(Sender); break;
    case conArcTPP: Tool = std::make_unique<TArcTPPConstructor>(Sender); break;
    case conLineTT: Tool = std::make_unique<TLineTTConstructor>(Sender); break;
    case conGroove: Tool = std::make_unique<TGroovePPConstructor>(Sender); break;
    case conVB: Tool = std::make_unique<TVBConstructor>(Sender); break;
    case conStart: Tool = std::make_unique<TStartPConstructor>(Sender); break;
    case conTrim1:
    case conTrim2: {
      auto Trim = std::make_unique<TTrimConstructor>(Sender);
      // Both trim types share one class; conTrim2 also moves the second element's end. The flag is
      // set while the pointer still has the concrete type.
      Trim->TrimBoth = Type == conTrim2;
      Tool = std::move(Trim);
      break;
    }
    case conFillet: Tool = std::make_unique<TFilletConstructor>(Sender); break;
    case conParallel: Tool = std::make_unique<TParallelConstructor>(Sender); break;
    default: return nullptr;
  }
  // Runs on the finished object, because the tools' own Init sets up their first pick or pick
  // mode.
  Tool->Init();
  return Tool;
}

// ==================================================================== lines

void TLinePPConstructor::ChildDone(TPickBase* AChild) {
  // False after the first point and after a repeated one; the item is built only once both points
  // are stored.
  if (!TakePoint(*this, AChild, 2)) return;
  auto Line = MakeItem<TItemLine>(*this);
  Line->P0()->Assign(GetPointRef(1));
  Line->P1()->Assign(GetPointRef(2));
  TakeFeed(GetAktuell(), Line->Feed());
  Finish(*this, std::move(Line));
}

void TLinePPConstructor::Track(const TVektor& P) {
  TPickBase::Track(P);
  TRealWorld* W = GetRealWorld();
  if (FStep != 1 || !W) return;
  TVektor Q = P, P1;
  // The preview goes through the same constraint as the click, so the line shown is the line that
  // would be made.
  Constrain(Q);
  GetPoint(1, P1);
  W->DrawMarker(P1);
  W->Line(P1, Q);
}

void TLinePPConstructor::GetPromptText(Integer Step, std::string& Text) {
  StepPrompt(Step, {"con_line_start_point", "con_line_end_point"}, Text);
}

// Null when no AktuellWindow hook is set; the item then keeps the values it was created with.
TAktuell* TLinePPConstructor::GetAktuell() {
  return AktuellWindow ? AktuellWindow(TAktuellKind::KonEl) : nullptr;
}

// ================================================================== grooves

void TGroovePPConstructor::ChildDone(TPickBase* AChild) {
  if (!TakePoint(*this, AChild, 2)) return;
  auto Nut = MakeItem<TItemNut>(*this);
  Nut->P0()->Assign(GetPointRef(1));
  Nut->P1()->Assign(GetPointRef(2));
  if (TAktuell* A = GetAktuell()) {
    TakeFeed(A, Nut->Feed());
    // Width, tool type and correction are copied as a set from one source, and the correction also
    // decides on which side Track draws the band.
    Nut->Width()->Assign(A->DValue());
    Nut->Tooltype()->SetValue(A->GetToolType());
    Nut->Correct()->SetValue(A->GetKorrektur());
  }
  Finish(*this, std::move(Nut));
}

void TGroovePPConstructor::Track(const TVektor& P) {
  TPickBase::Track(P);
  TRealWorld* W = GetRealWorld();
  if (FStep != 1 || !W) return;
  TVektor Q = P, P1;
  Constrain(Q);
  GetPoint(1, P1);
  W->DrawMarker(P1);
  // Coincident points give no direction to shift the edges along, so only the marker is drawn.
  if (Same(P1, Q)) return;
  TAktuell* A = GetAktuell();
  const Extended Width = A ? A->DValue()->Value() : 0;
  const Integer Korr = A ? A->GetKorrektur() : 0;
  TVektor A0 = P1, A1 = Q, B0 = P1, B1 = Q;
  // A and B are the two long edges, both starting on the clicked line. For a width of 10,
  // correction 1 leaves A there and moves B by 10, correction 2 moves B by -10, and any other
  // value puts the edges at -5 and 5.
  switch (Korr) {
    case 1: Parallele(B0, B1, Width); break;
    case 2: Parallele(B0, B1, -Width); break;
    default:
      Parallele(A0, A1, -Width / 2);
      Parallele(B0, B1, Width / 2);
      break;
  }
  // The corners run round the band: along A, then back along B. Listing B0 before B1 would make
  // the outline cross itself.
  const TVektor Band[] = {A0, A1, B1, B0};
  W->Polygon(Band);
}

void TGroovePPConstructor::GetPromptText(Integer Step, std::string& Text) {
  StepPrompt(Step, {"con_groove_start_point", "con_groove_end_point"}, Text);
}

TAktuell* TGroovePPConstructor::GetAktuell() {
  return AktuellWindow ? AktuellWindow(TAktuellKind::Start) : nullptr;
}

// ==================================================== arc through 3 points

void TArcPPPConstructor::ChildDone(TPickBase* AChild) {
  if (!TakePoint(*this, AChild, 3)) return;
  TVektor P1, P2, P3;
  GetPoint(1, P1);
  GetPoint(2, P2);
  GetPoint(3, P3);
  auto Arc = MakeItem<TItemArc>(*this);
  Arc->SetData3(P1, P2, P3);
  // The depth comes from the Z reference of the last point, as SetData3 is followed by no other
  // depth setting.
  Arc->ArcDef()->Tiefe1()->Assign(GetPointRef(3)->PosZ());
  TakeFeed(GetAktuell(), Arc->Feed());
  Finish(*this, std::move(Arc));
}

void TArcPPPConstructor::Track(const TVektor& P) {
  TPickBase::Track(P);
  TRealWorld* W = GetRealWorld();
  if (FStep < 1 || !W) return;
  TVektor Q = P, P1, P2;
  Constrain(Q);
  GetPoint(1, P1);
  if (FStep == 1) {
    W->DrawMarker(P1);
    W->Line(P1, Q);
    return;
  }
  GetPoint(2, P2);
  W->DrawMarker(P1);
  W->DrawMarker(P2);
  TVektor M;
  Extended R, Sweep;
  // Called only as a test, its results are not used: while the three points give no arc, just the
  // two markers show.
  if (BogenDreiPunkte(P1, P2, Q, M, R, Sweep)) W->Arc3Points(P1, P2, Q);
}

void TArcPPPConstructor::GetPromptText(Integer Step, std::string& Text) {
  StepPrompt(Step, {"con_arc_start_point", "con_arc_mid_point", "con_arc_end_point"}, Text);
}

TAktuell* TArcPPPConstructor::GetAktuell() {
  return AktuellWindow ? AktuellWindow(TAktuellKind::KonEl) : nullptr;
}

// =========================================== arc by centre, start, angle

Extended TArcMPPConstructor::SweepTo(const TVektor& P) {
  // Follows the mouse round the centre and remembers the way it went. While Direction is 0 the
  // signed angle is used; at 100 degrees it sets Direction to 1, and from the next call on the
  // angle is measured in that direction, so it can grow beyond a half turn. Falling below 90
  // degrees sets Direction back to 0, and the arc may then change sides. The call that changes
  // Direction still returns the angle measured the old way.
  TVektor C, S;
  GetPoint(1, C);
  GetPoint(2, S);
  Extended A;
  if (Direction == 0) {
    A = GetDeltaArc(S, P, C);
    if (A > Pi / 2)
      Direction = 1;
    else if (A < -Pi / 2)
      Direction = -1;
  } else {
    A = GetArc(S, P, C, Direction < 0);
    if (std::fabs(A) < Pi / 2) Direction = 0;
  }
  return A;
}

void TArcMPPConstructor::ChildDone(TPickBase* AChild) {
  if (!TakePoint(*this, AChild, 3)) return;
  TVektor C, S, E;
  GetPoint(1, C);
  GetPoint(2, S);
  GetPoint(3, E);
  const Extended A = SweepTo(E);
  // A short sweep leaves Direction at 0, so the sign of the angle decides. For A = -Pi / 3
  // Direction becomes -1 and SetData1 gets 60 degrees with true as its last argument; a zero angle
  // counts as positive.
  if (Direction == 0) Direction = A < 0 ? -1 : 1;
  auto Arc = MakeItem<TItemArc>(*this);
  Arc->SetData1(S, C, Deg(std::fabs(A)), Direction < 0);
  // Point 1 is the centre here, so the depth is taken from point 2, the start of the arc.
  Arc->ArcDef()->Tiefe1()->Assign(GetPointRef(2)->PosZ());
  TakeFeed(GetAktuell(), Arc->Feed());
  Finish(*this, std::move(Arc));
}

void TArcMPPConstructor::Track(const TVektor& P) {
  TPickBase::Track(P);
  if (FStep < 1) return;
  TVektor Q = P, C;
  Constrain(Q);
  // The direction latch follows the mouse, drawn or not.
  const Extended A = FStep == 2 ? SweepTo(Q) : 0;
  TRealWorld* W = GetRealWorld();
  if (!W) return;
  GetPoint(1, C);
  W->DrawMarker(C);
  // With only the centre known, the full circle through the mouse shows the radius the next click
  // would fix.
  if (FStep == 1) {
    W->Circle(C, AbsVektor(SubVektor(Q, C)));
    return;
  }
  TVektor S;
  GetPoint(2, S);
  W->DrawMarker(S);
  // Arc takes the centre before the start, while SetData1 in ChildDone takes the start before the
  // centre.
  W->Arc(C, S, A);
}

void TArcMPPConstructor::GetPromptText(Integer Step, std::string& Text) {
  StepPrompt(Step, {"con_arc_center_point", "con_arc_start_point", "con_arc_angle_point"}, Text);
}

TAktuell* TArcMPPConstructor::GetAktuell() {
  return AktuellWindow ? AktuellWindow(TAktuellKind::KonEl) : nullptr;
}

// ======================================================== vertical drilling

void TVBConstructor::ChildDone(TPickBase* AChild) {
  // One click completes a drilling, so there is no earlier point to compare with and TakePoint is
  // not needed.
  const TVektor P = AChild->Point;
  AChild->ResetPick();
  SetPointRef(1, P);
  auto Drill = MakeItem<TItemBohrung>(*this);
  Drill->Pos()->Assign(GetPointRef(1));
  // Set after Assign so that the zero is not overwritten: the drilling begins at Z 0 whatever
  // height the picked point has.
  Drill->Pos()->PosZ()->SetValue(0);
  if (TAktuell* A = GetAktuell()) {
    Drill->Depth()->Assign(A->ZValue());
    Drill->Diameter()->Assign(A->DValue());
    TakeFeed(A, Drill->Feed());
    Drill->Tooltype()->SetValue(A->GetToolType());
    Drill->Cycle()->SetValue(A->GetCycle());
  }
  Finish(*this, std::move(Drill));
}

void TVBConstructor::GetPromptText(Integer Step, std::string& Text) {
  StepPrompt(Step, {"con_vert_drilling_position"}, Text);
}

TAktuell* TVBConstructor::GetAktuell() {
  return AktuellWindow ? AktuellWindow(TAktuellKind::Bohrung) : nullptr;
}

// ==================================================== contour start point

void TStartPConstructor::Init() {
  TPointConstructor::Init();
  ChangeMode(modEnd);
}

void TStartPConstructor::ChildDone(TPickBase* AChild) {
  const TVektor P = AChild->Point;
  // The picked object is read out before ResetPick, like the point.
  TItemKonturElement* Element = ElementItem(AChild->PickedObject);
  AChild->ResetPick();
  SetPointRef(1, P);
  // An element that already belongs to a contour stays there; the new contour then begins with its
  // start point alone.
  if (Element && dynamic_cast<TItemKontur*>(Element->GetParentItem())) Element = nullptr;
  // A click on the element's end turns the element round, so that it begins at the contour's start
  // point.
  if (Element && Same(P, Element->GetPEnd()->Ref())) Element->Swap();
  auto Path = MakeItem<TItemKontur>(*this);
  Path->StartRef()->Assign(GetPointRef(1));
  if (TAktuell* A = GetAktuell()) {
    TakeFeed(A, Path->Feed());
    Path->Korrekt()->SetValue(A->GetKorrektur());
    Path->Diameter()->Assign(A->DValue());
    Path->Tooltype()->SetValue(A->GetToolType());
  }
  if (Element) {
    std::unique_ptr<TItemBase> Moved;
    // DeleteItem hands the element over, so Moved keeps it alive while its display is removed and
    // until the path takes it. If nothing comes back, the path is finished without an element.
    if (TItemList* List = Element->ParentList()) Moved = List->DeleteItem(Element);
    if (Moved) {
      if (TKelmDoc* Doc = GetDocument()) Doc->DispDeleteItem(Element);
      Path->SetFloating(1);
      Path->AddElement(Moved.release());
    }
  }
  Finish(*this, std::move(Path));
  // The next start point begins in the same mode as the first one did after Init.
  ChangeMode(modEnd);
}

void TStartPConstructor::GetPromptText(Integer Step, std::string& Text) {
  StepPrompt(Step, {"con_start_point_position"}, Text);
}

TAktuell* TStartPConstructor::GetAktuell() {
  return AktuellWindow ? AktuellWindow(TAktuellKind::Start) : nullptr;
}

// ============================================ tools that start with a pick

void TObjectConstructor::Init() {
  // The base Init comes first, so the object pick set afterwards is the child that stays.
  TConstructor::Init();
  SetChild(std::make_unique<TPickObject>(this, this));
}

// --------------------------------------------------------- tangential arc

void TArcTPPConstructor::SetStep(Integer S) {
  // The old step is read before the base call overwrites it. The child is exchanged only when the
  // step really changes: step 0 needs an object, step 1 a point.
  const Integer Old = FStep;
  TConstructor::SetStep(S);
  if (S == 1 && Old != 1)
    SetChild(std::make_unique<TPickPoint>(this, this));
  else if (S == 0 && Old != 0)
    SetChild(std::make_unique<TPickObject>(this, this));
}

// With Ortho on, the arc's sweep is rounded to multiples of 45 degrees: 100 / 45 is 2.22, rounded
// 2, so the start is turned by 90 degrees about the centre. Where the points give no arc, P stays
// as it is.
void TArcTPPConstructor::Constrain(TVektor& P) {
  if (!Ortho || FStep != 1) return;
  TVektor P1;
  GetPoint(1, P1);
  TVektor M;
  Extended R, Sweep;
  if (!BogenTang2Punkte(TangentAngle, P1, P, M, R, Sweep)) return;
  const Extended Step45 = Pi / 4;
  const Extended Rounded = std::round(Sweep / Step45) * Step45;
  // Rounded is either zero or at least Pi / 4 in size, so the small limit only separates these
  // two. Below 22.5 degrees the point goes onto the tangent, at its old distance from the start.
  if (std::fabs(Rounded) > 1e-9)
    P = DrehVektor(Rounded, P1, M);
  else
    P = AddPolar(P1, AbsVektor(SubVektor(P, P1)), TangentAngle);
}

void TArcTPPConstructor::ChildDone(TPickBase* AChild) {
  // Everything needed from AChild is read at the top, because SetStep(1) below replaces the child
  // pick; AChild must not be used after that.
  const TVektor P = AChild->Point;
  TDispBase* Obj = AChild->PickedObject;
  AChild->ResetPick();
  if (FStep == 0) {
    if (!Obj) return;
    Element = Obj;
    const TVektor E = Obj->GetEndPoint();
    TangentAngle = Obj->GetTangentenWinkel(E);
    SetPointRef(1, E);
    SetStep(1);
    return;
  }
  TVektor Q = P, P1;
  Constrain(Q);
  GetPoint(1, P1);
  // A click on the start point is ignored and the step stays at 1.
  if (Same(Q, P1)) return;
  SetPointRef(2, P);
  TVektor P2, M;
  GetPoint(2, P2);
  Extended R, Sweep;
  std::unique_ptr<TItemBase> Item;
  // Without an arc, as when the target lies straight along the tangent, the else branch makes a
  // line to the same point.
  if (BogenTang2Punkte(TangentAngle, P1, P2, M, R, Sweep)) {
    // Constrain does nothing while Ortho is off, so the centre goes into point 2 as computed
    // instead of being rounded like an end point. P2 keeps the real end point.
    Ortho = false;
    SetPointRef(2, M);
    auto Arc = MakeItem<TItemArc>(*this);
    Arc->SetData1(P1, M, Deg(std::fabs(Sweep)), Sweep < 0);
    Arc->ArcDef()->Tiefe1()->Assign(GetPointRef(1)->PosZ());
    TakeFeed(GetAktuell(), Arc->Feed());
    Item = std::move(Arc);
  } else {
    auto Line = MakeItem<TItemLine>(*this);
    Line->P0()->Assign(GetPointRef(1));
    Line->P1()->Assign(GetPointRef(2));
    TakeFeed(GetAktuell(), Line->Feed());
    Item = std::move(Line);
  }
  Finish(*this, std::move(Item));
}

void TArcTPPConstructor::Track(const TVektor& P) {
  TPickBase::Track(P);
  TRealWorld* W = GetRealWorld();
  if (FStep != 1 || !W) return;
  TVektor Q = P, P1, M;
  Constrain(Q);
  GetPoint(1, P1);
  W->DrawMarker(P1);
  Extended R, Sweep;
  if (BogenTang2Punkte(TangentAngle, P1, Q, M, R, Sweep))
    W->Arc(M, P1, Sweep);
  else
    W->Line(P1, Q);
}

void TArcTPPConstructor::GetPromptText(Integer Step, std::string& Text) {
  StepPrompt(Step, {"con_arc_tang_element", "con_arc_tang_end_point"}, Text);
}

TAktuell* TArcTPPConstructor::GetAktuell() {
  return AktuellWindow ? AktuellWindow(TAktuellKind::KonEl) : nullptr;
}

// ------------------------------------------------ line tangent to circles

void TLineTTConstructor::ChildDone(TPickBase* AChild) {
  auto* Cir = dynamic_cast<TDispCir*>(AChild->PickedObject);
  // A circle's own LastPick is stored, since the place clicked on the circle goes into the choice
  // of the tangent.
  const TVektor P = Cir ? Cir->LastPick : AChild->Point;
  AChild->ResetPick();
  if (!Cir) return;
  if (FStep == 0) {
    // Centre and radius are copied, so the first display object is not needed again at the second
    // click.
    Center1 = Cir->Centre;
    Radius1 = Cir->Radius;
    SetPointRef(1, P);
    SetStep(1);
    return;
  }
  // Circles with the same centre have no common tangent. This also catches the same circle picked
  // twice; the tool keeps waiting for another.
  if (Same(Cir->Centre, Center1)) return;
  Center2 = Cir->Centre;
  Radius2 = Cir->Radius;
  SetPointRef(2, P);
  TVektor T1, T2;
  // T1 and T2 go in as the two clicked places and come back as the touching points, which then
  // replace points 1 and 2.
  GetPoint(1, T1);
  GetPoint(2, T2);
  // No tangent exists, for example, when one circle lies inside the other. The step stays at 1, so
  // a different second circle can be picked.
  if (!Tangente2Kreise(Center1, Center2, Radius1, Radius2, T1, T2)) return;
  SetPointRef(1, T1);
  SetPointRef(2, T2);
  auto Line = MakeItem<TItemLine>(*this);
  Line->P0()->Assign(GetPointRef(1));
  Line->P1()->Assign(GetPointRef(2));
  TakeFeed(GetAktuell(), Line->Feed());
  Finish(*this, std::move(Line));
}

void TLineTTConstructor::Track(const TVektor& P) {
  TPickBase::Track(P);
  TRealWorld* W = GetRealWorld();
  if (FStep < 1 || !W) return;
  W->DrawMarker(Center1);
  Marker(*this, 1);
}

void TLineTTConstructor::GetPromptText(Integer Step, std::string& Text) {
  StepPrompt(Step, {"con_line_tang_first_element", "con_line_tang_second_element"}, Text);
}

TAktuell* TLineTTConstructor::GetAktuell() {
  return AktuellWindow ? AktuellWindow(TAktuellKind::KonEl) : nullptr;
}

// -------------------------------------------------------------------- trim

namespace {

// Whether the item's end (not its start) is the one nearer P; a tie goes
// to the end unless TieStart.
bool EndIsNearer(TItemKonturElement* Item, const TVektor& P, bool TieStart) {
  // Measured in XY only, so different depths at the two ends do not affect the choice.
  const Extended ToEnd = AbsVektor(SubVektorXY(P, Item->GetPEnd()->Ref()));
  const Extended ToStart = AbsVektor(SubVektorXY(P, Item->GetPStart()->Ref()));
  // With both distances at 5, 5 <= 5 picks the end, while TieStart turns the test into 5 < 5 and
  // picks the start.
  return TieStart ? ToEnd < ToStart : ToEnd <= ToStart;
}

// Moves the end of the element's item nearer Pick (its start when it is
// farther, or on a tie when TieStart) to P.
void TrimTo(TKelmDoc* Doc, TDispBase* Element, const TVektor& Pick, const TVektor& P,
            bool TieStart) {
  TItemKonturElement* Item = ElementItem(Element);
  if (!Item) return;
  // Must come before the change, so that undo records the old end points.
  RecordChange(Doc, Item);
  if (EndIsNearer(Item, Pick, TieStart))
    Item->ChangeEnd(P);
  else
    Item->ChangeStart(P);
  Item->ItemChanged(Item);
}

}  // namespace

void TTrimConstructor::ChildDone(TPickBase* AChild) {
  TDispBase* Obj = AChild->PickedObject;
  AChild->ResetPick();
  if (!dynamic_cast<TDispKonturElement*>(Obj)) return;
  if (FStep == 0) {
    Element1 = Obj;
    // The stored end point later tells TrimTo which end of the item to move.
    SetPointRef(1, Obj->GetEndPoint());
    SetStep(1);
    return;
  }
  if (Obj == Element1) return;
  Element2 = Obj;
  SetPointRef(2, Obj->GetEndPoint());
  TVektor S;
  bool Found = true;
  // A failed intersection arrives as an exception. It is dropped here, and the tool ends without
  // changing either element.
  try {
    Element1->GetIntersect(Element2, S);
  } catch (const std::exception&) {
    Found = false;
  }
  if (Found) {
    TKelmDoc* Doc = GetDocument();
    TVektor P1, P2;
    GetPoint(1, P1);
    GetPoint(2, P2);
    // Both trims lie between one UndoStart and one UndoEnd, so they form a single undo step. The
    // handler below closes it before passing an exception on.
    if (Doc) Doc->UndoStart();
    try {
      // On equal distances the first element moves its end and the second its start, as if the
      // first ran into the second.
      TrimTo(Doc, Element1, P1, S, false);
      if (TrimBoth) TrimTo(Doc, Element2, P2, S, true);
    } catch (...) {
      if (Doc) Doc->UndoEnd();
      throw;
    }
    if (Doc) Doc->UndoEnd();
  }
  Element1 = Element2 = nullptr;
  SetStep(0);
  Done();
}

void TTrimConstructor::GetPromptText(Integer Step, std::string& Text) {
  StepPrompt(Step, {"con_trim_first_element", "con_trim_second_element"}, Text);
}

TAktuell* TTrimConstructor::GetAktuell() { return nullptr; }

// ------------------------------------------------------------------ fillet

void TFilletConstructor::ChildDone(TPickBase* AChild) {
  TDispBase* Obj = AChild->PickedObject;
  AChild->ResetPick();
  if (!dynamic_cast<TDispKonturElement*>(Obj)) return;
  if (FStep == 0) {
    Element1 = Obj;
    // The clicked place is stored rather than an end point, because Fillet derives the corner from
    // which end lies nearer to it.
    SetPointRef(1, Obj->LastPick);
    SetStep(1);
    return;
  }
  if (Obj == Element1) return;
  Element2 = Obj;
  SetPointRef(2, Obj->LastPick);
  TKelmDoc* Doc = GetDocument();
  if (Doc) Doc->UndoStart();
  // An error is shown and goes no further, so UndoEnd and the reset of the step below still run.
  try {
    Fillet();
  } catch (const std::exception& E) {
    ShowCadError(E);
  }
  if (Doc) Doc->UndoEnd();
  Element1 = Element2 = nullptr;
  SetStep(0);
  Done();
}

void TFilletConstructor::Fillet() {
  auto* E1 = dynamic_cast<TDispKonturElement*>(Element1);
  auto* E2 = dynamic_cast<TDispKonturElement*>(Element2);
  TItemKonturElement* I1 = ElementItem(E1);
  TItemKonturElement* I2 = ElementItem(E2);
  TVektor Pick1, Pick2;
  GetPoint(1, Pick1);
  GetPoint(2, Pick2);
  TAktuell* A = GetAktuell();
  // Without a TAktuell the radius is 0, which joins the two elements at the corner without an arc.
  const Extended R = A ? A->DValue()->Value() : 0;

  // The first element runs towards the end nearer its pick, the second
  // away from the end nearer its pick (as seen on the display objects,
  // whose order need not be the item's).
  auto Near = [](TDispKonturElement* E, const TVektor& P) {
    return AbsVektor(SubVektorXY(P, E->GetP2())) <= AbsVektor(SubVektorXY(P, E->GetP1()));
  };
  const bool Rev1 = !Near(E1, Pick1);
  const bool Rev2 = Near(E2, Pick2);
  // A2 and B1 are the ends that meet at the corner. If the first pick is nearer P1, Rev1 is true
  // and A runs from P2 to P1; if the second is nearer P2, Rev2 is true and B starts at P2.
  const TVektor A1 = Rev1 ? E1->GetP2() : E1->GetP1();
  const TVektor A2 = Rev1 ? E1->GetP1() : E1->GetP2();
  const TVektor B1 = Rev2 ? E2->GetP2() : E2->GetP1();
  const TVektor B2 = Rev2 ? E2->GetP1() : E2->GetP2();
  auto* C1 = dynamic_cast<TDispArc*>(E1);
  auto* C2 = dynamic_cast<TDispArc*>(E2);
  // A negative sweep runs clockwise, and reversing the run flips that: a negative sweep with Rev
  // set gives false.
  auto Clock = [](TDispArc* C, bool Rev) { return (C->Sweep < 0) != Rev; };

  TVektor M, T1, T2;
  bool CW = false, Ok;
  if (!C1 && !C2) {
    Ok = Runden2Ger(A1, A2, B1, B2, R, M, T1, T2, CW);
  } else if (!C1 && C2) {
    Ok = RundenGerKrs(A1, A2, B1, B2, C2->Centre, Clock(C2, Rev2), R, M, T1, T2, CW);
  } else if (C1 && !C2) {
    // The routine takes the line first: swapped elements, reversed run.
    Ok = RundenGerKrs(B2, B1, A2, A1, C1->Centre, !Clock(C1, Rev1), R, M, T2, T1, CW);
    // The call above went through the corner from B to A, so the fillet's direction is turned back
    // to the run from A to B.
    CW = !CW;
  } else {
    Ok = Runden2Krs(A1, A2, B1, B2, C1->Centre, C2->Centre, Clock(C1, Rev1), Clock(C2, Rev2), R,
                    M, T1, T2, CW);
  }
  // Nothing has been changed up to here, so a radius that does not fit leaves both items as they
  // were.
  if (!Ok) return;

  TKelmDoc* Doc = GetDocument();
  // Each tangent point takes the height of the corner end it replaces.
  T1.z = A2.z;
  T2.z = B1.z;
  SetPointRef(1, T1);
  SetPointRef(2, T2);
  // Each item's end at the corner moves to its tangent point.
  for (auto [Item, Corner, T] : {std::tuple{I1, A2, T1}, std::tuple{I2, B1, T2}}) {
    if (!Item) continue;
    RecordChange(Doc, Item);
    // Asked of the item itself, because its start and end may be the reverse of the display
    // object's.
    if (EndIsNearer(Item, Corner, false))
      Item->ChangeEnd(T);
    else
      Item->ChangeStart(T);
    Item->ItemChanged(Item);
  }
  if (R <= 0) return;
  auto Arc = MakeItem<TItemArc>(*this);
  Arc->SetData0(T1, T2, R, false, CW);
  Arc->ArcDef()->Tiefe1()->Assign(GetPointRef(2)->PosZ());
  Integer Feed = I1 ? I1->Feed()->Value() : 0;
  // The slower feed wins: 800 and 500 give 500. A 0 on either item gives 0, and with only one item
  // its feed is taken.
  if (I2 && (!I1 || (Feed > 0 && I2->Feed()->Value() < Feed))) Feed = I2->Feed()->Value();
  Arc->Feed()->SetValue(Feed);
  TItemBase* Group = I1 ? I1->GetParentItem() : (I2 ? I2->GetParentItem() : nullptr);
  // The arc joins the group of the first item, or of the second if there is no first. With no
  // parent, or with the plate as parent, it goes through the document's AddItem.
  if (!Group || dynamic_cast<TItemPlatte*>(Group) || !dynamic_cast<TItemGruppe*>(Group)) {
    NewItem = Arc.get();
    if (Doc) Doc->AddItem(Arc.release());
    NewItem = nullptr;
    return;
  }
  // The plain pointer is kept because release empties Arc, and the item still has to be drawn.
  TItemBase* Raw = Arc.get();
  static_cast<TItemGruppe*>(Group)->AddElement(Arc.release());
  if (Doc) {
    // Adding straight to the group bypasses AddItem, so drawing the arc, marking the document and
    // sending both notices are done here.
    Doc->DrawItemToDispList(Raw);
    Doc->SetModified(true);
    Doc->StructureChanged();
    Doc->DisplayChanged();
  }
}

void TFilletConstructor::GetPromptText(Integer Step, std::string& Text) {
  StepPrompt(Step, {"con_fillet_first_element", "con_fillet_second_element"}, Text);
}

TAktuell* TFilletConstructor::GetAktuell() {
  return AktuellWindow ? AktuellWindow(TAktuellKind::Radius) : nullptr;
}

// ---------------------------------------------------------------- parallel

void TParallelConstructor::ChildDone(TPickBase* AChild) {
  TDispBase* Obj = AChild->PickedObject;
  const TVektor Click = AChild->Point;
  AChild->ResetPick();
  auto* K = dynamic_cast<TDispKonturElement*>(Obj);
  if (!K) return;
  Element = Obj;
  // The side is taken against the item's own run where there is one: the
  // copy is moved along that run.
  TItemKonturElement* Item = ElementItem(Obj);
  std::unique_ptr<TElement> Geo = Item ? Item->GetKonturElement() : K->GetKonturElement();
  const Integer Side = Geo ? Geo->GetSide(Click) : 0;
  // Side 0 means no geometry or a click that lies on neither side, and the tool waits for another
  // pick. Past this line Geo is not null.
  if (Side == 0) return;
  TAktuell* A = GetAktuell();
  Extended D = A ? A->DValue()->Value() : 0;
  // The sign carries the side: a distance of 5 becomes -5 on the negative side.
  if (Side < 0) D = -D;
  std::unique_ptr<TItemBase> Result;
  if (Item) {
    // The shift is applied to a copy, so the picked item stays in place. If MakeParallel refuses,
    // the copy is freed and Result stays empty.
    std::unique_ptr<TItemBase> Copy = CloneItem(Item);
    auto* E = dynamic_cast<TItemKonturElement*>(Copy.get());
    if (E && E->MakeParallel(D)) Result = std::move(Copy);
  } else if (Geo->Parallele(D)) {
    if (auto* Arc = dynamic_cast<TBogen*>(Geo.get())) {
      auto Item = MakeItem<TItemArc>(*this);
      Item->SetData1(Arc->P0(), Arc->PM(), Deg(std::fabs(Arc->Phi())), Arc->Clock());
      Result = std::move(Item);
    } else if (dynamic_cast<TGerade*>(Geo.get())) {
      auto Item = MakeItem<TItemLine>(*this);
      Item->ChangeStart(Geo->P0());
      Item->ChangeEnd(Geo->P1());
      Result = std::move(Item);
    }
  }
  // An impossible parallel adds nothing, yet the tool still reports that it is done. The step was
  // never raised, so it needs no reset.
  if (Result)
    if (TKelmDoc* Doc = GetDocument()) Doc->AddItem(Result.release());
  Element = nullptr;
  Done();
}

void TParallelConstructor::GetPromptText(Integer Step, std::string& Text) {
  StepPrompt(Step, {"con_parallel_element"}, Text);
}

TAktuell* TParallelConstructor::GetAktuell() {
  return AktuellWindow ? AktuellWindow(TAktuellKind::Abstand) : nullptr;
}

}  // namespace kl
