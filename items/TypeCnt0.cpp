/*
 * Implements the contour elements of an item document, from their shared base with two reference
 * points and a feed to the point, the line and the group that holds a whole contour. An element
 * turns its references into geometry through GetKonturElement, and the point and line Draw methods
 * send it to the contour, DXF, NC or display target at hand. Reading has three forms: fixed byte
 * blocks for records below version 16, streamed fields from 16 on, and InternalLoad, which
 * branches on VersionLoad. Base and derived class read in turn from one stream, so the order of
 * their calls is part of the format.
 */
#include "items/TypeCnt0.h"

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

// A length byte and at most 12 characters.
std::string BlockText12(const Byte* Block, std::size_t Offset) {
  // The length byte comes from the document, so it is capped to the field: a stored 200 yields 12
  // characters and the copy stays within the 13 bytes of the text.
  const std::size_t N = std::min<std::size_t>(Block[Offset], 12);
  return std::string(reinterpret_cast<const char*>(Block + Offset + 1), N);
}

void WriteText12(TStream& Stream, const std::string& Text) {
  // The field is 13 bytes whatever the text length. The zero fill keeps the unused tail defined,
  // and a text of 15 characters is stored as its first 12.
  Byte B[13] = {};
  const std::size_t N = std::min<std::size_t>(Text.size(), 12);
  B[0] = static_cast<Byte>(N);
  std::memcpy(B + 1, Text.data(), N);
  Stream.WriteBuffer(B, sizeof B);
}

std::string ReadText12(TStream& Stream) {
  Byte B[13];
  // All 13 bytes are consumed even for a short text, so the next field starts at the right place.
  Stream.ReadBuffer(B, sizeof B);
  return BlockText12(B, 0);
}

}  // namespace

// Three axes of 12 bytes each, an integer reference type followed by a double. From offset 4, X is
// read at 4 and 8, Y at 16 and 20, Z at 28 and 32, and the next field begins at 40.
TPointRefOld BlockPointRefOld(const Byte* Block, std::size_t Offset) {
  TPointRefOld R;
  for (TPosRefOld* P : {&R.X, &R.Y, &R.Z}) {
    P->RefType = BlockInteger(Block, Offset);
    P->Offset = BlockDouble(Block, Offset + 4);
    Offset += 12;
  }
  return R;
}

Double BlockDouble(const Byte* Block, std::size_t Offset) {
  Double V;
  // Copied bytewise because block offsets need not be aligned for a double; the Y offset of a
  // point at 4 lies at 20, for instance.
  std::memcpy(&V, Block + Offset, sizeof V);
  CheckStoredReal(V, static_cast<Int64>(Offset), "of an old record");
  return V;
}

Integer BlockInteger(const Byte* Block, std::size_t Offset) {
  Integer V;
  std::memcpy(&V, Block + Offset, sizeof V);
  return V;
}

// Turns a null stream into EReadError, so callers can use the reference without a test of their
// own.
TStream& LegacyStream(TStreamer& Streamer) {
  if (!Streamer.Stream()) throw EReadError("no document image is open");
  return *Streamer.Stream();
}

// ===========================================================================
// TItemKonturElement

TItemKonturElement::TItemKonturElement(TBaseObject* Owner) : TItemBase(Owner) {
  FP0 = std::make_unique<TPointRef>(this);
  FP1 = std::make_unique<TPointRef>(this);
  FFeed = std::make_unique<TExpFeed>(this);
}

TItemKonturElement::~TItemKonturElement() {
  // Released in reverse order of creation, while the base part of the item they were created with
  // still exists.
  FFeed.reset();
  FP1.reset();
  FP0.reset();
}

// The base has no geometry. Callers must be ready for null, as DrawKontur and GetKorrPunkt are.
std::unique_ptr<TElement> TItemKonturElement::GetKonturElement() { return nullptr; }

void TItemKonturElement::ChangeEnd(const TVektor& P) {
  TVektor Q;
  DoInversTransformation(P, Q);
  FP1->SetRelPos(Q);
}

void TItemKonturElement::ChangeStart(const TVektor& P) {
  TVektor Q;
  DoInversTransformation(P, Q);
  FP0->SetRelPos(Q);
}

void TItemKonturElement::DrawKontur(TKontur& Kontur) {
  TItemBase* Parent = GetParentItem();
  // Only elements on face 0 whose parent item has UseZLaser set contribute to the contour; the
  // others are skipped silently.
  if (Side() != 0 || !Parent || !Parent->UseZLaser()->Value()) return;
  // InsertAtEnd takes a raw pointer, so release hands the element over to the contour.
  if (std::unique_ptr<TElement> E = GetKonturElement()) Kontur.InsertAtEnd(E.release());
}

// The start point of the parallel at Distance. Without an element, or when no parallel can be
// formed, it stays the element's own start point.
TVektor TItemKonturElement::GetKorrPunkt(Extended Distance) {
  TVektor P;
  GetRefPoint(FP0.get(), P);
  if (std::unique_ptr<TElement> E = GetKonturElement())
    if (E->Parallele(Distance)) P = E->P0();
  return P;
}

bool TItemKonturElement::MakeParallel(Extended /*Distance*/) { return false; }

void TItemKonturElement::LoadFromIniPrim(TCustomIniFile& Ini, const std::string& Section) {
  InUpdate(*this, [&] {
    TItemBase::LoadFromIniPrim(Ini, Section);
    FP0->ReadIni(Ini, Section, "P0");
    FP1->ReadIni(Ini, Section, "P1");
    FFeed->ReadIni(Ini, Section, "Feed");
  });
}

void TItemKonturElement::SaveToIniPrim(TCustomIniFile& Ini, const std::string& Section) {
  TItemBase::SaveToIniPrim(Ini, Section);
  FP0->WriteIni(Ini, Section, "P0");
  FP1->WriteIni(Ini, Section, "P1");
  FFeed->WriteIni(Ini, Section, "Feed");
}

void TItemKonturElement::AcceptItemVisitor(IItemVisitorBase& Visitor) {
  if (auto* V = dynamic_cast<IItemKonturElementVisitor*>(&Visitor))
    V->VisitKonturElement(this);
  else
    TItemBase::AcceptItemVisitor(Visitor);
}

void TItemKonturElement::ReadData(TStreamer& Streamer, Integer RecordVersion) {
  // Version 0 records carry no base part. Below 16 the side and feed sit in the fixed block that
  // the derived class reads afterwards through ApplyOldBlock.
  if (RecordVersion > 0) TItemBase::ReadData(Streamer, RecordVersion);
  if (RecordVersion >= 16) {
    SetSide(Streamer.ReadInteger());
    FFeed->ReadValue(LegacyStream(Streamer));
  }
}

// The side is at offset 0 of the block, so 0 can never be the place of a point and serves as "not
// in this record"; that point is then left as it is.
void TItemKonturElement::ApplyOldBlock(const Byte* Block, std::size_t P0At, std::size_t P1At,
                                       std::size_t FeedAt) {
  SetSide(BlockInteger(Block, 0));
  if (P0At) FP0->SetOld(BlockPointRefOld(Block, P0At));
  if (P1At) FP1->SetOld(BlockPointRefOld(Block, P1At));
  FFeed->SetOldValue(BlockInteger(Block, FeedAt));
}

void TItemKonturElement::Swap() {
  InUpdate(*this, [&] {
    TItemBase::Swap();
    // Exchanges the references axis by axis, so each coordinate moves together with its
    // counterpart of the other point.
    for (Integer A = 1; A <= 3; ++A) FP0->Pos(A)->SwapWith(FP1->Pos(A));
    Changed();
  });
}

void TItemKonturElement::TurnAround(Integer Code) {
  if (!IsTurnCode(Code)) return;
  InUpdate(*this, [&] {
    TItemBase::TurnAround(Code);
    TurnPoint(Code, FP0.get());
    TurnPoint(Code, FP1.get());
  });
}

void TItemKonturElement::InternalLoad(TStream& Stream) {
  TItemBase::InternalLoad(Stream);
  // Up to version 32 only the side and feed are stored here, the feed in its value form. The
  // points follow them, and the derived class reads those once this returns.
  if (VersionLoad() <= 32) {
    SetSide(Stream.ReadInteger());
    FFeed->ReadValue(Stream);
    return;
  }
  FP0->Load(Stream);
  FP1->Load(Stream);
  FFeed->Load(Stream);
}

void TItemKonturElement::InternalStore(TStream& Stream) {
  // The order must match the branch of InternalLoad for versions above 32: base, P0, P1, feed.
  TItemBase::InternalStore(Stream);
  FP0->Store(Stream);
  FP1->Store(Stream);
  FFeed->Store(Stream);
}

// ===========================================================================
// TItemPoint

TItemPoint::TItemPoint(TBaseObject* Owner) : TItemKonturElement(Owner) {}

TItemPoint::~TItemPoint() = default;

Integer TItemPoint::ClassItemId() {
  throw Exception("TItemPoint has no type id: a point element cannot be stored");
}

void TItemPoint::SetAnfahren(Integer A) {
  // An unchanged value returns early and so does not report a change.
  if (A == FAnfahren) return;
  FAnfahren = A;
  Changed();
}

std::unique_ptr<TElement> TItemPoint::GetKonturElement() {
  TVektor P;
  GetRefPoint(FP0.get(), P);
  // The element is built from the untransformed point; the face is set separately because Init
  // does not receive it.
  auto E = TPunkt::Init(P, clNone, 0);
  E->Side = Side();
  return E;
}

void TItemPoint::AcceptItemVisitor(IItemVisitorBase& Visitor) {
  if (auto* V = dynamic_cast<IItemPointVisitor*>(&Visitor))
    V->VisitPoint(this);
  else
    TItemKonturElement::AcceptItemVisitor(Visitor);
}

// The reference point is transformed first and then projected onto the face. The distance between
// the two is the depth: a point 10 away from its projection gives depth 10.
void TItemPoint::Draw(const TDrawTarget& Target) {
  const Integer S = Side();
  TVektor P, TP, SP;
  GetRefPoint(FP0.get(), P);
  DoTransformation(P, TP);
  ProjToSide(S, TP, SP);
  const Extended Depth = Abstand3(SP, TP);
  if (TKontur* K = Target.Kontur()) {
    DrawKontur(*K);
  } else if (TDxfFile* D = Target.Dxf()) {
    auto C = std::make_unique<TDxfCircle>();
    C->Extrusion = GetSideVektor(S);
    C->Color = 1;
    C->Point = D->ToFaceCoordinates(S, SP);
    // DXF thickness runs along the extrusion vector, so the negative sign makes it run the
    // opposite way: depth 10 becomes -10.
    C->Thickness = -Depth;
    C->Radius = 0;
    C->Layer = IntToStr(FFeed->OldValue());
    D->AddItem(std::move(C));
  } else if (TxBase* Nc = Target.Nc()) {
    TxParRec R = NewNcRecord(pkStartPoint, S);
    R.P0 = Nc->ConvertPoint(S, SP);
    R.Depth = static_cast<Double>(Depth);
    R.ToolType = 0;
    R.Feed = FFeed->Value();
    // The approach setting travels to the NC side in the Option field of the start record.
    R.Option = FAnfahren;
    Nc->AddRecord(R);
  } else if (IsDispTarget(Target)) {
    // The transparent view also shows the point on faces that are otherwise hidden. The priority
    // mark below is outside this test and depends on face 0 alone.
    if (IsFaceShown(S) || SystemRec.Transparent)
      AddDispItem(Target,
                  std::make_unique<TDispCylinder>(S, -1, ColorRec.FraesLinie, 0,
                                                  (S == 0 || S == 5) ? 180 : 0, 5, Depth, SP),
                  0);
    if (S == 0) AddPriorityDisp(Target, 0, SP.x, SP.y);
  }
}

void TItemPoint::ReadData(TStreamer& Streamer, Integer RecordVersion) {
  InUpdate(*this, [&] {
    TItemKonturElement::ReadData(Streamer, RecordVersion);
    if (RecordVersion >= 16) {
      FP0->Load(LegacyStream(Streamer));
      FAnfahren = Streamer.ReadInteger();
    } else {
      Byte B[48];
      Streamer.ReadBuffer(B, sizeof B);
      // Block layout: side at 0, P0 at 4 to 39, feed at 40, FAnfahren at 44. The 0 says that there
      // is no second point, so FP1 keeps its value.
      ApplyOldBlock(B, 4, 0, 40);
      FAnfahren = BlockInteger(B, 44);
    }
  });
}

void TItemPoint::InternalLoad(TStream& Stream) {
  TItemKonturElement::InternalLoad(Stream);
  // Newer versions have already read P0 in the base class; reading it again would shift everything
  // after it.
  if (VersionLoad() <= 32) FP0->Load(Stream);
  FAnfahren = Stream.ReadInteger();
}

void TItemPoint::InternalStore(TStream& Stream) {
  TItemKonturElement::InternalStore(Stream);
  Stream.WriteInteger(FAnfahren);
}

// ===========================================================================
// TItemKonturLine

std::unique_ptr<TElement> TItemKonturLine::GetKonturElement() {
  TVektor A, B;
  GetRefPoint(FP0.get(), A);
  GetRefPoint(FP1.get(), B);
  auto E = TGerade::Init(A, B, clNone, 0);
  E->Side = Side();
  return E;
}

bool TItemKonturLine::MakeParallel(Extended Distance) {
  std::unique_ptr<TElement> E = GetKonturElement();
  // When no parallel can be formed, false is returned before either end has been touched.
  if (!E || !E->Parallele(Distance)) return false;
  const TVektor A = E->P0(), B = E->P1();
  InUpdate(*this, [&] {
    ChangeStart(A);
    ChangeEnd(B);
  });
  return true;
}

void TItemKonturLine::AcceptItemVisitor(IItemVisitorBase& Visitor) {
  if (auto* V = dynamic_cast<IItemKonturLineVisitor*>(&Visitor))
    V->VisitKonturLine(this);
  else
    TItemKonturElement::AcceptItemVisitor(Visitor);
}

void TItemKonturLine::Draw(const TDrawTarget& Target) {
  const Integer S = Side();
  TVektor A, B;
  GetRefPoint(FP0.get(), A);
  GetRefPoint(FP1.get(), B);
  // The tolerance applies to each axis, not to the length. Ends 0.0009 apart on all three axes
  // draw nothing on any target, while 0.002 on X alone is enough to draw.
  if (std::fabs(A.x - B.x) < 0.001L && std::fabs(A.y - B.y) < 0.001L &&
      std::fabs(A.z - B.z) < 0.001L)
    return;
  TVektor PA, PB;
  ProjToSide(S, A, PA);
  ProjToSide(S, B, PB);
  // The depth is taken at each end, so a line may slope into the panel. Both are measured before
  // any transformation below changes the points.
  const Extended Depth0 = SideGetDepth(S, PA, A);
  const Extended Depth1 = SideGetDepth(S, PB, B);
  if (TKontur* K = Target.Kontur()) {
    DrawKontur(*K);
  } else if (TDxfFile* D = Target.Dxf()) {
    auto L = std::make_unique<TDxfLine>();
    L->Point = D->ToFaceCoordinates(S, PA);
    L->Point2 = D->ToFaceCoordinates(S, PB);
    L->Extrusion = GetSideVektor(S);
    L->Color = 1;
    // A DXF line has a single thickness, so the depth at the end point stands for the whole line:
    // 5 at the start and 8 at the end give -8.
    L->Thickness = -Depth1;
    L->Layer = IntToStr(FFeed->OldValue());
    D->AddItem(std::move(L));
  } else if (TxBase* Nc = Target.Nc()) {
    // Faces 1 to 5 stay unturned: the path's start record carries the
    // rotation for them.
    TxParRec R = NewNcRecord(pkLine, S);
    if (S == 0) {
      DoTransformation(PA, PA);
      DoTransformation(PB, PB);
    }
    R.P0 = Nc->ConvertPoint(S, PA);
    R.P1 = Nc->ConvertPoint(S, PB);
    R.Depth = static_cast<Double>(Depth1);
    R.Depth0 = static_cast<Double>(Depth0);
    R.ToolType = 0;
    R.Feed = FFeed->Value();
    Nc->AddRecord(R);
  } else if (IsDispTarget(Target)) {
    DoTransformation(A, A);
    DoTransformation(B, B);
    DoTransformation(PA, PA);
    DoTransformation(PB, PB);
    // Unlike the point, a line on a hidden face is left out even in the transparent view.
    if (!IsFaceShown(S)) return;
    AddDispItem(Target,
                std::make_unique<TDispLine>(S, ColorRec.FraesLinie, FaceLineAttr(S), B, A, PB, PA),
                0);
    // Only lines on face 0 get pick marks, 1 for the start and 2 for the end; the line itself is
    // added under 0.
    if (S == 0) {
      AddDispItem(Target, std::make_unique<TDispPick>(PA, S, 1), 1);
      AddDispItem(Target, std::make_unique<TDispPick>(PB, S, 2), 2);
    }
  }
}

void TItemKonturLine::InternalLoad(TStream& Stream) {
  TItemKonturElement::InternalLoad(Stream);
  if (VersionLoad() <= 32) {
    FP0->Load(Stream);
    FP1->Load(Stream);
  }
}

void TItemKonturLine::InternalStore(TStream& Stream) { TItemKonturElement::InternalStore(Stream); }

// ===========================================================================
// TItemLine

void TItemLine::AcceptItemVisitor(IItemVisitorBase& Visitor) {
  // The most specific interface is tried first, then the line, the element and the item base in
  // turn. A visitor that knows only contour elements is thus still reached by a TItemLine.
  if (auto* V = dynamic_cast<IItemLineVisitor*>(&Visitor))
    V->VisitLine(this);
  else
    TItemKonturLine::AcceptItemVisitor(Visitor);
}

void TItemLine::ReadData(TStreamer& Streamer, Integer RecordVersion) {
  InUpdate(*this, [&] {
    if (RecordVersion > 0) TItemKonturElement::ReadData(Streamer, RecordVersion);
    if (RecordVersion >= 16) {
      TStream& S = LegacyStream(Streamer);
      FP0->Load(S);
      FP1->Load(S);
    } else {
      Byte B[92];
      Streamer.ReadBuffer(B, sizeof B);
      // Side at 0, P0 at 4 to 39, P1 at 40 to 75 and feed at 84; bytes 76 to 83 and 88 to 91 are
      // read but not used.
      ApplyOldBlock(B, 4, 40, 84);
    }
  });
}

// ===========================================================================
// TItemKonturArc

void TItemKonturArc::AcceptItemVisitor(IItemVisitorBase& Visitor) {
  if (auto* V = dynamic_cast<IItemKonturArcVisitor*>(&Visitor))
    V->VisitKonturArc(this);
  else
    TItemKonturElement::AcceptItemVisitor(Visitor);
}

// ===========================================================================
// TItemKonturGruppe

TItemKonturGruppe::TItemKonturGruppe(TBaseObject* Owner)
    : TItemBase(Owner), FKontur(std::make_unique<TKontur>()) {
  FKonturRef = std::make_unique<TPointRef>(this);
}

TItemKonturGruppe::~TItemKonturGruppe() {
  FKonturRef.reset();
  FKontur.reset();
}

void TItemKonturGruppe::SetKontur(std::unique_ptr<TKontur> K) {
  // Takes ownership of K. Null is allowed and is stored as "no contour".
  FKontur = std::move(K);
  Changed();
}

void TItemKonturGruppe::LoadFromFile(const std::string& FileName) {
  InUpdate(*this, [&] {
    // Dropped before reading, so a failed load leaves the item with no contour instead of the
    // previous one.
    FKontur.reset();
    TDxfFile File;
    try {
      if (File.LoadFromFile(FileName)) {
        auto K = std::make_unique<TKontur>();
        // File goes away at the end of this block, so its contour is assigned to one that the item
        // owns.
        K->Assign(&File.GetKontur());
        FKontur = std::move(K);
      }
    } catch (const EDxfFileError&) {
      // A picture that cannot be read leaves the item without a contour.
    }
    Changed();
  });
}

void TItemKonturGruppe::AcceptItemVisitor(IItemVisitorBase& Visitor) {
  if (auto* V = dynamic_cast<IItemKonturGruppeVisitor*>(&Visitor))
    V->VisitKonturGruppe(this);
  else
    TItemBase::AcceptItemVisitor(Visitor);
}

void TItemKonturGruppe::Draw(const TDrawTarget& Target) {
  if (!IsDispTarget(Target)) return;
  // The contour is fetched through the callback when the display item asks for it. The callback
  // holds this item by pointer, so the item must outlive the display item.
  AddDispItem(Target, std::make_unique<TDispKontur>(Side(), [this] { return DoGetKontur(); }), 0);
}

// Shared by ReadData from version 16 on and by InternalLoad; InternalStore must write the same
// order, with TextB ahead of TextA.
void TItemKonturGruppe::LoadFields(TStream& Stream) {
  Value2 = Stream.ReadInteger();
  Value1 = Stream.ReadInteger();
  FKonturRef->Load(Stream);
  Stream.ReadBuffer(Block, sizeof Block);
  Value3 = Stream.ReadInteger();
  TextB = ReadText12(Stream);
  TextA = ReadText12(Stream);
  Value4 = Stream.ReadInteger();
}

void TItemKonturGruppe::LoadKontur(TStream& Stream) {
  FKontur.reset();
  // A leading integer tells whether a contour follows; zero or a negative value leaves the item
  // without one.
  if (Stream.ReadInteger() > 0) {
    auto K = std::make_unique<TKontur>();
    K->Load(Stream);
    FKontur = std::move(K);
  }
}

void TItemKonturGruppe::ReadData(TStreamer& Streamer, Integer RecordVersion) {
  InUpdate(*this, [&] {
    // Here the base part starts with version 2, not 1 as for the contour elements.
    if (RecordVersion > 1) TItemBase::ReadData(Streamer, RecordVersion);
    if (RecordVersion >= 16) {
      LoadFields(LegacyStream(Streamer));
    } else if (RecordVersion > 0) {
      Byte B[112];
      Streamer.ReadBuffer(B, sizeof B);
      Value2 = BlockInteger(B, 0);
      SetSide(BlockInteger(B, 4));
      Value1 = BlockInteger(B, 8);
      FKonturRef->SetOld(BlockPointRefOld(B, 12));
      std::memcpy(Block, B + 48, sizeof Block);
      Value3 = BlockInteger(B, 64);
      TextB = BlockText12(B, 68);
      // The texts take 13 bytes each, at 68 and 81, which puts Value4 at the unaligned offset 94.
      // The bytes from 98 on are not used.
      TextA = BlockText12(B, 81);
      Value4 = BlockInteger(B, 94);
    }
    // The contour follows in every version, even in version 0, where it is all that is read here.
    LoadKontur(LegacyStream(Streamer));
  });
}

void TItemKonturGruppe::InternalLoad(TStream& Stream) {
  FKontur.reset();
  TItemBase::InternalLoad(Stream);
  LoadFields(Stream);
  LoadKontur(Stream);
}

void TItemKonturGruppe::InternalStore(TStream& Stream) {
  TItemBase::InternalStore(Stream);
  Stream.WriteInteger(Value2);
  Stream.WriteInteger(Value1);
  FKonturRef->Store(Stream);
  Stream.WriteBuffer(Block, sizeof Block);
  Stream.WriteInteger(Value3);
  WriteText12(Stream, TextB);
  WriteText12(Stream, TextA);
  Stream.WriteInteger(Value4);
  // Writes the flag that LoadKontur tests, so a missing contour reads back as null.
  Stream.WriteInteger(FKontur ? 1 : 0);
  if (FKontur) FKontur->Store(Stream);
}

void RegisterTypeCnt0Classes(TItemRegistry& Registry) {
  Registry.RegisterItemClass(0, ItemClassOf<TItemLine>());
  // Registered under its id so that a document holding one reads back;
  // without a caption it stays out of the creation menus.
  Registry.RegisterItemClass(0, ItemClassOf<TItemKonturGruppe>());
}

}  // namespace kl
