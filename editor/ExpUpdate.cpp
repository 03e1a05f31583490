/*
 * Binds input fields and reference pads to the expressions and reference points they edit, in both
 * directions. Init hooks a binding into its control's events and registers it with the model
 * object; from then on Update carries model changes to the control, and the event handlers carry
 * user input to the model. The typed bindings override the setters and ShowValue, so that plain
 * numbers are stored as values and other text as a formula. Destructors unhook the controls again,
 * in whatever order bindings end. TUpdateList owns a set of bindings and deletes them.
 */
#include "editor/ExpUpdate.h"
#include <algorithm>
#include <cstdint>
#include <utility>
#include "geometry/LengUnits.h"
#include "platform/SysUtils.h"

namespace kl {

namespace {

std::string StripPercent(std::string S) {
  std::erase(S, '%');
  return S;
}

}  // namespace

// Only stores the pointers; nothing is connected until Init is called.
TExpUpdate::TExpUpdate(TExpBase* Exp, TFormelField* Field) : FField(Field), FExp(Exp) {}

// The field's handlers installed by a binding name it, so that a binding can
// tell its own handler from another's.
struct TExpUpdate::TEvaluateHandler {
  TExpUpdate* Self;
  std::string operator()(const std::string& Text) const {
    std::string v;
    Self->DoEvaluate(Text, v);
    return v;
  }
};

struct TExpUpdate::TExitHandler {
  TExpUpdate* Self;
  void operator()(QWidget* Sender) const { Self->DoExit(Sender); }
};

void TExpUpdate::Init() {
  // A second Init must do nothing: it would save this binding's own handler as the old one, and
  // GiveBack would then put it back into the field.
  if (!FExp || !FField || FInstalled) return;
  FOldEvaluate = std::exchange(FField->OnEvaluate, TEvaluateHandler{this});
  FOldExit = std::exchange(FField->OnExit, TExitHandler{this});
  FInstalled = true;
  FExp->AddUpdate(this);
}

// Slot is the field's event, Saved the member that keeps what a binding
// found there. The field gets back what this binding found only while it
// holds this binding's handler; else the binding made after this one (found
// by following the saved handlers down from the field) takes it instead of
// this binding's handler.
template <class Handler, class Event>
void TExpUpdate::GiveBack(Event& Slot, Event TExpUpdate::*Saved) {
  // target gives null when the event is empty or holds some other kind of handler, so a foreign
  // handler has no owner.
  auto owner = [](const Event& E) -> TExpUpdate* {
    const Handler* h = E.template target<Handler>();
    return h ? h->Self : nullptr;
  };
  if (owner(Slot) == this) {
    Slot = std::move(this->*Saved);
    return;
  }
  // Example: A and then B bind the same field, so the field holds B's handler and B has saved A's.
  // If A ends first, the walk starts at B, finds A's handler there and replaces it with what A had
  // saved; B later gives that back to the field. If no binding holds the handler, nothing changes.
  for (TExpUpdate* later = owner(Slot); later; later = owner(later->*Saved))
    if (owner(later->*Saved) == this) {
      later->*Saved = std::move(this->*Saved);
      return;
    }
}

TExpUpdate::~TExpUpdate() {
  if (FInstalled && FField) {
    GiveBack<TEvaluateHandler>(FField->OnEvaluate, &TExpUpdate::FOldEvaluate);
    GiveBack<TExitHandler>(FField->OnExit, &TExpUpdate::FOldExit);
  }
}

void TExpUpdate::Update(TPersistent* Sender) {
  TUpdateObj::Update(Sender);
  if (!FField || !FExp) return;
  // A formula is shown as its text, so that it can be edited further; without one, ShowValue shows
  // the value in the form of the derived type.
  if (FExp->HasExpression())
    FField->SetAsString(FExp->Expression());
  else
    ShowValue();
}

// Does not store anything: it only works out the value of the typed text. Without an expression
// object the event passes to the handler this binding replaced.
void TExpUpdate::DoEvaluate(const std::string& Expression, std::string& Value) {
  if (FExp) {
    try {
      Value = FExp->Evaluate(Expression);
    } catch (const std::exception&) {
      // The field's validation decides on an expression without value.
      Value = Expression;
    }
  } else if (FOldEvaluate) {
    Value = FOldEvaluate(Expression);
  } else {
    Value = Expression;
  }
}

void TExpUpdate::DoExit(QWidget* Sender) {
  if (!FExp) {
    if (FOldExit) FOldExit(Sender);
    return;
  }
  // A field that was only passed through is left alone; otherwise its displayed number would
  // overwrite a formula or a more precise value.
  if (!FField || !FField->Modified()) return;
  switch (FField->DataType) {
    case TFormelField::TDataType::Integer: SetInteger(FField->GetAsInteger()); break;
    case TFormelField::TDataType::Float: SetFloat(FField->GetAsFloat()); break;
    default: SetText(FField->Text()); break;
  }
}

// The base setters all end here, storing numbers as expression text. Derived bindings override
// them to set a typed value directly.
void TExpUpdate::SetExpression(const std::string& Text) {
  if (FExp) FExp->SetExpression(Text);
}

void TExpUpdate::SetInteger(Integer Value) { SetExpression(IntToStr(Value)); }

void TExpUpdate::SetFloat(Extended Value) { SetExpression(FloatToStr(Value)); }

void TExpUpdate::ShowValue() {
  if (FField && FExp) FField->SetAsString(FExp->Value());
}

// Text that reads as a number, such as 12, goes to SetFloat, and with it through the derived
// type's range check or unit factor; anything else is stored as a formula.
void TExpUpdate::SetText(const std::string& Text) {
  Extended v = 0;
  if (TextToReal(Text, v))
    SetFloat(v);
  else
    SetExpression(Text);
}

// ---------------------------------------------------------------------------

void TExpStringUpdate::DoEvaluate(const std::string& Expression, std::string& Value) {
  // Text is taken literally, so input that looks like a formula is not calculated.
  Value = Expression;
}

void TExpStringUpdate::ShowValue() {
  if (FField && FExp) FField->SetAsString(static_cast<TExpString*>(FExp)->Value());
}

// The cast is unchecked, here and in the typed bindings below: each must be created with an
// expression of its own type.
void TExpStringUpdate::SetText(const std::string& Text) {
  if (FExp) static_cast<TExpString*>(FExp)->SetValue(Text);
}

void TExpExtUpdate::SetFloat(Extended Value) {
  if (FExp) static_cast<TExpExtended*>(FExp)->SetValue(Value);
}

void TExpExtUpdate::ShowValue() {
  if (FField && FExp) FField->SetAsFloat(static_cast<TExpExtended*>(FExp)->Value());
}

void TExpDblUpdate::SetFloat(Extended Value) {
  if (!FExp) return;
  // A number that a Double cannot hold (1e999) goes the way of a formula,
  // whose evaluation fails as any failing one does.
  if (!FitsDouble(Value)) return TExpUpdate::SetFloat(Value);
  static_cast<TExpDouble*>(FExp)->SetValue(static_cast<Double>(Value));
}

void TExpDblUpdate::ShowValue() {
  if (FField && FExp) FField->SetAsFloat(static_cast<TExpDouble*>(FExp)->Value());
}

void TExpIntUpdate::SetFloat(Extended Value) {
  // A number beyond the Integer's 32 bits goes the way of a formula, whose
  // evaluation fails as any failing one does.
  Integer I = 0;
  if (!RealToInteger(Value, I)) return TExpUpdate::SetFloat(Value);
  SetInteger(I);
}

// Typed numbers arrive here by way of SetText and SetFloat, or straight from DoExit for an integer
// field.
void TExpIntUpdate::SetInteger(Integer Value) {
  if (FExp) static_cast<TExpInteger*>(FExp)->SetValue(Value);
}

void TExpIntUpdate::ShowValue() {
  if (FField && FExp) FField->SetAsInteger(static_cast<TExpInteger*>(FExp)->Value());
}

void TExpPercentUpdate::Init() {
  // The search for the sign keeps a repeated Init from adding a second one. A format of "0 "
  // becomes "0%".
  if (FField && FField->FormatString.find('%') == std::string::npos)
    FField->FormatString = Trim(FField->FormatString) + "%";
  TExpIntUpdate::Init();
}

// The field shows its sign as part of the text, so it is taken out before evaluation: "50%" is
// evaluated as "50". SetExpression does the same before storing.
void TExpPercentUpdate::DoEvaluate(const std::string& Expression, std::string& Value) {
  TExpIntUpdate::DoEvaluate(StripPercent(Expression), Value);
}

void TExpPercentUpdate::SetExpression(const std::string& Text) {
  TExpIntUpdate::SetExpression(StripPercent(Text));
}

void TExpPercentUpdate::ShowValue() {
  if (FField && FExp) FField->SetAsString(IntToStr(static_cast<TExpInteger*>(FExp)->Value()) + "%");
}

void TExpBoolUpdate::ShowValue() {
  if (FField && FExp) FField->SetAsBoolean(static_cast<TExpBoolean*>(FExp)->Value());
}

// ---------------------------------------------------------------------------

void TExpLengUpdate::Init() {
  // FInUnitList pairs this Add with the one Remove in the destructor, separately from FInstalled,
  // which guards the field's handlers.
  if (FExp && FField && !FInUnitList) {
    MainLengUnit().Add(this);
    FInUnitList = true;
  }
  TExpDblUpdate::Init();
}

TExpLengUpdate::~TExpLengUpdate() {
  if (FInUnitList) MainLengUnit().Remove(this);
}

void TExpLengUpdate::Update(TPersistent* Sender) {
  // On a change of unit, format and label are renewed first; the base Update then shows the value
  // converted with the new factor.
  if (Sender == &MainLengUnit() && FField) {
    FField->UpdateFormat();
    FField->UpdateUnitLabel();
  }
  TExpDblUpdate::Update(Sender);
}

// The expression holds the length in the base unit, the field in the current one. With a factor of
// 25.4, an entry of 2 is stored as 50.8, and ShowValue divides it back to 2. Text stored as a
// formula is not scaled.
void TExpLengUpdate::SetFloat(Extended Value) {
  TExpDblUpdate::SetFloat(Value * MainLengUnit().GetFactor());
}

void TExpLengUpdate::ShowValue() {
  if (FField && FExp)
    FField->SetAsFloat(static_cast<TExpDouble*>(FExp)->Value() / MainLengUnit().GetFactor());
}

// ---------------------------------------------------------------------------

template <class Owner>
struct TPadClick {
  Owner* Self;
  // False for the left click, true for the right one, which changes the reference type but hands
  // over the present extent.
  bool KeepPosition;
  void operator()(TCustomRegionPanel*, Integer Column, Integer Row) const {
    Self->Click(Column, Row, KeepPosition);
  }
};

namespace {

template <class Owner>
void InstallPad(TCustomRegionPanel& Pad, Owner* Self) {
  // Earlier handlers are replaced without being saved, so the last binding installed on a pad gets
  // its clicks.
  Pad.OnClick = TPadClick<Owner>{Self, false};
  Pad.OnRightClick = TPadClick<Owner>{Self, true};
}

template <class Owner>
void ReleasePad(TCustomRegionPanel& Pad, const Owner* Self) {
  // Clears a slot only if it still holds this binding's handler; a binding installed later on the
  // same pad keeps its own.
  for (ERegClick* Slot : {&Pad.OnClick, &Pad.OnRightClick}) {
    const auto* h = Slot->template target<TPadClick<Owner>>();
    if (h && h->Self == Self) *Slot = nullptr;
  }
}

}  // namespace

TPosRefUpdate::TPosRefUpdate(TPosRef* PosRef, TCustomRegionPanel* Pad)
    : FPosRef(PosRef), FPad(Pad) {}

void TPosRefUpdate::Init() {
  if (!FPosRef || !FPad || FInstalled) return;
  InstallPad(*FPad, this);
  FInstalled = true;
  FPosRef->AddUpdate(this);
}

TPosRefUpdate::~TPosRefUpdate() {
  if (FInstalled && FPad) ReleasePad(*FPad, this);
}

void TPosRefUpdate::Click(Integer Column, Integer Row, bool KeepPosition) {
  const Integer axis = FPosRef->Axis();
  // Axis 1 takes the column. Axis 2 counts against the rows, so row 0 gives type 2 and row 2 gives
  // type 0. The remaining axis takes the row as it is.
  const Integer type = axis == 1 ? Column : axis == 2 ? 2 - Row : Row;
  FPosRef->BeginUpdate();
  try {
    if (KeepPosition)
      FPosRef->ChangeRefType(type, FPosRef->GetMin(axis), FPosRef->GetMax(axis));
    else
      FPosRef->SetRefType(type);
  } catch (...) {
    FPosRef->EndUpdate();
    throw;
  }
  FPosRef->EndUpdate();
}

void TPosRefUpdate::Update(TPersistent* Sender) {
  TUpdateObj::Update(Sender);
  if (!FPad || !FPosRef) return;
  if (auto* z = dynamic_cast<TRefZPanel*>(FPad.data()))
    z->SetRefZ(FPosRef->RefType());
  else if (auto* r = dynamic_cast<TRegionPanel*>(FPad.data())) {
    // A region pad covers two axes; only the one this reference belongs to is set, and the other
    // keeps its state.
    if (FPosRef->Axis() == 1)
      r->SetRegionX(FPosRef->RefType());
    else if (FPosRef->Axis() == 2)
      r->SetRegionY(FPosRef->RefType());
  }
}

// ---------------------------------------------------------------------------

TPointRefUpdate::TPointRefUpdate(TPointRef* PointRef, TCustomRegionPanel* Pad)
    : FPointRef(PointRef), FPad(Pad) {}

void TPointRefUpdate::Init() {
  if (!FPointRef || !FPad || FInstalled) return;
  InstallPad(*FPad, this);
  FInstalled = true;
  FPointRef->AddUpdate(this);
}

TPointRefUpdate::~TPointRefUpdate() {
  if (FInstalled && FPad) ReleasePad(*FPad, this);
}

// The pad's own state tells the reference types; the clicked button's column
// and row are already in it.
void TPointRefUpdate::Click(Integer, Integer, bool KeepPosition) {
  auto set = [&](Integer Axis, Integer Type) {
    TPosRef* p = FPointRef->Pos(Axis);
    if (KeepPosition)
      p->ChangeRefType(Type, FPointRef->GetMin(Axis), FPointRef->GetMax(Axis));
    else
      p->SetRefType(Type);
  };
  // A region pad sets X and Y, so both changes share one update bracket, which is closed on a
  // throw as well.
  FPointRef->BeginUpdate();
  try {
    if (auto* r = dynamic_cast<TRegionPanel*>(FPad.data())) {
      set(1, r->RegionX());
      set(2, r->RegionY());
    } else if (auto* z = dynamic_cast<TRefZPanel*>(FPad.data())) {
      set(3, z->RefZ());
    }
  } catch (...) {
    FPointRef->EndUpdate();
    throw;
  }
  FPointRef->EndUpdate();
}

void TPointRefUpdate::Update(TPersistent* Sender) {
  TUpdateObj::Update(Sender);
  if (!FPad || !FPointRef) return;
  if (auto* r = dynamic_cast<TRegionPanel*>(FPad.data())) {
    r->SetRegionX(FPointRef->PosX()->RefType());
    r->SetRegionY(FPointRef->PosY()->RefType());
  } else if (auto* z = dynamic_cast<TRefZPanel*>(FPad.data())) {
    z->SetRefZ(FPointRef->PosZ()->RefType());
  }
}

// ---------------------------------------------------------------------------

TUpdateList::~TUpdateList() { Clear(); }

// Takes ownership. Null and an object already listed are ignored, since a double entry would be
// deleted twice.
void TUpdateList::Add(TUpdateObj* Update) {
  if (!Update || std::find(FItems.begin(), FItems.end(), Update) != FItems.end()) return;
  FItems.push_back(Update);
  // If the object is destroyed from elsewhere, it drops out of the list and is not deleted again.
  // The handler captures this list, which therefore must stay at its address.
  Update->OnDestroy = [this](TPersistent* Sender) {
    std::erase(FItems, static_cast<TUpdateObj*>(Sender));
  };
}

void TUpdateList::Remove(TUpdateObj* Update) {
  auto it = std::find(FItems.begin(), FItems.end(), Update);
  if (!Update || it == FItems.end()) return;
  FItems.erase(it);
  // The entry is already gone, so the handler is cut off before the delete. Update is a dangling
  // pointer for the caller afterwards.
  Update->OnDestroy = nullptr;
  delete Update;
}

// Runs from the back, so later bindings end before the earlier ones whose handlers they saved.
void TUpdateList::Clear() {
  while (!FItems.empty()) Remove(FItems.back());
}

}  // namespace kl
