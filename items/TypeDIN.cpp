/*
 * Carries raw program lines through loading, storing and drawing. The INI and stream methods move
 * the same list in and out, each calling the base class for the common fields. Drawing asks for an
 * NC target first and gives it one record with the lines; otherwise a display target gets a label
 * at the item's transformed point. The contour variant draws a display contour instead and adds no
 * NC record, although it still stores the inherited lines.
 */
#include "items/TypeDIN.h"

#include "geometry/BaseObjs.h"
#include "geometry/Global.h"
#include "geometry/Konturen.h"
#include "machine/Loadbase.h"
#include "platform/Canvas.h"
#include "platform/IniFiles.h"
#include "platform/Streams.h"

namespace kl {

// ---------------------------------------------------------------------------
// NC code item

TItemDIN::TItemDIN(TBaseObject* Owner) : TItemBase(Owner) { SetInfo("DIN"); }

TItemDIN::~TItemDIN() = default;

void TItemDIN::Draw(const TDrawTarget& Target) {
  if (TxBase* Nc = Target.Nc()) {
    // An empty list adds no record, not even an empty one.
    if (FLines.Count() == 0) return;
    TxParRec Rec = NewNcRecord(pkCode, Side());
    TVektor P;
    GetAktPosition(P);
    Rec.P0 = P;
    // The record keeps its own copy: the worker never reads this list.
    Rec.SetLines(FLines);
    Nc->AddRecord(Rec);
    return;
  }
  if (!IsDispTarget(Target)) return;
  TVektor R, P;
  GetRefPoint(GetPStart(), R);
  DoTransformation(R, P);
  if (SystemRec.ShowPriority)
    AddDispItem(Target, std::make_unique<TDispDINPrior>(P, Side()), 0);
  else
    AddDispItem(Target, std::make_unique<TDispText>(P, Side(), Info()), 0);
}

void TItemDIN::AcceptItemVisitor(IItemVisitorBase& Visitor) {
  if (auto* V = dynamic_cast<IItemDINVisitor*>(&Visitor))
    V->VisitDIN(this);
  else
    TItemBase::AcceptItemVisitor(Visitor);
}

void TItemDIN::LoadFromIniPrim(TCustomIniFile& Ini, const std::string& Section) {
  InUpdate(*this, [&] {
    TItemBase::LoadFromIniPrim(Ini, Section);
    // The lines go straight into the list without a setter, so Changed has to be called by hand
    // afterwards.
    IniReadStrings(Ini, Section, FLines);
    Changed();
  });
}

void TItemDIN::SaveToIniPrim(TCustomIniFile& Ini, const std::string& Section) {
  IniWriteStrings(Ini, Section, FLines);
  TItemBase::SaveToIniPrim(Ini, Section);
}

void TItemDIN::InternalLoad(TStream& Stream) {
  TItemBase::InternalLoad(Stream);
  StreamReadStringS(Stream, FLines);
}

void TItemDIN::InternalStore(TStream& Stream) {
  TItemBase::InternalStore(Stream);
  StreamWriteStringS(Stream, FLines);
}

// ---------------------------------------------------------------------------
// Code with a preview contour

TItemCNC::TItemCNC(TBaseObject* Owner) : TItemDIN(Owner) {}

// Defined here because the header only forward-declares TKontur, and unique_ptr needs the full
// type to delete it.
TItemCNC::~TItemCNC() = default;

TKontur& TItemCNC::Kontur() {
  if (!FKontur) FKontur = std::make_unique<TKontur>();
  return *FKontur;
}

void TItemCNC::Draw(const TDrawTarget& Target) {
  if (!IsDispTarget(Target)) return;
  // The lambda fetches the contour when the display item asks for it, so a later load shows up;
  // this item must still exist at that moment.
  AddDispItem(Target, std::make_unique<TDispKontur>(Side(), [this] { return &Kontur(); }), 0);
}

void TItemCNC::InternalLoad(TStream& Stream) {
  TItemDIN::InternalLoad(Stream);
  FTooltype = Stream.ReadInteger();
  Kontur().Load(Stream);
}

void TItemCNC::InternalStore(TStream& Stream) {
  TItemDIN::InternalStore(Stream);
  Stream.WriteInteger(FTooltype);
  // Going through Kontur() writes an empty contour when none was ever used, so loading can expect
  // one without a flag.
  Kontur().Store(Stream);
}

// ---------------------------------------------------------------------------
// Code with a picture

TItemDINImage::~TItemDINImage() = default;

// Takes ownership and destroys the previous picture; passing null just removes it. No change is
// signalled.
void TItemDINImage::SetImage(std::unique_ptr<TBitmap> Image) { FImage = std::move(Image); }

// ---------------------------------------------------------------------------

std::string TDispDINPrior::GetValue() {
  // With priority 3 and the info text from the constructor the label is "3:DIN"; a label without a
  // parent item falls back to the base text.
  TItemBase* I = ParentItem();
  if (!I) return TDispPriority::GetValue();
  return std::to_string(I->Priority()) + ":" + I->Info();
}

void RegisterTypeDINClasses(TItemRegistry& Registry) {
  Registry.RegisterItemClass(0, ItemClassOf<TItemDIN>());
  Registry.RegisterItemClass(0, ItemClassOf<TItemCNC>());
}

}  // namespace kl
