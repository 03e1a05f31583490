/*
 * Makes the display objects known to the script registry, in one pass over routine, constructors,
 * methods, event type, class tree, constants and properties. A script's Create call lands in a
 * small lambda that puts the arguments into the order of the host constructor, fills in values
 * scripts are not asked for and sends the new object through WithKennung, the panel excepted.
 * Bindings name their class by a string, so constructors and methods can stand before the Class
 * calls further down. No state is kept here: everything goes into the registry passed in.
 */
#include "script_bindings/TYPEDISP_imp.h"

#include "geometry/Konturen.h"
#include "items/Typedisp.h"
#include "script_bindings/TypeBase_imp.h"

namespace kl {

namespace {

// Every constructor takes the object's kind code (Kennung) first; the
// object starts on face 0, its Side property moves it. Points and reals
// follow in the order of the host constructor; colours come as colour,
// then fill colour.
template <class T>
std::unique_ptr<T> WithKennung(std::unique_ptr<T> D, Integer Kennung) {
  // The kind code is written after construction because the host constructors used below are not
  // given it, so D must already hold an object. T stays the concrete class, and the caller gets
  // back the pointer type it passed in.
  D->Kennung = Kennung;
  return D;
}

}  // namespace

// Binds everything through one TUnitBinder and returns its counts. VektorRecordType runs first,
// ahead of the bindings whose signatures carry TVektor.
TBindingCounts RegisterTYPEDISP_imp(TScriptRegistry& Reg) {
  TUnitBinder b(Reg);
  VektorRecordType(Reg);

  // Scripts call it SideVisible although the host function is IsFaceShown; renaming the host
  // function leaves scripts unaffected as long as this string stays.
  b.Routine("SideVisible", &IsFaceShown, kScopeAll);

  // Constructors; a point argument without an object creates nothing.
  b.Constructor("TDispArc", "Create",
                +[](Integer k, const TVektor& start, const TVektor& centre, const TVektor& pStart,
                    const TVektor& pCentre, Extended phi, Extended phi1, Extended phi2,
                    Integer width, Integer turns, TColor color) {
                  // The script order is points, angles, width, turns, colour; the host wants face,
                  // colour, width, turns, angle and then the points. Width and turns are both
                  // Integer, so exchanging them would still compile.
                  auto a = std::make_unique<TDispArc>(0, color, width, turns, phi, start, centre,
                                                      pStart, pCentre);
                  // Phi1 and Phi2 are not among the constructor arguments and are set as fields.
                  // This has to happen before std::move(a), which leaves a empty.
                  a->Phi1 = phi1;
                  a->Phi2 = phi2;
                  return WithKennung(std::move(a), k);
                });
  b.Constructor("TDispBohrung", "Create",
                +[](Integer k, const TVektor& centre, Extended depth, Extended radius,
                    Extended angle, Extended rotation, TColor color, bool blind) {
                  // Apart from the inserted face 0 the arguments keep the script's order.
                  return WithKennung(std::make_unique<TDispBohrung>(0, centre, depth, radius, angle,
                                                                    rotation, color, blind),
                                     k);
                });
  b.Constructor("TDispCir", "Create",
                +[](Integer k, const TVektor& centre, Extended angle1, Extended angle2,
                    Extended radius, TColor color, TColor fill) {
                  // The host takes fill before colour, the script gives colour before fill. Both
                  // are TColor, so the compiler would accept them the wrong way round and the
                  // object would simply show exchanged colours.
                  return WithKennung(
                      std::make_unique<TDispCir>(0, fill, color, angle1, angle2, radius, centre), k);
                });
  b.Constructor("TDispCylinder", "Create",
                +[](Integer k, const TVektor& centre, Extended angle, Extended rotation,
                    Extended radius, Extended length, TColor color, TColor fill) {
                  // Fill and colour change places as for TDispCir, and the centre moves from the
                  // front to the end.
                  return WithKennung(std::make_unique<TDispCylinder>(0, fill, color, angle, rotation,
                                                                     radius, length, centre),
                                     k);
                });
  // The second integer is the face the arc lies on.
  b.Constructor("TDispEllArc", "Create",
                +[](Integer k, const TVektor& f1, const TVektor& f2, const TVektor& fc,
                    const TVektor& p1, const TVektor& p2, const TVektor& c, const TVektor& a,
                    const TVektor& bb, Integer width, Integer side, TColor color) {
                  // Here side takes the place where the other constructors pass a fixed 0. With
                  // width 2 and side 4 the host call begins (4, color, 2, ...); both are Integer,
                  // so a mix-up compiles.
                  return WithKennung(std::make_unique<TDispEllArc>(side, color, width, f1, f2, fc,
                                                                   p1, p2, c, a, bb),
                                     k);
                });
  b.Constructor("TDispGruppe", "Create", +[](Integer k, const TVektor& p) {
    // The one script point fills both point arguments, so the object starts without extent between
    // them.
    return WithKennung(std::make_unique<TDispGruppe>(0, p, p), k);
  });
  b.Constructor("TDispOrigin", "Create", +[](Integer k, const TVektor& p) {
    // For this class the point comes first and the face second, the reverse of TDispGruppe.
    return WithKennung(std::make_unique<TDispOrigin>(p, 0), k);
  });
  b.Constructor("TDispPriority", "Create", +[](Integer k, const TVektor& p) {
    return WithKennung(std::make_unique<TDispPriority>(p, 0), k);
  });
  // The horizontal drilling from its two corners (x1, y1, x2, y2) and its
  // radius; the mouth is the middle of the corners.
  b.Constructor("TDispHori", "Create",
                +[](Integer k, Integer kind, Extended x1, Extended y1, Extended x2, Extended y2,
                    Extended radius, TColor color) {
                  // Both corners get z = 0, since scripts give x and y alone.
                  const TVektor p1{x1, y1, 0}, p2{x2, y2, 0};
                  // Corners (0, 10) and (8, 10) give the mouth (4, 10, 0). The coordinates are
                  // Extended, so the halving keeps fractions.
                  const TVektor mouth{(x1 + x2) / 2, (y1 + y2) / 2, 0};
                  auto d = WithKennung(std::make_unique<TDispHori>(kind, p1, p2, mouth, radius), k);
                  // The colour is no constructor argument here and is written afterwards, as Phi1
                  // and Phi2 are for the arc.
                  d->Color = color;
                  return d;
                });
  b.Constructor("TDispKT", "Create",
                +[](Integer k, const TVektor& centre, Extended depth, Extended diameter,
                    Extended angle, Extended rotation, Extended /*Unused*/, bool pocket,
                    TColor color, TColor fill) {
                  // The unnamed Extended is accepted and dropped. It must stay in the signature,
                  // or pocket and the two colours would move up one place for scripts. Colour
                  // precedes fill in this host constructor, so nothing is exchanged.
                  return WithKennung(std::make_unique<TDispKT>(0, centre, depth, diameter, angle,
                                                               rotation, pocket, color, fill),
                                     k);
                });
  b.Constructor("TDispLine", "Create",
                +[](Integer k, const TVektor& f1, const TVektor& f2, const TVektor& p1,
                    const TVektor& p2, Integer width, TColor color) {
                  return WithKennung(std::make_unique<TDispLine>(0, color, width, f1, f2, p1, p2),
                                     k);
                });
  b.Constructor("TDispPanel", "Create", +[](Extended dx, Extended dy, Extended dz) {
    // The one constructor in this function without a kind code: Kennung keeps whatever the host
    // constructor gives it.
    return std::make_unique<TDispPanel>(dx, dy, dz);
  });
  b.Constructor("TDispPick", "Create", +[](Integer k, const TVektor& p, Integer number) {
    return WithKennung(std::make_unique<TDispPick>(p, 0, number), k);
  });
  // The points come as a point array (nil: none), moved by the offset.
  b.Constructor("TDispPolyline", "Create",
                +[](Integer k, const TVektor& offset, TVektorArray* points, Integer width,
                    TColor color) {
                  // A default span is empty, so nil gives a polyline built from no points. The
                  // span only views the script's array and owns nothing.
                  std::span<const TVektor> pts;
                  if (points) pts = points->Points();
                  return WithKennung(
                      std::make_unique<TDispPolyline>(0, color, width, pts, offset), k);
                });
  b.Constructor("TDispRect", "Create",
                +[](Integer k, const TVektor& p, TColor color, TColor fill) {
                  // One point serves for both point arguments, as for TDispGruppe; colour and fill
                  // keep the script's order, unlike TDispCir.
                  return WithKennung(std::make_unique<TDispRect>(0, p, p, color, fill), k);
                });
  b.Constructor("TDispRT", "Create",
                +[](Integer k, const TVektor& v, const TVektor& centre, Extended cornerRadius,
                    Extended depth, Extended height, Extended width, bool pocket, TColor color,
                    TColor fill) {
                  // Fill, colour and pocket move to the front and the two points to the end. The
                  // four measures keep their order: corner radius, depth, height, width.
                  return WithKennung(std::make_unique<TDispRT>(0, fill, color, pocket, cornerRadius,
                                                               depth, height, width, v, centre),
                                     k);
                });
  b.Constructor("TDispText", "Create",
                +[](Integer k, const TVektor& p, const std::string& text) {
                  return WithKennung(std::make_unique<TDispText>(p, 0, text), k);
                });
  // The vertical drilling from its centre (x, y, z), radius and depth.
  b.Constructor("TDispVert", "Create",
                +[](Integer k, Extended x, Extended y, Extended z, Extended radius, Extended depth,
                    TColor color) {
                  // The three coordinates are joined into one point. The closing -1 is fixed here
                  // and cannot be chosen by a script.
                  return WithKennung(
                      std::make_unique<TDispVert>(0, TVektor{x, y, z}, radius, depth, color, -1),
                      k);
                });

  // GetP1 and GetP2 are bound again below as the properties P1 and P2, so both spellings run the
  // same getter.
  b.Method("TDispKonturElement", "GetP1", &TDispKonturElement::GetP1);
  b.Method("TDispKonturElement", "GetP2", &TDispKonturElement::GetP2);
  b.Method("TDispKonturElement", "GetKonturElement", &TDispKonturElement::GetKonturElement);
  b.Method("TDispText", "GetValue", &TDispText::GetValue);
  b.Method("TDispText", "SetValue", &TDispText::SetValue);

  b.EventType("TGetKonturEvent", {{TScriptType::Object, false}, {TScriptType::Object, true}});

  // Classes (parents before their children).
  b.Class<ECadException>("ECadException");
  b.Class<ENoIntersection, ECadException>("ENoIntersection");
  b.Class<ENoTangentPossible, ECadException>("ENoTangentPossible");
  // The parent TDispItem is not registered here but in RegisterTypeBase_imp.
  b.Class<TDispKonturElement, TDispItem>("TDispKonturElement");
  b.Class<TDispCir, TDispKonturElement>("TDispCir");
  b.Class<TDispArc, TDispCir>("TDispArc");
  b.Class<TDispPolyline, TDispItem>("TDispPolyline");
  b.Class<TDispBezier, TDispPolyline>("TDispBezier");
  // The cylinder descends from the circle, so Pm and Radius are bound once, on TDispCir, for this
  // whole branch.
  b.Class<TDispCylinder, TDispCir>("TDispCylinder");
  b.Class<TDispBohrung, TDispCylinder>("TDispBohrung");
  b.Class<TDispEllArc, TDispKonturElement>("TDispEllArc");
  b.Class<TDispRect, TDispItem>("TDispRect");
  b.Class<TDispGruppe, TDispRect>("TDispGruppe");
  b.Class<TDispHori, TDispRect>("TDispHori");
  b.Class<TDispKontur, TDispItem>("TDispKontur");
  b.Class<TDispKT, TDispCylinder>("TDispKT");
  b.Class<TDispLine, TDispKonturElement>("TDispLine");
  b.Class<TDispOrigin, TDispItem>("TDispOrigin");
  b.Class<TDispPanel, TDispRect>("TDispPanel");
  b.Class<TDispPick, TDispItem>("TDispPick");
  b.Class<TDispText, TDispItem>("TDispText");
  // Its parent is TDispText, which is why it follows that class and does not stand beside
  // TDispPick.
  b.Class<TDispPriority, TDispText>("TDispPriority");
  b.Class<TDispRT, TDispItem>("TDispRT");
  b.Class<TDispVert, TDispCir>("TDispVert");

  // The explicit std::string settles which kind of script value is made; a bare literal is a
  // pointer and would be left to overload resolution.
  b.Constant("SNoIntersection", TScriptValue(std::string("no_intersection")));
  b.Constant("SNoTangentPossible", TScriptValue(std::string("no_tangent_possible")));
  // The numbers 0, 1 and 2 are written out here, not taken from a host enumeration, so a change on
  // the host side has to be repeated in these lines.
  b.Constant("oRandom", TScriptValue(Integer{0}));
  b.Constant("oHorizontal", TScriptValue(Integer{1}));
  b.Constant("oVertical", TScriptValue(Integer{2}));

  // The script's Phi is the field Sweep. Writing it stores that one value and leaves Phi1 and Phi2
  // as they were.
  b.Property(
      "TDispArc", "Phi", +[](TDispArc* a) { return a->Sweep; },
      +[](TDispArc* a, Extended v) { a->Sweep = v; });
  b.Property(
      "TDispArc", "Phi1", +[](TDispArc* a) { return a->Phi1; },
      +[](TDispArc* a, Extended v) { a->Phi1 = v; });
  b.Property(
      "TDispArc", "Phi2", +[](TDispArc* a) { return a->Phi2; },
      +[](TDispArc* a, Extended v) { a->Phi2 = v; });
  // Without a setter the property is read-only: Pm shows the Centre given at construction, and the
  // same holds for Radius.
  b.Property("TDispCir", "Pm", +[](TDispCir* c) { return c->Centre; });
  b.Property("TDispCir", "Radius", +[](TDispCir* c) { return c->Radius; });
  b.Property(
      "TDispCylinder", "ShowRect", +[](TDispCylinder* c) { return c->ShowRect; },
      +[](TDispCylinder* c, bool v) { c->ShowRect = v; });
  b.Property("TDispKonturElement", "P1", &TDispKonturElement::GetP1);
  b.Property("TDispKonturElement", "P2", &TDispKonturElement::GetP2);
  b.Property(
      "TDispText", "Position", +[](TDispText* t) { return t->P; },
      +[](TDispText* t, const TVektor& v) { t->P = v; });
  // Value goes through the accessors, whereas Position reads and writes the field P directly.
  b.Property("TDispText", "Value", &TDispText::GetValue, &TDispText::SetValue);
  return b.Counts();
}

}  // namespace kl
