// The NC simulator: reads the machine program shown in the NC view into path
// elements (the current machine's writer classifies each line) and replays
// them in simulated time, moving the tool symbol along the path and painting
// what the tool has cut.
#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "geometry/Konturen.h"
#include "machine/Maschine.h"
#include "machine/SimBase.h"
#include "platform/Types.h"

namespace kl {

class TRealWorld;

// ------------------------------------------------------------ platform hooks

// The read-only text view that shows the machine program.
class TNcView {
public:
  virtual ~TNcView();
  virtual Integer LineCount() const = 0;
  // Line N, 1-based.
  virtual std::string Line(Integer N) const = 0;
  virtual bool IsOpen() const = 0;
  // Marks line N as the one being replayed.
  virtual void SelectLine(Integer N) = 0;
  virtual void SetCaretLine(Integer N) = 0;
};

// The application's idle event: called whenever the application has nothing
// else to do; the handler returns true when it is done, so the application
// may wait for the next message. The simulator installs and clears it.
using TIdleHandler = std::function<bool()>;
extern TIdleHandler ApplicationIdleHandler;

// Lets the application process its pending messages once; with Wait set it
// first waits for the next one instead of returning at once. None: nothing
// is processed.
using TProcessMessages = std::function<void(bool Wait)>;
extern TProcessMessages ProcessMessagesHook;

// ------------------------------------------------------------ path elements

// An element that changes the tool symbol instead of moving.
class TToolChanger : public TElement {
public:
  std::string ClassName() const override { return "TToolChanger"; }
  virtual void ApplyTo(TToolDraw& Symbol) = 0;
};

class TToolCorrection : public TToolChanger {
public:
  std::string ClassName() const override { return "TToolCorrection"; }
  std::unique_ptr<TRefNode> Create() const override;
  void ApplyTo(TToolDraw& Symbol) override;
  Byte Flag = 0;

protected:
  void AssignTo(TPersistent* Dest) const override;
};

// A tool change; Side holds the place's direction code.
class TToolChange : public TToolChanger {
public:
  std::string ClassName() const override { return "TToolChange"; }
  std::unique_ptr<TRefNode> Create() const override;
  void ApplyTo(TToolDraw& Symbol) override;
  // The spindles that work together: the machine's further spindles, or
  // the changed tool alone.
  void CollectSpindles(TMachine& Machine);

  TVektor PlacePosition;
  TToolAddList Spindles;
  Extended Length = 0;
  Extended Diameter = 0;
  Integer PlaceNr = 0;
  Integer ToolType = 0;
  TVektor ToolOffset;
  Extended PlaceAngle = 0;

protected:
  void AssignTo(TPersistent* Dest) const override;
};

class TToolRot : public TToolChanger {
public:
  std::string ClassName() const override { return "TToolRot"; }
  std::unique_ptr<TRefNode> Create() const override;
  void ApplyTo(TToolDraw& Symbol) override;
  Extended Angle = 0;

protected:
  void AssignTo(TPersistent* Dest) const override;
};

class TToolDyn : public TToolChanger {
public:
  std::string ClassName() const override { return "TToolDyn"; }
  std::unique_ptr<TRefNode> Create() const override;
  void ApplyTo(TToolDraw& Symbol) override;
  Extended Value = 0;

protected:
  void AssignTo(TPersistent* Dest) const override;
};

// A straight move; drawn once more per working spindle.
class TSimGerade : public TGerade {
public:
  std::string ClassName() const override { return "TSimGerade"; }
  std::unique_ptr<TRefNode> Create() const override;
  void Draw(TRealWorld& World) override;
  // Spindle none: the element itself.
  virtual void DrawSpindle(TRealWorld& World, const TToolAdd* Spindle);
  const TToolAddList* Spindles = nullptr;  // not owned

protected:
  void AssignTo(TPersistent* Dest) const override;
};

class TMoveXYElement : public TSimGerade {
public:
  std::string ClassName() const override { return "TMoveXYElement"; }
  std::unique_ptr<TRefNode> Create() const override;
  Extended GetLaenge() const override;
  void SetAktPos(const TVektor& P) override;
};

class TMoveZElement : public TSimGerade {
public:
  std::string ClassName() const override { return "TMoveZElement"; }
  std::unique_ptr<TRefNode> Create() const override;
  Extended GetLaenge() const override;
  void SetAktPos(const TVektor& P) override;
};

class TSimBogen : public TBogen {
public:
  std::string ClassName() const override { return "TSimBogen"; }
  std::unique_ptr<TRefNode> Create() const override;
  void Draw(TRealWorld& World) override;
  virtual void DrawSpindle(TRealWorld& World, const TToolAdd* Spindle);
  const TToolAddList* Spindles = nullptr;  // not owned

protected:
  void AssignTo(TPersistent* Dest) const override;
};

// A turn of the C axis about the current point; its length is the turn in
// degrees.
class TRotElement : public TSimBogen {
public:
  std::string ClassName() const override { return "TRotElement"; }
  std::unique_ptr<TRefNode> Create() const override;
  Extended GetLaenge() const override;
};

class TBohrung : public TGerade {
public:
  std::string ClassName() const override { return "TBohrung"; }
  void Draw(TRealWorld& World) override;
  virtual void DrawSpindle(TRealWorld& World, const TToolAdd* Spindle) = 0;
  const TToolAddList* Spindles = nullptr;  // not owned

protected:
  void AssignTo(TPersistent* Dest) const override;
};

class TBohrungVer : public TBohrung {
public:
  std::string ClassName() const override { return "TBohrungVer"; }
  std::unique_ptr<TRefNode> Create() const override;
  void DrawSpindle(TRealWorld& World, const TToolAdd* Spindle) override;
};

class TBohrungHor : public TBohrung {
public:
  std::string ClassName() const override { return "TBohrungHor"; }
  std::unique_ptr<TRefNode> Create() const override;
  void DrawSpindle(TRealWorld& World, const TToolAdd* Spindle) override;
};

// ------------------------------------------------------------ simulator

class TSimulator;
using TSimulatorEvent = std::function<void(TSimulator* Sender)>;

class TSimulator : public TAbstractSimulator {
public:
  TSimulator();
  ~TSimulator() override;

  void SetMachine(TMachine* Machine);
  void SetRealWorld(TRealWorld* View);
  void SetEditor(TNcView* Editor) { FEditor = Editor; }
  // Builds the element list from the NC view's text. Lines are classified
  // by a machine of the simulator's own, made from the machine's settings
  // section, so a generation running with Machine is not disturbed.
  void LoadProgram(TMachine* Machine);

  // --- overrides of the simulation state ---
  void SetPosition(const TVektor& P) override;
  void SetToolAngle(Extended A) override;
  void SetToolZ(Extended Z) override;
  void Reset() override;

  // --- element builders ---
  void AddCorrection(Integer Flag) override;
  void AddToolChange(const TPlaceRecord& Rec, const TVektor& Position, Extended CAngle) override;
  void AddToolRot(Extended Angle) override;
  void AddToolDyn(Extended Value) override;
  void AddLine(const TVektor& Target, Integer Feed, Extended CTurn) override;
  void AddMoveXY(Integer Feed, Extended X, Extended Y, Extended CTurn) override;
  void AddMoveZ(Integer Feed, Extended Z, Extended CTurn) override;
  void AddArc(bool Clockwise, const TVektor& Target, const TVektor& Centre, Extended CTurn,
              Integer Feed, Integer Turns) override;
  void AddRotation(Integer Feed, Extended Angle) override;
  void AddDrillVer(Integer Feed, Extended Depth) override;
  void AddDrillHor(Integer Feed, Extended Depth) override;

  // --- replay ---
  void Start();
  void Stop();
  void SetPaused(bool Value);
  void Redraw();
  // One step of the replay, Elapsed milliseconds after Start.
  void Advance(Int64 Elapsed);
  // The idle handler: one step at the clock's time; true when not running.
  bool Idle();
  // mm/min (degrees/min for a pure C turn) of the current element.
  Extended ElementSpeed() const;
  bool NextElement();
  void MoveTool(const TVektor& Point, Extended Angle);
  void DrawCurrentPart();
  void SetClipping(bool On);
  void SetSimTime(Extended T);

  bool Running() const { return FRunning; }
  bool Paused() const { return FPaused; }
  Extended SpeedFactor = 1.0;
  Extended SimTime() const { return FSimTime; }
  Extended Distance() const { return FDistance; }
  Extended RapidXY() const { return FRapidXY; }
  Extended RapidZ() const { return FRapidZ; }
  Extended RapidC() const { return FRapidC; }
  TMachine* Machine() const { return FMachine; }
  // The viewport the replay draws on; none before SetRealWorld.
  TRealWorld* RealWorld() const { return FView; }
  TToolDraw& ToolSymbol() const { return *FSymbol; }
  TKontur& TravelledPath() const { return *FTravelled; }
  TElement* CurrentElement() const { return FCurrent.get(); }
  Integer LoadedLineCount() const { return FLoadedLines; }
  // The machine that classified the last program; none before.
  TMachine* Classifier() const { return FClassifier.get(); }

  TSimulatorEvent OnMove, OnChange, OnTime;
  // Milliseconds of the replay clock; the platform's tick count unless a
  // test puts its own clock here.
  std::function<Int64()> Clock;

private:
  struct TParser;
  void ParseMotionLine(TParser& P, std::string Text);
  // The machine that classifies lines for Machine, made anew when the
  // machine changed.
  TMachine& ClassifierFor(TMachine& Machine);
  TMachine* ActiveMachine() const;
  // Adds E and remembers it as the element the last builder made.
  template <class T>
  T* Add(std::unique_ptr<T> E);
  // Adds E from the current position to End.
  template <class T>
  T* AddMove(std::unique_ptr<T> E, const TVektor& End, Integer Feed, Extended CTurn);
  void NewSymbol();
  void Step(Int64 Elapsed);
  TVektor ToMachine(const TVektor& P);
  TVektor ToProgram(const TVektor& P);
  void DrawPathElement(TElement& E);

  TMachine* FMachine = nullptr;
  TNcView* FEditor = nullptr;
  TRealWorld* FView = nullptr;
  std::unique_ptr<TToolDraw> FSymbol;
  std::unique_ptr<TKontur> FTravelled;
  Integer FLoadedLines = 0;
  Extended FRapidXY = 60, FRapidZ = 1800, FRapidC = 5400;
  TMachinePtr FClassifier;
  TMachine* FClassifierOf = nullptr;
  std::string FClassifierSection;
  TMachineChangeHandle FChangeHandle = 0;
  TElement* FLastAdded = nullptr;

  bool FRunning = false;
  bool FPaused = false;
  Extended FDistance = 0;
  Int64 FStartTick = 0;
  Int64 FLastTick = 0;
  Extended FSpeedDivisor = 1.0;
  Extended FSimTime = 0;
  std::ptrdiff_t FCursor = -1;
  std::unique_ptr<TKontur> FWalked;
  TElement* FWalkedElement = nullptr;
  std::unique_ptr<TElement> FCurrent;
  // Copies of the tool changes applied since the last reset.
  std::vector<std::unique_ptr<TToolChange>> FToolChanges;
  TVektor FPrevPos;
  Extended FStartAngle = 0;
  bool FClipping = false;
  bool FStepping = false;
  bool FInOnTime = false;
};

}  // namespace kl
