// The consoles (pod carriers) of the two machine tables as the job list
// sees them: read from the current machine's console configuration, placed
// under the panels of the job list's rows and drawn into its table view.
// When the configuration enables the console positioner, placement and
// drawing are the positioner's; otherwise the module reads the simpler
// console description of the file and places the consoles itself.
#pragma once
#include <memory>
#include <string>
#include <vector>
#include "geometry/Geobase.h"
#include "platform/Types.h"

namespace kl {

class IJobListForm;
class TConsolePositioner;
class TKelmDoc;
class TKontur;
class TMemIniFile;
class TRealWorld;
class TStringList;

// One console of the module's own description.
class TConsoleRec {
public:
  TConsoleRec();
  ~TConsoleRec();
  TConsoleRec(const TConsoleRec&) = delete;
  TConsoleRec& operator=(const TConsoleRec&) = delete;

  // Owned; empty when the console has no picture.
  TKontur& Outline() const { return *FOutline; }
  // Replaces the outline by a copy of K (none empties it).
  void SetOutline(const TKontur* K);

  Integer Table = 1;
  Extended DefaultX = 0;
  Extended X = 0;

private:
  std::unique_ptr<TKontur> FOutline;
};

// The module's own record of a table.
struct TConsoleTableRec {
  TVektor RefPos;
  Integer EdgeX = 0;
  Integer EdgeY = 0;
};

class TConsoleModule {
public:
  // Placement modes.
  static constexpr Integer pmPerRow = 0;
  static constexpr Integer pmPerTable = 1;
  static constexpr Integer pmAllTables = 2;
  // More consoles than this in one table is a broken configuration.
  static constexpr Integer MaxConsoles = 1000;

  // DataModuleCreate runs here.
  TConsoleModule();
  // DataModuleDestroy runs here.
  ~TConsoleModule();
  TConsoleModule(const TConsoleModule&) = delete;
  TConsoleModule& operator=(const TConsoleModule&) = delete;

  void DataModuleCreate();
  void DataModuleDestroy();

  Integer PlacementMode() const { return FPlacementMode; }
  void SetPlacementMode(Integer Mode) { FPlacementMode = Mode; }

  static constexpr Integer GetTableCount() { return 2; }
  // 0 for a table outside 1..2.
  Integer GetConsoleCount(Integer Table) const;
  Integer GetTotalConsoleCount() const;
  // Console Index (1-based) of Table. An index beyond the table continues
  // in the other table from its last console backwards; ERangeError "index
  // out of range" when it is still outside.
  TConsoleRec* GetConsole(Integer Table, Integer Index) const;
  TKontur* GetConsoleOutline(Integer Table, Integer Index) const;
  // Frees the consoles beyond N and appends new empty ones up to N.
  void SetConsoleCount(Integer Table, Integer N);

  // From the positioner's configuration when it is enabled, else from the
  // module's own records.
  TVektor GetTableRefPos(Integer Table) const;
  Integer GetTableEdgeX(Integer Table) const;
  Integer GetTableEdgeY(Integer Table) const;
  void SetTableRefPos(Integer Table, const TVektor& V);
  void SetTableEdgeX(Integer Table, Integer V);
  void SetTableEdgeY(Integer Table, Integer V);

  // The configuration enables the positioner.
  bool HasPositionerConfig() const;
  bool StaticCups() const { return FStaticCups; }
  TConsolePositioner& Positioner() const { return *FPositioner; }

  // The job list's rows; none detaches.
  void SetDocumentList(IJobListForm* List) { FDocumentList = List; }
  IJobListForm* DocumentList() const { return FDocumentList; }

  // The console configuration file of the current machine, absolute.
  static std::string ConfigurationFileName();
  // Loads the configuration into the positioner; without it enabled, reads
  // the module's own console description.
  void LoadConfiguration();
  void ReadConsoleDefinitions();
  // Places the consoles under the row documents. False without a job list
  // or when the positioner finds no placement; List (may be none) gets the
  // positioner's result lines.
  bool PlaceConsoles(TStringList* List);
  // Draws the consoles (and with the positioner its cups) into View.
  // Labels are not drawn; no caller asks for them.
  void DrawConsoles(TRealWorld& View, bool WithLabels);

  // The positions the simple placement gives a document: its console
  // positions, or the default ones ("00000.000").
  std::vector<std::string> DocumentPositions(TKelmDoc& Doc) const;
  // Gives the positions to the consoles of Table as the simple placement
  // does: sorted by value, walked backwards when the table's X edge mode is
  // 2; a position no console fits is skipped. A text that is no number
  // raises the number parser's exception.
  void AssignPositions(const std::vector<std::string>& Positions, Integer Table);

private:
  void SimplePlacement();
  std::vector<std::unique_ptr<TConsoleRec>>& TableConsoles(Integer Table);
  static void CheckTable(Integer Table);

  Integer FPlacementMode = pmPerTable;
  std::vector<std::unique_ptr<TConsoleRec>> FConsoles[2];
  TConsoleTableRec FTables[2];
  IJobListForm* FDocumentList = nullptr;
  std::unique_ptr<TConsolePositioner> FPositioner;
  bool FStaticCups = false;
  // The own description as last read; its [Default] section gives the
  // default positions.
  std::unique_ptr<TMemIniFile> FConfigIni;
};

// The module of the running program, created at start-up after the start-up
// document; none before and after.
TConsoleModule* ConsoleModule();
void CreateConsoleModule();
void FreeConsoleModule();

}  // namespace kl
