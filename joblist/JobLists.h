// The job-list window of the operator panel: one grid row per placement
// stop of the current machine, each with at most one panel document, the
// table view above the grid, the file browser at the right, the menus and
// soft keys. The rows and their documents live in the widget-free rows
// model (JobListRows); the grid is its view. The window rebuilds the rows
// whenever the current machine changes and keeps them across through the
// temporary job list.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include "joblist/FJobBase.h"
#include "joblist/JobListRows.h"
#include "machine/Maschine.h"

class QAction;
class QFrame;
class QMenu;
class QSplitter;
class QTableWidget;

namespace kl {

class TKelmDoc;
class TMemIniFile;
class TRealWorld;
class TRecentFiles;
class TJobListForm;
class TJobLaser;
class TJobSender;
class TJobTableView;
struct TJobListParts;

// The editor hands a job document back: (editor window, document or none).
using TJobDocumentDone = std::function<void(QWidget* Editor, TKelmDoc* Doc)>;

// What the job list asks of parts that register later. An empty entry does
// nothing.
struct TJobListHooks {
  // Opens Doc in the editor window; the editor calls Done when it hands the
  // document back (and then forgets Done).
  std::function<void(TKelmDoc* Doc, TJobDocumentDone Done)> EditJobDocument;
  // The document the editor window edits for the job list; none while it
  // edits none.
  std::function<TKelmDoc*()> EditedJobDocument;
  // Ends that edit: the editor hands the document back through Done.
  std::function<void()> EndJobDocumentEdit;
  // Asks whether that edit's changes are to be saved, as the editor's open
  // command does, and ends the edit unless the user cancels; false when the
  // edit goes on.
  std::function<bool()> QueryEndJobDocumentEdit;
  // Shows the editor window.
  std::function<void()> ShowEditor;
  // Help with a context number.
  std::function<void(Integer Context)> ShowHelp;
  std::function<void()> ShowAbout;
  // Hides the start-up splash dialog when it still shows.
  std::function<void()> HideSplash;
};
TJobListHooks& JobListHooks();

// The job-list window of the running program; none while there is none.
TJobListForm* JobListForm();

class TJobListForm : public TJobBaseForm {
public:
  explicit TJobListForm(QWidget* Parent = nullptr, TTimerPool::TClockFunc Clock = {});
  ~TJobListForm() override;

  void FormCreate() override;

  // --- the rows ---
  TJobListRows& Rows() { return *FRows; }
  IJobListForm& JobList() { return *FRows; }
  Integer GetRowCount() { return FRows->GetRowCount(); }
  void SetRowCount(Integer N) { FRows->SetRowCount(N); }
  TAnschlag* GetRowStop(Integer Row) { return FRows->GetRowStop(Row); }
  TKelmDoc* GetRowDocument(Integer Row) { return FRows->GetRowDocument(Row); }
  void SetRowDocument(Integer Row, TKelmDoc* Doc) { FRows->SetRowDocument(Row, Doc); }
  TKelmDoc* LoadDocument(const std::string& FileName) { return FRows->LoadDocument(FileName); }
  void ApplyCellEdit(Integer Col, Integer Row, const std::string& Text) {
    FRows->ApplyCellEdit(Col, Row, Text);
  }
  void RefreshRow(Integer Row) { FRows->RefreshRow(Row); }
  void SetupMachine(bool SaveTemp);
  // False while the row's table is active, the single-program bit is set or
  // the editor window edits the row's document.
  virtual bool RowEditable(Integer Row);

  // Hands Doc to the editor window; the editor hands it back through
  // EditDocumentDone.
  void EditRowDocument(TKelmDoc* Doc);
  void EditDocumentDone(QWidget* Editor, TKelmDoc* Doc);
  // Before the file browser's preview shows another file: while the editor
  // edits the preview document, the edit ends first with the editor's
  // question. False when the user keeps editing.
  bool MayChangePreview();

  // The document of the file browser's selected file, made on first use.
  TKelmDoc& PreviewDocument();
  // The table view's viewport, made on first use; a change repaints.
  TRealWorld& TableView();
  // Fits the table view to the machine's table rectangle.
  void FitTableView();
  // Paints the table view again.
  virtual void RepaintTableView();

  // --- job-list file commands ---
  void NewJobList();
  void OpenJobListDialog();
  void OpenJobList(const std::string& FileName);
  // From the recent-files list: the file is not the current one.
  void OpenRecentJobList(const std::string& FileName);
  void SaveJobListCommand();
  void SaveJobListAsDialog();

  // --- panels ---
  void ShowPlaceUse(bool Value);
  void ShowFileSelect(bool Value);
  void ShowAdditionalInfo(bool Value) override;
  bool Raster() const { return FRaster; }
  void SetRaster(bool Value);
  void SetAutoGenerate(bool Value);

  void UnitsChanged() override;

  // The machine-change registration (0 when none).
  TMachineChangeHandle MachineChangeHandle() const { return FMachineHandle; }
  // The window closes as the application's main window.
  bool IsMainForm = false;

  // --- widgets ---
  QTableWidget* Grid() const { return FGrid; }
  QFrame* PnlPlaceUse() const { return FPnlPlaceUse; }
  QFrame* PnlFileSelect() const { return FPnlFileSelect; }
  QWidget* PbMain() const { return FPbMain; }
  QSplitter* Splitter() const { return FSplitter; }
  QMenu* MenuDatei() const { return FMenuDatei; }
  TRecentFiles* RecentFiles() const { return FMRU.get(); }
  QMenu* MenuExtras() const { return FMenuExtras; }
  QAction* MShowPlaceUse() const { return FMShowPlaceUse; }
  QAction* MShowFileSelect() const { return FMShowFileSelect; }
  QAction* MAutoGenerate() const { return FMAutoGenerate; }
  QAction* MAktConfig() const { return FMAktConfig; }
  QAction* MRaster() const { return FMRaster; }
  QAction* MWerkzeugkopf() const { return FMWerkzeugkopf; }
  QAction* MLangEditor() const { return FMLangEditor; }
  QAction* MGrafikEditor() const { return FMGrafikEditor; }

  // --- job sending, laser projection and the table picture (JobListParts) ---
  TJobSender& Sender();
  TJobLaser& Laser();
  TJobTableView& Table();
  void TableActiveChanged(Integer Table, bool Value) override;
  void JobRequestChanged(Integer Table, bool Value) override;
  void TableBit1Changed(Integer Table, bool Value) override;
  void TableBit5Changed(Integer Table, bool Value) override;
  void TableBit6Changed(Integer Table, bool Value) override;
  void PieceDoneChanged(Integer Table, bool Value) override;
  void LaserModeChanged(bool Value) override;
  void MachineMessage(Integer Kind, const std::string& Text) override;
  void LinkNotify(Integer Code) override;
  void LayoutRightKeys() override;
  QAction* MLaserMode() const;
  QAction* ActBarcodeScanner() const;

protected:
  void Changed() override;
  void showEvent(QShowEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  friend class TJobListPartsRows;
  // JobListParts: the table picture and file browser in their places, the
  // laser and barcode commands; the start, showing and end of sending.
  void CreateJobParts();
  void JobPartsCreate();
  void JobPartsShown();
  void SyncJobParts();
  void BuildJobListMenus();
  void SetToggleKeyDown(Integer N, bool Value);
  void SetupSoftKeys();
  void ConnectSoftKeys();
  void BindGrid();
  void SyncGridRow(Integer Row);
  void SyncGridRows();
  // The width the heading of Col needs at the grid's font.
  Integer HeadingWidth(Integer Col) const;
  // The grid panel at its height, the table view above it in the rest.
  void FitPlaceUse();
  // The grid panel as high as the heading, the rows up to the most shown
  // and the horizontal scroll bar while it is shown.
  void FitPlaceUseHeight();
  void SyncColumnWidths();
  // Column 11 takes the grid's free width.
  void FitInfoColumn();
  void GridCellChanged(int GridRow, int Col);
  void GridDoubleClick(int GridRow, int Col);
  void MachineChanged(TMachine* Machine);
  void ShowMessage(const std::string& Text);
  void BindDocumentToView(TKelmDoc* Doc);
  static void ShowEditorWindow();
  void RebuildExtrasMenu();
  // Position and state in the state store's section "TJobListForm".
  void StoreState();
  void RestoreState();

  std::unique_ptr<TJobListRows> FRows;
  TMachineChangeHandle FMachineHandle = 0;
  bool FRaster = false;
  bool FSyncing = false;
  bool FCreated = false;
  std::unique_ptr<TRecentFiles> FMRU;

  QTableWidget* FGrid = nullptr;
  QFrame* FPnlPlaceUse = nullptr;
  QFrame* FPnlFileSelect = nullptr;
  QWidget* FPbMain = nullptr;
  QSplitter* FSplitter = nullptr;
  QMenu* FMenuDatei = nullptr;
  QMenu* FMenuExtras = nullptr;
  QAction* FMShowPlaceUse = nullptr;
  QAction* FMShowFileSelect = nullptr;
  QAction* FMAutoGenerate = nullptr;
  QAction* FMAktConfig = nullptr;
  QAction* FMRaster = nullptr;
  QAction* FMWerkzeugkopf = nullptr;
  QAction* FMLangEditor = nullptr;
  QAction* FMGrafikEditor = nullptr;
  // Last, so that it goes before the rows and widgets it works on.
  std::unique_ptr<TJobListParts> FParts;
};

}  // namespace kl
