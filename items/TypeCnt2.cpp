/*
 * Three contour items turn their stored parameters into machine, contour and display geometry. An
 * edit goes through InUpdate or ends in Changed, and each Draw asks the target what it is and
 * produces only the form that target takes. The polyline keeps offsets from a reference point, the
 * cornice computes its arcs afresh in Profile for each drawing, and the ellipse approximates its
 * quarter in Decompose for NC output only. Plane geometry is done by turning points into the face
 * plane with GetTurnAxis, calculating there, and turning back with the negative code. INI and
 * stream methods call the base class first and then handle their own fields, and load and store
 * must keep the same order.
 */
#include "items/TypeCnt2.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>
#include "geometry/DxfDatei.h"
#include "geometry/Global.h"
#include "geometry/Konturen.h"
#include "items/Typedisp.h"
#include "machine/Loadbase.h"
#include "platform/Classes.h"
#include "platform/IniFiles.h"
#include "platform/Streams.h"
#include "platform/SysUtils.h"

namespace kl {

namespace {

constexpr Integer VektorSize = 30;  // x, y, z as 10-byte reals
// The most pieces an ellipse is split into; a path of more is no path a
// machine cuts.
constexpr std::size_t MaxEllipsePieces = 65535;

// Component-filer value types.
constexpr Byte vaInt8 = 2, vaInt16 = 3, vaInt32 = 4, vaString = 6, vaTrue = 9, vaBlock = 10;

// These byte helpers fix the layout by writing single bytes, so the stream does not depend on the
// byte order of the host.
void WriteByte(TStream& S, Byte B) { S.WriteBuffer(&B, 1); }

Byte ReadByte(TStream& S) {
  Byte B = 0;
  S.ReadBuffer(&B, 1);
  return B;
}

// A little-endian integer of N bytes, sign-extended.
Integer ReadInt(TStream& S, std::size_t N) {
  Byte B[4] = {};
  S.ReadBuffer(B, N);
  // Bytes are gathered unsigned and the sign is filled in afterwards: the single byte F6 becomes
  // 000000F6, then FFFFFFF6, which is -10. Four bytes already fill the word, and a shift by 32
  // would be undefined, hence the test for N below 4.
  uint32_t U = 0;
  for (std::size_t I = 0; I < N; ++I) U |= static_cast<uint32_t>(B[I]) << (8 * I);
  if (N < 4 && (B[N - 1] & 0x80)) U |= ~uint32_t{0} << (8 * N);
  return static_cast<Integer>(U);
}

// Writes the low N bytes, lowest first, so 300 in two bytes is 2C 01. Higher bytes are dropped
// without notice; the caller must pick an N that holds V.
void WriteInt(TStream& S, Integer V, std::size_t N) {
  const uint32_t U = static_cast<uint32_t>(V);
  Byte B[4];
  for (std::size_t I = 0; I < 4; ++I) B[I] = static_cast<Byte>(U >> (8 * I));
  S.WriteBuffer(B, N);
}

// Being noreturn lets ReadCompact end its switch in a refusal without a return value.
[[noreturn]] void Refuse(const std::string& What) {
  throw EReadError("point array: " + What);
}

// A compact integer: its type byte, then the value.
Integer ReadCompact(TStream& S, const std::string& What) {
  switch (ReadByte(S)) {
    case vaInt8: return ReadInt(S, 1);
    case vaInt16: return ReadInt(S, 2);
    case vaInt32: return ReadInt(S, 4);
    default: Refuse("no integer for the " + What);
  }
}

// Turns P (item coordinates) into the face plane of Face.
TVektor InPlane(Integer Face, const TVektor& P) { return TurnVektor(GetTurnAxis(Face), P); }

}  // namespace

// The order of the fields is the format: ReadVektorArrayBody reads them back one by one and
// refuses the first that differs. A change here needs the same change there.
void WriteVektorArrayBody(TStream& Stream, const TVektorArray& Points) {
  const std::string Name = Points.ClassName();
  WriteByte(Stream, vaString);
  // The length of the name is a single byte, so a class name may have at most 255 characters.
  WriteByte(Stream, static_cast<Byte>(Name.size()));
  Stream.WriteBuffer(Name.data(), Name.size());
  const Integer N = Points.Count();
  // The count takes the narrowest of three widths: 100 points are written as type 2 and one byte,
  // 200 as type 3 and the bytes C8 00, 40000 as type 4 and four bytes.
  if (N >= -128 && N <= 127) {
    WriteByte(Stream, vaInt8);
    WriteInt(Stream, N, 1);
  } else if (N >= -32768 && N <= 32767) {
    WriteByte(Stream, vaInt16);
    WriteInt(Stream, N, 2);
  } else {
    WriteByte(Stream, vaInt32);
    WriteInt(Stream, N, 4);
  }
  WriteByte(Stream, vaInt8);
  WriteByte(Stream, static_cast<Byte>(VektorSize));
  WriteByte(Stream, vaTrue);
  WriteByte(Stream, vaBlock);
  // The block length is a plain four-byte number without a type byte, unlike the count and the
  // element size; 5 points give 150.
  WriteInt(Stream, N * VektorSize, 4);
  for (const TVektor& P : Points.Points()) WriteVektor(Stream, P);
}

void ReadVektorArrayBody(TStream& Stream, TVektorArray& Points) {
  if (ReadByte(Stream) != vaString) Refuse("no class name");
  const Byte Len = ReadByte(Stream);
  std::string Name(Len, '\0');
  Stream.ReadBuffer(Name.data(), Len);
  // An unknown name or one of another kind raises the class-lookup error.
  CreateClassAs<TVektorArray>(Name);
  const Integer N = ReadCompact(Stream, "count");
  if (N < 1) Refuse("count " + IntToStr(N) + " below 1");
  // The product is formed in 64 bits, since a large count times 30 would overflow an Integer and
  // could slip under the limit. The test comes before the vector is sized, so a false count cannot
  // ask for memory the data does not back.
  if (static_cast<Int64>(N) * VektorSize > Stream.Size() - Stream.Position())
    Refuse("count " + IntToStr(N) + " beyond the data");
  if (ReadCompact(Stream, "element size") != VektorSize) Refuse("element size is not 30");
  if (ReadByte(Stream) != vaTrue) Refuse("no block flag");
  if (ReadByte(Stream) != vaBlock) Refuse("no block marker");
  if (ReadInt(Stream, 4) != N * VektorSize) Refuse("block length does not match the count");
  // The points go into a local vector first. If reading breaks off with an exception, the caller's
  // array still has its old count and values.
  std::vector<TVektor> Read(static_cast<std::size_t>(N));
  for (TVektor& P : Read) P = ReadVektor(Stream);
  Points.SetCount(N);
  for (Integer I = 0; I < N; ++I) Points.SetPunkt(I, Read[static_cast<std::size_t>(I)]);
}

// ===========================================================================
// TItemPolyline

TItemPolyline::TItemPolyline(TBaseObject* Owner)
    : TItemKonturElement(Owner), FPunkt(std::make_unique<TVektorArray>()) {}

TItemPolyline::~TItemPolyline() = default;

void TItemPolyline::SetMaxIndex(Integer N) {
  // A polyline always keeps at least one point.
  if (N < 0) throw ERangeError("MaxIndex " + IntToStr(N) + " below 0");
  // An unchanged size returns before Changed, so setting the same value again does not mark the
  // item as changed.
  if (N + 1 == FPunkt->Count()) return;
  FPunkt->SetCount(N + 1);
  Changed();
}

// Each point is transformed at its absolute position and the transformed reference point is taken
// off again. Any shift in the transformation cancels out and only its turning part stays in the
// offsets; under a pure shift the result equals FPunkt. Callers add TR to get panel positions.
std::unique_ptr<TVektorArray> TItemPolyline::MakeTempArray() {
  TVektor R, TR;
  GetRefPoint(FRef.get(), R);
  DoTransformation(R, TR);
  auto A = std::make_unique<TVektorArray>();
  A->SetCount(FPunkt->Count());
  for (Integer I = 0; I < FPunkt->Count(); ++I) {
    TVektor T;
    DoTransformation(AddVektor(R, FPunkt->Punkt(I)), T);
    A->SetPunkt(I, SubVektor(T, TR));
  }
  return A;
}

// Yields absolute points in item coordinates: the reference point is added but DoTransformation is
// not applied, unlike in MakeTempArray. The new element belongs to the caller.
std::unique_ptr<TElement> TItemPolyline::GetKonturElement() {
  TVektor R;
  GetRefPoint(FRef.get(), R);
  TVektorArray A;
  A.SetCount(FPunkt->Count());
  for (Integer I = 0; I < FPunkt->Count(); ++I) A.SetPunkt(I, AddVektor(R, FPunkt->Punkt(I)));
  auto E = TPolyline::CreateFromArray(A, clNone, 0);
  E->Side = Side();
  return E;
}

// A visitor is asked at run time whether it also implements the interface for this item. If not,
// the base class gets its turn, so a visitor that knows only more general items still works. The
// cornice and the ellipse follow the same scheme.
void TItemPolyline::AcceptItemVisitor(IItemVisitorBase& Visitor) {
  if (auto* V = dynamic_cast<IItemPolylineVisitor*>(&Visitor))
    V->VisitPolyline(this);
  else
    TItemKonturElement::AcceptItemVisitor(Visitor);
}

void TItemPolyline::Draw(const TDrawTarget& Target) {
  if (TKontur* K = Target.Kontur()) {
    DrawKontur(*K);
    return;
  }
  if (Target.Dxf()) return;
  TVektor R, TR;
  GetRefPoint(FRef.get(), R);
  DoTransformation(R, TR);
  const std::unique_ptr<TVektorArray> A = MakeTempArray();
  const Integer S = Side();
  if (TxBase* Nc = Target.Nc()) {
    // Each record joins two neighbouring points, so n points give n - 1 records and a polyline of
    // a single point gives none. All of them carry the depth of the reference point.
    for (Integer I = 1; I < A->Count(); ++I) {
      TxParRec Rec = NewNcRecord(pkLine, S);
      Rec.P0 = Nc->ConvertPoint(S, AddVektor(TR, A->Punkt(I - 1)));
      Rec.P1 = Nc->ConvertPoint(S, AddVektor(TR, A->Punkt(I)));
      Rec.Depth = static_cast<Double>(TR.z);
      Rec.Depth0 = static_cast<Double>(TR.z);
      Rec.ToolType = 0;
      Rec.Feed = FFeed->Value();
      Nc->AddRecord(Rec);
    }
    return;
  }
  if (!IsDispTarget(Target)) return;
  if (!IsFaceShown(S)) return;
  AddDispItem(Target,
              std::make_unique<TDispPolyline>(S, ColorRec.FraesLinie, FaceLineAttr(S), A->Points(),
                                              TR),
              0);
  if (S == 0) AddDispItem(Target, std::make_unique<TDispPick>(TR, S, 1), 0);
}

void TItemPolyline::Swap() {
  InUpdate(*this, [&] { TItemKonturElement::Swap(); });
}

void TItemPolyline::TurnAround(Integer Code) {
  InUpdate(*this, [&] {
    TItemKonturElement::TurnAround(Code);
    // The points are offsets, so they are turned as plain vectors about zero and the position of
    // the reference point does not enter.
    for (Integer I = 0; I < FPunkt->Count(); ++I)
      FPunkt->SetPunkt(I, TurnVektor(Code, FPunkt->Punkt(I)));
  });
}

void TItemPolyline::LoadFromIniPrim(TCustomIniFile& Ini, const std::string& Section) {
  InUpdate(*this, [&] {
    TItemKonturElement::LoadFromIniPrim(Ini, Section);
    // A section without the count leaves the present points alone, whatever point keys it may
    // hold.
    if (!Ini.ValueExists(Section, "PointCount")) return;
    const Integer N = Ini.ReadInteger(Section, "PointCount", FPunkt->Count());
    // The array refuses a count below 1; a count far beyond the keys there
    // are is no reason to allocate.
    if (N < 1 || N > 1000000) throw Exception("invalid PointCount in section " + Section);
    // All coordinates are read before FPunkt is touched, so an exception on the way leaves the old
    // points whole. A missing coordinate counts as 0.
    std::vector<TVektor> Points(static_cast<std::size_t>(N));
    for (Integer I = 0; I < N; ++I) {
      const std::string Key = "Punkt" + IntToStr(I);
      Points[static_cast<std::size_t>(I)] = Vektor(Ini.ReadFloat(Section, Key + "X", 0),
                                                   Ini.ReadFloat(Section, Key + "Y", 0),
                                                   Ini.ReadFloat(Section, Key + "Z", 0));
    }
    FPunkt->SetCount(N);
    for (Integer I = 0; I < N; ++I) FPunkt->SetPunkt(I, Points[static_cast<std::size_t>(I)]);
  });
}

void TItemPolyline::SaveToIniPrim(TCustomIniFile& Ini, const std::string& Section) {
  TItemKonturElement::SaveToIniPrim(Ini, Section);
  Ini.WriteInteger(Section, "PointCount", FPunkt->Count());
  for (Integer I = 0; I < FPunkt->Count(); ++I) {
    // The key is built as in LoadFromIniPrim: the y of the third point is stored under Punkt2Y.
    const std::string Key = "Punkt" + IntToStr(I);
    const TVektor& P = FPunkt->Punkt(I);
    Ini.WriteFloat(Section, Key + "X", P.x);
    Ini.WriteFloat(Section, Key + "Y", P.y);
    Ini.WriteFloat(Section, Key + "Z", P.z);
  }
}

void TItemPolyline::InternalLoad(TStream& Stream) {
  TItemKonturElement::InternalLoad(Stream);
  ReadVektorArrayBody(Stream, *FPunkt);
}

void TItemPolyline::InternalStore(TStream& Stream) {
  TItemKonturElement::InternalStore(Stream);
  WriteVektorArrayBody(Stream, *FPunkt);
}

// ===========================================================================
// TItemCornice

TItemCornice::TItemCornice(TBaseObject* Owner) : TItemKonturLine(Owner) {
  FHeight = std::make_unique<TExpDouble>(this);
  FRatio1 = std::make_unique<TExpDouble>(this);
  FRatio2 = std::make_unique<TExpDouble>(this);
}

TItemCornice::~TItemCornice() = default;

// Guards the formulas for the arcs. Profile and MakeParallel divide by the amount of the height,
// so Draw and MakeParallel ask here first and hand such an item to the line class. The comparison
// is exact; a tiny height still counts as a cornice.
bool TItemCornice::IsLine() {
  return FHeight->Value() == 0 || FRatio1->Value() == 0 || FRatio2->Value() == 0;
}

// Builds a symmetric bulge over the chord: an outer arc at each end and a middle arc curved the
// other way, touching at J1 and J2. The height must not be 0, which the caller settles through
// IsLine. The ratios only share out the radii; the chord and the height set their sum.
bool TItemCornice::Profile(const TVektor& PA, const TVektor& PB,
                           std::array<TItemArcPiece, 3>& Arcs) {
  const Integer F = Side();
  const Extended H = FHeight->Value(), R1 = FRatio1->Value(), R2 = FRatio2->Value();
  // Ratios adding up to 0 give the profile no scale.
  if (R1 + R2 == 0) return false;
  // Ends that coincide in the face plane leave the chord without a direction, so Alpha would mean
  // nothing.
  if (EqualP(F, PA, PB, 0.001L)) return false;
  const Integer K = GetTurnAxis(F);
  const TVektor A = TurnVektor(K, PA), B = TurnVektor(K, PB);
  const TVektor M = Vektor((A.x + B.x) / 2, (A.y + B.y) / 2, A.z);
  Extended L = 0, Alpha = 0;
  Kart2Polar(SubVektor(M, A), L, Alpha);
  const Extended E = std::fabs(H);
  // The sign of the height picks the side of the chord, and face 5 reverses that choice. A height
  // of 20 gives a quarter turn to the plus side on face 0 and to the minus side on face 5.
  const Extended Beta = ((H >= 0) != (F == 5)) ? Pi / 2 : -Pi / 2;
  // Follows from tangency: the centres of touching arcs lie Rho1 + Rho2 apart, which makes that
  // sum (L * L + E * E) / (2 * E). With half chord 40, height 20 and both ratios 1, D is (80 + 20)
  // / 4 = 25, so both radii are 25 and the centres are 50 apart.
  const Extended D = (L * L / E + E) / (2 * (R1 + R2));
  const Extended Rho1 = R1 * D, Rho2 = R2 * D;
  const TVektor C2 = AddPolar(M, std::fabs(Rho2 - E), Alpha - Beta);
  const TVektor C1 = AddPolar(A, std::fabs(Rho1), Alpha + Beta);
  // The third centre is the first one moved along the whole chord, so it stands over B as C1
  // stands over A. This is what makes both outer arcs alike.
  const TVektor C3 = AddPolar(C1, 2 * L, Alpha);
  // The middle arc spans the angle at C2 between the outer centres. The angle may come out as the
  // long way round and is folded back to at most Pi; 253.74 degrees become 106.26, the value for
  // half chord 40, height 20 and equal ratios.
  Extended O = std::fabs(WinkelVektor(SubVektorXY(C1, C2), SubVektorXY(C3, C2)));
  if (O > Pi) O = 2 * Pi - O;
  // The middle arc turns against the outer ones, and each outer arc sweeps half its angle. The
  // signed sweeps therefore add up to 0 and the path leaves B in the direction in which it left A.
  const Extended T = Beta > 0 ? -O : O;
  const Extended W = Beta > 0 ? O / 2 : -O / 2;
  const TVektor J1 = DrehVektor(W, A, C1);
  // The second junction is found backwards from B, hence the negated angle; the third arc then
  // runs from J2 to B with the same sweep as the first.
  const TVektor J2 = DrehVektor(-W, B, C3);
  auto Back = [K](const TVektor& P) { return TurnVektor(-K, P); };
  Arcs[0] = {Back(C1), Back(A), Back(J1), Rho1, W};
  Arcs[1] = {Back(C2), Back(J1), Back(J2), Rho2, T};
  Arcs[2] = {Back(C3), Back(J2), Back(B), Rho1, W};
  return true;
}

// Moves the chord sideways and shifts the distance from one radius to the other, keeping the arc
// centres in step. Every refusal comes before InUpdate, so a result of false leaves the item
// unchanged.
bool TItemCornice::MakeParallel(Extended Distance) {
  if (IsLine()) return TItemKonturLine::MakeParallel(Distance);
  TVektor A, B;
  GetRefPoint(FP0.get(), A);
  GetRefPoint(FP1.get(), B);
  DoTransformation(A, A);
  DoTransformation(B, B);
  const Extended R1 = FRatio1->Value(), R2 = FRatio2->Value();
  if (R1 + R2 == 0) return false;
  if (EqualP(Side(), A, B, 0.001L)) return false;
  const Integer K = GetTurnAxis(Side());
  const Extended L = Abstand(TurnVektor(K, A), TurnVektor(K, B)) / 2;
  const Extended E = std::fabs(FHeight->Value());
  const Extended D = (L * L / E + E) / (2 * (R1 + R2));
  const Extended Rho1 = R1 * D, Rho2 = R2 * D;
  // One radius shrinks by what the other gains, and both must stay above 0, or an arc would vanish
  // or turn over.
  if (!(Rho2 + Distance > 0 && Rho1 - Distance > 0)) return false;
  auto G = TGerade::Init(FP0->Ref(), FP1->Ref(), clNone, 0);
  if (!G->Parallele(Distance)) return false;
  const TVektor S = G->P0(), T = G->P1();
  InUpdate(*this, [&] {
    ChangeStart(S);
    ChangeEnd(T);
    // The new radii are stored as the ratios themselves. Their sum is unchanged, and with the same
    // chord length and height Profile then finds D = 1 and uses them as they are. Radii of 25 and
    // 25 with a distance of 5 give ratios 20 and 30, and D is 100 / (2 * 50) = 1.
    FRatio1->SetValue(static_cast<Double>(Rho1 - Distance));
    FRatio2->SetValue(static_cast<Double>(Rho2 + Distance));
  });
  return true;
}

void TItemCornice::AcceptItemVisitor(IItemVisitorBase& Visitor) {
  if (auto* V = dynamic_cast<IItemCorniceVisitor*>(&Visitor))
    V->VisitCornice(this);
  else
    TItemKonturLine::AcceptItemVisitor(Visitor);
}

void TItemCornice::Draw(const TDrawTarget& Target) {
  if (IsLine()) {
    TItemKonturLine::Draw(Target);
    return;
  }
  const Integer F = Side();
  TVektor A, B, PB;
  GetRefPoint(FP0.get(), A);
  GetRefPoint(FP1.get(), B);
  std::array<TItemArcPiece, 3> Arcs;
  if (!Profile(A, B, Arcs)) return;
  // The distance of the end point from its projection on the face serves as the depth of all three
  // arcs.
  ProjToSide(F, B, PB);
  const Extended R = Abstand3(B, PB);
  for (Integer I = 0; I < 3; ++I) {
    const TItemArcPiece& Arc = Arcs[static_cast<std::size_t>(I)];
    // Arcs shorter than 0.001 along the curve are left out for every target; the remaining ones
    // keep their order.
    if (std::fabs(Arc.Radius * Arc.Sweep) < 0.001L) continue;
    if (TKontur* K = Target.Kontur()) {
      K->InsertAtEnd(TBogen::Init(Arc.Centre, Arc.Start, Arc.Sweep, clNone, 0).release());
    } else if (TDxfFile* D = Target.Dxf()) {
      auto X = std::make_unique<TDxfArc>();
      X->Extrusion = GetSideVektor(F);
      X->Color = 1;
      X->Point = D->ToFaceCoordinates(F, Arc.Centre);
      X->Thickness = -R;
      X->Radius = Arc.Radius;
      Extended A0 = VektorWinkel(InPlane(F, SubVektor(Arc.Start, Arc.Centre))) * PiGrad;
      Extended A1 = A0 + Arc.Sweep * PiGrad;
      // A DXF arc runs counterclockwise from its start angle to its end angle. A clockwise sweep
      // is therefore written with the ends exchanged: start 90 with sweep -53 becomes 37 to 90.
      if (Arc.Sweep < 0) std::swap(A0, A1);
      X->StartAngle = A0;
      X->EndAngle = A1;
      X->Layer = IntToStr(FFeed->OldValue());
      D->AddItem(std::move(X));
    } else if (TxBase* Nc = Target.Nc()) {
      // A very small radius can pass the length test above when its sweep exceeds one radian, so
      // NC output tests the radius by itself as well.
      if (std::fabs(Arc.Radius) < 0.001L) continue;
      TVektor C = Arc.Centre, S = Arc.Start;
      if (F == 0) {
        DoTransformation(C, C);
        DoTransformation(S, S);
      }
      TxParRec Rec = NewNcRecord(pkArc, F);
      Rec.P0 = Nc->ConvertPoint(F, C);
      Rec.P1 = Nc->ConvertPoint(F, S);
      Rec.Depth = static_cast<Double>(R);
      Rec.Depth0 = static_cast<Double>(R);
      Rec.Turns = 0;
      Rec.Radius = static_cast<Double>(Arc.Radius);
      Rec.Angle = static_cast<Double>(Arc.Sweep);
      Rec.ToolType = 0;
      Rec.Feed = FFeed->Value();
      Nc->AddRecord(Rec);
    } else if (IsDispTarget(Target)) {
      // An arc of a side face is no arc seen from above or aslant.
      if (!(F == 0 || (F == 5 && (SystemRec.Transparent || AllFacesView)))) continue;
      TVektor C, S, PC, PS;
      DoTransformation(Arc.Centre, C);
      DoTransformation(Arc.Start, S);
      ProjToSide(F, C, PC);
      ProjToSide(F, S, PS);
      AddDispItem(Target,
                  std::make_unique<TDispArc>(F, ColorRec.FraesLinie, FaceLineAttr(F), 0,
                                             Arc.Sweep, S, C, PS, PC),
                  I);
    }
  }
}

void TItemCornice::Swap() {
  InUpdate(*this, [&] {
    TItemKonturLine::Swap();
    // Profile measures the side of the bulge from the direction of the chord. Run the other way,
    // the chord needs the opposite sign for the bulge to stay where it is.
    FHeight->SetValue(static_cast<Double>(-FHeight->Value()));
  });
}

void TItemCornice::TurnAround(Integer Code) {
  InUpdate(*this, [&] {
    TItemKonturLine::TurnAround(Code);
    // Only codes 11 and 12 put the bulge on the other side relative to the chord direction; with
    // other codes the height keeps its sign.
    if (Code == 11 || Code == 12) FHeight->SetValue(static_cast<Double>(-FHeight->Value()));
  });
}

void TItemCornice::LoadFromIniPrim(TCustomIniFile& Ini, const std::string& Section) {
  InUpdate(*this, [&] {
    TItemKonturLine::LoadFromIniPrim(Ini, Section);
    FHeight->ReadIni(Ini, Section, "Height");
    FRatio1->ReadIni(Ini, Section, "Ratio1");
    FRatio2->ReadIni(Ini, Section, "Ratio2");
  });
}

void TItemCornice::SaveToIniPrim(TCustomIniFile& Ini, const std::string& Section) {
  TItemKonturLine::SaveToIniPrim(Ini, Section);
  FHeight->WriteIni(Ini, Section, "Height");
  FRatio1->WriteIni(Ini, Section, "Ratio1");
  FRatio2->WriteIni(Ini, Section, "Ratio2");
}

void TItemCornice::ReadData(TStreamer& Streamer, Integer RecordVersion) {
  InUpdate(*this, [&] {
    // The call goes past TItemKonturLine on purpose of the layout: the line's own data sit in the
    // same 104-byte block and are taken from it by ApplyOldBlock. Calling the line's version too
    // would consume the stream differently.
    TItemKonturElement::ReadData(Streamer, RecordVersion);
    Byte B[104];
    Streamer.ReadBuffer(B, sizeof B);
    ApplyOldBlock(B, 4, 40, 100);
    // The three doubles lie back to back at 76, 84 and 92 and end at 100, the last offset given to
    // ApplyOldBlock. The offsets belong to the stored record and must not follow changes in the
    // class.
    FHeight->SetValue(BlockDouble(B, 76));
    FRatio1->SetValue(BlockDouble(B, 84));
    FRatio2->SetValue(BlockDouble(B, 92));
  });
}

void TItemCornice::InternalLoad(TStream& Stream) {
  TItemKonturLine::InternalLoad(Stream);
  // The order matches InternalStore; the values carry no names, so exchanging two lines would
  // exchange their contents unnoticed.
  FHeight->Load(Stream);
  FRatio1->Load(Stream);
  FRatio2->Load(Stream);
}

void TItemCornice::InternalStore(TStream& Stream) {
  TItemKonturLine::InternalStore(Stream);
  FHeight->Store(Stream);
  FRatio1->Store(Stream);
  FRatio2->Store(Stream);
}

// ===========================================================================
// TItemEllipse

TItemEllipse::TItemEllipse(TBaseObject* Owner) : TItemKonturElement(Owner) {
  FRadius2 = std::make_unique<TExpDouble>(this);
  FRadius1 = std::make_unique<TExpDouble>(this);
  FDrehung = std::make_unique<TExpDouble>(this);
  FPStart = std::make_unique<TPointRef>(this);
  FPEnd = std::make_unique<TPointRef>(this);
  FPCenter = std::make_unique<TPointRef>(this);
  FRadius1->SetValue(100.0);
  FRadius2->SetValue(50.0);
}

TItemEllipse::~TItemEllipse() = default;

void TItemEllipse::SetClock(bool B) {
  // Returning early keeps an unchanged direction from reporting a change.
  if (B == FClock) return;
  FClock = B;
  Changed();
}

Extended TItemEllipse::Resolution() {
  try {
    Extended V = 0;
    return TryStrToFloat(Evaluate("_SystemEllipsePrecision"), V) ? V : 0;
  } catch (const std::exception&) {
    return 0;
  }
}

// The tip is worked out anew at each call from centre, radius, base vector and rotation, so Ref is
// an output that the next call overwrites. The returned pointer stays owned by the item.
TPointRef* TItemEllipse::Tip(Integer I, TPointRef* Ref) {
  if (I != 1 && I != 2) throw Exception("invalid Param");
  const Integer K = GetTurnAxis(Side());
  const Extended R = (I == 1 ? FRadius1 : FRadius2)->Value();
  const TVektor V = TurnVektor(
      -K, RotVektor(FDrehung->Value() * GradPi, MultVektor(R, TurnVektor(K, I == 1 ? FBase1 : FBase2))));
  const TVektor P = AddVektor(FPCenter->Ref(), V);
  InUpdate(*Ref, [&] {
    Ref->SetRef(P);
    // The tip takes over the centre's reference type for each coordinate, so both are expressed
    // against the same edges.
    Ref->ChangeRefAll(FPCenter->PosX()->RefType(), FPCenter->PosY()->RefType(),
                      FPCenter->PosZ()->RefType());
  });
  return Ref;
}

// The direction flag only decides which tip is the start: tip 1 without it, tip 2 with it. GetPEnd
// takes the other one.
TPointRef* TItemEllipse::GetPStart() { return Tip(FClock ? 2 : 1, FPStart.get()); }

TPointRef* TItemEllipse::GetPEnd() { return Tip(FClock ? 1 : 2, FPEnd.get()); }

// Moves the start point along the ray from the centre. With the start 100 from the centre and a
// distance of 10, the factor is 0.9 and the point lies at 90; with the clockwise flag set it is
// 1.1 and 110.
TVektor TItemEllipse::GetKorrPunkt(Extended Distance) {
  const Integer K = GetTurnAxis(Side());
  const TVektor C = TurnVektor(K, FPCenter->Ref());
  const TVektor S = TurnVektor(K, GetPStart()->Ref());
  const Extended D = Abstand(C, S);
  if (D < 0.001L) return TurnVektor(-K, S);
  Extended O = -Distance;
  // A negative radius mirrors the quarter and so changes which side is which. Two negative radii
  // cancel each other, and the clockwise flag reverses the side once more.
  if (FRadius1->Value() < 0) O = -O;
  if (FRadius2->Value() < 0) O = -O;
  if (FClock) O = -O;
  return TurnVektor(-K, MovePointOnLine(C, S, (D + O) / D));
}

void TItemEllipse::AcceptItemVisitor(IItemVisitorBase& Visitor) {
  if (auto* V = dynamic_cast<IItemEllipseVisitor*>(&Visitor))
    V->VisitEllipse(this);
  else
    TItemKonturElement::AcceptItemVisitor(Visitor);
}

Extended TItemEllipse::TurnAngle(TVektor& C) {
  Extended Phi = FDrehung->Value() * GradPi;
  const TVektor Centre = FPCenter->Ref();
  if (Side() == 0 || Side() == 5) Phi += GetTransformationAngle(Centre);
  DoTransformation(Centre, C);
  return Phi;
}

// Works in a plain frame with the longer half axis along x, from (A, 0) to (0, B), and maps each
// result back at the end. The order of the pieces therefore depends on the lengths of the axes,
// not on FClock. Depth is set before the first piece is handed out.
void TItemEllipse::Decompose(const TEllipsePiece& Piece, Extended& Depth) {
  const Integer F = Side();
  const Integer K = GetTurnAxis(F);
  TVektor C, PC;
  const Extended Phi = TurnAngle(C);
  ProjToSide(F, C, PC);
  Depth = Abstand3(C, PC);
  const Extended S1 = FRadius1->Value() < 0 ? -1 : 1;
  const Extended S2 = FRadius2->Value() < 0 ? -1 : 1;
  Extended A = std::fabs(FRadius1->Value()), B = std::fabs(FRadius2->Value());
  const bool Swapped = B > A;
  if (Swapped) std::swap(A, B);
  const TVektor E1 = TurnVektor(-K, RotVektor(Phi, TurnVektor(K, FBase1)));
  const TVektor E2 = TurnVektor(-K, RotVektor(Phi, TurnVektor(K, FBase2)));
  Extended Eps = Resolution();
  // Without a usable precision the tolerance becomes practically endless, so the quarter is not
  // split and normally comes out as two tangent arcs.
  if (Eps <= 0) Eps = 1.1E4932L;
  // Undoes the exchange of the axes, then puts back signs, rotation and centre. With radii 50 and
  // 100 the frame point (100, 0) becomes (0, 100) and lands 100 along the second base vector, the
  // true tip of the longer axis.
  auto Map = [&](TVektor Q) {
    if (Swapped) std::swap(Q.x, Q.y);
    return AddVektor(C, AddVektor(MultVektor(S1 * Q.x, E1), MultVektor(S2 * Q.y, E2)));
  };
  // The signed sweep from S to E about M in the face plane.
  auto Sweep = [K](const TVektor& S, const TVektor& E, const TVektor& M) {
    return GetDeltaArc(TurnVektor(K, S), TurnVektor(K, E), TurnVektor(K, M));
  };
  // A quarter with a vanishing shorter axis yields no pieces; this also keeps B out of the
  // divisions below.
  if (B < 0.001L) return;
  // Nearly equal half axes make a circle, which one quarter arc describes without any splitting.
  if (A - B < 0.001L) {
    const TVektor S = Map(Vektor(A, 0)), E = Map(Vektor(0, B));
    // The quarter ends at the map of (0, b), whichever way the frame turns.
    const Extended W = Sweep(S, E, C) < 0 ? -Pi / 2 : Pi / 2;
    Piece(true, {C, S, E, A, W});
    return;
  }
  // The pieces are gathered before any is handed on: a precision far finer
  // than the ellipse is large would split it without end, and is refused
  // once the pieces pass the limit.
  std::vector<std::pair<bool, TItemArcPiece>> Pieces;
  auto Keep = [&](bool Arc, const TItemArcPiece& P) {
    if (Pieces.size() >= MaxEllipsePieces)
      throw ERangeError(GetInfo() + ": the precision " + FloatToStr(Eps) +
                        " splits the ellipse into more than " + IntToStr(MaxEllipsePieces) +
                        " pieces");
    Pieces.emplace_back(Arc, P);
  };
  // Covers the stretch from Q0 to Q1, with tangent directions T0 and T1, by two touching arcs, or
  // halves it and tries again. The lambda calls itself, so it needs a named std::function.
  std::function<void(TVektor, Extended, TVektor, Extended)> Split =
      [&](TVektor Q0, Extended T0, TVektor Q1, Extended T1) {
        TVektor J, M1, M2;
        Extended R1 = 0, R2 = 0, Al1 = 0, Al2 = 0;
        if (!Make2TangentArcs(Q0, Q1, T0, T1, J, M1, M2, R1, R2, Al1, Al2)) {
          Keep(false, {C, Map(Q0), Map(Q1), 0, 0});
          return;
        }
        const Extended Dist = Abstand(Q0, Q1);
        // Stretches shorter than 0.05 are no longer tested against the tolerance. This ends the
        // recursion even when the precision cannot be met.
        if (Dist >= 0.05L) {
          const Extended X1 = std::min(Q0.x, Q1.x), X2 = std::max(Q0.x, Q1.x);
          // The junction lies on both arcs and within the piece's range;
          // kept inside it against rounding.
          const Extended PX = std::clamp(J.x, X1, X2), PY = std::clamp(J.y, 0.0L, B);
          const Extended D1 = MaxAbstandToEllipse(A, B, M1.x, M1.y, PX, PY, X1, X2, R1);
          const Extended D2 = MaxAbstandToEllipse(A, B, M2.x, M2.y, PX, PY, X1, X2, R2);
          // Written as a negation so that a deviation that is not a number also leads to a split.
          if (!(D1 <= Eps && D2 <= Eps)) {
            // The cut is made at the middle of the ellipse parameter, not of the chord. For A =
            // 100 and B = 50 the first cut has parameter 45 degrees, the point (70.71, 35.36) and
            // the tangent direction 153.4 degrees.
            const Extended Th0 = Polar(Q0.x / A, Q0.y / B);
            const Extended Th1 = Polar(Q1.x / A, Q1.y / B);
            const Extended Thm = (Th0 + Th1) / 2;
            const TVektor Qm = Vektor(A * std::cos(Thm), B * std::sin(Thm));
            const Extended Tm = VektorWinkel(Vektor(-Qm.y / (B * B), Qm.x / (A * A)));
            // The half next to Q0 goes first, which keeps the pieces in path order. Both halves
            // share Qm and its tangent, so the path has no kink there.
            Split(Q0, T0, Qm, Tm);
            Split(Qm, Tm, Q1, T1);
            return;
          }
        }
        // Two arcs are worth keeping from a length of 0.01 on; anything shorter becomes a straight
        // line.
        if (Dist >= 0.01L) {
          const TVektor MQ0 = Map(Q0), MJ = Map(J), MQ1 = Map(Q1);
          const TVektor MM1 = Map(M1), MM2 = Map(M2);
          // The sweep is measured on the mapped points, because exchanged axes or a single
          // negative radius reverse the turning direction of the frame.
          Keep(true, {MM1, MQ0, MJ, R1, Sweep(MQ0, MJ, MM1)});
          Keep(true, {MM2, MJ, MQ1, R2, Sweep(MJ, MQ1, MM2)});
          return;
        }
        Keep(false, {C, Map(Q0), Map(Q1), 0, 0});
      };
  // The path leaves the tip of the longer axis at a right angle to it and reaches the other tip
  // running against x, hence the directions Pi / 2 and Pi.
  Split(Vektor(A, 0), Pi / 2, Vektor(0, B), Pi);
  for (const auto& [Arc, P] : Pieces) Piece(Arc, P);
}

void TItemEllipse::Draw(const TDrawTarget& Target) {
  if (std::fabs(FRadius1->Value()) < 0.001L || std::fabs(FRadius2->Value()) < 0.001L) return;
  if (Target.Kontur() || Target.Dxf()) return;
  const Integer F = Side();
  if (TxBase* Nc = Target.Nc()) {
    // The callback reads this variable by reference while Decompose runs, relying on Decompose to
    // fill it before the first piece.
    Extended Depth = 0;
    Decompose(
        [&](bool Arc, const TItemArcPiece& P) {
          TxParRec Rec;
          TVektor P0, P1;
          if (Arc) {
            if (std::fabs(P.Radius) < 0.001L) return;
            Rec = NewNcRecord(pkArc, F);
            ProjToSide(F, P.Centre, P0);
            ProjToSide(F, P.Start, P1);
            Rec.Depth = static_cast<Double>(Depth);
            Rec.Depth0 = static_cast<Double>(Depth);
            Rec.Turns = 0;
            Rec.Radius = static_cast<Double>(P.Radius);
            Rec.Angle = static_cast<Double>(P.Sweep);
          } else {
            Rec = NewNcRecord(pkLine, F);
            ProjToSide(F, P.Start, P0);
            ProjToSide(F, P.End, P1);
            // A line has a depth of its own at each end, while an arc takes the depth of the
            // centre for its whole length.
            Rec.Depth = static_cast<Double>(Abstand3(P.End, P1));
            Rec.Depth0 = static_cast<Double>(Abstand3(P.Start, P0));
          }
          Rec.P0 = P0;
          Rec.P1 = P1;
          Rec.ToolType = 0;
          Rec.Feed = FFeed->Value();
          Nc->AddRecord(Rec);
        },
        Depth);
    return;
  }
  if (!IsDispTarget(Target)) return;
  if (!IsFaceShown(F)) return;
  const Integer K = GetTurnAxis(F);
  TVektor C;
  const Extended Phi = TurnAngle(C);
  // The display gets the quarter as one element built from its two half-axis vectors, without
  // Decompose, so the precision setting does not affect the picture. The signed radii point the
  // vectors to the right side.
  const TVektor U1 =
      TurnVektor(-K, RotVektor(Phi, MultVektor(FRadius1->Value(), TurnVektor(K, FBase1))));
  const TVektor U2 =
      TurnVektor(-K, RotVektor(Phi, MultVektor(FRadius2->Value(), TurnVektor(K, FBase2))));
  const TVektor T1 = AddVektor(C, U1), T2 = AddVektor(C, U2);
  TVektor P1, P2, PC;
  ProjToSide(F, T1, P1);
  ProjToSide(F, T2, P2);
  ProjToSide(F, C, PC);
  AddDispItem(Target,
              std::make_unique<TDispEllArc>(F, ColorRec.FraesLinie, 0, T2, T1, C, P2, P1, PC, U2,
                                            U1),
              1);
}

void TItemEllipse::Swap() {
  InUpdate(*this, [&] {
    TItemKonturElement::Swap();
    // The curve itself stays the same; toggling the flag makes GetPStart and GetPEnd exchange
    // their tips.
    SetClock(!FClock);
  });
}

void TItemEllipse::TurnAround(Integer Code) {
  InUpdate(*this, [&] {
    TItemKonturElement::TurnAround(Code);
    TurnPoint(Code, FPCenter.get());
    // With other codes it is enough to turn the base vectors; radii, rotation and direction hold
    // relative to them.
    if (Code != 11 && Code != 12 && Code != 13) {
      FBase1 = TurnVektor(Code, FBase1);
      FBase2 = TurnVektor(Code, FBase2);
      return;
    }
    const Integer F = Side();
    const bool Side13 = F == 1 || F == 3, Side24 = F == 2 || F == 4;
    if (Code == 11) {
      if (Side13) {
        FBase1 = TurnVektor(21, FBase1);
        FBase2 = TurnVektor(21, FBase2);
      } else if (Side24) {
        FBase2 = TurnVektor(22, FBase2);
      }
    } else if (Code == 12) {
      if (Side13) FBase1 = TurnVektor(21, FBase1);
    } else {
      const Integer T = Side13 ? 21 : 22;
      FBase1 = TurnVektor(T, FBase1);
      FBase2 = TurnVektor(T, FBase2);
    }
    // Exchanging the half axes expresses a mirrored pair as a rotated one. On face 0 with default
    // base vectors and code 12, a first axis of 100 at 30 degrees is mirrored to 150 degrees; the
    // new rotation is 90 - 30 = 60, and the second axis, now 100 long, points to 60 + 90 = 150.
    FRadius1->SwapWith(FRadius2.get());
    const Extended A = Code == 11 ? 270 : 90;
    // The difference may be negative and is brought back into one turn: with code 12 a rotation of
    // 300 gives -210, which becomes 150.
    FDrehung->SetValue(static_cast<Double>(Range360Grad(A - FDrehung->Value())));
    // The old first tip is now the second, so the flag must change too for the start to remain the
    // image of the old start.
    SetClock(!FClock);
  });
}

void TItemEllipse::LoadFromIniPrim(TCustomIniFile& Ini, const std::string& Section) {
  InUpdate(*this, [&] {
    TItemKonturElement::LoadFromIniPrim(Ini, Section);
    FPCenter->ReadIni(Ini, Section, "Ref");
    FRadius1->ReadIni(Ini, Section, "Radius1");
    FRadius2->ReadIni(Ini, Section, "Radius2");
    // Two keys feed the same rotation, with Deg read last; SaveToIniPrim writes only Deg.
    FDrehung->ReadIni(Ini, Section, "Grad");
    FDrehung->ReadIni(Ini, Section, "Deg");
    SetClock(Ini.ReadBool(Section, "Clockwise", false));
  });
}

void TItemEllipse::SaveToIniPrim(TCustomIniFile& Ini, const std::string& Section) {
  TItemKonturElement::SaveToIniPrim(Ini, Section);
  FPCenter->WriteIni(Ini, Section, "Ref");
  FRadius1->WriteIni(Ini, Section, "Radius1");
  FRadius2->WriteIni(Ini, Section, "Radius2");
  FDrehung->WriteIni(Ini, Section, "Deg");
  Ini.WriteBool(Section, "Clockwise", FClock);
}

void TItemEllipse::InternalLoad(TStream& Stream) {
  TItemKonturElement::InternalLoad(Stream);
  FPCenter->Load(Stream);
  FRadius1->Load(Stream);
  FRadius2->Load(Stream);
  FDrehung->Load(Stream);
  // The base vectors follow the four parameters as raw vectors, and the direction comes last as
  // one byte. InternalStore writes 0 or 1, while any value other than 0 is read as true.
  FBase1 = ReadVektor(Stream);
  FBase2 = ReadVektor(Stream);
  Byte B = 0;
  Stream.ReadBuffer(&B, 1);
  FClock = B != 0;
}

void TItemEllipse::InternalStore(TStream& Stream) {
  TItemKonturElement::InternalStore(Stream);
  FPCenter->Store(Stream);
  FRadius1->Store(Stream);
  FRadius2->Store(Stream);
  FDrehung->Store(Stream);
  WriteVektor(Stream, FBase1);
  WriteVektor(Stream, FBase2);
  const Byte B = FClock ? 1 : 0;
  Stream.WriteBuffer(&B, 1);
}

// ===========================================================================

void RegisterTypeCnt2Classes(TItemRegistry& Registry) {
  // ItemClassOf is also what each item returns from ItemClass, so the registry and the items
  // describe a class through the same source.
  Registry.RegisterItemClass(0, ItemClassOf<TItemPolyline>());
  Registry.RegisterItemClass(0, ItemClassOf<TItemCornice>());
  Registry.RegisterItemClass(0, ItemClassOf<TItemEllipse>());
}

}  // namespace kl
