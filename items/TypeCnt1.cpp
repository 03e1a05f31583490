/*
 * Holds a milled arc as one of four interchangeable definitions and derives the same transfer data
 * from whichever is in use: centre, start, end, radius, signed sweep and two depths. The item owns
 * one definition and passes edits, swaps, turns, drawing and storage on to it, while the
 * definition asks the item for its side, reference points and depths. Changing the kind builds a
 * new definition that reads the old one's transfer data, so the old one must live until that is
 * done. Arc geometry is worked out in a plane: PlanePoint turns face points into it and FacePoint
 * turns results back. A negative sweep means clockwise.
 */
#include "items/TypeCnt1.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include "geometry/DxfDatei.h"
#include "geometry/Global.h"
#include "geometry/Konturen.h"
#include "items/Typedisp.h"
#include "machine/Loadbase.h"
#include "platform/IniFiles.h"
#include "platform/Streams.h"
#include "platform/SysUtils.h"

namespace kl {

namespace {

// The older position form takes 12 bytes, an int32 reference type followed directly by a 64-bit
// offset. Read at 20, the type lies at 20 and the value at 24, so the next field starts at 32,
// where ReadData takes the direction byte.
TPosRefOld BlockPosRefOld(const Byte* Block, std::size_t Offset) {
  TPosRefOld R;
  R.RefType = BlockInteger(Block, Offset);
  R.Offset = BlockDouble(Block, Offset + 4);
  return R;
}

// A sweep that passed through zero while an end point was dragged jumps by
// more than half a turn: the arc now runs the other way round.
bool SweepTurnedOver(Extended W1, Extended W2) { return std::fabs(W2 - W1) > Pi; }

// The axis along the face normal, which carries the depth of a point.
Integer DepthAxis(Integer Face) {
  // The pairing must agree with TItemArc::GetDepth: X on sides 1 and 3, Y on 2 and 4. Sides 0 and
  // 5 and unknown values fall to Z here.
  switch (Face) {
    case 1:
    case 3:
      return 1;
    case 2:
    case 4:
      return 2;
    default:
      return 3;
  }
}

}  // namespace

// ===========================================================================
// TArcBase

TArcBase::TArcBase(TItemArc* Owner) : TChangingObject(Owner), FArc(Owner) {
  FVersion = ArcVersion;
  FTiefe0 = std::make_unique<TPosRef>(this);
  FTiefe0->SetAxis(3);
  FTiefe1 = std::make_unique<TPosRef>(this);
  FTiefe1->SetAxis(3);
  FTurns = std::make_unique<TExpInteger>(this);
}

// The children were given this object as their owner, so they are released in reverse order of
// creation while its other members still exist.
TArcBase::~TArcBase() {
  FTurns.reset();
  FTiefe1.reset();
  FTiefe0.reset();
}

// Reports only a real flip, so setting the same direction again causes no change report.
void TArcBase::SetClock(bool C) {
  if (C == FClock) return;
  FClock = C;
  Changed();
}

// A definition without an item counts as lying on side 0, so the plane conversions still have a
// side to work with.
Integer TArcBase::Side() const { return FArc ? FArc->Side() : 0; }

// Copies what the four kinds share. The overrides call this before they place their points,
// because PlaceAt puts Tiefe1 into the depth coordinate of each point and needs the new depth by
// then. The direction copied here is later replaced by the one the old sweep's sign gives.
void TArcBase::AdaptFrom(TArcBase& Old) {
  InUpdate(*this, [&] {
    FTurns->Assign(Old.Turns());
    FTiefe0->Assign(Old.Tiefe0());
    FTiefe1->Assign(Old.Tiefe1());
    SetClock(Old.Clock());
  });
}

// Fills in the two depths only; the overrides start from this result and add the geometry. Without
// an item the depths keep their initial values.
TArcTransfer TArcBase::GetTransferData() {
  TArcTransfer T;
  if (FArc) {
    T.Depth0 = FArc->GetDepth(FTiefe0.get());
    T.Depth1 = FArc->GetDepth(FTiefe1.get());
  }
  return T;
}

// The ini form carries a single depth, that of Tiefe1. Tiefe0 is set from it afterwards, so both
// ends of a loaded arc lie equally deep. A missing "Clockwise" key means counter-clockwise.
void TArcBase::LoadFromIniPrim(TCustomIniFile& Ini, const std::string& Section) {
  SetClock(Ini.ReadBool(Section, "Clockwise", false));
  FTiefe1->ReadIni(Ini, Section, "Depth");
  FTiefe0->Assign(FTiefe1.get());
  FTurns->ReadIni(Ini, Section, "Turns");
}

void TArcBase::SaveToIniPrim(TCustomIniFile& Ini, const std::string& Section) {
  Ini.WriteBool(Section, "Clockwise", FClock);
  FTiefe1->WriteIni(Ini, Section, "Depth");
  FTurns->WriteIni(Ini, Section, "Turns");
}

// The computed end is written into the caller's reference first; GetBestEnd then adjusts the
// reference that already holds the right place. SetPStart keeps the same order.
void TArcBase::SetPEnd(TPointRef* Ref) {
  Ref->SetRef(GetTransferData().End);
  GetBestEnd(Ref);
}

void TArcBase::SetPStart(TPointRef* Ref) {
  Ref->SetRef(GetTransferData().Start);
  GetBestStart(Ref);
}

// The same curve run from its old end back to its old start has the opposite direction. The
// overrides exchange the end data and leave the flip to this method.
void TArcBase::Swap() {
  InUpdate(*this, [&] { SetClock(!FClock); });
}

// Codes 11 to 13 reverse the direction and, on the sides listed, exchange the two base vectors:
// code 12 does so on side 3 but not on side 2. Other turn codes keep the direction and turn the
// vectors themselves. Anything that is not a turn code is ignored.
void TArcBase::TurnAround(Integer Code) {
  if (!IsTurnCode(Code)) return;
  InUpdate(*this, [&] {
    if (Code >= 11 && Code <= 13) {
      SetClock(!FClock);
      const Integer S = Side();
      if ((Code == 11 && (S == 2 || S == 4)) || (Code == 12 && (S == 1 || S == 3)) ||
          (Code == 13 && (S == 0 || S == 5)))
        std::swap(Base1, Base2);
    } else {
      Base1 = TurnVektor(Code, Base1);
      Base2 = TurnVektor(Code, Base2);
    }
    // Base1 and Base2 are plain vectors that report nothing, so the change is reported here by
    // hand.
    Changed();
  });
}

// Converts only X and Y, each against the minimum and maximum of its own axis; the Z reference
// keeps its type. A null reference is ignored.
void TArcBase::AdjustReftypeTo(TPointRef* Ref, Integer TypeX, Integer TypeY) {
  if (!Ref) return;
  InUpdate(*Ref, [&] {
    Ref->PosX()->ChangeRefType(TypeX, Ref->GetMin(1), Ref->GetMax(1));
    Ref->PosY()->ChangeRefType(TypeY, Ref->GetMin(2), Ref->GetMax(2));
  });
}

// The model supplies only its X and Y reference types; its position plays no part.
void TArcBase::AdjustReftypeToPoint(TPointRef* Ref, TPointRef* Model) {
  if (!Ref || !Model) return;
  AdjustReftypeTo(Ref, Model->PosX()->RefType(), Model->PosY()->RefType());
}

// The DrawDispPicks methods pass the same vector as P and Out, so the item's transformation has to
// work in place. Without an item the point goes through unchanged.
void TArcBase::DoTransformation(const TVektor& P, TVektor& Out) {
  if (FArc)
    FArc->DoTransformation(P, Out);
  else
    Out = P;
}

void TArcBase::GetRefPoint(TPointRef* Ref, TVektor& V) {
  if (FArc)
    FArc->GetRefPoint(Ref, V);
  else
    V = Ref->Ref();
}

// Tiefe1 leads the depth of the defining points: a change is copied into their coordinate along
// the face normal, which is X on side 1. This happens before the report is passed on, so that
// listeners find the points already moved.
void TArcBase::ChildChanged(TPersistent* Sender) {
  if (Sender == FTiefe1.get()) {
    const Integer A = DepthAxis(Side());
    for (TPointRef* P : DepthPoints()) P->SetPos(A, FTiefe1.get());
  }
  TChangingObject::ChildChanged(Sender);
}

// The layout depends on the stored version: base vectors from 1 up, a separate start depth and the
// turns from 46 up. At version 45 the vectors, one depth and the direction byte are read, and the
// start takes the same depth. FClock is set directly, so the direction byte raises no change
// report.
void TArcBase::InternalLoad(TStream& Stream) {
  TChangingObject::InternalLoad(Stream);
  const Integer V = VersionLoad();
  if (V > 0) {
    Base1 = ReadVektor(Stream);
    Base2 = ReadVektor(Stream);
  }
  FTiefe1->Load(Stream);
  if (V > 45) {
    FTiefe0->Load(Stream);
    FTurns->Load(Stream);
  } else {
    FTiefe0->Assign(FTiefe1.get());
  }
  FClock = Stream.ReadByte() != 0;
}

// The order must match InternalLoad, with Tiefe1 ahead of Tiefe0. The long layout is written
// unconditionally, so it can be read back only under a version above 45.
void TArcBase::InternalStore(TStream& Stream) {
  TChangingObject::InternalStore(Stream);
  WriteVektor(Stream, Base1);
  WriteVektor(Stream, Base2);
  FTiefe1->Store(Stream);
  FTiefe0->Store(Stream);
  FTurns->Store(Stream);
  Stream.WriteByte(FClock ? 1 : 0);
}

// Resolves the reference to a face point and turns it by the code of the item's side, so that the
// circle calculations can work in X and Y on whichever face the arc lies.
TVektor TArcBase::PlanePoint(TPointRef* Ref) {
  TVektor V;
  GetRefPoint(Ref, V);
  return TurnVektor(GetTurnAxis(Side()), V);
}

// The negated code undoes the turn of PlanePoint; both must use the same side.
TVektor TArcBase::FacePoint(const TVektor& P) { return TurnVektor(-GetTurnAxis(Side()), P); }

// SetRef writes the whole position, so the depth coordinate has to be set after it or Tiefe1 would
// be overwritten.
void TArcBase::PlaceAt(TPointRef* Ref, const TVektor& P) {
  InUpdate(*Ref, [&] {
    Ref->SetRef(P);
    Ref->SetPos(DepthAxis(Side()), FTiefe1.get());
  });
}

// The ends of a full circle coincide, so its sweep may come out short. A full circle is therefore
// widened to one whole turn with the sign kept: 0 becomes plus 360 degrees, minus 350 becomes
// minus 360. Partial arcs and longer sweeps pass unchanged.
Extended TArcBase::FullSweep(TArcBase& Old, Extended W) {
  if (Old.GetIsVollKreis() && std::fabs(W) < Pi2) return W < 0 ? -Pi2 : Pi2;
  return W;
}

// ===========================================================================
// TArcDef0

TArcDef0::TArcDef0(TItemArc* Owner) : TArcBase(Owner) {
  // Kind 0 keeps start, end and radius; centre and sweep are derived. The Large flag picks between
  // the two arcs that fit in the given direction.
  FLarge = std::make_unique<TExpBoolean>(this);
  FPEnd = std::make_unique<TPointRef>(this);
  FPStart = std::make_unique<TPointRef>(this);
  FRadius = std::make_unique<TExpDouble>(this);
}

TArcDef0::~TArcDef0() {
  FRadius.reset();
  FPStart.reset();
  FPEnd.reset();
  FLarge.reset();
}

// Start and end of a full circle are one point, through which any number of circles with the same
// radius pass. The change is refused before anything in this definition is altered.
void TArcDef0::AdaptFrom(TArcBase& Old) {
  if (Old.GetIsVollKreis()) throw EArcDefError(TextLookup("circle_not_possible"));
  InUpdate(*this, [&] {
    TArcBase::AdaptFrom(Old);
    const TArcTransfer T = Old.GetTransferData();
    PlaceAt(FPEnd.get(), T.End);
    Old.GetBestEnd(FPEnd.get());
    PlaceAt(FPStart.get(), T.Start);
    Old.GetBestStart(FPStart.get());
    FRadius->SetValue(static_cast<Double>(T.Radius));
    // A sweep of 270 degrees sets the flag and one of 90 clears it; exactly half a turn counts as
    // not large.
    FLarge->SetValue(std::fabs(T.Angle) > Pi);
    SetClock(T.Angle < 0);
  });
}

// The sweep is taken before and after the move because it is derived from the end point. SignEps
// treats values within 1e-12 as zero, so rounding noise does not count as a change of sign.
void TArcDef0::ChangeEnd(const TVektor& P) {
  InUpdate(*this, [&] {
    const Extended W1 = GetTransferData().Angle;
    FPEnd->SetRelPos(P);
    const Extended W2 = GetTransferData().Angle;
    if (SignEps(W2, 1e-12L) != SignEps(W1, 1e-12L)) SetClock(!FClock);
  });
}

void TArcDef0::ChangeStart(const TVektor& P) {
  InUpdate(*this, [&] {
    const Extended W1 = GetTransferData().Angle;
    FPStart->SetRelPos(P);
    const Extended W2 = GetTransferData().Angle;
    if (SignEps(W2, 1e-12L) != SignEps(W1, 1e-12L)) SetClock(!FClock);
  });
}

// Pick numbers belong to the kind: 1 is the start and 2 the end here, while the other kinds use
// three numbers in their own order. Without an item there is nothing to add the picks to.
void TArcDef0::DrawDispPicks(const TDrawTarget& Target) {
  if (!FArc) return;
  TVektor A, B;
  GetRefPoint(FPStart.get(), A);
  GetRefPoint(FPEnd.get(), B);
  DoTransformation(A, A);
  DoTransformation(B, B);
  FArc->AddDispItem(Target, std::make_unique<TDispPick>(A, Side(), 1), 1);
  FArc->AddDispItem(Target, std::make_unique<TDispPick>(B, Side(), 2), 2);
}

// There is no stored centre to copy a type from, so the integer mean of the end points' types is
// used: types 0 and 2 give 1, and 0 and 1 give 0.
void TArcDef0::GetBestCenter(TPointRef* Ref) {
  AdjustReftypeTo(Ref, (FPStart->PosX()->RefType() + FPEnd->PosX()->RefType()) / 2,
                  (FPStart->PosY()->RefType() + FPEnd->PosY()->RefType()) / 2);
}

TArcTransfer TArcDef0::GetTransferData() {
  TArcTransfer T = TArcBase::GetTransferData();
  const TVektor S = PlanePoint(FPStart.get()), E = PlanePoint(FPEnd.get());
  const Extended Half = Abstand(S, E) / 2;
  // No circle smaller than half the chord can join both points, so the radius is raised to that:
  // points 100 apart with a radius of 30 give an arc of radius 50. The stored radius stays as
  // entered.
  const Extended R = std::max<Extended>(Half, FRadius->Value());
  TVektor M1, M2;
  Integer N = KreisMittelpunkt(S, E, R, M1, M2);
  // A radius of half the chord has exactly one centre, which the rounding
  // of the circle intersection may lose.
  if (N == 0 && Half > 0.0005L && R <= Half * (1 + 1e-9L)) {
    // Taking the middle is limited to chords longer than 0.001, because coincident points have no
    // centre of their own. With no centre at all the sweep stays 0, and Draw leaves the arc out.
    M1 = MidPoint(S, E);
    N = 1;
  }
  TVektor C;
  Extended W = 0;
  if (N >= 1) {
    C = M1;
    W = GetArc(S, E, C, FClock);
    // In one direction the arcs about the two centres add up to a full turn. If the first gives 90
    // degrees and Large is set, the second centre is taken and gives 270.
    if (N == 2 && (std::fabs(W) > Pi) != FLarge->Value()) {
      C = M2;
      W = GetArc(S, E, C, FClock);
    }
  }
  // The sign of the sweep has to agree with the direction flag, since readers of the transfer data
  // see only the sign.
  if ((W < 0) != FClock) W = -W;
  // The centre takes the start's height in the plane, so that turning back puts both on the same
  // level.
  C.z = S.z;
  T.Centre = FacePoint(C);
  T.Start = FacePoint(S);
  T.End = FacePoint(E);
  T.Radius = R;
  T.Angle = W;
  return T;
}

void TArcDef0::LoadFromIniPrim(TCustomIniFile& Ini, const std::string& Section) {
  TArcBase::LoadFromIniPrim(Ini, Section);
  FPStart->ReadIni(Ini, Section, "P0");
  FPEnd->ReadIni(Ini, Section, "P1");
  FRadius->ReadIni(Ini, Section, "Radius");
  FLarge->SetValue(Ini.ReadBool(Section, "Large", false));
}

void TArcDef0::SaveToIniPrim(TCustomIniFile& Ini, const std::string& Section) {
  TArcBase::SaveToIniPrim(Ini, Section);
  FPStart->WriteIni(Ini, Section, "P0");
  FPEnd->WriteIni(Ini, Section, "P1");
  FRadius->WriteIni(Ini, Section, "Radius");
  Ini.WriteBool(Section, "Large", FLarge->Value());
}

// Exchanges the end points axis by axis. Radius and Large stay, because running the arc backwards
// does not change the size of its sweep.
void TArcDef0::Swap() {
  InUpdate(*this, [&] {
    for (Integer A = 1; A <= 3; ++A) FPStart->Pos(A)->SwapWith(FPEnd->Pos(A));
    TArcBase::Swap();
  });
}

// The base part handles direction and base vectors; the points are turned here. Radius and Large
// do not depend on orientation.
void TArcDef0::TurnAround(Integer Code) {
  if (!IsTurnCode(Code)) return;
  InUpdate(*this, [&] {
    TArcBase::TurnAround(Code);
    TurnPoint(Code, FPStart.get());
    TurnPoint(Code, FPEnd.get());
  });
}

void TArcDef0::InternalLoad(TStream& Stream) {
  TArcBase::InternalLoad(Stream);
  FPStart->Load(Stream);
  FPEnd->Load(Stream);
  FRadius->Load(Stream);
  // Versions above 45 hold the flag in the full form that Store writes, older ones only its bare
  // value.
  if (VersionLoad() > 45)
    FLarge->Load(Stream);
  else
    FLarge->ReadValue(Stream);
}

void TArcDef0::InternalStore(TStream& Stream) {
  TArcBase::InternalStore(Stream);
  FPStart->Store(Stream);
  FPEnd->Store(Stream);
  FRadius->Store(Stream);
  FLarge->Store(Stream);
}

// ===========================================================================
// TArcDef1

TArcDef1::TArcDef1(TItemArc* Owner) : TArcBase(Owner) {
  // Kind 1 keeps centre, start and sweep in degrees. Radius and end follow from these, so neither
  // can be set on its own.
  FGrad = std::make_unique<TExpDouble>(this);
  FPCenter = std::make_unique<TPointRef>(this);
  FPStart = std::make_unique<TPointRef>(this);
}

TArcDef1::~TArcDef1() {
  FPStart.reset();
  FPCenter.reset();
  FGrad.reset();
}

// A sweep of 360 degrees or more in either direction is a full circle, and
// TItemArc::ConvertDeftype then leaves the definition as it is.
bool TArcDef1::GetIsVollKreis() { return std::fabs(FGrad->Value()) >= 360; }

void TArcDef1::AdaptFrom(TArcBase& Old) {
  InUpdate(*this, [&] {
    TArcBase::AdaptFrom(Old);
    const TArcTransfer T = Old.GetTransferData();
    const Extended W = FullSweep(Old, T.Angle);
    PlaceAt(FPCenter.get(), T.Centre);
    Old.GetBestCenter(FPCenter.get());
    PlaceAt(FPStart.get(), T.Start);
    Old.GetBestStart(FPStart.get());
    // Only the size is stored; the direction goes into the flag. A sweep of minus a quarter turn
    // becomes 90 degrees clockwise.
    FGrad->SetValue(static_cast<Double>(std::fabs(W) * PiGrad));
    SetClock(W < 0);
  });
}

// W1 is the sweep before an edit. With the start fixed, dragging the end of a 10 degree arc to 5
// degrees behind the start gives 355; the jump of 345 exceeds half a turn, so the arc becomes 5
// degrees long and runs the other way. Without this it would suddenly go almost all the way round.
void TArcDef1::FollowSign(Extended W1) {
  const Extended W2 = GetTransferData().Angle;
  if (!SweepTurnedOver(W1, W2)) return;
  FGrad->SetValue(static_cast<Double>(std::fabs(ComplementAngle(W2)) * PiGrad));
  SetClock(!FClock);
}

// The end is not stored, so P changes only the sweep. The radius still comes from the start, and
// the resulting end lies on that circle however far P is from the centre.
void TArcDef1::ChangeEnd(const TVektor& P) {
  InUpdate(*this, [&] {
    const Extended W1 = GetTransferData().Angle;
    const TVektor Q = TurnVektor(GetTurnAxis(Side()), P);
    const Extended W = GetArc(PlanePoint(FPStart.get()), Q, PlanePoint(FPCenter.get()), FClock);
    FGrad->SetValue(static_cast<Double>(std::fabs(W) * PiGrad));
    FollowSign(W1);
  });
}

// The old transfer data must be taken before the start moves, as it holds the end to aim at. The
// sweep is measured from the new start towards that old end, while the radius becomes the new
// start's distance from the centre.
void TArcDef1::ChangeStart(const TVektor& P) {
  InUpdate(*this, [&] {
    const TArcTransfer Old = GetTransferData();
    const Integer K = GetTurnAxis(Side());
    FPStart->SetRelPos(P);
    const Extended W = GetArc(TurnVektor(K, P), TurnVektor(K, Old.End),
                              PlanePoint(FPCenter.get()), FClock);
    FGrad->SetValue(static_cast<Double>(std::fabs(W) * PiGrad));
    FollowSign(Old.Angle);
  });
}

void TArcDef1::DrawDispPicks(const TDrawTarget& Target) {
  if (!FArc) return;
  TVektor C, S, E;
  GetRefPoint(FPCenter.get(), C);
  GetRefPoint(FPStart.get(), S);
  // The end is derived, so it is fetched through the item, which recomputes it on the call.
  GetRefPoint(FArc->GetPEnd(), E);
  DoTransformation(C, C);
  DoTransformation(S, S);
  DoTransformation(E, E);
  FArc->AddDispItem(Target, std::make_unique<TDispPick>(C, Side(), 1), 1);
  FArc->AddDispItem(Target, std::make_unique<TDispPick>(S, Side(), 2), 2);
  FArc->AddDispItem(Target, std::make_unique<TDispPick>(E, Side(), 3), 3);
}

TArcTransfer TArcDef1::GetTransferData() {
  TArcTransfer T = TArcBase::GetTransferData();
  const TVektor C = PlanePoint(FPCenter.get()), S = PlanePoint(FPStart.get());
  // Only the size of the stored angle counts; the flag supplies the sign. 90 with the flag set
  // gives minus 90 degrees, and minus 90 with the flag clear gives plus 90.
  Extended W = FGrad->Value() * GradPi;
  if ((W < 0) != FClock) W = -W;
  T.Centre = FacePoint(C);
  T.Start = FacePoint(S);
  // The start is turned about the centre by the sweep: centre (0,0), start (10,0) and 90 degrees
  // give the end (0,10).
  T.End = FacePoint(DrehVektor(W, S, C));
  T.Radius = Abstand(C, S);
  T.Angle = W;
  return T;
}

void TArcDef1::LoadFromIniPrim(TCustomIniFile& Ini, const std::string& Section) {
  TArcBase::LoadFromIniPrim(Ini, Section);
  FPCenter->ReadIni(Ini, Section, "PM");
  FPStart->ReadIni(Ini, Section, "P0");
  // Two key names are accepted for the angle. "Deg", the one SaveToIniPrim writes, is read last
  // and so has the final word.
  FGrad->ReadIni(Ini, Section, "Grad");
  FGrad->ReadIni(Ini, Section, "Deg");
}

void TArcDef1::SaveToIniPrim(TCustomIniFile& Ini, const std::string& Section) {
  TArcBase::SaveToIniPrim(Ini, Section);
  FPCenter->WriteIni(Ini, Section, "PM");
  FPStart->WriteIni(Ini, Section, "P0");
  FGrad->WriteIni(Ini, Section, "Deg");
}

// The end must be fetched before the direction flips: it is computed from the current direction
// and would otherwise land on the far side of the start. The sweep keeps its size.
void TArcDef1::Swap() {
  InUpdate(*this, [&] {
    if (FArc) FPStart->Assign(FArc->GetPEnd());
    TArcBase::Swap();
  });
}

void TArcDef1::TurnAround(Integer Code) {
  if (!IsTurnCode(Code)) return;
  InUpdate(*this, [&] {
    TArcBase::TurnAround(Code);
    TurnPoint(Code, FPStart.get());
    TurnPoint(Code, FPCenter.get());
  });
}

void TArcDef1::InternalLoad(TStream& Stream) {
  TArcBase::InternalLoad(Stream);
  FPCenter->Load(Stream);
  FPStart->Load(Stream);
  FGrad->Load(Stream);
}

void TArcDef1::InternalStore(TStream& Stream) {
  TArcBase::InternalStore(Stream);
  FPCenter->Store(Stream);
  FPStart->Store(Stream);
  FGrad->Store(Stream);
}

// ===========================================================================
// TArcDef2

TArcDef2::TArcDef2(TItemArc* Owner) : TArcBase(Owner) {
  // Kind 2 keeps centre, radius and the two angles in degrees. Each angle is also held as a
  // direction vector, which GetTransferData uses and TurnAround can turn.
  FGrad0 = std::make_unique<TExpDouble>(this);
  FGrad1 = std::make_unique<TExpDouble>(this);
  FPCenter = std::make_unique<TPointRef>(this);
  FRadius = std::make_unique<TExpDouble>(this);
  FGrad0V = GradToVektor(0);
  FGrad1V = GradToVektor(0);
}

TArcDef2::~TArcDef2() {
  FRadius.reset();
  FPCenter.reset();
  FGrad1.reset();
  FGrad0.reset();
}

// Needs the centre in place, since the angle in degrees is that of the direction from the centre
// to P; the distance does not matter.
Extended TArcDef2::AngleTo(const TVektor& P) {
  const Integer K = GetTurnAxis(Side());
  return GetAngle(PlanePoint(FPCenter.get()), TurnVektor(K, P)) * PiGrad;
}

// The centre is placed before AngleTo is called, as both angles are measured from it. The end
// angle is the start angle plus the sweep and may leave the usual range: 350 plus 20 is stored as
// 370.
void TArcDef2::AdaptFrom(TArcBase& Old) {
  InUpdate(*this, [&] {
    TArcBase::AdaptFrom(Old);
    const TArcTransfer T = Old.GetTransferData();
    const Extended W = FullSweep(Old, T.Angle);
    PlaceAt(FPCenter.get(), T.Centre);
    Old.GetBestCenter(FPCenter.get());
    FRadius->SetValue(static_cast<Double>(T.Radius));
    const Extended A0 = AngleTo(T.Start);
    FGrad0->SetValue(static_cast<Double>(A0));
    FGrad1->SetValue(static_cast<Double>(A0 + W * PiGrad));
    FGrad0V = GradToVektor(FGrad0->Value());
    FGrad1V = GradToVektor(FGrad1->Value());
    SetClock(W < 0);
  });
}

// Only the direction of P counts; the radius stays. The second sweep sees the new angle through
// FGrad1V, which ChildChanged refreshes. With the start at 20 degrees, dragging the end from 30 to
// 15 makes the sweep jump from 10 to 355, so the direction flips and the sweep becomes minus 5.
void TArcDef2::ChangeEnd(const TVektor& P) {
  InUpdate(*this, [&] {
    const Extended W1 = GetTransferData().Angle;
    FGrad1->SetValue(static_cast<Double>(AngleTo(P)));
    if (SweepTurnedOver(W1, GetTransferData().Angle)) SetClock(!FClock);
  });
}

void TArcDef2::ChangeStart(const TVektor& P) {
  InUpdate(*this, [&] {
    const Extended W1 = GetTransferData().Angle;
    FGrad0->SetValue(static_cast<Double>(AngleTo(P)));
    if (SweepTurnedOver(W1, GetTransferData().Angle)) SetClock(!FClock);
  });
}

void TArcDef2::DrawDispPicks(const TDrawTarget& Target) {
  if (!FArc) return;
  TVektor C, S, E;
  GetRefPoint(FPCenter.get(), C);
  GetRefPoint(FArc->GetPStart(), S);
  GetRefPoint(FArc->GetPEnd(), E);
  DoTransformation(C, C);
  DoTransformation(S, S);
  DoTransformation(E, E);
  FArc->AddDispItem(Target, std::make_unique<TDispPick>(C, Side(), 1), 1);
  FArc->AddDispItem(Target, std::make_unique<TDispPick>(S, Side(), 2), 2);
  FArc->AddDispItem(Target, std::make_unique<TDispPick>(E, Side(), 3), 3);
}

TArcTransfer TArcDef2::GetTransferData() {
  TArcTransfer T = TArcBase::GetTransferData();
  const Integer K = GetTurnAxis(Side());
  const TVektor C = PlanePoint(FPCenter.get());
  // The angles come from the direction vectors, not from the stored degrees, so an angle stored as
  // 370 acts like 10.
  const Extended A0 = VektorToGrad(TurnVektor(K, FGrad0V)) * GradPi;
  const Extended A1 = VektorToGrad(TurnVektor(K, FGrad1V)) * GradPi;
  const Extended R = FRadius->Value();
  Extended W = A1 - A0;
  // A difference whose sign contradicts the flag is moved by a full turn. From 350 to 10 degrees
  // the difference is minus 340, which counter-clockwise becomes plus 20; from 10 to 350
  // clockwise, 340 becomes minus 20.
  if ((W < 0) != FClock) W = W >= 0 ? W - Pi2 : W + Pi2;
  T.Centre = FacePoint(C);
  T.Start = FacePoint(AddPolar(C, R, A0));
  T.End = FacePoint(AddPolar(C, R, A1));
  T.Radius = R;
  T.Angle = W;
  return T;
}

void TArcDef2::LoadFromIniPrim(TCustomIniFile& Ini, const std::string& Section) {
  TArcBase::LoadFromIniPrim(Ini, Section);
  FPCenter->ReadIni(Ini, Section, "PM");
  FRadius->ReadIni(Ini, Section, "Radius");
  // For both angles the "Deg" key is read after the "Grad" key and takes precedence, as it is the
  // one written on saving.
  FGrad0->ReadIni(Ini, Section, "Grad0");
  FGrad0->ReadIni(Ini, Section, "Deg0");
  FGrad1->ReadIni(Ini, Section, "Grad1");
  FGrad1->ReadIni(Ini, Section, "Deg1");
}

void TArcDef2::SaveToIniPrim(TCustomIniFile& Ini, const std::string& Section) {
  TArcBase::SaveToIniPrim(Ini, Section);
  FPCenter->WriteIni(Ini, Section, "PM");
  FRadius->WriteIni(Ini, Section, "Radius");
  FGrad0->WriteIni(Ini, Section, "Deg0");
  FGrad1->WriteIni(Ini, Section, "Deg1");
}

// Centre and radius serve both directions, so exchanging the angles and flipping the flag is
// enough.
void TArcDef2::Swap() {
  InUpdate(*this, [&] {
    FGrad0->SwapWith(FGrad1.get());
    TArcBase::Swap();
  });
}

void TArcDef2::TurnAround(Integer Code) {
  if (!IsTurnCode(Code)) return;
  InUpdate(*this, [&] {
    TArcBase::TurnAround(Code);
    TurnPoint(Code, FPCenter.get());
    // Both directions are turned before an angle is set, because a change report from an angle
    // makes ChildChanged derive its direction anew. For the same reason the turned vectors are
    // assigned last.
    const TVektor V0 = TurnVektor(Code, FGrad0V), V1 = TurnVektor(Code, FGrad1V);
    // The angles follow the turned directions, which are kept as turned.
    FGrad0->SetValue(static_cast<Double>(VektorToGrad(V0)));
    FGrad1->SetValue(static_cast<Double>(VektorToGrad(V1)));
    FGrad0V = V0;
    FGrad1V = V1;
  });
}

// Keeps each direction vector in step with its angle. This comes before the report is passed on,
// so that a listener asking for the transfer data gets the new sweep.
void TArcDef2::ChildChanged(TPersistent* Sender) {
  if (Sender == FGrad0.get()) FGrad0V = GradToVektor(FGrad0->Value());
  if (Sender == FGrad1.get()) FGrad1V = GradToVektor(FGrad1->Value());
  TArcBase::ChildChanged(Sender);
}

void TArcDef2::InternalLoad(TStream& Stream) {
  TArcBase::InternalLoad(Stream);
  FPCenter->Load(Stream);
  FRadius->Load(Stream);
  FGrad0->Load(Stream);
  FGrad1->Load(Stream);
  // The stored directions are read after the angles, so they replace whatever ChildChanged derived
  // while the angles were loading.
  if (VersionLoad() > 45) {
    FGrad0V = ReadVektor(Stream);
    FGrad1V = ReadVektor(Stream);
  }
}

void TArcDef2::InternalStore(TStream& Stream) {
  TArcBase::InternalStore(Stream);
  FPCenter->Store(Stream);
  FRadius->Store(Stream);
  FGrad0->Store(Stream);
  FGrad1->Store(Stream);
  WriteVektor(Stream, FGrad0V);
  WriteVektor(Stream, FGrad1V);
}

// ===========================================================================
// TArcDef3

TArcDef3::TArcDef3(TItemArc* Owner) : TArcBase(Owner) {
  // Kind 3 keeps three points: start, a point on the way, and end. Their order fixes the
  // direction, and GetTransferData does not consult the clockwise flag.
  FPEnd = std::make_unique<TPointRef>(this);
  FPMid = std::make_unique<TPointRef>(this);
  FPStart = std::make_unique<TPointRef>(this);
}

TArcDef3::~TArcDef3() {
  FPStart.reset();
  FPMid.reset();
  FPEnd.reset();
}

void TArcDef3::AdaptFrom(TArcBase& Old) {
  InUpdate(*this, [&] {
    TArcBase::AdaptFrom(Old);
    const TArcTransfer T = Old.GetTransferData();
    const Extended W = FullSweep(Old, T.Angle);
    const Integer K = GetTurnAxis(Side());
    // The middle point is the start turned by half the sweep about the centre: start (10,0),
    // centre (0,0) and 180 degrees give (0,10). Half of a negative sweep puts it on the other
    // side, which preserves the direction.
    const TVektor Mid =
        FacePoint(DrehVektor(W / 2, TurnVektor(K, T.Start), TurnVektor(K, T.Centre)));
    PlaceAt(FPStart.get(), T.Start);
    PlaceAt(FPEnd.get(), T.End);
    PlaceAt(FPMid.get(), Mid);
    Old.GetBestStart(FPStart.get());
    Old.GetBestEnd(FPEnd.get());
    // The middle point has no counterpart in the other kinds, so it takes the reference types
    // chosen for a centre.
    Old.GetBestCenter(FPMid.get());
    SetClock(W < 0);
  });
}

// The direction can be changed only by moving the middle point. After a jump of more than half a
// turn it goes to the middle of the complementary arc on the same circle: a new sweep of 350
// degrees leaves a 10 degree arc, with the point 5 degrees from the start.
void TArcDef3::FollowSign(Extended W1) {
  const TArcTransfer T = GetTransferData();
  if (!SweepTurnedOver(W1, T.Angle)) return;
  const Integer K = GetTurnAxis(Side());
  const TVektor Mid = FacePoint(DrehVektor(ComplementAngle(T.Angle) / 2, TurnVektor(K, T.Start),
                                           TurnVektor(K, T.Centre)));
  FPMid->SetRelPos(Mid);
}

void TArcDef3::ChangeEnd(const TVektor& P) {
  InUpdate(*this, [&] {
    const Extended W1 = GetTransferData().Angle;
    FPEnd->SetRelPos(P);
    FollowSign(W1);
  });
}

void TArcDef3::ChangeStart(const TVektor& P) {
  InUpdate(*this, [&] {
    const Extended W1 = GetTransferData().Angle;
    FPStart->SetRelPos(P);
    FollowSign(W1);
  });
}

void TArcDef3::DrawDispPicks(const TDrawTarget& Target) {
  if (!FArc) return;
  TVektor S, M, E;
  GetRefPoint(FPStart.get(), S);
  GetRefPoint(FPMid.get(), M);
  GetRefPoint(FPEnd.get(), E);
  DoTransformation(S, S);
  DoTransformation(M, M);
  DoTransformation(E, E);
  FArc->AddDispItem(Target, std::make_unique<TDispPick>(S, Side(), 1), 1);
  FArc->AddDispItem(Target, std::make_unique<TDispPick>(M, Side(), 2), 2);
  FArc->AddDispItem(Target, std::make_unique<TDispPick>(E, Side(), 3), 3);
}

TArcTransfer TArcDef3::GetTransferData() {
  TArcTransfer T = TArcBase::GetTransferData();
  const TVektor S = PlanePoint(FPStart.get()), M = PlanePoint(FPMid.get()),
                E = PlanePoint(FPEnd.get());
  TVektor C;
  Extended R = 0, W = 0;
  // Points that give no circle, such as three in a line, yield a zero radius and sweep with the
  // centre on the start. Draw leaves such an arc out.
  if (!BogenDreiPunkte(S, M, E, C, R, W)) {
    C = S;
    R = 0;
    W = 0;
  }
  C.z = S.z;
  T.Centre = FacePoint(C);
  T.Start = FacePoint(S);
  T.End = FacePoint(E);
  T.Radius = R;
  T.Angle = W;
  return T;
}

void TArcDef3::LoadFromIniPrim(TCustomIniFile& Ini, const std::string& Section) {
  TArcBase::LoadFromIniPrim(Ini, Section);
  // "P1" is the middle point here and the end is "P2", whereas kind 0 uses "P1" for its end. The
  // keys can therefore be read only once the kind is known.
  FPStart->ReadIni(Ini, Section, "P0");
  FPMid->ReadIni(Ini, Section, "P1");
  FPEnd->ReadIni(Ini, Section, "P2");
}

void TArcDef3::SaveToIniPrim(TCustomIniFile& Ini, const std::string& Section) {
  TArcBase::SaveToIniPrim(Ini, Section);
  FPStart->WriteIni(Ini, Section, "P0");
  FPMid->WriteIni(Ini, Section, "P1");
  FPEnd->WriteIni(Ini, Section, "P2");
}

// The middle point stays, since the arc passes through it in both directions.
void TArcDef3::Swap() {
  InUpdate(*this, [&] {
    for (Integer A = 1; A <= 3; ++A) FPStart->Pos(A)->SwapWith(FPEnd->Pos(A));
    TArcBase::Swap();
  });
}

void TArcDef3::TurnAround(Integer Code) {
  if (!IsTurnCode(Code)) return;
  InUpdate(*this, [&] {
    TArcBase::TurnAround(Code);
    TurnPoint(Code, FPStart.get());
    TurnPoint(Code, FPMid.get());
    TurnPoint(Code, FPEnd.get());
  });
}

void TArcDef3::InternalLoad(TStream& Stream) {
  TArcBase::InternalLoad(Stream);
  FPStart->Load(Stream);
  FPMid->Load(Stream);
  FPEnd->Load(Stream);
}

void TArcDef3::InternalStore(TStream& Stream) {
  TArcBase::InternalStore(Stream);
  FPStart->Store(Stream);
  FPMid->Store(Stream);
  FPEnd->Store(Stream);
}

// These numbers are what InternalStore writes as the kind, so an existing number must keep its
// class. Any other number raises an exception and creates nothing.
std::unique_ptr<TArcBase> NewArcDef(Integer Type, TItemArc* Owner) {
  switch (Type) {
    case 0: return std::make_unique<TArcDef0>(Owner);
    case 1: return std::make_unique<TArcDef1>(Owner);
    case 2: return std::make_unique<TArcDef2>(Owner);
    case 3: return std::make_unique<TArcDef3>(Owner);
    default: throw EArcDefError("arc definition type " + IntToStr(Type) + " does not exist");
  }
}

// ===========================================================================
// TItemArc

TItemArc::TItemArc(TBaseObject* Owner) : TItemKonturArc(Owner) {
  // P0 and P1 are derived from the definition and report nothing of their
  // own.
  FP0->OnChange = nullptr;
  FP1->OnChange = nullptr;
  // FDefType must name the class held in FArcDef, because the SetData methods and ReadData choose
  // their static casts by it.
  FArcDef = std::make_unique<TArcDef0>(this);
}

// The definition keeps a pointer to this item, so it goes first, while the item's own members
// still exist.
TItemArc::~TItemArc() { FArcDef.reset(); }

// A full circle keeps its kind, so a caller that depends on the new kind must check it afterwards
// or use ForceDefType.
void TItemArc::SetDefType(Integer Type) {
  if (Type == FDefType) return;
  ConvertDeftype(Type);
  Changed();
}

// The new definition is completed from the old one before either member changes. If AdaptFrom
// raises, the item keeps its old definition and the matching number.
void TItemArc::ConvertDeftype(Integer Type) {
  if (Type == FDefType || (FArcDef && FArcDef->GetIsVollKreis())) return;
  InUpdate(*this, [&] {
    std::unique_ptr<TArcBase> New = NewArcDef(Type, this);
    New->AdaptFrom(*FArcDef);
    FDefType = Type;
    FArcDef = std::move(New);
  });
}

// Meant for callers that fill in the whole geometry right afterwards. For a full circle the
// qualified call copies only turns, depths and direction; the virtual call would reach the
// override of kind 0, which raises on full circles.
void TItemArc::ForceDefType(Integer Type) {
  if (Type == FDefType) return;
  if (!FArcDef->GetIsVollKreis()) return SetDefType(Type);
  InUpdate(*this, [&] {
    std::unique_ptr<TArcBase> New = NewArcDef(Type, this);
    New->TArcBase::AdaptFrom(*FArcDef);
    FDefType = Type;
    FArcDef = std::move(New);
    Changed();
  });
}

// Carries nothing over from the old definition. NewArcDef comes first, so an unknown type leaves
// the item as it was.
void TItemArc::ReplaceDef(Integer Type) {
  std::unique_ptr<TArcBase> New = NewArcDef(Type, this);
  FDefType = Type;
  FArcDef = std::move(New);
}

// Measures along the face normal from the item's own origin: on side 1 a position of 30 with X0 at
// 10 gives a depth of 20. An unknown side gives 0.
Extended TItemArc::GetDepth(TPosRef* Pos) {
  switch (Side()) {
    case 0:
    case 5: return GetRefPosZ(Pos) - GetZ0();
    case 1:
    case 3: return GetRefPosX(Pos) - GetX0();
    case 2:
    case 4: return GetRefPosY(Pos) - GetY0();
    default: return 0;
  }
}

void TItemArc::SetData0(const TVektor& Start, const TVektor& End, Extended Radius, bool Large,
                        bool Clockwise) {
  InUpdate(*this, [&] {
    // The cast below is valid only because ForceDefType changes the kind even when the item holds
    // a full circle. The other SetData methods rely on this too.
    ForceDefType(0);
    auto& D = static_cast<TArcDef0&>(*FArcDef);
    D.PStart()->SetRelPos(Start);
    D.PEnd()->SetRelPos(End);
    D.Radius()->SetValue(static_cast<Double>(Radius));
    D.Large()->SetValue(Large);
    D.SetClock(Clockwise);
  });
}

// Angle is in degrees and only its size matters; the direction comes from Clockwise.
void TItemArc::SetData1(const TVektor& Start, const TVektor& Centre, Extended Angle,
                        bool Clockwise) {
  InUpdate(*this, [&] {
    ForceDefType(1);
    auto& D = static_cast<TArcDef1&>(*FArcDef);
    D.PStart()->SetRelPos(Start);
    D.PCenter()->SetRelPos(Centre);
    D.Grad()->SetValue(static_cast<Double>(Angle));
    D.SetClock(Clockwise);
  });
}

void TItemArc::SetData2(const TVektor& Centre, Extended Radius, Extended StartAngle,
                        Extended EndAngle, bool Clockwise) {
  InUpdate(*this, [&] {
    ForceDefType(2);
    auto& D = static_cast<TArcDef2&>(*FArcDef);
    D.PCenter()->SetRelPos(Centre);
    D.Radius()->SetValue(static_cast<Double>(Radius));
    D.Grad0()->SetValue(static_cast<Double>(StartAngle));
    D.Grad1()->SetValue(static_cast<Double>(EndAngle));
    D.SetClock(Clockwise);
  });
}

// Takes no direction, because the order of the three points determines it.
void TItemArc::SetData3(const TVektor& Start, const TVektor& Middle, const TVektor& End) {
  InUpdate(*this, [&] {
    ForceDefType(3);
    auto& D = static_cast<TArcDef3&>(*FArcDef);
    D.PStart()->SetRelPos(Start);
    D.PMid()->SetRelPos(Middle);
    D.PEnd()->SetRelPos(End);
  });
}

// Recomputes the end on each call and returns the same object, so the result changes with the next
// call after an edit. P1() returns that object as last computed. GetPStart does the same for P0().
TPointRef* TItemArc::GetPEnd() {
  FArcDef->SetPEnd(FP1.get());
  return FP1.get();
}

TPointRef* TItemArc::GetPStart() {
  FArcDef->SetPStart(FP0.get());
  return FP0.get();
}

// The kind must be set before the definition reads its keys, because each kind reads different
// ones. Without a "DefType" key, kind 2 is used.
void TItemArc::LoadFromIniPrim(TCustomIniFile& Ini, const std::string& Section) {
  InUpdate(*this, [&] {
    TItemKonturArc::LoadFromIniPrim(Ini, Section);
    SetDefType(Ini.ReadInteger(Section, "DefType", 2));
    FArcDef->LoadFromIniPrim(Ini, Section);
  });
}

void TItemArc::SaveToIniPrim(TCustomIniFile& Ini, const std::string& Section) {
  TItemKonturArc::SaveToIniPrim(Ini, Section);
  Ini.WriteInteger(Section, "DefType", FDefType);
  FArcDef->SaveToIniPrim(Ini, Section);
}

// The definition has a version of its own, so the higher of the two counts: 12 for the item and 46
// for the definition give 46.
void TItemArc::FindMaxVersion(Integer& V) {
  TItemKonturArc::FindMaxVersion(V);
  Integer D = 0;
  FArcDef->DoGetVersionStore(D);
  V = std::max(V, D);
}

// A visitor that does not know arcs is handed to the base class, where it may still be served as
// one for contour arcs or elements.
void TItemArc::AcceptItemVisitor(IItemVisitorBase& Visitor) {
  if (auto* V = dynamic_cast<IItemArcVisitor*>(&Visitor))
    V->VisitArc(this);
  else
    TItemKonturArc::AcceptItemVisitor(Visitor);
}

TArcTransfer TItemArc::GetTransferData() { return FArcDef->GetTransferData(); }

void TItemArc::GetTransferData(TVektor& Centre, TVektor& Start, TVektor& End, Extended& Radius,
                               Extended& Angle, Extended& Depth0, Extended& Depth1) {
  const TArcTransfer T = GetTransferData();
  Centre = T.Centre;
  Start = T.Start;
  End = T.End;
  Radius = T.Radius;
  Angle = T.Angle;
  Depth0 = T.Depth0;
  Depth1 = T.Depth1;
}

void TItemArc::Draw(const TDrawTarget& Target) {
  const TArcTransfer T = GetTransferData();
  const Extended R = T.Radius, W = T.Angle;
  // Arcs shorter than 0.001 are left out for every target, including those whose definition found
  // no circle and reports a zero sweep.
  if (std::fabs(R * W) < 0.001L) return;
  const Integer S = Side();
  TVektor C, PS, PE;
  ProjToSide(S, T.Centre, C);
  ProjToSide(S, T.Start, PS);
  ProjToSide(S, T.End, PE);
  TVektor A1, A2;
  // Two points on the circle in the base directions; the display branch turns them into the axes
  // of the elliptic arc.
  DoTransformation(AddVektor(C, MultVektor(R, FArcDef->Base1)), A1);
  DoTransformation(AddVektor(C, MultVektor(R, FArcDef->Base2)), A2);
  // The points at depth use Depth1 throughout; the separate start depth goes only into the NC
  // record.
  TVektor CD = SideAddDepth(S, C, T.Depth1), SD = SideAddDepth(S, PS, T.Depth1),
          ED = SideAddDepth(S, PE, T.Depth1);

  if (TKontur* K = Target.Kontur()) {
    DrawKontur(*K);
  } else if (TDxfFile* D = Target.Dxf()) {
    auto A = std::make_unique<TDxfArc>();
    A->Extrusion = GetSideVektor(S);
    A->Color = 1;
    A->Point = D->ToFaceCoordinates(S, C);
    // DXF thickness runs along the extrusion vector, so the minus sign takes the depth the
    // opposite way.
    A->Thickness = -T.Depth1;
    A->Radius = R;
    const Extended Alpha = VektorWinkel(TurnVektor(GetTurnAxis(S), SubVektor(PS, C)));
    // DXF arcs run counter-clockwise from start to end angle, in degrees.
    Extended A0 = Alpha * PiGrad, A1d = (Alpha + W) * PiGrad;
    // A clockwise arc is written with its ends exchanged: a start at 90 degrees with a sweep of
    // minus 90 becomes 0 to 90.
    if (W < 0) std::swap(A0, A1d);
    A->StartAngle = A0;
    A->EndAngle = A1d;
    A->Layer = IntToStr(FFeed->OldValue());
    D->AddItem(std::move(A));
  } else if (TxBase* Nc = Target.Nc()) {
    // The length test above lets a tiny radius with a long sweep pass, for example 0.0009 with 6
    // radians, so the radius is tested separately.
    if (std::fabs(R) < 0.001L) return;
    TxParRec Rec = NewNcRecord(pkArc, S);
    TVektor NC = C, NS = PS;
    // Only points on side 0 go through the item's transformation before the conversion; on the
    // other sides ConvertPoint gets them as projected.
    if (S == 0) {
      DoTransformation(C, NC);
      DoTransformation(PS, NS);
    }
    Rec.P0 = Nc->ConvertPoint(S, NC);
    Rec.P1 = Nc->ConvertPoint(S, NS);
    Rec.Depth = static_cast<Double>(T.Depth1);
    Rec.Depth0 = static_cast<Double>(T.Depth0);
    Rec.Turns = FArcDef->Turns()->Value();
    Rec.Radius = static_cast<Double>(R);
    Rec.Angle = static_cast<Double>(W);
    Rec.ToolType = 0;
    Rec.Feed = FFeed->Value();
    Nc->AddRecord(Rec);
  } else if (IsDispTarget(Target)) {
    if (!IsFaceShown(S)) return;
    for (TVektor* P : {&C, &PS, &PE, &CD, &SD, &ED}) DoTransformation(*P, *P);
    // Taking away the centre leaves pure axis vectors. It has to happen after the loop, when the
    // centre has been transformed like A1 and A2.
    A1 = SubVektor(A1, C);
    A2 = SubVektor(A2, C);
    const Integer Color = ColorRec.FraesLinie;
    const Integer Attr = FaceLineAttr(S);
    const Integer Turns = FArcDef->Turns()->Value();
    // Sides 0 and 5 have Z as their depth axis and get a circular arc with its sweep, negated on
    // side 5. The other sides get an elliptic arc.
    if (S == 0 || S == 5) {
      AddDispItem(Target,
                  std::make_unique<TDispArc>(S, Color, Attr, Turns, S == 5 ? -W : W, SD, CD, PS,
                                             C),
                  0);
    } else {
      // The elliptic arc is given no sweep, only its end points, so a clockwise arc is expressed
      // by exchanging them at both levels.
      if (W < 0) {
        std::swap(PS, PE);
        std::swap(SD, ED);
      }
      AddDispItem(Target,
                  std::make_unique<TDispEllArc>(S, Color, Attr, ED, SD, CD, PE, PS, C, A2, A1), 0);
    }
    if (S == 0) FArcDef->DrawDispPicks(Target);
  }
}

void TItemArc::ReadData(TStreamer& Streamer, Integer RecordVersion) {
  InUpdate(*this, [&] {
    if (RecordVersion > 0) TItemKonturArc::ReadData(Streamer, RecordVersion);
    if (RecordVersion >= 16) {
      TStream& S = LegacyStream(Streamer);
      FP0->Load(S);
      FP1->Load(S);
      return;
    }
    // The older record is one fixed block; its last field, the end point of kind 3, starts at 388
    // and takes 36 bytes, which makes 424.
    Byte B[424];
    Streamer.ReadBuffer(B, sizeof B);
    SmallInt Type;
    // The type lies at an odd offset, so it is copied out instead of being read through a pointer.
    // It is checked before any field of the item is set from the block.
    std::memcpy(&Type, B + 33, sizeof Type);
    if (Type < 0 || Type > 3)
      throw EReadError("arc record: definition type " + IntToStr(Type) + " does not exist");
    // The side comes before the definition, whose conversions and depth axis depend on it.
    SetSide(BlockInteger(B, 0));
    FFeed->SetOldValue(BlockInteger(B, 12));
    SetDefType(Type);
    // The older records had one depth for the whole arc.
    FArcDef->Tiefe1()->SetOld(BlockPosRefOld(B, 20));
    FArcDef->Tiefe0()->Assign(FArcDef->Tiefe1());
    FArcDef->SetClock(B[32] != 0);
    // The switch uses the kind actually held, which is what the casts need. Each kind has its own
    // area in the block: for kind 0 the points lie at 35 and 71, the radius at 107 and the flag at
    // 115, directly before kind 1 at 116. Areas of the other kinds are ignored.
    switch (FDefType) {
      case 0: {
        auto& D = static_cast<TArcDef0&>(*FArcDef);
        D.PStart()->SetOld(BlockPointRefOld(B, 35));
        D.PEnd()->SetOld(BlockPointRefOld(B, 71));
        D.Radius()->SetValue(BlockDouble(B, 107));
        D.Large()->SetValue(B[115] != 0);
        break;
      }
      case 1: {
        auto& D = static_cast<TArcDef1&>(*FArcDef);
        D.PStart()->SetOld(BlockPointRefOld(B, 116));
        D.PCenter()->SetOld(BlockPointRefOld(B, 152));
        D.Grad()->SetValue(BlockDouble(B, 188));
        break;
      }
      case 2: {
        auto& D = static_cast<TArcDef2&>(*FArcDef);
        D.PCenter()->SetOld(BlockPointRefOld(B, 196));
        D.Grad0()->SetValue(BlockDouble(B, 232));
        D.Grad1()->SetValue(BlockDouble(B, 240));
        D.Radius()->SetValue(BlockDouble(B, 248));
        break;
      }
      default: {
        auto& D = static_cast<TArcDef3&>(*FArcDef);
        D.PStart()->SetOld(BlockPointRefOld(B, 316));
        D.PMid()->SetOld(BlockPointRefOld(B, 352));
        D.PEnd()->SetOld(BlockPointRefOld(B, 388));
        break;
      }
    }
  });
}

void TItemArc::Swap() {
  InUpdate(*this, [&] {
    TItemKonturArc::Swap();
    FArcDef->Swap();
  });
}

// The item turns first, because the definition asks for its side while turning.
void TItemArc::TurnAround(Integer Code) {
  if (!IsTurnCode(Code)) return;
  InUpdate(*this, [&] {
    TItemKonturArc::TurnAround(Code);
    FArcDef->TurnAround(Code);
  });
}

std::unique_ptr<TElement> TItemArc::GetKonturElement() {
  const TArcTransfer T = GetTransferData();
  auto E = TBogen::Init(T.Centre, T.Start, T.Angle, clNone, 0);
  E->Side = Side();
  return E;
}

// P is a panel point, while the definition works in coordinates before the item's transformation,
// so it gets the inversely transformed point. ChangeStart does the same.
void TItemArc::ChangeEnd(const TVektor& P) {
  InUpdate(*this, [&] {
    TItemKonturArc::ChangeEnd(P);
    TVektor Q;
    DoInversTransformation(P, Q);
    FArcDef->ChangeEnd(Q);
  });
}

void TItemArc::ChangeStart(const TVektor& P) {
  InUpdate(*this, [&] {
    TItemKonturArc::ChangeStart(P);
    TVektor Q;
    DoInversTransformation(P, Q);
    FArcDef->ChangeStart(Q);
  });
}

// Works on a separate contour element, so the item is untouched when no parallel arc exists. On
// success the item becomes kind 1, whatever it was before; a sweep of minus a quarter turn is
// passed on as 90 degrees clockwise.
bool TItemArc::MakeParallel(Extended Distance) {
  std::unique_ptr<TElement> E = GetKonturElement();
  auto* B = dynamic_cast<TBogen*>(E.get());
  if (!B || !B->Parallele(Distance)) return false;
  SetData1(B->P0(), B->PM(), std::fabs(B->Phi()) * PiGrad, B->Phi() < 0);
  return true;
}

void TItemArc::InternalLoad(TStream& Stream) {
  TItemKonturArc::InternalLoad(Stream);
  const Integer Type = Stream.ReadInteger();
  // A bad number is rejected while the current definition is still in place, and is reported as a
  // read error.
  if (Type < 0 || Type > 3)
    throw EReadError("arc: definition type " + IntToStr(Type) + " does not exist");
  // The stored definition replaces the current one whole: converting a
  // full circle would be refused and leave a definition of another type.
  ReplaceDef(Type);
  FArcDef->Load(Stream);
}

void TItemArc::InternalStore(TStream& Stream) {
  // P0 and P1 are stored as the definition gives them now.
  GetPStart();
  GetPEnd();
  TItemKonturArc::InternalStore(Stream);
  // The kind goes ahead of the definition, because InternalLoad must create the right class before
  // it can load the body.
  Stream.WriteInteger(FDefType);
  FArcDef->Store(Stream);
}

void RegisterTypeCnt1Classes(TItemRegistry& Registry) {
  Registry.RegisterItemClass(0, ItemClassOf<TItemArc>());
}

}  // namespace kl
