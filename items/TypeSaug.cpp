/*
 * Implements the cups under a panel and the consoles and carriers that hold them: positions,
 * drawing, cup-type geometry and storage. A cup whose parent is a carrier takes its X from that
 * carrier, so the cup follows when the carrier moves. Both kinds reach their position through a
 * layer list in which layer 0 is the item's own reference point. Drawing serves three targets: a
 * contour, an NC record list and the display. Outlines are cached copies moved to the current
 * position, so they must be dropped when position, type or orientation changes. Loading and
 * storing run base class first, in the same field order.
 */
#include "items/TypeSaug.h"

#include <cmath>
#include <span>
#include "geometry/DxfDatei.h"
#include "geometry/FastIni.h"
#include "geometry/GlobUtil.h"
#include "geometry/Global.h"
#include "geometry/Konturen.h"
#include "items/Typedisp.h"
#include "items/UConsoleCups.h"
#include "machine/Loadbase.h"
#include "platform/IniFiles.h"
#include "platform/Rounding.h"
#include "platform/Streams.h"
#include "platform/StringList.h"
#include "platform/SysUtils.h"

namespace kl {

namespace {

// The body version from which layer positions are stored.
constexpr Integer LayerBodyVersion = 50;

// The X offset of the machine table: the panel's X origin, negated when the
// panel is measured from the far X edge.
Extended TableOffsetXOf(TItemBase& Item) {
  const Extended X0 = Item.GetPanelX0();
  return Item.GetPosEdgeX() == 2 ? -X0 : X0;
}

// The Y offset of the machine table.
Extended TableOffsetYOf(TItemBase& Item) {
  // Callers add this value to a table Y to get a panel Y, while the X offset is subtracted, so the
  // two signs are not interchangeable. With origin 100 and panel depth 600 the result is 700 for
  // edge 2 and -100 otherwise.
  if (Item.GetPosEdgeY() == 2) return Item.GetPanelY0() + Item.GetPanelDY();
  return -Item.GetPanelY0();
}

void AddLine(TKontur& K, const TVektor& A, const TVektor& B) {
  K.AddElement(TGerade::Init(A, B, clNone, 0));
}

// Four lines joining the corners, the last back to the first.
void AddCorners(TKontur& K, const std::array<TVektor, 4>& C) {
  for (std::size_t I = 0; I < 4; ++I) AddLine(K, C[I], C[(I + 1) % 4]);
}

// The closed five-point polygon of a rectangle about the origin.
std::vector<TVektor> RectPolygon(Extended HalfX, Extended HalfY, Extended Angle) {
  // The first corner is repeated so that a polyline closes. The points lie about the origin
  // because the display item gets the position separately.
  const std::array<TVektor, 4> C = CalcRTasche(NullVektor, HalfX, HalfY, Angle);
  return {C[0], C[1], C[2], C[3], C[0]};
}

// A null source yields an empty contour, so callers always get an object they own and can move.
std::unique_ptr<TKontur> CopyOf(const TKontur* K) {
  auto C = std::make_unique<TKontur>();
  if (K) C->Assign(K);
  return C;
}

}  // namespace

// ===========================================================================
// TLayerPositions

TLayerPositions::~TLayerPositions() { SetCount(0); }

// Shrinking drops layers from the end. Growing seeds each new layer with a copy of the reference
// point, so a layer used for the first time starts where layer 0 stands.
void TLayerPositions::SetCount(Integer N) {
  if (N < 0) throw ERangeError();
  while (static_cast<Integer>(FItems.size()) > N) FItems.pop_back();
  while (static_cast<Integer>(FItems.size()) < N) {
    auto P = std::make_unique<TPointRef>(FOwner);
    P->Assign(FOwner->Ref());
    FItems.push_back(std::move(P));
  }
}

TPointRef* TLayerPositions::Get(Integer I) {
  if (I < 0) throw ERangeError();
  if (I == 0) return FOwner->Ref();
  if (I > Count()) SetCount(I);
  return FItems[static_cast<std::size_t>(I - 1)].get();
}

void TLayerPositions::Load(TStream& Stream) {
  const Integer N = Stream.ReadInteger();
  // Each position takes more than one byte: a count beyond the rest of the
  // stream is damage, not a reason to allocate.
  if (N < 0 || N > Stream.Size() - Stream.Position())
    throw EReadError("Item " + FOwner->ClassName() + ": layer position count " + IntToStr(N) +
                     " is out of range");
  // The count is checked before this point, so a damaged value cannot trigger a huge allocation.
  // Entries already present are reused and overwritten by the loop below.
  SetCount(N);
  for (const auto& P : FItems) P->Load(Stream);
}

// Writes the count and then the extra layers. Layer 0 belongs to the item itself and is not part
// of this block.
void TLayerPositions::Store(TStream& Stream) {
  Stream.WriteInteger(Count());
  for (const auto& P : FItems) P->Store(Stream);
}

// Turns the extra layers only; layer 0 is left to the caller.
void TLayerPositions::TurnAll(Integer Code) {
  for (const auto& P : FItems) TurnPoint(Code, P.get());
}

// ===========================================================================
// TItemSauger

TItemSauger::TItemSauger(TBaseObject* Owner)
    : TItemBase(Owner), FCollisionDistance(std::make_unique<TExpDouble>(this)), FLayers(this) {}

TItemSauger::~TItemSauger() = default;

void TItemSauger::Initialize() {
  TItemBase::Initialize();
  InUpdate(*this, [&] {
    FCollisionDistance->SetValue(10.0);
    SetIsDragable(1);
  });
}

// A null argument is ignored. The value is taken over with Assign, so the caller's object itself
// is not kept.
void TItemSauger::SetCollisionDistance(const TExpDouble* D) {
  if (!D) return;
  InUpdate(*this, [&] {
    FCollisionDistance->Assign(D);
    Changed();
  });
}

// Null when the cup stands alone or its parent is not a carrier; the methods below use this to
// tell the two cases apart.
TItemCustomTraverse* TItemSauger::Traeger() const {
  return dynamic_cast<TItemCustomTraverse*>(GetParentItem());
}

// Passing null does nothing, so this cannot detach a cup. The carrier does the adoption, because
// its AddElement also resets the cup's X reference.
void TItemSauger::SetTraeger(TItemCustomTraverse* Carrier) {
  if (!Carrier || Carrier == GetParentItem()) return;
  Carrier->AddElement(this);
}

void TItemSauger::GetDispOffset(TVektor& V) { V = Vektor(DispOfsX, DispOfsY, 0); }

// Resolves the selected layer's point directly instead of calling GetAktPosition, so the override
// that replaces X with the carrier's X does not take part here.
void TItemSauger::GetNcPosition(TVektor& V) {
  TVektor P;
  GetRefPoint(GetPosition(), P);
  DoTransformation(P, V);
}

// Turns the panel position into the one shown to the user. Edge 2 measures from the far side: with
// DX 800, X 100 becomes 700, and a panel origin of 50 makes it 750 before the display offset is
// added.
TVektor TItemSauger::DispPosition() {
  TVektor P;
  GetAktPosition(P);
  if (GetPosEdgeX() == 2) P.x = GetPanelDX() - P.x;
  if (GetPosEdgeY() == 2) P.y = GetPanelDY() - P.y;
  P.x += GetPanelX0();
  P.y += GetPanelY0();
  return AddVektor(P, DispOffset());
}

std::string TItemSauger::FormatDispPosition() {
  const TVektor P = DispPosition();
  // On a carrier only Y is shown, since X is the carrier's and the same for all its cups.
  if (Traeger()) return Format("%d", {Round(P.y)});
  return Format("%d,%d", {Round(P.x), Round(P.y)});
}

void TItemSauger::DoGetVersionStore(Integer& V) {
  TItemBase::DoGetVersionStore(V);
  // The version is raised only when extra layers exist, so other items keep the lower one. The
  // limit must match the test in InternalStore, or layers would be dropped when storing.
  if (FLayers.Count() > 0 && V < LayerBodyVersion) V = LayerBodyVersion;
}

// Along axis 1 a carried cup has no room to move: minimum and maximum are both the carrier's X,
// for example 350 and 350. Other axes use the base range.
Extended TItemSauger::GetMin(Integer Axis) {
  if (Axis == 1)
    if (TItemCustomTraverse* T = Traeger()) return T->GetAktPositionX();
  return TItemBase::GetMin(Axis);
}

Extended TItemSauger::GetMax(Integer Axis) {
  if (Axis == 1)
    if (TItemCustomTraverse* T = Traeger()) return T->GetAktPositionX();
  return TItemBase::GetMax(Axis);
}

void TItemSauger::GetAktPosition(TVektor& V) {
  TItemBase::GetAktPosition(V);
  // The carrier's X replaces whatever the cup's own X reference gave.
  if (TItemCustomTraverse* T = Traeger()) V.x = T->GetAktPositionX();
}

// Everything that goes through GetPosition works on the selected layer, and selecting a new layer
// creates it here on first use.
TPointRef* TItemSauger::GetPosition() { return FLayers.Get(SelectedLayer()); }

void TItemSauger::LoadFromIniPrim(TCustomIniFile& Ini, const std::string& Section) {
  InUpdate(*this, [&] {
    TItemBase::LoadFromIniPrim(Ini, Section);
    // Only the selected layer is exchanged under "Ref", so the same layer should be selected for
    // reading and writing.
    GetPosition()->ReadIni(Ini, Section, "Ref");
    FCollisionDistance->ReadIni(Ini, Section, "CollisionDistance");
  });
}

void TItemSauger::SaveToIniPrim(TCustomIniFile& Ini, const std::string& Section) {
  TItemBase::SaveToIniPrim(Ini, Section);
  GetPosition()->WriteIni(Ini, Section, "Ref");
  FCollisionDistance->WriteIni(Ini, Section, "CollisionDistance");
}

void TItemSauger::SetAktPosition(const TVektor& V) {
  TVektor W = V;
  if (Traeger()) {
    // A cup never leaves its console's line.
    W.x = GetAktPositionX();
    // Limits apply only to a carried cup and only when the maximum exceeds the minimum; the
    // default pair 0 and 0 means no limit.
    if (PosMaxY > PosMinY) {
      // The limits are table values and B moves them into panel coordinates. With B = -100 and
      // limits 50 to 900 the cup may stand between Y -50 and 800.
      const Extended B = TableOffsetYOf(*this);
      if (W.y < B + PosMinY)
        W.y = B + PosMinY;
      else if (W.y > B + PosMaxY)
        W.y = B + PosMaxY;
    }
  }
  // The incoming Z is discarded; a cup keeps its height when it is moved.
  W.z = GetAktPositionZ();
  TItemBase::SetAktPosition(W);
}

void TItemSauger::AddSaugerPos(TStringList& List, const TVektor& Offset) {
  // The id is written as a signed number, so values above 2147483647 are refused before the list
  // is touched.
  if (Id() > static_cast<Cardinal>(INT32_MAX)) throw ERangeError();
  TVektor P;
  GetAktPosition(P);
  // Gives "id=x y offsetX offsetY". The invariant format keeps the decimal separator independent
  // of the system locale.
  List.AddObject(Format("%d=%f %f %f %f", InvariantFormat(),
                        {static_cast<Int64>(Id()), P.x, P.y, Offset.x, Offset.y}),
                 this);
}

void TItemSauger::AcceptItemVisitor(IItemVisitorBase& Visitor) {
  // Each class offers itself through its own visitor interface and otherwise falls back to its
  // base class, so a visitor may implement just the general interface and still receive the
  // special cups.
  if (auto* V = dynamic_cast<IItemSaugerVisitor*>(&Visitor))
    V->VisitSauger(this);
  else
    TItemBase::AcceptItemVisitor(Visitor);
}

void TItemSauger::TurnAround(Integer Code) {
  if (!IsTurnCode(Code)) return;
  InUpdate(*this, [&] {
    TItemBase::TurnAround(Code);
    FLayers.TurnAll(Code);
  });
}

void TItemSauger::InternalLoad(TStream& Stream) {
  TItemBase::InternalLoad(Stream);
  const Integer V = VersionLoad();
  // Bodies up to version 39 carry no collision distance, so the present value stays. Bodies below
  // the layer version clear the list, so that layers from an earlier state of the object do not
  // survive.
  if (V > 39) FCollisionDistance->Load(Stream);
  if (V >= LayerBodyVersion)
    FLayers.Load(Stream);
  else
    FLayers.SetCount(0);
}

void TItemSauger::InternalStore(TStream& Stream) {
  TItemBase::InternalStore(Stream);
  FCollisionDistance->Store(Stream);
  // Must follow the same condition as loading, because the layer block has no marker of its own.
  if (VersionStore() >= LayerBodyVersion) FLayers.Store(Stream);
}

void TItemSauger::DrawNcRecord(TxBase& Nc) {
  if (Side() != 0) return;
  TxParRec Rec = NewNcRecord(pkCup, 0);
  TVektor P;
  GetNcPosition(P);
  // The NC position is used here, not the display position, so a cup type's NC offsets reach the
  // record.
  Rec.P0 = Nc.ConvertPoint(0, P);
  Nc.AddRecord(Rec);
}

// The text is anchored at the unprojected panel position but shows the values of
// FormatDispPosition, which include panel origin and display offset.
void TItemSauger::DrawLabel(const TDrawTarget& Target) {
  if (!IsDispTarget(Target) || !GetShowSaugerPos()) return;
  TVektor P;
  GetAktPosition(P);
  AddDispItem(Target, std::make_unique<TDispText>(P, Side(), FormatDispPosition()), 0);
}

// ===========================================================================
// TItemSaugerKreis

TItemSaugerKreis::TItemSaugerKreis(TBaseObject* Owner)
    : TItemSauger(Owner), FDiameter(std::make_unique<TExpDouble>(this)) {}

TItemSaugerKreis::~TItemSaugerKreis() = default;

void TItemSaugerKreis::Initialize() {
  TItemSauger::Initialize();
  FDiameter->SetValue(100.0);
}

void TItemSaugerKreis::LoadFromIniPrim(TCustomIniFile& Ini, const std::string& Section) {
  InUpdate(*this, [&] {
    TItemSauger::LoadFromIniPrim(Ini, Section);
    FDiameter->ReadIni(Ini, Section, "Diameter");
  });
}

void TItemSaugerKreis::SaveToIniPrim(TCustomIniFile& Ini, const std::string& Section) {
  TItemSauger::SaveToIniPrim(Ini, Section);
  FDiameter->WriteIni(Ini, Section, "Diameter");
}

void TItemSaugerKreis::AcceptItemVisitor(IItemVisitorBase& Visitor) {
  if (auto* V = dynamic_cast<IItemSaugerKreisVisitor*>(&Visitor))
    V->VisitSaugerKreis(this);
  else
    TItemSauger::AcceptItemVisitor(Visitor);
}

void TItemSaugerKreis::Draw(const TDrawTarget& Target) {
  TVektor P;
  GetAktPosition(P);
  if (TKontur* K = Target.Kontur()) {
    if (Side() != 0) return;
    // The cross lies at minus the panel thickness and reaches 22 to each side of the cup centre.
    const Extended Z = -GetPanelDZ();
    AddLine(*K, Vektor(P.x - 22, P.y, Z), Vektor(P.x + 22, P.y, Z));
    AddLine(*K, Vektor(P.x, P.y - 22, Z), Vektor(P.x, P.y + 22, Z));
    return;
  }
  if (TxBase* Nc = Target.Nc()) {
    DrawNcRecord(*Nc);
    return;
  }
  if (Side() != 0) return;
  // Projection comes after the contour and NC branches, which need the true coordinates;
  // transparent mode shows the real position as well.
  if (!SystemRec.Transparent) ProjToPanelSide(0, P, P);
  // Three circles are drawn about the centre: the cup, the cup plus its collision distance, and a
  // small mark. With the defaults of 100 and 10 the radii are 50, 60 and 5.
  const Extended R = FDiameter->Value() / 2;
  AddDispItem(Target, std::make_unique<TDispCir>(Side(), -1, ColorRec.PanelFrame, 0, 0, R, P), 0);
  AddDispItem(Target,
              std::make_unique<TDispCir>(Side(), -1, ColorRec.Disabled, 0, 0,
                                         R + CollisionDistance()->Value(), P),
              0);
  AddDispItem(Target, std::make_unique<TDispCir>(Side(), -1, ColorRec.PanelFrame, 0, 0, 5, P), 0);
  DrawLabel(Target);
}

void TItemSaugerKreis::InternalLoad(TStream& Stream) {
  TItemSauger::InternalLoad(Stream);
  FDiameter->Load(Stream);
}

void TItemSaugerKreis::InternalStore(TStream& Stream) {
  TItemSauger::InternalStore(Stream);
  FDiameter->Store(Stream);
}

// ===========================================================================
// TItemSaugerRechteck

TItemSaugerRechteck::TItemSaugerRechteck(TBaseObject* Owner)
    : TItemSauger(Owner),
      FBreite(std::make_unique<TExpDouble>(this)),
      FDrehung(std::make_unique<TExpDouble>(this)),
      FHoehe(std::make_unique<TExpDouble>(this)) {}

TItemSaugerRechteck::~TItemSaugerRechteck() = default;

void TItemSaugerRechteck::Initialize() {
  TItemSauger::Initialize();
  InUpdate(*this, [&] {
    FBreite->SetValue(100.0);
    FDrehung->SetValue(0.0);
    FHoehe->SetValue(100.0);
  });
}

void TItemSaugerRechteck::LoadFromIniPrim(TCustomIniFile& Ini, const std::string& Section) {
  InUpdate(*this, [&] {
    TItemSauger::LoadFromIniPrim(Ini, Section);
    FBreite->ReadIni(Ini, Section, "Width");
    FHoehe->ReadIni(Ini, Section, "Height");
    // The older key first: the current one wins when both stand.
    FDrehung->ReadIni(Ini, Section, "Grad");
    FDrehung->ReadIni(Ini, Section, "Deg");
  });
}

void TItemSaugerRechteck::SaveToIniPrim(TCustomIniFile& Ini, const std::string& Section) {
  TItemSauger::SaveToIniPrim(Ini, Section);
  FBreite->WriteIni(Ini, Section, "Width");
  FHoehe->WriteIni(Ini, Section, "Height");
  FDrehung->WriteIni(Ini, Section, "Deg");
}

void TItemSaugerRechteck::AcceptItemVisitor(IItemVisitorBase& Visitor) {
  if (auto* V = dynamic_cast<IItemSaugerRechteckVisitor*>(&Visitor))
    V->VisitSaugerRechteck(this);
  else
    TItemSauger::AcceptItemVisitor(Visitor);
}

void TItemSaugerRechteck::Draw(const TDrawTarget& Target) {
  TVektor P;
  GetAktPosition(P);
  const Extended W = FBreite->Value(), H = FHoehe->Value();
  // The rotation is kept in degrees, while CalcRTasche gets radians: 90 becomes about 1.5708.
  const Extended A = FDrehung->Value() * 0.017453292519943295L;
  if (TKontur* K = Target.Kontur()) {
    if (Side() != 0) return;
    AddCorners(*K, CalcRTasche(Vektor(P.x, P.y, -GetPanelDZ()), W / 2, H / 2, A));
    return;
  }
  if (TxBase* Nc = Target.Nc()) {
    DrawNcRecord(*Nc);
    return;
  }
  if (Side() != 0) return;
  if (!SystemRec.Transparent) ProjToPanelSide(0, P, P);
  const Extended C = CollisionDistance()->Value();
  const std::vector<TVektor> Inner = RectPolygon(W / 2, H / 2, A);
  // The collision distance is added to each half side, so a cup 100 wide with distance 10 gets an
  // outer frame 120 wide, turned by the same angle.
  const std::vector<TVektor> Outer = RectPolygon(W / 2 + C, H / 2 + C, A);
  AddDispItem(Target, std::make_unique<TDispPolyline>(Side(), ColorRec.PanelFrame, 0, Inner, P), 0);
  AddDispItem(Target, std::make_unique<TDispPolyline>(Side(), ColorRec.PanelFrame, 0, Outer, P), 0);
  AddDispItem(Target, std::make_unique<TDispCir>(Side(), -1, ColorRec.PanelFrame, 0, 0, 5, P), 0);
  DrawLabel(Target);
}

void TItemSaugerRechteck::InternalLoad(TStream& Stream) {
  TItemSauger::InternalLoad(Stream);
  FBreite->Load(Stream);
  FHoehe->Load(Stream);
  // Bodies up to version 46 end before the rotation; reading it there would consume bytes of
  // whatever follows.
  if (VersionLoad() > 46) FDrehung->Load(Stream);
}

void TItemSaugerRechteck::InternalStore(TStream& Stream) {
  TItemSauger::InternalStore(Stream);
  FBreite->Store(Stream);
  FHoehe->Store(Stream);
  FDrehung->Store(Stream);
}

// ===========================================================================
// TItemSaugerKontur

TItemSaugerKontur::TItemSaugerKontur(TBaseObject* Owner)
    : TItemSauger(Owner), FTyp(std::make_unique<TExpInteger>(this)) {}

TItemSaugerKontur::~TItemSaugerKontur() = default;

void TItemSaugerKontur::SetSwapped(Byte S) {
  // Reduced to 0 or 1 first, so that two different nonzero values do not count as a change. The
  // cached outline has the half turn built in and must go before Changed reports the new state.
  S = S ? 1 : 0;
  if (S == FSwapped) return;
  FSwapped = S;
  RecalcKontur();
  Changed();
}

// Loads the type data on demand. The check compares the type value with the one last loaded, so
// methods that use offsets, limits or flags of the type call this first. The cache value is set
// before loading because the section name is built from it.
void TItemSaugerKontur::CheckCupType() {
  const Integer T = FTyp->Value();
  if (T == FTypeCache && FMachineKontur) return;
  FTypeCache = T;
  LoadCupType();
}

void TItemSaugerKontur::LoadCupType() {
  FKontur.reset();
  FMachineKontur.reset();
  // All values return to their defaults first, so nothing of the previous cup type remains.
  MaxX = MaxY = MinX = MinY = 0;
  PosMinY = PosMaxY = 0;
  OfsX = OfsY = OfsZ = DispOfsX = DispOfsY = 0;
  FAsymX = FAsymY = 0;
  LaserXMin = LaserXMax = LaserYMin = LaserYMax = 22;
  // Without a machine there is no configuration: every value keeps its
  // default.
  if (TraversenName.empty()) {
    // An empty contour marks the type as loaded; with a null pointer CheckCupType would load again
    // on every call.
    FMachineKontur = std::make_unique<TKontur>();
    return;
  }
  TFastInifile Ini(MakeAbsolutePath(TraversenName, ConfDir));
  // Each type has its own section, for example "Sauger3" for type 3.
  const std::string S = "Sauger" + IntToStr(FTypeCache);
  FMachineKontur = LoadImageKontur(Ini, S);
  if (FMachineKontur) {
    // The extents must be computed before Max and Min are read. They are then taken relative to
    // the contour's reference point: a maximum of 180 with the reference at 100 gives 80.
    FMachineKontur->GetMinMax();
    const TVektor& R = FMachineKontur->Ref;
    MaxX = FMachineKontur->Max().x - R.x;
    MinX = FMachineKontur->Min().x - R.x;
    MaxY = FMachineKontur->Max().y - R.y;
    MinY = FMachineKontur->Min().y - R.y;
  } else {
    FMachineKontur = std::make_unique<TKontur>();
  }
  // The size measured from the contour serves as the default, so an explicit dimension key
  // overrides it one value at a time.
  MaxX = Ini.ReadFloat(S, "DimMaxX", MaxX);
  MinX = Ini.ReadFloat(S, "DimMinX", MinX);
  MaxY = Ini.ReadFloat(S, "DimMaxY", MaxY);
  MinY = Ini.ReadFloat(S, "DimMinY", MinY);
  // The cup's own section wins over the "Global" one. When neither has the keys both limits are 0,
  // which switches the Y limit off in SetAktPosition.
  PosMinY = Ini.ReadFloat(S, "PosMinY", Ini.ReadFloat("Global", "CupPosMinY", 0));
  PosMaxY = Ini.ReadFloat(S, "PosMaxY", Ini.ReadFloat("Global", "CupPosMaxY", 0));
  OfsX = Ini.ReadFloat(S, "NcOffsetX", 0);
  OfsY = Ini.ReadFloat(S, "NcOffsetY", 0);
  OfsZ = Ini.ReadFloat(S, "NcOffsetZ", 0);
  DispOfsX = Ini.ReadFloat(S, "DispOffsetX", 0);
  DispOfsY = Ini.ReadFloat(S, "DispOffsetY", 0);
  FAsymX = Ini.ReadBool(S, "AsymX", false) ? 1 : 0;
  FAsymY = Ini.ReadBool(S, "AsymY", false) ? 1 : 0;
  LaserXMin = Ini.ReadFloat(S, "LaserXMin", 22);
  LaserXMax = Ini.ReadFloat(S, "LaserXMax", 22);
  LaserYMin = Ini.ReadFloat(S, "LaserYMin", 22);
  LaserYMax = Ini.ReadFloat(S, "LaserYMax", 22);
}

// The contour stays owned by the item, and the pointer is valid only until another cup type is
// loaded.
TKontur* TItemSaugerKontur::MachineKontur() {
  CheckCupType();
  return FMachineKontur.get();
}

TKontur* TItemSaugerKontur::DoGetKontur() {
  // Must come first, because loading another type drops the cached outline that is tested next.
  CheckCupType();
  if (!FKontur) {
    auto K = CopyOf(FMachineKontur.get());
    // The half turn is made on the copy, about its reference point, before the move to the cup
    // position. The machine contour stays unturned and can serve the next rebuild.
    if (FSwapped) K->Rotate(K->Ref, Pi);
    TVektor P;
    GetAktPosition(P);
    K->MoveDelta(P);
    FKontur = std::move(K);
  }
  return FKontur.get();
}

void TItemSaugerKontur::RecalcKontur() { FKontur.reset(); }

void TItemSaugerKontur::Swap() { SetSwapped(FSwapped ? 0 : 1); }

void TItemSaugerKontur::GetDispOffset(TVektor& V) {
  // The display offsets come with the cup type, so it must be current before the base method reads
  // them. A swapped cup negates both: (15, -5) becomes (-15, 5).
  CheckCupType();
  TItemSauger::GetDispOffset(V);
  if (FSwapped) {
    V.x = -V.x;
    V.y = -V.y;
  }
}

void TItemSaugerKontur::GetNcPosition(TVektor& V) {
  CheckCupType();
  TItemSauger::GetNcPosition(V);
  // The half turn reverses the X and Y offsets but not Z. With X 300 and an NC offset of 10 the
  // result is 310, or 290 when swapped.
  const Extended S = FSwapped ? -1 : 1;
  V.x += S * OfsX;
  V.y += S * OfsY;
  V.z += OfsZ;
}

void TItemSaugerKontur::TurnAround(Integer Code) {
  // The asymmetry flags come with the cup type.
  CheckCupType();
  // Codes 11 and -11 ask for the Y flag, 12 and -12 for the X flag. Only a cup flagged for that
  // code gets the additional half turn; a symmetric one looks the same without it.
  InUpdate(*this, [&] {
    TItemSauger::TurnAround(Code);
    if (((Code == 11 || Code == -11) && FAsymY) || ((Code == 12 || Code == -12) && FAsymX))
      Swap();
  });
}

void TItemSaugerKontur::LoadFromIniPrim(TCustomIniFile& Ini, const std::string& Section) {
  InUpdate(*this, [&] {
    TItemSauger::LoadFromIniPrim(Ini, Section);
    FTyp->ReadIni(Ini, Section, "Type");
    // A missing key means not swapped; the present state is not kept.
    SetSwapped(Ini.ReadBool(Section, "Swapped", false) ? 1 : 0);
  });
}

void TItemSaugerKontur::SaveToIniPrim(TCustomIniFile& Ini, const std::string& Section) {
  TItemSauger::SaveToIniPrim(Ini, Section);
  FTyp->WriteIni(Ini, Section, "Type");
  Ini.WriteBool(Section, "Swapped", FSwapped != 0);
}

void TItemSaugerKontur::AcceptItemVisitor(IItemVisitorBase& Visitor) {
  if (auto* V = dynamic_cast<IItemSaugerKonturVisitor*>(&Visitor))
    V->VisitSaugerKontur(this);
  else
    TItemSauger::AcceptItemVisitor(Visitor);
}

void TItemSaugerKontur::Draw(const TDrawTarget& Target) {
  if (TKontur* K = Target.Kontur()) {
    if (Side() != 0) return;
    TVektor N;
    // Has to run before the laser values are read below, since it brings the cup type up to date
    // and thereby loads them.
    GetNcPosition(N);
    const Extended Z = N.z - GetPanelDZ();
    Extended XM = LaserXMin, XP = LaserXMax, YM = LaserYMin, YP = LaserYMax;
    // The reach to each side may differ, so a half turn exchanges the two. With 10 and 30 the X
    // line runs from N.x - 10 to N.x + 30, and when swapped from N.x - 30 to N.x + 10.
    if (FSwapped) {
      std::swap(XM, XP);
      std::swap(YM, YP);
    }
    AddLine(*K, Vektor(N.x - XM, N.y, Z), Vektor(N.x + XP, N.y, Z));
    AddLine(*K, Vektor(N.x, N.y - YM, Z), Vektor(N.x, N.y + YP, Z));
    return;
  }
  if (TxBase* Nc = Target.Nc()) {
    DrawNcRecord(*Nc);
    return;
  }
  // The cached outline may belong to an older position, so it is dropped. The display item holds a
  // callback on this object, which must therefore outlive it.
  RecalcKontur();
  AddDispItem(Target, std::make_unique<TDispKontur>(Side(), [this] { return DoGetKontur(); }), 0);
  DrawLabel(Target);
}

void TItemSaugerKontur::InternalLoad(TStream& Stream) {
  TItemSauger::InternalLoad(Stream);
  FTyp->Load(Stream);
  // Set directly instead of through SetSwapped, so loading reports no change; the outline is
  // dropped by hand below. Bodies up to version 48 have no such byte.
  if (VersionLoad() > 48) FSwapped = Stream.ReadByte() ? 1 : 0;
  RecalcKontur();
}

void TItemSaugerKontur::InternalStore(TStream& Stream) {
  TItemSauger::InternalStore(Stream);
  FTyp->Store(Stream);
  Stream.WriteByte(FSwapped);
}

// ===========================================================================
// TItemCustomTraverse

TItemCustomTraverse::TItemCustomTraverse(TBaseObject* Owner) : TItemGruppe(Owner), FLayers(this) {}

TItemCustomTraverse::~TItemCustomTraverse() = default;

void TItemCustomTraverse::Initialize() {
  TItemGruppe::Initialize();
  // Only a console fixed in both axes cannot be dragged; one free axis is enough.
  SetIsDragable(FFixedX && FFixedY ? 0 : 1);
}

void TItemCustomTraverse::SetFixedX(Byte F) {
  // Normalised before the comparison, so setting the same state again causes no update.
  F = F ? 1 : 0;
  if (F == FFixedX) return;
  InUpdate(*this, [&] {
    FFixedX = F;
    SetIsDragable(FFixedX && FFixedY ? 0 : 1);
    Changed();
  });
}

void TItemCustomTraverse::SetFixedY(Byte F) {
  F = F ? 1 : 0;
  if (F == FFixedY) return;
  InUpdate(*this, [&] {
    FFixedY = F;
    SetIsDragable(FFixedX && FFixedY ? 0 : 1);
    Changed();
  });
}

Extended TItemCustomTraverse::TableOffsetX() { return TableOffsetXOf(*this); }

Extended TItemCustomTraverse::TableOffsetY() { return TableOffsetYOf(*this); }

void TItemCustomTraverse::DoGetVersionStore(Integer& V) {
  TItemGruppe::DoGetVersionStore(V);
  if (FLayers.Count() > 0 && V < LayerBodyVersion) V = LayerBodyVersion;
}

// A fixed axis is stored as a table position and converted to panel coordinates here: X 500 with a
// table offset of 100 gives 400. So a fixed console stays put on the table when the panel origin
// changes. Z is lowered by panel thickness and panel Z origin.
void TItemCustomTraverse::GetAktPosition(TVektor& V) {
  TItemGruppe::GetAktPosition(V);
  if (FFixedX) V.x -= TableOffsetX();
  if (FFixedY) V.y += TableOffsetY();
  V.z -= GetPanelDZ() + GetPanelZ0();
}

TPointRef* TItemCustomTraverse::GetPosition() { return FLayers.Get(SelectedLayer()); }

void TItemCustomTraverse::LoadFromIniPrim(TCustomIniFile& Ini, const std::string& Section) {
  InUpdate(*this, [&] {
    TItemGruppe::LoadFromIniPrim(Ini, Section);
    SetFixedX(Ini.ReadBool(Section, "FixedX", FFixedX != 0) ? 1 : 0);
    SetFixedY(Ini.ReadBool(Section, "FixedY", FFixedY != 0) ? 1 : 0);
    CanMirrorX = Ini.ReadBool(Section, "CanMirrorX", CanMirrorX != 0) ? 1 : 0;
    CanMirrorY = Ini.ReadBool(Section, "CanMirrorY", CanMirrorY != 0) ? 1 : 0;
    CanMirrorZ = Ini.ReadBool(Section, "CanMirrorZ", CanMirrorZ != 0) ? 1 : 0;
  });
}

void TItemCustomTraverse::SaveToIniPrim(TCustomIniFile& Ini, const std::string& Section) {
  TItemGruppe::SaveToIniPrim(Ini, Section);
  Ini.WriteBool(Section, "FixedX", FFixedX != 0);
  Ini.WriteBool(Section, "FixedY", FFixedY != 0);
  Ini.WriteBool(Section, "CanMirrorX", CanMirrorX != 0);
  Ini.WriteBool(Section, "CanMirrorY", CanMirrorY != 0);
  Ini.WriteBool(Section, "CanMirrorZ", CanMirrorZ != 0);
}

void TItemCustomTraverse::SetAktPosition(const TVektor& V) {
  TVektor C;
  GetAktPosition(C);
  TVektor W = V;
  const Extended A = TableOffsetX();
  if (FFixedX) {
    // Adding the offset back undoes the subtraction in GetAktPosition, so a fixed X comes out
    // unchanged whatever was passed in.
    W.x = C.x + A;
  } else if (PosMaxX > PosMinX) {
    // The limits are table values, so the offset is taken off: a minimum of 200 with offset 100
    // stops the console at panel X 100.
    if (W.x < PosMinX - A)
      W.x = PosMinX - A;
    else if (W.x > PosMaxX - A)
      W.x = PosMaxX - A;
  }
  if (FFixedY) W.y = C.y - TableOffsetY();
  // Reverses the lowering done in GetAktPosition, because the inverse transformation expects the
  // point before that step.
  W.z = C.z + GetPanelDZ() + GetPanelZ0();
  TVektor U;
  DoInversTransformation(W, U);
  // Consoles and carriers move along X only.
  GetPosition()->PosX()->SetRel(static_cast<Double>(U.x));
}

void TItemCustomTraverse::AcceptItemVisitor(IItemVisitorBase& Visitor) {
  if (auto* V = dynamic_cast<IItemCustomTraverseVisitor*>(&Visitor))
    V->VisitCustomTraverse(this);
  else
    TItemGruppe::AcceptItemVisitor(Visitor);
}

// Adjusts Position in place while an item is dragged over this console. A non-null result names
// the console as the new holder; otherwise the base class decides.
TItemBase* TItemCustomTraverse::CanSnapIn(TItemBase* Item, TVektor& Position) {
  if (Item && Item != this && Side() == 0) {
    if (dynamic_cast<TItemSauger*>(Item)) {
      // The extents are read below and may stem from an earlier state, so they are recomputed.
      InvalidateMinMax();
      TVektor P;
      GetAktPosition(P);
      if (Item->GetParentItem() == this) {
        // A cup already held here stays on the console's line, but needs no new adoption and goes
        // on to the base class.
        Position.x = P.x;
      } else if (Position.x >= P.x + GetMinX() && Position.x <= P.x + GetMaxX()) {
        // A foreign cup within the console's width is pulled onto its line and offered for
        // adoption.
        Position.x = P.x;
        return this;
      }
    } else if (auto* Other = dynamic_cast<TItemCustomTraverse*>(Item)) {
      // Two consoles cannot be dragged into each other.
      InvalidateMinMax();
      TVektor P, Q;
      GetAktPosition(P);
      Other->GetAktPosition(Q);
      if (Q.x > P.x) {
        // The dragged console stops where the two edges touch. With this one at 300, its maximum
        // 75 and the other's minimum -75, the limit is 450. Which side applies depends on where
        // the other console stands now, not on the target, so it cannot jump across.
        const Extended Limit = P.x + GetMaxX() - Other->GetMinX();
        if (Position.x < Limit) Position.x = Limit;
      } else if (Q.x < P.x) {
        const Extended Limit = P.x + GetMinX() - Other->GetMaxX();
        if (Position.x > Limit) Position.x = Limit;
      }
    }
  }
  return TItemGruppe::CanSnapIn(Item, Position);
}

void TItemCustomTraverse::SnapIn(TItemBase* Item) {
  // Only cups are adopted; other items dropped here are ignored.
  if (dynamic_cast<TItemSauger*>(Item)) AddElement(Item);
}

void TItemCustomTraverse::TurnAround(Integer Code) {
  if (!IsTurnCode(Code)) return;
  InUpdate(*this, [&] {
    TItemGruppe::TurnAround(Code);
    // Only the positive codes count as mirroring. Any other accepted code takes the branch below,
    // which gives the console its place back.
    const bool Mirror = Code == 11 || Code == 12 || Code == 13;
    if (!Mirror) {
      // Undoes the turn of the position: the console keeps its place on
      // the table.
      TurnPoint(-Code, GetPosition());
      return;
    }
    // The flags pair crosswise with the codes: 11 needs CanMirrorY, 12 needs CanMirrorX and 13
    // needs CanMirrorZ.
    const bool Moves = (Code == 11 && CanMirrorY) || (Code == 12 && CanMirrorX) ||
                       (Code == 13 && CanMirrorZ);
    // A console allowed to mirror keeps its mirrored position and takes the extra layers along.
    // Otherwise the position is mirrored a second time, which cancels the first.
    if (Moves)
      FLayers.TurnAll(Code);
    else
      TurnPoint(Code, GetPosition());
  });
}

void TItemCustomTraverse::AddElement(TItemBase* Item) {
  // The X reference is set before the base class adopts the cup, and only in the layer the cup has
  // selected at that moment.
  if (auto* Cup = dynamic_cast<TItemSauger*>(Item))
    Cup->GetPosition()->PosX()->SetPosRef(1, 0.0, "");
  TItemGruppe::AddElement(Item);
}

void TItemCustomTraverse::InternalLoad(TStream& Stream) {
  TItemGruppe::InternalLoad(Stream);
  const Integer V = VersionLoad();
  FFixedX = Stream.ReadByte() ? 1 : 0;
  FFixedY = Stream.ReadByte() ? 1 : 0;
  // The mirror flags exist from version 49 on and the layers from 50. Older bodies leave the
  // mirror flags as they are but clear the layers.
  if (V > 48) {
    CanMirrorX = Stream.ReadByte() ? 1 : 0;
    CanMirrorY = Stream.ReadByte() ? 1 : 0;
    CanMirrorZ = Stream.ReadByte() ? 1 : 0;
  }
  if (V >= LayerBodyVersion)
    FLayers.Load(Stream);
  else
    FLayers.SetCount(0);
  // The flags were set without their setters, so the draggable state has to be derived again.
  SetIsDragable(FFixedX && FFixedY ? 0 : 1);
}

void TItemCustomTraverse::InternalStore(TStream& Stream) {
  TItemGruppe::InternalStore(Stream);
  Stream.WriteByte(FFixedX);
  Stream.WriteByte(FFixedY);
  Stream.WriteByte(CanMirrorX);
  Stream.WriteByte(CanMirrorY);
  Stream.WriteByte(CanMirrorZ);
  if (VersionStore() >= LayerBodyVersion) FLayers.Store(Stream);
}

// ===========================================================================
// TItemSaugerTraeger

TItemSaugerTraeger::TItemSaugerTraeger(TBaseObject* Owner)
    : TItemCustomTraverse(Owner),
      FLeng(std::make_unique<TExpDouble>(this)),
      FWidth(std::make_unique<TExpDouble>(this)) {}

TItemSaugerTraeger::~TItemSaugerTraeger() = default;

void TItemSaugerTraeger::Initialize() {
  TItemCustomTraverse::Initialize();
  InUpdate(*this, [&] {
    FLeng->SetValue(1200.0);
    FWidth->SetValue(150.0);
  });
}

TVektor TItemSaugerTraeger::GetCenterPos() {
  TVektor P;
  GetAktPosition(P);
  // The position marks one end of the carrier, and the centre lies half the length away. The
  // direction depends on the Y reference type: with length 1200, Y 0 gives 600 for type 0, while Y
  // 800 gives 200 for the others.
  const Extended Half = FLeng->Value() / 2;
  if (GetPosition()->PosY()->RefType() != 0)
    P.y -= Half;
  else
    P.y += Half;
  return P;
}

// Extents are half sizes about the centre, width along X and length along Y. The absolute value
// keeps the minimum below the maximum even for a negative size.
Extended TItemSaugerTraeger::GetMaxX() { return std::fabs(FWidth->Value()) / 2; }
Extended TItemSaugerTraeger::GetMaxY() { return std::fabs(FLeng->Value()) / 2; }
Extended TItemSaugerTraeger::GetMinX() { return -std::fabs(FWidth->Value()) / 2; }
Extended TItemSaugerTraeger::GetMinY() { return -std::fabs(FLeng->Value()) / 2; }

void TItemSaugerTraeger::LoadFromIniPrim(TCustomIniFile& Ini, const std::string& Section) {
  InUpdate(*this, [&] {
    TItemCustomTraverse::LoadFromIniPrim(Ini, Section);
    FWidth->ReadIni(Ini, Section, "Width");
    FLeng->ReadIni(Ini, Section, "Length");
  });
}

void TItemSaugerTraeger::SaveToIniPrim(TCustomIniFile& Ini, const std::string& Section) {
  TItemCustomTraverse::SaveToIniPrim(Ini, Section);
  FWidth->WriteIni(Ini, Section, "Width");
  FLeng->WriteIni(Ini, Section, "Length");
}

void TItemSaugerTraeger::AcceptItemVisitor(IItemVisitorBase& Visitor) {
  if (auto* V = dynamic_cast<IItemSaugerTraegerVisitor*>(&Visitor))
    V->VisitSaugerTraeger(this);
  else
    TItemCustomTraverse::AcceptItemVisitor(Visitor);
}

void TItemSaugerTraeger::Draw(const TDrawTarget& Target) {
  if (Side() != 0) return;
  InvalidateMinMax();
  TVektor C = GetCenterPos();
  const Extended W = static_cast<Double>(FWidth->Value() / 2);
  const Extended L = static_cast<Double>(FLeng->Value() / 2);
  if (TKontur* K = Target.Kontur()) {
    AddCorners(*K, CalcRTasche(C, W, L, 0));
  } else if (!Target.Nc()) {
    if (!SystemRec.Transparent) ProjToPanelSide(0, C, C);
    AddDispItem(Target,
                std::make_unique<TDispPolyline>(Side(), ColorRec.PanelFrame, 0, RectPolygon(W, L, 0), C),
                0);
  }
  // The held elements are drawn for every target, including NC, where the carrier itself writes
  // nothing.
  FElements.Draw(Target);
  InvalidateMinMax();
}

void TItemSaugerTraeger::InternalLoad(TStream& Stream) {
  TItemCustomTraverse::InternalLoad(Stream);
  // Width comes before length in the stream, and InternalStore keeps the same order.
  FWidth->Load(Stream);
  FLeng->Load(Stream);
}

void TItemSaugerTraeger::InternalStore(TStream& Stream) {
  TItemCustomTraverse::InternalStore(Stream);
  FWidth->Store(Stream);
  FLeng->Store(Stream);
}

// ===========================================================================
// TItemTraverse

TItemTraverse::TItemTraverse(TBaseObject* Owner)
    : TItemCustomTraverse(Owner), FTyp(std::make_unique<TExpInteger>(this)) {}

TItemTraverse::~TItemTraverse() = default;

// Takes over outline and travel limits of a machine console. The result only tells whether the
// current X lies within the limits; everything is taken over even when it is false. A null console
// changes nothing.
bool TItemTraverse::SetConsole(TConsole* Console, const TVektor& Shift, const TVektor& Offset) {
  if (!Console) return false;
  const Extended X = GetAktPositionX();
  Extended Lo = Console->MinLimit, Hi = Console->MaxLimit;
  if (Lo < Hi) {
    // A valid range is narrowed to what the console can reach. Limits 0 to 3000 with reach 200 to
    // 2800 give 200 to 2800, and an X offset of 100 then makes them 100 to 2700.
    Lo = std::max(Lo, Console->GetMinPos());
    Hi = std::min(Hi, Console->GetMaxPos());
  }
  Lo -= Offset.x;
  Hi -= Offset.x;
  const bool Result = InRange(X, Lo, Hi, 1);
  FConsoleKontur = CopyOf(Console->Kontur());
  FConsoleKontur->MoveDelta(Shift);
  MaxX = Console->MaxX;
  // The console gives its lower extent with the opposite sign: 75 there becomes -75 here.
  MinX = -static_cast<Extended>(Console->MinX);
  PosMinX = Lo;
  PosMaxX = Hi;
  RecalcKontur();
  ItemChanged(this);
  return Result;
}

TKontur* TItemTraverse::GetDispKontur() {
  if (!FDispKontur) {
    // The console outline is kept unmoved and only the copy is shifted, so a rebuild always starts
    // from the same base. Without a console the outline is empty.
    auto K = CopyOf(FConsoleKontur.get());
    TVektor P;
    GetAktPosition(P);
    K->MoveDelta(P);
    FDispKontur = std::move(K);
  }
  return FDispKontur.get();
}

TKontur* TItemTraverse::DoGetKontur() {
  TKontur* K = GetDispKontur();
  // The limits are table values, so the offset is added back before the test. Every element is
  // rewritten on each call: feed 0 within the limits, -1 outside.
  const Extended X = GetAktPositionX() + TableOffsetX();
  const Integer Feed = InRange(X, PosMinX, PosMaxX, 1) ? 0 : -1;
  for (TElement* E = K->Head(); E; E = E->Next()) E->Feed = Feed;
  return K;
}

void TItemTraverse::RecalcKontur() { FDispKontur.reset(); }

// Unlike the base class this does not clamp to the limits; a console placed beyond them is marked
// through the feed in DoGetKontur. Y and Z of the argument only enter the transformation.
void TItemTraverse::SetAktPosition(const TVektor& V) {
  TVektor W = V;
  // GetAktPosition measures a fixed X on the table: the point under the
  // mouse is a table point as well.
  if (FixedX()) W.x += TableOffsetX();
  TVektor U;
  DoInversTransformation(W, U);
  GetPosition()->PosX()->SetRel(static_cast<Double>(U.x));
}

void TItemTraverse::AddTraversenPos(TStringList& List, const TVektor& Offset) {
  TVektor P;
  GetAktPosition(P);
  // The leading zeros make text order equal numeric order for values that are not negative: 350
  // becomes "00350.000" and sorts before "01000.000".
  List.AddObject(FormatFloat("00000.000", P.x + Offset.x, InvariantFormat()), this);
  TItemCustomTraverse::AddTraversenPos(List, Offset);
}

void TItemTraverse::LoadFromIniPrim(TCustomIniFile& Ini, const std::string& Section) {
  InUpdate(*this, [&] {
    TItemCustomTraverse::LoadFromIniPrim(Ini, Section);
    FTyp->ReadIni(Ini, Section, "Type");
  });
}

void TItemTraverse::SaveToIniPrim(TCustomIniFile& Ini, const std::string& Section) {
  TItemCustomTraverse::SaveToIniPrim(Ini, Section);
  FTyp->WriteIni(Ini, Section, "Type");
}

void TItemTraverse::AcceptItemVisitor(IItemVisitorBase& Visitor) {
  if (auto* V = dynamic_cast<IItemTraverseVisitor*>(&Visitor))
    V->VisitTraverse(this);
  else
    TItemCustomTraverse::AcceptItemVisitor(Visitor);
}

void TItemTraverse::Draw(const TDrawTarget& Target) {
  if (Side() != 0) return;
  // The option hides only the console; its cups are drawn below in any case.
  if (GetShowTraverse()) {
    InvalidateMinMax();
    RecalcKontur();
    if (TKontur* K = Target.Kontur()) {
      // The contour target gets a copy of the plain outline, without the feed marks that
      // DoGetKontur sets for the display.
      auto Copy = CopyOf(GetDispKontur());
      K->AppendKontur(*Copy);
    } else if (!Target.Nc()) {
      AddDispItem(Target, std::make_unique<TDispKontur>(Side(), [this] { return DoGetKontur(); }),
                  0);
    }
  }
  FElements.Draw(Target);
  InvalidateMinMax();
}

void TItemTraverse::InternalLoad(TStream& Stream) {
  TItemCustomTraverse::InternalLoad(Stream);
  FTyp->Load(Stream);
  RecalcKontur();
}

void TItemTraverse::InternalStore(TStream& Stream) {
  TItemCustomTraverse::InternalStore(Stream);
  FTyp->Store(Stream);
}

// Only the five concrete classes are registered; TItemSauger and TItemCustomTraverse serve as
// their bases.
void RegisterTypeSaugClasses(TItemRegistry& Registry) {
  Registry.RegisterItemClass(24, ItemClassOf<TItemSaugerKreis>());
  Registry.RegisterItemClass(25, ItemClassOf<TItemSaugerRechteck>());
  Registry.RegisterItemClass(28, ItemClassOf<TItemSaugerTraeger>());
  Registry.RegisterItemClass(29, ItemClassOf<TItemTraverse>());
  Registry.RegisterItemClass(30, ItemClassOf<TItemSaugerKontur>());
}

}  // namespace kl
