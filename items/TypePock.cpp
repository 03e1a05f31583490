/*
 * Turns circular pockets, rectangular pockets and grooves into geometry for four kinds of target.
 * Each Draw resolves its reference points, transforms them, then tries contour, DXF, NC and
 * display in that order and stops at the first that fits. Both pockets share a base that holds
 * tool, feed and depth values and prepares their NC record. Work on a side is done by turning
 * points into a plane with the side's turn axis and turning the results back with the negated
 * axis. Loading follows the stored version, so field order and version limits must agree between
 * the load and store methods.
 */
#include "items/TypePock.h"

#include <algorithm>
#include <cmath>
#include "geometry/DxfDatei.h"
#include "geometry/Global.h"
#include "geometry/Konturen.h"
#include "items/TypeBohr.h"
#include "items/Typedisp.h"
#include "machine/Loadbase.h"
#include "platform/IniFiles.h"
#include "platform/Streams.h"
#include "platform/SysUtils.h"

namespace kl {

namespace {

// Sizes below this magnitude count as zero: such pockets are not drawn at all, and neither is a
// groove whose two ends agree within it on all three axes.
constexpr Extended MinSize = 0.001L;

// The z limit a cut must reach to count in the panel contour. With offset 0 and thickness 19, a
// side 0 pocket starting at z 0 is added at depth 19 but not at 18.
Extended PanelTop(TItemBase& Item) { return Item.GetPanelZ0() + Item.GetPanelDZ(); }

void ReadPlainAndParam(TCustomIniFile& Ini, const std::string& Section, const std::string& Key,
                       Double Default, TExpDouble& P) {
  // The plain number, or the default if the key is missing, goes in first; the parameter read
  // works on the same object afterwards, so swapping the two would let the plain number overwrite
  // it.
  P.SetValue(Ini.ReadDouble(Section, Key, Default));
  P.ReadIni(Ini, Section, Key);
}

}  // namespace

// ---------------------------------------------------------------------------
// Pocket base

TItemTasche::TItemTasche(TBaseObject* Owner) : TItemBase(Owner) {
  FCorrect = std::make_unique<TExpInteger>(this);
  FDeltaCount = std::make_unique<TExpInteger>(this);
  FDeltaDepth = std::make_unique<TExpDouble>(this);
  FDepth = std::make_unique<TExpDouble>(this);
  FFeed = std::make_unique<TExpFeed>(this);
  FOption = std::make_unique<TExpInteger>(this);
  FPocket = std::make_unique<TExpBoolean>(this);
  FToolDiam = std::make_unique<TExpDouble>(this);
  FTooltype = std::make_unique<TExpInteger>(this);
}

TItemTasche::~TItemTasche() = default;

// A form id exists for side 0 only; pockets on other sides answer -1.
Integer TItemTasche::GetFormId() { return Side() == 0 ? GetItemId() : -1; }

void TItemTasche::AcceptItemVisitor(IItemVisitorBase& Visitor) {
  // Visitors are matched by the interface they implement. One that does not know pockets is passed
  // on to the base class, so a new visitor need not handle each item type.
  if (auto* V = dynamic_cast<IItemTascheVisitor*>(&Visitor))
    V->VisitTasche(this);
  else
    TItemBase::AcceptItemVisitor(Visitor);
}

void TItemTasche::LoadFromIniPrim(TCustomIniFile& Ini, const std::string& Section) {
  InUpdate(*this, [&] {
    TItemBase::LoadFromIniPrim(Ini, Section);
    FRef->ReadIni(Ini, Section, "Ref");
    FPocket->ReadIni(Ini, Section, "Pocket");
    FTooltype->ReadIni(Ini, Section, "Tooltype");
    FToolDiam->ReadIni(Ini, Section, "Diameter");
    FFeed->ReadIni(Ini, Section, "Feed");
    FCorrect->ReadIni(Ini, Section, "Correct");
    FOption->ReadIni(Ini, Section, "Option");
    FDepth->ReadIni(Ini, Section, "Depth");
    FDeltaDepth->ReadIni(Ini, Section, "DeltaDepth");
    FDeltaCount->ReadIni(Ini, Section, "DeltaCount");
  });
}

void TItemTasche::SaveToIniPrim(TCustomIniFile& Ini, const std::string& Section) {
  TItemBase::SaveToIniPrim(Ini, Section);
  FRef->WriteIni(Ini, Section, "Ref");
  FPocket->WriteIni(Ini, Section, "Pocket");
  FTooltype->WriteIni(Ini, Section, "Tooltype");
  FToolDiam->WriteIni(Ini, Section, "Diameter");
  FFeed->WriteIni(Ini, Section, "Feed");
  FCorrect->WriteIni(Ini, Section, "Correct");
  FOption->WriteIni(Ini, Section, "Option");
  FDepth->WriteIni(Ini, Section, "Depth");
  FDeltaDepth->WriteIni(Ini, Section, "DeltaDepth");
  FDeltaCount->WriteIni(Ini, Section, "DeltaCount");
}

void TItemTasche::InternalLoad(TStream& Stream) {
  TItemBase::InternalLoad(Stream);
  const Integer V = VersionLoad();
  // Layouts below 33 hold the pocket flag as a byte and feed, correction and option as bare
  // integers, while tool type and diameter are already parameters. From 33 on all six are
  // parameters; 34 adds the two delta values and 36 the depth. The reads must stay in this order
  // because the stream has no field names.
  if (V < 33) {
    FPocket->SetValue(Stream.ReadByte() != 0);
    FTooltype->Load(Stream);
    FToolDiam->Load(Stream);
    SetPlainFeed(*FFeed, Stream.ReadInteger());
    FCorrect->SetValue(Stream.ReadInteger());
    FOption->SetValue(Stream.ReadInteger());
  } else {
    FPocket->Load(Stream);
    FTooltype->Load(Stream);
    FToolDiam->Load(Stream);
    FFeed->Load(Stream);
    FCorrect->Load(Stream);
    FOption->Load(Stream);
    if (V > 33) {
      FDeltaDepth->Load(Stream);
      FDeltaCount->Load(Stream);
    }
    if (V > 35) FDepth->Load(Stream);
  }
  if (V <= 35) {
    // The depth stood in the reference point, along the face normal.
    const Integer Axis = (Side() == 1 || Side() == 3) ? 1 : (Side() == 2 || Side() == 4) ? 2 : 3;
    // The base load has already filled the reference point. Its value on this axis becomes the
    // depth and is then cleared, otherwise it would count twice: on side 0 a third coordinate of
    // 12 turns into depth 12 at position 0.
    TPosRef* P = FRef->Pos(Axis);
    FDepth->SetValue(P->Value());
    P->SetValue(0);
  }
}

void TItemTasche::InternalStore(TStream& Stream) {
  TItemBase::InternalStore(Stream);
  // Writes the layout that InternalLoad expects for versions above 35, with the depth last. A new
  // field belongs at the end, behind a version test of its own in the load method.
  FPocket->Store(Stream);
  FTooltype->Store(Stream);
  FToolDiam->Store(Stream);
  FFeed->Store(Stream);
  FCorrect->Store(Stream);
  FOption->Store(Stream);
  FDeltaDepth->Store(Stream);
  FDeltaCount->Store(Stream);
  FDepth->Store(Stream);
}

void TItemTasche::SetOldFields(Byte Pocket, Integer Tooltype, Double ToolDiam, Integer OldFeed,
                               Integer Correct, Integer Option) {
  // The values both pocket types have in common in their old records; each reader passes them from
  // its own offsets. The feed arrives as an old-style number and therefore goes through
  // SetOldValue. Depth and delta values are not touched here.
  FPocket->SetValue(Pocket != 0);
  FTooltype->SetValue(Tooltype);
  FToolDiam->SetValue(ToolDiam);
  FFeed->SetOldValue(OldFeed);
  FCorrect->SetValue(Correct);
  FOption->SetValue(Option);
}

// Fills what both pocket shapes share and returns the record without adding it. The caller must
// still set its sizes and then call AddRecord. Both feeds get the same value, and an option of 0
// is passed on as NoOption.
TxParRec TItemTasche::PocketRecord(Integer Kind, TxBase& Nc, const TVektor& Centre) {
  TxParRec Rec = NewNcRecord(Kind, Side());
  Rec.P0 = Nc.ConvertPoint(Side(), Centre);
  Rec.Depth = FDepth->Value();
  Rec.DeltaCount = FDeltaCount->Value();
  Rec.DeltaDepth = FDeltaDepth->Value();
  Rec.ToolType = FTooltype->Value();
  Rec.Diameter = FToolDiam->Value();
  Rec.Feed = FFeed->Value();
  Rec.Feed2 = FFeed->Value();
  Rec.NoOption = FOption->Value() == 0;
  if (FPocket->Value()) Rec.Flags |= pfPocket;
  return Rec;
}

// Prepares the centre for the display and tells whether to draw at all. In transparent mode the
// point stays as it is and every side is shown; otherwise a hidden side returns false, and a
// visible one has the centre projected in place, so the caller's variable changes.
bool TItemTasche::DisplayCentre(TVektor& Centre) {
  if (SystemRec.Transparent) return true;
  if (!IsFaceShown(Side())) return false;
  ProjToPanelSide(Side(), Centre, Centre);
  return true;
}

// ---------------------------------------------------------------------------
// Circular pocket

TItemKT::TItemKT(TBaseObject* Owner) : TItemTasche(Owner) {
  FDiameter = std::make_unique<TExpDouble>(this);
}

TItemKT::~TItemKT() = default;

void TItemKT::Draw(const TDrawTarget& Target) {
  TVektor C;
  GetAktPosition(C);
  const Extended D = FDiameter->Value();
  const Extended Dp = FDepth->Value();
  // Tested on the magnitude and ahead of all targets, so a pocket without a diameter leaves
  // neither a contour element nor an NC record.
  if (std::fabs(D) < MinSize) return;
  if (TKontur* K = Target.Kontur()) {
    // Only a side 0 pocket that goes down to the panel limit changes the contour. A shallower one,
    // or one on another side, is left out but still ends the call here.
    if (Side() == 0 && C.z + Dp >= PanelTop(*this))
      K->AddElement(TKreis::CreateRadius(C, D / 2, clNone, 0));
    return;
  }
  // Pockets write nothing to DXF; the return keeps such a target from reaching the branches below.
  if (Target.Dxf()) return;
  if (TxBase* Nc = Target.Nc()) {
    TxParRec Rec = PocketRecord(pkCirclePocket, *Nc, C);
    Rec.Radius = static_cast<Double>(D / 2);
    Nc->AddRecord(Rec);
    return;
  }
  if (!IsDispTarget(Target) || !DisplayCentre(C)) return;
  const Extended Inclination = (Side() == 0 || Side() == 5) ? 180 : 0;
  AddDispItem(Target,
              std::make_unique<TDispKT>(Side(), C, Dp, D, 0, Inclination, FPocket->Value(),
                                        ColorRec.FraesLinie, ColorRec.Pocket),
              0);
  if (Side() == 0) AddPriorityDisp(Target, 0, C.x, C.y);
}

void TItemKT::AcceptItemVisitor(IItemVisitorBase& Visitor) {
  // The narrowest interface is tried first. A visitor without VisitKT still gets the item through
  // VisitTasche if it has that, and only then through the general item.
  if (auto* V = dynamic_cast<IItemKTVisitor*>(&Visitor))
    V->VisitKT(this);
  else
    TItemTasche::AcceptItemVisitor(Visitor);
}

void TItemKT::LoadFromIniPrim(TCustomIniFile& Ini, const std::string& Section) {
  InUpdate(*this, [&] {
    TItemTasche::LoadFromIniPrim(Ini, Section);
    ReadPlainAndParam(Ini, Section, "KTDiameter", 50.0, *FDiameter);
  });
}

void TItemKT::SaveToIniPrim(TCustomIniFile& Ini, const std::string& Section) {
  TItemTasche::SaveToIniPrim(Ini, Section);
  WritePlainAndParam(Ini, Section, "KTDiameter", *FDiameter);
}

void TItemKT::InternalLoad(TStream& Stream) {
  TItemTasche::InternalLoad(Stream);
  FDiameter->Load(Stream);
}

void TItemKT::InternalStore(TStream& Stream) {
  TItemTasche::InternalStore(Stream);
  FDiameter->Store(Stream);
}

void TItemKT::ReadData(TStreamer& Streamer, Integer RecordVersion) {
  InUpdate(*this, [&] {
    if (RecordVersion > 0) TItemTasche::ReadData(Streamer, RecordVersion);
    // Fields are packed without gaps: 4 bytes for the side, 36 for the reference point and 8 for
    // the diameter put the pocket byte at 48, and the short record ends at 73. The long one adds
    // two doubles and an integer, 73 + 8 + 8 + 4 = 93. Version 0 records have no base part, hence
    // the test above.
    const bool Long = RecordVersion >= 2;
    TOldRecord B(Streamer, Long ? 93 : 73);
    SetSide(B.Int(0));
    FRef->SetOld(B.PointRef(4));
    // The sign is dropped, so a stored -50 becomes a diameter of 50.
    FDiameter->SetValue(std::fabs(B.Dbl(40)));
    SetOldFields(B.At(48), B.Int(49), B.Dbl(53), B.Int(61), B.Int(65), B.Int(69));
    if (Long) {
      FDepth->SetValue(B.Dbl(73));
      FDeltaDepth->SetValue(B.Dbl(81));
      FDeltaCount->SetValue(B.Int(89));
    }
  });
}

// ---------------------------------------------------------------------------
// Rectangular pocket

TItemRT::TItemRT(TBaseObject* Owner) : TItemTasche(Owner) {
  FAngle = std::make_unique<TExpDouble>(this);
  FHeight = std::make_unique<TExpDouble>(this);
  FRadius = std::make_unique<TExpDouble>(this);
  FWidth = std::make_unique<TExpDouble>(this);
  // The direction is held twice, as the angle parameter and as this vector. Geometry is computed
  // from the vector; the parameter drives it only on side 0, through ChildChanged.
  FAngleV = GradToVektor(0);
}

TItemRT::~TItemRT() = default;

void TItemRT::SetAngleV(const TVektor& V) {
  // Sets the vector alone. The angle parameter keeps its old number, so a caller that needs both
  // to agree must set it too, as TurnAround does on side 0.
  FAngleV = V;
  Changed();
}

void TItemRT::ChildChanged(TPersistent* Sender) {
  // The null test covers signals that arrive while the constructor is still creating the
  // parameters. The vector is refreshed before the base class handles the change, so that anything
  // it triggers already finds the new direction.
  if (FAngle && Sender == FAngle.get() && Side() == 0) FAngleV = GradToVektor(FAngle->Value());
  TItemTasche::ChildChanged(Sender);
}

// Computes the four corners at the surface and at the given depth. Centre and direction are turned
// into the working plane, where the rectangle is flat and depth runs along z, and the results are
// turned back. With depth 0 both sets coincide.
void TItemRT::Corners(const TVektor& PC, const TVektor& V, Extended Depth,
                      std::array<TVektor, 4>& Top, std::array<TVektor, 4>& Bottom) {
  const Integer K = GetTurnAxis(Side());
  const TVektor C = TurnVektor(K, PC);
  const Extended A = VektorToGrad(TurnVektor(K, V));
  // CalcRTasche takes half sizes: a pocket of 50 by 30 passes 25 and 15.
  Top = CalcRTasche(C, FWidth->Value() / 2, FHeight->Value() / 2, A * GradPi);
  // On side 5 the depth runs the other way along z, so 10 becomes -10.
  const Extended D = Side() == 5 ? -Depth : Depth;
  for (std::size_t I = 0; I < 4; ++I) {
    // Bottom has to come first: it is derived from Top[I] while that is still in the working
    // plane, and the next line overwrites it with the turned-back point.
    Bottom[I] = TurnVektor(-K, AddVektor(Top[I], Vektor(0, 0, D)));
    Top[I] = TurnVektor(-K, Top[I]);
  }
}

void TItemRT::Draw(const TDrawTarget& Target) {
  const Extended W = FWidth->Value(), H = FHeight->Value(), D = FDepth->Value();
  if (std::fabs(W) < MinSize || std::fabs(H) < MinSize) return;
  TVektor C, PC, Q;
  GetRefPoint(FRef.get(), C);
  DoTransformation(C, PC);
  // The direction is transformed as the difference of two points, so a shift cancels out and only
  // turning or mirroring remains. With a shift of (100, 50), centre (10, 20) and direction (1, 0),
  // the points become (110, 70) and (111, 70), which gives (1, 0) again.
  DoTransformation(AddVektor(C, FAngleV), Q);
  const TVektor V = SubVektor(Q, PC);
  if (TKontur* K = Target.Kontur()) {
    if (Side() == 0 && PC.z + D >= PanelTop(*this)) {
      const auto R = CalcRTasche(PC, W / 2, H / 2, VektorToGrad(FAngleV) * GradPi);
      // The modulo closes the outline: the fourth edge runs from corner 3 back to corner 0.
      for (std::size_t I = 0; I < 4; ++I)
        K->AddElement(TGerade::Init(R[I], R[(I + 1) % 4], clNone, 0));
    }
    return;
  }
  if (Target.Dxf()) return;
  std::array<TVektor, 4> Top, Bottom;
  if (TxBase* Nc = Target.Nc()) {
    // The record wants surface corners only, so depth 0 is passed here and Bottom is not used; the
    // real depth travels in Rec.Depth.
    Corners(PC, V, 0, Top, Bottom);
    TxParRec Rec = PocketRecord(pkRectPocket, *Nc, PC);
    TxVec* P[4] = {&Rec.P1, &Rec.P2, &Rec.P3, &Rec.P4};
    for (std::size_t I = 0; I < 4; ++I) *P[I] = Nc->ConvertPoint(Side(), Top[I]);
    Rec.Width = static_cast<Double>(W);
    Rec.Height = static_cast<Double>(H);
    Rec.Radius = FRadius->Value();
    Rec.Angle = static_cast<Double>(VektorToGrad(TurnVektor(GetTurnAxis(Side()), V)) * GradPi);
    Nc->AddRecord(Rec);
    return;
  }
  // PC may be projected from here on, and the corners below follow the projected centre. V was
  // taken earlier and keeps the true direction, which is why it must not be recomputed after this
  // line.
  if (!IsDispTarget(Target) || !DisplayCentre(PC)) return;
  // The filled area is extra: the four walls below are drawn with or without the pocket flag. It
  // gets index 0 and the walls 1 to 4.
  if (FPocket->Value())
    AddDispItem(Target,
                std::make_unique<TDispRT>(Side(), ColorRec.Pocket, -1, true,
                                          FToolDiam->Value() / 2, D, H, W, V, PC),
                0);
  Corners(PC, V, D, Top, Bottom);
  for (std::size_t I = 0; I < 4; ++I) {
    const std::size_t J = (I + 1) % 4;
    AddDispItem(Target,
                std::make_unique<TDispLine>(Side(), ColorRec.FraesLinie, 0, Bottom[I], Bottom[J],
                                            Top[I], Top[J]),
                static_cast<Integer>(I + 1));
  }
  if (Side() == 0) AddPriorityDisp(Target, 0, PC.x, PC.y);
}

void TItemRT::AcceptItemVisitor(IItemVisitorBase& Visitor) {
  if (auto* V = dynamic_cast<IItemRTVisitor*>(&Visitor))
    V->VisitRT(this);
  else
    TItemTasche::AcceptItemVisitor(Visitor);
}

void TItemRT::TurnAround(Integer Code) {
  if (!IsTurnCode(Code)) return;
  InUpdate(*this, [&] {
    TItemTasche::TurnAround(Code);
    SetAngleV(TurnVektor(Code, FAngleV));
    if (Side() == 0) {
      // Setting the parameter can make ChildChanged rebuild the vector from the rounded number.
      // The turned vector is therefore saved and put back, so repeated turns do not pile up
      // rounding errors.
      const TVektor Keep = FAngleV;
      FAngle->SetValue(static_cast<Double>(VektorToGrad(FAngleV)));
      FAngleV = Keep;
    }
  });
}

void TItemRT::LoadFromIniPrim(TCustomIniFile& Ini, const std::string& Section) {
  InUpdate(*this, [&] {
    TItemTasche::LoadFromIniPrim(Ini, Section);
    ReadPlainAndParam(Ini, Section, "Width", 50.0, *FWidth);
    ReadPlainAndParam(Ini, Section, "Height", 30.0, *FHeight);
    ReadPlainAndParam(Ini, Section, "Radius", 0.0, *FRadius);
    // The vector has no key of its own; on side 0 setting the angle rebuilds it through
    // ChildChanged.
    ReadPlainAndParam(Ini, Section, "Angle", 0.0, *FAngle);
  });
}

void TItemRT::SaveToIniPrim(TCustomIniFile& Ini, const std::string& Section) {
  TItemTasche::SaveToIniPrim(Ini, Section);
  WritePlainAndParam(Ini, Section, "Width", *FWidth);
  WritePlainAndParam(Ini, Section, "Height", *FHeight);
  WritePlainAndParam(Ini, Section, "Radius", *FRadius);
  WritePlainAndParam(Ini, Section, "Angle", *FAngle);
}

void TItemRT::InternalLoad(TStream& Stream) {
  TItemTasche::InternalLoad(Stream);
  FWidth->Load(Stream);
  FHeight->Load(Stream);
  FAngle->Load(Stream);
  if (VersionLoad() > 38) FRadius->Load(Stream);
  // Must stay the last read: loading the angle can rebuild the vector, and the stored one has to
  // win, above all on sides where the angle does not describe it.
  FAngleV = ReadVektor(Stream);
}

void TItemRT::InternalStore(TStream& Stream) {
  TItemTasche::InternalStore(Stream);
  FWidth->Store(Stream);
  FHeight->Store(Stream);
  FAngle->Store(Stream);
  FRadius->Store(Stream);
  WriteVektor(Stream, FAngleV);
}

void TItemRT::ReadData(TStreamer& Streamer, Integer RecordVersion) {
  InUpdate(*this, [&] {
    TItemTasche::ReadData(Streamer, RecordVersion);
    const Integer R = RecordVersion;
    // Each layout extends the one before: 89 bytes, then a vector of three 10-byte values (119),
    // then width, height and depth in the same format (149), then an integer and a double for the
    // delta values (161).
    const std::size_t Size = R <= 0 ? 89 : R == 1 ? 119 : R <= 3 ? 149 : 161;
    TOldRecord B(Streamer, Size, 161);
    SetSide(B.Int(0));
    FRef->SetOld(B.PointRef(4));
    FAngle->SetValue(B.Dbl(56));
    SetOldFields(B.At(64), B.Int(65), B.Dbl(69), B.Int(77), B.Int(81), B.Int(85));
    // Comes after the angle, because setting the angle on side 0 would replace the vector. Records
    // without a vector derive it from the angle.
    SetAngleV(R >= 1 ? B.Vek(89) : GradToVektor(FAngle->Value()));
    Extended W = 0, H = 0, D = 0;
    if (R >= 2) {
      // From version 2 on the sizes come from the extended fields, not from the doubles at 40 and
      // 48 that version 1 uses.
      W = B.Ext(119);
      H = B.Ext(129);
      D = B.Ext(139);
    } else if (R == 1) {
      W = B.Dbl(40);
      H = B.Dbl(48);
    }
    FWidth->SetValue(static_cast<Double>(std::fabs(W)));
    FHeight->SetValue(static_cast<Double>(std::fabs(H)));
    FDepth->SetValue(static_cast<Double>(std::fabs(D)));
    // Older records have no delta values, so they are set to 0 explicitly and nothing held by the
    // item before survives.
    FDeltaCount->SetValue(R >= 4 ? B.Int(149) : 0);
    FDeltaDepth->SetValue(R >= 4 ? B.Dbl(153) : 0);
  });
}

// ---------------------------------------------------------------------------
// Groove

TItemNut::TItemNut(TBaseObject* Owner) : TItemBase(Owner) {
  FCorrect = std::make_unique<TExpInteger>(this);
  FCorrP0 = std::make_unique<TExpInteger>(this);
  FCorrP1 = std::make_unique<TExpInteger>(this);
  FFeed = std::make_unique<TExpFeed>(this);
  FOption = std::make_unique<TExpInteger>(this);
  FP0 = std::make_unique<TPointRef>(this);
  FP1 = std::make_unique<TPointRef>(this);
  FSlope = std::make_unique<TExpDouble>(this);
  FTooltype = std::make_unique<TExpInteger>(this);
  FWidth = std::make_unique<TExpDouble>(this);
}

TItemNut::~TItemNut() = default;

void TItemNut::SetSlopeInvert(bool B) {
  const Byte V = B ? 1 : 0;
  // Setting the same value again signals nothing. The flag is a byte because it goes into the
  // stream in that form.
  if (V == FSlopeInvert) return;
  FSlopeInvert = V;
  Changed();
}

void TItemNut::SetSlopeRefBottom(bool B) {
  const Byte V = B ? 1 : 0;
  if (V == FSlopeRefBottom) return;
  FSlopeRefBottom = V;
  Changed();
}

void TItemNut::DoGetVersionStore(Integer& V) {
  TItemBase::DoGetVersionStore(V);
  if (V > 50) return;
  // Raises the version only when the slope needs it. An expression counts even if it gives 0 now,
  // since its result may change; a bare value below 1e-12 does not. A slope of 5 asks for 51, and
  // the bottom reference for 52 with or without a slope.
  if (FSlope->HasExpression() || std::fabs(FSlope->Value()) >= 1e-12) V = 51;
  if (FSlopeRefBottom) V = 52;
}

// Derives the two long edges from the reference line and leaves them in the working plane; callers
// must turn them back with -K. The edges are always one width apart. At width 10, correction 0
// moves A by -5 and B by 5, correction 2 moves only A by -10, and any other value moves only B by
// 10.
void TItemNut::EdgesInPlane(const TVektor& S0, const TVektor& S1, TVektor& A0, TVektor& A1,
                            TVektor& B0, TVektor& B1) {
  const Integer K = GetTurnAxis(Side());
  A0 = K != 0 ? TurnVektor(K, S0) : S0;
  A1 = K != 0 ? TurnVektor(K, S1) : S1;
  B0 = A0;
  B1 = A1;
  const Extended W = FWidth->Value();
  switch (FCorrect->Value()) {
    case 0:
      Parallele(A0, A1, -W / 2);
      Parallele(B0, B1, W / 2);
      break;
    case 2:
      Parallele(A0, A1, -W);
      break;
    default:
      Parallele(B0, B1, W);
      break;
  }
}

void TItemNut::Draw(const TDrawTarget& Target) {
  TVektor R0, R1, S0, S1;
  GetRefPoint(FP0.get(), R0);
  GetRefPoint(FP1.get(), R1);
  DoTransformation(R0, S0);
  DoTransformation(R1, S1);
  // Without a length there is no direction to shift the edges along, so this test comes before
  // EdgesInPlane.
  if (EqualF(S0.x, S1.x, MinSize) && EqualF(S0.y, S1.y, MinSize) && EqualF(S0.z, S1.z, MinSize))
    return;
  const Integer F = Side();
  const Integer K = GetTurnAxis(F);
  TVektor A0, A1, B0, B1;
  EdgesInPlane(S0, S1, A0, A1, B0, B1);
  const Extended W = FWidth->Value();
  Extended Slope = FSlope->Value();
  if (SlopeInvert()) Slope = -Slope;
  TVektor Wall0, Wall1;
  // A positive slope starts from edge B, a negative one from edge A. The line is laid at z 0 and
  // moved sideways by the sine of the slope times the depth: at 30 degrees and z 10, B moves by
  // -5; at -30 degrees, A moves by 5. Both go towards the opposite edge.
  if (Slope != 0) {
    Wall0 = Slope >= 0 ? B0 : A0;
    Wall1 = Slope >= 0 ? B1 : A1;
    // Has to be taken before z is cleared on the next line, otherwise the shift would be 0.
    const Extended H = std::sin(Slope * GradPi) * Wall0.z;
    Wall0.z = 0;
    Wall1.z = 0;
    Parallele(Wall0, Wall1, -H);
  }
  if (K != 0)
    for (TVektor* P : {&A0, &A1, &B0, &B1, &Wall0, &Wall1}) *P = TurnVektor(-K, *P);

  if (TKontur* Ko = Target.Kontur()) {
    // One end reaching the panel limit is enough for the groove to count in the contour, because
    // the larger z of the two decides.
    if (F == 0 && std::max(A0.z, A1.z) >= PanelTop(*this)) {
      // The first corner is repeated at the end so that four steps close the outline.
      const TVektor Ring[5] = {A0, A1, B1, B0, A0};
      for (Integer I = 0; I < 4; ++I) Ko->AddElement(TGerade::Init(Ring[I], Ring[I + 1], clNone, 0));
    }
    return;
  }
  if (TDxfFile* D = Target.Dxf()) {
    auto L = std::make_unique<TDxfLine>();
    L->ItemNo = static_cast<Integer>(Id());
    // DXF gets a single line along edge A, not the outline. The layer name carries the old-style
    // feed number.
    L->Point = D->ToFaceCoordinates(F, A0);
    L->Point2 = D->ToFaceCoordinates(F, A1);
    if (F >= 0 && F <= 5) L->Extrusion = GetSideVektor(F);
    L->Color = FColorGroove;
    L->Layer = IntToStr(FFeed->OldValue());
    D->AddItem(std::move(L));
    return;
  }
  if (TxBase* Nc = Target.Nc()) {
    // Grooves on other sides produce no NC record.
    if (F != 0) return;
    TxParRec Rec = NewNcRecord(pkGroove, F);
    // The record describes the reference line, not the edges computed above: width and correction
    // go along so that the groove's position can be derived from them. The slope already has its
    // sign reversed if inverted.
    Rec.P0 = Nc->ConvertPoint(F, S0);
    Rec.P1 = Nc->ConvertPoint(F, S1);
    Rec.ToolType = FTooltype->Value();
    Rec.Feed = FFeed->Value();
    Rec.Feed2 = FFeed->Value();
    Rec.Width = static_cast<Double>(W);
    Rec.Correct = FCorrect->Value();
    Rec.Option = FOption->Value();
    Rec.CorrP0 = FCorrP0->Value();
    Rec.CorrP1 = FCorrP1->Value();
    Rec.Angle = static_cast<Double>(Slope);
    Nc->AddRecord(Rec);
    return;
  }
  if (!IsDispTarget(Target)) return;
  if (!IsFaceShown(F)) return;
  const Integer Attr = FaceLineAttr(F);
  // Draws one wall as the area between an edge and its projection onto the side. The calls below
  // go round all four edges; a slope adds one more line, marked with -1 instead of the face
  // attribute.
  auto Wall = [&](const TVektor& P, const TVektor& Q, Integer A) {
    TVektor PP, PQ;
    ProjToSide(F, P, PP);
    ProjToSide(F, Q, PQ);
    AddDispItem(Target, std::make_unique<TDispLine>(F, ColorRec.Nuten, A, P, Q, PP, PQ), 0);
  };
  Wall(A1, A0, Attr);
  Wall(B1, A1, Attr);
  Wall(B0, B1, Attr);
  Wall(A0, B0, Attr);
  if (Slope != 0) Wall(Wall0, Wall1, -1);
  if (F == 0) AddPriorityDisp(Target, 0, A0.x, A0.y);
}

void TItemNut::AcceptItemVisitor(IItemVisitorBase& Visitor) {
  if (auto* V = dynamic_cast<IItemNutVisitor*>(&Visitor))
    V->VisitNut(this);
  else
    TItemBase::AcceptItemVisitor(Visitor);
}

void TItemNut::Swap() {
  InUpdate(*this, [&] {
    TItemBase::Swap();
    // Exchanges the end points axis by axis, which reverses the direction of the groove.
    for (Integer A = 1; A <= 3; ++A) FP0->Pos(A)->SwapWith(FP1->Pos(A));
    const Integer C = FCorrect->Value();
    // Reversing the direction exchanges its two flanks, so correction 1 becomes 2 and 2 becomes 1,
    // while the centred 0 stays. The slope changes sides for the same reason.
    if (C > 0) FCorrect->SetValue(3 - C);
    SetSlopeInvert(!SlopeInvert());
  });
}

void TItemNut::TurnAround(Integer Code) {
  if (!IsTurnCode(Code)) return;
  InUpdate(*this, [&] {
    TItemBase::TurnAround(Code);
    TurnPoint(Code, FP0.get());
    TurnPoint(Code, FP1.get());
    TurnCorrect(Code, FCorrect.get());
    // Codes 11 to 13, with either sign, also flip the slope; the other turns leave it as it is.
    const Integer A = Code < 0 ? -Code : Code;
    if (A >= 11 && A <= 13) SetSlopeInvert(!SlopeInvert());
  });
}

void TItemNut::LoadFromIniPrim(TCustomIniFile& Ini, const std::string& Section) {
  InUpdate(*this, [&] {
    TItemBase::LoadFromIniPrim(Ini, Section);
    FP0->ReadIni(Ini, Section, "P0");
    FP1->ReadIni(Ini, Section, "P1");
    FWidth->ReadIni(Ini, Section, "Width");
    FTooltype->ReadIni(Ini, Section, "Type");
    FFeed->ReadIni(Ini, Section, "Feed");
    FCorrect->ReadIni(Ini, Section, "Correct");
    FOption->ReadIni(Ini, Section, "Option");
    FCorrP0->ReadIni(Ini, Section, "CorrP0");
    FCorrP1->ReadIni(Ini, Section, "CorrP1");
    FSlope->ReadIni(Ini, Section, "Slope");
    // A missing key keeps the current setting.
    SetSlopeInvert(Ini.ReadBool(Section, "SlopeInvert", SlopeInvert()));
  });
}

void TItemNut::SaveToIniPrim(TCustomIniFile& Ini, const std::string& Section) {
  TItemBase::SaveToIniPrim(Ini, Section);
  FP0->WriteIni(Ini, Section, "P0");
  FP1->WriteIni(Ini, Section, "P1");
  FWidth->WriteIni(Ini, Section, "Width");
  FTooltype->WriteIni(Ini, Section, "Type");
  FFeed->WriteIni(Ini, Section, "Feed");
  FCorrect->WriteIni(Ini, Section, "Correct");
  FOption->WriteIni(Ini, Section, "Option");
  FCorrP0->WriteIni(Ini, Section, "CorrP0");
  FCorrP1->WriteIni(Ini, Section, "CorrP1");
  FSlope->WriteIni(Ini, Section, "Slope");
  Ini.WriteBool(Section, "SlopeInvert", SlopeInvert());
}

void TItemNut::InternalLoad(TStream& Stream) {
  TItemBase::InternalLoad(Stream);
  const Integer V = VersionLoad();
  FP0->Load(Stream);
  FP1->Load(Stream);
  FWidth->Load(Stream);
  // Up to version 32 these six values are bare integers. The order, feed first and then tool type,
  // correction, option and the two end corrections, is the same as in the newer layout.
  if (V <= 32) {
    SetPlainFeed(*FFeed, Stream.ReadInteger());
    for (TExpInteger* P : {FTooltype.get(), FCorrect.get(), FOption.get(), FCorrP0.get(), FCorrP1.get()})
      P->SetValue(Stream.ReadInteger());
    return;
  }
  // The list type is spelled out because the pointers have different classes and no common type
  // could be deduced. InternalStore walks the same list, and the order has to match.
  for (TExpBase* P : std::initializer_list<TExpBase*>{FFeed.get(), FTooltype.get(), FCorrect.get(),
                                                      FOption.get(), FCorrP0.get(), FCorrP1.get()})
    P->Load(Stream);
  // A layout without the slope fields means their starting values: an undo
  // restores into the live item, which may hold others by now.
  if (V > 50) {
    FSlope->Load(Stream);
    FSlopeInvert = Stream.ReadByte();
  } else {
    FSlope->SetValue(0.0);
    FSlopeInvert = 0;
  }
  FSlopeRefBottom = V > 51 ? Stream.ReadByte() : 0;
}

void TItemNut::InternalStore(TStream& Stream) {
  TItemBase::InternalStore(Stream);
  // DoGetVersionStore decides this value, and the tests below use the same limits as InternalLoad.
  // Changing one limit alone would shift all later reads.
  const Integer V = VersionStore();
  FP0->Store(Stream);
  FP1->Store(Stream);
  FWidth->Store(Stream);
  for (TExpBase* P : std::initializer_list<TExpBase*>{FFeed.get(), FTooltype.get(), FCorrect.get(),
                                                      FOption.get(), FCorrP0.get(), FCorrP1.get()})
    P->Store(Stream);
  if (V > 50) {
    FSlope->Store(Stream);
    Stream.WriteByte(FSlopeInvert);
  }
  if (V > 51) Stream.WriteByte(FSlopeRefBottom);
}

void TItemNut::ReadData(TStreamer& Streamer, Integer RecordVersion) {
  InUpdate(*this, [&] {
    if (RecordVersion > 0) TItemBase::ReadData(Streamer, RecordVersion);
    // The offsets follow from the sizes: side 4, two reference points of 36 each up to 76, a width
    // of 8 up to 84, then six integers of 4, which makes 108.
    TOldRecord B(Streamer, 108);
    SetSide(B.Int(0));
    FP0->SetOld(B.PointRef(4));
    FP1->SetOld(B.PointRef(40));
    FWidth->SetValue(B.Dbl(76));
    FFeed->SetOldValue(B.Int(84));
    FTooltype->SetValue(B.Int(88));
    FCorrect->SetValue(B.Int(92));
    FOption->SetValue(B.Int(96));
    FCorrP0->SetValue(B.Int(100));
    FCorrP1->SetValue(B.Int(104));
  });
}

void RegisterTypePockClasses(TItemRegistry& Registry) {
  Registry.RegisterItemClass(0, ItemClassOf<TItemKT>());
  Registry.RegisterItemClass(0, ItemClassOf<TItemRT>());
  Registry.RegisterItemClass(0, ItemClassOf<TItemNut>());
}

std::array<TVektor, 4> GetNutCorners(TItemNut& Groove) {
  TVektor R0, R1, S0, S1, A0, A1, B0, B1;
  Groove.GetRefPoint(Groove.GetPStart(), R0);
  Groove.GetRefPoint(Groove.GetPEnd(), R1);
  Groove.DoTransformation(R0, S0);
  Groove.DoTransformation(R1, S1);
  Groove.EdgesInPlane(S0, S1, A0, A1, B0, B1);
  // This order walks round the outline; A0, A1, B0, B1 would cross over. The edges come back in
  // the working plane, so the corners are turned onto the side before they are returned.
  std::array<TVektor, 4> R{A0, A1, B1, B0};
  if (const Integer K = GetTurnAxis(Groove.Side()); K != 0)
    for (TVektor& P : R) P = TurnVektor(-K, P);
  return R;
}

std::array<TVektor, 4> GetRTCorners(TItemRT& Pocket, bool Shift) {
  TVektor C, PC, Q;
  Pocket.GetRefPoint(Pocket.Ref(), C);
  Pocket.DoTransformation(C, PC);
  Pocket.DoTransformation(AddVektor(C, Pocket.AngleV()), Q);
  const TVektor V = SubVektor(Q, PC);
  const Integer K = GetTurnAxis(Pocket.Side());
  // With Shift the corners move inwards by half the tool diameter, from the pocket's edge to the
  // path of the tool centre. A 50 by 30 pocket and a tool of 10 give half sizes of 20 and 10
  // instead of 25 and 15.
  const Extended Inset = Shift ? Pocket.ToolDiam()->Value() / 2 : 0;
  std::array<TVektor, 4> R =
      CalcRTasche(TurnVektor(K, PC), Pocket.Width()->Value() / 2 - Inset,
                  Pocket.Height()->Value() / 2 - Inset, VektorToGrad(TurnVektor(K, V)) * GradPi);
  for (TVektor& P : R) P = TurnVektor(-K, P);
  return R;
}

}  // namespace kl
