/*
 * Checks the picture of the machine tables: finding the stop or panel under a point, selecting,
 * dragging and dropping documents, and painting. Points are given in millimetres and turned into
 * pixels through the view, so the table rectangle and the screen size must be set first. A mouse
 * press selects a document and starts a drag, the drag-over answer tells whether and where it may
 * be dropped, and the drop changes the rows. Painting goes to a recording canvas whose calls are
 * then examined.
 */
#include "joblist/JobTableView.h"
#include <gtest/gtest.h>
#include <cmath>
#include <cstdlib>
#include "geometry/Realwrld.h"
#include "items/Typeitem.h"
#include "machine/Cfgtypes.h"
#include "machine/SimBase.h"
#include "platform/RecordingCanvas.h"
#include "tests/joblist/JobRowsFixture.h"

namespace kl {
namespace {

using test::JobFixture;
using Lines = std::vector<std::string>;

struct TableView : JobFixture {
  std::unique_ptr<TJobTableView> Table;
  TRecordingCanvas Canvas{800, 600};
  void SetUp() override {
    JobFixture::SetUp();
    Table = std::make_unique<TJobTableView>(Rows);
  }
  void TearDown() override {
    // The view works on the fixture's rows and has to go before they do.
    Table.reset();
    JobFixture::TearDown();
  }
  // Two stops 1000 mm apart on a 3000 x 1000 table.
  void TwoStops() {
    Rows.AddStop(1, 1, Vektor(0, 0, 0));
    Rows.AddStop(2, 9, Vektor(1000, 0, 0));
    Table->SetTableRect(MakeFRect(Vektor(-1000, -200, 0), Vektor(2000, 800, 0)));
    Table->View().SetScreenSize(800, 600);
  }
  // Gives the row a document whose panel starts at the stop and extends to the right and upwards:
  // 400 x 300 in row 1 covers X 0 to 400 and Y 0 to 300.
  TKelmDoc& Panel(Integer Row, Double DX, Double DY) {
    TKelmDoc& doc = Rows.Load(Row, Path("Prg" + IntToStr(Row) + ".SPF"));
    doc.ItemPlatte()->Panel()->SetDX(DX);
    doc.ItemPlatte()->Panel()->SetDY(DY);
    return doc;
  }
  // The pixel of a world point. The check inside reports a point that the view could not convert.
  TPoint Screen(Extended X, Extended Y) {
    TPoint s;
    EXPECT_TRUE(Table->View().WorldToScreen(Vektor(X, Y, 0), s));
    return s;
  }
};

TEST_F(TableView, TheNearestStopTakesThePoint) {
  TwoStops();
  Rows.AddStop(1, 2, Vektor(0, 600, 0));
  // The point 0,400 lies 200 from row 3 and 400 from row 1. The point -1001,0 is one millimetre
  // past the left edge and gives 0, meaning no stop, while the edges themselves still belong to
  // the table.
  struct Case {
    Extended X, Y;
    Integer Row;
  } cases[] = {
      {10, 10, 1}, {900, -100, 2}, {500, 0, 1},  // equally near rows 1 and 2: the lower row
      {0, 400, 3},                               // nearer to row 3 than to row 1
      {-1001, 0, 0}, {500, 801, 0},              // outside the table
      {2000, 800, 2},                            // on the table's corner
  };
  for (const Case& c : cases) EXPECT_EQ(Table->StopAtPoint(Vektor(c.X, c.Y, 0)), c.Row) << c.X << "," << c.Y;
}

TEST_F(TableView, OnlyTheNearestStopsPanelIsPicked) {
  TwoStops();
  TKelmDoc& first = Panel(1, 1400, 300);  // reaches past stop 2
  const TPoint inside = Screen(200, 100);
  EXPECT_EQ(Table->DocumentAt(inside.X, inside.Y), &first);
  // On the panel of row 1, but nearer to stop 2, which has none.
  const TPoint far = Screen(1300, 100);
  // X 1300 is 300 from stop 2 but 1300 from stop 1. The nearest stop is chosen first and only its
  // panel is tested, so the panel of row 1 is not found here.
  EXPECT_EQ(Table->DocumentAt(far.X, far.Y), nullptr);
  // Stop 1 is the nearest, but Y 500 lies above its panel, which ends at 300.
  const TPoint beside = Screen(200, 500);
  EXPECT_EQ(Table->DocumentAt(beside.X, beside.Y), nullptr);
}

TEST_F(TableView, PressingAPanelSelectsItAndStartsADragOnlyWhenItsRowMayChange) {
  TwoStops();
  TKelmDoc& first = Panel(1, 400, 300);
  TKelmDoc& second = Panel(2, 400, 300);
  const TPoint p1 = Screen(100, 100);
  const TPoint p2 = Screen(1100, 100);
  EXPECT_TRUE(Table->TableMouseDown(p1.X, p1.Y));
  EXPECT_EQ(Table->SelectedDocument(), &first);
  EXPECT_EQ(Table->DraggedDocument(), &first);
  // Ends the drag only; the panel stays selected, so the click after it can move the grid to its
  // row.
  Table->EndDrag(TDragSource::dsTable);
  EXPECT_TRUE(first.ItemPlatte()->Selected());
  Table->TableClick();
  EXPECT_EQ(Rows.Log.back(), "SetGridRow(1)");

  // Row 2's table is on: nothing is selected, the old panel is unselected.
  Rows.Locked = {2};
  EXPECT_FALSE(Table->TableMouseDown(p2.X, p2.Y));
  EXPECT_EQ(Table->SelectedDocument(), nullptr);
  EXPECT_EQ(Table->DraggedDocument(), nullptr);
  EXPECT_FALSE(first.ItemPlatte()->Selected());
  EXPECT_FALSE(second.ItemPlatte()->Selected());

  // Pressing a row in the grid selects and drags its document just as pressing its panel does. A
  // locked row and row 0 are refused.
  EXPECT_TRUE(Table->GridMouseDown(1));
  EXPECT_EQ(Table->DraggedDocument(), &first);
  Table->TableDblClick();
  EXPECT_EQ(Rows.Log.back(), "EditRowDocument");
  EXPECT_FALSE(Table->GridMouseDown(2));
  EXPECT_FALSE(Table->GridMouseDown(0));
}

TEST(DragDecisions, OverTheTableAndTheGrid) {
  // Has tells that something is dragged, InRow that it lies in a row and not in the preview, and
  // Editable that the target row may change. Row 0 is a place without a stop.
  struct Case {
    bool Has, InRow;
    Integer Row;
    bool Editable;
    bool Accept, Trash;
    Integer Highlight;
  } cases[] = {
      {false, true, 1, true, false, false, 0},  // nothing dragged
      {true, true, 2, true, true, false, 2},
      {true, false, 2, true, true, false, 2},   // from the preview onto a free stop
      {true, false, 2, false, false, false, 0}, // onto a stop of an active table
      {true, true, 2, false, false, false, 0},
      {true, true, 0, true, true, true, 0},     // a row's panel out of the table: thrown away
      {true, false, 0, true, false, true, 0},   // the preview cannot be thrown away
  };
  for (const Case& c : cases) {
    const TDragOverAnswer a = TableDragOver(c.Has, c.InRow, c.Row, c.Editable);
    EXPECT_EQ(a.Accept, c.Accept) << c.Has << c.InRow << c.Row << c.Editable;
    EXPECT_EQ(a.Trash, c.Trash) << c.Has << c.InRow << c.Row << c.Editable;
    EXPECT_EQ(a.Row, c.Highlight) << c.Has << c.InRow << c.Row << c.Editable;
  }
  EXPECT_TRUE(GridDragOver(3, true).Accept);
  // Unlike the table, the grid names the row even when it refuses the drop.
  EXPECT_EQ(GridDragOver(3, false).Row, 3);
  EXPECT_FALSE(GridDragOver(3, false).Accept);
  EXPECT_FALSE(GridDragOver(0, true).Accept);
}

TEST_F(TableView, DroppingMovesRemovesOrPlacesDocuments) {
  TwoStops();
  Rows.AddStop(1, 2, Vektor(0, 600, 0));
  TKelmDoc& first = Panel(1, 400, 300);
  // Row 1 to row 3.
  ASSERT_TRUE(Table->GridMouseDown(1));
  // A move: the document itself goes to row 3 and row 1 is left empty.
  Table->DropDocument(3);
  Table->EndDrag(TDragSource::dsGrid);
  EXPECT_EQ(Rows.GetRowDocument(3), &first);
  EXPECT_EQ(Rows.GetRowDocument(1), nullptr);

  // Out of the table: the row lets it go.
  const TPoint out = Screen(100, 700);
  // The panel now starts at stop 3, at 0,600, so the point 100,700 is on it.
  ASSERT_TRUE(Table->TableMouseDown(out.X, out.Y));
  const TPoint outside = Screen(-1100, 0);
  const TDragOverAnswer a = Table->TableDragOverPoint(outside.X, outside.Y);
  EXPECT_TRUE(a.Accept);
  EXPECT_TRUE(a.Trash);
  // X -1100 is left of the table, whose edge is at -1000. StopAtPoint gives 0 there, and dropping
  // on row 0 takes the document out of its row.
  Table->DropDocument(Table->StopAtPoint(Table->View().ScreenToWorld(outside)));
  Table->EndDrag(TDragSource::dsTable);
  EXPECT_EQ(Rows.Log.back(), "SetRowDocument(3,none)");
  EXPECT_EQ(Rows.GetRowDocument(3), nullptr);
  // The row has let the document go, so the view must not keep pointing to it.
  EXPECT_EQ(Table->SelectedDocument(), nullptr);
}

TEST_F(TableView, APreviewFileGoesOntoAFreeStopOnly) {
  TwoStops();
  Rows.Locked = {2};
  TKelmDoc& preview = Table->PreviewDocument();
  Table->StartPreviewDrag();
  EXPECT_EQ(Table->SelectedDocument(), &preview);
  const TPoint onActive = Screen(1000, 0);
  const TDragOverAnswer refused = Table->TableDragOverPoint(onActive.X, onActive.Y);
  EXPECT_FALSE(refused.Accept);
  EXPECT_EQ(Table->HighlightedRow(), 0);
  // Dropped although the answer was no: DropDocument checks the row itself and leaves the preview
  // as it was.
  Table->DropDocument(2);
  EXPECT_EQ(Rows.GetRowDocument(2), nullptr);
  EXPECT_EQ(&Table->PreviewDocument(), &preview);

  const TPoint onFree = Screen(0, 0);
  EXPECT_TRUE(Table->TableDragOverPoint(onFree.X, onFree.Y).Accept);
  EXPECT_EQ(Table->HighlightedRow(), 1);
  Table->DropDocument(1);
  Table->EndDrag(TDragSource::dsPreview);
  // The same object, not a copy, moves into the row.
  EXPECT_EQ(Rows.GetRowDocument(1), &preview);
  EXPECT_EQ(Table->HighlightedRow(), 0);
  // The browser has a document of its own again.
  EXPECT_NE(&Table->PreviewDocument(), &preview);
}

TEST_F(TableView, SelectingAMissingFileEmptiesThePreview) {
  Table->SelectFile(Path("nothing.ldf"));
  EXPECT_EQ(Table->PreviewDocument().AktFile(), "");
  // An empty preview draws nothing at all.
  Table->PaintPreview(Canvas, 100, 80);
  EXPECT_TRUE(Canvas.Calls.empty());
}

// The vertical lines drawn, as X in screen pixels and pen colour.
std::vector<std::pair<Integer, TColor>> VerticalLines(const TRecordingCanvas& C) {
  std::vector<std::pair<Integer, TColor>> r;
  // Starts at 1 because each call is compared with the one before it. A line counts when a MoveTo
  // is directly followed by a LineTo with the same X and another Y; its colour is that of the pen
  // at the LineTo.
  for (size_t i = 1; i < C.Calls.size(); ++i) {
    const auto& a = C.Calls[i - 1];
    const auto& b = C.Calls[i];
    if (a.Op == "MoveTo" && b.Op == "LineTo" && a.Args[0] == b.Args[0] && a.Args[1] != b.Args[1])
      r.push_back({b.Args[0], b.Pen.Color});
  }
  return r;
}

TEST_F(TableView, RasterLinesTakeTheSecondColourAtTheModulo) {
  Table->SetTableRect(MakeFRect(Vektor(-1000, -500, 0), Vektor(1000, 500, 0)));
  TRealWorld& view = Table->View();
  view.SetCanvas(&Canvas);
  view.SetScreenSize(800, 600);
  TGridDef grid;
  grid.RefEdge = 1;
  grid.P1 = Vektor(1000, 400, 0);
  grid.P2 = Vektor(-1000, -400, 0);
  grid.DistX = 100;
  grid.DistY = 0;
  grid.ModX = 5;
  Table->DrawRaster(grid, Vektor(0, 0, 0));
  auto lines = VerticalLines(Canvas);
  // From -1000 to 1000 in steps of 100 there are 21 lines, both ends included.
  ASSERT_EQ(lines.size(), 21u);
  Integer second = 0;
  for (const auto& [x, color] : lines) {
    TVektor w = view.ScreenToWorld({x, 300});
    // Turns the pixel back into a line number. A pixel is only a few millimetres wide, so rounding
    // to the nearest 100 undoes the loss: an X of 498 gives 5.
    const long k = std::lround(static_cast<double>(w.x) / 100);
    EXPECT_EQ(color, k % 5 == 0 ? 8388608 : 8421504) << k;
    if (color == 8388608) ++second;
  }
  EXPECT_EQ(second, 5);  // 0, +-500, +-1000

  Canvas.Clear();
  // A modulo of 0 means no second colour and must not be used as a divisor.
  grid.ModX = 0;
  Table->DrawRaster(grid, Vektor(0, 0, 0));
  lines = VerticalLines(Canvas);
  ASSERT_EQ(lines.size(), 21u);
  for (const auto& l : lines) EXPECT_EQ(l.second, 8421504);

  // The raster moves with its reference edge, and the reference line is
  // always drawn.
  Canvas.Clear();
  grid.DistX = 0;
  Table->DrawRaster(grid, Vektor(50, 0, 0));
  lines = VerticalLines(Canvas);
  ASSERT_EQ(lines.size(), 1u);
  // The tolerance covers the rounding to whole pixels, about 2.5 mm each with 2000 mm on 800
  // pixels.
  EXPECT_NEAR(static_cast<double>(view.ScreenToWorld({lines[0].first, 300}).x), 50, 3);
  view.SetCanvas(nullptr);
}

TEST_F(TableView, PaintingDrawsTheDocumentsAndTheHighlightLast) {
  TwoStops();
  Panel(1, 400, 300);
  bool consoles = false;
  Table->OnDrawConsoles = [&](TRealWorld&) { consoles = true; };
  Table->SelectDocument(Rows.GetRowDocument(1));
  Table->HighlightRow(2);
  Table->Paint(Canvas, 800, 600);
  EXPECT_TRUE(consoles);
  // The canvas belongs to the caller, so the view must not hold on to it after painting.
  EXPECT_EQ(Table->View().Canvas(), nullptr);
  ASSERT_FALSE(Canvas.Calls.empty());
  // The highlight: a white marker, then the panel's rectangle at stop 2 in
  // not-xor.
  const TCanvasCall& last = Canvas.Calls.back();
  // In not-xor mode drawing the same rectangle again restores the picture beneath it.
  EXPECT_EQ(last.Pen.Mode, pmNotXor);
  bool whiteMarker = false;
  for (const auto& c : Canvas.Calls)
    if (c.Op == "Ellipse" && c.Pen.Color == clWhite) whiteMarker = true;
  EXPECT_TRUE(whiteMarker);
}

}  // namespace
}  // namespace kl

namespace kl {
namespace {

TEST_F(TableView, TheToolHeadFollowsTheMachinePosition) {
  TwoStops();
  TToolDraw& symbol = Table->ToolSymbol();
  const TVektor p = Vektor(120, 340, 5);
  EXPECT_TRUE(symbol.PositionChanged(p));
  Table->MachineMessage(27, 0, 0, p, 0);
  // After message 27 the symbol holds this position, so the same one no longer counts as a change.
  // Message 30 does the same for the angle.
  EXPECT_FALSE(symbol.PositionChanged(p));
  EXPECT_TRUE(symbol.AngleChanged(90));
  Table->MachineMessage(30, 0, 0, p, 90);
  EXPECT_FALSE(symbol.AngleChanged(90));
  // Tool messages without a machine or with a zero number change nothing.
  const Integer place = symbol.PlaceNr();
  Table->MachineMessage(2, 5, 0, p, 90);
  Table->MachineMessage(33, 5, 1, p, 90);
  EXPECT_EQ(symbol.PlaceNr(), place);
  // Switched on, the symbol is shown and the picture repainted.
  const Integer before = Rows.Repaints;
  Table->ToggleToolHead();
  EXPECT_TRUE(Table->ToolHeadOn());
  // The symbol is visible at an update count of 0; switching it off raises the count to 1 again.
  EXPECT_EQ(symbol.UpdateCount(), 0);
  EXPECT_GT(Rows.Repaints, before);
  Table->ToggleToolHead();
  EXPECT_EQ(symbol.UpdateCount(), 1);
}

}  // namespace
}  // namespace kl
