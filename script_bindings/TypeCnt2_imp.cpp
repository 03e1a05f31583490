/*
 * Makes the cornice, ellipse and polyline usable from scripts. One TUnitBinder on the caller's
 * registry takes the bindings under class-name strings: methods first, then the classes with their
 * bases, then the properties. Clock and MaxIndex are bound with a setter, the other properties for
 * reading only.
 */
#include "script_bindings/TypeCnt2_imp.h"

#include "geometry/BaseObjs.h"
#include "items/TypeCnt2.h"
#include "script_bindings/TypeBase_imp.h"

namespace kl {

TBindingCounts RegisterTypeCnt2_imp(TScriptRegistry& Reg) {
  TUnitBinder b(Reg);
  VektorRecordType(Reg);

  b.Method("TItemEllipse", "Resolution", &TItemEllipse::Resolution);
  b.Method("TItemPolyline", "MakeTempArray", &TItemPolyline::MakeTempArray);

  ItemClass<TItemCornice, TItemKonturLine>(b, "TItemCornice");
  ItemClass<TItemEllipse, TItemKonturElement>(b, "TItemEllipse");
  ItemClass<TItemPolyline, TItemKonturElement>(b, "TItemPolyline");

  b.Property("TItemCornice", "Height", &TItemCornice::Height);
  b.Property("TItemCornice", "Ratio1", &TItemCornice::Ratio1);
  b.Property("TItemCornice", "Ratio2", &TItemCornice::Ratio2);
  b.Property("TItemEllipse", "Drehung", &TItemEllipse::Drehung);
  b.Property("TItemEllipse", "PCenter", &TItemEllipse::PCenter);
  b.Property("TItemEllipse", "Radius1", &TItemEllipse::Radius1);
  b.Property("TItemEllipse", "Radius2", &TItemEllipse::Radius2);
  b.Property("TItemEllipse", "Base1", +[](TItemEllipse* e) { return e->Base1(); });
  b.Property("TItemEllipse", "Base2", +[](TItemEllipse* e) { return e->Base2(); });
  b.Property("TItemEllipse", "Clock", &TItemEllipse::Clock, &TItemEllipse::SetClock);
  // Hands out the address of the object that Punkt() refers to, so no copy is made here.
  b.Property("TItemPolyline", "Punkt", +[](TItemPolyline* p) { return &p->Punkt(); });
  // The setter passes on what CheckScriptCount returns, not the raw n, so SetMaxIndex gets no
  // number from here that skipped the check.
  b.Property("TItemPolyline", "MaxIndex", &TItemPolyline::MaxIndex,
             +[](TItemPolyline* p, Integer n) { p->SetMaxIndex(CheckScriptCount("MaxIndex", n)); });
  return b.Counts();
}

}  // namespace kl
