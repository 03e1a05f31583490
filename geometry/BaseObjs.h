// Base objects of the workpiece model: object ids, owners, batched change
// notification with observers, the evaluation chain of expression texts and
// the versioned stream form; and the expression-valued parameters built on
// them.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "geometry/Geobase.h"
#include "geometry/Reflists.h"
#include "platform/Classes.h"
#include "platform/Types.h"

namespace kl {

class TStream;
class TStringList;
class TCustomIniFile;
class TLengUnit;
class TBaseObject;
class TChangingObject;
class TUpdateObj;
class TDependantList;

// Sender is the object that changed (or the length unit that switched).
using TNotifyEvent = std::function<void(TPersistent* Sender)>;
// Turns an expression text into its value text; the empty text means the
// expression could not be evaluated.
using TEvaluateEvent = std::function<std::string(const std::string& Text)>;

// ---------------------------------------------------------------------------
// Object id map and thread ownership

// Start-up of the object id map: the calling thread becomes the one thread
// that may create, number, update and free base objects. Without this call
// the first thread that touches the map takes that role.
void InitObjectIdMap();
// True on the thread that owns the object id map.
bool IsMainThread();

// The object registered under Id, or none.
TBaseObject* FindBaseObjectById(Cardinal Id);
// Number of objects registered (for diagnostics and tests).
std::size_t ObjectIdMapCount();
// The counter behind new ids: the n-th object created gets the id n.
Cardinal LastObjectId();

// Bounds of a parentless object's axis when the evaluator does not know
// "DX", "DY" or "DZ"; the settings install the default panel size here.
using TPanelSizeHook = std::function<Extended(Integer Axis)>;
extern TPanelSizeHook PanelSizeHook;

// ---------------------------------------------------------------------------
// Stream helpers: a string is a signed 32-bit length and its bytes; a list is
// a signed 32-bit count and its strings.

void StreamWriteString(TStream& Stream, const std::string& S);
// A length of 0 or less yields the empty text; a length beyond the end of the
// stream raises EReadError before anything is allocated.
std::string StreamReadString(TStream& Stream);
void StreamWriteStringS(TStream& Stream, const TStringList& List);
// Clears List, then appends the strings read.
void StreamReadStringS(TStream& Stream, TStringList& List);

// ---------------------------------------------------------------------------
// Number texts. In memory and on screen expressions use the locale's decimal
// and list separators; streams use "." and ",".

// Trimmed; locale decimal separators become ".", then locale list separators
// ",".
std::string MakeNativeString(const std::string& S);
// Trimmed; "," becomes the locale list separator, then "." the locale decimal
// separator.
std::string MakeInternationalString(const std::string& S);
// Text to real: blanks around are ignored, the empty text is 0, the first
// locale decimal separator counts as "." (dropped when it ends the text), the
// rest is an ordinary decimal number with optional sign and exponent.
bool TextToReal(const std::string& S, Extended& Value);
// Text to whole number: blanks around are ignored; optional sign and decimal
// digits, or hexadecimal as "$1F", "0x1F" or "1Fh". The empty text is none.
bool TextToInt(const std::string& S, Integer& Value);
// A real number as an Integer, rounded halves to even as the integer fields
// round a typed 2.6; false beyond the Integer's 32 bits.
bool RealToInteger(Extended X, Integer& Value);
// The value an integer parameter takes from its evaluated text: a whole
// number, else a real number rounded (a count given as DX/100); false for a
// text that is no number or does not fit.
bool TextToRoundedInt(const std::string& S, Integer& Value);

// ---------------------------------------------------------------------------

// Every persistent object of the workpiece model: an id in the object id
// map, an owner, batched change notification and a versioned stream form
// (a signed 32-bit version, then the class's own data).
//
// Constructors do the work of a virtual constructor: each class
// level applies its own part of SetParent, so an override of SetParent must
// also apply its part in its own constructor.
class TBaseObject : public TPersistent {
public:
  explicit TBaseObject(TBaseObject* Parent = nullptr);
  ~TBaseObject() override;
  TBaseObject(const TBaseObject&) = delete;
  TBaseObject& operator=(const TBaseObject&) = delete;

  std::string ClassName() const override { return "TBaseObject"; }

  Cardinal Id() const { return FId; }
  // Gives the object another number: the entry under the old number goes,
  // and the object replaces whatever stood under NewId.
  void SetId(Cardinal NewId);

  virtual TBaseObject* GetParent() const { return FParent; }
  // Stores P and points OnChange at P's ChildChanged (cleared for none).
  virtual void SetParent(TBaseObject* P);

  // Called by DoChange with this object as Sender; SetParent points it at
  // the parent's ChildChanged.
  TNotifyEvent OnChange;

  Integer UpdateCount() const { return FUpdateCount; }
  bool ChangePending() const { return FChangePending; }
  void BeginUpdate();
  // Runs the change held back when the count comes back to 0.
  void EndUpdate();
  // DoChange now, or held back while an update is open (or the count is
  // unbalanced below 0).
  void Changed();
  virtual void DoChange();
  virtual void ChildChanged(TPersistent* Sender);

  // The version this class writes and the highest it reads.
  Integer Version() const { return FVersion; }
  Integer VersionLoad() const { return FVersionLoad; }
  Integer VersionStore() const { return FVersionStore; }
  virtual void DoGetVersionStore(Integer& V);

  // Reads the version and the class's data inside one update; a version
  // above Version() raises "incompatible_file_version".
  void Load(TStream& Stream);
  void Store(TStream& Stream);

  // One change for the whole copy; Source copies itself with AssignTo.
  void Assign(const TPersistent* Source) override;

protected:
  // Copy by stream into an object of this class or a descendant.
  void AssignTo(TPersistent* Dest) const override;
  // The class's own data; overrides call the inherited operation first.
  virtual void InternalLoad(TStream& Stream);
  virtual void InternalStore(TStream& Stream);

  Integer FVersion = 0;

private:
  Cardinal FId = 0;
  TBaseObject* FParent = nullptr;
  Integer FUpdateCount = 0;
  bool FChangePending = false;
  Integer FVersionLoad = 0;
  Integer FVersionStore = 0;
};

// A base object that can be observed and evaluates expression texts through
// its owner.
class TChangingObject : public TBaseObject {
public:
  explicit TChangingObject(TBaseObject* Parent = nullptr);
  ~TChangingObject() override;

  std::string ClassName() const override { return "TChangingObject"; }

  // The parent hears first, then every observer in list order.
  void DoChange() override;
  // Also moves the evaluation chain and the EvaluateAll registration, which
  // always stands with the stored owner (TBaseObject::GetParent), whatever a
  // descendant's GetParent answers.
  void SetParent(TBaseObject* P) override;

  virtual void SwapWith(TChangingObject* Other);
  virtual void WriteIni(TCustomIniFile& Ini, const std::string& Section, const std::string& Prefix);
  virtual void ReadIni(TCustomIniFile& Ini, const std::string& Section, const std::string& Prefix);
  // Takes ownership of Observer and tells it at once (nothing for none).
  virtual void AddUpdate(TUpdateObj* Observer);
  // Frees every observer.
  virtual void ClearUpdates();
  // Asks every registered dependant to fix its expressions to their values.
  virtual void EvaluateAll();
  // OnEvaluate(Text) when set, else Text unchanged.
  virtual std::string Evaluate(const std::string& Text);
  // Bounds of axis 1..3: the parent's; without a parent 0 for the minimum
  // and the evaluated "DX"/"DY"/"DZ" (else PanelSizeHook) for the maximum.
  virtual Extended GetMin(Integer Axis);
  virtual Extended GetMax(Integer Axis);
  // Lets Child report changes and evaluate through this object without
  // becoming its parent.
  virtual void SetChild(TChangingObject* Child);

  // Constant time however many dependants stand in the list (a group
  // holds every element of a panel there).
  void AddEvaluateAll(TChangingObject* Child);
  // Removes the first place of Child.
  void RemoveEvaluateAll(TChangingObject* Child);
  std::string DoEvaluate(const std::string& Text) { return Evaluate(Text); }

  TRefList& Updates() { return *FUpdates; }

  // Evaluator of expression texts; SetParent points it at the parent's
  // DoEvaluate. The document installs its own on the root.
  TEvaluateEvent OnEvaluate;

private:
  void LinkToParent(TBaseObject* P);

  std::unique_ptr<TRefList> FUpdates;
  std::unique_ptr<TDependantList> FEvaluateAllList;
};

// Runs Body inside an update of Obj; the update is closed also when an
// exception passes.
template <class F>
void InUpdate(TBaseObject& Obj, F&& Body) {
  Obj.BeginUpdate();
  try {
    Body();
  } catch (...) {
    Obj.EndUpdate();
    throw;
  }
  Obj.EndUpdate();
}

template <class F>
void InUpdate(TBaseObject& A, TBaseObject& B, F&& Body) {
  InUpdate(A, [&] { InUpdate(B, Body); });
}

// An observer node in the Updates list of a TChangingObject (or in a length
// unit's list). The list owns it; freeing it unlinks it.
class TUpdateObj : public TRefNode {
public:
  TUpdateObj() = default;
  // Fires OnDestroy, then unlinks. A destructor cannot reach an override of
  // DoDestroy: descendants do their own work in their destructor.
  ~TUpdateObj() override;

  std::string ClassName() const override { return "TUpdateObj"; }

  virtual void DoDestroy();
  virtual void Update(TPersistent* Sender);

  void SetOnDestroy(TNotifyEvent Handler) { OnDestroy = std::move(Handler); }
  void SetOnUpdate(TNotifyEvent Handler) { OnUpdate = std::move(Handler); }

  // Sender is the node itself.
  TNotifyEvent OnDestroy;
  // Sender is the object that changed.
  TNotifyEvent OnUpdate;
};

// An observer that also hears switches of the main length unit, with the
// unit as Sender.
class TUnitUpdateObj : public TUpdateObj {
public:
  TUnitUpdateObj();
  ~TUnitUpdateObj() override;

  std::string ClassName() const override { return "TUnitUpdateObj"; }
};

// The application's change handler of both length units: calls Update(Unit)
// on every observer in the unit's list.
void LengUnitChanged(TLengUnit* Unit);

// ---------------------------------------------------------------------------
// Expression-valued parameters

// The older stored form of a position and of a point.
struct TPosRefOld {
  Integer RefType = 0;
  Double Offset = 0;
};
struct TPointRefOld {
  TPosRefOld X, Y, Z;
};

// An expression text; its typed descendants add a value that caches the
// last successful evaluation.
class TExpBase : public TChangingObject {
public:
  explicit TExpBase(TBaseObject* Parent = nullptr) : TChangingObject(Parent) {}

  std::string ClassName() const override { return "TExpBase"; }

  const std::string& Expression() const { return FExpression; }
  bool HasExpression() const { return FHasExpression; }
  // A plain number becomes the value; a text that evaluates to nothing is
  // dropped; a change fires when the expression differs.
  void SetExpression(const std::string& T);
  // The evaluated expression, or the expression text itself.
  std::string Value();
  void SetValue(const std::string& T) { SetExpression(T); }

  // Takes a plain number in T as the value and empties T.
  virtual void CanSetValue(std::string& T);
  // The value form of older item bodies: the value alone, without version
  // or expression.
  void ReadValue(TStream& Stream) { LoadValue(Stream); }
  void WriteValue(TStream& Stream) { StoreValue(Stream); }

  void EvaluateAll() override;
  void SwapWith(TChangingObject* Other) override;
  void WriteIni(TCustomIniFile& Ini, const std::string& Section, const std::string& Prefix) override;
  void ReadIni(TCustomIniFile& Ini, const std::string& Section, const std::string& Prefix) override;

protected:
  virtual void LoadValue(TStream& Stream);
  virtual void StoreValue(TStream& Stream);
  void InternalLoad(TStream& Stream) override;
  void InternalStore(TStream& Stream) override;
  void AssignTo(TPersistent* Dest) const override;

  // Exchanges the expressions with Other inside updates of both.
  void SwapExpressions(TExpBase* Other);
  // Sets the expression fields without notification.
  void SetExpressionDirect(const std::string& T);
  void CopyExpressionTo(TExpBase* Dest) const;

  std::string FExpression;
  bool FHasExpression = false;
};

class TExpString : public TExpBase {
public:
  explicit TExpString(TBaseObject* Parent = nullptr) : TExpBase(Parent) {}
  std::string ClassName() const override { return "TExpString"; }

  std::string Value();
  void SetValue(const std::string& X);

  void EvaluateAll() override;
  void SwapWith(TChangingObject* Other) override;
  void WriteIni(TCustomIniFile& Ini, const std::string& Section, const std::string& Prefix) override;
  void ReadIni(TCustomIniFile& Ini, const std::string& Section, const std::string& Prefix) override;

protected:
  // The value text takes the place of the expression; no expression is kept.
  void InternalLoad(TStream& Stream) override;
  void InternalStore(TStream& Stream) override;
  void AssignTo(TPersistent* Dest) const override;

  std::string FValue;
};

class TExpExtended : public TExpBase {
public:
  explicit TExpExtended(TBaseObject* Parent = nullptr) : TExpBase(Parent) {}
  std::string ClassName() const override { return "TExpExtended"; }

  Extended Value();
  void SetValue(Extended X);

  void CanSetValue(std::string& T) override;
  void EvaluateAll() override;
  void SwapWith(TChangingObject* Other) override;
  void WriteIni(TCustomIniFile& Ini, const std::string& Section, const std::string& Prefix) override;
  void ReadIni(TCustomIniFile& Ini, const std::string& Section, const std::string& Prefix) override;

protected:
  void LoadValue(TStream& Stream) override;
  void StoreValue(TStream& Stream) override;
  void AssignTo(TPersistent* Dest) const override;

  Extended FValue = 0;
};

class TExpDouble : public TExpBase {
public:
  explicit TExpDouble(TBaseObject* Parent = nullptr) : TExpBase(Parent) {}
  std::string ClassName() const override { return "TExpDouble"; }

  Double Value();
  void SetValue(Double X);
  // While held, a reading gives the stored value and does not evaluate the
  // expression: the document holds a panel size whose formula reads itself,
  // which would otherwise move at every reading.
  void SetHeld(bool V) { FHeld = V; }
  // The value kept, without evaluating anything.
  Double Stored() const { return FValue; }

  // The evaluation as a Double holds it: a value beyond its range (1e999,
  // an Extended that is no Double) fails, as any failing evaluation does.
  // While held, its own formula gives the stored value, in a field's hint
  // as much as in the drawing.
  std::string Evaluate(const std::string& Text) override;
  // The evaluation of Text, held or not.
  std::string EvaluateFormula(const std::string& Text);
  void CanSetValue(std::string& T) override;
  void EvaluateAll() override;
  void SwapWith(TChangingObject* Other) override;
  void WriteIni(TCustomIniFile& Ini, const std::string& Section, const std::string& Prefix) override;
  void ReadIni(TCustomIniFile& Ini, const std::string& Section, const std::string& Prefix) override;

protected:
  void LoadValue(TStream& Stream) override;
  void StoreValue(TStream& Stream) override;
  void AssignTo(TPersistent* Dest) const override;

  Double FValue = 0;
  bool FHeld = false;
};

class TExpInteger : public TExpBase {
public:
  explicit TExpInteger(TBaseObject* Parent = nullptr) : TExpBase(Parent) {}
  std::string ClassName() const override { return "TExpInteger"; }

  Integer Value();
  void SetValue(Integer X);

  // The evaluation as an Integer holds it: a number beyond its 32 bits
  // fails, as any failing evaluation does.
  std::string Evaluate(const std::string& Text) override;
  void CanSetValue(std::string& T) override;
  void EvaluateAll() override;
  void SwapWith(TChangingObject* Other) override;
  void WriteIni(TCustomIniFile& Ini, const std::string& Section, const std::string& Prefix) override;
  void ReadIni(TCustomIniFile& Ini, const std::string& Section, const std::string& Prefix) override;

protected:
  void LoadValue(TStream& Stream) override;
  void StoreValue(TStream& Stream) override;
  void AssignTo(TPersistent* Dest) const override;

  Integer FValue = 0;
};

// A feed in percent; the older form stored tenths (1..9), 0 meaning 100 %.
class TExpFeed : public TExpInteger {
public:
  explicit TExpFeed(TBaseObject* Parent = nullptr) : TExpInteger(Parent) { FValue = 100; }
  std::string ClassName() const override { return "TExpFeed"; }

  // (Value div 10) mod 10.
  Integer OldValue();
  // 0 gives 100, any other n gives n * 10.
  void SetOldValue(Integer N);

  void ReadIni(TCustomIniFile& Ini, const std::string& Section, const std::string& Prefix) override;

protected:
  void LoadValue(TStream& Stream) override;
};

class TExpBoolean : public TExpBase {
public:
  explicit TExpBoolean(TBaseObject* Parent = nullptr) : TExpBase(Parent) {}
  std::string ClassName() const override { return "TExpBoolean"; }

  bool Value();
  void SetValue(bool X);

  void CanSetValue(std::string& T) override;
  void EvaluateAll() override;
  void SwapWith(TChangingObject* Other) override;
  void WriteIni(TCustomIniFile& Ini, const std::string& Section, const std::string& Prefix) override;
  void ReadIni(TCustomIniFile& Ini, const std::string& Section, const std::string& Prefix) override;

protected:
  void LoadValue(TStream& Stream) override;
  void StoreValue(TStream& Stream) override;
  void AssignTo(TPersistent* Dest) const override;

  bool FValue = false;
};

// A position on one axis, measured from the low end (RefType 0), the middle
// (1) or the high end (2) of the owner's extent.
class TPosRef : public TExpDouble {
public:
  explicit TPosRef(TBaseObject* Parent = nullptr) : TExpDouble(Parent) {}
  // Creates the position and sets reference type, value and expression in
  // this order.
  TPosRef(TBaseObject* Parent, Integer RefType, Double Value, const std::string& Expression);

  std::string ClassName() const override { return "TPosRef"; }

  Integer Axis() const { return FAxis; }
  void SetAxis(Integer A) { FAxis = A; }
  Integer RefType() const { return FRefType; }
  void SetRefType(Integer T);
  Double Offset() { return Value(); }
  void SetOffset(Double X) { SetValue(X); }
  void SetPosRef(Integer RefType, Double Value, const std::string& Expression);
  TPosRefOld Old();
  void SetOld(const TPosRefOld& Rec);

  // Keeps the absolute place; the expression becomes a number.
  virtual void ChangeRefType(Integer NewType, Extended Min, Extended Max);
  // The absolute position within Min..Max.
  virtual Extended GetRefPos(Extended Min, Extended Max);
  // Moves to the absolute place X of its own axis, keeping the reference
  // type.
  virtual void SetRel(Double X);

  void SwapWith(TChangingObject* Other) override;
  void WriteIni(TCustomIniFile& Ini, const std::string& Section, const std::string& Prefix) override;
  void ReadIni(TCustomIniFile& Ini, const std::string& Section, const std::string& Prefix) override;

protected:
  void InternalLoad(TStream& Stream) override;
  void InternalStore(TStream& Stream) override;
  void AssignTo(TPersistent* Dest) const override;

private:
  Integer FAxis = 0;
  Integer FRefType = 0;
};

// A point of three positions for the axes 1, 2, 3.
class TPointRef : public TChangingObject {
public:
  explicit TPointRef(TBaseObject* Parent = nullptr);
  ~TPointRef() override;

  std::string ClassName() const override { return "TPointRef"; }

  // Numbers the positions 1, 2, 3.
  TPointRef* InitAxis();
  // Index 1..3, else ERangeError "Index out of range".
  TPosRef* Pos(Integer I) const;
  void SetPos(Integer I, const TPosRef* PosRef);
  TPosRef* PosX() const { return FPos[0].get(); }
  TPosRef* PosY() const { return FPos[1].get(); }
  TPosRef* PosZ() const { return FPos[2].get(); }

  // The absolute point.
  TVektor Ref();
  // Every axis as an offset from its minimum with reference type 0.
  void SetRef(const TVektor& V);
  // Moves to V keeping the reference types.
  virtual void SetRelPos(const TVektor& V);
  virtual void ChangeRefAll(Integer TypeX, Integer TypeY, Integer TypeZ);
  // The older form mirrors the Y reference type (2 - type).
  TPointRefOld Old();
  void SetOld(const TPointRefOld& Rec);

  void WriteIni(TCustomIniFile& Ini, const std::string& Section, const std::string& Prefix) override;
  void ReadIni(TCustomIniFile& Ini, const std::string& Section, const std::string& Prefix) override;

protected:
  void InternalLoad(TStream& Stream) override;
  void InternalStore(TStream& Stream) override;
  void AssignTo(TPersistent* Dest) const override;

private:
  std::unique_ptr<TPosRef> FPos[3];
};

class TExpVektor : public TChangingObject {
public:
  explicit TExpVektor(TBaseObject* Parent = nullptr);
  ~TExpVektor() override;

  std::string ClassName() const override { return "TExpVektor"; }

  TExpDouble* X() const { return FX.get(); }
  TExpDouble* Y() const { return FY.get(); }
  TExpDouble* Z() const { return FZ.get(); }
  TVektor Vektor();
  // All three values in one update.
  void SetVektor(const TVektor& V);

  void SwapWith(TChangingObject* Other) override;
  void WriteIni(TCustomIniFile& Ini, const std::string& Section, const std::string& Prefix) override;
  void ReadIni(TCustomIniFile& Ini, const std::string& Section, const std::string& Prefix) override;

protected:
  void InternalLoad(TStream& Stream) override;
  void InternalStore(TStream& Stream) override;
  void AssignTo(TPersistent* Dest) const override;

private:
  std::unique_ptr<TExpDouble> FX, FY, FZ;
};

class TAttach : public TChangingObject {
public:
  explicit TAttach(TBaseObject* Parent = nullptr);
  ~TAttach() override;

  std::string ClassName() const override { return "TAttach"; }

  TExpInteger* Typ() const { return FTyp.get(); }
  TExpDouble* Distance() const { return FDistance.get(); }
  TExpBoolean* Flying() const { return FFlying.get(); }

  void SwapWith(TChangingObject* Other) override;
  void WriteIni(TCustomIniFile& Ini, const std::string& Section, const std::string& Prefix) override;
  void ReadIni(TCustomIniFile& Ini, const std::string& Section, const std::string& Prefix) override;

protected:
  void InternalLoad(TStream& Stream) override;
  void InternalStore(TStream& Stream) override;
  void AssignTo(TPersistent* Dest) const override;

private:
  std::unique_ptr<TExpInteger> FTyp;
  std::unique_ptr<TExpDouble> FDistance;
  std::unique_ptr<TExpBoolean> FFlying;
};

// Same reference type and values equal within 1e-12.
bool EqualPos(TPosRef* A, TPosRef* B);
bool EqualPoint(TPointRef* A, TPointRef* B);

}  // namespace kl
