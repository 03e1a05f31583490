/*
 * Binds the vacuum cups, beams and consoles for scripts, in the order methods, classes,
 * properties. Where a C++ member needs adapting, a small lambda stands in between: it turns
 * numeric flags into booleans, sends counts and indexes through CheckScriptCount, reads plain data
 * members or fills an out-parameter with a contour. Properties without a setter are bound for
 * reading only. The caller gets the binder's counts.
 */
#include "script_bindings/TypeSaug_imp.h"

#include "geometry/Konturen.h"
#include "items/TypeSaug.h"
#include "script_bindings/TypeBase_imp.h"

namespace kl {

TBindingCounts RegisterTypeSaug_imp(TScriptRegistry& Reg) {
  TUnitBinder b(Reg);
  VektorRecordType(Reg);

  // The four limits can be reached in two ways: as these methods and as the properties MaxX, MaxY,
  // MinX and MinY below, which call the same functions, so a change to one of them shows in both.
  b.Method("TItemCustomTraverse", "GetMaxX", &TItemCustomTraverse::GetMaxX);
  b.Method("TItemCustomTraverse", "GetMaxY", &TItemCustomTraverse::GetMaxY);
  b.Method("TItemCustomTraverse", "GetMinX", &TItemCustomTraverse::GetMinX);
  b.Method("TItemCustomTraverse", "GetMinY", &TItemCustomTraverse::GetMinY);
  // The script name differs from the C++ one here: GetDispOffset runs DispOffset and GetNcPosition
  // runs NcPosition. Scripts depend on the string, so it has to stay when the C++ method is
  // renamed.
  b.Method("TItemSauger", "GetDispOffset", &TItemSauger::DispOffset);
  b.Method("TItemSauger", "GetNcPosition", &TItemSauger::NcPosition);
  b.Method("TItemSauger", "FormatDispPosition", &TItemSauger::FormatDispPosition);
  // The cup's contour stays the cup's.
  b.Method("TItemSaugerKontur", "DoGetKontur",
           +[](TItemSaugerKontur* s, TPersistent* /*Sender*/, TKontur*& kontur) {
             // The contour goes back through the reference parameter, so whatever pointer it held
             // before is overwritten; Sender is not used.
             kontur = s->DoGetKontur();
           });
  b.Method("TItemSaugerKontur", "RecalcKontur", &TItemSaugerKontur::RecalcKontur);
  b.Method("TItemSaugerTraeger", "GetCenterPos", &TItemSaugerTraeger::GetCenterPos);
  b.Method("TItemTraverse", "DoGetKontur",
           +[](TItemTraverse* t, TPersistent* /*Sender*/, TKontur*& kontur) {
             kontur = t->DoGetKontur();
           });
  b.Method("TItemTraverse", "RecalcKontur", &TItemTraverse::RecalcKontur);
  // The machine's consoles are no script objects: nil places nothing.
  b.Method("TItemTraverse", "SetConsole",
           +[](TItemTraverse*, TScriptValue console, const TVektor&, const TVektor&) {
             // Only an object value raises the error. A value of another kind, nil among them,
             // falls through to false, and neither the beam nor the two vectors are used.
             if (console.Kind() == TScriptValueKind::Object)
               throw EScriptError("SetConsole takes no console from a script", 0, 0,
                                  "EInvalidCast");
             return false;
           });

  // Bases stand before their derived classes: TItemCustomTraverse before TItemSaugerTraeger and
  // TItemTraverse, TItemSauger before the three cup shapes.
  ItemClass<TItemCustomTraverse, TItemGruppe>(b, "TItemCustomTraverse");
  ItemClass<TItemSauger, TItemBase>(b, "TItemSauger");
  ItemClass<TItemSaugerKontur, TItemSauger>(b, "TItemSaugerKontur");
  ItemClass<TItemSaugerKreis, TItemSauger>(b, "TItemSaugerKreis");
  ItemClass<TItemSaugerRechteck, TItemSauger>(b, "TItemSaugerRechteck");
  ItemClass<TItemSaugerTraeger, TItemCustomTraverse>(b, "TItemSaugerTraeger");
  ItemClass<TItemTraverse, TItemCustomTraverse>(b, "TItemTraverse");

  // TItemCustomTraverse.
  b.Property("TItemCustomTraverse", "CanMirrorX",
             +[](TItemCustomTraverse* t) { return t->CanMirrorX != 0; });
  b.Property("TItemCustomTraverse", "CanMirrorY",
             +[](TItemCustomTraverse* t) { return t->CanMirrorY != 0; });
  b.Property("TItemCustomTraverse", "CanMirrorZ",
             +[](TItemCustomTraverse* t) { return t->CanMirrorZ != 0; });
  // FixedX is a number in C++ and a boolean in scripts. A non-zero value reads as true, and
  // writing passes exactly 1 or 0 to the setter, so a 2 that is read and assigned back goes in as
  // 1.
  b.Property(
      "TItemCustomTraverse", "FixedX", +[](TItemCustomTraverse* t) { return t->FixedX() != 0; },
      +[](TItemCustomTraverse* t, bool v) { t->SetFixedX(v ? 1 : 0); });
  b.Property(
      "TItemCustomTraverse", "FixedY", +[](TItemCustomTraverse* t) { return t->FixedY() != 0; },
      +[](TItemCustomTraverse* t, bool v) { t->SetFixedY(v ? 1 : 0); });
  b.Property("TItemCustomTraverse", "LayerCount", &TItemCustomTraverse::LayerCount,
             +[](TItemCustomTraverse* t, Integer n) {
               t->SetLayerCount(CheckScriptCount("LayerCount", n));
             });
  // Reading beyond the count grows the positions to the index.
  b.IndexedProperty("TItemCustomTraverse", "LayerPosition",
                    +[](TItemCustomTraverse* t, Integer i) {
                      // Since a read can enlarge the stored positions, the index goes through the
                      // same check as a count before it is used.
                      return t->LayerPosition(CheckScriptCount("LayerPosition", i));
                    });
  b.Property("TItemCustomTraverse", "MaxX", &TItemCustomTraverse::GetMaxX);
  b.Property("TItemCustomTraverse", "MaxY", &TItemCustomTraverse::GetMaxY);
  b.Property("TItemCustomTraverse", "MinX", &TItemCustomTraverse::GetMinX);
  b.Property("TItemCustomTraverse", "MinY", &TItemCustomTraverse::GetMinY);
  // PosMinX and PosMaxX are data members, so the lambda reads the value held at that moment,
  // unlike MaxX above, which calls GetMaxX.
  b.Property("TItemCustomTraverse", "PosMinX", +[](TItemCustomTraverse* t) { return t->PosMinX; });
  b.Property("TItemCustomTraverse", "PosMaxX", +[](TItemCustomTraverse* t) { return t->PosMaxX; });

  // TItemSauger.
  b.Property("TItemSauger", "CollisionDistance", &TItemSauger::CollisionDistance,
             +[](TItemSauger* s, TExpDouble* d) { s->SetCollisionDistance(d); });
  b.Property("TItemSauger", "LayerCount", &TItemSauger::LayerCount,
             +[](TItemSauger* s, Integer n) { s->SetLayerCount(CheckScriptCount("LayerCount", n)); });
  b.IndexedProperty("TItemSauger", "LayerPosition", +[](TItemSauger* s, Integer i) {
    return s->LayerPosition(CheckScriptCount("LayerPosition", i));
  });
  b.Property("TItemSauger", "Traeger", &TItemSauger::Traeger, &TItemSauger::SetTraeger);
  // From here to DispOfsY the cup's data members are read through lambdas and have no setter, so a
  // script cannot assign them by these properties.
  b.Property("TItemSauger", "MaxX", +[](TItemSauger* s) { return s->MaxX; });
  b.Property("TItemSauger", "MaxY", +[](TItemSauger* s) { return s->MaxY; });
  b.Property("TItemSauger", "MinX", +[](TItemSauger* s) { return s->MinX; });
  b.Property("TItemSauger", "MinY", +[](TItemSauger* s) { return s->MinY; });
  b.Property("TItemSauger", "PosMinY", +[](TItemSauger* s) { return s->PosMinY; });
  b.Property("TItemSauger", "PosMaxY", +[](TItemSauger* s) { return s->PosMaxY; });
  b.Property("TItemSauger", "OfsX", +[](TItemSauger* s) { return s->OfsX; });
  b.Property("TItemSauger", "OfsY", +[](TItemSauger* s) { return s->OfsY; });
  b.Property("TItemSauger", "OfsZ", +[](TItemSauger* s) { return s->OfsZ; });
  b.Property("TItemSauger", "DispOfsX", +[](TItemSauger* s) { return s->DispOfsX; });
  b.Property("TItemSauger", "DispOfsY", +[](TItemSauger* s) { return s->DispOfsY; });
  // NcPosition and DispOffset run the same functions as the methods GetNcPosition and
  // GetDispOffset above; DispPosition is bound as a property only.
  b.Property("TItemSauger", "NcPosition", &TItemSauger::NcPosition);
  b.Property("TItemSauger", "DispOffset", &TItemSauger::DispOffset);
  b.Property("TItemSauger", "DispPosition", &TItemSauger::DispPosition);
  b.Property("TItemSaugerKontur", "Typ", &TItemSaugerKontur::Typ);
  b.Property("TItemSaugerKontur", "Kontur", &TItemSaugerKontur::Kontur);
  b.Property("TItemSaugerKontur", "Swapped",
             +[](TItemSaugerKontur* s) { return s->Swapped() != 0; });
  b.Property("TItemSaugerKreis", "Diameter", &TItemSaugerKreis::Diameter);
  b.Property("TItemSaugerRechteck", "Breite", &TItemSaugerRechteck::Breite);
  b.Property("TItemSaugerRechteck", "Drehung", &TItemSaugerRechteck::Drehung);
  b.Property("TItemSaugerRechteck", "Hoehe", &TItemSaugerRechteck::Hoehe);
  b.Property("TItemSaugerTraeger", "Leng", &TItemSaugerTraeger::Leng);
  b.Property("TItemSaugerTraeger", "Width", &TItemSaugerTraeger::Width);
  b.Property("TItemTraverse", "Typ", &TItemTraverse::Typ);
  return b.Counts();
}

}  // namespace kl
