/*
 * Opens the program's global unit to scripts: settings records, ini file access, free routines,
 * named constants and the settings variables. RegisterGLOBAL_imp first registers the record types,
 * then enters everything else through one TUnitBinder and returns its counts. The record types are
 * built by short-lived TRecordKind objects, which collect the fields and install a zeroing creator
 * when they are destroyed. Constants are turned into script values from static tables, whereas
 * variables are bound to the host's own globals, so what a script assigns there changes the
 * running program.
 */
#include "script_bindings/GLOBAL_imp.h"

#include "geometry/BaseObjs.h"
#include "geometry/Geobase.h"
#include "geometry/GlobUtil.h"
#include "geometry/Global.h"
#include "platform/StringList.h"

namespace kl {

namespace {

// A record kind whose creator gives every field zero, whatever defaults the
// host type carries: scripts fill the records they make themselves.
template <class R>
class TRecordKind {
public:
  // Whether the type is fresh is settled once, before the first Field call. A type that already
  // has fields was filled by an earlier registration under this name, and then Field and the
  // destructor leave it alone.
  TRecordKind(TScriptRegistry& Reg, const std::string& Name)
      : reg_(Reg), type_(Reg.RegisterRecordType<R>(Name)), fresh_(type_.Fields.empty()) {}
  // The creator is installed here because only now is the list of fields complete. The objects are
  // temporaries, so this runs at the end of the statement that chained the Field calls.
  ~TRecordKind() {
    if (!fresh_) return;
    // The creator outlives this object, so it must not capture this. It keeps the address of the
    // registry's type instead, which has to stay in place as long as records are created.
    TScriptRecordType* raw = &type_;
    // The zeroing steps are moved into the creator, which owns them from then on; zero_ is not
    // used again.
    type_.Create = [raw, zero = std::move(zero_)]() {
      auto rec = std::make_shared<TScriptRecordOf<R>>(raw);
      // Runs one step for each bound field: a new TMarginRec gets four, for Left, Top, Right and
      // Bottom. A member of R that was not passed to Field has no step and keeps the host's
      // default.
      for (const auto& z : zero) z(rec->Value);
      return rec;
    };
  }
  // F is deduced from the member pointer, so the field's type is stated nowhere else and follows
  // the host record when that changes.
  template <class F>
  TRecordKind& Field(const std::string& Name, F R::*Member) {
    if (fresh_) {
      type_.Field(Name, Member, reg_);
      // F{} gives 0 for a number, false for a bool and an empty text for a string. The member
      // pointer is captured by value, as the parameter is gone when the step runs.
      zero_.push_back([Member](R& r) { r.*Member = F{}; });
    }
    // Returning the object itself allows the chaining. The reference is good only until the end of
    // the full statement when the object is a temporary.
    return *this;
  }

private:
  TScriptRegistry& reg_;
  // Declared before fresh_ on purpose to be kept: members are initialised in the order of
  // declaration, and fresh_ is computed from this one.
  TScriptRecordType& type_;
  bool fresh_;
  // One step per bound field, in the order of the Field calls; stays empty when the type was not
  // fresh.
  std::vector<std::function<void(R&)>> zero_;
};

// Each TRecordKind below is an unnamed temporary that finishes its type at the semicolon. Giving
// one a name would put off its creator until the function returns.
void RegisterRecordKinds(TScriptRegistry& Reg) {
  // The vector and polar kinds have their own registration functions and do not pass through
  // TRecordKind, so the zeroing creator is not installed for them here.
  VektorRecordType(Reg);
  PolarRecordType(Reg);
  TRecordKind<TAttach0>(Reg, "__TAttach0__Wrapper")
      .Field("Typ", &TAttach0::Typ)
      .Field("Distance", &TAttach0::Distance)
      .Field("Flying", &TAttach0::Flying);
  // The lists are kept by hand. A member added to the host record stays out of reach for scripts,
  // and is not zeroed by the creator, until it gets a line here as well.
  TRecordKind<TColorRec>(Reg, "__TColorRec__Wrapper")
      .Field("BackGround", &TColorRec::BackGround)
      .Field("PanelFrame", &TColorRec::PanelFrame)
      .Field("PanelTop", &TColorRec::PanelTop)
      .Field("PanelSide", &TColorRec::PanelSide)
      .Field("MassLinie", &TColorRec::MassLinie)
      .Field("MassZahl", &TColorRec::MassZahl)
      .Field("FraesLinie", &TColorRec::FraesLinie)
      .Field("Gegenlauf", &TColorRec::Gegenlauf)
      .Field("Startpunkt", &TColorRec::Startpunkt)
      .Field("Nuten", &TColorRec::Nuten)
      .Field("Vertikal", &TColorRec::Vertikal)
      .Field("Horizontal", &TColorRec::Horizontal)
      .Field("Selected", &TColorRec::Selected)
      .Field("Pocket", &TColorRec::Pocket)
      .Field("VertBottom", &TColorRec::VertBottom)
      .Field("Origin", &TColorRec::Origin)
      .Field("Errors", &TColorRec::Errors)
      .Field("Disabled", &TColorRec::Disabled)
      .Field("Grid1", &TColorRec::Grid1)
      .Field("Grid2", &TColorRec::Grid2);
  TRecordKind<TDxfColorMapping>(Reg, "__TDxfColorMapping__Wrapper")
      .Field("DxfNumber", &TDxfColorMapping::DxfNumber)
      .Field("WinColor", &TDxfColorMapping::WinColor);
  TRecordKind<TKonturRecOld>(Reg, "__TKonturRecOld__Wrapper")
      .Field("Nr", &TKonturRecOld::Nr)
      .Field("Side", &TKonturRecOld::Side)
      .Field("Korrekt", &TKonturRecOld::Korrekt)
      .Field("Option", &TKonturRecOld::Option)
      .Field("ZOverride", &TKonturRecOld::ZOverride)
      .Field("Stop0", &TKonturRecOld::Stop0)
      .Field("Stop1", &TKonturRecOld::Stop1)
      .Field("DeltaDepth", &TKonturRecOld::DeltaDepth)
      .Field("DeltaCount", &TKonturRecOld::DeltaCount);
  TRecordKind<TMarginRec>(Reg, "__TMarginRec__Wrapper")
      .Field("Left", &TMarginRec::Left)
      .Field("Top", &TMarginRec::Top)
      .Field("Right", &TMarginRec::Right)
      .Field("Bottom", &TMarginRec::Bottom);
  TRecordKind<TMillRec0>(Reg, "__TMillRec0__Wrapper")
      .Field("Diameter", &TMillRec0::Diameter)
      .Field("Feed", &TMillRec0::Feed)
      .Field("Tooltype", &TMillRec0::Tooltype);
  TRecordKind<TPanelRec>(Reg, "__TPanelRec__Wrapper")
      .Field("DX", &TPanelRec::DX)
      .Field("DY", &TPanelRec::DY)
      .Field("DZ", &TPanelRec::DZ)
      .Field("GutSeite", &TPanelRec::GutSeite)
      .Field("OfsX", &TPanelRec::OfsX)
      .Field("OfsY", &TPanelRec::OfsY)
      .Field("OfsZ", &TPanelRec::OfsZ)
      .Field("FinX", &TPanelRec::FinX)
      .Field("FinY", &TPanelRec::FinY)
      .Field("FinZ", &TPanelRec::FinZ)
      .Field("DefOfsZ", &TPanelRec::DefOfsZ)
      .Field("UseFinX", &TPanelRec::UseFinX)
      .Field("UseFinY", &TPanelRec::UseFinY)
      .Field("UseFinZ", &TPanelRec::UseFinZ)
      .Field("UseStandardZOffset", &TPanelRec::UseStandardZOffset)
      .Field("Maserung", &TPanelRec::Maserung)
      .Field("Side", &TPanelRec::Side)
      .Field("DefEdge", &TPanelRec::DefEdge);
  // The strings are the field names scripts use and need not follow the C++ member, although here
  // they match it throughout. Changing a string breaks scripts that use the field.
  TRecordKind<TSystemRec>(Reg, "__TSystemRec__Wrapper")
      .Field("Scaling", &TSystemRec::Scaling)
      .Field("Fang", &TSystemRec::Fang)
      .Field("Language", &TSystemRec::Language)
      .Field("LangEdit", &TSystemRec::LangEdit)
      .Field("LangFile", &TSystemRec::LangFile)
      .Field("User", &TSystemRec::User)
      .Field("WorkList", &TSystemRec::WorkList)
      .Field("FuncFile", &TSystemRec::FuncFile)
      .Field("GlobFile", &TSystemRec::GlobFile)
      .Field("LastFilter", &TSystemRec::LastFilter)
      .Field("DefPriority", &TSystemRec::DefPriority)
      .Field("AktPriority", &TSystemRec::AktPriority)
      .Field("IncPriority", &TSystemRec::IncPriority)
      .Field("Transparent", &TSystemRec::Transparent)
      .Field("ShowPriority", &TSystemRec::ShowPriority)
      .Field("AutoShowNc", &TSystemRec::AutoShowNc)
      .Field("LastKenn", &TSystemRec::LastKenn)
      .Field("AktMasch", &TSystemRec::AktMasch)
      .Field("AktMAS", &TSystemRec::AktMAS)
      .Field("AktTools", &TSystemRec::AktTools)
      .Field("AktConfig", &TSystemRec::AktConfig)
      .Field("ToolplaceRadius", &TSystemRec::ToolplaceRadius)
      .Field("FullScreen", &TSystemRec::FullScreen)
      .Field("PlaceEdit", &TSystemRec::PlaceEdit)
      .Field("DispPlaceNr", &TSystemRec::DispPlaceNr)
      .Field("MaxUndoCount", &TSystemRec::MaxUndoCount)
      .Field("PostOnEdItemChange", &TSystemRec::PostOnEdItemChange)
      .Field("AutoCreatePRM", &TSystemRec::AutoCreatePRM)
      .Field("AutoCreateEMF", &TSystemRec::AutoCreateEMF);
}

// Sets and integer lists of the settings file are host containers that no
// script can make; a script passes nil, which writes an empty entry and
// reads nothing.
template <class C>
C* NoContainer(const TScriptValue& V) {
  // Null and empty both count as nil. The template parameter only gives the null pointer its type,
  // TIntSet for the set methods and a vector of Integer for the list methods.
  if (V.IsNull() || V.IsEmpty()) return nullptr;
  // Everything else is refused, even the integer 0, which is a value of kind Integer and not nil.
  // The two zeros mean that the position is unknown, and the last argument is what ExceptClassName
  // reports.
  throw EScriptError("Sets and lists of the settings file can only be given as nil", 0, 0,
                     "EInvalidCast");
}

// One row of a constant table. Name points at a string literal, so the row owns nothing and needs
// no clean-up.
struct TNamedInt {
  const char* Name;
  Integer Value;
};
// The same for text constants; both pointers refer to literals, and the text is copied when the
// constant is registered.
struct TNamedText {
  const char* Name;
  const char* Value;
};

}  // namespace

TBindingCounts RegisterGLOBAL_imp(TScriptRegistry& Reg) {
  TUnitBinder b(Reg);
  // Comes before the creators, which refer to these types by name: the loop below turns
  // "TPanelRec" into "__TPanelRec__Wrapper". A record added to RegisterRecordKinds needs its plain
  // name in that loop too, or it gets no creator there.
  RegisterRecordKinds(Reg);

  // Record creators.
  for (const char* r : {"TAttach0", "TColorRec", "TDxfColorMapping", "TKonturRecOld", "TMarginRec",
                        "TMillRec0", "TPanelRec", "TSystemRec"})
    b.RecordCreator(r, std::string("__") + r + "__Wrapper");

  // Global routines.
  b.Routine("IniWriteStrings", &IniWriteStrings);
  b.Routine("IniReadStrings", &IniReadStrings);
  b.Routine(
      "EdgeNames",
      +[](Integer kind, Integer index) {
        // The C++ routine delivers the name through its third parameter, while the script gets it
        // as the function result. If the routine leaves the parameter untouched, the result is an
        // empty string.
        std::string name;
        EdgeNames(kind, index, name);
        return name;
      },
      kScopeAll);
  b.Routine("Debug", &Debug);
  b.Routine("ChangeLanguage", &ChangeLanguage);
  b.Routine("AskYesNo", &AskYesNo);
  b.Routine("GlobalLoadPanel", &GlobalLoadPanel);
  b.Routine("GlobalStorePanel", &GlobalStorePanel);
  b.Routine("ReloadIni", &ReloadIni);
  // The face and direction routines: the geometry unit registers the same
  // names first, so the registry keeps its entries and refuses these.
  b.Routine("TurnVektor", &TurnVektor);
  b.Routine("GetTurnAxis", &GetTurnAxis);
  b.Routine("Range360Grad", &Range360Grad);
  b.Routine("GradFromFace", &GradFromFace);
  // The lambda passes the face alone, so any further parameters of the C++ routine stay at their
  // defaults and scripts see just one. VektorFromDirection is wrapped in the same way. As long as
  // the geometry unit registers first, a change made here does not reach scripts.
  b.Routine("VektorFromFace", +[](Integer face) { return VektorFromFace(face); });
  b.Routine("GradFromDirection", &GradFromDirection);
  b.Routine("VektorFromDirection", +[](Integer dir) { return VektorFromDirection(dir); });
  b.Routine("FaceFromDirection", &FaceFromDirection);
  b.Routine("GradToVektor", &GradToVektor);
  b.Routine("VektorToGrad", &VektorToGrad);
  b.Routine("GetMirDir", &GetMirDir);
  b.Routine("GetSideVektor", &GetSideVektor);
  b.Routine("GetSidePolar", &GetSidePolar);
  b.Routine("SideRotVektor", &SideRotVektor);
  b.Routine("SideAddDepth", &SideAddDepth);
  b.Routine("SideGetDepth", &SideGetDepth);
  b.Routine("GetConjugates", &GetConjugates);
  b.Routine("SplitDirection", &SplitDirection);

  // TMyIniFile.
  b.Method("TMyIniFile", "SaveAs", &TMyIniFile::SaveAs);
  b.Method("TMyIniFile", "GetString", &TMyIniFile::GetString);
  // The set arrives as an unconverted script value and NoContainer decides on it. It is evaluated
  // before the call, so a wrong argument raises its error before WriteSet runs and nothing has
  // been written by then. The three methods that follow use the same pattern.
  b.Method("TMyIniFile", "WriteSet",
           +[](TMyIniFile* f, const std::string& s, const std::string& i, TScriptValue bits) {
             f->WriteSet(s, i, NoContainer<TIntSet>(bits));
           });
  b.Method("TMyIniFile", "ReadSet",
           +[](TMyIniFile* f, const std::string& s, const std::string& i, TScriptValue bits) {
             f->ReadSet(s, i, NoContainer<TIntSet>(bits));
           });
  // Same as the set methods, but NoContainer is asked for a vector of Integer, the pointer type
  // that the list calls take.
  b.Method("TMyIniFile", "WriteList",
           +[](TMyIniFile* f, const std::string& s, const std::string& i, TScriptValue list) {
             f->WriteList(s, i, NoContainer<std::vector<Integer>>(list));
           });
  b.Method("TMyIniFile", "ReadList",
           +[](TMyIniFile* f, const std::string& s, const std::string& i, TScriptValue list) {
             f->ReadList(s, i, NoContainer<std::vector<Integer>>(list));
           });
  b.Method("TMyIniFile", "WritePoint", &TMyIniFile::WritePoint);
  b.Method("TMyIniFile", "ReadPoint", &TMyIniFile::ReadPoint);
  b.Method("TMyIniFile", "LoadCfgList",
           +[](TMyIniFile* f, const std::string& section, TStringList& list) {
             // Receives the third, by-reference argument of LoadCfgList and becomes the function
             // result, while the list is passed straight through to the caller's own object.
             std::string config;
             f->LoadCfgList(section, list, config);
             return config;
           });
  b.Method("TMyIniFile", "SaveCfgList", &TMyIniFile::SaveCfgList);
  b.Method("TMyIniFile", "ReadPath", &TMyIniFile::ReadPath);
  b.Method("TMyIniFile", "WritePath", &TMyIniFile::WritePath);

  // Event type.
  b.EventType("TGetStringFunc", {{TScriptType::String, false}}, TScriptType::String);

  // Class.
  b.Class<TMyIniFile, TCustomIniFile>("TMyIniFile");

  // Constants.
  static const TNamedInt numbers[] = {
      {"cFileVersion", 52}, {"cMinVersionStore", 49}, {"cStreamVersion", 4098}};
  // The argument's C++ type selects the TScriptValue constructor, so these become values of kind
  // Integer.
  for (const TNamedInt& c : numbers) b.Constant(c.Name, TScriptValue(c.Value));
  b.Constant("cVersion", TScriptValue(std::string("***")));
  b.Constant("cAppName", TScriptValue(std::string("Kelmora")));
  // Names must be unique, numbers need not be: cPanel and pkDirect are both 1, so a number means
  // something only together with its prefix group. The c group runs from 1 to 30 without a gap,
  // with two negative entries before it. pkIntersect2 and pkMid2 are pkIntersect and pkMid plus
  // 10000, that is 4 to 10004 and 5 to 10005.
  static const TNamedInt ids[] = {
      {"cExecuteScript", -2}, {"cInsertGroup", -1}, {"cPanel", 1},         {"cVertBohr", 2},
      {"cLrVert", 3},         {"cCath", 4},         {"cLrSenk", 5},        {"cHoriBohr", 6},
      {"cLrHori", 7},         {"cFrLinie", 8},      {"cFrStart", 9},       {"cKTasche", 10},
      {"cRTasche", 11},       {"cFrBogen", 12},     {"cNut", 13},          {"cKontur", 14},
      {"cGruppe", 15},        {"cPlatte", 16},      {"cKonturGrp", 17},    {"cCornice", 18},
      {"cBohrung", 19},       {"cLochreihe", 20},   {"cText", 21},         {"cPolyline", 22},
      {"cDINcode", 23},       {"cSaugerKreis", 24}, {"cSaugerRechteck", 25}, {"cEllipse", 26},
      {"cCNC_Code", 27},      {"cSaugerTraeger", 28}, {"cTraverse", 29},   {"cSaugerKontur", 30},
      {"pkDirect", 1},        {"pkEnd", 2},         {"pkCenter", 3},       {"pkIntersect", 4},
      {"pkMid", 5},           {"pkAkt", 6},         {"pkRel", 7},          {"pkAbs", 8},
      {"pkTangent", 9},       {"pkLot", 10},        {"pkPol", 11},         {"pkNeu", 12},
      {"pkIntersect2", 10004}, {"pkMid2", 10005},   {"crTrash", 101},      {"crZoom", 102}};
  for (const TNamedInt& c : ids) b.Constant(c.Name, TScriptValue(c.Value));
  // The text cannot be derived from the name. Often it is the name without the leading s, as in
  // sDepth and "Depth", but sRichtung gives "Direction", sAnfahr "LeadIn", sGrad "Deg" and
  // sC_Count "CheckCount". A new row therefore needs both columns written out.
  static const TNamedText names[] = {
      {"sDiameter", "Diameter"},   {"sSide", "Side"},
      {"sMirX", "MirX"},           {"sMirY", "MirY"},
      {"sMirZ", "MirZ"},           {"sDepth", "Depth"},
      {"sDepth0", "Depth0"},       {"sFeed", "Feed"},
      {"sCycle", "Cycle"},         {"sRichtung", "Direction"},
      {"sAdjType", "Adjustment"},  {"sC_Count", "CheckCount"},
      {"sMargin", "Margin"},       {"sCount", "Count"},
      {"sGrid", "Grid"},           {"sCheckA", "CheckA"},
      {"sCheckB", "CheckB"},       {"sCheckC", "CheckC"},
      {"sParA", "ParA"},           {"sParB", "ParB"},
      {"sParC", "ParC"},           {"sCorrect", "Correct"},
      {"sOption", "Option"},       {"sAnfahr", "LeadIn"},
      {"sAbfahr", "LeadOut"},      {"sZOver", "ZOverride"},
      {"sPosX0", "PosX0"},         {"sPosY0", "PosY0"},
      {"sPosZ0", "PosZ0"},         {"sRefX0", "RefX0"},
      {"sRefY0", "RefY0"},         {"sRefZ0", "RefZ0"},
      {"sPosX1", "PosX1"},         {"sPosY1", "PosY1"},
      {"sPosZ1", "PosZ1"},         {"sRefX1", "RefX1"},
      {"sRefY1", "RefY1"},         {"sRefZ1", "RefZ1"},
      {"sDefType", "DefType"},     {"sPosXM", "PosXM"},
      {"sPosYM", "PosYM"},         {"sPosZM", "PosZM"},
      {"sRefXM", "RefXM"},         {"sRefYM", "RefYM"},
      {"sRefZM", "RefZM"},         {"sPosX2", "PosX2"},
      {"sPosY2", "PosY2"},         {"sPosZ2", "PosZ2"},
      {"sRefX2", "RefX2"},         {"sRefY2", "RefY2"},
      {"sRefZ2", "RefZ2"},         {"sClock", "Clockwise"},
      {"sLarge", "Large"},         {"sGrad", "Deg"},
      {"sGrad0", "Deg0"},          {"sGrad1", "Deg1"},
      {"sRadius", "Radius"},       {"sRef", "Ref"},
      {"sP0", "P0"},               {"sP1", "P1"},
      {"sP2", "P2"},               {"sPM", "PM"},
      {"sWidth", "Width"},         {"sHeight", "Height"},
      {"sLength", "Length"},       {"sAngle", "Angle"},
      {"sPocket", "Pocket"},       {"sKTDiameter", "KTDiameter"},
      {"sCorrP0", "CorrP0"},       {"sCorrP1", "CorrP1"},
      {"sRatio1", "Ratio1"},       {"sRatio2", "Ratio2"},
      {"sDim", "Dim"},             {"sOfs", "Ofs"},
      {"sFin", "Fin"},             {"sFelder", "Fields"},
      {"sStop0", "Stop0"},         {"sStop1", "Stop1"},
      {"sDeltaDepth", "DeltaDepth"}, {"sDeltaCount", "DeltaCount"},
      {"sUseZLaser", "UseZLaser"}, {"sReversible", "Reversible"},
      {"sSafe", "SafetyDist"},     {"sCollDist", "CollisionDistance"},
      {"sUseFinX", "UseFinX"},     {"sUseFinY", "UseFinY"},
      {"sUseFinZ", "UseFinZ"},     {"sFixedX", "FixedX"},
      {"sFixedY", "FixedY"},       {"sFixedZ", "FixedZ"},
      {"sFixedPos", "FixedPos"},   {"sCanMirrorX", "CanMirrorX"},
      {"sCanMirrorY", "CanMirrorY"}, {"sCanMirrorZ", "CanMirrorZ"},
      {"sSwapped", "Swapped"},     {"sLayer", "Layer"},
      {"sSlope", "Slope"},         {"sSlopeInvert", "SlopeInvert"},
      {"sEnabled", "Enabled"},     {"sRotation", "Rotation"}};
  // The literal is copied into a std::string, so the registered value holds its own text and does
  // not depend on the table.
  for (const TNamedText& c : names) b.Constant(c.Name, TScriptValue(std::string(c.Value)));
  b.Constant("cExtPalette", TScriptValue(std::string("PAL")));
  // Integer{2} makes the kind explicit: 2.0 would select the constructor for reals and true the
  // one for Booleans, and scripts would then meet a value of another kind.
  b.Constant("cMaxMargin", TScriptValue(Integer{2}));
  b.Constant("cMaxOpt", TScriptValue(Integer{16}));

  // Variables: each reads and writes the settings global of its name.
  b.Variable("BaseDir", BaseDir);
  // No script type is given for any of the variables. It follows from the C++ type of the global,
  // so changing that type also changes what scripts read and may assign.
  b.Variable("WkzBmpDir", WkzBmpDir);
  b.Variable("PalBmpDir", PalBmpDir);
  b.Variable("PrgBmpDir", PrgBmpDir);
  b.Variable("LdfDir", LdfDir);
  b.Variable("WDXDir", WDXDir);
  b.Variable("GrpDir", GrpDir);
  b.Variable("DxfInDir", DxfInDir);
  b.Variable("DxfOutDir", DxfOutDir);
  b.Variable("OutPath", OutPath);
  b.Variable("TempName", TempName);
  b.Variable("TempDir", TempDir);
  b.Variable("ConfDir", ConfDir);
  b.Variable("ConfDXFDir", ConfDXFDir);
  b.Variable("HelpDir", HelpDir);
  b.Variable("LangDir", LangDir);
  b.Variable("BackupDir", BackupDir);
  b.Variable("TraversenName", TraversenName);
  // The five entries from here to DxfColorMap go through OwningVariable; the plain form resumes
  // with UseNcThreads.
  b.OwningVariable("LastEndPoint", LastEndPoint);
  // Despite the c prefix this is a variable like its neighbours, not one of the fixed constants
  // above.
  b.OwningVariable("cDefPointRef", cDefPointRef);
  b.OwningVariable("Ini", Ini);
  b.OwningVariable("UserIni", UserIni);
  b.OwningVariable("DxfColorMap", DxfColorMap);
  b.Variable("UseNcThreads", UseNcThreads);
  b.Variable("ShowSplash", ShowSplash);
  b.Variable("HasVarek", HasVarek);
  b.Variable("UpdateIni", UpdateIni);
  b.Variable("SwitchCorr", SwitchCorr);
  b.Variable("NewCAxisHandling", NewCAxisHandling);
  b.Variable("SwapX", SwapX);
  b.Variable("SwapY", SwapY);
  b.Variable("SwapZ", SwapZ);
  // The leading F belongs to the global's own name and is kept, so scripts write FDxfUseBlocks and
  // not DxfUseBlocks.
  b.Variable("FDxfUseBlocks", FDxfUseBlocks);
  b.Variable("FSwitchCorrection", FSwitchCorrection);
  b.Variable("ExtCallThreshold", ExtCallThreshold);
  b.Variable("AktPosEdgeX", AktPosEdgeX);
  b.Variable("AktPosEdgeY", AktPosEdgeY);
  b.Variable("AktPosEdgeZ", AktPosEdgeZ);
  b.Variable("WaitMSec", WaitMSec);
  b.Variable("WaitMSecEnd", WaitMSecEnd);
  b.Variable("MaxOptBranch", MaxOptBranch);
  b.Variable("FDxfType", FDxfType);
  b.Variable("FColorPanel", FColorPanel);
  b.Variable("FColorGroove", FColorGroove);
  b.Variable("FColorVertical", FColorVertical);
  b.Variable("FColorHorizontal", FColorHorizontal);
  b.Variable("FColorStart", FColorStart);
  b.Variable("FColorMilling", FColorMilling);
  b.Variable("FColorPocket", FColorPocket);
  b.Variable("FColorRunfield", FColorRunfield);
  b.Variable("FDxfFactor", FDxfFactor);
  b.Variable("FDxfMinHeight", FDxfMinHeight);
  // The record types were registered on Reg directly and did not pass through this binder; their
  // creators did.
  return b.Counts();
}

}  // namespace kl
