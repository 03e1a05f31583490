/*
 * Binds the contour elements and the contour group for scripts: first methods, then the classes
 * themselves, then properties. Methods and properties find their class by the name given as text,
 * so that text must match the name used in the ItemClass call; the compiler does not compare the
 * two.
 */
#include "script_bindings/TypeCnt0_imp.h"

#include "geometry/Konturen.h"
#include "items/TypeCnt0.h"
#include "script_bindings/TypeBase_imp.h"

namespace kl {

TBindingCounts RegisterTypeCnt0_imp(TScriptRegistry& Reg) {
  TUnitBinder b(Reg);

  // The arc's own class answers through the class table.
  b.Method("TItemKonturArc", "GetTransferData", &TItemKonturArc::GetTransferData);

  // The same function also serves the KonturElement property below, so a change to its result or
  // ownership reaches scripts by both routes.
  b.Method("TItemKonturElement", "GetKonturElement", &TItemKonturElement::GetKonturElement);
  b.Method("TItemKonturElement", "ChangeEnd", &TItemKonturElement::ChangeEnd);
  b.Method("TItemKonturElement", "ChangeStart", &TItemKonturElement::ChangeStart);
  b.Method("TItemKonturElement", "DrawKontur", &TItemKonturElement::DrawKontur);
  b.Method("TItemKonturElement", "GetKorrPunkt", &TItemKonturElement::GetKorrPunkt);
  b.Method("TItemKonturElement", "MakeParallel", &TItemKonturElement::MakeParallel);

  // The group's contour stays the group's.
  b.Method("TItemKonturGruppe", "DoGetKontur",
           +[](TItemKonturGruppe* g, TPersistent* /*Sender*/, TKontur*& kontur) {
             // The result leaves through the reference parameter and replaces whatever kontur held
             // on entry; Sender is not used.
             kontur = g->DoGetKontur();
           });
  b.Method("TItemKonturGruppe", "LoadFromFile", &TItemKonturGruppe::LoadFromFile);

  // ItemClass decides at compile time whether scripts can create a class: if one becomes abstract,
  // its factory is silently set to null.
  ItemClass<TItemKonturElement, TItemBase>(b, "TItemKonturElement");
  ItemClass<TItemKonturArc, TItemKonturElement>(b, "TItemKonturArc");
  ItemClass<TItemKonturGruppe, TItemBase>(b, "TItemKonturGruppe");
  ItemClass<TItemKonturLine, TItemKonturElement>(b, "TItemKonturLine");
  ItemClass<TItemLine, TItemKonturLine>(b, "TItemLine");
  ItemClass<TItemPoint, TItemKonturElement>(b, "TItemPoint");

  b.Property("TItemKonturElement", "Feed", &TItemKonturElement::Feed);
  b.Property("TItemKonturElement", "P0", &TItemKonturElement::P0);
  b.Property("TItemKonturElement", "P1", &TItemKonturElement::P1);
  // A new element of the geometry on every read; the script owns it.
  b.Property("TItemKonturElement", "KonturElement", &TItemKonturElement::GetKonturElement);
  b.Property("TItemKonturGruppe", "Kontur", &TItemKonturGruppe::Kontur);
  // Scripts see the name Ref, while the C++ member is KonturRef.
  b.Property("TItemKonturGruppe", "Ref", &TItemKonturGruppe::KonturRef);
  b.Property("TItemPoint", "Anfahren", &TItemPoint::Anfahren, &TItemPoint::SetAnfahren);
  return b.Counts();
}

}  // namespace kl
