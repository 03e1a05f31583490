/*
 * Implements drilled holes and rows of holes as document items: where they lie, how mirrored
 * copies arise, and how they are drawn, turned, loaded and saved. Drawing resolves the reference
 * position, runs through the mirrored copies and ends in DrawHole, which serves a contour, a DXF
 * file, an NC program or the display. A row first works out its lines and hole counts, then sends
 * each hole along that same path. Data arrives by ini section, versioned stream or old fixed-size
 * record; the derived classes mainly differ in the old layouts they convert. In loading and
 * turning, the face must be set before whatever is derived from it, such as angles, edge
 * references and row direction.
 */
#include "items/TypeBohr.h"

#include <algorithm>
#include <cmath>
#include <vector>
#include "geometry/DxfDatei.h"
#include "geometry/Global.h"
#include "geometry/Konturen.h"
#include "items/Typedisp.h"
#include "machine/Loadbase.h"
#include "platform/IniFiles.h"
#include "platform/Rounding.h"
#include "platform/Streams.h"
#include "platform/SysUtils.h"

namespace kl {

// Upper limit for one line of a row, shared by all items. HoleCount throws above it instead of
// cutting the row short.
Integer MaxHoleCount = DefaultMaxHoleCount;

// Zero or a negative entry falls back to the default, so the limit stays at least 1 as long as the
// default is positive.
void LoadHoleRowLimit(TCustomIniFile& Ini) {
  const Integer N = Ini.ReadInteger("System", "MaxHoleCount", DefaultMaxHoleCount);
  MaxHoleCount = N > 0 ? N : DefaultMaxHoleCount;
}

namespace {

bool ValidFace(Integer Face) { return Face >= 0 && Face <= 5; }

// Cross positions and their check flags are numbered 1 to 3 for callers but stored from 0, so this
// must run before the subtraction of 1.
void CheckIndex(Integer I) {
  if (I < 1 || I > 3) throw ERangeError("Index ausserhalb Bereich");
}

// Returns a reference, so callers move a point along an axis chosen at run time. Axes are 1, 2, 3
// for x, y, z; any other number also lands on z, so the range has to be checked beforehand.
Extended& Coord(TVektor& V, Integer Axis) { return Axis == 1 ? V.x : Axis == 2 ? V.y : V.z; }

}  // namespace

// ---------------------------------------------------------------------------
// Old document records

TOldRecord::TOldRecord(TStreamer& Streamer, std::size_t Count, std::size_t Size)
    : FData(std::make_unique<TMemoryStream>(std::string(std::max(Count, Size), '\0'))) {
  // Only Count bytes are taken from the streamer, while the buffer is zero-filled up to the larger
  // of Count and Size. A field that a shorter version lacks therefore reads as 0: TItemVert
  // version 0 reads 55 bytes into 56, and At(55) gives 0.
  Streamer.ReadBuffer(FData->Bytes().data(), Count);
}

TOldRecord::~TOldRecord() = default;

// Like the other accessors, this seeks to an absolute offset first, so fields can be fetched in
// whatever order the conversion needs.
Byte TOldRecord::At(std::size_t Offset) {
  FData->SetPosition(static_cast<Int64>(Offset));
  return FData->ReadByte();
}

Integer TOldRecord::Int(std::size_t Offset) {
  FData->SetPosition(static_cast<Int64>(Offset));
  return FData->ReadInteger();
}

Double TOldRecord::Dbl(std::size_t Offset) {
  FData->SetPosition(static_cast<Int64>(Offset));
  return FData->ReadDouble();
}

Extended TOldRecord::Ext(std::size_t Offset) {
  FData->SetPosition(static_cast<Int64>(Offset));
  return FData->ReadExtended();
}

TVektor TOldRecord::Vek(std::size_t Offset) {
  FData->SetPosition(static_cast<Int64>(Offset));
  return ReadVektor(*FData);
}

// A stored reference takes 12 bytes: a 4-byte type followed by an 8-byte offset value.
TPosRefOld TOldRecord::PosRef(std::size_t Offset) { return TPosRefOld{Int(Offset), Dbl(Offset + 4)}; }

// Three references in a row, 36 bytes in all. A point at offset 4 thus ends at 40, where the
// drilling records continue with their mirror flags.
TPointRefOld TOldRecord::PointRef(std::size_t Offset) {
  return TPointRefOld{PosRef(Offset), PosRef(Offset + 12), PosRef(Offset + 24)};
}

// For parts that are read straight from the document stream instead of through a fixed-size
// record. Without a stream it throws, so callers may use the reference at once.
TStream& RecordStream(TStreamer& Streamer) {
  if (!Streamer.Stream()) throw EReadError("no document image open");
  return *Streamer.Stream();
}

// Old records number faces 2 and 4 the other way round; the remaining codes pass unchanged.
Integer OldFaceCode(Integer Code) { return Code == 2 ? 4 : Code == 4 ? 2 : Code; }

namespace {

// The face of an old horizontal record: its direction code + 1. A code that
// names no face is a damaged record.
Integer OldDirectionFace(Integer Code) {
  // The range is tested before 1 is added, so a damaged code near the Integer limit cannot
  // overflow. Code -1 gives face 0 and code 4 gives face 5.
  if (Code < -1 || Code > 4)
    throw EReadError(Format("horizontal drilling record with direction code %d (faces 0 to 5)",
                            {Int64(Code)}));
  return Code + 1;
}

// A reference type of an old hole-row record: 0 the low end, 1 the centre,
// 2 the high end. Any other number is a damaged record; mirroring it (2 minus
// the type) could overflow, and the position would read as from the low end.
TPosRefOld RowReference(const TPosRefOld& Ref) {
  if (Ref.RefType < 0 || Ref.RefType > 2)
    throw EReadError(Format("hole row record with reference type %d (0 to 2)", {Int64(Ref.RefType)}));
  return Ref;
}

}  // namespace

// Splits at 10: a stored 3 goes through SetOldValue as an old feed number, while a stored 10 or
// more is taken as the feed value itself.
void SetPlainFeed(TExpFeed& Feed, Integer Value) {
  if (Value < 10)
    Feed.SetOldValue(Value);
  else
    Feed.SetValue(Value);
}

// Margin, count and grid of a row are written twice under one key name: as a bare number and as
// the parameter's own entry. The row's LoadFromIniPrim reads them in the same two steps, the
// number first and then the parameter.
void WritePlainAndParam(TCustomIniFile& Ini, const std::string& Section, const std::string& Key,
                        TExpDouble& P) {
  Ini.WriteFloat(Section, Key, P.Value());
  P.WriteIni(Ini, Section, Key);
}

void WritePlainAndParam(TCustomIniFile& Ini, const std::string& Section, const std::string& Key,
                        TExpInteger& P) {
  Ini.WriteInteger(Section, Key, P.Value());
  P.WriteIni(Ini, Section, Key);
}

// ---------------------------------------------------------------------------
// Drilling

TItemBohrung::TItemBohrung(TBaseObject* Owner) : TItemBase(Owner) {
  FCycle = std::make_unique<TExpInteger>(this);
  FCycle->SetValue(1);
  FDepth = std::make_unique<TExpDouble>(this);
  FDiameter = std::make_unique<TExpDouble>(this);
  FDiameter->SetValue(10);
  FFeed = std::make_unique<TExpFeed>(this);
  FPos = std::make_unique<TPointRef>(this);
  FTooltype = std::make_unique<TExpInteger>(this);
}

TItemBohrung::~TItemBohrung() = default;

// Reports a change only when the stored byte differs. A loaded flag byte other than 0 or 1 counts
// as different even when B is true, and is brought to 1 here.
void TItemBohrung::SetFlag(Byte& Flag, bool B) {
  const Byte V = B ? 1 : 0;
  if (Flag == V) return;
  Flag = V;
  Changed();
}

// The comparison has a tolerance of 1e-8 per component, so rounding left over from a trip through
// polar coordinates does not mark the item as changed.
void TItemBohrung::SetDirection(const TVektor& V) {
  if (EqualF(V.x, FDirection.x, 1e-8L) && EqualF(V.y, FDirection.y, 1e-8L) &&
      EqualF(V.z, FDirection.z, 1e-8L))
    return;
  FDirection = V;
  Changed();
}

// The angle in degrees relative to the current face, computed from FDirection on each call; no
// angle is stored. The callers here first make sure that the face is 0 to 5 and the direction has
// a length.
Extended TItemBohrung::Drehung() {
  Extended A1 = 0, A2 = 0;
  SplitDirection(Side(), FDirection, A1, A2);
  return A1;
}

Extended TItemBohrung::Neigung() {
  Extended A1 = 0, A2 = 0;
  SplitDirection(Side(), FDirection, A1, A2);
  return A2;
}

// Inverse of Drehung: the direction goes to polar form, phi is replaced by the face's own phi plus
// the angle, and the result is converted back. The inclination part is left alone. It depends on
// Side(), so the face must be final before the call.
void TItemBohrung::SetDrehung(Extended Degrees) {
  TPolar P = Kart2Polar3D(FDirection);
  P.phi = GetSidePolar(Side()).phi + Degrees * GradPi;
  SetDirection(Polar2Kart3D(P));
}

// Replaces rho only, measured from the face's own rho. On face 5 the angle counts the other way:
// 30 degrees are subtracted there and added on the other faces.
void TItemBohrung::SetNeigung(Extended Degrees) {
  TPolar P = Kart2Polar3D(FDirection);
  P.rho = GetSidePolar(Side()).rho + (Side() == 5 ? -Degrees : Degrees) * GradPi;
  SetDirection(Polar2Kart3D(P));
}

// Keeps the angles relative to the face, not the direction in space. Both must be read before the
// base class changes the face, because Drehung and Neigung measure against Side(); applying them
// afterwards turns FDirection to the new face.
void TItemBohrung::SetSide(Integer S) {
  if (S == Side()) return;
  InUpdate(*this, [&] {
    // Angles exist only for a real face and a direction with a length.
    const bool Angles = ValidFace(Side()) && ValidFace(S) && AbsVektor3D(FDirection) > 0;
    Extended D = 0, N = 0;
    if (Angles) {
      D = Drehung();
      N = Neigung();
    }
    TItemBase::SetSide(S);
    if (Angles) {
      SetNeigung(N);
      SetDrehung(D);
    }
  });
}

// Draws one copy at the untransformed point P. Target kinds are tried in the order contour, DXF,
// NC, display, and the first one present takes the hole. An invalid face draws nothing.
void TItemBohrung::DrawHole(const TDrawTarget& Target, Integer Face, Integer Copy,
                            const TVektor& Dir, const TVektor& P) {
  if (!ValidFace(Face)) return;
  TVektor TP, TQ;
  DoTransformation(P, TP);
  DoTransformation(AddVektor(P, Dir), TQ);
  // Subtracting two transformed points cancels the shift and keeps rotation and mirroring. With a
  // pure shift of 100, P.x = 10 and Dir.x = 1 give 110 and 111, so TD.x is still 1.
  const TVektor TD = SubVektor(TQ, TP);
  Extended Rotation = 0, Inclination = 0;
  if (AbsVektor3D(TD) > 0) {
    SplitDirection(Face, TD, Rotation, Inclination);
    // The sign follows the item's face, not the copy's.
    if (Face == 5) Inclination = -Inclination;
    // Together the two sign changes cancel when item and copy are both on face 5. An inclination
    // of 20 stays 20 there, but becomes -20 for a copy on face 5 of an item on face 0.
    if (Side() == 5) Inclination = -Inclination;
  }
  const Extended D = HoleDepth(Face);
  const Extended R = FDiameter->Value() / 2;

  // A contour takes only circles of items whose own face is 0. Side() is tested instead of Face,
  // so the face a mirrored copy lands on does not matter. Holes that fail the test add nothing and
  // do not fall through to another target.
  if (TKontur* K = Target.Kontur()) {
    if (Side() == 0 && (Through() || D + TD.z >= GetPanelZ0() + GetPanelDZ()))
      K->AddElement(TKreis::CreateRadius(TP, R, clNone, 0));
    return;
  }
  if (TDxfFile* F = Target.Dxf()) {
    auto C = std::make_unique<TDxfCircle>();
    C->ItemNo = static_cast<Integer>(Id());
    C->Extrusion = GetSideVektor(Face);
    C->Point = F->ToFaceCoordinates(Face, TP);
    C->Radius = R;
    C->Thickness = -D;
    C->Color = 5;
    C->Layer = IntToStr(FFeed->OldValue());
    F->AddItem(std::move(C));
    return;
  }
  // The record carries both angles in degrees. For a through hole Depth already holds the panel
  // size from HoleDepth, and the Through flag goes along with it.
  if (TxBase* Nc = Target.Nc()) {
    TxParRec Rec = NewNcRecord(pkDrilling, Face);
    Rec.CopyNr = Copy;
    Rec.P0 = Nc->ConvertPoint(Face, TP);
    Rec.Depth = static_cast<Double>(D);
    Rec.Through = Through();
    Rec.ToolType = FTooltype->Value();
    Rec.Diameter = FDiameter->Value();
    Rec.Cycle = FCycle->Value();
    Rec.Feed = FFeed->Value();
    Rec.Angle = static_cast<Double>(Rotation);
    Rec.Angle2 = static_cast<Double>(Inclination);
    Nc->AddRecord(Rec);
    return;
  }
  AddDispItem(Target,
              std::make_unique<TDispBohrung>(Face, TP, D, R, Rotation * GradPi, Inclination, -1,
                                             !Through()),
              Copy);
}

// Calls Hole for the original as number 0 and for each combination of set mirror flags. The number
// is a sum: 4 for X, 2 for Y, 1 for Z, so a copy mirrored in X and Z is 5. With all three flags
// set there are eight calls, in the order 0, 4, 6, 7, 5, 2, 3, 1.
void TItemBohrung::ForEachCopy(const TVektor& P, const THoleCopy& Hole) {
  const Integer F = Side();
  Hole(F, 0, FDirection, P);
  // One mirroring of (face, point, direction): code of GetMirSide and
  // GetMirPoint, turn code of the direction.
  struct THole {
    Integer Face;
    TVektor P, Dir;
  };
  // Works on the hole it is given, not on the item, so combined copies can be built by mirroring a
  // copy again.
  auto Mirror = [this](const THole& H, Integer Axis, Integer Turn) {
    THole M;
    M.Face = GetMirSide(Axis, H.Face);
    GetMirPoint(Axis, H.P, M.P);
    M.Dir = TurnVektor(Turn, H.Dir);
    return M;
  };
  // Mirrors the hole and hands the copy on as number Nr.
  auto Copy = [&](const THole& From, Integer Axis, Integer Turn, Integer Nr) {
    const THole M = Mirror(From, Axis, Turn);
    Hole(M.Face, Nr, M.Dir, M.P);
    return M;
  };
  const THole H0{F, P, FDirection};
  // Axis code and turn code belong together: 2 with 12 for the X flag, 1 with 11 for Y, 3 with 13
  // for Z. A mismatched pair would move the point to one side and point the drill to the other.
  if (MirX()) {
    const THole H4 = Copy(H0, 2, 12, 4);
    if (MirY()) {
      const THole H6 = Copy(H4, 1, 11, 6);
      if (MirZ()) Copy(H6, 3, 13, 7);
    }
    if (MirZ()) Copy(H4, 3, 13, 5);
  }
  if (MirY()) {
    const THole H2 = Copy(H0, 1, 11, 2);
    if (MirZ()) Copy(H2, 3, 13, 3);
  }
  if (MirZ()) Copy(H0, 3, 13, 1);
}

void TItemBohrung::DrawCopies(const TDrawTarget& Target, const TVektor& P) {
  ForEachCopy(P, [&](Integer Face, Integer Copy, const TVektor& Dir, const TVektor& Q) {
    DrawHole(Target, Face, Copy, Dir, Q);
  });
}

// A through hole ignores the entered depth and takes the size across the copy's face: DX for faces
// 1 and 3, DY for 2 and 4, DZ otherwise. The face is a parameter because a mirrored copy may lie
// on another one than the item.
Extended TItemBohrung::HoleDepth(Integer Face) {
  if (!Through()) return FDepth->Value();
  switch (Face) {
    case 1: case 3: return GetDX();
    case 2: case 4: return GetDY();
    default: return GetDZ();
  }
}

// The priority mark is added once for the item, not per mirrored copy, and not at all on face 5.
void TItemBohrung::Draw(const TDrawTarget& Target) {
  TVektor P;
  GetRefPoint(FPos.get(), P);
  DrawCopies(Target, P);
  if (Side() != 5) AddPriorityDisp(Target, 0, P.x, P.y);
}

void TItemBohrung::AcceptItemVisitor(IItemVisitorBase& Visitor) {
  if (auto* V = dynamic_cast<IItemBohrungVisitor*>(&Visitor))
    V->VisitBohrung(this);
  else
    TItemBase::AcceptItemVisitor(Visitor);
}

// Turns face, reference points, mirror flags and direction together; codes that IsTurnCode rejects
// leave the item untouched.
void TItemBohrung::TurnAround(Integer Code) {
  if (!IsTurnCode(Code)) return;
  InUpdate(*this, [&] {
    // The face turns as a plain value: the direction is turned below, so
    // it must not be re-angled to the new face first.
    TItemBase::SetSide(TurnSide(Code, Side()));
    TurnPoint(Code, FRef.get());
    TurnPoint(Code, FPos.get());
    auto Exchange = [this](Byte& A, Byte& B) {
      if (A == B) return;
      std::swap(A, B);
      Changed();
    };
    // A quarter turn swaps two axes, so their mirror flags swap as well: after code 3, a set MirX
    // with a clear MirY becomes a set MirY with a clear MirX. Other codes keep the flags where
    // they are.
    switch (Code) {
      case 1: case -1: Exchange(FMirY, FMirZ); break;
      case 2: case -2: Exchange(FMirX, FMirZ); break;
      case 3: case -3: Exchange(FMirX, FMirY); break;
      default: break;
    }
    SetDirection(TurnVektor(Code, FDirection));
  });
}

// The base class loads first, since the angles at the end are set against the face it reads. Old
// and new layouts differ in some keys, such as BType and Type for the tool type.
void TItemBohrung::LoadFromIniPrim(TCustomIniFile& Ini, const std::string& Section) {
  InUpdate(*this, [&] {
    TItemBase::LoadFromIniPrim(Ini, Section);
    // The older layout first, as defaults of the parameter entries.
    const char* Axes[3][2] = {{"RefX", "PosX"}, {"RefY", "PosY"}, {"RefZ", "PosZ"}};
    const Double PosDefaults[3] = {50.0, 50.0, 0.0};
    for (Integer A = 1; A <= 3; ++A) {
      TPosRef* P = FPos->Pos(A);
      P->SetRefType(Ini.ReadInteger(Section, Axes[A - 1][0], 0));
      P->SetValue(Ini.ReadDouble(Section, Axes[A - 1][1], PosDefaults[A - 1]));
    }
    FDiameter->SetValue(Ini.ReadDouble(Section, "Diameter", 10.0));
    FDepth->SetValue(Ini.ReadDouble(Section, "Depth", 10.0));
    FTooltype->SetValue(Ini.ReadInteger(Section, "BType", 1));
    FCycle->SetValue(Ini.ReadInteger(Section, "Cycle", 1));
    FPos->ReadIni(Ini, Section, "P0");
    FDiameter->ReadIni(Ini, Section, "Diameter");
    FDepth->ReadIni(Ini, Section, "Depth");
    FTooltype->ReadIni(Ini, Section, "Type");
    FCycle->ReadIni(Ini, Section, "Cycle");
    FFeed->ReadIni(Ini, Section, "Feed");
    SetMirX(Ini.ReadBool(Section, "MirX", false));
    SetMirY(Ini.ReadBool(Section, "MirY", false));
    SetMirZ(Ini.ReadBool(Section, "MirZ", false));
    if (ValidFace(Side()) && AbsVektor3D(FDirection) > 0) {
      // The direction vector itself is not in the ini file, only its two angles. The current angle
      // is the default, so a missing key leaves that part of the direction as it was.
      SetDrehung(Ini.ReadFloat(Section, "Rotation", Drehung()));
      SetNeigung(Ini.ReadFloat(Section, "Slope", Neigung()));
    }
  });
}

// Writes the parameter entries only; RefX, PosX, BType and their like are read for older files but
// not written. The angles are left out under the same condition that skips them on loading.
void TItemBohrung::SaveToIniPrim(TCustomIniFile& Ini, const std::string& Section) {
  TItemBase::SaveToIniPrim(Ini, Section);
  FPos->WriteIni(Ini, Section, "P0");
  FDiameter->WriteIni(Ini, Section, "Diameter");
  FDepth->WriteIni(Ini, Section, "Depth");
  FTooltype->WriteIni(Ini, Section, "Type");
  FCycle->WriteIni(Ini, Section, "Cycle");
  FFeed->WriteIni(Ini, Section, "Feed");
  Ini.WriteBool(Section, "MirX", MirX());
  Ini.WriteBool(Section, "MirY", MirY());
  Ini.WriteBool(Section, "MirZ", MirZ());
  if (ValidFace(Side()) && AbsVektor3D(FDirection) > 0) {
    Ini.WriteFloat(Section, "Rotation", Drehung());
    Ini.WriteFloat(Section, "Slope", Neigung());
  }
}

// Assigns the flags directly instead of through the setters. The sequence has to match
// InternalStore for the current version, because the stream carries no field names and one wrong
// read shifts everything after it.
void TItemBohrung::InternalLoad(TStream& Stream) {
  TItemBase::InternalLoad(Stream);
  const Integer V = VersionLoad();
  FPos->Load(Stream);
  FMirX = Stream.ReadByte();
  FMirY = Stream.ReadByte();
  FMirZ = Stream.ReadByte();
  // Below version 33 the values are plain numbers and the drilling part ends with the tool type.
  // Version 33 has full parameters but no through byte, which is why the next test is for more
  // than 33.
  if (V < 33) {
    FDiameter->SetValue(Stream.ReadDouble());
    FDepth->SetValue(Stream.ReadDouble());
    SetPlainFeed(*FFeed, Stream.ReadInteger());
    FCycle->SetValue(Stream.ReadInteger());
    FTooltype->SetValue(Stream.ReadInteger());
    return;
  }
  if (V > 33) FThrough = Stream.ReadByte();
  FDiameter->Load(Stream);
  FDepth->Load(Stream);
  FFeed->Load(Stream);
  FCycle->Load(Stream);
  FTooltype->Load(Stream);
  // The vector is read even where it is replaced just below, because its bytes are in the stream
  // and the fields of a row follow directly after them.
  FDirection = ReadVektor(Stream);
  if (V <= 42) {
    // Older bodies drilled straight into their face.
    FDirection = GetSideVektor(Side());
    if (Side() == 0 || Side() == 5) FDirection = MultVektor(-1, FDirection);
  }
}

// Writes the newest layout only. A field added here needs a version test in InternalLoad, or older
// streams would be read out of step.
void TItemBohrung::InternalStore(TStream& Stream) {
  TItemBase::InternalStore(Stream);
  FPos->Store(Stream);
  Stream.WriteByte(FMirX);
  Stream.WriteByte(FMirY);
  Stream.WriteByte(FMirZ);
  Stream.WriteByte(FThrough);
  FDiameter->Store(Stream);
  FDepth->Store(Stream);
  FFeed->Store(Stream);
  FCycle->Store(Stream);
  FTooltype->Store(Stream);
  WriteVektor(Stream, FDirection);
}

// Sets the values that close the old drilling records. They sit at fixed distances from the start
// of that block: diameter at 0, depth at 8, feed at 16, cycle at 20, one separate byte at 24, tool
// type at 25, 29 bytes in all. The feed is handed over as an old value whatever its size, unlike
// in SetPlainFeed.
void TItemBohrung::SetOldTail(Double Diameter, Double Depth, Integer OldFeed, Integer Cycle,
                              Integer Tooltype) {
  FDiameter->SetValue(Diameter);
  FDepth->SetValue(Depth);
  FFeed->SetOldValue(OldFeed);
  FCycle->SetValue(Cycle);
  FTooltype->SetValue(Tooltype);
}

// Up to version 9 there is only the base part. Versions 10 to 15 hold one fixed record, and from
// 16 on the position is loaded by FPos itself and followed by a short record.
void TItemBohrung::ReadData(TStreamer& Streamer, Integer RecordVersion) {
  InUpdate(*this, [&] {
    TItemBase::ReadData(Streamer, RecordVersion);
    const Integer R = RecordVersion;
    if (R <= 9) return;
    std::size_t Tail;
    if (R <= 15) {
      // Version 10 has no Z flag, so its tail starts at 42 and ends at 42 + 29 = 71. Version 11
      // puts the flag at 42 and moves the tail to 43, giving 72. Versions 12 to 15 are 102 long;
      // the last 30 bytes are not used but must be read to keep the stream in step.
      const std::size_t Size = R == 10 ? 71 : R == 11 ? 72 : 102;
      TOldRecord B(Streamer, Size);
      SetSide(OldFaceCode(B.Int(0)));
      FPos->SetOld(B.PointRef(4));
      SetMirX(B.At(40) != 0);
      SetMirY(B.At(41) != 0);
      if (R != 10) SetMirZ(B.At(42) != 0);
      Tail = R == 10 ? 42 : 43;
      SetOldTail(B.Dbl(Tail), B.Dbl(Tail + 8), B.Int(Tail + 16), B.Int(Tail + 20), B.Int(Tail + 25));
      if (R < 12) SetEdgeRef(Side(), FPos.get());
      return;
    }
    FPos->Load(RecordStream(Streamer));
    // Three mirror flags plus the 29-byte tail make 32.
    TOldRecord B(Streamer, 32);
    SetMirX(B.At(0) != 0);
    SetMirY(B.At(1) != 0);
    SetMirZ(B.At(2) != 0);
    SetOldTail(B.Dbl(3), B.Dbl(11), B.Int(19), B.Int(23), B.Int(28));
  });
}

// From version 2 a complete drilling record comes first and is then overwritten by this one. The
// tail starts at 26, so its separate byte at 50 is the through flag, and byte 55, absent in
// version 0, selects the bottom side.
void TItemVert::ReadData(TStreamer& Streamer, Integer RecordVersion) {
  InUpdate(*this, [&] {
    if (RecordVersion > 1) TItemBohrung::ReadData(Streamer, RecordVersion);
    TOldRecord B(Streamer, RecordVersion == 0 ? 55 : 56, 56);
    // Separate positions keep their reference types as stored.
    FPos->PosX()->SetOld(B.PosRef(0));
    FPos->PosY()->SetOld(B.PosRef(12));
    SetMirX(B.At(24) != 0);
    SetMirY(B.At(25) != 0);
    SetOldTail(B.Dbl(26), B.Dbl(34), B.Int(42), B.Int(46), B.Int(51));
    SetThrough(B.At(50) != 0);
    SetBottom(RecordVersion != 0 && B.At(55) != 0);
  });
}

// Here the drilling record already precedes from version 1. The 71 bytes are laid out like
// drilling version 10, but the first number is a direction code and byte 66 is the through flag.
// The face is set before SetEdgeRef, which is given Side().
void TItemHori::ReadData(TStreamer& Streamer, Integer RecordVersion) {
  InUpdate(*this, [&] {
    if (RecordVersion > 0) TItemBohrung::ReadData(Streamer, RecordVersion);
    TOldRecord B(Streamer, 71);
    SetSide(OldDirectionFace(B.Int(0)));
    FPos->SetOld(B.PointRef(4));
    SetEdgeRef(Side(), FPos.get());
    SetMirX(B.At(40) != 0);
    SetMirY(B.At(41) != 0);
    SetOldTail(B.Dbl(42), B.Dbl(50), B.Int(58), B.Int(62), B.Int(67));
    SetThrough(B.At(66) != 0);
  });
}

void TItemHori::LoadFromIniPrim(TCustomIniFile& Ini, const std::string& Section) {
  InUpdate(*this, [&] {
    TItemBohrung::LoadFromIniPrim(Ini, Section);
    // The older key serves as default for the newer one, so Direction wins when both exist. The
    // value picks a face only if the section left the item on face 0: direction 0 then gives face
    // 1.
    Integer R = Ini.ReadInteger(Section, "Richtung", 0);
    R = Ini.ReadInteger(Section, "Direction", R);
    if (Side() == 0) SetSide(R + 1);
    SetEdgeRef(Side(), FPos.get());
  });
}

// ---------------------------------------------------------------------------
// Hole row

TItemLochreihe::TItemLochreihe(TBaseObject* Owner) : TItemBohrung(Owner) {
  FCount = std::make_unique<TExpInteger>(this);
  FGrid = std::make_unique<TExpDouble>(this);
  FMargin = std::make_unique<TExpDouble>(this);
  for (auto& P : FPosA) P = std::make_unique<TPosRef>(this);
}

TItemLochreihe::~TItemLochreihe() = default;

// Tells how the row lies to its start: 0 runs up from it, 1 is centred on it, 2 runs down from it.
void TItemLochreihe::SetAdjType(Integer V) {
  if (V == FAdjType) return;
  FAdjType = V;
  Changed();
}

// The axis the row runs along, 0 to 2 for x to z. The range is not tested here: with another value
// HoleCount returns 0, ForEachHole does nothing and Start throws.
void TItemLochreihe::SetRichtung(Integer V) {
  if (V == FRichtung) return;
  FRichtung = V;
  Changed();
}

bool TItemLochreihe::ChkA(Integer I) const {
  CheckIndex(I);
  return FChkA[I - 1] != 0;
}

void TItemLochreihe::SetChkA(Integer I, bool B) {
  CheckIndex(I);
  SetFlag(FChkA[I - 1], B);
}

TPosRef* TItemLochreihe::PosA(Integer I) const {
  CheckIndex(I);
  return FPosA[I - 1].get();
}

TPosRef* TItemLochreihe::Start() const {
  if (FRichtung < 0 || FRichtung > 2) throw Exception("invalid direction of row");
  return FPos->Pos(FRichtung + 1);
}

// Gives the numbers under which TItemLRVert (3) and TItemLrHori (7) are registered; -1 covers the
// remaining faces, face 5 included.
Integer TItemLochreihe::GetFormId() {
  if (Side() == 0) return 3;
  if (Side() >= 1 && Side() <= 4) return 7;
  return -1;
}

// S is the start coordinate along the row. The count is either entered or fitted into the panel
// length L less the margin M on the side the row grows to. With L = 600, S = 50, M = 50, grid 96
// and adjustment 0, 500 / 96 truncates to 5, so 6 holes result, the last at 530.
Integer TItemLochreihe::HoleCount(Extended S) {
  if (FRichtung < 0 || FRichtung > 2 || FAdjType < 0 || FAdjType > 2) return 0;
  Extended N;
  const Extended G = FGrid->Value();
  if (C_Count()) {
    N = FCount->Value();
  } else if (G == 0) {
    N = 1;
  } else {
    const Extended L = FRichtung == 0 ? GetDX() : FRichtung == 1 ? GetDY() : GetDZ();
    const Extended M = FMargin->Value();
    switch (FAdjType) {
      case 0: N = std::trunc((L - S - M) / G) + 1; break;
      case 1: {
        // A centred row is limited by the nearer edge. With L = 600, S = 200 and M = 50, A is 150;
        // 300 / 96 truncates to 3 and gives 4 holes.
        const Extended A = S > L / 2 ? L - S - M : S - M;
        N = std::trunc(2 * A / G) + 1;
        break;
      }
      default: N = std::trunc((S - M) / G) + 1; break;
    }
  }
  // Truncation goes towards zero, so a quotient between -1 and 0 still yields one hole; lower
  // values end here as 0.
  if (std::isnan(N) || N <= 0) return 0;
  // Compared while still a floating-point number, since converting a huge or infinite count to
  // Integer first would be undefined. An entered count is held to the limit as well.
  if (N > MaxHoleCount)
    throw ERangeError(GetInfo() + ": a row of " + FloatToStr(N) + " holes exceeds the limit of " +
                      IntToStr(MaxHoleCount) + " ([System] MaxHoleCount)");
  return static_cast<Integer>(N);
}

// The row's start point, with the coordinate across the row taken from Cross if given. On face 0 a
// row along x has its y replaced; on face 1 a row along y has its z replaced. A row at right
// angles to its face has no such axis and keeps the point. The row's own axis is never replaced.
TVektor TItemLochreihe::LineStart(TPosRef* Cross) {
  TVektor P;
  GetRefPoint(FPos.get(), P);
  if (!Cross) return P;
  // The coordinate across the row that the line's position replaces.
  Integer Axis = 0;
  switch (Side()) {
    case 1: case 3: Axis = FRichtung == 1 ? 3 : FRichtung == 2 ? 2 : 0; break;
    case 2: case 4: Axis = FRichtung == 0 ? 3 : FRichtung == 2 ? 1 : 0; break;
    case 0: case 5: Axis = FRichtung == 0 ? 2 : FRichtung == 1 ? 1 : 0; break;
    default: break;
  }
  if (Axis != 0) Coord(P, Axis) = GetRefPos(Axis, Cross);
  return P;
}

// P is a copy and serves as the running position. Expects FRichtung within 0 to 2, which
// ForEachHole tests, because Coord would treat a larger axis as z.
void TItemLochreihe::ForEachLineHole(TVektor P, Integer N, const TRowHole& Hole) {
  const Integer Axis = FRichtung + 1;
  Extended Step = FGrid->Value();
  // Moves back by half the row's length. Four holes at grid 96 around 200 start at 200 - 144 = 56
  // and continue at 152, 248 and 344.
  if (FAdjType == 1) Coord(P, Axis) -= (N - 1) * Step / 2;
  if (FAdjType == 2) Step = -Step;
  const Extended R = FDiameter->Value() / 2;
  for (Integer I = 1; I <= N; ++I) {
    TVektor TP;
    DoTransformation(P, TP);
    // A hole outside the panel is skipped but still uses up its number and its step, so the others
    // keep their places.
    if (InPanel(TP.x, TP.y, R)) Hole(I, P, TP);
    Coord(P, Axis) += Step;
  }
}

void TItemLochreihe::ForEachHole(const TRowHole& Hole) {
  if (FRichtung < 0 || FRichtung > 2) return;
  // Every line is measured before any is drawn: a row over the limit
  // leaves nothing behind on the target.
  struct TLine {
    TVektor P;
    Integer N;
  };
  std::vector<TLine> Lines;
  for (Integer I = 0; I < 3; ++I)
    if (FChkA[I]) Lines.push_back({LineStart(FPosA[I].get()), 0});
  // With no line checked, the row runs once through the drilling position itself. TItemLrHori
  // relies on this by clearing all three checks when it loads old data.
  if (Lines.empty()) Lines.push_back({LineStart(nullptr), 0});
  for (TLine& L : Lines) L.N = HoleCount(Coord(L.P, FRichtung + 1));
  for (const TLine& L : Lines) ForEachLineHole(L.P, L.N, Hole);
}

// DrawCopies gets the untransformed point because DrawHole transforms it; TP is only for the
// priority mark. Each line is marked at its hole number 1, so a line whose first hole falls
// outside the panel gets no mark.
void TItemLochreihe::Draw(const TDrawTarget& Target) {
  ForEachHole([&](Integer I, const TVektor& P, const TVektor& TP) {
    DrawCopies(Target, P);
    if (I == 1 && Side() != 5) AddPriorityDisp(Target, 0, TP.x, TP.y);
  });
}

// Goes from the specific to the general: a visitor without the row interface is offered the item
// as a plain drilling, and after that as a base item.
void TItemLochreihe::AcceptItemVisitor(IItemVisitorBase& Visitor) {
  if (auto* V = dynamic_cast<IItemLochreiheVisitor*>(&Visitor))
    V->VisitLochreihe(this);
  else
    TItemBohrung::AcceptItemVisitor(Visitor);
}

// After the base class has turned the drilling, the row's axis, adjustment and cross positions are
// carried over. Codes 1, 2, 3 and their negatives swap the row's axis with another one or leave
// it; 11 and 12 keep the axis.
void TItemLochreihe::TurnAround(Integer Code) {
  if (!IsTurnCode(Code)) return;
  InUpdate(*this, [&] {
    TItemBohrung::TurnAround(Code);
    // This is the face after the turn, so the face lists below name new faces, while R still holds
    // the axis from before the turn.
    const Integer S = Side();
    auto In = [S](std::initializer_list<Integer> Faces) {
      for (Integer F : Faces)
        if (F == S) return true;
      return false;
    };
    auto Mirror = [this] {
      for (auto& P : FPosA) GetMirPos(P.get());
    };
    // Exchanges 0 and 2 and leaves 1, as a centred row looks the same from both ends.
    auto Reverse = [this] { SetAdjType(2 - FAdjType); };
    const Integer R = FRichtung;
    switch (Code) {
      case 1:
        if (R == 0) { if (In({0, 5})) Mirror(); }
        else if (R == 1) { if (In({2, 4})) Reverse(); SetRichtung(2); }
        else if (R == 2) { if (In({1, 3})) Mirror(); if (In({0, 1, 3, 5})) Reverse(); SetRichtung(1); }
        break;
      case 2:
        if (R == 0) { if (In({2, 4})) Mirror(); SetRichtung(2); }
        else if (R == 1) { if (In({0, 5})) Mirror(); }
        else if (R == 2) { if (In({0, 2, 4, 5})) Reverse(); SetRichtung(0); }
        break;
      case 3:
        if (R == 0) { if (In({0, 5})) Mirror(); SetRichtung(1); }
        else if (R == 1) { if (In({0, 2, 4, 5})) Reverse(); SetRichtung(0); }
        else if (R == 2) { if (In({2, 4})) Mirror(); }
        break;
      case 11:
        if (R == 0) { if (In({0, 5})) Mirror(); }
        else if (R == 1) Reverse();
        else if (R == 2) { if (In({1, 3})) Mirror(); }
        break;
      case 12:
        if (R == 0) Reverse();
        else if (R == 1) { if (In({0, 5})) Mirror(); }
        else if (R == 2) { if (In({2, 4})) Mirror(); }
        break;
      case -1:
        if (R == 0) { if (In({2, 4})) Mirror(); }
        else if (R == 1) { if (In({1, 3})) Mirror(); if (In({0, 1, 3, 5})) Reverse(); SetRichtung(2); }
        else if (R == 2) { if (In({2, 4})) Reverse(); SetRichtung(1); }
        break;
      case -2:
        if (R == 0) { if (In({1, 2, 3, 4})) Reverse(); SetRichtung(2); }
        else if (R == 1) { if (In({1, 3})) Mirror(); }
        else if (R == 2) { if (In({2, 4})) Mirror(); SetRichtung(0); }
        break;
      case -3:
        if (R == 0) { if (In({0, 1, 3, 5})) Reverse(); SetRichtung(1); }
        else if (R == 1) { if (In({0, 5})) Mirror(); SetRichtung(0); }
        else if (R == 2) { if (In({1, 3})) Mirror(); }
        break;
      default:
        break;
    }
  });
}

// Numbers are set first as defaults, then each parameter reads its own entry over them. The three
// lines start with reference types 0, 1 and 2, and without entries lines A and C are on at 50 from
// their references.
void TItemLochreihe::LoadFromIniPrim(TCustomIniFile& Ini, const std::string& Section) {
  InUpdate(*this, [&] {
    TItemBohrung::LoadFromIniPrim(Ini, Section);
    const char* Keys[3] = {"ParA", "ParB", "ParC"};
    const Double Defaults[3] = {50.0, 0.0, 50.0};
    for (Integer I = 0; I < 3; ++I) {
      FPosA[I]->SetRefType(I);
      FPosA[I]->SetValue(Ini.ReadDouble(Section, Keys[I], Defaults[I]));
    }
    FMargin->SetValue(Ini.ReadDouble(Section, "Margin", 50.0));
    FCount->SetValue(Ini.ReadInteger(Section, "Count", 1));
    FGrid->SetValue(Ini.ReadDouble(Section, "Grid", 96.0));
    const Integer R = Ini.ReadInteger(Section, "Richtung", 0);
    SetRichtung(Ini.ReadInteger(Section, "Direction", R));
    SetAdjType(Ini.ReadInteger(Section, "Adjustment", 0));
    SetC_Count(Ini.ReadBool(Section, "CheckCount", false));
    FMargin->ReadIni(Ini, Section, "Margin");
    FCount->ReadIni(Ini, Section, "Count");
    FGrid->ReadIni(Ini, Section, "Grid");
    SetChkA(1, Ini.ReadBool(Section, "CheckA", true));
    SetChkA(2, Ini.ReadBool(Section, "CheckB", false));
    SetChkA(3, Ini.ReadBool(Section, "CheckC", true));
    for (Integer I = 0; I < 3; ++I) FPosA[I]->ReadIni(Ini, Section, Keys[I]);
  });
}

void TItemLochreihe::SaveToIniPrim(TCustomIniFile& Ini, const std::string& Section) {
  TItemBohrung::SaveToIniPrim(Ini, Section);
  Ini.WriteInteger(Section, "Direction", FRichtung);
  Ini.WriteInteger(Section, "Adjustment", FAdjType);
  Ini.WriteBool(Section, "CheckCount", C_Count());
  WritePlainAndParam(Ini, Section, "Margin", *FMargin);
  WritePlainAndParam(Ini, Section, "Count", *FCount);
  WritePlainAndParam(Ini, Section, "Grid", *FGrid);
  Ini.WriteBool(Section, "CheckA", FChkA[0] != 0);
  Ini.WriteBool(Section, "CheckB", FChkA[1] != 0);
  Ini.WriteBool(Section, "CheckC", FChkA[2] != 0);
  FPosA[0]->WriteIni(Ini, Section, "ParA");
  FPosA[1]->WriteIni(Ini, Section, "ParB");
  FPosA[2]->WriteIni(Ini, Section, "ParC");
}

// The leading count may be below three, in which case the remaining positions keep their values.
// More than three would write past FPosA, so it is refused before anything is loaded.
void TItemLochreihe::ReadPosAList(TStream& Stream) {
  const Integer K = Stream.ReadInteger();
  if (K < 0 || K > 3)
    throw EReadError(Format("hole row with %d cross positions (at most 3)", {Int64(K)}));
  for (Integer I = 0; I < K; ++I) FPosA[I]->Load(Stream);
}

void TItemLochreihe::InternalLoad(TStream& Stream) {
  TItemBohrung::InternalLoad(Stream);
  const Integer V = VersionLoad();
  FRichtung = Stream.ReadInteger();
  FAdjType = Stream.ReadInteger();
  FC_Count = Stream.ReadByte();
  // Up to version 32 margin, count and grid are bare numbers; the rest of the row part is the same
  // in both layouts.
  if (V <= 32) {
    FMargin->SetValue(Stream.ReadDouble());
    FCount->SetValue(Stream.ReadInteger());
    FGrid->SetValue(Stream.ReadDouble());
  } else {
    FMargin->Load(Stream);
    FCount->Load(Stream);
    FGrid->Load(Stream);
  }
  for (Byte& C : FChkA) C = Stream.ReadByte();
  ReadPosAList(Stream);
}

void TItemLochreihe::InternalStore(TStream& Stream) {
  TItemBohrung::InternalStore(Stream);
  Stream.WriteInteger(FRichtung);
  Stream.WriteInteger(FAdjType);
  Stream.WriteByte(FC_Count);
  FMargin->Store(Stream);
  FCount->Store(Stream);
  FGrid->Store(Stream);
  for (Byte C : FChkA) Stream.WriteByte(C);
  // The count that ReadPosAList expects ahead of the positions.
  Stream.WriteInteger(3);
  for (auto& P : FPosA) P->Store(Stream);
}

// Row part of the records from version 16, in the field order of InternalLoad with plain numbers,
// but set through the setters.
void TItemLochreihe::ReadRowBody(TStreamer& Streamer) {
  TStream* S = &RecordStream(Streamer);
  SetRichtung(S->ReadInteger());
  SetAdjType(S->ReadInteger());
  SetC_Count(S->ReadByte() != 0);
  FMargin->SetValue(S->ReadDouble());
  FCount->SetValue(S->ReadInteger());
  FGrid->SetValue(S->ReadDouble());
  for (Integer I = 1; I <= 3; ++I) SetChkA(I, S->ReadByte() != 0);
  ReadPosAList(*S);
}

void TItemLochreihe::ReadData(TStreamer& Streamer, Integer RecordVersion) {
  InUpdate(*this, [&] {
    TItemBohrung::ReadData(Streamer, RecordVersion);
    const Integer R = RecordVersion;
    if (R <= 9) return;
    if (R >= 16) {
      ReadRowBody(Streamer);
      return;
    }
    TOldRecord B(Streamer, 68);
    Integer Richtung = B.Int(0);
    TPosRefOld Cross[3] = {B.PosRef(32), B.PosRef(44), B.PosRef(56)};
    bool Check[3] = {B.At(29) != 0, B.At(30) != 0, B.At(31) != 0};
    const Integer F = Side();
    const bool SideFace = F >= 1 && F <= 4;
    // Version 10 rows on a side face do not use the stored axis: faces 1 and 3 give y, faces 2 and
    // 4 give x.
    if (R == 10 && SideFace) Richtung = (F == 1 || F == 3) ? 1 : 0;
    if (R < 12 && SideFace) {
      // The lines were the Z position of the drilling.
      const TPosRefOld Z = FPos->PosZ()->Old();
      for (Integer I = 0; I < 3; ++I) {
        Cross[I] = TPosRefOld{I, Z.Offset};
        Check[I] = Z.RefType == I;
      }
      if (Richtung == 0)
        for (TPosRefOld& C : Cross) C.RefType = 2 - C.RefType;
    }
    SetRichtung(Richtung);
    SetAdjType(B.Int(4));
    SetC_Count(B.At(8) != 0);
    FMargin->SetValue(B.Dbl(9));
    FCount->SetValue(B.Int(17));
    FGrid->SetValue(B.Dbl(21));
    for (Integer I = 0; I < 3; ++I) {
      SetChkA(I + 1, Check[I]);
      FPosA[I]->SetOld(RowReference(Cross[I]));
    }
    if (R < 12) SetEdgeRef(F, FPos.get());
  });
}

// As with TItemVert, version 0 is one byte short and a preceding row record exists only from
// version 2. Its values are overwritten here.
void TItemLRVert::ReadData(TStreamer& Streamer, Integer RecordVersion) {
  InUpdate(*this, [&] {
    if (RecordVersion > 1) TItemLochreihe::ReadData(Streamer, RecordVersion);
    TOldRecord B(Streamer, RecordVersion == 0 ? 114 : 115, 115);
    SetRichtung(B.Int(0));
    SetOldTail(B.Dbl(4), B.Dbl(12), B.Int(20), B.Int(24), B.Int(29));
    SetThrough(B.At(28) != 0);
    SetAdjType(B.Int(33));
    SetC_Count(B.At(37) != 0);
    TPosRefOld Start = B.PosRef(39);
    FMargin->SetValue(B.Dbl(51));
    // This layout stores the count as a floating-point number, hence the rounding.
    FCount->SetValue(static_cast<Integer>(Round(B.Dbl(59))));
    FGrid->SetValue(B.Dbl(67));
    TPosRefOld Cross[3] = {RowReference(B.PosRef(78)), RowReference(B.PosRef(90)),
                           RowReference(B.PosRef(102))};
    for (Integer I = 1; I <= 3; ++I) SetChkA(I, B.At(74 + I) != 0);
    // The two axes need opposite corrections: along x the cross positions are mirrored and the
    // start is kept, along y it is the reverse. Type 0 becomes 2 and type 1 stays. RowReference
    // has to come before the subtraction.
    if (FRichtung == 0) {
      FPos->PosX()->SetOld(RowReference(Start));
      for (TPosRefOld& C : Cross) C.RefType = 2 - C.RefType;
    } else if (FRichtung == 1) {
      Start = RowReference(Start);
      Start.RefType = 2 - Start.RefType;
      FPos->PosY()->SetOld(Start);
    }
    for (Integer I = 0; I < 3; ++I) FPosA[I]->SetOld(Cross[I]);
    SetSide(RecordVersion != 0 && B.At(114) != 0 ? 5 : 0);
    SetMirX(false);
    SetMirY(false);
  });
}

// The face is set first because it decides which of the two stored adjustments applies and which
// axis the row takes: y on faces 1 and 3, x on the others. Clearing the checks makes the row run
// through FPos alone.
void TItemLrHori::ReadData(TStreamer& Streamer, Integer RecordVersion) {
  InUpdate(*this, [&] {
    if (RecordVersion > 0) TItemLochreihe::ReadData(Streamer, RecordVersion);
    TOldRecord B(Streamer, 105);
    SetSide(OldDirectionFace(B.Int(10)));
    const Integer F = Side();
    SetAdjType(F == 1 || F == 3 ? B.Int(0) : B.Int(4));
    SetC_Count(B.At(8) != 0);
    FMargin->SetValue(B.Dbl(14));
    FCount->SetValue(static_cast<Integer>(Round(B.Dbl(22))));
    FGrid->SetValue(B.Dbl(30));
    FPos->SetOld(B.PointRef(38));
    SetEdgeRef(F, FPos.get());
    SetMirX(B.At(74) != 0);
    SetMirY(B.At(75) != 0);
    SetOldTail(B.Dbl(76), B.Dbl(84), B.Int(92), B.Int(96), B.Int(101));
    SetThrough(B.At(100) != 0);
    SetRichtung(F == 1 || F == 3 ? 1 : 0);
    for (Integer I = 1; I <= 3; ++I) SetChkA(I, false);
  });
}

void TItemLrHori::LoadFromIniPrim(TCustomIniFile& Ini, const std::string& Section) {
  InUpdate(*this, [&] {
    TItemLochreihe::LoadFromIniPrim(Ini, Section);
    if (Side() == 0) {
      // On face 0 the loaded direction is really a face code, so it has to be used before
      // SetRichtung overwrites it. Direction 0 gives face 1 and a row along y; direction 1 gives
      // face 2 and a row along x.
      SetSide(FRichtung + 1);
      SetRichtung(Side() % 2 != 0 ? 1 : 0);
      SetEdgeRef(Side(), FPos.get());
    }
    for (Integer I = 1; I <= 3; ++I) SetChkA(I, false);
  });
}

// The numbers are not unique: 0 is used for both TItemBohrung and TItemLochreihe, so a number
// alone does not identify a class.
void RegisterTypeBohrClasses(TItemRegistry& Registry) {
  Registry.RegisterItemClass(0, ItemClassOf<TItemBohrung>());
  Registry.RegisterItemClass(2, ItemClassOf<TItemVert>());
  Registry.RegisterItemClass(6, ItemClassOf<TItemHori>());
  Registry.RegisterItemClass(0, ItemClassOf<TItemLochreihe>());
  Registry.RegisterItemClass(3, ItemClassOf<TItemLRVert>());
  Registry.RegisterItemClass(7, ItemClassOf<TItemLrHori>());
}

}  // namespace kl
