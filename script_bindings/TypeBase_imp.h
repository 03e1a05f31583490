// Script bindings of the item base: the item base class with its lists and
// registry, the display base classes and display list, the selection, the
// undo records and list, and the document streamer (start-up of the
// professional edition). Also the pieces the item and display units share:
// the draw-target argument and the registration of an item class.
#pragma once
#include <optional>
#include "items/TypeBase.h"
#include "script_bindings/ScriptBindings.h"

namespace kl {

TBindingCounts RegisterTypeBase_imp(TScriptRegistry& Reg = ScriptRegistry());

// The class operations of an item class as scripts reach them through its
// class reference (the item's id, name and creation caption).
struct TItemClassOps {
  Integer (*GetItemId)();
  std::string (*GetItemName)();
  std::string (*GetItemCaption)(Integer);
};
void SetItemClassOps(const TScriptClass& Class, const TItemClassOps& Ops);
// The operations of the nearest class that has them.
const TItemClassOps* FindItemClassOps(const TScriptClass* Class);

// Registers the item class T below Parent: scripts that make an object of
// it (TBaseObject.Create) get a fully initialised item, and its class
// reference answers GetItemId, GetItemName and GetItemCaption.
template <class T, class Parent>
TScriptClass& ItemClass(TUnitBinder& B, const std::string& Name) {
  TScriptClass& c = B.Class<T, Parent>(Name);
  if constexpr (!std::is_abstract_v<T>)
    c.Factory = [] { return static_cast<void*>(NewItem<T>(nullptr).release()); };
  else
    c.Factory = nullptr;
  SetItemClassOps(c, {&T::ClassItemId, &T::ClassItemName, &T::ClassItemCaption});
  return c;
}

// A count or index a script gives for something the host then makes that
// many of: above kMaxScriptCount it is a script error (ERangeError), so a
// script cannot make the program reserve memory without bound.
inline constexpr Integer kMaxScriptCount = 100000;
Integer CheckScriptCount(const std::string& What, Integer N);

// An item that a bound call placed in a list belongs to the list now.
void ReleaseIfPlaced(const TItemBase* Item);

namespace bind {

// What an item or a display list draws onto, given as an object: a
// contour, a viewport or a display list. Nil draws nothing (the call is
// skipped); any other object is a script error.
template <>
struct Conv<const TDrawTarget&> {
  using S = std::optional<TDrawTarget>;
  static TScriptParam Param() { return {TScriptType::Object, false}; }
  static void Load(S& s, const TScriptValue& v, TScriptRegistry& r);
  static const TDrawTarget& Pass(S& s) { return *s; }
  static void Back(S&, TScriptValue&, TScriptRegistry&) {}
};

}  // namespace bind

}  // namespace kl
