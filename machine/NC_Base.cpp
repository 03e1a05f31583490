#include "machine/NC_Base.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include "machine/Cfgtypes.h"
#include "machine/Maschine.h"
#include "machine/MultiTool.h"
#include "machine/Ncglobal.h"
#include "platform/Rounding.h"

namespace kl {

namespace {

std::atomic<Cardinal> CreationCounter{0};

void AddPlace(TPlaceSet& Set, Integer Place) {
  if (Place >= 0 && Place < static_cast<Integer>(Set.size())) Set.set(static_cast<std::size_t>(Place));
}

Integer CheckedInt(Int64 V) {
  if (V < std::numeric_limits<Integer>::min() || V > std::numeric_limits<Integer>::max())
    throw EIntOverflow();
  return static_cast<Integer>(V);
}

// -1, 0 or 1 for A below, equal to (within Eps) or above B.
Integer CompareEps(Extended A, Extended B) {
  if (std::fabs(A - B) <= Eps) return 0;
  return A < B ? -1 : 1;
}

}  // namespace

// ------------------------------------------------------------- TGeoElement

std::unique_ptr<TRefNode> TGeoElement::Create() const { return std::make_unique<TGeoElement>(); }

bool TGeoElement::InheritsFrom(const std::string& Name) const {
  return Name == "TGeoElement" || Name == "TRefNode";
}

TVektor TGeoElement::GetRotPoint() const { return RotPoint; }
Extended TGeoElement::GetRotAngle() const { return RotAngle; }
void TGeoElement::SetRotPoint(const TVektor& P) { RotPoint = P; }
void TGeoElement::SetRotAngle(Extended A) { RotAngle = A; }

void TGeoElement::KeepOriginal() {
  OrigStart = StartPoint;
  OrigEnd = EndPoint;
}

void TGeoElement::SetFace(Integer AFace) {
  Face = static_cast<Cardinal>(AFace);
  TurnAxis = GetTurnAxis(AFace);
}

void TGeoElement::TranslateAxis(Integer Axis, Extended Value) {
  Translate(GetAxisVektor(Axis, Value));
}

void TGeoElement::Translate(const TVektor& V) {
  StartPoint = AddVektor(StartPoint, V);
  EndPoint = AddVektor(EndPoint, V);
  StartBottom = AddVektor(StartBottom, V);
  EndBottom = AddVektor(EndBottom, V);
  OrigStart = AddVektor(OrigStart, V);
  OrigEnd = AddVektor(OrigEnd, V);
}

void TGeoElement::AddDepth(Extended D) {
  StartDepth += D;
  EndDepth += D;
}

void TGeoElement::Write(TMachine*) {}

TVektor TGeoElement::RotatePoint(const TVektor& P) const {
  return DrehVektor(GetRotAngle(), P, GetRotPoint());
}

TVektor TGeoElement::UnrotatePoint(const TVektor& P) const {
  return DrehVektor(-GetRotAngle(), P, GetRotPoint());
}

bool TGeoElement::SameWorkPiece(const TGeoElement* Other) const {
  return Other && Other->WorkPieceIndex == WorkPieceIndex;
}

void TGeoElement::Reverse() {
  std::swap(StartPoint, EndPoint);
  std::swap(StartBottom, EndBottom);
  std::swap(OrigStart, OrigEnd);
}

void TGeoElement::SetStartDepth(Extended D) {
  StartDepth = D;
  StartBottom = SideAddDepth(static_cast<Integer>(Face), StartPoint, D);
}

void TGeoElement::SetEndDepth(Extended D) {
  EndDepth = D;
  EndBottom = SideAddDepth(static_cast<Integer>(Face), EndPoint, D);
}

void TGeoElement::UpdateBottoms() {
  SetStartDepth(StartDepth);
  SetEndDepth(EndDepth);
}

void TGeoElement::AssignTo(TPersistent* Dest) const {
  auto* d = dynamic_cast<TGeoElement*>(Dest);
  if (!d) {
    TRefNode::AssignTo(Dest);
    return;
  }
  if (d == this) return;
  d->RotAngle = RotAngle;
  d->RotPoint = RotPoint;
  d->WorkPieceIndex = WorkPieceIndex;
  d->StartDepth = StartDepth;
  d->EndDepth = EndDepth;
  d->StartBottom = StartBottom;
  d->EndBottom = EndBottom;
  d->ItemId = ItemId;
  d->TurnAxis = TurnAxis;
  d->Face = Face;
  d->StartPoint = StartPoint;
  d->EndPoint = EndPoint;
  d->OrigStart = OrigStart;
  d->OrigEnd = OrigEnd;
  d->DeltaCount = DeltaCount;
  d->DeltaDepth = DeltaDepth;
  d->Depth0 = Depth0;
}

// -------------------------------------------------------------- TK_Element

std::unique_ptr<TRefNode> TK_Element::Create() const { return std::make_unique<TK_Element>(); }

bool TK_Element::InheritsFrom(const std::string& Name) const {
  return Name == "TK_Element" || TGeoElement::InheritsFrom(Name);
}

void TK_Element::SetFeed(Integer AFeed) {
  Feed = AFeed;
  if (AFeed >= 10)
    FeedValue = AFeed;
  else if (AFeed == 0)
    FeedValue = 100;
  else
    FeedValue = 10.0L * AFeed;
}

void TK_Element::RemoveIt() {
  Group = nullptr;
  TGeoElement::RemoveIt();
}

TVektor TK_Element::GetRotPoint() const {
  return Group ? Group->GetRotPoint() : TGeoElement::GetRotPoint();
}

Extended TK_Element::GetRotAngle() const {
  return Group ? Group->GetRotAngle() : TGeoElement::GetRotAngle();
}

void TK_Element::SetRotPoint(const TVektor& P) {
  if (Group) throw ENcError("no SETROT on child elements");
  TGeoElement::SetRotPoint(P);
}

void TK_Element::SetRotAngle(Extended A) {
  if (Group) throw ENcError("no SETROT on child elements");
  TGeoElement::SetRotAngle(A);
}

Integer TK_Element::GetPartCode(TMachine* Machine) const {
  if (PartCode != -1) return PartCode;
  if ((Machine && Machine->ElementFlag()) || Next()) return -1;
  return 0;
}

Integer TK_Element::CompareElement(const TK_Element* Other) const {
  if (!Other) return 1;
  const std::string a = ClassName(), b = Other->ClassName();
  if (a != b) return a < b ? -1 : 1;
  const TVektor d1 = SubVektor(EndPoint, StartPoint);
  const TVektor d2 = SubVektor(Other->EndPoint, Other->StartPoint);
  if (Integer r = CompareEps(d1.x, d2.x)) return r;
  if (Integer r = CompareEps(d1.y, d2.y)) return r;
  return CompareEps(d1.z, d2.z);
}

void TK_Element::GetExtent(const TVektor&, TVektor& Min, Extended& Angle, Extended& Area,
                           TVektor& Max) const {
  Min = MinPoint(StartPoint, EndPoint);
  Max = MaxPoint(StartPoint, EndPoint);
  Angle = 0;
  Area = 0;
}

Integer TK_Element::PointSide(const TVektor&) const { return 0; }

Integer TK_Element::Intersect(const TK_Element*, TVektor& P, Integer& N, TVektor& P2) const {
  P = NullVektor;
  P2 = NullVektor;
  N = 0;
  return 0;
}

Integer TK_Element::AngleInside(const TVektor&, bool) const { return 0; }
Extended TK_Element::TangentAngle(const TVektor&) const { return 0; }
void TK_Element::TrimTo(const TVektor&, bool) {}
void TK_Element::Extend(Extended) {}

void TK_Element::AssignTo(TPersistent* Dest) const {
  TGeoElement::AssignTo(Dest);
  auto* d = dynamic_cast<TK_Element*>(Dest);
  if (!d || d == this) return;
  // The copy is loose until a group adds it.
  d->FeedValue = FeedValue;
  d->Flag = Flag;
  d->PartCode = PartCode;
  d->ElementType = ElementType;
  d->Length = Length;
  d->Option = Option;
  d->Feed = Feed;
}

// ---------------------------------------------------------------- TToolPos

TToolPos::~TToolPos() {
  if (Proxy && Proxy->ToolPos == this) {
    Proxy->ToolPos = nullptr;
    Proxy->Active = false;
  }
}

std::unique_ptr<TRefNode> TToolPos::Create() const { return std::make_unique<TToolPos>(); }

void TToolPos::AssignTo(TPersistent* Dest) const {
  auto* d = dynamic_cast<TToolPos*>(Dest);
  if (!d) {
    TRefNode::AssignTo(Dest);
    return;
  }
  if (d == this) return;
  d->PlaceNr = PlaceNr;
  d->StartPoint = StartPoint;
  d->EndPoint = EndPoint;
  d->Extra1 = Extra1;
  d->Extra2 = Extra2;
  d->EndDepth = EndDepth;
  d->HeadNr = HeadNr;
  d->RangeValue = RangeValue;
  d->Score = Score;
  d->OrderKey = OrderKey;
  d->Feed = Feed;
  d->PlaceSet = PlaceSet;
  d->Selectable = Selectable;
  d->OrderHeadNr = OrderHeadNr;
}

// ----------------------------------------------------------- TToolPosProxy

TToolPosProxy::~TToolPosProxy() {
  if (Active && ToolPos && ToolPos->Proxy == this) ToolPos->Proxy = nullptr;
}

std::unique_ptr<TRefNode> TToolPosProxy::Create() const {
  return std::make_unique<TToolPosProxy>();
}

void TToolPosProxy::Add(TToolPos* Pos) {
  if (!Pos) return;
  if (!ToolPos) {
    ToolPos = Pos;
    PlaceSet.reset();
    AddPlace(PlaceSet, Pos->PlaceNr);
    return;
  }
  AddPlace(PlaceSet, Pos->PlaceNr);
  if (Pos->PlaceNr < ToolPos->PlaceNr) ToolPos = Pos;
}

void TToolPosProxy::SetActive(bool A) {
  if (A == Active) return;
  if (ToolPos) {
    if (A) {
      if (ToolPos->Proxy && ToolPos->Proxy != this)
        throw EAssertionFailed("Proxy-Error: not nil");
      ToolPos->Proxy = this;
    } else {
      if (ToolPos->Proxy && ToolPos->Proxy != this)
        throw EAssertionFailed("Proxy-Error: not self");
      ToolPos->Proxy = nullptr;
    }
  }
  Active = A;
}

std::unique_ptr<TRefList> TToolPosProxyList::Create() const {
  return std::make_unique<TToolPosProxyList>();
}

// ----------------------------------------------------------------- TNC_Obj

TNC_Obj::TNC_Obj() : FCreationNr(++CreationCounter) {}

TNC_Obj::~TNC_Obj() {
  SetParentObj(nullptr);
  for (TNC_Obj* child : FChildren) child->FParentObj = nullptr;
  FChildren.clear();
  CurrentToolPos = nullptr;
}

std::unique_ptr<TRefNode> TNC_Obj::Create() const { return std::make_unique<TNC_Obj>(); }

bool TNC_Obj::InheritsFrom(const std::string& Name) const {
  return Name == "TNC_Obj" || TGeoElement::InheritsFrom(Name);
}

void TNC_Obj::SetParentObj(TNC_Obj* Parent) {
  if (Parent == FParentObj) return;
  if (FParentObj) {
    auto& c = FParentObj->FChildren;
    c.erase(std::remove(c.begin(), c.end(), this), c.end());
  }
  FParentObj = Parent;
  if (Parent) Parent->FChildren.push_back(this);
}

void TNC_Obj::Translate(const TVektor& V) {
  TGeoElement::Translate(V);
  BoxMin = AddVektor(BoxMin, V);
  BoxMax = AddVektor(BoxMax, V);
  Position = AddVektor(Position, V);
}

void TNC_Obj::Write(TMachine* Machine) { WriteTo(Machine); }

void TNC_Obj::Prepare(TRefList*) {}
void TNC_Obj::ApplyOffsetXY(Extended) {}

void TNC_Obj::SelectTool(TMachine* Machine) {
  if (CurrentToolPos && Machine)
    Machine->SelectPlace(CurrentToolPos->PlaceNr, static_cast<Integer>(Face));
}

std::unique_ptr<TToolPos> TNC_Obj::MakeToolPos(Integer PlaceIndex, TMachine* Machine) {
  std::unique_ptr<TToolPos> pos;
  if (!Machine || !Machine->Definition()) return pos;
  Integer score = 0;
  Integer code = 0;
  Machine->SetPlaceData(Machine->PlaceData(PlaceIndex));
  if (!CheckToolKind(Machine->PlaceRecord().Tooltype, score))
    code = 1;
  else if (!CheckToolType(Machine, score))
    code = 1;
  else if (!CheckDirection(Machine, score))
    code = 2;
  else if (!CheckRotation(Machine))
    code = 3;
  else if (!CheckDiameter(Machine))
    code = 4;
  else if (!CheckDepth(Machine))
    code = 11;
  else {
    Machine->SelectPlace(PlaceIndex, static_cast<Integer>(Face));
    TVektor start = StartPoint, end = EndPoint;
    Extended value = 0;
    if (Machine->CheckRange(BoxMin, BoxMax, 0, EndDepth, start, end, code, value)) {
      const Integer head = Machine->PlaceRecord().HeadNr;
      pos = NewToolPos(head, PlaceIndex, start, end, value, head);
      if (pos) pos->Score = score;
    }
  }
  WorstError = std::max(WorstError, code);
  return pos;
}

bool TNC_Obj::CheckToolType(TMachine* Machine, Integer& Score) {
  const TPlaceRecord& rec = Machine->PlaceRecord();
  if (ToolType != 0) return rec.Type == ToolType;
  if (rec.Tooltype == 3 || std::fabs(Diameter) < 1e-12L) return false;
  Score += 2;
  return true;
}

bool TNC_Obj::CheckRotation(TMachine* Machine) {
  if (!Machine->CheckLeftRight() || Rotation == 0) return true;
  const bool left = Machine->PlaceRecord().TurnLeft;
  if (Rotation == 1) return !left;
  if (Rotation == 2) return left;
  return true;
}

bool TNC_Obj::CheckDirection(TMachine* Machine, Integer& Score) {
  const Integer dir = Machine->PlaceRecord().Direction;
  const Integer face = static_cast<Integer>(Face);
  if (std::abs(dir) == face) return true;
  if (face >= 1 && face <= 5 && dir < 0) {
    Score += 1;
    return true;
  }
  return false;
}

bool TNC_Obj::CheckDiameter(TMachine*) { return true; }

bool TNC_Obj::CheckDepth(TMachine* Machine) {
  const Extended depth = Through ? Machine->ThroughDepth(static_cast<Integer>(Face)) : EndDepth;
  return depth <= Machine->PlaceRecord().UseLength;
}

void TNC_Obj::MakeToolPositions(TMachine* Machine) {
  WorstError = 0;
  if (!Machine || !Machine->Definition()) return;
  Machine->ReportProgress(WorkPieceIndex, 0);
  OrderKey = CalcOrderKey(Machine);
  const Integer n = Machine->Definition()->PlaceCount();
  for (Integer i = 1; i <= n; ++i) AddToolPos(MakeToolPos(i, Machine));
}

bool TNC_Obj::IsMinimized(TMachine* Machine) {
  return Machine && Machine->IsMinimizedClass(*this);
}

Integer TNC_Obj::CalcOrderKey(TMachine* Machine) {
  const Int64 kind = Machine ? Machine->Priority(KindIndex) : 0;
  const Integer prio = CheckedInt(100LL * Priority);
  const Integer sub = CheckedInt(10LL * SubOrder);
  return CheckedInt(CheckedInt(kind + prio) + static_cast<Int64>(sub));
}

void TNC_Obj::AfterPrepare(TNC_WP*) {}

std::unique_ptr<TToolPos> TNC_Obj::NewToolPos(Integer HeadNr, Integer PlaceIndex,
                                              const TVektor& Start, const TVektor& End,
                                              Extended Value, Integer HeadNr2) {
  auto pos = std::make_unique<TToolPos>();
  pos->PlaceNr = static_cast<Word>(PlaceIndex);
  pos->StartPoint = Start;
  pos->EndPoint = End;
  pos->EndDepth = EndDepth;
  pos->HeadNr = HeadNr;
  pos->Owner = this;
  pos->RangeValue = Value;
  pos->OrderKey = OrderKey;
  pos->Feed = Feed;
  AddPlace(pos->PlaceSet, PlaceIndex);
  pos->OrderHeadNr = HeadNr2;
  return pos;
}

void TNC_Obj::SplitLeftRight() {}

void TNC_Obj::AddToolPos(std::unique_ptr<TToolPos> Pos) {
  if (!Pos) return;
  Pos->Owner = this;
  TRefNode* n = ToolPositions.Head();
  while (n && static_cast<TToolPos*>(n)->Score <= Pos->Score) n = n->Next();
  if (n)
    ToolPositions.PlaceBefore(Pos.release(), n);
  else
    ToolPositions.Append(Pos.release());
}

bool TNC_Obj::CheckToolKind(Integer, Integer&) { return true; }
Integer TNC_Obj::GetRotation() const { return Rotation; }
void TNC_Obj::SetRotation(Integer R) { Rotation = R; }

Integer TNC_Obj::SequenceCode(bool Flag) const {
  if (!Flag) return 0;
  return NextObj() ? 1 : 2;
}

void TNC_Obj::WriteTo(TMachine* Machine) {
  if (!Machine) return;
  Machine->SelectPlace(ToolPosNr(), static_cast<Integer>(Face));
  Machine->SetFace(static_cast<Integer>(Face));
}

void TNC_Obj::SelectPlaceTool(TMachine* Machine) {
  if (!Machine) return;
  const Integer mode = CurrentToolPos ? static_cast<Integer>(Trunc(CurrentToolPos->RangeValue)) : 0;
  Machine->SelectPlaceTool(ToolPosNr(), mode, ToolPosSet());
}

void TNC_Obj::AnnounceNextTool(TMachine* Machine, Integer PlaceNr, const TPlaceSet& Places) {
  // A loop, not a recursion: a long run of objects on one place would
  // otherwise nest once per object on the worker's stack.
  const void* run = FAnnounceRun;
  std::vector<TNC_Obj*> passed;
  TNC_Obj* o = this;
  while (o) {
    const TAnnounced& a = o->FAnnounced;
    if (run && o->FAnnounceRun == run && a.Run == run && a.Place == PlaceNr && a.Places == Places) {
      // The objects up to the stop pass this announcement on, as they did
      // before; the stop announces again.
      o = a.Stop;
      if (!o) break;
    }
    TNC_Obj* next = o->AnnounceStep(Machine, PlaceNr, Places);
    if (!next) break;
    if (run) passed.push_back(o);
    o = next;
  }
  for (TNC_Obj* p : passed)
    if (p->FAnnounceRun == run) p->FAnnounced = TAnnounced{run, PlaceNr, Places, o};
}

void TNC_Obj::SetAnnounceRun(const void* Run) {
  FAnnounceRun = Run;
  FAnnounced = TAnnounced{};
}

TNC_Obj* TNC_Obj::AnnounceStep(TMachine* Machine, Integer PlaceNr, const TPlaceSet& Places) {
  if (!Machine) return nullptr;
  if (PlaceNr == ToolPosNr() && Places == ToolPosSet()) return NextObj();
  Machine->SetNextTool(ToolPosNr());
  Machine->SetNextPlaceSet(ToolPosSet());
  return nullptr;
}

void TNC_Obj::BeforeWrite(TMachine* Machine) {
  if (!Machine) return;
  if (TNC_Obj* next = NextObj())
    next->SelectPlaceTool(Machine);
  else
    Machine->SelectPlaceTool(0, 0, TPlaceSet());
}

void TNC_Obj::AnnounceAfter(TMachine* Machine) {
  if (!Machine) return;
  Machine->SetNextTool(0);
  Machine->SetNextPlaceSet(TPlaceSet());
  if (TNC_Obj* next = NextObj()) next->AnnounceNextTool(Machine, ToolPosNr(), ToolPosSet());
}

void TNC_Obj::ApplyMultiTool(const TMultiTool& Entry) {
  if (Entry.Tooltype >= 0) ToolType = Entry.Tooltype;
  Priority = CheckedInt(static_cast<Int64>(Priority) + Entry.Priority);
  if (Entry.Diameter >= 0) Diameter = Entry.Diameter;
  ApplyOffsetXY(Entry.OffsetXY);
  AddDepth(Entry.OffsetZ);
}

Integer TNC_Obj::CompareObject(const TNC_Obj*) const { return 0; }

bool TNC_Obj::HasToolPos() const { return ToolPosNr() > 0; }

TNC_Obj* TNC_Obj::NextObj() const { return dynamic_cast<TNC_Obj*>(Next()); }

TToolPos* TNC_Obj::FirstToolPos() const { return static_cast<TToolPos*>(ToolPositions.Head()); }

void TNC_Obj::Init(const TVektor& Pos, Integer AFeed, Extended Depth, Integer AToolType) {
  Position = Pos;
  StartPoint = Pos;
  EndPoint = Pos;
  BoxMin = Pos;
  BoxMax = Pos;
  StartDepth = Depth;
  EndDepth = Depth;
  Feed = AFeed;
  ToolType = AToolType;
  UpdateBottoms();
}

Integer TNC_Obj::ToolPosNr() const { return CurrentToolPos ? CurrentToolPos->PlaceNr : 0; }

TVektor TNC_Obj::ToolPosStart() const {
  return CurrentToolPos ? CurrentToolPos->StartPoint : StartPoint;
}

TVektor TNC_Obj::ToolPosEnd() const {
  return CurrentToolPos ? CurrentToolPos->EndPoint : EndPoint;
}

TPlaceSet TNC_Obj::ToolPosSet() const {
  return CurrentToolPos ? CurrentToolPos->PlaceSet : TPlaceSet();
}

Integer TNC_Obj::ToolPosHead() const { return CurrentToolPos ? CurrentToolPos->OrderHeadNr : 0; }

void TNC_Obj::SetCurrentToolPos(TToolPos* Pos) {
  CurrentToolPos = Pos;
  if (Pos) Pos->Selectable = true;
}

void TNC_Obj::SetToolPosSet(const TPlaceSet& Places) {
  if (CurrentToolPos) CurrentToolPos->PlaceSet = Places;
}

std::unique_ptr<TNC_Obj> TNC_Obj::Copy() const {
  std::unique_ptr<TRefNode> n = Create();
  auto* obj = dynamic_cast<TNC_Obj*>(n.get());
  if (!obj) throw EInvalidCast();
  n.release();
  std::unique_ptr<TNC_Obj> copy(obj);
  copy->Assign(this);
  return copy;
}

void TNC_Obj::AssignTo(TPersistent* Dest) const {
  TGeoElement::AssignTo(Dest);
  auto* d = dynamic_cast<TNC_Obj*>(Dest);
  if (!d || d == this) return;
  d->Rotation = Rotation;
  d->OrderKey = OrderKey;
  d->SourceId = SourceId;
  d->CopyNr = CopyNr;
  d->BoxMin = BoxMin;
  d->BoxMax = BoxMax;
  d->Position = Position;
  d->Diameter = Diameter;
  d->Area = Area;
  d->Through = Through;
  d->Remove = Remove;
  d->Priority = Priority;
  d->SubOrder = SubOrder;
  d->KindIndex = KindIndex;
  d->Feed = Feed;
  d->ToolType = ToolType;
  d->WorstError = WorstError;
  d->CurrentToolPos = nullptr;
  d->ToolPositions.Clear();
  for (TRefNode* n = ToolPositions.Head(); n; n = n->Next()) {
    auto* src = static_cast<TToolPos*>(n);
    auto copy = std::make_unique<TToolPos>();
    copy->Assign(src);
    copy->Owner = d;
    if (src == CurrentToolPos) d->CurrentToolPos = copy.get();
    d->ToolPositions.Append(copy.release());
  }
  d->FCreationNr = FCreationNr;
  d->SetParentObj(FParentObj == d ? nullptr : FParentObj);
}

// --------------------------------------------------------------- TK_Gruppe

std::unique_ptr<TRefNode> TK_Gruppe::Create() const { return std::make_unique<TK_Gruppe>(); }

bool TK_Gruppe::InheritsFrom(const std::string& Name) const {
  return Name == "TK_Gruppe" || TNC_Obj::InheritsFrom(Name);
}

void TK_Gruppe::AddElement(TK_Element* E) {
  if (!E) return;
  Elements.Append(E);
  E->Group = this;
}

void TK_Gruppe::Reverse() {
  TNC_Obj::Reverse();
  Elements.Reverse();
}

TK_Element* TK_Gruppe::FirstElement() const { return static_cast<TK_Element*>(Elements.Head()); }

TK_Element* TK_Gruppe::LastElement() const { return static_cast<TK_Element*>(Elements.Tail()); }

void TK_Gruppe::AssignFieldsTo(TK_Gruppe* Dest) const { TNC_Obj::AssignTo(Dest); }

void TK_Gruppe::AssignTo(TPersistent* Dest) const {
  TNC_Obj::AssignTo(Dest);
  auto* d = dynamic_cast<TK_Gruppe*>(Dest);
  if (!d || d == this) return;
  d->Elements.Clear();
  for (TRefNode* n = Elements.Head(); n; n = n->Next()) {
    std::unique_ptr<TRefNode> copy = n->Create();
    copy->Assign(n);
    auto* e = dynamic_cast<TK_Element*>(copy.get());
    if (!e) throw EInvalidCast();
    copy.release();
    d->Elements.Append(e);
    e->Group = d;
  }
}

// -------------------------------------------------------------- TNC_Obj_Arr

TNC_Obj_Arr::TNC_Obj_Arr(Integer N) { FItems.resize(static_cast<std::size_t>(std::max(N, 0)) + 1); }

void TNC_Obj_Arr::Put(Integer I, std::unique_ptr<TNC_Obj> Obj) {
  if (I <= 0 || I > Length()) throw ERangeError();
  FItems[static_cast<std::size_t>(I)] = std::move(Obj);
}

TNC_Obj* TNC_Obj_Arr::Get(Integer I) const {
  if (I <= 0 || I > Length()) return nullptr;
  return FItems[static_cast<std::size_t>(I)].get();
}

std::unique_ptr<TNC_Obj> TNC_Obj_Arr::Take(Integer I) {
  if (I <= 0 || I > Length()) return nullptr;
  return std::move(FItems[static_cast<std::size_t>(I)]);
}

}  // namespace kl
