// Console and cup placement: the clamping configuration of a machine table
// (tables, consoles sliding along X, suction cups sliding along Y on them),
// read from the console configuration file, the cup demands of the panels
// on the table, and the solver that gives every console and cup a position
// so that a cup sits under each demand.
//
// Positions are table coordinates relative to the reference edge of table 1:
// X along the table (console positions), Y along a console (cup positions).
// Main thread only.
#pragma once
#include <memory>
#include <string>
#include <vector>
#include "geometry/Geobase.h"
#include "platform/Types.h"

namespace kl {

class TKontur;
class TMaschDef;
class TStringList;
class TConsole;
class TConsoleConfig;
class TCup;
class TCupPosList;

// --- comparisons with a tolerance ---
// Eps > |X|.
bool IsBelowEps(Extended Eps, Extended X);
// |B - A| < Eps.
bool EqualEps(Extended Eps, Extended A, Extended B);
// 0 when |D| < Eps, else the sign of D.
Integer CompareEps(Extended Eps, Extended D);

// The footprint of a cup around its centre; MinusX and MinusY are positive
// distances towards -X and -Y.
class TCupDef {
public:
  TCupDef() = default;
  // PlusX and MinusX half of SizeX, PlusY and MinusY half of SizeY.
  static std::unique_ptr<TCupDef> CreateSize(Extended SizeX, Extended SizeY);

  Extended PlusX = 0;
  Extended PlusY = 0;
  Extended MinusX = 0;
  Extended MinusY = 0;
};

// Where the coordinate origin of a panel lies on the table.
class TTableEdge {
public:
  bool MirrorY = false;
  bool MirrorX = false;
  Extended OriginX = 0;
  Extended OriginY = 0;

  // The panel point (X, Y) in table coordinates (Z 0).
  TVektor PanelToTable(Extended X, Extended Y) const;
};

// A panel lying on the table, measured from a table edge.
class TWorkPanel {
public:
  Extended DX = 0;
  Extended DY = 0;
  TTableEdge* TableEdge = nullptr;  // not owned
  Integer Number = 0;
  Extended OriginX = 0;
  Extended OriginY = 0;

  // The table points of the corners (OriginX, OriginY) and
  // (OriginX + DX, OriginY + DY); without a table edge the panel points.
  void GetCorners(TVektor& C1, TVektor& C2) const;
  // Component-wise minimum and maximum of the corners.
  TVektor GetMinCorner() const;
  TVektor GetMaxCorner() const;
};

// One cup demand: a cup wanted at a table position under a panel.
class TCupPosObj {
public:
  // EAssertionFailed without a panel. X and Y are the panel's minimum
  // corner plus the offsets; the state follows the panel's range.
  TCupPosObj(TWorkPanel* WorkPanel, Integer Number, Extended OffsetX, Extended OffsetY,
             TCupDef* CupDef);
  // Detaches the demand from its console and cup.
  ~TCupPosObj();
  TCupPosObj(const TCupPosObj&) = delete;
  TCupPosObj& operator=(const TCupPosObj&) = delete;

  TConsole* Console() const { return FConsole; }
  TCup* Cup() const { return FCup; }
  TCupDef* CupDef() const { return FCupDef; }
  Integer Number() const { return FNumber; }
  TWorkPanel* WorkPanel() const { return FWorkPanel; }
  Extended X = 0;
  Extended Y = 0;
  // 2 when the position lies within the panel's range, else 1.
  Byte State = 1;
  // Allowed deviation of the console from X.
  Extended PrecisionX = 0;

  // Moves the demand from the old console's (cup's) list to the new one's.
  void SetConsole(TConsole* Console);
  void SetCup(TCup* Cup);
  // The panel's number, -1 without panel.
  Integer GetPanelId() const;

  bool IsInRangeX() const;
  bool IsInRangeY() const;
  bool IsInRange() const;
  void UpdateState();
  Extended GetUpperX() const;
  Extended GetLowerX() const;
  Extended GetUpperY() const;
  Extended GetLowerY() const;

private:
  TConsole* FConsole = nullptr;
  TCup* FCup = nullptr;
  TCupDef* FCupDef = nullptr;  // not owned
  Integer FNumber = 0;
  TWorkPanel* FWorkPanel = nullptr;  // not owned
};

// The owning list of all demands.
class TCupPosList {
public:
  TCupPosList() = default;
  ~TCupPosList();
  TCupPosList(const TCupPosList&) = delete;
  TCupPosList& operator=(const TCupPosList&) = delete;

  // A demand with the same panel number and number is replaced: the new one
  // takes over its console and cup. The list takes ownership.
  void Add(std::unique_ptr<TCupPosObj> Obj);
  void Clear();
  Integer GetCount() const { return static_cast<Integer>(FItems.size()); }
  // ERangeError outside 0 .. count - 1.
  TCupPosObj* GetItem(Integer Index) const;
  // -1 when none.
  Integer IndexOf(Integer PanelNumber, Integer Number) const;
  // Frees the demand at Index.
  void Delete(Integer Index);
  // By X, then Y (0.001 tolerance); descending when asked.
  void Sort(bool Descending);

private:
  std::vector<std::unique_ptr<TCupPosObj>> FItems;
};

// A suction cup on a console; Position is its Y.
class TCup {
public:
  TCup(TConsole* Console, Extended DefPos);
  ~TCup();
  TCup(const TCup&) = delete;
  TCup& operator=(const TCup&) = delete;

  TConsole* Console() const { return FConsole; }
  TKontur* Kontur() const { return FKontur.get(); }
  Extended Position = 0;
  Extended MaxLimit = 0;
  Extended MinLimit = 0;
  Extended DefPos = 0;
  Byte State = 0;

  // -1 without console.
  Integer GetIndex() const;
  // The console's position; EAssertionFailed without console.
  Extended GetConsolePos() const;
  TCupPosObj* GetCupPos(Integer Index) const;
  Integer GetCupPosCount() const { return static_cast<Integer>(FCupPosList.size()); }
  void AddCupPos(TCupPosObj* Obj);
  void RemoveCupPos(TCupPosObj* Obj);
  void ResetPosition() { Position = DefPos; }
  // Replaces (and frees) the outline.
  void SetKontur(std::unique_ptr<TKontur> K);
  Extended GetMinPos() const;
  Extended GetMaxPos() const;
  Extended GetLowerLimit() const;
  Extended GetUpperLimit() const;
  Byte GetState() const;

private:
  friend class TConsole;
  TConsole* FConsole = nullptr;
  std::unique_ptr<TKontur> FKontur;
  std::vector<TCupPosObj*> FCupPosList;  // not owned
};

// A console of the table with its cups, kept in order of position.
class TConsole {
public:
  // CupCount cups; cup i (from 0) at MaxCupPos - MinCupDist x
  // (CupCount - 1 - i).
  TConsole(TConsoleConfig* Config, Integer CupCount, Double MinCupPos, Double MaxCupPos,
           Double MinCupDist);
  ~TConsole();
  TConsole(const TConsole&) = delete;
  TConsole& operator=(const TConsole&) = delete;

  TConsoleConfig* Config() const { return FConfig; }
  TKontur* Kontur() const { return FKontur.get(); }
  Double MaxCupPos = 0;
  Double MinCupDist = 0;
  Double MinCupPos = 0;
  Extended Position = 0;
  Extended RangeMax = 0;
  Extended RangeMin = 0;
  Byte State = 0;
  Double MinX = 0;
  Double MaxX = 0;
  Double MinLimit = 0;
  Double MaxLimit = 0;
  Double DefPosX = 0;
  Integer TableNr = 1;

  Integer CupCount() const { return static_cast<Integer>(FCups.size()); }
  // ERangeError outside 0 .. CupCount - 1.
  TCup* GetCup(Integer Index) const;
  // Index in the configuration, -1 without.
  Integer GetIndex() const;
  TCupPosObj* GetCupPosObj(Integer Index) const;
  Integer GetCupPosCount() const { return static_cast<Integer>(FCupPosList.size()); }
  void AddCupPos(TCupPosObj* Obj);
  void RemoveCupPos(TCupPosObj* Obj);
  void SetKontur(std::unique_ptr<TKontur> K);
  // Position := X limited to [MinLimit, MaxLimit].
  void SetPosition(Extended X);

  Extended GetMinPos() const;
  Extended GetMaxPos() const;
  Extended GetLowerLimit() const;
  Extended GetUpperLimit() const;
  Extended GetEffLowerLimit() const;
  Extended GetEffUpperLimit() const;
  Extended GetDemandLowerLimit() const;
  Extended GetDemandUpperLimit() const;
  Extended GetWantedPosition() const;
  Byte GetState() const;

  void ClearCupStates();
  void ResetCups(Integer Mode);
  void SetOrphanPositions();
  void SortCups();
  void SortCupPos(bool Descending);

private:
  friend class TConsoleConfig;
  TConsoleConfig* FConfig = nullptr;
  std::unique_ptr<TKontur> FKontur;
  std::vector<std::unique_ptr<TCup>> FCups;
  std::vector<TCupPosObj*> FCupPosList;  // not owned
};

// One table of the machine.
struct TConsoleTable {
  Extended MaxConsolePos = 100000;
  Extended MinConsoleDist = 0;
  Extended MinConsolePos = -100000;
  TVektor RefPoint;
  Integer EdgeX = 0;
  Integer EdgeY = 0;
};

// The clamping configuration: the consoles of every table, in order of
// position.
class TConsoleConfig {
public:
  TConsoleConfig();
  ~TConsoleConfig();
  TConsoleConfig(const TConsoleConfig&) = delete;
  TConsoleConfig& operator=(const TConsoleConfig&) = delete;

  TCupDef* CupDef() const { return FCupDef.get(); }
  bool StaticCups = false;
  bool NewOptimizer = false;
  std::vector<Extended> Defaults;
  std::vector<TConsoleTable> Tables;
  Integer TableCount() const { return FTableCount; }
  TVektor RefPoint;
  TCupDef* PanelMargins() const { return FPanelMargins.get(); }
  Extended Precision = 0;

  Integer Count() const { return static_cast<Integer>(FConsoles.size()); }
  // ERangeError outside 0 .. Count - 1.
  TConsole* GetConsole(Integer Index) const;
  TCup* GetCup(Integer ConsoleIndex, Integer CupIndex) const;
  Integer GetCupCount(Integer ConsoleIndex) const;
  // A copy of the record of the 1-based table number; ERangeError outside
  // 1 .. TableCount.
  TConsoleTable GetTable(Integer Number) const;
  // ERangeError outside the list.
  Extended GetDefault(Integer Index) const;
  void SetTableCount(Integer N);
  // Index of the console, -1 when it is not here.
  Integer IndexOf(const TConsole* Console) const;
  // Appends the console (the configuration owns it).
  void Add(std::unique_ptr<TConsole> Console);
  // Frees every console.
  void Clear();
  // Consoles by position, then each console's cups by position.
  void Sort();
  void ResetPositions(Integer ConsoleMode, Integer CupMode);
  void SetOrphanPositions();
  // "i.j=<console position> <cup position>" per cup, "*" for a cup that
  // holds a demand within its panel; only sorts when NoLines.
  // EAssertionFailed without a list.
  void GetCupPositions(bool NoLines, TStringList* List);
  // Reads the configuration file; the reference edges come from the current
  // machine's definition (none: every reference edge reads as 0).
  void LoadFromFile(const std::string& FileName);
  // The same with the given machine definition (may be none).
  void LoadFromFile(const std::string& FileName, const TMaschDef* Def);

private:
  std::unique_ptr<TCupDef> FCupDef;
  Integer FTableCount = 0;
  std::unique_ptr<TCupDef> FPanelMargins;
  std::vector<std::unique_ptr<TConsole>> FConsoles;
};

// The solver: assigns the demands to consoles and cups and places the rest.
class TConsolePositioner {
public:
  TConsolePositioner();
  virtual ~TConsolePositioner();
  TConsolePositioner(const TConsolePositioner&) = delete;
  TConsolePositioner& operator=(const TConsolePositioner&) = delete;

  TConsoleConfig& Config() const { return *FConfig; }
  TCupPosList& CupPosList() const { return *FCupPosList; }
  Integer TableEdgeCount() const { return static_cast<Integer>(FTableEdges.size()); }
  Integer WorkPanelCount() const { return static_cast<Integer>(FWorkPanels.size()); }

  // Frees all demands, then reads the configuration file (see
  // TConsoleConfig::LoadFromFile).
  void LoadConfig(const std::string& FileName);
  void LoadConfig(const std::string& FileName, const TMaschDef* Def);
  // Frees all demands, work panels and table edges.
  void Clear();
  // The positioner owns what is added; each returns the object added.
  TTableEdge* AddTableEdge(std::unique_ptr<TTableEdge> Edge);
  TWorkPanel* AddWorkPanel(std::unique_ptr<TWorkPanel> Panel);
  // EAssertionFailed without a demand.
  void AddCupPos(std::unique_ptr<TCupPosObj> Obj);
  // Demands for a panel without demands of its own.
  void AddDefaultCupPositions(TWorkPanel* Panel);
  TCupDef* GetCupDef() const { return FConfig->CupDef(); }
  // ERangeError outside the list.
  TWorkPanel* GetWorkPanel(Integer Index) const;
  TTableEdge* GetTableEdge(Integer Index) const;
  bool GetStaticCups() const { return FConfig->StaticCups; }
  bool GetNewOptimizer() const { return FConfig->NewOptimizer; }
  // 0 when every demand found a cup, else -1. The list gets the result
  // lines (when WithLines), or "<no solution>" when no placement exists.
  // Demands outside every table are dropped before solving; the others are
  // still placed and listed, but the answer is then -1.
  // EAssertionFailed without a list.
  Integer Calculate(bool WithLines, TStringList* List);

  // Pass 0, then pass 1 when pass 0 finds no placement; 0 or -1.
  virtual Integer Execute();

private:
  Integer Solve(Integer Pass);
  // Drops the demands outside every table; true when one was dropped.
  bool DropUnreachableCupPos();
  void ResetAllConsoles();
  bool FindConsole(Integer& K, TCupPosObj* D, Integer Pass);
  bool TryConsole(TConsole* C, TCupPosObj* D, Integer Pass);
  void HandOverDemands(TConsole* C, Extended X);
  bool FindCup(Integer& M, TCupPosObj* D);
  bool TryCup(TCup* U, TCupPosObj* D);
  void ParkCup(TCup* U);

  std::unique_ptr<TConsoleConfig> FConfig;
  std::unique_ptr<TCupPosList> FCupPosList;
  std::vector<std::unique_ptr<TTableEdge>> FTableEdges;
  std::vector<std::unique_ptr<TWorkPanel>> FWorkPanels;
  bool FDropped = false;  // a demand was dropped by the last Execute
};

}  // namespace kl
