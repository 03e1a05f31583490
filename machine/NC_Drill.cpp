#include "machine/NC_Drill.h"

#include <cmath>
#include "machine/Cfgtypes.h"
#include "machine/Loadbase.h"
#include "machine/MachX.h"
#include "machine/Maschine.h"
#include "machine/Ncglobal.h"

namespace kl {

// ------------------------------------------------------------------ TNC_VB

TNC_VB::TNC_VB() {
  Remove = false;
  KindIndex = 2;
}

std::unique_ptr<TRefNode> TNC_VB::Create() const { return std::make_unique<TNC_VB>(); }

bool TNC_VB::InheritsFrom(const std::string& Name) const {
  return Name == "TNC_VB" || TNC_Obj::InheritsFrom(Name);
}

void TNC_VB::Init(const TVektor& Pos, Integer AFeed, Extended Depth, Extended ADiameter,
                  Integer AToolType) {
  TNC_Obj::Init(Pos, AFeed, Depth, AToolType);
  Diameter = ADiameter;
}

void TNC_VB::Write(TMachine* Machine) {
  if (auto* x = dynamic_cast<TMachX*>(Machine))
    x->WriteVerticalDrilling(this);
  else if (Machine && ToolPosNr() > 0)
    WriteTo(Machine);
}

void TNC_VB::Prepare(TRefList*) {
  const TVektor bottom{Position.x, Position.y, Position.z + EndDepth};
  BoxMin = MinPoint(Position, bottom);
  BoxMax = MaxPoint(Position, bottom);
}

bool TNC_VB::CheckDiameter(TMachine* Machine) {
  return std::fabs(Machine->PlaceRecord().Diameter - Diameter) <= Eps;
}

bool TNC_VB::CheckToolKind(Integer AToolType, Integer& Score) {
  if (AToolType == 0) return true;
  if (AToolType == 1) {
    ++Score;
    return true;
  }
  return false;
}

void TNC_VB::AssignTo(TPersistent* Dest) const {
  TNC_Obj::AssignTo(Dest);
  auto* d = dynamic_cast<TNC_VB*>(Dest);
  if (!d || d == this) return;
  d->Cycle = Cycle;
}

// ------------------------------------------------------------------ TNC_DB

std::unique_ptr<TRefNode> TNC_DB::Create() const { return std::make_unique<TNC_DB>(); }

bool TNC_DB::InheritsFrom(const std::string& Name) const {
  return Name == "TNC_DB" || TNC_VB::InheritsFrom(Name);
}

void TNC_DB::Init(const TVektor& Pos, Integer AFeed, Extended Depth, Extended ADiameter,
                  Integer AFeed2, Integer AToolType) {
  TNC_VB::Init(Pos, AFeed, Depth, ADiameter, AToolType);
  Feed2 = AFeed2;
}

void TNC_DB::Write(TMachine* Machine) {
  if (auto* x = dynamic_cast<TMachX*>(Machine))
    x->WriteDrillingDB(this);
  else if (Machine && ToolPosNr() > 0)
    WriteTo(Machine);
}

void TNC_DB::WriteTo(TMachine* Machine) {
  if (!Machine || ToolPosNr() <= 0) return;
  Machine->SelectPlace(ToolPosNr(), static_cast<Integer>(Face));
  if (Face == 0) SetEndDepth(Machine->ThroughDepth(0) - StartPoint.z);
  if (auto* x = dynamic_cast<TMachX*>(Machine)) x->WriteVerticalDrilling(this);
}

void TNC_DB::AssignTo(TPersistent* Dest) const {
  TNC_VB::AssignTo(Dest);
  auto* d = dynamic_cast<TNC_DB*>(Dest);
  if (!d || d == this) return;
  d->Feed2 = Feed2;
}

// ------------------------------------------------------------------ TNC_HB

TNC_HB::TNC_HB() { KindIndex = 3; }

std::unique_ptr<TRefNode> TNC_HB::Create() const { return std::make_unique<TNC_HB>(); }

bool TNC_HB::InheritsFrom(const std::string& Name) const {
  return Name == "TNC_HB" || TNC_VB::InheritsFrom(Name);
}

void TNC_HB::Init(const TVektor& Pos, Integer AFeed, Extended AxisZ, Extended ADiameter,
                  Extended Direction, Extended AInclination, Extended Depth, Integer AFeed2,
                  Integer AToolType) {
  TNC_VB::Init(Pos, AFeed, AxisZ, ADiameter, AToolType);
  DrillAngle = Direction * Pi / 180;
  Inclination = AInclination;
  DrillDepth = Depth;
  Feed2 = AFeed2;
}

void TNC_HB::Write(TMachine* Machine) {
  if (auto* x = dynamic_cast<TMachX*>(Machine))
    x->WriteHorizontalDrilling(this);
  else if (Machine && ToolPosNr() > 0)
    WriteTo(Machine);
}

void TNC_HB::Prepare(TRefList*) {
  const TVektor tip = AddVektor(Position, Polar2Kart(DrillDepth, DrillAngle));
  BoxMin = MinPoint(Position, tip);
  BoxMax = MaxPoint(Position, tip);
}

bool TNC_HB::CheckDirection(TMachine* Machine, Integer& Score) {
  const TPlaceRecord& rec = Machine->PlaceRecord();
  const Extended degrees = DrillAngle * 180 / Pi;
  bool ok;
  if (std::fabs(degrees - GradFromFace(static_cast<Integer>(Face))) <= 1e-12L)
    ok = TNC_VB::CheckDirection(Machine, Score);
  else
    ok = rec.Direction < 0;
  return ok && std::fabs(rec.Neigung - Inclination) <= 1e-12L;
}

bool TNC_HB::CheckDepth(TMachine* Machine) {
  return DrillDepth <= Machine->PlaceRecord().UseLength;
}

Integer TNC_HB::CalcOrderKey(TMachine* Machine) {
  const TMaschDef* def = Machine ? Machine->Definition() : nullptr;
  if (!def || !(def->MinX < Machine->PanelDim().x && def->MinY < Machine->PanelDim().y))
    return TNC_VB::CalcOrderKey(Machine);
  const Integer kind = KindIndex;
  KindIndex = 2;
  try {
    const Integer key = TNC_VB::CalcOrderKey(Machine);
    KindIndex = kind;
    return key;
  } catch (...) {
    KindIndex = kind;
    throw;
  }
}

void TNC_HB::AfterPrepare(TNC_WP*) {}

std::unique_ptr<TToolPos> TNC_HB::NewToolPos(Integer HeadNr, Integer PlaceIndex,
                                             const TVektor& Start, const TVektor& End,
                                             Extended Value, Integer HeadNr2) {
  std::unique_ptr<TToolPos> pos =
      TNC_VB::NewToolPos(HeadNr, PlaceIndex, Start, End, Value, HeadNr2);
  if (pos) pos->Extra1 = DrillDepth;
  return pos;
}

void TNC_HB::AssignTo(TPersistent* Dest) const {
  TNC_VB::AssignTo(Dest);
  auto* d = dynamic_cast<TNC_HB*>(Dest);
  if (!d || d == this) return;
  d->DrillAngle = DrillAngle;
  d->DrillDepth = DrillDepth;
  d->Feed2 = Feed2;
  d->Inclination = Inclination;
}

// ------------------------------------------------------------ registration

void RegisterNcDrillKinds() {
  RegisterNcKind(TNcKind::VertDrilling, [](const TNcBuildArgs& A) -> std::unique_ptr<TGeoElement> {
    const TxParRec& r = A.Rec;
    auto obj = std::make_unique<TNC_VB>();
    obj->Init(r.P0, r.Feed, r.Depth, r.Diameter, r.ToolType);
    obj->Cycle = r.Cycle;
    return obj;
  });
  RegisterNcKind(TNcKind::ThroughDrilling,
                 [](const TNcBuildArgs& A) -> std::unique_ptr<TGeoElement> {
                   const TxParRec& r = A.Rec;
                   auto obj = std::make_unique<TNC_DB>();
                   obj->Init(r.P0, r.Feed, r.Depth, r.Diameter, r.Feed2, r.ToolType);
                   obj->Cycle = r.Cycle;
                   return obj;
                 });
  RegisterNcKind(TNcKind::HorDrilling, [](const TNcBuildArgs& A) -> std::unique_ptr<TGeoElement> {
    const TxParRec& r = A.Rec;
    const TVektor p = r.P0;
    auto obj = std::make_unique<TNC_HB>();
    obj->Init(p, r.Feed, p.z, r.Diameter, GradFromFace(A.Face) + r.Angle, r.Angle2, r.Depth,
              r.Feed2, r.ToolType);
    obj->Cycle = r.Cycle;
    return obj;
  });
}

}  // namespace kl
