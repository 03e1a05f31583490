/*
 * Turns the text of a WDX file into panel items and gives one of them to the caller. Import loads
 * the settings, has a TWdxReader walk through the lines, shows the first panel and asks the
 * picker. The reader sends lines by section to KeyLine, which passes drillings to HoleLine and
 * contours to ContourLine. These fill the one pending panel until EndPanel moves it to the list. A
 * panel's size must come before its drillings, because HoleLine compares their ends with the
 * panel's faces, and the version must be known before arcs are read.
 */
#include "document/Wdximp.h"

#include <cmath>
#include <string_view>
#include "geometry/GlobUtil.h"
#include "geometry/Global.h"
#include "geometry/Realwrld.h"
#include "items/TypeBase.h"
#include "items/TypeBohr.h"
#include "items/TypeCnt0.h"
#include "items/TypeCnt1.h"
#include "items/Typeitem.h"
#include "platform/IniFiles.h"
#include "platform/Paths.h"
#include "platform/Rounding.h"
#include "platform/SysUtils.h"

namespace kl {

std::shared_ptr<TWDXImport> WDXImport;

void InitWdximp() {
  WDXImport = std::make_shared<TWDXImport>();
  Importer = WDXImport;
}

// Importer is cleared only while it still points to this object, so another importer installed in
// the meantime stays in place.
void DoneWdximp() {
  if (Importer == WDXImport) Importer.reset();
  WDXImport.reset();
}

// Starts from the defaults, so a second call keeps nothing of the first. Each read then passes the
// current member as the fallback value.
void TWdxSettings::Load() {
  *this = TWdxSettings();
  if (!Ini) return;
  VertType1 = Ini->ReadInteger("WDX", "VertType1", VertType1);
  VertType2 = Ini->ReadInteger("WDX", "VertType2", VertType2);
  HoriType = Ini->ReadInteger("WDX", "HoriType", HoriType);
  Cycle1 = Ini->ReadInteger("WDX", "Cycle1", Cycle1);
  Cycle2 = Ini->ReadInteger("WDX", "Cycle2", Cycle2);
  MillType = Ini->ReadInteger("WDX", "MillType", MillType);
  MillDiameter = Ini->ReadFloat("WDX", "MillDiameter", MillDiameter);
  Eps = Ini->ReadFloat("WDX", "Eps", Eps);
}

// ---------------------------------------------------------------------------
// Values

namespace {

// Characters below 33 off both ends.
std::string TrimLow(const std::string& S) {
  // The casts to unsigned char matter: bytes above 127 would be negative as plain char and be
  // trimmed as blanks. A text of blanks only ends with a == b and gives an empty string.
  std::size_t a = 0, b = S.size();
  while (a < b && static_cast<unsigned char>(S[a]) < 33) ++a;
  while (b > a && static_cast<unsigned char>(S[b - 1]) < 33) --b;
  return S.substr(a, b - a);
}

bool StartsWithText(const std::string& S, std::string_view Prefix) {
  if (S.size() < Prefix.size()) return false;
  return UpperCase(S.substr(0, Prefix.size())) == UpperCase(std::string(Prefix));
}

// Splits at the first equals sign only, since values contain more of them: "Size=X=600 Y=400"
// gives "X=600 Y=400". Without a sign the value is empty.
std::string ValueOf(const std::string& Line) {
  const std::size_t p = Line.find('=');
  return p == std::string::npos ? std::string() : Line.substr(p + 1);
}

}  // namespace

Extended WdxNumber(const std::string& Value, const std::string& Key) {
  const std::size_t p = Value.find(Key);
  if (p == std::string::npos) return 0;
  std::size_t e = p + Key.size();
  while (e < Value.size() && std::string_view("+-.0123456789").find(Value[e]) != std::string_view::npos) ++e;
  Extended R = 0;
  // A run that does not convert, such as "1-2", gives 0 just like a missing key, so callers cannot
  // tell either from a real zero.
  if (!TryStrToFloat(Value.substr(p + Key.size(), e - p - Key.size()), R, InvariantFormat())) return 0;
  // Sizes and positions are Doubles: digits beyond a Double's range are no
  // number, as any other text that is none.
  if (!FitsDouble(R)) return 0;
  return R;
}

// The parts are rounded to whole numbers and tested in the order X, Y, Z, so the first one that is
// not zero wins. "X=0 Y=-1 Z=0" gives 4, and "X=1 Y=1" gives 1.
Integer WdxDirection(const std::string& Value) {
  const Int64 X = Round(WdxNumber(Value, "X="));
  const Int64 Y = Round(WdxNumber(Value, "Y="));
  const Int64 Z = Round(WdxNumber(Value, "Z="));
  if (X >= 1) return 1;
  if (X <= -1) return 3;
  if (Y >= 1) return 2;
  if (Y <= -1) return 4;
  if (Z >= 1) return 0;
  if (Z <= -1) return 5;
  return 255;
}

// ---------------------------------------------------------------------------
// TWdxReader

TWdxReader::~TWdxReader() = default;

// FSection steers the loop: -1 skips lines, 0 reads header keys, and a positive number is the
// panel being filled.
void TWdxReader::Read(const std::string& FileName) {
  FFileName = FileName;
  TStringList Lines;
  try {
    // A load failure is raised again as EInOutError, so callers meet one type for a file that
    // cannot be read.
    Lines.LoadFromFile(ResolvePath(FileName));
  } catch (const Exception& E) {
    throw EInOutError(E.Message());
  }
  FSection = -1;
  FPending.reset();
  bool AnyPanelSection = false;
  // The counter is a member because ContourLine names the line in its error. It starts at 1, while
  // Lines is indexed from 0.
  for (FLineNo = 1; FLineNo <= Lines.Count(); ++FLineNo) {
    // Lines are read whole: long contour lines keep their tail.
    std::string L = TrimLow(Lines[FLineNo - 1]);
    // The comment is cut off before the section test and the rest trimmed again, so "[PANEL_1] //
    // left" still ends with its bracket.
    const std::size_t c = L.find("//");
    if (c != std::string::npos) L = TrimLow(L.substr(0, c));
    if (L.empty()) continue;
    if (L.size() >= 2 && L.front() == '[' && L.back() == ']') {
      // The panel before must be listed first, since FPending is about to be replaced.
      EndPanel();
      const std::string Name = L.substr(1, L.size() - 2);
      // "PANEL_12" gives section 12, read from behind the six characters of the prefix. A tail
      // that is no number gives -1, and the lines up to the next section are skipped.
      if (StartsWithText(Name, "HEADER"))
        FSection = 0;
      else if (StartsWithText(Name, "PANEL_"))
        FSection = StrToIntDef(Name.substr(6), -1);
      else
        FSection = 0;
      if (FSection > 0) {
        AnyPanelSection = true;
        FPending = NewItem<TItemPlatte>(nullptr);
        FPending->Nr = FSection;
        // The counts hold for one panel; HoleLine and EndPanel choose the face from them.
        FTopCount = FBottomCount = 0;
      } else if (FSection == 0) {
        FCom.Clear();
        FPanels.clear();
      }
      continue;
    }
    // KeyLine dereferences FPending in a panel section, so it may only be called there while a
    // panel is pending.
    if (FSection == 0 || (FSection > 0 && FPending)) KeyLine(L);
  }
  // No section follows the last panel, so it is listed here.
  EndPanel();
  if (!AnyPanelSection || FPanels.empty())
    throw EWdxError("WDX file \"" + NameAsText(FileName) + "\": no panel section");
}

// Keys are matched by prefix, so the order of the tests counts: "Couted Top", "HCount" and
// "CCount" must be tested before the bare "H" and "C", or they would be read as drillings or
// contours. ContourLine gets the whole line because the contour number and kind stand in the key.
void TWdxReader::KeyLine(const std::string& L) {
  const std::string V = ValueOf(L);
  if (FSection == 0) {
    if (StartsWithText(L, "Version"))
      FVersion = V;
    else if (StartsWithText(L, "Drawing"))
      FDrawing = V;
    else if (StartsWithText(L, "Count"))
      FCount = StrToIntDef(V, 0);
    else if (StartsWithText(L, "Com1") || StartsWithText(L, "Com2") || StartsWithText(L, "Com3"))
      FCom.Add(V);
    return;
  }
  TItemPlatte& P = *FPending;
  if (StartsWithText(L, "Name"))
    P.Name = V;
  else if (StartsWithText(L, "Type"))
    P.Typ = V;
  else if (StartsWithText(L, "Size"))
    P.SetSize(WdxNumber(V, "X="), WdxNumber(V, "Y="), WdxNumber(V, "Z="));
  else if (StartsWithText(L, "Material"))
    P.Material = V;
  else if (StartsWithText(L, "PosNr."))
    P.PosNr = V;
  else if (StartsWithText(L, "Couted Top"))
    P.CoutedTop = V;
  else if (StartsWithText(L, "Couted Down"))
    P.CoutedDown = V;
  else if (StartsWithText(L, "HCount") || StartsWithText(L, "CCount"))
    return;
  else if (StartsWithText(L, "H"))
    HoleLine(V);
  else if (StartsWithText(L, "C"))
    ContourLine(L);
}

// Tells the kind of drilling from its two end points. Equal X and Y with an end on the top or
// bottom face make a vertical one; equal Z with an end on an edge makes a horizontal one; others
// are left out. With DZ 19, ZS=0 and ZE=-12 give a drilling from the top, 12 deep.
void TWdxReader::HoleLine(const std::string& V) {
  TItemPlatte& P = *FPending;
  const Extended Eps = FSettings.Eps;
  auto Eq = [Eps](Extended A, Extended B) { return std::fabs(A - B) <= Eps; };
  const Extended DX = P.DX(), DY = P.DY(), DZ = P.DZ();
  const Extended R = WdxNumber(V, "R=");
  Extended XS = WdxNumber(V, "XS="), YS = WdxNumber(V, "YS="), ZS = WdxNumber(V, "ZS=");
  Extended XE = WdxNumber(V, "XE="), YE = WdxNumber(V, "YE="), ZE = WdxNumber(V, "ZE=");
  const bool SameX = Eq(XS, XE), SameY = Eq(YS, YE), SameZ = Eq(ZS, ZE);
  auto OnFace = [&](Extended Z) { return Eq(Z, 0) || Eq(std::fabs(Z), DZ); };
  if (SameX && SameY && (OnFace(ZS) || OnFace(ZE))) {
    // The end on the face becomes the start, so that position and face are taken from ZS and the
    // depth runs inwards.
    if (!OnFace(ZS)) std::swap(ZS, ZE);
    auto D = NewItem<TItemVert>(&P);
    bool Bottom = !Eq(ZS, 0);
    D->SetBottom(Bottom);
    D->Pos()->PosX()->SetPosRef(0, static_cast<Double>(XS), "");
    D->Pos()->PosY()->SetPosRef(0, static_cast<Double>(YS), "");
    // Reference 2 takes the distance from the far face: with DZ 19 and ZS=-19 it is 19 - 19 = 0.
    if (Bottom)
      D->Pos()->PosZ()->SetPosRef(2, static_cast<Double>(DZ - (-ZS)), "");
    else
      D->Pos()->PosZ()->SetPosRef(0, static_cast<Double>(-ZS), "");
    D->SetMirX(false);
    D->SetMirY(false);
    D->Diameter()->SetValue(static_cast<Double>(2 * R));
    const Extended Depth = std::fabs(ZE - ZS);
    D->Depth()->SetValue(static_cast<Double>(Depth));
    // A depth equal to the thickness, within Eps, makes a through drilling, which gets the second
    // tool type and cycle.
    const bool Through = Eq(Depth, std::fabs(DZ));
    D->SetThrough(Through);
    D->Tooltype()->SetValue(Through ? FSettings.VertType2 : FSettings.VertType1);
    D->Cycle()->SetValue(Through ? FSettings.Cycle2 : FSettings.Cycle1);
    D->Feed()->SetValue(100);
    // A through drilling goes where the other drillings are.
    if (Through && Bottom && FTopCount > 0)
      Bottom = false;
    else if (Through && !Bottom && FBottomCount > 0)
      Bottom = true;
    D->SetBottom(Bottom);
    // Counted by the final face. After one drilling from the top, a through drilling that starts
    // at the bottom counts as top, so EndPanel does not see it as one underneath.
    ++(Bottom ? FBottomCount : FTopCount);
    P.AddElement(std::move(D));
    return;
  }
  if (!SameZ) return;
  auto OnY = [&](Extended Y) { return Eq(Y, 0) || Eq(std::fabs(Y), DY); };
  auto OnX = [&](Extended X) { return Eq(X, 0) || Eq(std::fabs(X), DX); };
  bool AlongY = false;
  if (SameX && (OnY(YS) || OnY(YE))) {
    // As with the vertical ones, the end on the edge becomes the start.
    if (!OnY(YS)) std::swap(YS, YE);
    AlongY = true;
  } else if (SameY && (OnX(XS) || OnX(XE))) {
    if (!OnX(XS)) std::swap(XS, XE);
  } else {
    return;
  }
  auto D = NewItem<TItemHori>(&P);
  Integer Side;
  Extended Depth;
  if (AlongY) {
    // Sides 4 and 2 are the edges at Y 0 and at DY, sides 1 and 3 those at X 0 and at DX. With DX
    // 600, XS=600 and XE=570 give side 3 and depth 30.
    Side = Eq(YS, 0) ? 4 : 2;
    Depth = std::fabs(YE - YS);
  } else {
    Side = Eq(XS, 0) ? 1 : 3;
    Depth = std::fabs(XE - XS);
  }
  D->SetSide(Side);
  // On the far edges the position is stored as the distance from that edge, so the example of side
  // 3 gets 600 - 600 = 0.
  if (Side == 3)
    D->Pos()->PosX()->SetPosRef(2, static_cast<Double>(DX - XS), "");
  else
    D->Pos()->PosX()->SetPosRef(0, static_cast<Double>(XS), "");
  if (Side == 2)
    D->Pos()->PosY()->SetPosRef(2, static_cast<Double>(DY - YS), "");
  else
    D->Pos()->PosY()->SetPosRef(0, static_cast<Double>(YS), "");
  D->Pos()->PosZ()->SetPosRef(0, static_cast<Double>(-ZS), "");
  D->SetMirX(false);
  D->SetMirY(false);
  D->Diameter()->SetValue(static_cast<Double>(2 * R));
  D->Depth()->SetValue(static_cast<Double>(Depth));
  D->Feed()->SetValue(100);
  D->Cycle()->SetValue(FSettings.Cycle1);
  D->SetThrough(false);
  D->Tooltype()->SetValue(FSettings.HoriType);
  P.AddElement(std::move(D));
}

// Lines with the same number build up one contour, which the first of them creates. The side must
// be set before the elements, because each element copies the contour's side when it is read.
void TWdxReader::ContourLine(const std::string& Line) {
  TItemPlatte& P = *FPending;
  // "C", the number, then V, PV, K<n> or P<n>, blanks allowed between.
  const std::size_t Eq = Line.find('=');
  const std::string Key = UpperCase(Line.substr(0, Eq));
  std::size_t i = 1;
  auto SkipBlanks = [&] {
    while (i < Key.size() && Key[i] == ' ') ++i;
  };
  SkipBlanks();
  const std::size_t d0 = i;
  while (i < Key.size() && std::isdigit(static_cast<unsigned char>(Key[i]))) ++i;
  const Integer N = StrToIntDef(Key.substr(d0, i - d0), 0);
  SkipBlanks();
  // "PV" is tested first because it also begins with "P". Of "K12" only the letter is kept, so
  // elements are added in the order of the file.
  const std::string Kind = Key.substr(i, 2) == "PV" ? "PV" : Key.substr(i, 1);
  const std::string V = ValueOf(Line);

  TItemKontur* K = P.FindKontur<TItemKontur>(N);
  if (!K) {
    auto New = NewItem<TItemKontur>(&P);
    New->SetNr(N);
    New->SetFloating(1);
    New->ZOverride()->SetValue(1);
    New->Tooltype()->SetValue(FSettings.MillType);
    New->Diameter()->SetValue(static_cast<Double>(FSettings.MillDiameter));
    // The pointer is taken before the move, since New is empty afterwards and the panel owns the
    // contour.
    K = New.get();
    P.AddElement(std::move(New));
  }
  if (Kind == "V") {
    const Integer Side = WdxDirection(V);
    // A side of no axis would be stored as 255, which no face has.
    if (Side == 255)
      throw EWdxError("WDX file \"" + NameAsText(FFileName) + "\", line " + IntToStr(FLineNo) +
                      ": the contour side names no axis");
    K->SetSide(Side);
  } else if (Kind == "PV") {
    const Integer D = WdxDirection(V);
    K->Korrekt()->SetValue(D == 1 ? 1 : D == 3 ? 2 : 0);
  } else if (Kind == "K" || Kind == "P") {
    const Integer Side = K->Side();
    const Extended DZ = P.DZ();
    const std::string Word = UpperCase(V.substr(0, V.find(' ')));
    // On side 5 the depth is stored from the far face: with DZ 19, a Z of 19 becomes 0 with
    // reference 2.
    auto SetZ = [&](TPosRef* Pos, Extended Z) {
      if (Side == 5)
        Pos->SetPosRef(2, static_cast<Double>(DZ - Z), "");
      else
        Pos->SetPosRef(0, static_cast<Double>(Z), "");
    };
    auto SetPoint = [&](TPointRef* Pt, Extended X, Extended Y, Extended Z) {
      Pt->PosX()->SetPosRef(0, static_cast<Double>(X), "");
      Pt->PosY()->SetPosRef(0, static_cast<Double>(Y), "");
      SetZ(Pt->PosZ(), Z);
    };
    const Extended XS = WdxNumber(V, "XS="), YS = WdxNumber(V, "YS="), ZS = WdxNumber(V, "ZS=");
    const Extended XE = WdxNumber(V, "XE="), YE = WdxNumber(V, "YE="), ZE = WdxNumber(V, "ZE=");
    if (Word == "L") {
      auto L = NewItem<TItemLine>(K);
      L->SetSide(Side);
      SetPoint(L->GetPStart(), XS, YS, -ZS);
      SetPoint(L->GetPEnd(), XE, YE, -ZE);
      L->Feed()->SetValue(100);
      if (Kind == "K")
        K->AddElement(std::move(L));
      else
        K->AddProfil(std::move(L));
    } else if (Word == "A") {
      auto A = NewItem<TItemArc>(K);
      A->SetSide(Side);
      A->Feed()->SetValue(100);
      const Extended R = WdxNumber(V, "R=");
      const Extended XM = WdxNumber(V, "XM="), YM = WdxNumber(V, "YM="), ZM = WdxNumber(V, "ZM=");
      const TVektor M = Vektor(XM, YM, -ZM);
      auto Deg = [](Extended DX, Extended DY) { return std::atan2(DY, DX) * 180 / Pi; };
      // The version decides how an arc is given: 1.00 by centre, radius and two angles, 1.01 by
      // centre, end points and a radius whose sign sets the last argument, 1.02 by three points.
      // In 1.01 a start 30 above the centre in Y gives the angle 90.
      if (FVersion == "1.00") {
        Extended AS = WdxNumber(V, "AS="), AE = WdxNumber(V, "AE=");
        if (Side == 5) std::swap(AS, AE);
        A->SetData2(M, R, AS, AE, true);
      } else if (FVersion == "1.01") {
        A->SetData2(M, std::fabs(R), Deg(XS - XM, YS - YM), Deg(XE - XM, YE - YM), R < 0);
      } else if (FVersion == "1.02") {
        A->SetData3(Vektor(XS, YS, -ZS),
                    Vektor(WdxNumber(V, "XB="), WdxNumber(V, "YB="), -WdxNumber(V, "ZB=")),
                    Vektor(XE, YE, -ZE));
      }
      // Depths on the bottom face count from the far side.
      if (Side == 5) {
        // 2 minus the type swaps the references 0 and 2 and leaves 1 as it is.
        for (TPointRef* Pt : {A->GetPStart(), A->GetPEnd()})
          if (Pt) Pt->PosZ()->ChangeRefType(2 - Pt->PosZ()->RefType(), 0, DZ);
      }
      // Only line items can be profiles.
      if (Kind == "K") K->AddElement(std::move(A));
    }
  }
}

// Does nothing without a pending panel, so Read may call it at every section and at the end.
void TWdxReader::EndPanel() {
  if (!FPending) return;
  // Drillings only underneath: the panel is turned so that they face up.
  if (FBottomCount > 0 && FTopCount == 0) {
    FPending->TurnAround(1);
    FPending->TurnAround(1);
  }
  std::string Nr = IntToStr(FPending->Nr);
  // Pads the number to three places, so 7 becomes "  7"; longer numbers stay whole.
  if (Nr.size() < 3) Nr.insert(0, 3 - Nr.size(), ' ');
  TWdxPanel Entry;
  Entry.Line = Nr + " " + FPending->Typ + " " + FPending->Name;
  // The list line is built before this move, which leaves FPending empty for the next section.
  Entry.Panel = std::move(FPending);
  FPanels.push_back(std::move(Entry));
}

// ---------------------------------------------------------------------------
// TWDXImport

TWDXImport::TWDXImport() : FRealWorld(std::make_unique<TRealWorld>(false, true)) {}

// Defined here because the header only declares TRealWorld, and unique_ptr needs the full type to
// delete it.
TWDXImport::~TWDXImport() = default;

std::unique_ptr<TPersistent> TWDXImport::Import(std::string& FileName) {
  TWdxSettings Settings;
  Settings.Load();
  // Creating and showing panels overwrite the program-wide panel values.
  const TPanelRec SavedPanel = PanelRec;
  const Boolean SavedAllFaces = AllFacesView;
  AllFacesView = true;
  // FShown points into the reader's panels without owning them, so it is cleared before the reader
  // goes.
  FShown = nullptr;
  FDispSize.clear();
  FReader.reset();
  std::unique_ptr<TPersistent> Result;
  BeginWait();
  try {
    FileName = ReplaceFileExt(FileName, ".WDX");
    auto Reader = std::make_unique<TWdxReader>(Settings);
    Reader->Read(FileName);
    // Kept only after a complete read; when Read raises, Reader() stays null.
    FReader = std::move(Reader);
    auto& Panels = FReader->Panels();
    // Read raises when there are no panels, so the first one exists here.
    ShowPanel(Panels[0].Panel.get());
    const Integer Pick = Picker ? Picker(*this, Panels) : 0;
    // Any index outside the list counts as cancelled and leaves the result empty.
    if (Pick >= 0 && Pick < static_cast<Integer>(Panels.size())) Result = std::move(Panels[Pick].Panel);
    // The panels still in the list are destroyed next, and the picked one now belongs to the
    // caller, so the preview must let go first. The header values stay readable through Reader().
    FShown = nullptr;
    FReader->Panels().clear();
  } catch (...) {
    FShown = nullptr;
    EndWait();
    PanelRec = SavedPanel;
    AllFacesView = SavedAllFaces;
    throw;
  }
  EndWait();
  PanelRec = SavedPanel;
  AllFacesView = SavedAllFaces;
  return Result;
}

void TWDXImport::ShowPanel(TItemPlatte* P) {
  if (!P) return;
  FShown = P;
  TFRect R{Vektor(0, 0, 0), Vektor(P->DX(), P->DY(), P->DZ())};
  // A scaling of 0 or less counts as 100. At 200 the factor is 0.5, which halves the limits of the
  // view.
  const Integer Scaling = SystemRec.Scaling > 0 ? SystemRec.Scaling : 100;
  ScaleFRect(R, 100.0L / Scaling);
  FRealWorld->SetWorldLimits(R);
  if (P->Panel()) P->Panel()->Notify();
  FDispSize = FormatFloat("###0.0", P->DX()) + " x " + FormatFloat("###0.0", P->DY()) + " x " +
              FormatFloat("#0.0", P->DZ());
}

void TWDXImport::Paint(TCanvas& Canvas, Integer Width, Integer Height) {
  // Canvas lives only for this paint event; choosing the next panel
  // recomputes the view and must not reach it afterwards.
  struct TCanvasScope {
    TRealWorld& World;
    // As a destructor this also runs when Draw raises.
    ~TCanvasScope() { World.SetCanvas(nullptr); }
  } Scope{*FRealWorld};
  FRealWorld->SetCanvas(&Canvas);
  FRealWorld->SetScreenSize(Width, Height);
  if (FShown) FShown->Draw(TDrawTarget(*FRealWorld));
}

}  // namespace kl
