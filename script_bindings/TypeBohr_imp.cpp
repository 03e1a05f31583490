/*
 * Makes six item classes known to the given script registry and then binds their properties.
 * TItemBohrung hangs below TItemBase and the other five descend from it, so the shared properties
 * are bound once, under TItemBohrung; only TItemLochreihe and TItemVert add more here. ItemClass
 * supplies factory and class operations, and the binder's counts go back to the caller.
 */
#include "script_bindings/TypeBohr_imp.h"

#include "items/TypeBohr.h"
#include "script_bindings/TypeBase_imp.h"

namespace kl {

TBindingCounts RegisterTypeBohr_imp(TScriptRegistry& Reg) {
  TUnitBinder b(Reg);
  VektorRecordType(Reg);

  // Each class follows its parent: TItemLrHori sits below TItemLochreihe, which sits below
  // TItemBohrung. Keep the template parent in step with the C++ base class.
  ItemClass<TItemBohrung, TItemBase>(b, "TItemBohrung");
  ItemClass<TItemHori, TItemBohrung>(b, "TItemHori");
  ItemClass<TItemLochreihe, TItemBohrung>(b, "TItemLochreihe");
  ItemClass<TItemLrHori, TItemLochreihe>(b, "TItemLrHori");
  ItemClass<TItemLRVert, TItemLochreihe>(b, "TItemLRVert");
  ItemClass<TItemVert, TItemBohrung>(b, "TItemVert");

  // TItemBohrung.
  b.Property("TItemBohrung", "Cycle", &TItemBohrung::Cycle);
  b.Property("TItemBohrung", "Depth", &TItemBohrung::Depth);
  b.Property("TItemBohrung", "Diameter", &TItemBohrung::Diameter);
  b.Property("TItemBohrung", "Feed", &TItemBohrung::Feed);
  b.Property("TItemBohrung", "Pos", &TItemBohrung::Pos);
  b.Property("TItemBohrung", "Tooltype", &TItemBohrung::Tooltype);
  // The unary plus turns the lambda into a plain function pointer, and its deduced return type
  // hands the direction out by value; writing goes through SetDirection.
  b.Property(
      "TItemBohrung", "Direction", +[](TItemBohrung* o) { return o->Direction(); },
      &TItemBohrung::SetDirection);
  b.Property("TItemBohrung", "Drehung", &TItemBohrung::Drehung, &TItemBohrung::SetDrehung);
  b.Property("TItemBohrung", "Neigung", &TItemBohrung::Neigung, &TItemBohrung::SetNeigung);
  b.Property("TItemBohrung", "MirX", &TItemBohrung::MirX, &TItemBohrung::SetMirX);
  b.Property("TItemBohrung", "MirY", &TItemBohrung::MirY, &TItemBohrung::SetMirY);
  b.Property("TItemBohrung", "MirZ", &TItemBohrung::MirZ, &TItemBohrung::SetMirZ);
  b.Property("TItemBohrung", "Through", &TItemBohrung::Through, &TItemBohrung::SetThrough);

  // TItemLochreihe.
  b.Property("TItemLochreihe", "Count", &TItemLochreihe::Count);
  b.Property("TItemLochreihe", "Grid", &TItemLochreihe::Grid);
  b.Property("TItemLochreihe", "Margin", &TItemLochreihe::Margin);
  b.Property("TItemLochreihe", "Start", &TItemLochreihe::Start);
  b.Property("TItemLochreihe", "AdjType", &TItemLochreihe::AdjType, &TItemLochreihe::SetAdjType);
  b.Property("TItemLochreihe", "Richtung", &TItemLochreihe::Richtung,
             &TItemLochreihe::SetRichtung);
  b.Property("TItemLochreihe", "C_Count", &TItemLochreihe::C_Count, &TItemLochreihe::SetC_Count);
  // ChkA takes an index for reading and for writing; PosA is bound without a setter beside it.
  b.IndexedProperty("TItemLochreihe", "ChkA", &TItemLochreihe::ChkA, &TItemLochreihe::SetChkA);
  b.IndexedProperty("TItemLochreihe", "PosA", &TItemLochreihe::PosA);

  // TItemVert.
  b.Property("TItemVert", "Bottom", &TItemVert::Bottom, &TItemVert::SetBottom);
  return b.Counts();
}

}  // namespace kl
