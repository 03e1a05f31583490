/*
 * Binds the arc item and its definitions for scripts. TItemArc is the item, created through
 * ItemClass; the geometry sits in a TArcBase descendant, reached from the item through ArcDef and
 * leading back through ParentArc. Most calls go straight to the C++ member, while small lambdas
 * adapt those whose results come back in a struct or a reference parameter, or which take over an
 * object from the script.
 */
#include "script_bindings/TypeCnt1_imp.h"

#include "items/TypeCnt1.h"
#include "items/Typedisp.h"
#include "platform/IniFiles.h"
#include "script_bindings/TypeBase_imp.h"

namespace kl {

TBindingCounts RegisterTypeCnt1_imp(TScriptRegistry& Reg) {
  TUnitBinder b(Reg);
  VektorRecordType(Reg);

  // TArcBase.
  b.Method("TArcBase", "GetIsVollKreis", &TArcBase::GetIsVollKreis);
  // Adapts the definition it is called on; a definition needs its arc, so
  // scripts make none of their own.
  b.Method("TArcBase", "AdaptFrom", &TArcBase::AdaptFrom);
  b.Method("TArcBase", "ChangeEnd", &TArcBase::ChangeEnd);
  b.Method("TArcBase", "ChangeStart", &TArcBase::ChangeStart);
  b.Method("TArcBase", "DrawDispPicks", &TArcBase::DrawDispPicks);
  b.Method("TArcBase", "GetBestCenter", &TArcBase::GetBestCenter);
  b.Method("TArcBase", "GetBestEnd", &TArcBase::GetBestEnd);
  b.Method("TArcBase", "GetBestStart", &TArcBase::GetBestStart);
  b.Method("TArcBase", "SetPEnd", &TArcBase::SetPEnd);
  b.Method("TArcBase", "SetPStart", &TArcBase::SetPStart);
  b.Method("TArcBase", "GetTransferData",
           +[](TArcBase* a, TVektor& centre, TVektor& start, TVektor& end, Extended& radius,
               Extended& angle, Extended& depth0, Extended& depth1) {
             // One call fills all seven outputs, so they describe the same state of the arc.
             // Radius, angle and the two depths share one type, so a mix-up in their order would
             // still compile.
             const TArcTransfer t = a->GetTransferData();
             centre = t.Centre;
             start = t.Start;
             end = t.End;
             radius = t.Radius;
             angle = t.Angle;
             depth0 = t.Depth0;
             depth1 = t.Depth1;
           });
  b.Method("TArcBase", "LoadFromIniPrim", &TArcBase::LoadFromIniPrim);
  b.Method("TArcBase", "SaveToIniPrim", &TArcBase::SaveToIniPrim);
  b.Method("TArcBase", "Swap", &TArcBase::Swap);
  b.Method("TArcBase", "TurnAround", &TArcBase::TurnAround);
  // The C++ function writes to a reference parameter; the wrapper supplies a local for it and
  // returns that, so a script gets the point as a function result and its argument p stays as it
  // was.
  b.Method("TArcBase", "DoTransformation", +[](TArcBase* a, const TVektor& p) {
    TVektor r;
    a->DoTransformation(p, r);
    return r;
  });
  // Turned into a function result in the same way, with ref handed on as given.
  b.Method("TArcBase", "GetRefPoint", +[](TArcBase* a, TPointRef* ref) {
    TVektor r;
    a->GetRefPoint(ref, r);
    return r;
  });
  b.Method("TArcBase", "AdjustReftypeTo", &TArcBase::AdjustReftypeTo);
  b.Method("TArcBase", "AdjustReftypeToPoint", &TArcBase::AdjustReftypeToPoint);
  // The display object passes to the arc, which binds it to itself and
  // draws it or hands it to the display list.
  b.Method("TArcBase", "DrawDispItem",
           +[](TArcBase* a, const TDrawTarget& target, TDispItem* disp, Integer number) {
             // Both checks come before TakeFromScript, so a call refused for a nil disp or a
             // missing arc leaves the display object with the script. With a nil target the call
             // is skipped before it gets here, and nothing is taken either.
             if (!disp) bind::NilObjectError();
             if (!a->ParentArc())
               throw EScriptError("The arc definition has no arc", 0, 0, "EInvalidOperation");
             // From here the unique_ptr owns the display object: it is deleted if AddDispItem
             // throws or does not keep it.
             a->ParentArc()->AddDispItem(
                 target, std::unique_ptr<TDispBase>(TakeFromScript(disp, "DrawDispItem")), number);
           });

  // TItemArc.
  b.Method("TItemArc", "ConvertDeftype", &TItemArc::ConvertDeftype);
  b.Method("TItemArc", "GetDepth", &TItemArc::GetDepth);
  b.Method("TItemArc", "SetData0", &TItemArc::SetData0);
  b.Method("TItemArc", "SetData1", &TItemArc::SetData1);
  b.Method("TItemArc", "SetData2", &TItemArc::SetData2);
  b.Method("TItemArc", "SetData3", &TItemArc::SetData3);

  // The error class and the definitions use plain Class, not ItemClass, because they are no items:
  // they get no item id, name or caption, and no factory built on NewItem.
  b.Class<EArcDefError>("EArcDefError");
  b.Class<TArcBase, TChangingObject>("TArcBase");
  b.Class<TArcDef0, TArcBase>("TArcDef0");
  b.Class<TArcDef1, TArcBase>("TArcDef1");
  b.Class<TArcDef2, TArcBase>("TArcDef2");
  b.Class<TArcDef3, TArcBase>("TArcDef3");
  // The parent, TItemKonturArc, is itself registered with the contour elements in
  // TypeCnt0_imp.cpp.
  ItemClass<TItemArc, TItemKonturArc>(b, "TItemArc");

  b.Property("TArcBase", "Tiefe0", &TArcBase::Tiefe0);
  b.Property("TArcBase", "Tiefe1", &TArcBase::Tiefe1);
  b.Property("TArcBase", "Turns", &TArcBase::Turns);
  // Base1 and Base2 are read through lambdas with no setter, so scripts get a copy of the value
  // and cannot assign the field.
  b.Property("TArcBase", "Base1", +[](TArcBase* a) { return a->Base1; });
  b.Property("TArcBase", "Base2", +[](TArcBase* a) { return a->Base2; });
  b.Property("TArcBase", "Clock", &TArcBase::Clock, &TArcBase::SetClock);
  // The same function as the GetIsVollKreis method above; as a getter without a setter it is
  // read-only, and so is ParentArc.
  b.Property("TArcBase", "IsVollKreis", &TArcBase::GetIsVollKreis);
  b.Property("TArcBase", "ParentArc", &TArcBase::ParentArc);
  b.Property("TArcBase", "Side", &TArcBase::Side);
  // Each definition publishes its own set of values: TArcDef0 has two end points, Radius and
  // Large, TArcDef3 three points. PStart is therefore bound separately under three classes.
  b.Property("TArcDef0", "Large", &TArcDef0::Large);
  b.Property("TArcDef0", "PEnd", &TArcDef0::PEnd);
  b.Property("TArcDef0", "PStart", &TArcDef0::PStart);
  b.Property("TArcDef0", "Radius", &TArcDef0::Radius);
  b.Property("TArcDef1", "Grad", &TArcDef1::Grad);
  b.Property("TArcDef1", "PCenter", &TArcDef1::PCenter);
  b.Property("TArcDef1", "PStart", &TArcDef1::PStart);
  b.Property("TArcDef2", "Grad0", &TArcDef2::Grad0);
  b.Property("TArcDef2", "Grad1", &TArcDef2::Grad1);
  b.Property("TArcDef2", "PCenter", &TArcDef2::PCenter);
  b.Property("TArcDef2", "Radius", &TArcDef2::Radius);
  b.Property(
      "TArcDef2", "Grad0V", +[](TArcDef2* a) { return a->Grad0V(); }, &TArcDef2::SetGrad0V);
  b.Property(
      "TArcDef2", "Grad1V", +[](TArcDef2* a) { return a->Grad1V(); }, &TArcDef2::SetGrad1V);
  b.Property("TArcDef3", "PEnd", &TArcDef3::PEnd);
  b.Property("TArcDef3", "PMid", &TArcDef3::PMid);
  b.Property("TArcDef3", "PStart", &TArcDef3::PStart);
  b.Property("TItemArc", "ArcDef", &TItemArc::ArcDef);
  // Assigning DefType from a script runs SetDefType instead of storing a value directly.
  b.Property("TItemArc", "DefType", &TItemArc::DefType, &TItemArc::SetDefType);
  b.Property("TItemArc", "IsVollKreis", &TItemArc::IsVollKreis);
  return b.Counts();
}

}  // namespace kl
