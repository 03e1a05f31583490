/*
 * Keeps the consoles of two machine tables, finds a place for them from the documents in the
 * list's rows, and draws them. When the loaded positioner configuration reports the new optimizer,
 * the positioner supplies the table data, calculates the placement and is what gets drawn.
 * Otherwise the records in FConsoles, filled from the ini file, are placed by SimplePlacement.
 * LoadConfiguration has to run before PlaceConsoles, and drawing then shows the result. In the
 * simple way, positions travel as text from DocumentPositions to AssignPositions, which writes
 * them into the records.
 */
#include "joblist/DConsoleModule.h"

#include <algorithm>

#include "document/KelmDocs.h"
#include "geometry/DxfDatei.h"
#include "geometry/Global.h"
#include "geometry/GlobUtil.h"
#include "geometry/KL_Modules.h"
#include "geometry/Konturen.h"
#include "items/Typeitem.h"
#include "items/UConsoleCups.h"
#include "machine/Cfgtypes.h"
#include "machine/Maschine.h"
#include "platform/IniFiles.h"
#include "platform/Paths.h"
#include "platform/StringList.h"
#include "platform/SysUtils.h"

namespace kl {

namespace {

// X extent of an outline; 0..0 when it is empty.
void OutlineExtentX(TKontur& K, Extended& MinX, Extended& MaxX) {
  K.GetMinMax();
  MinX = K.Min().x;
  MaxX = K.Max().x;
}

// Owns the shared instance; null before CreateConsoleModule and again after FreeConsoleModule, so
// ConsoleModule() can return null.
std::unique_ptr<TConsoleModule> GModule;

}  // namespace

// ============================================================ TConsoleRec

TConsoleRec::TConsoleRec() : FOutline(std::make_unique<TKontur>()) {}

TConsoleRec::~TConsoleRec() = default;

// Refills the record's existing outline object instead of replacing it, so pointers from
// GetConsoleOutline stay valid. Null leaves the outline empty. K must not be the record's own
// outline, which is cleared before K is read.
void TConsoleRec::SetOutline(const TKontur* K) {
  FOutline->Clear();
  if (K) FOutline->Assign(K);
}

// ============================================================ TConsoleModule

TConsoleModule::TConsoleModule() { DataModuleCreate(); }

TConsoleModule::~TConsoleModule() { DataModuleDestroy(); }

// Does nothing when a positioner already exists, so a repeated call keeps its loaded
// configuration.
void TConsoleModule::DataModuleCreate() {
  if (!FPositioner) FPositioner = std::make_unique<TConsolePositioner>();
}

void TConsoleModule::DataModuleDestroy() {
  FPositioner.reset();
  FConsoles[0].clear();
  FConsoles[1].clear();
  FDocumentList = nullptr;
}

// Tables are numbered from 1 while the arrays start at 0; this check guards the Table - 1
// subscripts.
void TConsoleModule::CheckTable(Integer Table) {
  if (Table < 1 || Table > 2) throw ERangeError("index out of range");
}

std::vector<std::unique_ptr<TConsoleRec>>& TConsoleModule::TableConsoles(Integer Table) {
  CheckTable(Table);
  return FConsoles[Table - 1];
}

// Unlike the accessors that use CheckTable, an unknown table counts as having no consoles and
// raises nothing.
Integer TConsoleModule::GetConsoleCount(Integer Table) const {
  if (Table < 1 || Table > 2) return 0;
  return static_cast<Integer>(FConsoles[Table - 1].size());
}

Integer TConsoleModule::GetTotalConsoleCount() const {
  return GetConsoleCount(1) + GetConsoleCount(2);
}

// Index is 1-based and may run on into the other table. With 3 consoles on table 1 and 2 on table
// 2, GetConsole(1, 4) gives J = 1 and returns table 2's second console, GetConsole(1, 5) its
// first, and index 6 raises. The module keeps ownership of the record.
TConsoleRec* TConsoleModule::GetConsole(Integer Table, Integer Index) const {
  CheckTable(Table);
  const Integer Own = GetConsoleCount(Table);
  if (Index >= 1 && Index <= Own) return FConsoles[Table - 1][Index - 1].get();
  // Beyond the table: the other table, from its last console backwards.
  const Integer Other = 3 - Table;
  const Integer N = GetConsoleCount(Other);
  const Integer J = Index - Own;  // 1 = the other table's last
  if (J >= 1 && J <= N) return FConsoles[Other - 1][N - J].get();
  throw ERangeError("index out of range");
}

TKontur* TConsoleModule::GetConsoleOutline(Integer Table, Integer Index) const {
  return &GetConsole(Table, Index)->Outline();
}

// Existing records keep their data; surplus ones are destroyed from the end, which invalidates
// pointers to them. A negative N empties the table.
void TConsoleModule::SetConsoleCount(Integer Table, Integer N) {
  auto& List = TableConsoles(Table);
  if (N < 0) N = 0;
  // Resizing is used only to shrink: growing this way would append null pointers, which the loops
  // over the consoles dereference.
  if (static_cast<Integer>(List.size()) > N) List.resize(N);
  while (static_cast<Integer>(List.size()) < N) {
    auto C = std::make_unique<TConsoleRec>();
    C->Table = Table;
    List.push_back(std::move(C));
  }
}

bool TConsoleModule::HasPositionerConfig() const {
  return FPositioner && FPositioner->GetNewOptimizer();
}

// The positioner's configuration wins when it is active and knows this table; otherwise the value
// stored in FTables counts. The two edge getters choose in the same way.
TVektor TConsoleModule::GetTableRefPos(Integer Table) const {
  CheckTable(Table);
  if (HasPositionerConfig() && Table <= FPositioner->Config().TableCount())
    return FPositioner->Config().GetTable(Table).RefPoint;
  return FTables[Table - 1].RefPos;
}

Integer TConsoleModule::GetTableEdgeX(Integer Table) const {
  CheckTable(Table);
  if (HasPositionerConfig() && Table <= FPositioner->Config().TableCount())
    return FPositioner->Config().GetTable(Table).EdgeX;
  return FTables[Table - 1].EdgeX;
}

Integer TConsoleModule::GetTableEdgeY(Integer Table) const {
  CheckTable(Table);
  if (HasPositionerConfig() && Table <= FPositioner->Config().TableCount())
    return FPositioner->Config().GetTable(Table).EdgeY;
  return FTables[Table - 1].EdgeY;
}

// Writes the stored value only. While the positioner's configuration covers this table,
// GetTableRefPos goes on returning the configured point; the edge setters behave alike.
void TConsoleModule::SetTableRefPos(Integer Table, const TVektor& V) {
  CheckTable(Table);
  FTables[Table - 1].RefPos = V;
}

void TConsoleModule::SetTableEdgeX(Integer Table, Integer V) {
  CheckTable(Table);
  FTables[Table - 1].EdgeX = V;
}

void TConsoleModule::SetTableEdgeY(Integer Table, Integer V) {
  CheckTable(Table);
  FTables[Table - 1].EdgeY = V;
}

std::string TConsoleModule::ConfigurationFileName() {
  return MakeAbsolutePath(TraversenName, ConfDir);
}

// The configuration must be loaded before HasPositionerConfig is asked, as the answer decides
// whether the same file is also read as simple console definitions.
void TConsoleModule::LoadConfiguration() {
  FPositioner->LoadConfig(ConfigurationFileName());
  FStaticCups = FPositioner->GetStaticCups();
  if (!HasPositionerConfig()) ReadConsoleDefinitions();
}

// Old outlines go first, so without a machine definition the records remain but have nothing to
// draw. An exception for a bad table leaves the previous FConfigIni in place, though an earlier
// table may already have been updated.
void TConsoleModule::ReadConsoleDefinitions() {
  for (Integer T = 1; T <= 2; ++T)
    for (auto& C : FConsoles[T - 1]) C->Outline().Clear();
  TMachine* M = CurrentMachine();
  TMaschDef* Def = M ? M->Definition() : nullptr;
  if (!Def) return;
  const std::string FileName = ConfigurationFileName();
  auto Ini = std::make_unique<TMemIniFile>(FileName);
  for (Integer T = 1; T <= 2; ++T) {
    const std::string S = "Table" + IntToStr(T);
    Integer E = Ini->ReadInteger(S, "RefEdge", 0);
    // A missing or zero RefEdge means edge 1.
    if (E == 0) E = 1;
    if (E < 1 || E > Def->EdgeCount())
      throw Exception(NameAsText(FileName) + ": [" + S + "] RefEdge " + IntToStr(E) +
                      " names no edge of the machine");
    const TEdgeRec Edge = Def->GetEdge(E);
    FTables[T - 1].RefPos = Edge.Pos;
    FTables[T - 1].EdgeX = Edge.EdgeX;
    FTables[T - 1].EdgeY = Edge.EdgeY;
    const TVektor R = GetTableRefPos(T);
    // On a table with EdgeX 2, DefPosX counts towards smaller x. With a reference x of 3000 and
    // DefPosX 500 the console stands at 2500, otherwise at 3500.
    const Extended F = GetTableEdgeX(T) == 2 ? -1 : 1;
    const Integer Count = Ini->ReadInteger(S, "Count", 0);
    if (Count < 0 || Count > MaxConsoles)
      throw Exception(NameAsText(FileName) + ": [" + S + "] Count " + IntToStr(Count) +
                      " is out of range");
    SetConsoleCount(T, Count);
    for (Integer I = 1; I <= Count; ++I) {
      const std::string C = Ini->ReadString(S, IntToStr(I), "");
      // A console without a section name keeps its cleared outline and whatever position it had
      // before.
      if (C.empty()) continue;
      TConsoleRec& Rec = *FConsoles[T - 1][I - 1];
      const Integer Typ = Ini->ReadInteger(C, "Typ", 0);
      const Extended P = Ini->ReadFloat(C, "DefPosX", 0);
      const std::string Picture = Ini->ReadString("Edge" + IntToStr(E), "Typ" + IntToStr(Typ), "");
      std::unique_ptr<TKontur> K;
      if (!Picture.empty()) K = LoadImageKontur(*Ini, Picture);
      if (K) {
        // Only y and z are shifted here. The outline's x stays relative to the console, because
        // DrawConsoles adds X and AssignPositions adds the candidate position.
        K->MoveDelta(Vektor(0, R.y, R.z));
        Rec.SetOutline(K.get());
      } else {
        Rec.Outline().Clear();
      }
      Rec.Table = T;
      Rec.DefaultX = F * P + R.x;
      Rec.X = Rec.DefaultX;
    }
  }
  // Kept after loading because DocumentPositions reads its margins and thresholds from the
  // "Default" section.
  FConfigIni = std::move(Ini);
}

bool TConsoleModule::PlaceConsoles(TStringList* List) {
  FPositioner->Clear();
  if (!FDocumentList) return false;
  if (!HasPositionerConfig()) {
    SimplePlacement();
    return true;
  }
  const Integer Rows = FDocumentList->GetRowCount();
  for (Integer R = 1; R <= Rows; ++R)
    if (TKelmDoc* Doc = FDocumentList->GetRowDocument(R)) Doc->AddTraversen(FPositioner.get());
  // Stands in for the caller's list when none is given; a result of 0 from Calculate counts as
  // success.
  TStringList Scratch;
  return FPositioner->Calculate(true, List ? List : &Scratch) == 0;
}

// Positions stored with the document take precedence. Otherwise one goes at each margin and M are
// spread evenly between: with X0 = 0, L = 1000, both margins 100 and M = 1 the result is 100, 900
// and 500. The order doesn't matter, since AssignPositions sorts.
std::vector<std::string> TConsoleModule::DocumentPositions(TKelmDoc& Doc) const {
  std::vector<std::string> Result;
  const TStringList& Lines = Doc.TraversenPositionen();
  for (int I = 0; I < Lines.Count(); ++I) Result.push_back(Lines[I]);
  if (!Result.empty()) return Result;
  const Extended X0 = Doc.CalcOffset().x;
  const Extended L = Doc.ItemPlatte() ? Doc.ItemPlatte()->DX() : 0;
  Extended Left = 0, Right = 0;
  Integer M = 0;
  if (FConfigIni) {
    Left = FConfigIni->ReadFloat("Default", "Left", 0);
    Right = FConfigIni->ReadFloat("Default", "Right", 0);
    const Integer N = GetTotalConsoleCount();
    // Min3, Min4 and so on are the lengths from which a further console is used. With Min3 = 800,
    // Min4 = 1500 and L = 1000, M becomes 1. The first missing or too large value ends the search,
    // and the total console count caps it.
    for (Integer K = 3; K <= N; ++K) {
      const Extended V = FConfigIni->ReadFloat("Default", "Min" + IntToStr(K), 0);
      if (V == 0 || V > L) break;
      ++M;
    }
  }
  // AssignPositions parses these strings with the same invariant format, so both sides must agree
  // on the decimal separator.
  auto Fmt = [](Extended V) { return FormatFloat("00000.000", V, InvariantFormat()); };
  Result.push_back(Fmt(X0 + Left));
  Result.push_back(Fmt(X0 + L - Right));
  for (Integer J = 1; J <= M; ++J) Result.push_back(Fmt(X0 + Left + J * (L - Left - Right) / (M + 1)));
  return Result;
}

// Gives the sorted positions to consoles 1, 2, ... of the table, running on into the other table
// when its own are used up. Numbering restarts with each call, so a later call for the same table
// moves the same consoles again.
void TConsoleModule::AssignPositions(const std::vector<std::string>& Positions, Integer Table) {
  CheckTable(Table);
  // Sorted as numbers: as text "1000" would come before "200".
  std::vector<Extended> P;
  P.reserve(Positions.size());
  for (const std::string& S : Positions) P.push_back(StrToFloat(Trim(S), InvariantFormat()));
  std::stable_sort(P.begin(), P.end());
  const bool Backwards = GetTableEdgeX(Table) == 2;
  if (Backwards) std::reverse(P.begin(), P.end());
  const Integer Total = GetTotalConsoleCount();
  Integer K = 1;
  Extended C = 0, D = 0;
  for (Extended Pos : P) {
    // Further positions are dropped once every console is used; GetConsole would raise beyond the
    // total.
    if (K > Total) break;
    TConsoleRec* Cons = GetConsole(Table, K);
    Extended MinX = 0, MaxX = 0;
    OutlineExtentX(Cons->Outline(), MinX, MaxX);
    // C + D is the leading edge of the last placed console. With outlines from -50 to 50 and one
    // placed at 100, that edge is 150: position 180 would begin at 130 and is skipped, 200 begins
    // at 150 and fits. Backwards the comparison is mirrored. A skipped position uses up no
    // console, as K stays.
    const bool Fits = K == 1 || (Backwards ? C + D >= Pos + MaxX : C + D <= Pos + MinX);
    if (!Fits) continue;
    Cons->X = Pos;
    Cons->Table = Table;
    C = Pos;
    D = Backwards ? MinX : MaxX;
    ++K;
  }
}

// Every record first returns to its default position and own table, since an earlier run may have
// lent it to the other one. Consoles that receive no position stay there.
void TConsoleModule::SimplePlacement() {
  for (Integer T = 1; T <= 2; ++T)
    for (auto& C : FConsoles[T - 1]) {
      C->X = C->DefaultX;
      C->Table = T;
    }
  const Integer Rows = FDocumentList->GetRowCount();
  // A row without a stop yields 0, which matches neither table, so the per-row and per-table modes
  // pass over it.
  auto TableOf = [this](Integer Row) {
    TAnschlag* Stop = FDocumentList->GetRowStop(Row);
    return Stop ? Stop->Edge.Group : 0;
  };
  switch (FPlacementMode) {
    case pmPerRow:
      for (Integer T = 1; T <= 2; ++T)
        for (Integer R = 1; R <= Rows; ++R)
          if (TKelmDoc* Doc = FDocumentList->GetRowDocument(R); Doc && TableOf(R) == T)
            AssignPositions(DocumentPositions(*Doc), T);
      break;
    case pmPerTable:
      for (Integer T = 1; T <= 2; ++T) {
        // Collecting all rows before assigning lets the sorting and the overlap test work across
        // documents.
        std::vector<std::string> All;
        for (Integer R = 1; R <= Rows; ++R)
          if (TKelmDoc* Doc = FDocumentList->GetRowDocument(R); Doc && TableOf(R) == T) {
            auto P = DocumentPositions(*Doc);
            All.insert(All.end(), P.begin(), P.end());
          }
        AssignPositions(All, T);
      }
      break;
    case pmAllTables: {
      std::vector<std::string> All;
      for (Integer R = 1; R <= Rows; ++R)
        if (TKelmDoc* Doc = FDocumentList->GetRowDocument(R)) {
          auto P = DocumentPositions(*Doc);
          All.insert(All.end(), P.begin(), P.end());
        }
      // One call is enough for both tables, because GetConsole continues with table 2 from its
      // last console backwards.
      AssignPositions(All, 1);
      break;
    }
    default:
      break;
  }
}

void TConsoleModule::DrawConsoles(TRealWorld& View, bool /*WithLabels*/) {
  if (HasPositionerConfig()) {
    TConsoleConfig& Cfg = FPositioner->Config();
    for (Integer I = 0; I < Cfg.Count(); ++I) {
      TConsole* C = Cfg.GetConsole(I);
      if (C->Kontur()) {
        TKontur K;
        // The outline is copied because MoveDelta and the pen style change it in place; moving the
        // original would shift it further at each drawing.
        K.Assign(C->Kontur());
        K.MoveDelta(Vektor(C->Position, 0, 0));
        // Consoles more than one unit outside their limits are drawn dashed: with MinLimit 0, a
        // position of -1 is still solid and -1.5 is dashed.
        if (C->Position < C->MinLimit - 1 || C->Position > C->MaxLimit + 1)
          for (TElement* E = K.Head(); E; E = E->Next()) E->PenStyle = psDash;
        K.Draw(View);
      }
      for (Integer J = 0; J < C->CupCount(); ++J) {
        TCup* Cup = C->GetCup(J);
        if (!Cup->Kontur()) continue;
        TKontur K;
        K.Assign(Cup->Kontur());
        // A cup takes its x from the console that carries it and only its y from its own position.
        K.MoveDelta(Vektor(C->Position, Cup->Position, 0));
        K.Draw(View);
      }
    }
    return;
  }
  for (Integer T = 1; T <= 2; ++T)
    for (auto& C : FConsoles[T - 1]) {
      if (C->Outline().Size() == 0) continue;
      TKontur K;
      K.Assign(&C->Outline());
      K.MoveDelta(Vektor(C->X, 0, 0));
      K.Draw(View);
    }
}

// ============================================================ the module

TConsoleModule* ConsoleModule() { return GModule.get(); }

// A second call keeps the existing module and its data.
void CreateConsoleModule() {
  if (!GModule) GModule = std::make_unique<TConsoleModule>();
}

void FreeConsoleModule() { GModule.reset(); }

}  // namespace kl
