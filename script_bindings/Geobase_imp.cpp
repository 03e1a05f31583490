/*
 * Publishes the geometry unit to scripts in one pass: record types first, then their creators, the
 * free routines, two classes, the constants and the array's properties. A unit binder wraps the
 * given registry and takes each C++ function pointer together with the name scripts will use. This
 * code keeps no state of its own between calls; what it sets up lives in the registry passed in.
 * Most entries bind a C++ function directly, and a lambda stands in where the script form differs
 * from the C++ one. The caller gets back the binder's tally.
 */
#include "script_bindings/Geobase_imp.h"

#include "geometry/Geobase.h"

namespace kl {

// Works from the general to the specific: the record types exist before the creators and routines
// that deal in them. Names are plain strings that the C++ compiler cannot check against each
// other, so a class or wrapper name has to be spelled alike wherever it recurs in this function.
TBindingCounts RegisterGeobase_imp(TScriptRegistry& Reg) {
  TUnitBinder b(Reg);
  VektorRecordType(Reg);
  PolarRecordType(Reg);
  TScriptRecordType& cyl = Reg.RegisterRecordType<TCylind>("__TCylind__Wrapper");
  // Fields are appended, so they are added only while the type has none. Running the registration
  // a second time on the same registry would otherwise list r, phi and z twice.
  if (cyl.Fields.empty())
    cyl.Field("r", &TCylind::r, Reg).Field("phi", &TCylind::phi, Reg).Field("z", &TCylind::z, Reg);
  // No fields are attached at this point, in contrast to the cylinder record, whose three
  // coordinates are described one by one.
  Reg.RegisterRecordType<TFRect>("__TFRect__Wrapper");
  // The integer rectangle of NormalizeRect, reached only as a whole.
  Reg.RegisterRecordType<TRect>("__TRect__Wrapper");

  // Record creators.
  b.RecordCreator("TCylind", "__TCylind__Wrapper");
  // The second argument repeats the wrapper name under which the record type was registered above;
  // renaming one means renaming the other.
  b.RecordCreator("TFRect", "__TFRect__Wrapper");
  b.RecordCreator("TPolar", "__TPolar__Wrapper");
  b.RecordCreator("TVektor", "__TVektor__Wrapper");

  // Routines: all free of side effects outside their arguments, so document
  // expressions may use them.
  b.Routine("CCW", &CCW, kScopeAll);
  // Passing &Name works only while that name has a single C++ declaration. Once a routine is
  // overloaded its address becomes ambiguous here, and it needs a lambda that picks one form, as
  // VektorFromFace has further down.
  b.Routine("GetAxisVektor", &GetAxisVektor, kScopeAll);
  b.Routine("GetAxisVektorCom", &GetAxisVektorCom, kScopeAll);
  b.Routine("PermutatePlus", &PermutatePlus, kScopeAll);
  b.Routine("PermutateMinus", &PermutateMinus, kScopeAll);
  b.Routine("VektorNormalize", &VektorNormalize, kScopeAll);
  b.Routine("Kart2Polar3D", &Kart2Polar3D, kScopeAll);
  b.Routine("Projection", &Projection, kScopeAll);
  // The script form is flat: five numbers go in (centre x and y, two half sizes, angle) and eight
  // come back through reference parameters, a pair for each of four points. The unary plus turns
  // the captureless lambda into the plain function pointer that the other entries also pass.
  b.Routine("CalcRTascheCom",
            +[](Extended cx, Extended cy, Extended halfDX, Extended halfDY, Extended angle,
                Extended& x1, Extended& y1, Extended& x2, Extended& y2, Extended& x3,
                Extended& y3, Extended& x4, Extended& y4) {
              // The points go into locals first and are copied out after the call has returned. If
              // the routine throws, the caller's eight variables keep their old values.
              TVektor p1, p2, p3, p4;
              // The two loose centre coordinates are joined into a vector here. Inputs arrive by
              // value, so a script may pass the same variable as cx and as x1 without disturbing
              // the calculation.
              CalcRTascheCom(Vektor(cx, cy), halfDX, halfDY, angle, p1, p2, p3, p4);
              // Point n fills the pair xn, yn: with p1 = (3, 4) the script finds x1 = 3 and y1 =
              // 4. The order of the parameters is what script callers rely on.
              x1 = p1.x, y1 = p1.y, x2 = p2.x, y2 = p2.y;
              x3 = p3.x, y3 = p3.y, x4 = p4.x, y4 = p4.y;
            },
            kScopeAll);
  // The swap and sort helpers are bound one per element type under separate names, so the script
  // picks the type by the name it calls and no overload has to be resolved.
  b.Routine("SwapInt", &SwapInt, kScopeAll);
  b.Routine("SortInt", &SortInt, kScopeAll);
  b.Routine("SwapDouble", &SwapDouble, kScopeAll);
  b.Routine("SwapFloat", &SwapFloat, kScopeAll);
  b.Routine("SwapBool", &SwapBool, kScopeAll);
  b.Routine("RoundTo", &RoundTo, kScopeAll);
  b.Routine("ATan", &ATan, kScopeAll);
  b.Routine("Polar", &Polar, kScopeAll);
  b.Routine("SignIt", &SignIt, kScopeAll);
  b.Routine("Root", &Root, kScopeAll);
  b.Routine("MinFloat", &MinFloat, kScopeAll);
  b.Routine("MaxFloat", &MaxFloat, kScopeAll);
  b.Routine("RoundUp", &RoundUp, kScopeAll);
  b.Routine("RoundDown", &RoundDown, kScopeAll);
  b.Routine("NormalizeRect", &NormalizeRect, kScopeAll);
  b.Routine("NormalizeFRect", &NormalizeFRect, kScopeAll);
  b.Routine("ScaleFRect", &ScaleFRect, kScopeAll);
  b.Routine("FrameFRect", &FrameFRect, kScopeAll);
  b.Routine("IntersectFRect", &IntersectFRect, kScopeAll);
  b.Routine("Parallele", &Parallele, kScopeAll);
  b.Routine("Vektor", &Vektor, kScopeAll);
  b.Routine("MakeFRect", &MakeFRect, kScopeAll);
  b.Routine("AddVektor", &AddVektor, kScopeAll);
  b.Routine("SubVektor", &SubVektor, kScopeAll);
  b.Routine("AddVektorXY", &AddVektorXY, kScopeAll);
  b.Routine("SubVektorXY", &SubVektorXY, kScopeAll);
  b.Routine("ParallelProjektion", &ParallelProjektion, kScopeAll);
  b.Routine("VektorProdukt", &VektorProdukt, kScopeAll);
  b.Routine("MidPoint", &MidPoint, kScopeAll);
  b.Routine("NearestPointArr", &NearestPointArr, kScopeAll);
  b.Routine("MinPoint", &MinPoint, kScopeAll);
  b.Routine("MaxPoint", &MaxPoint, kScopeAll);
  b.Routine("RelSmall", &RelSmall, kScopeAll);
  b.Routine("IsEqual", &IsEqual, kScopeAll);
  b.Routine("IsNull", &IsNull, kScopeAll);
  b.Routine("EqualF", &EqualF, kScopeAll);
  b.Routine("InRange", &InRange, kScopeAll);
  b.Routine("Sort", &Sort, kScopeAll);
  b.Routine("Sort3", &Sort3, kScopeAll);
  b.Routine("Sort4", &Sort4, kScopeAll);
  b.Routine("SortFloat", &SortFloat, kScopeAll);
  b.Routine("SortVektor", &SortVektor, kScopeAll);
  b.Routine("SwapVektor", &SwapVektor, kScopeAll);
  b.Routine("Pts2Ger", &Pts2Ger, kScopeAll);
  b.Routine("Vektor2Ger", &Vektor2Ger, kScopeAll);
  b.Routine("Mittelsenkrechte", &Mittelsenkrechte, kScopeAll);
  b.Routine("NormEllipse", &NormEllipse, kScopeAll);
  b.Routine("AddPolar", &AddPolar, kScopeAll);
  b.Routine("SubPolar", &SubPolar, kScopeAll);
  b.Routine("MultVektorXY", &MultVektorXY, kScopeAll);
  b.Routine("MultVektor", &MultVektor, kScopeAll);
  b.Routine("RotVektor", &RotVektor, kScopeAll);
  b.Routine("DrehVektor", &DrehVektor, kScopeAll);
  b.Routine("DrehVektor3D", &DrehVektor3D, kScopeAll);
  b.Routine("AbsVektor", &AbsVektor, kScopeAll);
  b.Routine("AbsVektor3D", &AbsVektor3D, kScopeAll);
  b.Routine("VektorWinkel", &VektorWinkel, kScopeAll);
  b.Routine("VektorToGrad", &VektorToGrad, kScopeAll);
  b.Routine("MatrixVektorProdukt", &MatrixVektorProdukt, kScopeAll);
  b.Routine("LotpunktEllipse", &LotpunktEllipse, kScopeAll);
  b.Routine("WinkelVektor", &WinkelVektor, kScopeAll);
  b.Routine("SkalarProdukt", &SkalarProdukt, kScopeAll);
  b.Routine("SkalarProdukt3D", &SkalarProdukt3D, kScopeAll);
  b.Routine("Abstand", &Abstand, kScopeAll);
  b.Routine("Abstand3", &Abstand3, kScopeAll);
  b.Routine("GetAngle", &GetAngle, kScopeAll);
  b.Routine("Kart2Polar", &Kart2Polar, kScopeAll);
  b.Routine("Polar2Kart", &Polar2Kart, kScopeAll);
  b.Routine("ScaleVektorTo", &ScaleVektorTo, kScopeAll);
  b.Routine("MovePointOnLine", &MovePointOnLine, kScopeAll);
  b.Routine("LotpunktKreis", &LotpunktKreis, kScopeAll);
  b.Routine("Verschiebe", &Verschiebe, kScopeAll);
  b.Routine("NearestPoint", &NearestPoint, kScopeAll);
  b.Routine("LotpunktGerade", &LotpunktGerade, kScopeAll);
  b.Routine("Sign", &Sign, kScopeAll);
  b.Routine("GetDirection", &GetDirection, kScopeAll);
  b.Routine("SignEps", &SignEps, kScopeAll);
  b.Routine("AbstandGerade", &AbstandGerade, kScopeAll);
  b.Routine("AbstandKreis", &AbstandKreis, kScopeAll);
  b.Routine("EqualP", &EqualP, kScopeAll);
  b.Routine("SetVektorSide", &SetVektorSide, kScopeAll);
  b.Routine("InRect", &InRect, kScopeAll);
  b.Routine("InALine", &InALine, kScopeAll);
  b.Routine("InPolygon", &InPolygon, kScopeAll);
  b.Routine("InEllipse", &InEllipse, kScopeAll);
  b.Routine("InAnArc", &InAnArc, kScopeAll);
  b.Routine("DistLine", &DistLine, kScopeAll);
  b.Routine("GetDeltaArc", &GetDeltaArc, kScopeAll);
  b.Routine("DistArc", &DistArc, kScopeAll);
  b.Routine("DistEllipse", &DistEllipse, kScopeAll);
  b.Routine("TangenteEllipse", &TangenteEllipse, kScopeAll);
  b.Routine("TangenteKreis", &TangenteKreis, kScopeAll);
  b.Routine("Tangente2Kreise", &Tangente2Kreise, kScopeAll);
  b.Routine("KreisMittelpunkt", &KreisMittelpunkt, kScopeAll);
  b.Routine("BogenMittelpunkt", &BogenMittelpunkt, kScopeAll);
  b.Routine("BogenDreiPunkte", &BogenDreiPunkte, kScopeAll);
  b.Routine("BogenTang2Punkte", &BogenTang2Punkte, kScopeAll);
  b.Routine("Runden2Ger", &Runden2Ger, kScopeAll);
  b.Routine("RundenGerKrs", &RundenGerKrs, kScopeAll);
  b.Routine("Runden2Krs", &Runden2Krs, kScopeAll);
  b.Routine("ComplementAngle", &ComplementAngle, kScopeAll);
  b.Routine("GetProperPhi", &GetProperPhi, kScopeAll);
  b.Routine("GetPositivPhi", &GetPositivPhi, kScopeAll);
  b.Routine("Tan", &Tan, kScopeAll);
  b.Routine("Range360Grad", &Range360Grad, kScopeAll);
  b.Routine("GetArc", &GetArc, kScopeAll);
  b.Routine("Equ1G", &Equ1G, kScopeAll);
  b.Routine("Equ2G", &Equ2G, kScopeAll);
  b.Routine("Equ3G", &Equ3G, kScopeAll);
  b.Routine("Equ4G", &Equ4G, kScopeAll);
  b.Routine("X_EllGer", &X_EllGer, kScopeAll);
  b.Routine("EquBi", &EquBi, kScopeAll);
  b.Routine("X_GerGer", &X_GerGer, kScopeAll);
  b.Routine("X_KrsGer", &X_KrsGer, kScopeAll);
  b.Routine("X_KrsKrs", &X_KrsKrs, kScopeAll);
  b.Routine("X_EllKrs", &X_EllKrs, kScopeAll);
  b.Routine("Schnitt_SS_Prim", &Schnitt_SS_Prim, kScopeAll);
  b.Routine("Schnitt_SB_Prim", &Schnitt_SB_Prim, kScopeAll);
  b.Routine("Schnitt_BB_Prim", &Schnitt_BB_Prim, kScopeAll);
  b.Routine("Schnitt_ES_Prim", &Schnitt_ES_Prim, kScopeAll);
  b.Routine("Schnitt_SS", &Schnitt_SS, kScopeAll);
  b.Routine("Schnitt_SB", &Schnitt_SB, kScopeAll);
  b.Routine("Schnitt_BS", &Schnitt_BS, kScopeAll);
  b.Routine("Schnitt_BB", &Schnitt_BB, kScopeAll);
  b.Routine("EllWinkelPunkt", &EllWinkelPunkt, kScopeAll);
  b.Routine("KreisAnEllipse", &KreisAnEllipse, kScopeAll);
  b.Routine("TangEllipse", &TangEllipse, kScopeAll);
  b.Routine("FastEllipse", &FastEllipse, kScopeAll);
  b.Routine("BaseCoordinates", &BaseCoordinates, kScopeAll);
  b.Routine("SinCos", &SinCos, kScopeAll);
  b.Routine("GetTurnAxis", &GetTurnAxis, kScopeAll);
  b.Routine("FaceFromDirection", &FaceFromDirection, kScopeAll);
  b.Routine("TurnVektor", &TurnVektor, kScopeAll);
  b.Routine("GetMirDir", &GetMirDir, kScopeAll);
  b.Routine("GradFromFace", &GradFromFace, kScopeAll);
  b.Routine("GradFromDirection", &GradFromDirection, kScopeAll);
  // The lambda pins the script signature to a single Integer, whatever else the C++ declaration
  // accepts. Default arguments are not part of a function pointer's type, so they would be lost if
  // the address were bound directly. Its deduced return type hands the result over by value.
  b.Routine("VektorFromFace", +[](Integer face) { return VektorFromFace(face); }, kScopeAll);
  b.Routine("VektorFromDirection", +[](Integer dir) { return VektorFromDirection(dir); },
            kScopeAll);
  b.Routine("GetSideVektor", &GetSideVektor, kScopeAll);
  b.Routine("GetSidePolar", &GetSidePolar, kScopeAll);
  b.Routine("GradToVektor", &GradToVektor, kScopeAll);
  b.Routine("SideRotVektor", &SideRotVektor, kScopeAll);
  b.Routine("SideAddDepth", &SideAddDepth, kScopeAll);
  b.Routine("SideGetDepth", &SideGetDepth, kScopeAll);
  b.Routine("GetConjugates", &GetConjugates, kScopeAll);
  b.Routine("SplitDirection", &SplitDirection, kScopeAll);
  b.Routine("Make2TangentArcs", &Make2TangentArcs, kScopeAll);
  b.Routine("MaxAbstandToEllipse", &MaxAbstandToEllipse, kScopeAll);

  // TProjector and TVektorArray.
  b.Method("TProjector", "Changed", &TProjector::Changed);
  // Methods and constructors are attached by class name before the class itself is registered
  // further down; the string is the only link between the two places.
  b.Method("TProjector", "Projection", &TProjector::Projection);
  // The new array is returned as a unique_ptr, so the C++ side keeps no second owner once the
  // binder has received it.
  b.Constructor("TVektorArray", "Create", +[] { return std::make_unique<TVektorArray>(); });
  // CreateFrom expects a span of points, while the script form takes exactly one. The span is
  // built over the parameter itself with length 1, so for the point (3, 4) the array is created
  // from that single element. The span owns nothing and relies on p staying alive, which holds
  // until the lambda returns.
  b.Constructor("TVektorArray", "CreateFrom", +[](const TVektor& p) {
    return TVektorArray::CreateFrom(std::span<const TVektor>(&p, 1));
  });

  // Classes.
  b.Class<TProjector>("TProjector");
  // Both constructors above belong to this class. TProjector has none here and is registered
  // without the Constructible step, so its two methods need an instance that comes from elsewhere.
  TUnitBinder::Constructible<TVektorArray>(b.Class<TVektorArray, TPersistent>("TVektorArray"));

  // Constants; the reals reach scripts as doubles.
  b.Constant("dtRechts", TScriptValue(dtRechts));
  b.Constant("dtOben", TScriptValue(dtOben));
  b.Constant("dtLinks", TScriptValue(dtLinks));
  b.Constant("dtUnten", TScriptValue(dtUnten));
  // Currency values are passed in their scaled integer form with four decimal places, so 0 gives 0
  // and the 10000 on the next line gives 1.
  b.Constant("Null", TScriptValue::CurrencyScaled(0));
  b.Constant("Eins", TScriptValue::CurrencyScaled(10000));
  // The cast settles which TScriptValue constructor is chosen, independent of the C++ type in
  // which the constant is declared. The integer-like direction constants above go in without one.
  b.Constant("Pi2", TScriptValue(static_cast<double>(Pi2)));
  b.Constant("Pi15", TScriptValue(static_cast<double>(Pi15)));
  b.Constant("Pi05", TScriptValue(static_cast<double>(Pi05)));
  b.Constant("GradPi", TScriptValue(static_cast<double>(GradPi)));
  b.Constant("PiGrad", TScriptValue(static_cast<double>(PiGrad)));

  // Properties.
  b.IndexedProperty("TVektorArray", "Punkt", &TVektorArray::GetPunkt, &TVektorArray::SetPunkt,
                    true);
  // The two end points have a getter and no setter, whereas Punkt has both.
  b.Property("TVektorArray", "PStart", &TVektorArray::GetPStart);
  b.Property("TVektorArray", "PEnd", &TVektorArray::GetPEnd);
  // Taken after the last registration, because an entry added through b later would be missing
  // from the returned tally.
  return b.Counts();
}

}  // namespace kl
