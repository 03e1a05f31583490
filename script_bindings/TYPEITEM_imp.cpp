/*
 * Binds the item classes for groups, contours, the panel and the panel program to scripts, after
 * describing the program's data record field by field. Most bindings pass a host member straight
 * on; lambdas step in where a byte must look like a boolean, a type must be checked or ownership
 * changes hands. Items a script adds are first offered to the host and then released from the
 * script if they found a place, while a new panel is taken from the script before the program
 * receives it. All results end up in the registry, and the binder's counts are returned.
 */
#include "script_bindings/TYPEITEM_imp.h"

#include "geometry/Konturen.h"
#include "items/TypeCnt0.h"
#include "items/Typeitem.h"
#include "script_bindings/TypeBase_imp.h"

namespace kl {

namespace bind {
// Marks TPlatteRec as a record for the binding templates. A specialization has to be declared
// before the first use that would instantiate the general template, so it stands ahead of the
// registration code.
template <>
inline constexpr bool IsRecord<TPlatteRec> = true;
}  // namespace bind

namespace {

// A byte flag seen as a boolean.
#define KL_FLAG(C, Get, Set) \
  +[](C* o) { return o->Get() != 0; }, +[](C* o, bool v) { o->Set(v ? 1 : 0); }
// A field read and written as it is.
#define KL_FIELD(C, F) \
  +[](C* o) { return o->F; }, +[](C* o, std::remove_cvref_t<decltype(C::F)> v) { o->F = v; }

}  // namespace

// Registers the record type, then methods, classes and properties. Each name string must match the
// class name used in the class calls, since the compiler cannot check it.
TBindingCounts RegisterTYPEITEM_imp(TScriptRegistry& Reg) {
  TUnitBinder b(Reg);
  VektorRecordType(Reg);
  // Held by reference, because the fields added below must reach the registry's own record type
  // and not a copy.
  TScriptRecordType& rec = Reg.RegisterRecordType<TPlatteRec>("__TPlatteRec__Wrapper");
  // The seven fields are added only while the list is empty, so running the registration again on
  // the same registry does not append them a second time.
  if (rec.Fields.empty())
    rec.Field("FNr", &TPlatteRec::FNr, Reg)
        .Field("FName", &TPlatteRec::FName, Reg)
        .Field("FTyp", &TPlatteRec::FTyp, Reg)
        .Field("FMaterial", &TPlatteRec::FMaterial, Reg)
        .Field("FPosNr", &TPlatteRec::FPosNr, Reg)
        .Field("FCoutedTop", &TPlatteRec::FCoutedTop, Reg)
        .Field("FCoutedDown", &TPlatteRec::FCoutedDown, Reg);
  // Scripts write TPlatteRec; the second string must equal the name registered above, or the
  // creator points at a different record type.
  b.RecordCreator("TPlatteRec", "__TPlatteRec__Wrapper");

  // TItemGruppe: the group takes the elements handed to it.
  b.Method("TItemGruppe", "GetIsEmpty", &TItemGruppe::GetIsEmpty);
  b.Method("TItemGruppe", "DeleteIfEmpty", &TItemGruppe::DeleteIfEmpty);
  b.Method("TItemGruppe", "GetRef0", &TItemGruppe::GetRef0);
  b.Method("TItemGruppe", "GetRef1", &TItemGruppe::GetRef1);
  // The order matters: ReleaseIfPlaced looks at the item's parent list, which AddElement has to
  // set first. Called the other way round it would find no parent, and the script would go on
  // owning an item the group already holds.
  b.Method("TItemGruppe", "AddElement", +[](TItemGruppe* g, TItemBase* item) {
    g->AddElement(item);
    ReleaseIfPlaced(item);
  });
  b.Method("TItemGruppe", "DeleteElement", &TItemGruppe::DeleteElement);
  b.Method("TItemGruppe", "Empty", &TItemGruppe::Empty);
  // Only the address is looked for among the elements.
  b.Method("TItemGruppe", "Search", +[](TItemGruppe* g, TScriptValue item) {
    // The argument is taken as a raw script value, so it is not resolved to an object first. The
    // cast from an untyped pointer is right only if the address is that of the TItemBase part.
    return g->Search(static_cast<TItemBase*>(PointerFromScript(item)));
  });
  b.Method("TItemGruppe", "InvalidateMinMax", &TItemGruppe::InvalidateMinMax);

  // TItemKontur.
  b.Method("TItemKontur", "GetKontur", &TItemKontur::GetKontur);
  b.Method("TItemKontur", "GetKorrPunkt", &TItemKontur::GetKorrPunkt);
  b.Method("TItemKontur", "AddProfil", +[](TItemKontur* k, TItemBase* item) {
    // The cast gives null both for nil and for an item of another class, so the next test asks for
    // item as well: a wrong class raises an error, nil goes on to the host.
    auto* line = dynamic_cast<TItemLine*>(item);
    if (item && !line)
      throw EScriptError("AddProfil takes a line item, not " + item->ClassName(), 0, 0,
                         "EInvalidCast");
    // Placed first, released afterwards, as in AddElement; for nil the release does nothing.
    k->AddProfil(line);
    ReleaseIfPlaced(line);
  });
  b.Method("TItemKontur", "IsGroovable", &TItemKontur::IsGroovable);
  b.Method("TItemKontur", "SortElements", &TItemKontur::SortElements);

  // TItemPlatte.
  b.Method("TItemPlatte", "Clear", &TItemPlatte::Clear);
  b.Method("TItemPlatte", "InitLayers", &TItemPlatte::InitLayers);
  b.Method("TItemPlatte", "TurnOrigin", &TItemPlatte::TurnOrigin);
  // FindKontur is a template, so a lambda has to fix the type searched for; here it is TItemKontur
  // and its descendants are not told apart.
  b.Method("TItemPlatte", "FindKontur",
           +[](TItemPlatte* p, Integer nr) { return p->FindKontur<TItemKontur>(nr); });
  b.Method("TItemPlatte", "SetSize", &TItemPlatte::SetSize);

  // Classes; the string list is the frame's.
  ItemClass<TItemGruppe, TItemBaseList>(b, "TItemGruppe");
  ItemClass<TItemKontur, TItemGruppe>(b, "TItemKontur");
  // The panel is a plain item and no group, while TItemPlatte is a TItemGruppe, so the element
  // bindings above concern the program but not the panel.
  ItemClass<TItemPanel, TItemBase>(b, "TItemPanel");
  ItemClass<TItemPlatte, TItemGruppe>(b, "TItemPlatte");
  // Registered with Class, not with ItemClass like the four classes above it.
  b.Class<TUpdateNotifier, TUpdateObj>("TUpdateNotifier");

  // TItemGruppe.
  b.Property("TItemGruppe", "Params", +[](TItemGruppe* g) { return &g->Params(); });
  b.Property("TItemGruppe", "RotGrad", &TItemGruppe::RotGrad);
  b.Property("TItemGruppe", "RotPunkt", &TItemGruppe::RotPunkt);
  // Ref0 and Ref1 run the same getters as the methods GetRef0 and GetRef1.
  b.Property("TItemGruppe", "Ref0", &TItemGruppe::GetRef0);
  b.Property("TItemGruppe", "Ref1", &TItemGruppe::GetRef1);
  b.Property("TItemGruppe", "Count", &TItemGruppe::Count);
  // Each moves the group's cursor and gives the element under it.
  b.Property("TItemGruppe", "First", &TItemGruppe::First);
  // Reading these properties has a side effect. A script that reads Next twice in one loop pass
  // steps twice, and two nested loops over one group disturb each other's position.
  b.Property("TItemGruppe", "Last", &TItemGruppe::Last);
  b.Property("TItemGruppe", "Next", &TItemGruppe::Next);
  b.Property("TItemGruppe", "Prev", &TItemGruppe::Prev);
  b.Property("TItemGruppe", "IsEmpty", &TItemGruppe::GetIsEmpty);
  b.Property("TItemGruppe", "PRef0", &TItemGruppe::PRef0);
  b.Property("TItemGruppe", "PRef1", &TItemGruppe::PRef1);
  // The lambda's return type is deduced by value, so a script receives a copy and must assign the
  // property to change the axis.
  b.Property(
      "TItemGruppe", "RotAxis", +[](TItemGruppe* g) { return g->RotAxis(); },
      &TItemGruppe::SetRotAxis);

  // TItemKontur.
  b.Property("TItemKontur", "Abfahr", &TItemKontur::Abfahr);
  // From here to ZOverride each property names a getter alone and cannot be assigned by a script.
  b.Property("TItemKontur", "Anfahr", &TItemKontur::Anfahr);
  b.Property("TItemKontur", "DeltaCount", &TItemKontur::DeltaCount);
  b.Property("TItemKontur", "DeltaDepth", &TItemKontur::DeltaDepth);
  b.Property("TItemKontur", "Diameter", &TItemKontur::Diameter);
  b.Property("TItemKontur", "Feed", &TItemKontur::Feed);
  b.Property("TItemKontur", "Korrekt", &TItemKontur::Korrekt);
  b.Property("TItemKontur", "Option", &TItemKontur::Option);
  // The script name Ref stands for the host's StartRef.
  b.Property("TItemKontur", "Ref", &TItemKontur::StartRef);
  b.Property("TItemKontur", "Reversible", &TItemKontur::Reversible);
  b.Property("TItemKontur", "Stop0", &TItemKontur::Stop0);
  b.Property("TItemKontur", "Stop1", &TItemKontur::Stop1);
  b.Property("TItemKontur", "Tooltype", &TItemKontur::Tooltype);
  b.Property("TItemKontur", "ZOverride", &TItemKontur::ZOverride);
  // KL_FLAG expands to two arguments, getter and setter. A stored byte of 2 reads as true, but
  // writing true stores 1, so reading and writing back can change the byte.
  b.Property("TItemKontur", "Floating", KL_FLAG(TItemKontur, Floating, SetFloating));
  b.Property("TItemKontur", "Nr", &TItemKontur::Nr, &TItemKontur::SetNr);

  // TItemPanel: the safety distances and the published properties.
  b.IndexedProperty("TItemPanel", "SafetyDist", &TItemPanel::GetSafetyDist);
  b.Property("TItemPanel", "Anschlag", &TItemPanel::Anschlag);
  b.Property("TItemPanel", "Dim", &TItemPanel::Dim);
  b.Property("TItemPanel", "DoDrawOrigin", KL_FLAG(TItemPanel, DoDrawOrigin, SetDoDrawOrigin));
  b.Property("TItemPanel", "Felder", &TItemPanel::Felder);
  b.Property("TItemPanel", "Fin", &TItemPanel::Fin);
  b.Property("TItemPanel", "GutSeite", &TItemPanel::GutSeite);
  b.Property("TItemPanel", "Maserung", &TItemPanel::Maserung);
  b.Property("TItemPanel", "Ofs", &TItemPanel::Ofs);
  // Reading uses RefX, writing uses SetPosEdgeX: the two halves of the property carry different
  // host names. RefY and RefZ follow the same pattern.
  b.Property("TItemPanel", "RefX", &TItemPanel::RefX, &TItemPanel::SetPosEdgeX);
  b.Property("TItemPanel", "RefY", &TItemPanel::RefY, &TItemPanel::SetPosEdgeY);
  b.Property("TItemPanel", "RefZ", &TItemPanel::RefZ, &TItemPanel::SetPosEdgeZ);
  b.Property("TItemPanel", "UseDefOfsZ", KL_FLAG(TItemPanel, UseDefOfsZ, SetUseDefOfsZ));
  b.Property("TItemPanel", "UseFinX", KL_FLAG(TItemPanel, UseFinX, SetUseFinX));
  b.Property("TItemPanel", "UseFinY", KL_FLAG(TItemPanel, UseFinY, SetUseFinY));
  b.Property("TItemPanel", "UseFinZ", KL_FLAG(TItemPanel, UseFinZ, SetUseFinZ));
  // Size and offset are writable on the panel; the program's DX, DY and DZ further down are
  // read-only.
  b.Property("TItemPanel", "DX", &TItemPanel::DX, &TItemPanel::SetDX);
  b.Property("TItemPanel", "DY", &TItemPanel::DY, &TItemPanel::SetDY);
  b.Property("TItemPanel", "DZ", &TItemPanel::DZ, &TItemPanel::SetDZ);
  b.Property("TItemPanel", "OX", &TItemPanel::OX, &TItemPanel::SetOX);
  b.Property("TItemPanel", "OY", &TItemPanel::OY, &TItemPanel::SetOY);
  b.Property("TItemPanel", "OZ", &TItemPanel::OZ, &TItemPanel::SetOZ);
  b.Property("TItemPanel", "RefPoint", &TItemPanel::Ref);

  // TItemPlatte. The program's values are plain fields: writing them fires
  // no change.
  b.Property("TItemPlatte", "Layers", +[](TItemPlatte* p) { return &p->Layers(); });
  // The getter hands out the address of the program's own comment object, so edits made through it
  // do not pass SetComment; assigning the property does.
  b.Property(
      "TItemPlatte", "Comment", +[](TItemPlatte* p) { return &p->Comment(); },
      &TItemPlatte::SetComment);
  // The program takes a new panel item over.
  b.Property("TItemPlatte", "Panel", &TItemPlatte::Panel, +[](TItemPlatte* p, TItemPanel* panel) {
    // Nil is refused before anything is compared or taken over.
    if (!panel) bind::NilObjectError();
    // Assigning the panel the program already has, as in P.Panel := P.Panel, ends here. Otherwise
    // the next step would try to take from the script an object that belongs to the program.
    if (panel == p->Panel()) return;
    // TakeFromScript ends the script's hold on the panel and its result goes directly to SetPanel,
    // so there is one owner at a time.
    p->SetPanel(TakeFromScript(panel, "Panel"));
  });
  // KL_FIELD derives the setter's parameter type from the field itself, so a field whose type
  // changes needs no edit here.
  b.Property("TItemPlatte", "Name", KL_FIELD(TItemPlatte, Name));
  b.Property("TItemPlatte", "Typ", KL_FIELD(TItemPlatte, Typ));
  b.Property("TItemPlatte", "Material", KL_FIELD(TItemPlatte, Material));
  b.Property("TItemPlatte", "PosNr", KL_FIELD(TItemPlatte, PosNr));
  b.Property("TItemPlatte", "CoutedTop", KL_FIELD(TItemPlatte, CoutedTop));
  b.Property("TItemPlatte", "CoutedDown", KL_FIELD(TItemPlatte, CoutedDown));
  b.Property("TItemPlatte", "Nr", KL_FIELD(TItemPlatte, Nr));
  // Written out because ShowSaugerPos is a plain field, and KL_FLAG calls accessor functions. The
  // byte rule is the same: nonzero reads as true, true is stored as 1.
  b.Property(
      "TItemPlatte", "ShowSaugerPos", +[](TItemPlatte* p) { return p->ShowSaugerPos != 0; },
      +[](TItemPlatte* p, bool v) { p->ShowSaugerPos = v ? 1 : 0; });
  b.Property(
      "TItemPlatte", "ShowTraverse", +[](TItemPlatte* p) { return p->ShowTraverse != 0; },
      +[](TItemPlatte* p, bool v) { p->ShowTraverse = v ? 1 : 0; });
  // No setter is bound, so scripts cannot assign the size here; SetSize is the bound method for
  // it.
  b.Property("TItemPlatte", "DX", +[](TItemPlatte* p) { return p->GetDX(); });
  b.Property("TItemPlatte", "DY", +[](TItemPlatte* p) { return p->GetDY(); });
  b.Property("TItemPlatte", "DZ", +[](TItemPlatte* p) { return p->GetDZ(); });
  b.Property("TItemPlatte", "OX", &TItemPlatte::OX);
  b.Property("TItemPlatte", "OY", &TItemPlatte::OY);
  b.Property("TItemPlatte", "OZ", &TItemPlatte::OZ);
  b.Property("TItemPlatte", "ShortComment", &TItemPlatte::ShortComment,
             &TItemPlatte::SetShortComment);
  return b.Counts();
}

}  // namespace kl
