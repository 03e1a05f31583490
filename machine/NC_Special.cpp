/*
 * Lets literal code lines, probing steps and suction cups travel in the same object chain as real
 * machining operations. The registered builders turn records into these objects, and Write later
 * hands each one to the post-processor's own operation or, on any other machine, to WriteTo. Text
 * and cups need no tool, so tool selection and announcement pass through them to the object that
 * follows. Text gets one fixed tool position and cups get none, while probes keep the base class's
 * tool search.
 */
#include "machine/NC_Special.h"

#include "machine/Loadbase.h"
#include "machine/MachX.h"
#include "machine/Maschine.h"

namespace kl {

namespace {

// Text and cup objects need no tool: the next object's tool is the one to
// select.
void ForwardSelect(TNC_Obj* Self, TMachine* Machine) {
  // A run of text and cup objects is skipped one by one, since each successor of these kinds
  // forwards again. With no successor left, place 0 and an empty place set are selected instead.
  if (!Machine) return;
  if (TNC_Obj* next = Self->NextObj())
    next->SelectPlaceTool(Machine);
  else
    Machine->SelectPlaceTool(0, 0, TPlaceSet());
}

TNC_Obj* ForwardAnnounce(TNC_Obj* Self, TMachine* Machine) {
  return Machine ? Self->NextObj() : nullptr;
}

}  // namespace

// ----------------------------------------------------------------- TNC_Txt

TNC_Txt::TNC_Txt() {
  Remove = false;
  KindIndex = 0;
}

TNC_Txt::TNC_Txt(const TVektor& P, const TStringList* ALines) : TNC_Txt() {
  Position = P;
  if (ALines) Lines.AddStrings(*ALines);
}

std::unique_ptr<TRefNode> TNC_Txt::Create() const { return std::make_unique<TNC_Txt>(); }

bool TNC_Txt::InheritsFrom(const std::string& Name) const {
  return Name == "TNC_Txt" || TNC_Obj::InheritsFrom(Name);
}

const std::string& TNC_Txt::GetLine(Integer Index) const {
  // Index counts from 1 while the list counts from 0: with three lines, 3 reads Lines[2], and 0 or
  // 4 throws. On an empty list every index throws.
  if (Index < 1 || Index > Lines.Count()) throw ERangeError();
  return Lines[Index - 1];
}

void TNC_Txt::Write(TMachine* Machine) {
  if (auto* x = dynamic_cast<TMachX*>(Machine))
    x->WriteText(this);
  else if (Machine && ToolPosNr() > 0)
    WriteTo(Machine);
}

// No places are searched: place 1 is entered directly, with Position as both of its points.
// Without a machine definition no position is added, and WorstError is still reset.
void TNC_Txt::MakeToolPositions(TMachine* Machine) {
  WorstError = 0;
  if (!Machine || !Machine->Definition()) return;
  Machine->ReportProgress(WorkPieceIndex, 0);
  OrderKey = CalcOrderKey(Machine);
  AddToolPos(NewToolPos(1, 1, Position, Position, 0, 0));
}

void TNC_Txt::SelectPlaceTool(TMachine* Machine) { ForwardSelect(this, Machine); }

TNC_Obj* TNC_Txt::AnnounceStep(TMachine* Machine, Integer, const TPlaceSet&) {
  return ForwardAnnounce(this, Machine);
}

void TNC_Txt::AssignTo(TPersistent* Dest) const {
  TNC_Obj::AssignTo(Dest);
  auto* d = dynamic_cast<TNC_Txt*>(Dest);
  if (!d || d == this) return;
  d->Lines.Assign(Lines);
}

// ---------------------------------------------------------------- TNC_Tast

TNC_Tast::TNC_Tast() {
  Remove = false;
  KindIndex = 1;
}

std::unique_ptr<TRefNode> TNC_Tast::Create() const { return std::make_unique<TNC_Tast>(); }

bool TNC_Tast::InheritsFrom(const std::string& Name) const {
  return Name == "TNC_Tast" || TNC_Obj::InheritsFrom(Name);
}

void TNC_Tast::Init(const TVektor& P) { TNC_Obj::Init(P, 0, 0, 99); }

void TNC_Tast::Write(TMachine* Machine) {
  if (auto* x = dynamic_cast<TMachX*>(Machine))
    x->WriteProbe(this);
  else if (Machine && ToolPosNr() > 0)
    WriteTo(Machine);
}

bool TNC_Tast::CheckDiameter(TMachine*) { return true; }

// -------------------------------------------------------------- TNC_Sauger

TNC_Sauger::TNC_Sauger() {
  Remove = false;
  KindIndex = 1;
}

std::unique_ptr<TRefNode> TNC_Sauger::Create() const { return std::make_unique<TNC_Sauger>(); }

bool TNC_Sauger::InheritsFrom(const std::string& Name) const {
  return Name == "TNC_Sauger" || TNC_Obj::InheritsFrom(Name);
}

void TNC_Sauger::Init(const TVektor& P) { TNC_Obj::Init(P, 0, 0, 0); }

// Unlike text and probes, the fallback does not ask for a tool position: MakeToolPos gives none
// for any place, so that test would drop the cup.
void TNC_Sauger::Write(TMachine* Machine) {
  if (auto* x = dynamic_cast<TMachX*>(Machine))
    x->WriteSuctionCup(this);
  else if (Machine)
    WriteTo(Machine);
}

std::unique_ptr<TToolPos> TNC_Sauger::MakeToolPos(Integer, TMachine*) { return nullptr; }

void TNC_Sauger::WriteTo(TMachine* Machine) {
  if (!Machine) return;
  TNC_Obj::WriteTo(Machine);
  Machine->WriteCupPosition(StartPoint);
}

void TNC_Sauger::SelectPlaceTool(TMachine* Machine) { ForwardSelect(this, Machine); }

TNC_Obj* TNC_Sauger::AnnounceStep(TMachine* Machine, Integer, const TPlaceSet&) {
  return ForwardAnnounce(this, Machine);
}

// ------------------------------------------------------------ registration

void RegisterNcSpecialKinds() {
  // The constructor copies the lines, so the record keeps ownership of its list; a record without
  // a list gives a text object with no lines.
  RegisterNcKind(TNcKind::Text, [](const TNcBuildArgs& A) -> std::unique_ptr<TGeoElement> {
    return std::make_unique<TNC_Txt>(TVektor(A.Rec.P0), A.Rec.Lines.get());
  });
  RegisterNcKind(TNcKind::Probe, [](const TNcBuildArgs& A) -> std::unique_ptr<TGeoElement> {
    auto obj = std::make_unique<TNC_Tast>();
    obj->Init(A.Rec.P0);
    return obj;
  });
  RegisterNcKind(TNcKind::Cup, [](const TNcBuildArgs& A) -> std::unique_ptr<TGeoElement> {
    auto obj = std::make_unique<TNC_Sauger>();
    obj->Init(A.Rec.P0);
    return obj;
  });
}

}  // namespace kl
