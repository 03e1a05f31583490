/*
 * Turns the lines of an NC program into path elements and replays them against a clock.
 * LoadProgram lets a dialect object classify each editor line; plain motion goes through
 * ParseMotionLine, while cycles and tool changes call the element builders directly. Start puts
 * the tool at its start position and installs the idle handler, from which Advance and Step move
 * the tool along FCurrent. NextElement supplies that element as a copy and applies the tool
 * changers in between to the symbol. Loading and replay share the position and tool angle, so
 * LoadProgram stops a running replay and resets this state first.
 */
#include "postproc/simulate.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include "geometry/Geobase.h"
#include "geometry/Global.h"
#include "geometry/Realwrld.h"
#include "machine/Cfgtypes.h"
#include "platform/Canvas.h"
#include "platform/Clock.h"
#include "platform/Rounding.h"
#include "platform/SysUtils.h"

namespace kl {

TIdleHandler ApplicationIdleHandler;
TProcessMessages ProcessMessagesHook;

TNcView::~TNcView() = default;

namespace {

// Create makes an empty object of the element's own class and Assign fills it. The first pointer
// gives up ownership only after the cast has succeeded, so an object of another class is still
// freed when the exception is raised.
std::unique_ptr<TElement> CopyElement(const TElement& E) {
  std::unique_ptr<TRefNode> n = E.Create();
  auto* e = dynamic_cast<TElement*>(n.get());
  if (!e) throw Exception("Cannot copy a " + E.ClassName());
  n.release();
  std::unique_ptr<TElement> copy(e);
  copy->Assign(&E);
  return copy;
}

Extended XYDistance(const TVektor& A, const TVektor& B) { return std::hypot(B.x - A.x, B.y - A.y); }

// Draws Shape with pen width 0 and a solid brush in the pen's colour, as
// the spindles of a path element are filled; the tools are restored also
// when drawing raises.
template <class F>
void WithSpindleTools(TRealWorld& World, F Shape) {
  TPen& pen = World.GetPen();
  TBrush& brush = World.GetBrush();
  const Integer width = pen.Width;
  const TBrush saved = brush;
  pen.Width = 0;
  brush.Style = bsSolid;
  brush.Color = pen.Color;
  auto restore = [&] {
    World.GetPen().Width = width;
    World.GetBrush() = saved;
  };
  try {
    Shape();
  } catch (...) {
    restore();
    throw;
  }
  restore();
}

// The element's own path is that of the tool point. In a drilling group
// whose working spindles lie elsewhere nothing cuts there, so only the
// spindles are drawn.
bool ToolPointWorks(const TToolAddList* Spindles) {
  // Without a spindle list the tool point counts as working. Otherwise one spindle drawn within
  // 0.001 of it is enough.
  if (!Spindles || Spindles->empty()) return true;
  for (const auto& s : *Spindles)
    if (Abstand3(s->DrawOffset(), NullVektor) < 0.001L) return true;
  return false;
}

template <class E>
void DrawSpindles(E& Element, TRealWorld& World, const TToolAddList* Spindles) {
  WithSpindleTools(World, [&] {
    if (!Spindles || Spindles->empty()) {
      Element.DrawSpindle(World, nullptr);
      return;
    }
    for (const auto& s : *Spindles) Element.DrawSpindle(World, s.get());
  });
}

// ------------------------------------------------------------ word readers

bool IsReal(char C) { return (C >= '0' && C <= '9') || C == '.' || C == '+' || C == '-'; }
bool IsDigit(char C) { return C >= '0' && C <= '9'; }
bool IsLetter(char C) { return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z'); }

// The number after position At: blanks skipped, then the characters of the
// set; nothing collected reads as 0. False when the characters do not
// convert.
bool NumberAt(const std::string& Text, std::size_t At, bool Real, Extended& V) {
  while (At < Text.size() && (Text[At] == ' ' || Text[At] == '\t')) ++At;
  // With Real false a decimal point ends the number, so "12.5" reads as 12.
  std::string s;
  while (At < Text.size() && (Real ? IsReal(Text[At]) : IsDigit(Text[At]))) s += Text[At++];
  if (s.empty()) {
    V = 0;
    return true;
  }
  Extended v;
  // On failure V keeps its old value, so a caller's default survives a word that cannot be read.
  if (!TryStrToFloat(s, v, TFormatSettings{}) || !std::isfinite(v)) return false;
  V = v;
  return true;
}

// The number after the first occurrence of Word.
bool ReadNumber(const std::string& Text, const std::string& Word, bool Real, Extended& V) {
  const std::size_t pos = Text.find(Word);
  if (pos == std::string::npos) return false;
  return NumberAt(Text, pos + Word.size(), Real, V);
}

// The first code after an occurrence of Word that converts and is below 4.
bool ReadCode(const std::string& Text, const std::string& Word, Integer& V) {
  // The limit lets one search pick a G group. In " G17 G1 X5" the word " G" first gives 17, which
  // is passed over, and then 1. Called with " G9", it reads G90 as 0 and G91 as 1.
  for (std::size_t pos = Text.find(Word); pos != std::string::npos;
       pos = Text.find(Word, pos + 1)) {
    std::size_t i = pos + Word.size();
    while (i < Text.size() && (Text[i] == ' ' || Text[i] == '\t')) ++i;
    std::string s;
    while (i < Text.size() && IsDigit(Text[i])) s += Text[i++];
    Integer v;
    if (s.empty() || !TryStrToInt(s, v)) continue;
    if (v < 4) {
      V = v;
      return true;
    }
  }
  return false;
}

// The plain C word: an occurrence of " C" that is followed by a letter or
// "=" starts another word (" CR=", " C=AC(") and is passed over.
bool ReadCWord(const std::string& Text, Extended& V) {
  for (std::size_t pos = Text.find(" C"); pos != std::string::npos;
       pos = Text.find(" C", pos + 1)) {
    const std::size_t next = pos + 2;
    if (next < Text.size() && (IsLetter(Text[next]) || Text[next] == '=')) continue;
    return NumberAt(Text, next, true, V);
  }
  return false;
}

// Folds an angle in steps of 360 until it lies within plus or minus Limit: with Limit 180, 270
// becomes -90. Large values go through fmod first to keep the loops short, so 800 becomes 80 at
// once. An infinite value would never leave the loops and therefore reads as 0.
Extended IntoRange(Extended V, Extended Limit) {
  if (!std::isfinite(V)) return 0;
  if (std::fabs(V) > 4 * Limit) V = std::fmod(V, 360.0L);
  while (V > Limit) V -= 360;
  while (V < -Limit) V += 360;
  return V;
}

}  // namespace

// ============================================================ elements

std::unique_ptr<TRefNode> TToolCorrection::Create() const {
  return std::make_unique<TToolCorrection>();
}
void TToolCorrection::ApplyTo(TToolDraw& Symbol) { Symbol.SetCorrection(Flag != 0); }
// The base class copies its part first. The own field follows only when Dest is of this class too,
// so assigning to a plainer element copies just what both have.
void TToolCorrection::AssignTo(TPersistent* Dest) const {
  TToolChanger::AssignTo(Dest);
  if (auto* d = dynamic_cast<TToolCorrection*>(Dest)) d->Flag = Flag;
}

std::unique_ptr<TRefNode> TToolChange::Create() const { return std::make_unique<TToolChange>(); }

// Clears the dynamic mode and rotation left by earlier changers before the new tool is set. The
// symbol receives the address of Spindles, not a list of its own, so this object has to live as
// long as the symbol may use it.
void TToolChange::ApplyTo(TToolDraw& Symbol) {
  Symbol.SetDynamic(false);
  Symbol.SetDynamicValue(0);
  Symbol.SetToolRotation(0);
  Symbol.SetTool(PlaceNr, ToolType, &Spindles, ToolOffset, PlaceAngle, Length, Diameter, Side);
  Symbol.SetCorrection(true);
}

// The place position, offset and dimensions must be filled in before this call, as AddToolChange
// does. Spindle positions are stored relative to the place: a spindle at X 100 on a place at X 80
// gets X 20.
void TToolChange::CollectSpindles(TMachine& Machine) {
  Spindles.clear();
  TVektor pos;
  Extended c = 0, d = 0, l = 0;
  // A machine never has more spindles than places; the bound keeps a
  // faulty dialect from filling memory.
  for (int n = 0; n < 1024 && Machine.NextSpindle(pos, c, d, l); ++n) {
    auto s = std::make_unique<TToolAdd>();
    s->ToolOffset = ToolOffset;
    s->Position = SubVektor(pos, PlacePosition);
    s->CAngle = c;
    s->Diameter = d;
    s->Length = l;
    Spindles.push_back(std::move(s));
  }
  // A machine that reports no spindles still gets one, built from the data of the place itself, so
  // the list is not empty afterwards.
  if (Spindles.empty()) {
    auto s = std::make_unique<TToolAdd>();
    s->ToolOffset = ToolOffset;
    s->Position = ToolOffset;
    s->Diameter = Diameter;
    s->Length = Length;
    s->ToolType = ToolType;
    s->Direction = Side;
    Spindles.push_back(std::move(s));
  }
}

// The spindles are copied one by one, since each tool change owns its list. The copy stays usable
// after the original has been freed.
void TToolChange::AssignTo(TPersistent* Dest) const {
  TToolChanger::AssignTo(Dest);
  auto* d = dynamic_cast<TToolChange*>(Dest);
  if (!d) return;
  d->PlacePosition = PlacePosition;
  d->Spindles.clear();
  for (const auto& s : Spindles) d->Spindles.push_back(std::make_unique<TToolAdd>(*s));
  d->Length = Length;
  d->Diameter = Diameter;
  d->PlaceNr = PlaceNr;
  d->ToolType = ToolType;
  d->ToolOffset = ToolOffset;
  d->PlaceAngle = PlaceAngle;
}

std::unique_ptr<TRefNode> TToolRot::Create() const { return std::make_unique<TToolRot>(); }
void TToolRot::ApplyTo(TToolDraw& Symbol) {
  Symbol.SetDynamic(false);
  Symbol.SetDynamicValue(0);
  Symbol.SetToolRotation(Angle);
}
void TToolRot::AssignTo(TPersistent* Dest) const {
  TToolChanger::AssignTo(Dest);
  if (auto* d = dynamic_cast<TToolRot*>(Dest)) d->Angle = Angle;
}

std::unique_ptr<TRefNode> TToolDyn::Create() const { return std::make_unique<TToolDyn>(); }
void TToolDyn::ApplyTo(TToolDraw& Symbol) {
  // The value goes in before the mode is switched on, so the mode does not start with the value of
  // an earlier element.
  Symbol.SetDynamicValue(Value);
  Symbol.SetDynamic(true);
}
void TToolDyn::AssignTo(TPersistent* Dest) const {
  TToolChanger::AssignTo(Dest);
  if (auto* d = dynamic_cast<TToolDyn*>(Dest)) d->Value = Value;
}

std::unique_ptr<TRefNode> TSimGerade::Create() const { return std::make_unique<TSimGerade>(); }

void TSimGerade::Draw(TRealWorld& World) {
  if (ToolPointWorks(Spindles)) TGerade::Draw(World);
  DrawSpindles(*this, World, Spindles);
}

// The line is copied into a plain TGerade and shifted by the spindle's offset. Calling Draw on
// this object instead would lead back into TSimGerade::Draw and from there here again.
void TSimGerade::DrawSpindle(TRealWorld& World, const TToolAdd* Spindle) {
  auto g = TGerade::Init(P0(), P1(), Color, PenStyle);
  g->Assign(this);
  if (Spindle) g->MoveDelta(Spindle->DrawOffset());
  g->Draw(World);
}

void TSimGerade::AssignTo(TPersistent* Dest) const {
  TGerade::AssignTo(Dest);
  // Only the pointer is copied. The list belongs to the tool change, and NextElement sets the
  // pointer anew for each element it replays.
  if (auto* d = dynamic_cast<TSimGerade*>(Dest)) d->Spindles = Spindles;
}

std::unique_ptr<TRefNode> TMoveXYElement::Create() const {
  return std::make_unique<TMoveXYElement>();
}
Extended TMoveXYElement::GetLaenge() const { return XYDistance(FP0, FP1); }
// Takes over only the height. X and Y of the start stay as programmed, and the length, measured in
// XY, does not change.
void TMoveXYElement::SetAktPos(const TVektor& P) { FP0.z = P.z; }

std::unique_ptr<TRefNode> TMoveZElement::Create() const {
  return std::make_unique<TMoveZElement>();
}
Extended TMoveZElement::GetLaenge() const { return std::fabs(FP1.z - FP0.z); }
// Moves both ends over the place where the tool really stands, so the tool goes straight up or
// down there even when the element was built for another X and Y. Only the two heights count for
// its length: from 20 to -5 gives 25.
void TMoveZElement::SetAktPos(const TVektor& P) {
  FP0.x = FP1.x = P.x;
  FP0.y = FP1.y = P.y;
  FLaenge = 0;
}

std::unique_ptr<TRefNode> TSimBogen::Create() const { return std::make_unique<TSimBogen>(); }

void TSimBogen::Draw(TRealWorld& World) {
  if (ToolPointWorks(Spindles)) TBogen::Draw(World);
  DrawSpindles(*this, World, Spindles);
}

void TSimBogen::DrawSpindle(TRealWorld& World, const TToolAdd* Spindle) {
  TBogen b;
  b.Assign(this);
  if (Spindle) b.MoveDelta(Spindle->DrawOffset());
  b.Draw(World);
}

void TSimBogen::AssignTo(TPersistent* Dest) const {
  TBogen::AssignTo(Dest);
  if (auto* d = dynamic_cast<TSimBogen*>(Dest)) d->Spindles = Spindles;
}

std::unique_ptr<TRefNode> TRotElement::Create() const { return std::make_unique<TRotElement>(); }
// The length is the turn in degrees, so a feed on this element acts as degrees per minute.
Extended TRotElement::GetLaenge() const { return std::fabs(RotationC); }

void TBohrung::Draw(TRealWorld& World) {
  if (ToolPointWorks(Spindles)) TGerade::Draw(World);
  DrawSpindles(*this, World, Spindles);
}

void TBohrung::AssignTo(TPersistent* Dest) const {
  TGerade::AssignTo(Dest);
  if (auto* d = dynamic_cast<TBohrung*>(Dest)) d->Spindles = Spindles;
}

std::unique_ptr<TRefNode> TBohrungVer::Create() const { return std::make_unique<TBohrungVer>(); }

// The hole is drawn at the end point. With a spindle its own diameter sets the size, otherwise the
// width of the element, and the offset applies only in the first case.
void TBohrungVer::DrawSpindle(TRealWorld& World, const TToolAdd* Spindle) {
  if (Spindle)
    World.Circle(AddVektor(P1(), Spindle->DrawOffset()), Spindle->Diameter / 2);
  else
    World.Circle(P1(), Width / 2);
}

std::unique_ptr<TRefNode> TBohrungHor::Create() const { return std::make_unique<TBohrungHor>(); }

void TBohrungHor::DrawSpindle(TRealWorld& World, const TToolAdd* Spindle) {
  const Extended r = Spindle ? Spindle->Diameter / 2 : Width / 2;
  // The second pair of points runs backwards, so the same shift by r puts it on the opposite side
  // of the axis. The four points then go round a rectangle as wide as the drill and as long as the
  // drilling.
  TVektor a0 = P0(), a1 = P1(), b1 = P1(), b0 = P0();
  kl::Parallele(a0, a1, r);
  kl::Parallele(b1, b0, r);
  TVektor pts[4] = {a0, a1, b1, b0};
  if (Spindle)
    for (TVektor& p : pts) p = AddVektor(p, Spindle->DrawOffset());
  World.Polygon(pts);
}

// ============================================================ simulator

// The modal state of one LoadProgram pass.
struct TSimulator::TParser {
  // G, F, Incremental, Factor and ModalCorrection last from line to line. Target, CChange, Turns
  // and Correction start afresh in each motion line, and Current and C are taken from the
  // simulator before each one. Current and Target are in program coordinates.
  Integer G = 0;
  TVektor Current, Target, Centre;
  Integer F = 0;
  Extended C = 0;
  Extended CChange = 0;
  Integer ModalCorrection = 0;
  bool Incremental = false;
  Extended Factor = 1.0;
  Integer Turns = 0;
  // The correction code named in this line, 0 to 2, or -1 when the line names none.
  // ModalCorrection holds the last one named.
  Integer Correction = -1;
  bool Frame = false;
  TMachine* Machine = nullptr;
};

TSimulator::TSimulator() : Clock(GetTickCount64) {
  FTravelled = std::make_unique<TKontur>();
  FTravelled->NoClosed = true;
  FTravelled->NoSort = true;
  NewSymbol();
  // The previous machine is already freed when the handlers hear of the
  // new one: nothing of it may be used any more.
  FChangeHandle = AddMachineChangeHandler([this](TMachine* Machine) {
    FClassifier.reset();
    FClassifierOf = nullptr;
    SetMachine(Machine);
  });
}

TSimulator::~TSimulator() {
  // Both handlers capture this object, so they must go before it does. The current element and the
  // symbol are released ahead of the tool changes, because they point into spindle lists which
  // those own.
  RemoveMachineChangeHandler(FChangeHandle);
  if (FRunning && ApplicationIdleHandler) ApplicationIdleHandler = nullptr;
  FCurrent.reset();
  FWalked.reset();
  FSymbol.reset();
  FTravelled.reset();
  FToolChanges.clear();
}

// Gives the symbol its view and machine again and a diameter of 10, which holds until a tool
// change sets another. A new symbol knows nothing of the tool of the last replay.
void TSimulator::NewSymbol() {
  FSymbol = std::make_unique<TToolDraw>();
  FSymbol->SetView(FView);
  FSymbol->SetMachine(FMachine);
  FSymbol->SetDiameter(10);
}

void TSimulator::SetMachine(TMachine* Machine) {
  if (Machine == FMachine) return;
  FMachine = Machine;
  FSymbol->SetMachine(Machine);
  const Extended rapid = Machine ? Machine->RapidSpeed() : 0;
  // ElementSpeed multiplies these XY and Z rates by 1000 to get millimetres per minute, so they
  // are metres per minute. A machine speed of 1 gives 60 for XY, the same as the fallback, and
  // 1800 for Z. The C axis turns 5400 degrees per minute, or 90 per second.
  FRapidXY = rapid > 0 ? rapid * 60 : 60;
  FRapidZ = FRapidXY * 30;
  FRapidC = 5400;
}

void TSimulator::SetRealWorld(TRealWorld* View) {
  if (View == FView) return;
  FView = View;
  FSymbol->SetView(View);
}

// The classifier comes first, because it has read the program lines and so holds the place and
// spindles of the latest tool change.
TMachine* TSimulator::ActiveMachine() const {
  return FClassifier ? FClassifier.get() : FMachine;
}

// Returns a machine object of the configured class that serves only to read programs. It is reused
// while both the machine's address and its section match. The old one is dropped before the new
// one is made, and the key is recorded last, so a failed creation leaves no stale entry.
TMachine& TSimulator::ClassifierFor(TMachine& Machine) {
  if (FClassifier && FClassifierOf == &Machine && FClassifierSection == Machine.Section())
    return *FClassifier;
  FClassifier.reset();
  FClassifierOf = nullptr;
  if (!Ini) throw Exception("The program settings file is not open");
  const TMachineClass cls =
      FindMachineClass(Ini->ReadInteger(Machine.Section(), "POSTPROCESSOR", 0));
  FClassifier = CreateMachine(cls, *Ini, Machine.Section());
  FClassifierOf = &Machine;
  FClassifierSection = Machine.Section();
  return *FClassifier;
}

// Positions are kept in machine coordinates, while the words of a program count in the current
// frame. Targets pass through here on their way into an element, and ToProgram takes the tool
// position back.
TVektor TSimulator::ToMachine(const TVektor& P) {
  TVektor q;
  Transform(P, q);
  return q;
}

TVektor TSimulator::ToProgram(const TVektor& P) {
  TVektor q;
  InverseTransform(P, q);
  return q;
}

template <class T>
T* TSimulator::Add(std::unique_ptr<T> E) {
  T* raw = E.get();
  AddElement(std::move(E));
  // A borrowed pointer, the element itself now belongs to the simulator's list. ParseMotionLine
  // uses it to mark the element with the correction code.
  FLastAdded = raw;
  return raw;
}

// ------------------------------------------------------------ state

void TSimulator::SetPosition(const TVektor& P) {
  TAbstractSimulator::SetPosition(P);
  FSymbol->MoveTo(TVektor{P.x, P.y, P.z + Origin().z});
}

void TSimulator::SetToolAngle(Extended A) {
  TAbstractSimulator::SetToolAngle(A);
  FSymbol->SetAngle(A);
}

void TSimulator::SetToolZ(Extended Z) {
  TAbstractSimulator::SetToolZ(Z);
  FSymbol->SetZ(Z + Origin().z);
}

void TSimulator::Reset() {
  if (FRunning) Stop();
  TAbstractSimulator::Reset();
  FRunning = false;
  FPaused = false;
  FDistance = 0;
  FLastTick = 0;
  SetSimTime(0);
  FCursor = -1;
  // The current element and the old symbol go before the tool changes are cleared further down,
  // since both may still point to the spindles of those changes.
  FCurrent.reset();
  FWalked.reset();
  FWalkedElement = nullptr;
  FPrevPos = NullVektor;
  FStartAngle = 0;
  NewSymbol();
  FTravelled->Clear();
  FToolChanges.clear();
  if (FView) FView->Changed();
}

// ------------------------------------------------------------ builders

template <class T>
T* TSimulator::AddMove(std::unique_ptr<T> E, const TVektor& End, Integer Feed, Extended CTurn) {
  E->SetP0(Position());
  E->SetP1(End);
  E->Feed = Feed;
  E->RotationC = CTurn;
  return Add(std::move(E));
}

void TSimulator::AddCorrection(Integer Flag) {
  auto e = std::make_unique<TToolCorrection>();
  e->Flag = static_cast<Byte>(Flag);
  AddMove(std::move(e), Position(), 0, 0);
}

void TSimulator::AddToolChange(const TPlaceRecord& Rec, const TVektor& Pos, Extended CAngle) {
  auto e = std::make_unique<TToolChange>();
  e->SetP0(Position());
  e->SetP1(Pos);
  // The parameter hides the method of the same name, hence the explicit this. The element stores
  // the turn, not the target: from 90 to 0 gives -90.
  e->RotationC = CAngle - this->CAngle();
  e->PlaceNr = Rec.PlaceNr;
  e->ToolType = Rec.Tooltype;
  e->Side = std::abs(Rec.Direction);
  e->Length = Rec.Length;
  e->Diameter = Rec.Diameter;
  e->PlacePosition = Rec.Position;
  e->ToolOffset = Rec.Correction;
  e->PlaceAngle = Rec.OffsetC;
  if (TMachine* m = ActiveMachine()) e->CollectSpindles(*m);
  const Integer face = e->Side;
  SetPlaceData(Rec);
  SetFace(face);
  SetPosition(Pos);
  Add(std::move(e));
}

void TSimulator::AddToolRot(Extended Angle) {
  auto e = std::make_unique<TToolRot>();
  e->Angle = Angle;
  AddMove(std::move(e), Position(), 0, 0);
}

void TSimulator::AddToolDyn(Extended Value) {
  auto e = std::make_unique<TToolDyn>();
  e->Value = Value;
  AddMove(std::move(e), Position(), 0, 0);
}

void TSimulator::AddLine(const TVektor& Target, Integer Feed, Extended CTurn) {
  AddMove(std::make_unique<TSimGerade>(), ToMachine(Target), Feed, CTurn);
}

void TSimulator::AddMoveXY(Integer Feed, Extended X, Extended Y, Extended CTurn) {
  // The words left out are filled in within the frame, not in machine coordinates. Under a rotated
  // frame a change in X and Y alone can move more than one machine axis.
  TVektor q = ToProgram(Position());
  q.x = X;
  q.y = Y;
  AddMove(std::make_unique<TMoveXYElement>(), ToMachine(q), Feed, CTurn);
}

void TSimulator::AddMoveZ(Integer Feed, Extended Z, Extended CTurn) {
  TVektor q = ToProgram(Position());
  q.z = Z;
  AddMove(std::make_unique<TMoveZElement>(), ToMachine(q), Feed, CTurn);
}

void TSimulator::AddArc(bool Clockwise, const TVektor& Target, const TVektor& Centre,
                        Extended CTurn, Integer Feed, Integer Turns) {
  // Only face 0 gets a true arc; on the other faces the move becomes a straight line from start to
  // target.
  if (Face() == 0) {
    auto b = TBogen::InitMPP(Centre, ToProgram(Position()), Target, Clockwise, clNone, 0);
    auto e = std::make_unique<TSimBogen>();
    e->Assign(b.get());
    e->SetMatrix(ViewMatrix());
    // Whole extra turns are added in the direction of the arc: a clockwise sweep of -90 degrees
    // with two turns becomes -810.
    const Extended extra = Turns * Pi2;
    e->SetPhi(e->Phi() + (Clockwise ? -extra : extra));
    e->Feed = Feed;
    e->RotationC = CTurn;
    Add(std::move(e));
  } else {
    AddMove(std::make_unique<TSimGerade>(), ToMachine(Target), Feed, CTurn);
  }
  // Calls the base method on purpose, so the position advances for the next line without the
  // symbol being moved during loading.
  TAbstractSimulator::SetPosition(ToMachine(Target));
}

void TSimulator::AddRotation(Integer Feed, Extended Angle) {
  auto e = std::make_unique<TRotElement>();
  // Both points are the tool position, so nothing travels. The sweep is in radians and RotationC
  // in degrees: 90 gives Pi / 2 here and stays 90 there.
  auto b = TBogen::Init(Position(), Position(), Angle * Pi / 180, clNone, 0);
  e->Assign(b.get());
  e->SetPhi0(CAngle() * GradPi);
  e->Feed = Feed;
  e->RotationC = Angle;
  Add(std::move(e));
}

void TSimulator::AddDrillVer(Integer Feed, Extended Depth) {
  // The difference of two converted points keeps the rotation and mirroring of the frame but drops
  // its shift. Converting the depth alone would add the frame's origin to the drilling.
  const TVektor d = SubVektor(ToMachine(TVektor{0, 0, Depth}), ToMachine(NullVektor));
  AddMove(std::make_unique<TBohrungVer>(), AddVektor(Position(), d), Feed, 0);
}

void TSimulator::AddDrillHor(Integer Feed, Extended Depth) {
  const TVektor d =
      SubVektor(ToMachine(MultVektor(Depth, FaceVektor())), ToMachine(NullVektor));
  auto e = std::make_unique<TBohrungHor>();
  e->Side = Face();
  AddMove(std::move(e), AddVektor(Position(), d), Feed, 0);
}

// ------------------------------------------------------------ program model

void TSimulator::LoadProgram(TMachine* Machine) {
  if (FRunning) Stop();
  Reset();
  SetMachine(Machine);
  // A contour left open by an earlier load is ended before the list is cleared. When one of the
  // checks below fails, the list stays empty and Start finds nothing to replay.
  EndTrace();
  GetElements().clear();
  FLoadedLines = 0;
  if (!Machine || !Machine->CanSimulate() || !FEditor || !FEditor->IsOpen()) return;
  TMachine& m = ClassifierFor(*Machine);

  SetMinPoint(NullVektor);
  SetMaxPoint(NullVektor);
  SetPosition(NullVektor);
  TParser p;
  p.Machine = &m;
  SetFace(0);

  const Integer count = FEditor->LineCount();
  for (Integer i = 1; i <= count; ++i) {
    SetLineNr(i);
    const std::string text = FEditor->Line(i);
    const Integer code = m.SimulateLine(*this, text);
    // Code 0 is a plain motion line that the simulator reads itself. For 1 to 5 the dialect has
    // already taken the line apart and its accessors supply the values. Other codes add nothing.
    switch (code) {
      case 0:
        p.C = CAngle();
        // A cycle or tool change before may have moved the tool: a word
        // the line leaves out keeps where the tool is now.
        p.Current = ToProgram(Position());
        // The blank in front lets a word at the start of the line match a search such as " X". The
        // one behind makes a bare "TRANS" match "TRANS ", which then sets a zero shift.
        ParseMotionLine(p, " " + text + " ;");
        break;
      case 1:
        EndTrace();
        // The tool rises to the safe height and turns back to 0 before the change, which is then
        // entered with angle 0.
        MoveZ(m.SafeZ(), -CAngle());
        AddToolChange(m.PlaceRecord(), Position(), 0);
        break;
      case 2:
        SetFace(m.Face());
        break;
      case 3: {
        // The drilling gets a trace of its own, so it does not join a contour milled before it.
        // The depth is negated because vertical drilling goes down in Z.
        StartTrace();
        MoveXY(m.LastPos().x, m.LastPos().y, 0);
        MoveZ(m.DrillApproach(), 0);
        AddDrillVer(RoundChecked(m.DrillFeed()), -m.DrillDepth());
        MoveZ(m.DrillApproach(), 0);
        EndTrace();
        break;
      }
      case 4: {
        StartTrace();
        MoveXY(m.LastPos().x, m.LastPos().y, m.LastC() - CAngle());
        MoveZ(m.LastPos().z, 0);
        // Remembers the place in front of the face. The approach and the drilling both run along
        // the face vector from there, and the last move returns to it.
        const TVektor here = Position();
        MoveTo(AddVektor(here, MultVektor(m.DrillApproach(), FaceVektor())), 0);
        AddDrillHor(RoundChecked(m.DrillFeed()), m.DrillDepth());
        MoveTo(here, 0);
        EndTrace();
        break;
      }
      case 5:
        EndTrace();
        MoveTo(m.LastPos(), -CAngle());
        break;
      default:
        break;
    }
  }
  EndTrace();
  FLoadedLines = count;
}

void TSimulator::ParseMotionLine(TParser& P, std::string Text) {
  // Starting from the current point makes an axis the line does not name keep its value.
  P.Target = P.Current;
  P.CChange = 0;
  P.Turns = 0;
  P.Correction = -1;

  // Frame statements change the frame and nothing else.
  static const char* const Frames[] = {"ATRANS ", "AROT ", "AMIRROR ", "TRANS ", "ROT ", "MIRROR "};
  // The additive forms have to be tried first: "ATRANS " also contains "TRANS " and would
  // otherwise replace the frame instead of adding to it. The same holds for the other two pairs.
  for (int f = 0; f < 6; ++f) {
    if (Text.find(Frames[f]) == std::string::npos) continue;
    TVektor v;
    Extended n;
    if (ReadNumber(Text, " X", true, n)) v.x = n * P.Factor;
    if (ReadNumber(Text, " Y", true, n)) v.y = n * P.Factor;
    if (ReadNumber(Text, " Z", true, n)) v.z = n * P.Factor;
    switch (f) {
      case 0: AddTrans(v); break;
      case 1: AddRot(v); break;
      case 2: AddMirror(v); break;
      case 3: SetTrans(v); break;
      case 4: SetRot(v); break;
      default: SetMirror(v); break;
    }
    // The tool has not moved, but its program coordinates have. After a lone TRANS X100, a tool at
    // machine X 150 stands at program X 50.
    P.Current = ToProgram(Position());
    return;
  }

  Integer code;
  if (ReadCode(Text, " G9", code)) P.Incremental = code > 0;
  if (Text.find("G70") != std::string::npos)
    P.Factor = 25.4L;
  else if (Text.find("G71") != std::string::npos)
    P.Factor = 1.0L;
  if (ReadCode(Text, " G", code)) P.G = code;

  Extended v;
  Extended* target[3] = {&P.Target.x, &P.Target.y, &P.Target.z};
  const Extended current[3] = {P.Current.x, P.Current.y, P.Current.z};
  static const char* const Axes[3] = {" X", " Y", " Z"};
  // With the tool at X 40, X10 leads to 10 in absolute mode and to 50 in incremental mode. In inch
  // mode, an absolute X2 becomes 50.8.
  for (int a = 0; a < 3; ++a)
    if (ReadNumber(Text, Axes[a], true, v))
      *target[a] = P.Factor * v + (P.Incremental ? current[a] : 0);

  if (ReadNumber(Text, " TURN=", false, v) && std::fabs(v) < 1e6L)
    P.Turns = static_cast<Integer>(Round(v));

  bool radius = ReadNumber(Text, " CR=", true, v);
  if (!radius) radius = ReadNumber(Text, " R", true, v);
  if (radius) {
    const Extended r = std::fabs(P.Factor * v);
    TVektor m1, m2;
    const Integer n = KreisMittelpunkt(P.Current, P.Target, r, m1, m2);
    if (n == 2) {
      // Two circles of this radius pass through both points. A positive radius asks for the arc up
      // to half a turn, a negative one for the longer arc. If m1 gives 270 degrees, a radius of 50
      // selects m2 and one of -50 keeps m1.
      const Extended s = GetArc(P.Current, P.Target, m1, P.G == 2);
      P.Centre = ((std::fabs(s) <= Pi) != (v >= 0)) ? m2 : m1;
    } else if (n == 1) {
      P.Centre = m1;
    } else {
      P.Centre = MidPoint(P.Current, P.Target);
    }
  } else {
    Extended i = 0, j = 0;
    const bool hasI = ReadNumber(Text, " I", true, i);
    const bool hasJ = ReadNumber(Text, " J", true, j);
    // From X 100, I-20 puts the centre at -20 with absolute centres and at 80 otherwise. A missing
    // word leaves the centre level with the current point on that axis in both cases.
    if (P.Machine && P.Machine->AbsoluteCentre()) {
      P.Centre.x = hasI ? P.Factor * i : P.Current.x;
      P.Centre.y = hasJ ? P.Factor * j : P.Current.y;
    } else {
      if (!hasI) i = 0;
      if (!hasJ) j = 0;
      P.Centre.x = P.Factor * i + P.Current.x;
      P.Centre.y = P.Factor * j + P.Current.y;
    }
    P.Centre.z = P.Target.z;
  }

  if (ReadNumber(Text, " C=IC(", true, v)) {
    P.CChange = v;
    P.C += v;
  } else {
    P.CChange = 0;
    if (ReadNumber(Text, " C=DC(", true, v)) {
      // Takes the shorter way round: from 350 to 10 the difference of -340 becomes 20. AC below
      // allows up to a full turn either way, and a plain C keeps the whole difference, so 0 to 720
      // turns twice.
      P.CChange = IntoRange(Range360Grad(v) - Range360Grad(P.C), 180);
      P.C = v;
    } else if (ReadNumber(Text, " C=AC(", true, v)) {
      P.CChange = IntoRange(v - P.C, 360);
      P.C = v;
    } else if (ReadCWord(Text, v)) {
      P.CChange = v - P.C;
      P.C = v;
    }
  }

  // The feed is scaled like a length, so F10 in inch mode becomes 254. A value that does not fit
  // an Integer leaves the previous feed in force.
  if (ReadNumber(Text, " F", false, v)) {
    const Extended f = P.Factor * v;
    if (std::fabs(f) < 2147483647.0L) P.F = static_cast<Integer>(Round(f));
  }

  if (ReadCode(Text, " G4", code) && code <= 2) P.Correction = code;

  // The element, if the line asks for one.
  const Integer corr = P.Correction;
  // Switching the correction on closes the open contour, because the replay corrects a contour as
  // a whole. The path before the switch would otherwise be shifted with it.
  if (corr > 0 && P.ModalCorrection == 0) EndTrace();
  if (corr >= 0) P.ModalCorrection = corr;
  const Extended dist = Abstand3(P.Current, P.Target);
  const bool arc = P.G == 2 || P.G == 3;
  // A full circle ends where it starts, so its distance is 0 and the distance to the centre has to
  // decide: G2 I20 is kept. A line that only sets a feed produces no element.
  const bool wanted = dist >= 0.001L || (arc && XYDistance(P.Current, P.Centre) > 0.0005L) ||
                      P.CChange != 0 || corr >= 0;
  if (wanted) {
    if (!Trace() && (P.G >= 1 || corr >= 0)) StartTrace();
    // Cleared so that the correction code below cannot land on the element of an earlier line when
    // this one adds none.
    FLastAdded = nullptr;
    switch (P.G) {
      case 0:
        // A rapid move ends the contour only while no correction is active; under correction it
        // stays part of it.
        if (corr < 0 && P.ModalCorrection == 0) EndTrace();
        if (dist < 0.001L)
          AddRotation(-1, P.CChange);
        else
          MoveTo(P.Target, P.CChange);
        break;
      case 1:
        if (dist < 0.001L)
          AddRotation(P.F, P.CChange);
        else
          AddLine(P.Target, P.F, P.CChange);
        break;
      default:
        AddArc(P.G == 2, P.Target, P.Centre, P.CChange, P.F, P.Turns);
        break;
    }
    if (FLastAdded) FLastAdded->Korrektur = corr;
  }
  P.Current = ToProgram(Position());
}

// ------------------------------------------------------------ replay

void TSimulator::SetSimTime(Extended T) {
  if (T == FSimTime) return;
  FSimTime = T;
  if (FInOnTime || !OnTime) return;
  // A handler that changes the time itself stores the new value but is not called again from
  // within its own call.
  FInOnTime = true;
  try {
    OnTime(this);
  } catch (...) {
    FInOnTime = false;
    throw;
  }
  FInOnTime = false;
}

void TSimulator::Start() {
  if (FRunning && FPaused) {
    SetPaused(false);
    return;
  }
  if (FRunning) Stop();
  FCursor = -1;
  FWalked.reset();
  FWalkedElement = nullptr;
  FCurrent.reset();
  if (FEditor) FEditor->SelectLine(1);
  FSymbol->SetCorrection(false);
  SetSimTime(0);
  FDistance = 0;
  FStartAngle = 0;
  SetToolAngle(0);
  // The replay starts above the origin at the safe height, with the C axis at 0, whatever the
  // loading left behind.
  SetPosition(TVektor{0, 0, FMachine ? FMachine->SafeZ() : 0});
  if (!NextElement()) return;
  // Undoes the update level on which Stop leaves the symbol hidden.
  FSymbol->EndUpdate();
  FRunning = true;
  FLastTick = 0;
  FStartTick = Clock ? Clock() : GetTickCount64();
  ApplicationIdleHandler = [this] { return Idle(); };
}

void TSimulator::Stop() {
  if (FRunning) {
    FRunning = false;
    ApplicationIdleHandler = nullptr;
  }
  // Hidden once; a second stop does not hide it deeper.
  if (FSymbol->UpdateCount() == 0) FSymbol->BeginUpdate();
  if (FEditor) FEditor->SetCaretLine(FLoadedLines);
}

void TSimulator::SetPaused(bool Value) {
  if (Value == FPaused) return;
  FPaused = Value;
  if (OnChange) OnChange(this);
}

bool TSimulator::Idle() {
  const Int64 now = Clock ? Clock() : GetTickCount64();
  Advance(now - FStartTick);
  return !FRunning;
}

void TSimulator::Advance(Int64 Elapsed) {
  // Step lets messages through, and these can lead back here by way of the idle handler. The
  // nested call returns at once, so two steps never work on the same element.
  if (FStepping) return;
  FStepping = true;
  try {
    Step(Elapsed);
  } catch (...) {
    FStepping = false;
    throw;
  }
  FStepping = false;
}

void TSimulator::Step(Int64 Elapsed) {
  if (FRunning && !FPaused && SpeedFactor > 0 && FCurrent) {
    // Elapsed is in milliseconds and speeds are per minute: at 6000, half a second adds 50 to the
    // distance already covered. One call may pass several short elements in the loop below.
    Extended dt = 0.001L * SpeedFactor * static_cast<Extended>(Elapsed - FLastTick);
    Extended d = ElementSpeed() * dt / 60 + FDistance;
    while (FRunning && FCurrent) {
      const Extended speed = ElementSpeed();
      const Extended length = FCurrent->GetLaenge();
      // An element without speed is passed at once without using up time.
      if (speed > 0 && d < length) break;
      if (ProcessMessagesHook) {
        ProcessMessagesHook(false);
        while (FPaused && FRunning) ProcessMessagesHook(true);
      } else if (FPaused) {
        return;
      }
      // The messages let through above may have stopped or reset the replay, so the element must
      // be checked again before use.
      if (!FRunning || !FCurrent) return;
      // The part of the time that reaches past the end goes to the next element. With 50 travelled
      // at 6000 on a length of 40, 0.1 seconds remain.
      const Extended rest = speed > 0 ? (d - length) * 60 / speed : dt;
      const Extended used = dt - rest;
      dt = rest;
      SetSimTime(FSimTime + used);
      MoveTool(FCurrent->P1(), FStartAngle + FCurrent->RotationC);
      FStartAngle = GetToolAngle();
      if (!NextElement()) {
        FDistance = d;
        Stop();
        return;
      }
      TVektor here;
      GetPosition(here);
      // The element takes over the real tool position before the tool is put on its start. A tool
      // change may have moved the tool point since the element was built.
      FCurrent->SetAktPos(here);
      MoveTool(FCurrent->P0(), FStartAngle);
      d = ElementSpeed() * dt / 60;
    }
    if (!FCurrent) return;
    FDistance = d;
    SetSimTime(FSimTime + dt);
    const Extended length = FCurrent->GetLaenge();
    // Keeps the division below from running with a length of practically 0; the tool goes straight
    // to the end.
    if (length < 1e-12L) {
      MoveTool(FCurrent->P1(), FStartAngle + FCurrent->RotationC);
    } else {
      // The same fraction drives path and turn: 50 of 200 gives a quarter of the way and a quarter
      // of the rotation.
      const Extended t = FDistance / length;
      MoveTool(FCurrent->GetPartPoint(t), t * FCurrent->RotationC + FStartAngle);
    }
  }
  // Taken over also when the call finds the replay paused, so that this time is not made up in one
  // jump afterwards.
  FLastTick = Elapsed;
}

Extended TSimulator::ElementSpeed() const {
  Extended speed;
  if (!FCurrent) {
    speed = FRapidXY * 1000;
  } else if (FCurrent->Feed >= 0) {
    speed = FCurrent->Feed;
  } else {
    const TElement& e = *FCurrent;
    // The slowest axis sets the time of a rapid move. At an XY rate of 60, 600 millimetres take
    // 0.01 minutes, but a turn of 90 degrees takes 1/60, so the move runs at 36000 instead of
    // 60000.
    Extended t = XYDistance(e.P0(), e.P1()) / (FRapidXY * 1000);
    if (e.ChangesZ()) t = std::max(t, std::fabs(e.P1().z - e.P0().z) / (FRapidZ * 1000));
    if (e.ChangesC()) t = std::max(t, std::fabs(e.RotationC) / FRapidC);
    const Extended length = e.GetLaenge();
    speed = (t != 0 && length != 0) ? length / t : FRapidXY * 1000;
  }
  return speed / FSpeedDivisor;
}

void TSimulator::DrawPathElement(TElement& E) {
  TCanvas* canvas = FView ? FView->Canvas() : nullptr;
  if (!canvas) return;
  TPen& pen = FView->GetPen();
  pen.Color = clYellow;
  pen.Style = psSolid;
  pen.Mode = pmCopy;
  SetClipping(true);
  try {
    E.Draw(*FView);
  } catch (...) {
    SetClipping(false);
    throw;
  }
  SetClipping(false);
}

bool TSimulator::NextElement() {
  // Only an element with one end below the surface leaves a mark. It is added to the travelled
  // path with the diameter of the tool that made it, before a tool change further down can alter
  // that.
  if (FCurrent && (FCurrent->P0().z < 0 || FCurrent->P1().z < 0)) {
    auto copy = CopyElement(*FCurrent);
    copy->Width = FSymbol->ToolDiameter();
    TElement* raw = copy.get();
    FTravelled->AddElement(std::move(copy));
    FSymbol->BeginUpdate();
    try {
      DrawPathElement(*raw);
    } catch (...) {
      FSymbol->EndUpdate();
      throw;
    }
    FSymbol->EndUpdate();
  }

  TSimElements& list = GetElements();
  TElement* candidate = nullptr;
  for (;;) {
    candidate = nullptr;
    if (FWalked) {
      FWalkedElement = FWalkedElement ? FWalkedElement->Next() : FWalked->Head();
      if (!FWalkedElement) {
        FWalked.reset();
        continue;
      }
      candidate = FWalkedElement;
    } else {
      ++FCursor;
      if (FCursor >= static_cast<std::ptrdiff_t>(list.size())) {
        // Holds the cursor at the end, so a further call returns false again without counting on.
        FCursor = static_cast<std::ptrdiff_t>(list.size());
        return false;
      }
      TPersistent* entry = list[static_cast<std::size_t>(FCursor)].get();
      if (auto* e = dynamic_cast<TElement*>(entry)) {
        candidate = e;
      } else if (auto* k = dynamic_cast<TKontur*>(entry)) {
        // The correction by half the tool diameter is applied to a copy. The loaded contour stays
        // as programmed, and the next replay does not shift it a second time.
        FWalked = std::make_unique<TKontur>();
        FWalked->Assign(k);
        FWalked->Korrektur(FSymbol->ToolDiameter() / 2);
        FWalkedElement = nullptr;
        continue;
      } else {
        return false;
      }
    }
    if (auto* change = dynamic_cast<TToolChange*>(candidate)) {
      // The symbol and the elements replayed with it point to the
      // spindles; the copy outlives the walked contour the change may come
      // from and stays until the next reset, as the travelled path does.
      auto copy = CopyElement(*change);
      FToolChanges.emplace_back(static_cast<TToolChange*>(copy.release()));
      FToolChanges.back()->ApplyTo(*FSymbol);
      // The new tool may have its tool point elsewhere, so the position follows the symbol.
      // Changers take no time and the search goes on to the next real element.
      SetPosition(FSymbol->GetToolPoint());
      continue;
    }
    if (auto* changer = dynamic_cast<TToolChanger*>(candidate)) {
      changer->ApplyTo(*FSymbol);
      SetPosition(FSymbol->GetToolPoint());
      continue;
    }
    break;
  }

  // A copy again, because SetAktPos changes end points during the replay and must not alter the
  // loaded program.
  FCurrent = CopyElement(*candidate);
  const TToolAddList* spindles = FSymbol->Spindles();
  if (auto* g = dynamic_cast<TSimGerade*>(FCurrent.get())) g->Spindles = spindles;
  if (auto* b = dynamic_cast<TSimBogen*>(FCurrent.get())) b->Spindles = spindles;
  if (auto* h = dynamic_cast<TBohrung*>(FCurrent.get())) h->Spindles = spindles;
  if (FEditor) FEditor->SelectLine(FCurrent->Tag);
  return true;
}

void TSimulator::MoveTool(const TVektor& Point, Extended Angle) {
  bool redraw = true;
  if (FView) {
    TPoint a, b;
    TVektor here;
    GetPosition(here);
    const bool okA = FView->WorldToScreen(Point, a);
    const bool okB = FView->WorldToScreen(here, b);
    // A step within one pixel is drawn only when the angle changes. The same applies when either
    // point cannot be converted to the screen.
    if (!(okA && okB && !(a == b))) redraw = std::fabs(Angle - GetToolAngle()) >= 1e-8L;
  }
  if (redraw) {
    FSymbol->BeginUpdate();
    try {
      // Recorded only on steps that are drawn, so it is the point from which DrawCurrentPart
      // judges whether the tool has moved and cut.
      GetPosition(FPrevPos);
      SetPosition(Point);
      SetToolAngle(Angle);
      DrawCurrentPart();
    } catch (...) {
      FSymbol->EndUpdate();
      throw;
    }
    FSymbol->EndUpdate();
  } else {
    // The position keeps the height too: the next move that is drawn
    // starts from it and must not count as below the surface when the tool
    // has risen meanwhile.
    TVektor here;
    // X and Y stay at the last drawn point, so steps smaller than a pixel add up until they are
    // worth drawing.
    GetPosition(here);
    here.z = Point.z;
    TAbstractSimulator::SetPosition(here);
    SetToolZ(Point.z);
  }
  if (OnMove) OnMove(this);
}

void TSimulator::DrawCurrentPart() {
  if (!FCurrent || !FView || !FView->Canvas()) return;
  TVektor here;
  GetPosition(here);
  // A pure height change leaves no new track, nor does a step that starts and ends at or above the
  // surface. The copy is then cut off at the tool, so the rest of the element stays undrawn.
  if (XYDistance(FPrevPos, here) < 0.001L) return;
  if (FPrevPos.z >= 0 && here.z >= 0) return;
  auto copy = CopyElement(*FCurrent);
  copy->CutTo(here, false);
  copy->Width = FSymbol->ToolDiameter();
  // The diameter in pixels: 20 at a scale of 0.5 gives 10.
  FView->GetPen().Width = static_cast<Integer>(Round(FSymbol->ToolDiameter() * FView->Scale()));
  DrawPathElement(*copy);
}

void TSimulator::SetClipping(bool On) {
  FClipping = On;
  TCanvas* canvas = FView ? FView->Canvas() : nullptr;
  if (!canvas) return;
  if (!On) {
    canvas->RemoveClip();
    return;
  }
  // Drawing is limited to the panel, from the origin to its dimensions. If that rectangle cannot
  // be converted to the screen, no clipping is set.
  const TVektor size = FMachine ? FMachine->PanelDim() : NullVektor;
  TRect r;
  if (FView->WorldRectToScreen(MakeFRect(NullVektor, TVektor{size.x, size.y, 0}), r))
    canvas->IntersectClipRect(r);
}

void TSimulator::Redraw() {
  if (!FView || !FView->Canvas()) return;
  const bool paused = FPaused;
  // Set directly and not through SetPaused, so OnChange is not raised for a pause that lasts only
  // while drawing. The earlier state comes back even when drawing fails.
  FPaused = true;
  auto restore = [&] { FPaused = paused; };
  try {
    TPen& pen = FView->GetPen();
    for (const auto& entry : GetElements()) {
      pen.Color = clBlack;
      pen.Width = 1;
      pen.Mode = pmCopy;
      if (auto* k = dynamic_cast<TKontur*>(entry.get())) {
        pen.Style = psSolid;
        k->Draw(*FView);
      } else if (auto* e = dynamic_cast<TElement*>(entry.get())) {
        pen.Style = psDash;
        e->Draw(*FView);
      }
    }
    pen.Color = clYellow;
    pen.Style = psSolid;
    pen.Mode = pmCopy;
    SetClipping(true);
    try {
      FTravelled->Draw(*FView);
      DrawCurrentPart();
    } catch (...) {
      SetClipping(false);
      throw;
    }
    SetClipping(false);
    FSymbol->RebuildOutline();
    FSymbol->Draw(false);
  } catch (...) {
    restore();
    throw;
  }
  restore();
}

}  // namespace kl
