/*
 * Offers the pocket and groove items to scripts through one binder on the caller's registry.
 * TItemKT and TItemRT are declared on top of TItemTasche, while TItemNut stands directly on
 * TItemBase. The properties are keyed by class name, and the binder's counts are returned at the
 * end.
 */
#include "script_bindings/TypePock_imp.h"

#include "items/TypePock.h"
#include "script_bindings/TypeBase_imp.h"

namespace kl {

TBindingCounts RegisterTypePock_imp(TScriptRegistry& Reg) {
  TUnitBinder b(Reg);
  VektorRecordType(Reg);

  ItemClass<TItemTasche, TItemBase>(b, "TItemTasche");
  ItemClass<TItemKT, TItemTasche>(b, "TItemKT");
  ItemClass<TItemNut, TItemBase>(b, "TItemNut");
  ItemClass<TItemRT, TItemTasche>(b, "TItemRT");

  b.Property("TItemKT", "Diameter", &TItemKT::Diameter);
  // TItemNut is not built on TItemTasche, so Correct, Feed, Option, P0 and Tooltype are bound here
  // and once more for TItemTasche below.
  b.Property("TItemNut", "Correct", &TItemNut::Correct);
  b.Property("TItemNut", "CorrP0", &TItemNut::CorrP0);
  b.Property("TItemNut", "CorrP1", &TItemNut::CorrP1);
  b.Property("TItemNut", "Feed", &TItemNut::Feed);
  b.Property("TItemNut", "Option", &TItemNut::Option);
  b.Property("TItemNut", "P0", &TItemNut::P0);
  b.Property("TItemNut", "P1", &TItemNut::P1);
  b.Property("TItemNut", "Slope", &TItemNut::Slope);
  b.Property("TItemNut", "Tooltype", &TItemNut::Tooltype);
  b.Property("TItemNut", "Width", &TItemNut::Width);
  // The two slope switches and AngleV further down have a setter; the other properties here are
  // bound with a getter only.
  b.Property("TItemNut", "SlopeInvert", &TItemNut::SlopeInvert, &TItemNut::SetSlopeInvert);
  b.Property("TItemNut", "SlopeRefBottom", &TItemNut::SlopeRefBottom,
             &TItemNut::SetSlopeRefBottom);
  b.Property("TItemRT", "Angle", &TItemRT::Angle);
  b.Property("TItemRT", "Height", &TItemRT::Height);
  b.Property("TItemRT", "Radius", &TItemRT::Radius);
  b.Property("TItemRT", "Width", &TItemRT::Width);
  // The getter is wrapped in a lambda whose unary plus makes it a plain function pointer, while
  // the setter goes in as a member pointer.
  b.Property(
      "TItemRT", "AngleV", +[](TItemRT* r) { return r->AngleV(); }, &TItemRT::SetAngleV);
  b.Property("TItemTasche", "Correct", &TItemTasche::Correct);
  b.Property("TItemTasche", "DeltaCount", &TItemTasche::DeltaCount);
  b.Property("TItemTasche", "DeltaDepth", &TItemTasche::DeltaDepth);
  b.Property("TItemTasche", "Depth", &TItemTasche::Depth);
  b.Property("TItemTasche", "Feed", &TItemTasche::Feed);
  b.Property("TItemTasche", "Option", &TItemTasche::Option);
  b.Property("TItemTasche", "Pocket", &TItemTasche::Pocket);
  b.Property("TItemTasche", "ToolDiam", &TItemTasche::ToolDiam);
  b.Property("TItemTasche", "Tooltype", &TItemTasche::Tooltype);
  b.Property("TItemTasche", "P0", &TItemTasche::P0);
  return b.Counts();
}

}  // namespace kl
