/*
 * Holds the state behind the table picture: the view's scaling, the selection, the dragged
 * document, the highlight, the preview document and the tool-head symbol. Rows are numbered from
 * 1, and 0 stands for no row or a place off the table. A mouse press or StartPreviewDrag sets the
 * dragged document, the drag-over calls move the highlight, DropDocument changes the rows, and
 * EndDrag clears up. Row documents, stops and the selected document are reached through FRows,
 * while the preview document belongs to this class until a drop hands it to a row. Changes ask
 * FRows for a repaint, and Paint then draws everything anew.
 */
#include "joblist/JobTableView.h"
#include <cmath>
#include <vector>
#include "document/KelmDocs.h"
#include "geometry/Global.h"
#include "geometry/Konturen.h"
#include "geometry/Realwrld.h"
#include "items/Typeitem.h"
#include "machine/Cfgtypes.h"
#include "machine/Maschine.h"
#include "machine/SimBase.h"
#include "platform/Paths.h"
#include "platform/SysUtils.h"

namespace kl {

namespace {
// Half the size of a stop marker's cross and the radius of its circle.
constexpr Integer MarkerCross = 6;
constexpr Integer MarkerRadius = 5;
// A raster never draws more lines than this in one direction, however small
// its distance.
constexpr Integer MaxRasterLines = 2000;

// The borders count as inside, and Eps widens the rectangle on all sides. R must be normalized,
// Min not above Max.
bool InRect(const TFRect& R, const TVektor& P, Extended Eps) {
  return P.x >= R.Min.x - Eps && P.x <= R.Max.x + Eps && P.y >= R.Min.y - Eps && P.y <= R.Max.y + Eps;
}

// One family of parallel raster lines: positions from the reference towards
// both ends of [Lo, Hi], each with its number k from the reference.
template <class TDraw>
void RasterLines(Extended Ref, Extended Dist, Extended Lo, Extended Hi, TDraw Draw) {
  // The reference line is drawn even with a distance of 0, which ends the family there. With Ref
  // 100, Dist 50, Lo 0 and Hi 220 the lines are 100, then 50 and 0, then 150 and 200, numbered 0,
  // 1, 2, 1, 2. Multiplying by k keeps rounding errors from adding up.
  Draw(Ref, 0);
  const Extended step = std::fabs(Dist);
  if (step <= 0) return;
  for (Integer k = 1; k <= MaxRasterLines && Ref - k * step >= Lo; ++k) Draw(Ref - k * step, k);
  for (Integer k = 1; k <= MaxRasterLines && Ref + k * step <= Hi; ++k) Draw(Ref + k * step, k);
}
}  // namespace

TDragOverAnswer TableDragOver(bool HasDocument, bool DocumentInRow, Integer Row, bool RowEditable) {
  TDragOverAnswer a;
  if (!HasDocument) return a;
  // Off the table a drop removes the panel from its row. A document that is in no row, such as the
  // preview, has nothing to be removed from and is refused.
  if (Row <= 0) {
    a.Trash = true;
    a.Accept = DocumentInRow;
    return a;
  }
  if (!RowEditable) return a;
  a.Accept = true;
  a.Row = Row;
  return a;
}

TDragOverAnswer GridDragOver(Integer Row, bool RowEditable) {
  TDragOverAnswer a;
  // Unlike on the table, a place outside the rows is no trash here. The row is reported even when
  // it is not editable, so the highlight still follows the mouse.
  a.Row = Row > 0 ? Row : 0;
  a.Accept = Row > 0 && RowEditable;
  return a;
}

TColor RasterLineColor(Integer K, Integer Modulo) {
  return Modulo >= 1 && K % Modulo == 0 ? ColorRec.Grid2 : ColorRec.Grid1;
}

TJobTableView::TJobTableView(IJobTableRows& Rows) : FRows(Rows) {}

TJobTableView::~TJobTableView() = default;

// Made on first use. Its OnChange asks for a repaint, so callers that alter the view need not do
// so themselves.
TRealWorld& TJobTableView::View() {
  if (!FView) {
    FView = std::make_unique<TRealWorld>(false, true);
    FView->OnChange = [this](TRealWorld*) { FRows.RepaintTableView(); };
  }
  return *FView;
}

TToolDraw& TJobTableView::ToolSymbol() {
  if (!FToolSymbol) {
    FToolSymbol = std::make_unique<TToolDraw>();
    FToolSymbol->SetView(&View());
    // The machine may be set before or after the symbol is made; this line covers the first order
    // and SetMachine the second.
    if (FMachine) FToolSymbol->SetMachine(FMachine);
  }
  return *FToolSymbol;
}

void TJobTableView::SetMachine(TMachine* Machine) {
  FMachine = Machine;
  ToolSymbol().SetMachine(Machine);
}

void TJobTableView::SetTableRect(const TFRect& R) {
  FTableRect = R;
  // InRect needs Min below Max when StopAtPoint tests against this rectangle.
  NormalizeFRect(FTableRect);
  TFRect limits = FTableRect;
  // Scales the view's limits alone; FTableRect keeps the true size, which decides what counts as
  // off the table.
  ScaleFRect(limits, 1.25);
  TRealWorld& view = View();
  view.SetWorldLimits(limits);
  view.ZoomAll();
}

// Makes a document draw in the table's picture: its changes repaint the table, and its own view
// takes over the table view's limits and window instead of fitting itself. The handlers hold this
// object, so it must outlive their use.
void TJobTableView::BindToTableView(TKelmDoc& Doc) {
  Doc.OnDisplayChanged = [this](TPersistent*) { FRows.RepaintTableView(); };
  Doc.OnCalcScale = [this](TKelmDoc*, TRealWorld* RW, const TFRect&) {
    if (!RW) return;
    RW->SetWorldLimits(View().WorldLimits());
    RW->SetWorldWindow(View().WorldWindow());
  };
}

void TJobTableView::ToggleRaster() {
  FRasterOn = !FRasterOn;
  FRows.RepaintTableView();
}

void TJobTableView::SetRasterOn(bool Value) {
  FRasterOn = Value;
  FRows.RepaintTableView();
}

void TJobTableView::ToggleToolHead() {
  FToolHeadOn = !FToolHeadOn;
  // Makes the symbol if there is none yet, so Paint finds one whenever the head is switched on.
  TToolDraw& symbol = ToolSymbol();
  if (FToolHeadOn) {
    symbol.RebuildOutline();
    symbol.SetUpdateCount(0);
  } else {
    symbol.SetUpdateCount(1);
  }
  FRows.RepaintTableView();
}

// ---------------------------------------------------------------------------
// Painting

void TJobTableView::Paint(TCanvas& Canvas, Integer Width, Integer Height) {
  TRealWorld& view = View();
  view.SetCanvas(&Canvas);
  view.SetScreenSize(Width, Height);
  // The canvas lives only while the picture is painted.
  struct TCanvasScope {
    TRealWorld& View;
    // Runs on exceptions too; otherwise the view would keep a pointer to a canvas that is gone
    // once the paint event ends.
    ~TCanvasScope() { View.SetCanvas(nullptr); }
  } scope{view};
  TPen& pen = view.GetPen();
  pen.Color = clBlack;
  pen.Style = psSolid;
  view.GetBrush().Style = bsClear;

  TMachine* machine = CurrentMachine();
  // Without a machine definition the background, fields, stops and raster are left out; documents,
  // consoles, tool head and highlight are still drawn.
  TMaschDef* def = machine ? machine->Definition() : nullptr;
  if (def) {
    if (TKontur* back = def->GetBackImage()) back->Draw(view);
    for (Integer n = 1; n <= 4; ++n) {
      const TFieldDef field = def->GetField(n);
      if (Trim(field.Name).empty() || !field.Visible) continue;
      view.GetPen().Color = clBlack;
      view.Rectangle(MakeFRect(field.Min, field.Max));
    }
  }
  const Integer rows = FRows.GetRowCount();
  if (def) {
    for (Integer row = 1; row <= rows; ++row) {
      const TAnschlag* stop = FRows.GetRowStop(row);
      if (!stop) continue;
      if (stop->Edge.Kontur) {
        view.GetPen().Color = clBlack;
        view.GetPen().Style = psSolid;
        stop->Edge.Kontur->Draw(view);
      }
      // Visible governs the marker alone; the stop's contour above is drawn regardless.
      if (stop->Edge.Visible) DrawStopMarker(stop->Edge.Pos, clBlack);
    }
  }
  // A loop of its own after all stops, so that no stop is drawn over a panel of an earlier row.
  for (Integer row = 1; row <= rows; ++row)
    if (TKelmDoc* doc = FRows.GetRowDocument(row)) doc->Draw(Canvas, Width, Height);
  if (OnDrawConsoles) OnDrawConsoles(view);
  // Edges count from 1, so a RefEdge of 0 or past the last edge means no raster.
  if (def && FRasterOn && def->Grid.RefEdge >= 1 && def->Grid.RefEdge <= def->EdgeCount()) DrawRaster(def->Grid, def->GetEdge(def->Grid.RefEdge).Pos);
  if (FToolHeadOn && FToolSymbol) FToolSymbol->Draw(false);
  // The highlight of a running drag lies over everything.
  DrawHighlight();
}

void TJobTableView::DrawStopMarker(const TVektor& P, TColor Color) {
  TRealWorld& view = View();
  TCanvas* canvas = view.Canvas();
  TPoint s;
  // A point the view cannot convert gets no marker.
  if (!canvas || !view.WorldToScreen(P, s)) return;
  const TPen savedPen = canvas->Pen;
  const TBrush savedBrush = canvas->Brush;
  canvas->Pen.Width = 1;
  canvas->Pen.Mode = pmCopy;
  canvas->Pen.Style = psSolid;
  canvas->Pen.Color = Color;
  canvas->Brush.Style = bsClear;
  const Integer r = MarkerRadius;
  canvas->Ellipse(s.X - r, s.Y - r, s.X + r + 1, s.Y + r + 1);
  // Two opposite quarters filled: upper right and lower left.
  canvas->Brush.Style = bsSolid;
  canvas->Brush.Color = Color;
  // q times 90 gives the start angle: 0 to 90 degrees, then 180 to 270, in steps of 15. Screen Y
  // grows downwards, so the sine is subtracted. At 45 degrees with radius 5 both offsets are 3.54,
  // rounded to 4, which puts the point 4 right of the centre and 4 above it.
  for (int q : {0, 2}) {
    std::vector<TPoint> pts{s};
    for (int i = 0; i <= 6; ++i) {
      const double a = (q * 90 + i * 15) * Pi / 180;
      pts.push_back({s.X + static_cast<Integer>(std::lround(r * std::cos(a))),
                     s.Y - static_cast<Integer>(std::lround(r * std::sin(a)))});
    }
    canvas->Polygon(pts);
  }
  canvas->MoveTo(s.X - MarkerCross, s.Y);
  canvas->LineTo(s.X + MarkerCross + 1, s.Y);
  canvas->MoveTo(s.X, s.Y - MarkerCross);
  canvas->LineTo(s.X, s.Y + MarkerCross + 1);
  canvas->Pen = savedPen;
  canvas->Brush = savedBrush;
}

void TJobTableView::DrawRaster(const TGridDef& Grid, const TVektor& Ref) {
  const TGridDef& grid = Grid;
  const TVektor& ref = Ref;
  TFRect r = MakeFRect(grid.P1, grid.P2);
  NormalizeFRect(r);
  // The grid's corners are relative to the reference edge. With corners (0, 0) and (3000, 1500)
  // and the edge at (100, 50) the raster covers 100 to 3100 by 50 to 1550; a DistX of 500 then
  // gives seven upright lines, from 100 to 3100.
  r.Min = AddVektor(r.Min, ref);
  r.Max = AddVektor(r.Max, ref);
  TRealWorld& view = View();
  TPen& pen = view.GetPen();
  pen.Style = psSolid;
  pen.Mode = pmCopy;
  RasterLines(ref.x, grid.DistX, r.Min.x, r.Max.x, [&](Extended X, Integer K) {
    view.GetPen().Color = RasterLineColor(K, grid.ModX);
    view.Line(Vektor(X, r.Min.y, 0), Vektor(X, r.Max.y, 0));
  });
  RasterLines(ref.y, grid.DistY, r.Min.y, r.Max.y, [&](Extended Y, Integer K) {
    view.GetPen().Color = RasterLineColor(K, grid.ModY);
    view.Line(Vektor(r.Min.x, Y, 0), Vektor(r.Max.x, Y, 0));
  });
  view.GetPen().Color = clBlack;
}

void TJobTableView::HighlightRow(Integer Row) {
  // Drag-over calls come with every mouse move; this keeps them from repainting while the row
  // stays the same.
  if (Row == FHighlightRow) return;
  FHighlightRow = Row;
  for (Extended& v : FHighlight) v = 0;
  // The size comes from the selected document, which the presses and StartPreviewDrag set together
  // with the dragged one. Without a panel the four values stay 0.
  if (TKelmDoc* selected = SelectedDocument(); selected && selected->ItemPlatte()) {
    TItemPlatte* p = selected->ItemPlatte();
    FHighlight[0] = p->OX();
    FHighlight[1] = p->OY();
    FHighlight[2] = p->DX();
    FHighlight[3] = p->DY();
  }
  FRows.RepaintTableView();
}

void TJobTableView::DrawHighlight() {
  // The row count is checked again because rows may have gone since the highlight was set.
  if (FHighlightRow <= 0 || FHighlightRow > FRows.GetRowCount()) return;
  const TAnschlag* stop = FRows.GetRowStop(FHighlightRow);
  if (!stop) return;
  DrawStopMarker(stop->Edge.Pos, clWhite);
  TRealWorld& view = View();
  TPen& pen = view.GetPen();
  const TPen saved = pen;
  pen.Color = clBlack;
  // Not-xor with a black pen inverts what lies beneath, so the outline shows on light and dark
  // ground alike.
  pen.Mode = pmNotXor;
  pen.Style = psSolid;
  view.GetBrush().Style = bsClear;
  // The outline of the panel as it would lie against this stop, worked out the same way as in
  // DocumentAt.
  view.Rectangle(stop->MakeRect(FHighlight[0], FHighlight[1], FHighlight[2], FHighlight[3]));
  pen = saved;
}

// ---------------------------------------------------------------------------
// Picking

Integer TJobTableView::StopAtPoint(const TVektor& P) {
  // Any point on the table belongs to the nearest stop, however far away. With stops at X 0 and
  // 1000 on one line, a point at X 400 gives the first. The result is 0 off the table or when no
  // row has a stop.
  if (!InRect(FTableRect, P, 0)) return 0;
  Integer best = 0;
  Extended bestDist = 0;
  const Integer rows = FRows.GetRowCount();
  for (Integer row = 1; row <= rows; ++row) {
    const TAnschlag* stop = FRows.GetRowStop(row);
    if (!stop) continue;
    const Extended d = Abstand(P, stop->Edge.Pos);
    // The strict comparison lets the lower row win when two stops are equally far.
    if (best == 0 || d < bestDist) {
      best = row;
      bestDist = d;
    }
  }
  return best;
}

TKelmDoc* TJobTableView::DocumentAt(Integer X, Integer Y) {
  const TVektor p = View().ScreenToWorld({X, Y});
  const Integer row = StopAtPoint(p);
  if (row == 0) return nullptr;
  TKelmDoc* doc = FRows.GetRowDocument(row);
  const TAnschlag* stop = FRows.GetRowStop(row);
  if (!doc || !stop || !doc->ItemPlatte()) return nullptr;
  TItemPlatte* panel = doc->ItemPlatte();
  const TFRect r = stop->MakeRect(panel->OX(), panel->OY(), panel->DX(), panel->DY());
  // The small tolerance lets a point on the panel's very edge count as a hit.
  return InRect(r, p, 0.001) ? doc : nullptr;
}

// ---------------------------------------------------------------------------
// Selection and mouse

void TJobTableView::UnselectPanel(TKelmDoc* Doc) {
  if (Doc && Doc->ItemPlatte()) Doc->ItemPlatte()->SetSelected(false);
}

void TJobTableView::MarkSelected() {
  TKelmDoc* selected = SelectedDocument();
  if (selected && selected->ItemPlatte()) selected->ItemPlatte()->SetSelected(true);
  FRows.RepaintTableView();
}

void TJobTableView::SelectDocument(TKelmDoc* Doc) {
  if (Doc == SelectedDocument()) return;
  UnselectPanel(SelectedDocument());
  FRows.SetSelectedDocument(Doc);
  FRows.RepaintTableView();
}

TKelmDoc& TJobTableView::PreviewDocument() {
  if (!FPreview) FPreview = std::make_unique<TKelmDoc>();
  return *FPreview;
}

// Selects the document under the mouse and readies it for dragging. The panel is not marked yet;
// that follows in TableClick or EndDrag.
bool TJobTableView::TableMouseDown(Integer X, Integer Y) {
  TKelmDoc* doc = DocumentAt(X, Y);
  UnselectPanel(SelectedDocument());
  FRows.SetSelectedDocument(doc);
  FRows.RepaintTableView();
  const Integer row = RowOfDocument(FRows, doc);
  if (doc && row > 0 && FRows.RowEditable(row)) {
    FDragged = doc;
    return true;
  }
  // A document in a row that is not editable must not stay selected, or the click and double click
  // that follow would act on it.
  FRows.SetSelectedDocument(nullptr);
  return false;
}

void TJobTableView::TableClick() {
  TKelmDoc* selected = SelectedDocument();
  if (!selected) return;
  // The grid's current row follows the click in the picture.
  FRows.SetGridRow(RowOfDocument(FRows, selected));
  MarkSelected();
}

void TJobTableView::TableDblClick() {
  if (TKelmDoc* selected = SelectedDocument()) FRows.EditRowDocument(selected);
}

bool TJobTableView::GridMouseDown(Integer Row) {
  TKelmDoc* doc = Row > 0 && Row <= FRows.GetRowCount() ? FRows.GetRowDocument(Row) : nullptr;
  UnselectPanel(SelectedDocument());
  FRows.SetSelectedDocument(doc);
  if (doc && FRows.RowEditable(Row)) {
    FDragged = doc;
    return true;
  }
  FRows.SetSelectedDocument(nullptr);
  return false;
}

void TJobTableView::StartPreviewDrag() {
  TKelmDoc& preview = PreviewDocument();
  UnselectPanel(SelectedDocument());
  // Selected as well as dragged, because HighlightRow reads the panel's size from the selected
  // document.
  FRows.SetSelectedDocument(&preview);
  FDragged = &preview;
}

// ---------------------------------------------------------------------------
// Drag and drop

TDragOverAnswer TJobTableView::TableDragOverPoint(Integer X, Integer Y) {
  const Integer row = StopAtPoint(View().ScreenToWorld({X, Y}));
  const bool editable = row > 0 && FRows.RowEditable(row);
  const TDragOverAnswer a = TableDragOver(FDragged != nullptr, RowOfDocument(FRows, FDragged) > 0, row, editable);
  HighlightRow(a.Row);
  return a;
}

TDragOverAnswer TJobTableView::GridDragOverRow(Integer Row) {
  const bool editable = Row > 0 && Row <= FRows.GetRowCount() && FRows.RowEditable(Row);
  const TDragOverAnswer a = GridDragOver(Row, editable);
  HighlightRow(a.Row);
  return a;
}

void TJobTableView::DragLeave() { HighlightRow(0); }

void TJobTableView::DropDocument(Integer Row) {
  TKelmDoc* doc = FDragged;
  if (!doc) return;
  const Integer from = RowOfDocument(FRows, doc);
  if (Row <= 0) {
    if (from > 0) {
      // The selection and the dragged pointer are dropped before the row lets go of the document,
      // so that neither can outlast it.
      if (SelectedDocument() == doc) FRows.SetSelectedDocument(nullptr);
      FDragged = nullptr;
      FRows.SetRowDocument(from, nullptr);
    }
    return;
  }
  if (Row > FRows.GetRowCount() || !FRows.RowEditable(Row)) return;
  if (from == 0) {
    // A document that is neither in a row nor the preview has no known owner here, and the drop is
    // ignored.
    if (doc != FPreview.get()) return;
    // The editor may be editing it: that edit ends first, as when the
    // browser shows another file, or what the editor restores on ending
    // would undo the row's bindings.
    if (!FRows.PreviewMayChange()) return;
    // The preview document moves into the row; the browser gets a fresh one
    // of the same file.
    BindToTableView(*doc);
    std::unique_ptr<TKelmDoc> moved = std::move(FPreview);
    // The name is copied before the row takes ownership through release. With FPreview now empty,
    // SelectFile below makes a new document and loads the same file into it.
    const std::string file = moved->AktFile();
    FDragged = nullptr;
    FRows.SetRowDocument(Row, moved.release());
    if (!file.empty()) SelectFile(file);
    return;
  }
  // The document is already in a row, so no ownership passes here; SetRowDocument gets the target
  // row and the document alone.
  FRows.SetRowDocument(Row, doc);
}

void TJobTableView::EndDrag(TDragSource Source) {
  FDragged = nullptr;
  HighlightRow(0);
  // The press took the mark off the panel, and it comes back here. After a drop into the trash
  // nothing is selected and this merely repaints; a drag from the preview or the file list leaves
  // its panel unmarked.
  if (Source == TDragSource::dsGrid || Source == TDragSource::dsTable) MarkSelected();
}

// ---------------------------------------------------------------------------
// File browser

void TJobTableView::SelectFile(const std::string& FileName) {
  TKelmDoc& preview = PreviewDocument();
  // An empty AktFile stands for no loaded file: PaintPreview draws nothing then, and the browser
  // starts no drag.
  if (!FileExists(FileName)) {
    preview.ClearData();
    preview.SetAktFile("");
    return;
  }
  try {
    preview.LoadFromFile(FileName);
  } catch (...) {
    // Removes what a broken load left behind, then passes the exception on for the caller to
    // report.
    preview.ClearData();
    preview.SetAktFile("");
    throw;
  }
  // Set after loading, so a new name appears only once its file has been read.
  preview.SetAktFile(FileName);
}

void TJobTableView::PaintPreview(TCanvas& Canvas, Integer Width, Integer Height) {
  if (!FPreview || FPreview->AktFile().empty()) return;
  FPreview->Draw(Canvas, Width, Height);
}

// ---------------------------------------------------------------------------
// Tool-head symbol

void TJobTableView::MachineMessage(Integer Kind, Integer T, Integer D, const TVektor& P, Extended C) {
  switch (Kind) {
    case 2:
    case 33: ToolChanged(T, D); break;
    case 27:
    case 28:
    case 29: MachinePositionChanged(false, P, C); break;
    case 30: MachinePositionChanged(true, P, C); break;
    default: break;
  }
}

void TJobTableView::ToolChanged(Integer T, Integer D) {
  // A tool or edge number of 0 leaves the symbol with its last tool.
  if (T == 0 || D == 0) return;
  TMachine* machine = CurrentMachine();
  if (!machine) return;
  TPlaceRecord rec;
  machine->FindPlaceOfToolEdge(T, D, rec);
  ToolSymbol().SetTool(rec.PlaceNr, rec.Tooltype, nullptr, rec.Correction, rec.OffsetC, rec.Length, rec.Diameter,
                       rec.Direction);
  FRows.RepaintTableView();
}

void TJobTableView::MachinePositionChanged(bool AngleOnly, const TVektor& P, Extended C) {
  TToolDraw& symbol = ToolSymbol();
  // The test looks at the value the message is about, the angle or the position, but both are
  // applied once it has changed.
  if (AngleOnly ? !symbol.AngleChanged(C) : !symbol.PositionChanged(P)) return;
  symbol.BeginUpdate();
  symbol.MoveTo(P);
  symbol.SetAngle(C);
  symbol.EndUpdate();
  // The symbol is moved even while it is switched off, so it stands in the right place when it is
  // switched on; just the repaint is saved.
  if (FToolHeadOn) FRows.RepaintTableView();
}

}  // namespace kl
