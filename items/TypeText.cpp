/*
 * Turns a text item into engraving contours: each character's font strokes become polylines under
 * one contour item, which serves as the item's cached path. GetKontur builds that path on demand
 * from reference point, height, angle, font, text and orientation, and FreePath drops it when one
 * of these changes; diameter, feed and tool type are copied into the existing path instead. An
 * orientation must be a signed permutation of 1, 2, 3, because the path is built in the normal
 * orientation and then turned back step by step. A display gets its own list of drawn nodes, while
 * other targets are drawn straight from the path.
 */
#include "items/TypeText.h"

#include <cmath>
#include "items/TypeCnt2.h"
#include "items/Typeitem.h"
#include "platform/IniFiles.h"
#include "platform/Streams.h"
#include "platform/SysUtils.h"

namespace kl {

namespace {

// Body version that carries every field of the text item.
constexpr Integer TextBodyVersion = 52;

// True when the component, rounded and without sign, is n.
bool IsAxis(Extended C, Integer N) { return std::llround(std::fabs(C)) == N; }

std::string OrientationText(const TVektor& V) {
  return FloatToStr(V.x) + ", " + FloatToStr(V.y) + ", " + FloatToStr(V.z);
}

// Turns and mirrors only ever permute the axes: anything else is damage,
// refused before the item takes it.
void CheckOrientation(const TVektor& O, const std::string& Where) {
  if (!IsSignedPermutation(O))
    throw EReadError(Where + ": orientation (" + OrientationText(O) +
                     ") is not a signed permutation of the axes 1, 2, 3");
}

}  // namespace

// The comparison is exact, so 1.0001 fails, and so does NaN. (-2, 1, 3) passes; (1, 1, 3) fails at
// the second 1, which is already marked as seen.
bool IsSignedPermutation(const TVektor& V) {
  bool Seen[4] = {false, false, false, false};
  for (Extended C : {V.x, V.y, V.z}) {
    const Extended A = std::fabs(C);
    if (A != 1 && A != 2 && A != 3) return false;
    const int N = static_cast<int>(A);
    if (Seen[N]) return false;
    Seen[N] = true;
  }
  return true;
}

// ===========================================================================
// TItemText

TItemText::TItemText(TBaseObject* Owner) : TItemBase(Owner) {
  FAngle = std::make_unique<TExpDouble>(this);
  FDiameter = std::make_unique<TExpDouble>(this);
  FHeight = std::make_unique<TExpDouble>(this);
  FFeed = std::make_unique<TExpFeed>(this);
  FTooltype = std::make_unique<TExpInteger>(this);
  FText = std::make_unique<TExpString>(this);
  // The text is taken as it stands, never evaluated.
  FText->OnEvaluate = nullptr;
  FConverter = std::make_unique<TTTFToVectorConverter>();
  FFont.Name = "Arial";
  FFont.Size = 8;
}

// The path goes while the other members still exist, since its owner is this item.
TItemText::~TItemText() { FreePath(); }

void TItemText::FreePath() {
  // Out of the member first: whatever the path tells while it goes must not
  // find it half freed.
  std::unique_ptr<TItemKontur> Path = std::move(FEngravingPath);
}

// Decides by sender whether the path survives. Diameter, feed and tool type don't alter the
// outlines, so they are passed on to a path that exists; the geometry inputs drop it. The font is
// no child object and takes the route through FontChanged.
void TItemText::ChildChanged(TPersistent* Sender) {
  // The path is derived from the item: its own changes are none of the
  // item's.
  if (Sender != nullptr && Sender == FEngravingPath.get()) return;
  if (Sender == FDiameter.get() || Sender == FFeed.get() || Sender == FTooltype.get()) {
    if (FEngravingPath) {
      FEngravingPath->Diameter()->Assign(FDiameter.get());
      FEngravingPath->Feed()->Assign(FFeed.get());
      FEngravingPath->Tooltype()->Assign(FTooltype.get());
    }
  } else if (Sender == FRef.get() || Sender == FHeight.get() || Sender == FText.get() ||
             Sender == FAngle.get()) {
    FreePath();
  }
  TItemBase::ChildChanged(Sender);
}

// New expression values can move every point, so the old path is dropped before evaluating.
void TItemText::EvaluateAll() {
  FreePath();
  TItemBase::EvaluateAll();
}

void TItemText::Initialize() {
  TItemBase::Initialize();
  InUpdate(*this, [&] {
    FDiameter->SetValue(1.0);
    FHeight->SetValue(100.0);
    FText->SetValue("Kelmora");
    FontChanged();
    SetIsDragable(1);
  });
}

void TItemText::SetFont(const TFont& F) {
  FFont = F;
  FontChanged();
}

// The converter must have the new font before the next GetKontur, which takes its strokes from
// there. Setting FFont alone would leave both the converter and the path on the old font.
void TItemText::FontChanged() {
  FConverter->SetFont(FFont);
  FreePath();
  Changed();
}

void TItemText::DoGetVersionStore(Integer& V) {
  TItemBase::DoGetVersionStore(V);
  // Only ever raises the version: InternalStore writes all fields unconditionally, and a lower
  // number would make InternalLoad skip some of them and misread what follows.
  if (V < TextBodyVersion) V = TextBodyVersion;
}

// Reads in exactly the order InternalStore writes. Fields an older body lacks keep their present
// values: version 45, for example, brings an orientation but neither charset, style nor angle. The
// font size is not in the stream and stays as it is. A bad orientation throws after the earlier
// fields have been taken, but before orientation and font change.
void TItemText::InternalLoad(TStream& Stream) {
  FreePath();
  TItemBase::InternalLoad(Stream);
  const Integer V = VersionLoad();
  FDiameter->Load(Stream);
  FHeight->Load(Stream);
  FFeed->Load(Stream);
  FTooltype->Load(Stream);
  FText->Load(Stream);
  // Collected in a copy, so that the converter gets the complete font once, through SetFont at the
  // end.
  TFont F = FFont;
  F.Name = StreamReadString(Stream);
  if (V > 51) {
    F.Charset = static_cast<Byte>(Stream.ReadInteger());
    F.Style = static_cast<TFontStyles>(Stream.ReadByte() & (fsBold | fsItalic | fsUnderline | fsStrikeOut));
  }
  if (V > 43) {
    const TVektor O = ReadVektor(Stream);
    CheckOrientation(O, "Text item");
    FOrientation = O;
  }
  if (V >= 48) FAngle->Load(Stream);
  SetFont(F);
}

void TItemText::InternalStore(TStream& Stream) {
  TItemBase::InternalStore(Stream);
  FDiameter->Store(Stream);
  FHeight->Store(Stream);
  FFeed->Store(Stream);
  FTooltype->Store(Stream);
  FText->Store(Stream);
  StreamWriteString(Stream, FFont.Name);
  Stream.WriteInteger(FFont.Charset);
  Stream.WriteByte(FFont.Style & (fsBold | fsItalic | fsUnderline | fsStrikeOut));
  WriteVektor(Stream, FOrientation);
  FAngle->Store(Stream);
}

void TItemText::LoadFromIniPrim(TCustomIniFile& Ini, const std::string& Section) {
  FreePath();
  TItemBase::LoadFromIniPrim(Ini, Section);
  FDiameter->ReadIni(Ini, Section, "Diameter");
  FHeight->ReadIni(Ini, Section, "Height");
  FAngle->ReadIni(Ini, Section, "Angle");
  FFeed->ReadIni(Ini, Section, "Feed");
  FTooltype->ReadIni(Ini, Section, "Tooltype");
  FText->ReadIni(Ini, Section, "Text");
  TFont F = FFont;
  F.Name = Ini.ReadString(Section, "FontName", "Arial");
  F.Charset = static_cast<Byte>(Ini.ReadInteger(Section, "FontCharset", F.Charset));
  F.Style = static_cast<TFontStyles>(Ini.ReadInteger(Section, "FontStyle", F.Style) &
                                     (fsBold | fsItalic | fsUnderline | fsStrikeOut));
  // The keys of a point as the settings reader writes it.
  TVektor O = FOrientation;
  O.x = Ini.ReadFloat(Section, "OrientationX", O.x);
  O.y = Ini.ReadFloat(Section, "OrientationY", O.y);
  O.z = Ini.ReadFloat(Section, "OrientationZ", O.z);
  CheckOrientation(O, "Text item [" + Section + "]");
  FOrientation = O;
  SetFont(F);
}

void TItemText::SaveToIniPrim(TCustomIniFile& Ini, const std::string& Section) {
  TItemBase::SaveToIniPrim(Ini, Section);
  FDiameter->WriteIni(Ini, Section, "Diameter");
  FHeight->WriteIni(Ini, Section, "Height");
  FAngle->WriteIni(Ini, Section, "Angle");
  FFeed->WriteIni(Ini, Section, "Feed");
  FTooltype->WriteIni(Ini, Section, "Tooltype");
  FText->WriteIni(Ini, Section, "Text");
  Ini.WriteString(Section, "FontName", FFont.Name);
  Ini.WriteInteger(Section, "FontCharset", FFont.Charset);
  Ini.WriteInteger(Section, "FontStyle", FFont.Style);
  Ini.WriteFloat(Section, "OrientationX", FOrientation.x);
  Ini.WriteFloat(Section, "OrientationY", FOrientation.y);
  Ini.WriteFloat(Section, "OrientationZ", FOrientation.z);
}

// Only X and Y are set, from the position transformed back into the reference's own system; Z of V
// has no effect on the item.
void TItemText::SetAktPosition(const TVektor& V) {
  TVektor Q;
  DoInversTransformation(V, Q);
  InUpdate(*this, [&] {
    FRef->PosX()->SetRel(static_cast<Double>(Q.x));
    FRef->PosY()->SetRel(static_cast<Double>(Q.y));
  });
}

void TItemText::SetPriority(Integer P) {
  TItemBase::SetPriority(P);
  // Passes on what the base class made of P, not P itself.
  if (FEngravingPath) FEngravingPath->SetPriority(Priority());
}

void TItemText::SetSelected(bool S) {
  TItemBase::SetSelected(S);
  if (FEngravingPath) FEngravingPath->SetSelected(S);
}

// Orientation and path must turn together, or a later rebuild would differ from the path shown
// now. Without a path nothing is lost, as GetKontur starts from the turned orientation.
void TItemText::TurnAround(Integer Code) {
  InUpdate(*this, [&] {
    TItemBase::TurnAround(Code);
    FOrientation = TurnVektor(Code, FOrientation);
    if (FEngravingPath) FEngravingPath->TurnAround(Code);
  });
}

void TItemText::AcceptItemVisitor(IItemVisitorBase& Visitor) {
  if (auto* V = dynamic_cast<IItemTextVisitor*>(&Visitor))
    V->VisitText(this);
  else
    TItemBase::AcceptItemVisitor(Visitor);
}

void TItemText::Draw(const TDrawTarget& Target) {
  if (Target.DispList()) {
    // The display keeps objects of its own: the path is rebuilt for the
    // next target from the state the item has then.
    FreePath();
    AddDispItem(Target, std::make_unique<TDispTextOutline>(this), 0);
  } else {
    GetKontur()->Draw(Target);
  }
}

// Returns the cached path or builds a new one; the item keeps ownership, and the pointer is valid
// only until the next FreePath. The outlines are laid out in the normal orientation from a turned
// copy of the reference, then the whole contour is turned back. The member is set last, so an
// exception on the way leaves the item without a path rather than with half of one.
TItemKontur* TItemText::GetKontur() {
  if (FEngravingPath) return FEngravingPath.get();
  auto Path = std::make_unique<TItemKontur>(this);
  TItemKontur* K = Path.get();
  InUpdate(*K, [&] {
    std::vector<Integer> Codes;
    {
      // A scratch point, because NormalizeOrientation turns it in place and the item's own
      // reference must not move.
      TPointRef R(K);
      R.Assign(FRef.get());
      Codes = NormalizeOrientation(R);
      K->StartRef()->Assign(&R);
    }
    K->SetFloating(0);
    K->Diameter()->Assign(FDiameter.get());
    K->Tooltype()->Assign(FTooltype.get());
    K->Feed()->Assign(FFeed.get());
    K->ZOverride()->SetValue(1);
    K->SetSelected(Selected());
    K->SetPriority(Priority());
    const TVektor Start = K->StartRef()->Ref();
    for (const TTextOutline& O : TextOutlines()) {
      auto Poly = std::make_unique<TItemPolyline>(K);
      // The highest index, not the count: 5 points give 4.
      Poly->SetMaxIndex(static_cast<Integer>(O.Points.size()) - 1);
      Poly->Ref()->Assign(K->StartRef());
      Poly->Ref()->SetRelPos(AddVektor(Start, O.Offset));
      Poly->Feed()->Assign(FFeed.get());
      for (std::size_t I = 0; I < O.Points.size(); ++I)
        Poly->Punkt().SetPunkt(static_cast<Integer>(I), O.Points[I]);
      K->AddElement(Poly.release());
    }
    // Codes already holds the inverse of each step, so running it backwards undoes the last step
    // first. Turns don't commute, and the forward order could end in another orientation.
    for (auto It = Codes.rbegin(); It != Codes.rend(); ++It) K->TurnAround(*It);
  });
  FEngravingPath = std::move(Path);
  return K;
}

// Lays the characters out along a line from the origin. CursorX runs in unscaled font units, and
// Scale is applied only where a point is made. Offset and points are turned by the same angle, so
// their sum is the whole line turned about its start.
std::vector<TTextOutline> TItemText::TextOutlines() {
  std::vector<TTextOutline> Result;
  const Extended A = FAngle->Value() * GradPi;
  Extended CursorX = 0;
  const Extended Scale = FHeight->Value() / TTTFToVectorConverter::EmSize;
  const std::string T = FText->Value();
  // One byte is one character; unsigned keeps codes above 127 from becoming negative.
  for (unsigned char Code : T) {
    const TVektor G = RotVektor(A, Vektor(CursorX * Scale, 0, 0));
    std::unique_ptr<TStrokeCollection> S = FConverter->GetCharStrokes(Code);
    if (!S) {
      // A blank, or a character the font has no outline for.
      CursorX += 0.4L * FConverter->Font().Size;
      continue;
    }
    Integer Polygon = -1;
    TStroke St;
    for (Integer I = 0; I < S->Count(); ++I) {
      S->GetStroke(I, St);
      // A change of polygon number opens a new outline with the stroke's start; after that each
      // stroke adds only its end, so 3 strokes give 4 points. This relies on the strokes of a
      // polygon following each other, end to start, and on no polygon being numbered -1.
      if (St.Polygon != Polygon) {
        Polygon = St.Polygon;
        Result.push_back({G, {}});
        Result.back().Points.reserve(static_cast<std::size_t>(S->StrokeCount(Polygon)) + 1);
        Result.back().Points.push_back(RotVektor(A, Vektor(St.X1 * Scale, St.Y1 * Scale, 0)));
      }
      Result.back().Points.push_back(RotVektor(A, Vektor(St.X2 * Scale, St.Y2 * Scale, 0)));
    }
    CursorX += S->Metrics()[4];
  }
  return Result;
}

// Turns R into the normal orientation (1, 2, 3) and returns the codes that undo it, in the order
// of the steps taken. Axis 1 is brought to x first, then axis 2 to y, which leaves 3 for z; signs
// come last. The item itself stays unchanged.
std::vector<Integer> TItemText::NormalizeOrientation(TPointRef& R) const {
  std::vector<Integer> Codes;
  TVektor O = FOrientation;
  auto Record = [&](Integer C) {
    O = TurnVektor(C, O);
    TurnPoint(C, &R);
    // Codes from -3 to 3 are undone by their negative, the mirror codes by themselves: 3 is noted
    // as -3, 12 as 12.
    Codes.push_back(C >= -3 && C <= 3 ? -C : C);
  };
  auto Require = [&](bool Ok) {
    if (!Ok)
      throw EAssertionFailed("Text item orientation (" + OrientationText(FOrientation) +
                             ") is no signed permutation (TypeText)");
  };
  // The sign of the component picks the direction. With (2, -1, 3), y holds axis 1 and is
  // negative, so code 3 is applied and -3 noted.
  if (!IsAxis(O.x, 1)) {
    if (IsAxis(O.y, 1)) {
      Record(O.y >= 0 ? -3 : 3);
    } else {
      Require(IsAxis(O.z, 1));
      Record(O.z >= 0 ? -2 : 2);
    }
  }
  Require(IsAxis(O.x, 1));
  if (!IsAxis(O.y, 2)) {
    Require(IsAxis(O.z, 2));
    Record(O.z >= 0 ? -1 : 1);
  }
  // A minus sign still left can only be removed by a mirror, one per component; each test looks at
  // O as the step before left it.
  if (O.x < 0) Record(12);
  if (O.y < 0) Record(11);
  if (O.z < 0) Record(13);
  return Codes;
}

// ===========================================================================
// TDispTextOutline

TDispTextOutline::TDispTextOutline(TItemText* Item) : FList(std::make_unique<TDispList>()) {
  SetParentItem(Item);
  Side = Item->Side();
  Color = -1;
  FillColor = 0;
  // Draws into the private list, so this object no longer needs the item's path once it is built.
  Item->GetKontur()->Draw(TDrawTarget(*FList));
}

TDispTextOutline::~TDispTextOutline() { FList->Clear(); }

void TDispTextOutline::SetSelected(bool Flag) {
  TDispItem::SetSelected(Flag);
  // The nodes of the inner list carry their own flag and would otherwise keep the old look.
  for (const auto& N : FList->Nodes()) N->SetSelected(Flag);
}

void TDispTextOutline::Draw(TRealWorld& World) { FList->Draw(World); }

// Best goes in as the search limit and changes only on a hit. A hit then counts as distance 0,
// whatever the inner list measured: with Best 5 and a node at 3, Best becomes 0.
bool TDispTextOutline::PickDisp(const TVektor& P, Extended& Best) {
  Extended Distance = Best;
  if (!FList->PickOne(P, Distance)) return false;
  Best = 0;
  LastPick = P;
  return true;
}

void RegisterTypeTextClasses(TItemRegistry& Registry) {
  Registry.RegisterItemClass(21, ItemClassOf<TItemText>());
}

}  // namespace kl
