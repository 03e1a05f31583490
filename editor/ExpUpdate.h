// Binding objects: each connects one formula field or reference pad with one
// expression-valued parameter in both directions. A binding observes the
// parameter (every change, by the dialog, undo, a script or a unit switch,
// shows in the control at once) and takes over the field's evaluation and
// exit, so what the user types goes into the parameter as number or
// expression. Destroying a binding gives the control its handlers back and
// takes the binding off the parameter's observer list.
#pragma once
#include <QPointer>
#include <string>
#include <vector>
#include "editor/FormelField.h"
#include "editor/RegionPanel.h"
#include "geometry/BaseObjs.h"

namespace kl {

class TExpUpdate : public TUpdateObj {
public:
  // Stores both; Init does the binding, so that the first display already
  // reaches the descendants' overrides.
  TExpUpdate(TExpBase* Exp, TFormelField* Field);
  ~TExpUpdate() override;
  std::string ClassName() const override { return "TExpUpdate"; }

  // With both given: takes over the field's OnEvaluate and OnExit and
  // registers with the parameter (which shows its value at once).
  virtual void Init();

  void Update(TPersistent* Sender) override;
  virtual void DoEvaluate(const std::string& Expression, std::string& Value);
  virtual void DoExit(QWidget* Sender);
  virtual void SetExpression(const std::string& Text);
  virtual void SetInteger(Integer Value);
  virtual void SetFloat(Extended Value);
  virtual void ShowValue();
  virtual void SetText(const std::string& Text);

  TFormelField* Field() const { return FField; }
  TExpBase* Exp() const { return FExp; }

protected:
  QPointer<TFormelField> FField;
  TExpBase* FExp;

private:
  struct TEvaluateHandler;
  struct TExitHandler;
  template <class Handler, class Event>
  void GiveBack(Event& Slot, Event TExpUpdate::*Saved);

  TEvaluateEvent FOldEvaluate;
  TWidgetEvent FOldExit;
  bool FInstalled = false;
};

class TExpStringUpdate : public TExpUpdate {
public:
  TExpStringUpdate(TExpString* Exp, TFormelField* Field) : TExpUpdate(Exp, Field) {}
  std::string ClassName() const override { return "TExpStringUpdate"; }
  void DoEvaluate(const std::string& Expression, std::string& Value) override;
  void ShowValue() override;
  void SetText(const std::string& Text) override;
};

class TExpExtUpdate : public TExpUpdate {
public:
  TExpExtUpdate(TExpExtended* Exp, TFormelField* Field) : TExpUpdate(Exp, Field) {}
  std::string ClassName() const override { return "TExpExtUpdate"; }
  void SetFloat(Extended Value) override;
  void SetInteger(Integer Value) override { SetFloat(Value); }
  void ShowValue() override;
};

class TExpDblUpdate : public TExpUpdate {
public:
  TExpDblUpdate(TExpDouble* Exp, TFormelField* Field) : TExpUpdate(Exp, Field) {}
  std::string ClassName() const override { return "TExpDblUpdate"; }
  void SetFloat(Extended Value) override;
  void SetInteger(Integer Value) override { SetFloat(Value); }
  void ShowValue() override;
};

class TExpIntUpdate : public TExpUpdate {
public:
  TExpIntUpdate(TExpInteger* Exp, TFormelField* Field) : TExpUpdate(Exp, Field) {}
  std::string ClassName() const override { return "TExpIntUpdate"; }
  void SetFloat(Extended Value) override;
  void SetInteger(Integer Value) override;
  void ShowValue() override;
};

// A feed in percent: the field shows "100%" and takes "80%".
class TExpPercentUpdate : public TExpIntUpdate {
public:
  TExpPercentUpdate(TExpFeed* Exp, TFormelField* Field) : TExpIntUpdate(Exp, Field) {}
  std::string ClassName() const override { return "TExpPercentUpdate"; }
  void Init() override;
  void DoEvaluate(const std::string& Expression, std::string& Value) override;
  void SetExpression(const std::string& Text) override;
  void ShowValue() override;
};

class TExpBoolUpdate : public TExpUpdate {
public:
  TExpBoolUpdate(TExpBoolean* Exp, TFormelField* Field) : TExpUpdate(Exp, Field) {}
  std::string ClassName() const override { return "TExpBoolUpdate"; }
  void ShowValue() override;
};

// A length held in mm, shown and typed in the main length unit; it also
// hears switches of that unit.
class TExpLengUpdate : public TExpDblUpdate {
public:
  TExpLengUpdate(TExpDouble* Exp, TFormelField* Field) : TExpDblUpdate(Exp, Field) {}
  ~TExpLengUpdate() override;
  std::string ClassName() const override { return "TExpLengUpdate"; }
  void Init() override;
  void Update(TPersistent* Sender) override;
  void SetFloat(Extended Value) override;
  void ShowValue() override;

private:
  bool FInUnitList = false;
};

// A pad's click handler installed by the binding Owner: a binding clears
// the pad's events only while they are its own.
template <class Owner>
struct TPadClick;

// One position and a pad: the Z pad's row (or a region pad's column for an
// X position) is its reference type.
class TPosRefUpdate : public TUpdateObj {
public:
  TPosRefUpdate(TPosRef* PosRef, TCustomRegionPanel* Pad);
  ~TPosRefUpdate() override;
  std::string ClassName() const override { return "TPosRefUpdate"; }
  virtual void Init();
  void Update(TPersistent* Sender) override;

private:
  friend struct TPadClick<TPosRefUpdate>;
  void Click(Integer Column, Integer Row, bool KeepPosition);
  TPosRef* FPosRef;
  QPointer<TCustomRegionPanel> FPad;
  bool FInstalled = false;
};

// A point and a pad: a region pad stands for the X and Y reference types, a
// Z pad for the Z reference type.
class TPointRefUpdate : public TUpdateObj {
public:
  TPointRefUpdate(TPointRef* PointRef, TCustomRegionPanel* Pad);
  ~TPointRefUpdate() override;
  std::string ClassName() const override { return "TPointRefUpdate"; }
  virtual void Init();
  void Update(TPersistent* Sender) override;

private:
  friend struct TPadClick<TPointRefUpdate>;
  void Click(Integer Column, Integer Row, bool KeepPosition);
  TPointRef* FPointRef;
  QPointer<TCustomRegionPanel> FPad;
  bool FInstalled = false;
};

// Makes a binding and binds it.
template <class T, class P, class C>
T* NewUpdate(P* Param, C* Control) {
  auto* u = new T(Param, Control);
  u->Init();
  return u;
}

// The binding objects of a dialog or window. It owns them: removing one or
// clearing the list frees them. A binding freed by its parameter (when the
// parameter goes first) leaves the list by itself.
class TUpdateList {
public:
  TUpdateList() = default;
  ~TUpdateList();
  TUpdateList(const TUpdateList&) = delete;
  TUpdateList& operator=(const TUpdateList&) = delete;

  // Nil is ignored.
  void Add(TUpdateObj* Update);
  // Frees the binding; nil or one not in the list is ignored.
  void Remove(TUpdateObj* Update);
  void Clear();
  Integer Count() const { return static_cast<Integer>(FItems.size()); }
  TUpdateObj* Items(Integer I) const { return FItems.at(static_cast<std::size_t>(I)); }

private:
  std::vector<TUpdateObj*> FItems;
};

}  // namespace kl
