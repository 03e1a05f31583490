/*
 * Makes the machine-code items known to scripts: TItemDIN first, then TItemCNC and TItemDINImage,
 * which name it as their base. The properties follow, and the binder's counts go back to the
 * caller.
 */
#include "script_bindings/TypeDIN_imp.h"

#include "geometry/Konturen.h"
#include "items/TypeDIN.h"
#include "script_bindings/TypeBase_imp.h"

namespace kl {

TBindingCounts RegisterTypeDIN_imp(TScriptRegistry& Reg) {
  TUnitBinder b(Reg);

  ItemClass<TItemDIN, TItemBase>(b, "TItemDIN");
  ItemClass<TItemCNC, TItemDIN>(b, "TItemCNC");
  ItemClass<TItemDINImage, TItemDIN>(b, "TItemDINImage");

  // The address goes out, so no contour is copied here.
  b.Property("TItemCNC", "Kontur", +[](TItemCNC* c) { return &c->Kontur(); });
  b.Property("TItemCNC", "Tooltype", &TItemCNC::Tooltype, &TItemCNC::SetTooltype);
  b.Property("TItemDIN", "Lines", +[](TItemDIN* d) { return &d->Lines(); });
  // The picture is no script object: an opaque value.
  b.Property("TItemDINImage", "Image",
             +[](TItemDINImage* d) { return PointerToScript(static_cast<void*>(d->Image())); });
  return b.Counts();
}

}  // namespace kl
