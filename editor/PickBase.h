// Picking handlers and the base of the construction tools. A click in the
// drawing area goes down a chain of small handlers to the deepest one; each
// turns clicks into a point by its snap mode or picks the display object
// under the click, and reports upwards with Done. A tool (TConstructor) is
// the top of the chain; it collects its points in three point references.
#pragma once
#include <QPointer>
#include <functional>
#include <memory>
#include <string>
#include "editor/Aktuell.h"
#include "geometry/BaseObjs.h"
#include "geometry/Geobase.h"
#include "items/Typedisp.h"
#include "platform/Types.h"

namespace kl {

class TAktuell;
class TDispList;
class TItemBase;
class TKelmDoc;
class TRealWorld;

// A pick found no display object.
class ENoObjectFound : public ECadException {
public:
  ENoObjectFound();
};

// Snap modes (the tags of the editor's snap buttons).
enum : Integer {
  modDirect = 1,
  modEnd = 2,
  modCenter = 3,
  modIntersect = 4,
  modMid = 5,
  modAkt = 6,
  modRel = 7,
  modAbs = 8,
  modTangent = 9,
  modLot = 10,
  modPol = 11,
  modNew = 12,
  modIntersect2 = 10004,  // waiting for the second object
  modMid2 = 10005,        // waiting for the second point
};

// Kinds of the coordinate windows.
enum : Integer { ciAbsolute = 0, ciRelative = 1, ciPolar = 2 };

class TPickBase;

using TPickNotifyEvent = std::function<void(TPickBase* Sender)>;
using TGetRealWorldEvent = std::function<TRealWorld*()>;
using TGetDispListEvent = std::function<TDispList*()>;
using TGetDocumentEvent = std::function<TKelmDoc*()>;
using TModeChangedEvent = std::function<void(Integer Mode)>;
using TCoordInputEvent = std::function<bool(Integer Kind, TVektor& Point)>;
using TShowPromptEvent = std::function<void(const std::string& Text)>;

// One handler of the chain. The owner is either the object that started
// the tool (not a handler) or the parent handler; a handler owns its child.
class TPickBase {
public:
  explicit TPickBase(void* Owner, TPickBase* OwnerHandler = nullptr);
  virtual ~TPickBase();
  TPickBase(const TPickBase&) = delete;
  TPickBase& operator=(const TPickBase&) = delete;

  void* Owner() const { return FOwner; }
  TPickBase* OwnerHandler() const { return FOwnerHandler; }
  TPickBase* Child() const { return FChild.get(); }
  TDispBase* PickedObject = nullptr;
  TVektor Point;
  Integer Mode() { return GetMode(); }
  const std::string& Prompt() const { return FPrompt; }

  // Hooks; each is asked first, else the owner handler answers.
  TPickNotifyEvent OnDone;
  TGetRealWorldEvent OnGetRealWorld;
  TGetDispListEvent OnGetDispList;
  TGetDocumentEvent OnGetDocument;
  TModeChangedEvent OnModeChanged;
  TCoordInputEvent OnCoordInput;
  TShowPromptEvent OnShowPrompt;
  TEvaluateEvent OnEvaluate;

  virtual TDispList* GetDispList();
  virtual TRealWorld* GetRealWorld();
  virtual TKelmDoc* GetDocument();
  virtual bool InputCoordinates(Integer Kind, TVektor& P);
  virtual Integer GetMode();
  // Frees the old child; the new one takes this handler's current point.
  virtual void SetChild(std::unique_ptr<TPickBase> NewChild);
  virtual void PointInput(const TVektor& P);
  virtual void SetMode(Integer M);
  virtual void SetPrompt(const std::string& Text);
  virtual void GetPromptText(Integer Step, std::string& Text);
  virtual void ChildDone(TPickBase* AChild);
  // Reports that the input is complete. The report may free this handler:
  // nothing of it may be used afterwards.
  virtual void Done();
  virtual void ModeChanged(Integer M);
  virtual void ShowPrompt(const std::string& Text);
  virtual void ResetPick();
  virtual void Track(const TVektor& P);

  // Entry points of the editor; every exception ends the call silently.
  void Click(const TVektor& P);
  void ChangeMode(Integer M);
  TVektor GetLastPoint();
  void SetLastPoint(const TVektor& P);
  std::string Evaluate(const std::string& Expression);
  // The deepest handler of the chain.
  TPickBase* Deepest();

protected:
  Integer FMode = modDirect;
  TVektor FLastPoint;
  std::string FPrompt;

private:
  void* FOwner;
  TPickBase* FOwnerHandler;
  std::unique_ptr<TPickBase> FChild;
};

// Delivers one point by its snap mode.
class TPickPointAbstract : public TPickBase {
public:
  using TPickBase::TPickBase;
  Integer GetMode() override;
  void SetMode(Integer M) override;
  void ChildDone(TPickBase* AChild) override;
  void Track(const TVektor& P) override;

private:
  // Mode 5's first point.
  TVektor FFirst;
};

// Takes the clicked point itself.
class TPickPoint : public TPickPointAbstract {
public:
  using TPickPointAbstract::TPickPointAbstract;
  void PointInput(const TVektor& P) override;
};

// Picks the display object under the click.
class TPickObject : public TPickPointAbstract {
public:
  using TPickPointAbstract::TPickPointAbstract;
  void PointInput(const TVektor& P) override;
  // A mode change while an object is awaited goes to the owner handler.
  void SetMode(Integer M) override;
};

// The base of the construction tools.
class TConstructor : public TPickBase {
public:
  explicit TConstructor(void* Owner);
  ~TConstructor() override;

  Integer Step() const { return FStep; }
  bool Ortho = false;
  // The item being built; none between constructions.
  TItemBase* NewItem = nullptr;

  virtual void SetStep(Integer S);
  virtual void Constrain(TVektor& P);
  // The tool's current-element window, or none.
  virtual TAktuell* GetAktuell();

  TPointRef* GetPointRef(Integer Index);
  void GetPoint(Integer Index, TVektor& P);
  void SetPointRef(Integer Index, TVektor P);

  // Second stage of construction, run by the factory: what C++ cannot call
  // from the base's constructor (window hook, prompt of step 0, first child).
  virtual void Init();

protected:
  Integer FStep = 0;
  // The tool window may go first when the program ends with a tool active.
  QPointer<TAktuell> FAktuell;
  std::unique_ptr<TPointRef> FPoints[3];
};

// Tools whose first input is a point.
class TPointConstructor : public TConstructor {
public:
  using TConstructor::TConstructor;
  void Constrain(TVektor& P) override;
  void Init() override;
};

// The current-element window of a kind, as the editor hosts them; none
// while unset.
extern std::function<TAktuell*(TAktuellKind Kind)> AktuellWindow;

// Shows the message of a failed snap or construction.
void ShowCadError(const std::exception& E);

}  // namespace kl
