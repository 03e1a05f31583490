/*
 * Makes the contour classes usable from scripts by entering their constructors, methods, class
 * links and properties in a script registry. A single binder takes the entries one after the other
 * and its tally goes back to the caller. Calls that put an element into a contour are wrapped, so
 * that ownership passes from the script to the contour once the element is linked. The class links
 * name TRefNode and TRefList as bases; these come from the RefLists unit, which
 * RegisterBindingUnits runs earlier.
 */
#include "script_bindings/Konturen_imp.h"

#include "geometry/Konturen.h"
#include "geometry/Realwrld.h"

namespace kl {

namespace {

// A field read and written as it is, without any call.
#define KL_FIELD(C, F) \
  +[](C* o) { return o->F; }, +[](C* o, decltype(C::F) v) { o->F = v; }

// An element given to a contour belongs to the contour.
void HandedToContour(const TElement* e) {
  // The parent is tested after the element was handed over, so it shows whether the contour really
  // took it. An element without a parent stays in the ownership set and still belongs to the
  // script. The set is keyed by address, so WholeObject has to yield the same address under which
  // the object was adopted.
  if (e && e->Parent()) ScriptRelease(WholeObject(e));
}

}  // namespace

// Methods and constructors are entered under the name of their class before the class itself is
// registered further down, so the registry has to accept an owner name whose class follows later.
TBindingCounts RegisterKonturen_imp(TScriptRegistry& Reg) {
  TUnitBinder b(Reg);
  // Makes the record type for TVektor known before entries that take points are bound. Repeating
  // the call in several units does no harm, because the fields are added only while the type has
  // none.
  VektorRecordType(Reg);

  // TBogen.
  b.Method("TBogen", "SetRadius", &TBogen::SetRadius);
  // The setters of TBogen are reachable in two ways: as methods here and through assignment to the
  // property of the same name below. Both run the same function, so a changed setter affects both.
  b.Method("TBogen", "SetPhi0", &TBogen::SetPhi0);
  b.Method("TBogen", "SetPhi", &TBogen::SetPhi);
  b.Method("TBogen", "SetClock", &TBogen::SetClock);
  b.Method("TBogen", "MakeTeilBogen", &TBogen::MakeTeilBogen);
  b.Constructor("TBogen", "Init", &TBogen::Init);
  b.Constructor("TBogen", "InitMPP", &TBogen::InitMPP);

  // TElement.
  b.Constructor("TElement", "Init", &TElement::Init);
  b.Method("TElement", "SaveOrg", &TElement::SaveOrg);
  b.Method("TElement", "GetLaenge", &TElement::GetLaenge);
  b.Method("TElement", "GetFlaeche", &TElement::GetFlaeche);
  b.Method("TElement", "SetP0", &TElement::SetP0);
  b.Method("TElement", "SetP1", &TElement::SetP1);
  b.Method("TElement", "MoveDelta", &TElement::MoveDelta);
  b.Method("TElement", "AdjustToStart", &TElement::AdjustToStart);
  b.Method("TElement", "AdjustToEnd", &TElement::AdjustToEnd);
  b.Method("TElement", "SetAktPos", &TElement::SetAktPos);
  b.Method("TElement", "SchnittPrim", &TElement::SchnittPrim);
  b.Method("TElement", "SetDrawParams", &TElement::SetDrawParams);
  b.Method("TElement", "RestoreDrawParams", &TElement::RestoreDrawParams);
  b.Method("TElement", "Draw", &TElement::Draw);
  b.Method("TElement", "Vermass", &TElement::Vermass);
  b.Method("TElement", "GetMinMax", &TElement::GetMinMax);
  b.Method("TElement", "GetAngleRef", &TElement::GetAngleRef);
  b.Method("TElement", "GetTangente", &TElement::GetTangente);
  b.Method("TElement", "GetDistance", &TElement::GetDistance);
  b.Method("TElement", "IsPointOn", &TElement::IsPointOn);
  b.Method("TElement", "ChangesXY", &TElement::ChangesXY);
  b.Method("TElement", "ChangesZ", &TElement::ChangesZ);
  b.Method("TElement", "ChangesC", &TElement::ChangesC);
  b.Method("TElement", "Rotate", &TElement::Rotate);
  b.Method("TElement", "Parallele", &TElement::Parallele);
  b.Method("TElement", "GetSide", &TElement::GetSide);
  b.Method("TElement", "Analyse", &TElement::Analyse);
  b.Method("TElement", "CutTo", &TElement::CutTo);
  b.Method("TElement", "GetPartPoint", &TElement::GetPartPoint);
  b.Method("TElement", "SchnittReal", &TElement::SchnittReal);
  b.Method("TElement", "SchnittValid", &TElement::SchnittValid);

  // TGerade.
  b.Constructor("TGerade", "Init", &TGerade::Init);

  // TKontur.
  b.Method("TKontur", "AppendKontur", &TKontur::AppendKontur);
  b.Method("TKontur", "Draw", &TKontur::Draw);
  b.Method("TKontur", "Vermass", &TKontur::Vermass);
  b.Method("TKontur", "GetPolygon", &TKontur::GetPolygon);
  b.Method("TKontur", "MoveDelta", &TKontur::MoveDelta);
  b.Method("TKontur", "Rotate", &TKontur::Rotate);
  // The element has to be added first, because HandedToContour looks at the parent that adding
  // sets. Asked the other way round, a new element would have no parent yet and would stay with
  // the script while also being in the contour. After a successful call ScriptOwns answers false
  // for it.
  b.Method("TKontur", "AddElement", +[](TKontur* k, TElement* e) {
    k->AddElement(e);
    HandedToContour(e);
  });
  // The same order as in AddElement holds for both insertions: link first, then give up ownership.
  b.Method("TKontur", "InsertAtStart", +[](TKontur* k, TElement* e) {
    k->InsertAtStart(e);
    HandedToContour(e);
  });
  b.Method("TKontur", "InsertAtEnd", +[](TKontur* k, TElement* e) {
    k->InsertAtEnd(e);
    HandedToContour(e);
  });
  // The lambda fixes the script's form of the call: no arguments, and no result handed back.
  b.Method("TKontur", "Sortiere", +[](TKontur* k) { k->Sortiere(); });
  b.Method("TKontur", "GetTopology", &TKontur::GetTopology);
  b.Method("TKontur", "ClearZeroLength", &TKontur::ClearZeroLength);
  b.Method("TKontur", "PairCheck", &TKontur::PairCheck);
  // GetMinMax and GetFlaeche are called for their effect on the contour; the lambdas pass no value
  // back to the script.
  b.Method("TKontur", "GetMinMax", +[](TKontur* k) { k->GetMinMax(); });
  b.Method("TKontur", "GetFlaeche", +[](TKontur* k) { k->GetFlaeche(); });
  b.Method("TKontur", "Trimm", &TKontur::Trimm);
  b.Method("TKontur", "Korrektur", &TKontur::Korrektur);
  b.Method("TKontur", "KorrekturPrim", &TKontur::KorrekturPrim);
  b.Method("TKontur", "Parallele", &TKontur::Parallele);
  // Scripts pass one number where ParalleleArr expects a sequence of distances. The span covers
  // just the parameter itself, so its length is 1 whatever n is: with n = 3 and distance = 2.5 the
  // call receives 3 and the sequence {2.5}. The span is valid only until the lambda returns.
  b.Method("TKontur", "ParalleleArr",
           +[](TKontur* k, Integer n, Extended distance, Extended factor, bool pairCheck) {
             k->ParalleleArr(n, std::span<const Extended>(&distance, 1), factor, pairCheck);
           });
  b.Method("TKontur", "Match", &TKontur::Match);
  b.Method("TKontur", "ClipToWindow", &TKontur::ClipToWindow);
  b.Method("TKontur", "GetDistance", &TKontur::GetDistance);
  b.Method("TKontur", "GetPointRef", &TKontur::GetPointRef);
  b.Method("TKontur", "PickElement", &TKontur::PickElement);
  b.Method("TKontur", "SetStartPoint", &TKontur::SetStartPoint);

  // TKreis, TPolyline, TPunkt.
  b.Constructor("TKreis", "Init", &TKreis::Init);
  // A script starts a polyline with a single point, which is passed on as a span of length 1. The
  // span refers to the caller's point and does not copy it, so it must not be used after Init has
  // returned.
  b.Constructor("TPolyline", "Init", +[](const TVektor& p, TColor color, Byte penStyle) {
    return TPolyline::Init(std::span<const TVektor>(&p, 1), color, penStyle);
  });
  b.Constructor("TPunkt", "Init", &TPunkt::Init);

  // Classes.
  TUnitBinder::Constructible<TElement>(b.Class<TElement, TRefNode>("TElement"));
  // Each base is registered before the classes derived from it: TElement before TBogen, and TBogen
  // before TKreis. UpCast later climbs these links one step at a time, so a TKreis passes through
  // TBogen to reach TElement.
  TUnitBinder::Constructible<TBogen>(b.Class<TBogen, TElement>("TBogen"));
  TUnitBinder::Constructible<TGerade>(b.Class<TGerade, TElement>("TGerade"));
  // TKontur is the one class here without Constructible, and no constructor is bound for it above
  // either.
  b.Class<TKontur, TRefList>("TKontur");
  TUnitBinder::Constructible<TKreis>(b.Class<TKreis, TBogen>("TKreis"));
  TUnitBinder::Constructible<TPolyline>(b.Class<TPolyline, TElement>("TPolyline"));
  TUnitBinder::Constructible<TPunkt>(b.Class<TPunkt, TElement>("TPunkt"));

  // Properties: TBogen.
  b.Property("TBogen", "PM", &TBogen::PM, &TBogen::SetPM);
  b.Property("TBogen", "Radius", &TBogen::Radius, &TBogen::SetRadius);
  b.Property("TBogen", "Phi0", &TBogen::Phi0, &TBogen::SetPhi0);
  // Phi1 gets no setter, so scripts can only read it, while Phi0 and Phi next to it can be
  // assigned.
  b.Property("TBogen", "Phi1", &TBogen::Phi1);
  b.Property("TBogen", "Phi", &TBogen::Phi, &TBogen::SetPhi);
  b.Property("TBogen", "Clock", &TBogen::Clock, &TBogen::SetClock);
  // TElement.
  b.Property("TElement", "Korrektur", KL_FIELD(TElement, Korrektur));
  b.Property("TElement", "Eps", &TElement::Eps);
  // Assigning P0 or P1 runs the setter and does not write a field directly, so whatever SetP0 and
  // SetP1 do besides storing the point also happens for scripts.
  b.Property("TElement", "P0", &TElement::P0, &TElement::SetP0);
  b.Property("TElement", "P1", &TElement::P1, &TElement::SetP1);
  // KL_FIELD expands to two arguments, the getter and the setter, which is why one macro call
  // makes the property writable. A field that later needs a side effect on writing has to be
  // changed to a real setter here.
  b.Property("TElement", "RotationC", KL_FIELD(TElement, RotationC));
  b.Property("TElement", "OrgP0", &TElement::OrgP0);
  b.Property("TElement", "OrgP1", &TElement::OrgP1);
  b.Property("TElement", "Laenge", &TElement::Laenge);
  b.Property("TElement", "Laenge3", &TElement::Laenge3);
  b.Property("TElement", "Feed", KL_FIELD(TElement, Feed));
  b.Property("TElement", "Tag", KL_FIELD(TElement, Tag));
  b.Property("TElement", "Color", KL_FIELD(TElement, Color));
  b.Property("TElement", "PenStyle", KL_FIELD(TElement, PenStyle));
  b.Property("TElement", "Side", KL_FIELD(TElement, Side));
  b.Property("TElement", "Width", KL_FIELD(TElement, Width));
  // Next and Prev are readable only, so a script cannot relink elements behind the back of the
  // ownership handling.
  b.Property("TElement", "Next", &TElement::Next);
  b.Property("TElement", "Prev", &TElement::Prev);
  // TKontur.
  b.Property("TKontur", "Side", KL_FIELD(TKontur, Side));
  b.Property("TKontur", "UseBogen", KL_FIELD(TKontur, UseBogen));
  b.Property("TKontur", "NoClosed", KL_FIELD(TKontur, NoClosed));
  b.Property("TKontur", "NoSort", KL_FIELD(TKontur, NoSort));
  b.Property("TKontur", "Eps", KL_FIELD(TKontur, Eps));
  b.Property("TKontur", "Offset", KL_FIELD(TKontur, Offset));
  // Sortiert, Closed and Clockwise are offered without a setter, unlike the switches NoClosed and
  // NoSort above, which a script may set.
  b.Property("TKontur", "Sortiert", &TKontur::Sortiert);
  b.Property("TKontur", "Closed", &TKontur::Closed);
  b.Property("TKontur", "Clockwise", &TKontur::Clockwise);
  b.Property("TKontur", "Ref", KL_FIELD(TKontur, Ref));
  b.Property("TKontur", "Rot", &TKontur::Rot, &TKontur::SetRot);
  b.Property("TKontur", "PStart", &TKontur::PStart);
  b.Property("TKontur", "PEnd", &TKontur::PEnd);
  b.Property("TKontur", "Min", &TKontur::Min);
  b.Property("TKontur", "Max", &TKontur::Max);
  b.Property("TKontur", "Flaeche", &TKontur::Flaeche);
  b.Property("TKontur", "Laenge", &TKontur::Laenge);
  b.Property("TKontur", "Head", &TKontur::Head);
  b.Property("TKontur", "Tail", &TKontur::Tail);
  // TKreis.
  b.Property("TKreis", "Phi", +[](TKreis* k) { return k->Phi(); });
  // TPolyline.
  b.Property("TPolyline", "MaxIndex", &TPolyline::MaxIndex);
  // The index a script gives goes straight to Punkt and SetPunkt; the binding itself does not
  // shift it.
  b.IndexedProperty("TPolyline", "Punkt", &TPolyline::Punkt, &TPolyline::SetPunkt);
  // The tally also contains the entries the registry refused, so a clash of names shows up in the
  // result and not as an exception from the binder.
  return b.Counts();
}

#undef KL_FIELD

}  // namespace kl
