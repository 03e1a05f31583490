// The job list's picture of the machine tables without widgets: painting
// through the canvas (background, fields, stops, panels, consoles, raster,
// tool-head symbol, the highlight of a drag), picking a stop or a panel,
// the mouse in the picture and the grid, drag and drop of documents and the
// preview document of the file browser.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include "geometry/Geobase.h"
#include "joblist/JobRows.h"
#include "platform/Canvas.h"
#include "platform/Types.h"

namespace kl {

class TMaschDef;
class TRealWorld;
class TToolDraw;

// What the table view needs of the window beyond the rows.
class IJobTableRows : public IJobRows {
public:
  virtual bool RowEditable(Integer Row) = 0;
  // The row takes Doc over; none empties it (its document is freed).
  virtual void SetRowDocument(Integer Row, TKelmDoc* Doc) = 0;
  virtual void EditRowDocument(TKelmDoc* Doc) = 0;
  // The grid's current row.
  virtual void SetGridRow(Integer Row) = 0;
  virtual void RepaintTableView() = 0;
  // The window's selected document: the rows clear it when they free it.
  virtual TKelmDoc* GetSelectedDocument() = 0;
  virtual void SetSelectedDocument(TKelmDoc* Doc) = 0;
  // Before the preview document leaves the file browser for a row: false
  // when it stays where it is.
  virtual bool PreviewMayChange() { return true; }
};

// Where a drag started.
enum class TDragSource { dsFileList, dsPreview, dsGrid, dsTable };

// The answer to a drag over the picture or the grid.
struct TDragOverAnswer {
  bool Accept = false;
  // Dropping here removes the panel from its row (the trash cursor).
  bool Trash = false;
  // The row to highlight; 0 for none.
  Integer Row = 0;
};

// Over the picture: Row is the stop nearest to the point (0 outside the
// table). A panel dragged outside is thrown away; a file from the preview
// (in no row) cannot be; a row that may not change takes nothing.
TDragOverAnswer TableDragOver(bool HasDocument, bool DocumentInRow, Integer Row, bool RowEditable);
// Over the grid: Row is the row under the mouse (0 on the header).
TDragOverAnswer GridDragOver(Integer Row, bool RowEditable);

// The k-th raster line from the reference takes Grid2 when the modulo is at
// least 1 and divides k, else Grid1.
TColor RasterLineColor(Integer K, Integer Modulo);

class TJobTableView {
public:
  explicit TJobTableView(IJobTableRows& Rows);
  ~TJobTableView();
  TJobTableView(const TJobTableView&) = delete;
  TJobTableView& operator=(const TJobTableView&) = delete;

  // Created on first use; a change repaints the picture.
  TRealWorld& View();
  // Created on first use; draws into the view.
  TToolDraw& ToolSymbol();
  // The rectangle that covers the machine; the view's limits are it,
  // scaled by 1.25 about its centre.
  const TFRect& TableRect() const { return FTableRect; }
  void SetTableRect(const TFRect& R);
  // The document draws in table coordinates and repaints the picture.
  void BindToTableView(TKelmDoc& Doc);

  bool RasterAvailable() const { return FRasterAvailable; }
  void SetRasterAvailable(bool V) { FRasterAvailable = V; }
  bool RasterOn() const { return FRasterOn; }
  // Menu "Raster".
  void ToggleRaster();
  void SetRasterOn(bool Value);
  bool ToolHeadOn() const { return FToolHeadOn; }
  // Menu "Werkzeugkopf".
  void ToggleToolHead();
  // Hands the machine to the tool-head symbol.
  void SetMachine(class TMachine* Machine);

  // Consoles and cups are drawn by the console module.
  std::function<void(TRealWorld& View)> OnDrawConsoles;

  void Paint(TCanvas& Canvas, Integer Width, Integer Height);
  void DrawStopMarker(const TVektor& P, TColor Color);
  // The raster of Grid around the reference edge's position Ref.
  void DrawRaster(const struct TGridDef& Grid, const TVektor& Ref);

  // The row of the stop nearest to P; 0 outside the table (first row on
  // ties).
  Integer StopAtPoint(const TVektor& P);
  // The nearest stop's document when the screen point lies on its panel.
  TKelmDoc* DocumentAt(Integer X, Integer Y);

  Integer HighlightedRow() const { return FHighlightRow; }
  void HighlightRow(Integer Row);

  TKelmDoc* SelectedDocument() const { return FRows.GetSelectedDocument(); }
  void SelectDocument(TKelmDoc* Doc);
  // Clears what the picture marks on a selected document: the panel root
  // and with it every item on the panel.
  static void UnselectPanel(TKelmDoc* Doc);
  TKelmDoc* DraggedDocument() const { return FDragged; }
  // The document of the file browser; created on first use.
  TKelmDoc& PreviewDocument();
  bool HasPreviewDocument() const { return FPreview != nullptr; }

  // Mouse. A press answers whether a drag starts.
  bool TableMouseDown(Integer X, Integer Y);
  void TableClick();
  void TableDblClick();
  bool GridMouseDown(Integer Row);
  // A drag from the file list or the preview carries the preview document.
  void StartPreviewDrag();
  TDragOverAnswer TableDragOverPoint(Integer X, Integer Y);
  TDragOverAnswer GridDragOverRow(Integer Row);
  void DragLeave();
  // Puts the dragged document into Row; Row 0 takes it out of its row.
  void DropDocument(Integer Row);
  void EndDrag(TDragSource Source);

  // The file browser selected a file: the preview shows it, or nothing when
  // it does not exist.
  void SelectFile(const std::string& FileName);
  void PaintPreview(TCanvas& Canvas, Integer Width, Integer Height);

  // A machine message after the window's own handling: kinds 2 and 33 give
  // the tool T with its edge D, kinds 27 to 30 the machine position X, Y, Z
  // and C.
  void MachineMessage(Integer Kind, Integer T, Integer D, const TVektor& P, Extended C);
  void ToolChanged(Integer T, Integer D);
  void MachinePositionChanged(bool AngleOnly, const TVektor& P, Extended C);

private:
  void DrawHighlight();
  void MarkSelected();

  IJobTableRows& FRows;
  std::unique_ptr<TRealWorld> FView;
  std::unique_ptr<TToolDraw> FToolSymbol;
  std::unique_ptr<TKelmDoc> FPreview;
  TFRect FTableRect;
  bool FRasterAvailable = false;
  bool FRasterOn = false;
  bool FToolHeadOn = false;
  TKelmDoc* FDragged = nullptr;
  Integer FHighlightRow = 0;
  Extended FHighlight[4] = {0, 0, 0, 0};  // OX, OY, length, width
  class TMachine* FMachine = nullptr;
};

}  // namespace kl
