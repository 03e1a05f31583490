#include "machine/Loadbase.h"

#include <cstring>
#include "machine/Maschine.h"
#include "machine/NC_Base.h"
#include "machine/NC_Data.h"
#include "platform/Extended10.h"

namespace kl {

// ---------------------------------------------------------------------------
// Stored forms

TxExt::operator Extended() const { return BytesToExtended(B); }

TxExt& TxExt::operator=(Extended V) {
  ExtendedToBytes(V, B);
  return *this;
}

TxVec::operator TVektor() const { return TVektor{X, Y, Z}; }

TxVec& TxVec::operator=(const TVektor& V) {
  X = V.x;
  Y = V.y;
  Z = V.z;
  return *this;
}

TxParRec::TxParRec() { std::memset(Bytes(), 0, sizeof(TxParFields)); }

void TxParRec::SetLines(const TStringList& Source) {
  auto copy = std::make_shared<TStringList>();
  for (int i = 0; i < Source.Count(); ++i) copy->Add(Source[i]);
  Lines = std::move(copy);
}

std::string TxParRec::GetFelder() const {
  const std::size_t n = std::min<std::size_t>(Felder[0], sizeof(Felder) - 1);
  return std::string(reinterpret_cast<const char*>(Felder + 1), n);
}

void TxParRec::SetFelder(const std::string& Text) {
  const std::size_t n = std::min(Text.size(), sizeof(Felder) - 1);
  std::memset(Felder, 0, sizeof(Felder));
  Felder[0] = static_cast<Byte>(n);
  std::memcpy(Felder + 1, Text.data(), n);
}

TxEdgeData TxParRec::EdgeData() const {
  TxEdgeData d{};
  std::memcpy(d.data(), Bytes() + offsetof(TxParFields, PanelDX), EdgeDataSize);
  return d;
}

// ---------------------------------------------------------------------------
// TxBase

std::unique_ptr<TRefList> TxBase::Create() const {
  throw ERootError("TxBase is abstract");
}

void TxBase::Clear() {
  TRefList::Clear();
  Reset();
}

void TxBase::Reset() {
  FCursor = nullptr;
  FCursorAtStart = true;
}

TVektor TxBase::ConvertPoint(Integer, const TVektor& P) { return P; }
TVektor TxBase::ConvertPoint2(Integer, const TVektor& P) { return P; }

bool TxBase::AddRecord(const TxParRec& Rec) {
  Append(new TxParObj(Rec));
  return true;
}

bool TxBase::NextRecord(TxParRec& Rec) {
  TRefNode* next = FCursorAtStart ? Head() : (FCursor ? FCursor->Next() : nullptr);
  FCursorAtStart = false;
  FCursor = next;
  if (!next) return false;
  Rec = static_cast<TxParObj*>(next)->Rec;
  return true;
}

// ---------------------------------------------------------------------------
// Kind table

namespace {

TNcFactory& FactoryOf(TNcKind Kind) {
  static TNcFactory table[NcKindCount];
  return table[static_cast<int>(Kind)];
}

const char* KindName(TNcKind Kind) {
  static const char* const names[NcKindCount] = {
      "TNC_Tast", "TNC_VB",    "TNC_DB",    "TNC_HB",   "TNC_NT",
      "TNC_KT",   "TNC_RT",    "TNC_KN",    "TNC_Kante", "TK_Gerade",
      "TK_Bogen", "TK_Kreis",  "TK_Punkt",  "TNC_Txt",  "TNC_Sauger"};
  return names[static_cast<int>(Kind)];
}

}  // namespace

void RegisterNcKind(TNcKind Kind, TNcFactory Factory) { FactoryOf(Kind) = std::move(Factory); }

void ClearNcKinds() {
  for (int i = 0; i < NcKindCount; ++i) FactoryOf(static_cast<TNcKind>(i)) = nullptr;
}

bool NcKindRegistered(TNcKind Kind) { return static_cast<bool>(FactoryOf(Kind)); }

Integer FaceOfNormal(const TVektor& V) {
  for (Integer f = 0; f <= 5; ++f) {
    const TVektor d = VektorFromFace(f);
    if (d.x == V.x && d.y == V.y && d.z == V.z) return f;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// TxNcGen

TxNcGen::TxNcGen() : FStack(16) { Clear(); }

TxNcGen::~TxNcGen() {
  TxBase::Clear();
  FContour = nullptr;
  FWorkPiece.reset();
}

std::unique_ptr<TRefList> TxNcGen::Create() const { return std::make_unique<TxNcGen>(); }

void TxNcGen::Clear() {
  TxBase::Clear();
  FContour = nullptr;
  FStack.Clear();
  FWorkPiece = std::make_unique<TNC_WP>();
  FWorkPiece->ErrorCallback = [this](Cardinal Id, Integer Copy, Integer Code) {
    ReportError(Id, Copy, Code);
  };
  if (FStopped.load()) FWorkPiece->Stop();
}

bool TxNcGen::SetJobName(const std::string& Name) {
  FWorkPiece->SetName(Name);
  return true;
}

bool TxNcGen::AddRecord(const TxParRec& Rec) {
  if (!TxBase::AddRecord(Rec)) return false;
  Build(Rec);
  return true;
}

void TxNcGen::ReportError(Cardinal ItemId, Integer CopyNr, Integer Code) {
  if (ErrorCallback) ErrorCallback(ItemId, CopyNr, Code);
}

bool TxNcGen::Generate(TMachine* Machine) {
  if (!FWorkPiece || !Machine) return false;
  return FWorkPiece->Generate(Machine);
}

void TxNcGen::Stop() {
  FStopped.store(true);
  if (FWorkPiece) FWorkPiece->Stop();
}

std::unique_ptr<TGeoElement> TxNcGen::Make(TNcKind Kind, const TxParRec& Rec, Integer Face) {
  const TNcFactory& factory = FactoryOf(Kind);
  if (!factory)
    throw ENcBuildError(std::string("No NC class registered for ") + KindName(Kind));
  const TNcBuildArgs args{Rec, Face, FEdgeData};
  std::unique_ptr<TGeoElement> e = factory(args);
  if (!e) throw ENcBuildError(std::string("The factory of ") + KindName(Kind) + " made nothing");
  return e;
}

namespace {

template <class T>
std::unique_ptr<T> As(std::unique_ptr<TGeoElement> E, const char* What) {
  auto* p = dynamic_cast<T*>(E.get());
  if (!p) throw ENcBuildError(std::string("The NC factory made no ") + What);
  E.release();
  return std::unique_ptr<T>(p);
}

}  // namespace

void TxNcGen::Build(const TxParRec& Rec) {
  const Integer face = FaceOfNormal(Rec.SideNormal);
  std::unique_ptr<TNC_Obj> obj;
  std::unique_ptr<TK_Element> element;
  TK_Gruppe* newContour = nullptr;

  switch (Rec.Kind) {
    case pkPanel: {
      auto data = std::make_unique<TWorkPieceData>();
      data->SetDimX(Rec.PanelDX);
      data->SetDimY(Rec.PanelDY);
      data->SetDimZ(Rec.PanelDZ);
      data->SetOfs(Rec.P0);
      data->SetFin(Rec.P1);
      data->SetUseFinX(Rec.UseFinX);
      data->SetUseFinY(Rec.UseFinY);
      data->SetUseFinZ(Rec.UseFinZ);
      for (Integer i = 0; i < 6; ++i) data->SetSafetyDist(i, Rec.SafetyDist[i]);
      data->SetAnschlag(Rec.Anschlag);
      data->SetFelder(Rec.GetFelder());
      FWorkPiece->AddWorkPiece(std::move(data));
      FWorkPiece->HasPanel = true;
      return;
    }
    case pkProbe: obj = As<TNC_Obj>(Make(TNcKind::Probe, Rec, face), "operation"); break;
    case pkDrilling: {
      TNcKind kind = TNcKind::HorDrilling;
      if (face == 0 || face == 5) kind = Rec.Through ? TNcKind::ThroughDrilling : TNcKind::VertDrilling;
      obj = As<TNC_Obj>(Make(kind, Rec, face), "drilling");
      break;
    }
    case pkGroove: obj = As<TNC_Obj>(Make(TNcKind::Groove, Rec, face), "groove"); break;
    case pkCirclePocket:
      obj = As<TNC_Obj>(Make(TNcKind::CirclePocket, Rec, face), "pocket");
      break;
    case pkRectPocket:
      obj = As<TNC_Obj>(Make(TNcKind::RectPocket, Rec, face), "pocket");
      break;
    case pkContourStart: {
      auto contour = As<TK_Gruppe>(
          Make(FEdgeMode ? TNcKind::EdgeContour : TNcKind::Contour, Rec, face), "contour");
      newContour = contour.get();
      obj = std::move(contour);
      break;
    }
    case pkLine: element = As<TK_Element>(Make(TNcKind::Line, Rec, face), "element"); break;
    case pkArc: element = As<TK_Element>(Make(TNcKind::Arc, Rec, face), "element"); break;
    case pkCircle: element = As<TK_Element>(Make(TNcKind::Circle, Rec, face), "element"); break;
    case pkStartPoint:
      element = As<TK_Element>(Make(TNcKind::Point, Rec, face), "element");
      break;
    case pkCode: obj = As<TNC_Obj>(Make(TNcKind::Text, Rec, face), "operation"); break;
    case pkContourEnd:
      FContour = static_cast<TK_Gruppe*>(FStack.Pop());
      return;
    case pkEdgeMode:
      FEdgeMode = true;
      FEdgeData = Rec.EdgeData();
      return;
    case pkCup: obj = As<TNC_Obj>(Make(TNcKind::Cup, Rec, face), "operation"); break;
    default: return;  // stored, nothing built
  }

  const Integer panel = FWorkPiece->WorkPieceCount() - 1;
  if (obj) {
    obj->SetFace(face);
    obj->SetPriority(Rec.Priority);
    obj->ItemId = Rec.ItemId;
    obj->SourceId = Rec.ItemId;
    obj->CopyNr = Rec.CopyNr;
    obj->WorkPieceIndex = panel;
    if (newContour) {
      // Contours nest: the enclosing one waits on the stack.
      FStack.Push(FContour);
      FContour = newContour;
    }
    FWorkPiece->AddObject(std::move(obj));
  } else if (element) {
    element->ItemId = Rec.ItemId;
    element->WorkPieceIndex = panel;
    if (FContour)
      FContour->AddElement(element.release());
    else
      FWorkPiece->AddLooseElement(std::move(element));
  }
}

}  // namespace kl
