// DXF panel import: rectangle recognition, the panel finder with its unit
// check, the loader base (blocks, chaining, faces) and the two layer
// dialects, on drawings built with the document model and written to files.
#include "document/KlDxfImport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "document/KlDxfExport.h"

#include "platform/Paths.h"
#include "platform/SysUtils.h"
#include "tests/document/DxfPanel.h"
#include "tests/support/DxfDrawings.h"
#include "tests/support/Mutator.h"

namespace kl::nvdxf::test {
namespace {

// --------------------------------------------------------------- rectangles

TEST(PolylineRect, Recognition) {
  auto Square = MakeCurve({{0, 0, 0}, {600, 0, 0}, {600, 400, 0}, {0, 400, 0}, {0, 0, 0}}, false,
                          7, "0");
  TPolylineRect R;
  ASSERT_TRUE(R.LoadFromCurve(*Square, false));
  EXPECT_TRUE(R.IsAxisParallel());
  EXPECT_TRUE(Near(R.Size(), {600, 400, 0}));
  EXPECT_TRUE(Near(R.FirstCorner(), {0, 0, 0}));
  EXPECT_TRUE(Near(R.OppositeCorner(), {600, 400, 0}));
  EXPECT_TRUE(Near(R.CentreLineStart(), {0, 200, 0}));
  EXPECT_TRUE(Near(R.CentreLineEnd(), {600, 200, 0}));

  // Turned by 10 degrees: a rectangle, but not along the axes.
  std::vector<TVektor> Turned;
  for (const TVektor& P : std::vector<TVektor>{{0, 0, 0}, {600, 0, 0}, {600, 400, 0}, {0, 400, 0}})
    Turned.push_back(RotVektor(10 * GradPi, P));
  auto T = MakeCurve(Turned, true, 7, "0");
  ASSERT_TRUE(R.LoadFromCurve(*T, false));
  EXPECT_FALSE(R.IsAxisParallel());

  // Sides 100 and 300: asked for the long side first, it starts at corner 1.
  auto Narrow = MakeCurve({{0, 0, 0}, {100, 0, 0}, {100, 300, 0}, {0, 300, 0}}, true, 7, "0");
  ASSERT_TRUE(R.LoadFromCurve(*Narrow, true));
  EXPECT_TRUE(Near(R.Size(), {300, 100, 0}));
  EXPECT_TRUE(Near(R.FirstCorner(), {100, 0, 0}));
  ASSERT_TRUE(R.LoadFromCurve(*Narrow, false));
  EXPECT_TRUE(Near(R.Size(), {100, 300, 0}));

  // Not rectangles: open with four vertices, a bulge, a slanted side, five
  // vertices that do not close.
  struct TCase {
    std::vector<TVektor> Points;
    bool Closed;
  } Cases[] = {
      {{{0, 0, 0}, {10, 0, 0}, {10, 5, 0}, {0, 5, 0}}, false},
      {{{0, 0, 0}, {10, 0, 0.5}, {10, 5, 0}, {0, 5, 0}}, true},
      {{{0, 0, 0}, {10, 0, 0}, {12, 5, 0}, {0, 5, 0}}, true},
      {{{0, 0, 0}, {10, 0, 0}, {10, 5, 0}, {0, 5, 0}, {0, 1, 0}}, false},
      {{{0, 0, 0}, {10, 0, 0}, {10, 5, 0}}, true},
  };
  for (const TCase& C : Cases) {
    TPolylineRect X;
    EXPECT_FALSE(X.LoadFromCurve(*MakeCurve(C.Points, C.Closed, 7, "0"), false));
    EXPECT_FALSE(X.Valid);
    try {
      (void)X.Size();
      ADD_FAILURE() << "no error";
    } catch (const EPolylineRect& E) {
      EXPECT_EQ(E.Message(), "TPolylineRect: Data not valid!");
    }
  }
}

// ------------------------------------------------------------ loader base

TEST_F(DxfPanelTest, OutlineGivesThePanel) {
  TDxfFile F;
  AddOutline(F);
  F.SaveToFile(Tmp("panel.dxf"));
  TDxfPanelLoader1 L;
  auto P = L.Load(Tmp("panel.dxf"));
  EXPECT_DOUBLE_EQ(P->DX(), 600);
  EXPECT_DOUBLE_EQ(P->DY(), 400);
  EXPECT_DOUBLE_EQ(P->DZ(), 19);
  EXPECT_TRUE(Near(L.Origin, {0, 0, 0}));
  EXPECT_EQ(P->Elements().Count(), 0);
  EXPECT_EQ(FDxfFactor, 1);
  EXPECT_EQ(L.Platte, nullptr);
}

TEST_F(DxfPanelTest, OutlineAndPanelLinesInTheFinder) {
  // A turned outline is no outline; panel lines widen the extents; an
  // outline drawn elsewhere moves the origin.
  TDxfFile F;
  std::vector<TVektor> Turned;
  for (const TVektor& P : std::vector<TVektor>{{0, 0, 0}, {600, 0, 0}, {600, 400, 0}, {0, 400, 0}})
    Turned.push_back(RotVektor(10 * GradPi, P));
  AddCurve(F, Turned, true, 7, "0", -19);
  TDxfPanelDimFinder1 D;
  D.VisitFile(F);
  EXPECT_FALSE(D.Found());
  EXPECT_EQ(D.DX(), 0);

  TDxfFile G;
  AddCurve(G, {{100, 50, 0}, {700, 50, 0}, {700, 450, 0}, {100, 450, 0}}, true, 7, "0", -19);
  AddLine(G, {0, 0, 0}, {10, 0, 0}, 1, "0", -30);  // not the panel colour
  TDxfPanelDimFinder1 E;
  E.VisitFile(G);
  EXPECT_TRUE(E.Found());
  EXPECT_NEAR(E.DX(), 600, 1e-9);
  EXPECT_NEAR(E.DY(), 400, 1e-9);
  EXPECT_EQ(E.Thickness, 19);
  EXPECT_TRUE(Near(E.Origin(), {100, 50, 0}));

  TDxfFile H;
  AddLine(H, {0, 0, 0}, {500, 0, 0}, 7, "0", -18);
  AddLine(H, {500, 0, 0}, {500, 300, 0}, 7, "0", -18);
  TDxfPanelDimFinder1 K;
  K.VisitFile(H);
  EXPECT_NEAR(K.DX(), 500, 1e-9);
  EXPECT_NEAR(K.DY(), 300, 1e-9);
  EXPECT_EQ(K.Thickness, 18);
}

TEST_F(DxfPanelTest, ThinDrawingsAreInches) {
  TDxfFile F;
  AddOutline(F, 23.5L, 15.75L, 0.75L);
  AddCircle(F, {2, 1, 0}, 0.25L, 5, "0", -0.5L);
  F.SaveToFile(Tmp("inch.dxf"));
  auto P = TDxfPanelLoader1().Load(Tmp("inch.dxf"));
  EXPECT_DOUBLE_EQ(static_cast<double>(FDxfFactor), 25.4);
  EXPECT_NEAR(P->DX(), 596.9, 1e-9);
  EXPECT_NEAR(P->DY(), 400.05, 1e-9);
  EXPECT_NEAR(P->DZ(), 19.05, 1e-9);
  auto B = ItemsOf<TItemBohrung>(*P);
  ASSERT_EQ(B.size(), 1u);
  EXPECT_NEAR(B[0]->Diameter()->Value(), 12.7, 1e-9);
  EXPECT_NEAR(B[0]->Depth()->Value(), 12.7, 1e-9);
  EXPECT_TRUE(Near(RefOf(B[0], B[0]->Pos()), {50.8, 25.4, 0}));

  // A millimetre drawing next: read with 25.4 it is far too thick.
  TDxfFile G;
  AddOutline(G);
  AddCircle(G, {100, 50, 0}, 4, 5, "0", -12);
  G.SaveToFile(Tmp("mm.dxf"));
  auto Q = TDxfPanelLoader1().Load(Tmp("mm.dxf"));
  EXPECT_EQ(FDxfFactor, 1);
  EXPECT_NEAR(Q->DX(), 600, 1e-9);
  EXPECT_NEAR(Q->DZ(), 19, 1e-9);
  auto C = ItemsOf<TItemBohrung>(*Q);
  ASSERT_EQ(C.size(), 1u);
  EXPECT_TRUE(Near(RefOf(C[0], C[0]->Pos()), {100, 50, 0}));
  EXPECT_NEAR(C[0]->Diameter()->Value(), 8, 1e-9);
}

TEST_F(DxfPanelTest, MissingFileAndDrawingWithoutPanel) {
  auto P = TDxfPanelLoader1().Load(Tmp("none.dxf"));
  EXPECT_EQ(P->Elements().Count(), 0);

  // No outline: the items stay where they are drawn.
  FDxfMinHeight = 0;
  TDxfFile F;
  AddCircle(F, {30, 20, 0}, 4, 5, "0", -10);
  F.SaveToFile(Tmp("free.dxf"));
  TDxfPanelLoader1 L;
  auto Q = L.Load(Tmp("free.dxf"));
  EXPECT_TRUE(Near(L.Origin, {0, 0, 0}));
  EXPECT_EQ(Q->DX(), 0);
  auto B = ItemsOf<TItemBohrung>(*Q);
  ASSERT_EQ(B.size(), 1u);
  EXPECT_TRUE(Near(RefOf(B[0], B[0]->Pos()), {30, 20, 0}));
}

TEST_F(DxfPanelTest, FacesAndPanelPoints) {
  TDxfPanelLoader1 L;
  struct TCase {
    TVektor N;
    bool Exact;
    Integer Face;
  } Cases[] = {
      {{0, 0, 1}, true, 0},    {{0, 0, -1}, true, 5},  {{-1, 0, 0}, true, 1},
      {{0, -1, 0}, true, 2},   {{1, 0, 0}, true, 3},   {{0, 1, 0}, true, 4},
      {{0.7L, 0.7L, 0}, true, -1}, {{-0.9L, -0.1L, 0}, false, 1}, {{0.1L, 0.9L, 0}, false, 4},
  };
  for (const TCase& C : Cases) EXPECT_EQ(L.FaceFromExtrusion(C.N, C.Exact), C.Face);
  L.Origin = TVektor{10, 20, 0};
  EXPECT_TRUE(Near(L.PanelPoint({15, 25, -3}, 0, 2), {5, 5, 5}));
  EXPECT_TRUE(Near(L.PanelPoint({15, 25, 0}, 3, 2), {3, 5, 0}));
  EXPECT_TRUE(Near(L.PanelPoint({15, 25, 0}, 5, 2), {5, 5, -2}));
}

TEST_F(DxfPanelTest, HorizontalCirclesTakeTheNearestSide) {
  TDxfFile F;
  AddOutline(F);
  for (auto [X, N] : std::vector<std::pair<Extended, TVektor>>{
           {0.5L, {1, 0, 0}}, {0.5L, {-1, 0, 0}}, {599, {1, 0, 0}}}) {
    TDxfCircle* C = AddCircle(F, DxfWcsToOcs({X, 200, -9.5L}, N), 4, 5, "0", -30);
    C->Extrusion = N;
  }
  // A turned extrusion: not exactly a quarter turn, still the nearest side.
  TDxfCircle* C = AddCircle(F, DxfWcsToOcs({300, 399, -9}, VektorNormalize({0.7L, 0.7L, 0})), 4,
                            5, "0", -30);
  C->Extrusion = VektorNormalize({0.7L, 0.7L, 0});
  auto* A = AddCurve<TDxfPolyline>(F, {{0, 0, 0}, {10, 0, 0}}, false, 1, "0");
  A->Extrusion = C->Extrusion;  // no exact quarter turn: the arc piece is dropped
  F.SaveToFile(Tmp("h.dxf"));
  auto P = TDxfPanelLoader1().Load(Tmp("h.dxf"));
  auto B = ItemsOf<TItemBohrung>(*P);
  ASSERT_EQ(B.size(), 4u);
  EXPECT_EQ(B[0]->Side(), 1);
  EXPECT_EQ(B[1]->Side(), 1);
  EXPECT_EQ(B[2]->Side(), 3);
  EXPECT_EQ(B[3]->Side(), 4);
  EXPECT_TRUE(Near(RefOf(B[0], B[0]->Pos()), {0.5L, 200, 9.5L}, 1e-3L));
  EXPECT_EQ(ItemsOf<TItemLine>(*P).size(), 0u);
}

// A block "K" holding a contour start circle of radius 5 at its origin.
std::unique_ptr<TDxfBlock> ContourBlock(const std::string& Layer, Extended Thickness) {
  auto Block = std::make_unique<TDxfBlock>();
  Block->Name = "K";
  auto Start = std::make_unique<TDxfCircle>();
  Start->Radius = 5;
  Start->Color = 2;
  Start->Layer = Layer;
  Start->Thickness = Thickness;
  Block->AddEntity(std::move(Start));
  return Block;
}

// F with Block inserted once at At, written to Name and loaded in dialect 0.
std::unique_ptr<TItemPlatte> LoadInserted(TDxfFile& F, std::unique_ptr<TDxfBlock> Block, const TVektor& At,
                                          const std::string& Name) {
  auto Ins = std::make_unique<TDxfInsert>();
  Ins->BlockName = Block->Name;
  Ins->Point = At;
  F.AddBlock(std::move(Block));
  F.AddEntity(std::move(Ins));
  F.SaveToFile(Name);
  return TDxfPanelLoader1().Load(Name);
}

TEST_F(DxfPanelTest, BlockWithAStartCircleBecomesOneContour) {
  TDxfFile F;
  AddOutline(F);
  auto Block = std::make_unique<TDxfBlock>();
  Block->Name = "K";
  auto Start = std::make_unique<TDxfCircle>();
  Start->Point = TVektor{10, 10, 0};
  Start->Radius = 5;
  Start->Color = 2;
  Start->Layer = "5_TT$3$";
  Start->Thickness = -6;
  Block->AddEntity(std::move(Start));
  auto Line = [&](TVektor A, TVektor B) {
    auto L = std::make_unique<TDxfLine>();
    L->Point = A;
    L->Point2 = B;
    L->Color = 1;
    L->Layer = "5";
    L->Thickness = -6;
    return L;
  };
  // Out of order, the middle one drawn backwards.
  Block->AddEntity(Line({110, 10, 0}, {110, 60, 0}));
  Block->AddEntity(Line({110, 10, 0}, {10, 10, 0}));
  Block->AddEntity(Line({110, 60, 0}, {10, 60, 0}));
  auto P = LoadInserted(F, std::move(Block), TVektor{100, 100, 0}, Tmp("block.dxf"));
  ASSERT_EQ(P->Elements().Count(), 1);
  auto* K = dynamic_cast<TItemKontur*>(P->Elements().Items(0));
  ASSERT_NE(K, nullptr);
  EXPECT_EQ(K->Tooltype()->Value(), 3);
  EXPECT_EQ(K->Feed()->Value(), 50);
  EXPECT_NEAR(K->Diameter()->Value(), 10, 1e-9);
  ASSERT_EQ(K->Count(), 3);
  const TVektor Path[4] = {{110, 110, 6}, {210, 110, 6}, {210, 160, 6}, {110, 160, 6}};
  for (Integer I = 0; I < 3; ++I) {
    auto* E = dynamic_cast<TItemLine*>(K->Elements().Items(I));
    ASSERT_NE(E, nullptr);
    EXPECT_TRUE(Near(RefOf(E, E->P0()), Path[I])) << I;
    EXPECT_TRUE(Near(RefOf(E, E->P1()), Path[I + 1])) << I;
  }
  EXPECT_TRUE(Reports.empty());
}

// A long block chains in path order, whatever the order and direction of its
// lines; a line at another depth continues the path in the side's plane.
TEST_F(DxfPanelTest, ALongBlockChainsInPathOrder) {
  constexpr int N = 3000;
  TDxfFile F;
  AddOutline(F);
  auto Block = ContourBlock("5", -6);
  // A staircase from the origin, listed backwards; every third line is
  // drawn from its end and every fifth lies deeper.
  auto Corner = [](int K) { return TVektor{(K + 1) / 2 * 0.5L, K / 2 * 0.25L, 0}; };
  for (int K = N - 1; K >= 0; --K) {
    auto L = std::make_unique<TDxfLine>();
    L->Point = K % 3 == 1 ? Corner(K + 1) : Corner(K);
    L->Point2 = K % 3 == 1 ? Corner(K) : Corner(K + 1);
    L->Color = 1;
    L->Layer = "5";
    L->Thickness = K % 5 == 4 ? -8 : -6;
    Block->AddEntity(std::move(L));
  }
  auto P = LoadInserted(F, std::move(Block), TVektor{10, 10, 0}, Tmp("long.dxf"));
  ASSERT_EQ(P->Elements().Count(), 1);
  auto* K = dynamic_cast<TItemKontur*>(P->Elements().Items(0));
  ASSERT_NE(K, nullptr);
  ASSERT_EQ(K->Count(), N);
  for (Integer I = 0; I < N; ++I) {
    auto* E = dynamic_cast<TItemLine*>(K->Elements().Items(I));
    ASSERT_NE(E, nullptr);
    const TVektor A = RefOf(E, E->P0()), B = RefOf(E, E->P1());
    const TVektor WantA = AddVektor(Corner(I), TVektor{10, 10, 0});
    const TVektor WantB = AddVektor(Corner(I + 1), TVektor{10, 10, 0});
    ASSERT_TRUE(Near(TVektor{A.x, A.y, 0}, WantA) && Near(TVektor{B.x, B.y, 0}, WantB))
        << I << ": " << A.x << "," << A.y << " " << B.x << "," << B.y;
    EXPECT_NEAR(A.z, I % 5 == 4 ? 8 : 6, 1e-9) << I;
  }
  EXPECT_TRUE(Reports.empty());
}

TEST_F(DxfPanelTest, EntityErrorsGoToTheReportHook) {
  TDxfFile F;
  AddLine(F, {0, 0, 0}, {10, 0, 0}, 1, "0");
  AddCircle(F, {0, 0, 0}, 4, 5, "0");
  TDxfPanelLoader1 L;
  L.VisitFile(F);  // no Load: no group to put items in
  ASSERT_EQ(Reports.size(), 2u);
  EXPECT_EQ(Reports[0], "TDxfLine: TDxfPanelLoader1: No Instance!");
}

// A block inserted 10,000 times with a scale other than 1 (a 472-byte file):
// both passes of an import meet every insert, and each used to hand its
// report over, 20,000 of them for one import. The import hands the report
// over once with its count, in either dialect, to the box and to the log;
// what it loads stays the same (an empty group per instance of the outer
// block).
TEST_F(DxfPanelTest, ARepeatedReportIsHandedOverOnceWithItsCount) {
  const std::string In = std::string(KL_TEST_DATA) + "/nvdxf/repeated-insert-reports.DXF";
  const std::string Once =
      "TDxfInsert: INSERT of block \"Q\" ignored: only the scale 1 is supported (10000 mal)";
  auto Check = [](const TItemPlatte& P) {
    ASSERT_EQ(P.Elements().Count(), 10000);
    for (Integer I = 0; I < P.Elements().Count(); ++I) {
      auto* G = dynamic_cast<TItemGruppe*>(P.Elements().Items(I));
      ASSERT_NE(G, nullptr) << I;
      ASSERT_EQ(G->Elements().Count(), 0) << I;
    }
  };
  for (Integer Dialect : {0, 1}) {
    SCOPED_TRACE(Dialect);
    Reports.clear();
    FDxfFactor = 1;
    auto P = Dialect == 0 ? TDxfPanelLoader1().Load(In) : TDxfPanelLoader2().Load(In);
    EXPECT_EQ(Reports, std::vector<std::string>{Once});
    Check(*P);
  }
  // Without the editor's box the report is one line of the exception log.
  const std::string OldExe = ExePath();
  SetExePath(Dir.string() + "/");
  DxfReportHook = LogDxfReport;
  FDxfFactor = 1;
  auto P = TDxfPanelLoader1().Load(In);
  SetExePath(OldExe);
  Check(*P);
  const std::string Log = ReadBytes(Tmp("EXCEPT.TXT"));
  EXPECT_EQ(std::count(Log.begin(), Log.end(), '\n'), 1) << Log.substr(0, 500);
  EXPECT_NE(Log.find("/" + Once.substr(std::string("TDxfInsert: ").size()) + "\r\n"), std::string::npos)
      << Log.substr(0, 500);
}

// 2,000 blocks, each inserted once at scale 2: every insert is a report of
// its own (the block's name is in it). The import hands over the first 50
// in the order they came, then one line that counts the others, to the box
// and to the log alike; a report both passes met counts once.
TEST_F(DxfPanelTest, ManyDifferentReportsAreHandedOverAsFiftyAndACount) {
  const std::string In = Tmp("scaled-blocks.DXF");
  WriteBytes(In, ScaledInsertsDxf(2000));
  auto Scaled = [](int I) {
    return "INSERT of block \"B" + std::to_string(I) + "\" ignored: only the scale 1 is supported";
  };
  const std::string Rest = "\x85 und 1950 weitere Meldungen";
  for (Integer Dialect : {0, 1}) {
    SCOPED_TRACE(Dialect);
    Reports.clear();
    FDxfFactor = 1;
    auto P = Dialect == 0 ? TDxfPanelLoader1().Load(In) : TDxfPanelLoader2().Load(In);
    EXPECT_EQ(P->Elements().Count(), 0);
    ASSERT_EQ(Reports.size(), 51u);
    for (int I = 0; I < 50; ++I) ASSERT_EQ(Reports[I], "TDxfInsert: " + Scaled(I)) << I;
    EXPECT_EQ(Reports[50], ": " + Rest);
  }
  // The log gets the same lines.
  const std::string OldExe = ExePath();
  SetExePath(Dir.string() + "/");
  DxfReportHook = LogDxfReport;
  FDxfFactor = 1;
  TDxfPanelLoader1().Load(In);
  SetExePath(OldExe);
  const std::string Log = ReadBytes(Tmp("EXCEPT.TXT"));
  EXPECT_EQ(std::count(Log.begin(), Log.end(), '\n'), 51) << Log.substr(0, 500);
  const std::size_t First = Log.find("/" + Scaled(0) + "\r\n"), Last = Log.find("/" + Scaled(49) + "\r\n");
  EXPECT_NE(First, std::string::npos) << Log.substr(0, 500);
  EXPECT_NE(Last, std::string::npos) << Log.substr(0, 500);
  EXPECT_LT(First, Last);
  EXPECT_EQ(Log.substr(Log.size() - Rest.size() - 3), "/" + Rest + "\r\n");
}

// The second dialect converts a milled polyline and a groove polyline piece
// by piece, outside the loader's own walk. With every vertex but the first
// beyond what a position can be rounded to, each piece fails: its reports
// count with the import's others, as one line with its count, and with 60
// distinct reports of scaled blocks after them the box gets 50 lines and
// the count of the others.
TEST_F(DxfPanelTest, TheReportsOfACurvesPiecesCountWithTheImports) {
  std::string Curves;
  auto Polyline = [&Curves](const char* Color, int Huge) {
    AppendDxfGroup(Curves, 0, "POLYLINE");
    AppendDxfGroup(Curves, 8, "RT_TT5");
    AppendDxfGroup(Curves, 62, Color);
    AppendDxfGroup(Curves, 66, "1");
    AppendDxfReal(Curves, 39, -4);
    AppendDxfGroup(Curves, 0, "VERTEX");
    AppendDxfReal(Curves, 10, 10);
    AppendDxfReal(Curves, 20, 10);
    for (int I = 1; I <= Huge; ++I) {
      AppendDxfGroup(Curves, 0, "VERTEX");
      AppendDxfGroup(Curves, 10, "1e300");
      AppendDxfReal(Curves, 20, I);
    }
    AppendDxfGroup(Curves, 0, "SEQEND");
  };
  Polyline("1", 100);  // a milled contour: 100 pieces
  Polyline("2", 1);    // a groove: one piece
  std::string Text = ScaledInsertsDxf(60);
  Text.insert(Text.find("SEQEND\r\n") + 8, Curves);  // after the outline
  WriteBytes(Tmp("pieces.dxf"), Text);
  auto P = TDxfPanelLoader2().Load(Tmp("pieces.dxf"));
  ASSERT_EQ(Reports.size(), 51u);
  EXPECT_EQ(Reports[0].rfind("TDxfLine: ", 0), 0u) << Reports[0];
  EXPECT_EQ(Reports[0].substr(Reports[0].size() - 10), " (101 mal)") << Reports[0];
  for (int I = 1; I < 50; ++I)
    EXPECT_EQ(Reports[I], "TDxfInsert: INSERT of block \"B" + std::to_string(I - 1) +
                              "\" ignored: only the scale 1 is supported");
  EXPECT_EQ(Reports[50], ": \x85 und 11 weitere Meldungen");
  // The contour keeps its start; none of its pieces came in.
  auto K = ItemsOf<TItemKontur>(*P);
  ASSERT_EQ(K.size(), 1u);
  EXPECT_EQ(K[0]->Count(), 0);
  EXPECT_TRUE(ItemsOf<TItemNut>(*P).empty());
}

TEST_F(DxfPanelTest, SideFacesOfLinesAndArcs) {
  TDxfFile F;
  AddOutline(F);
  // A milled line on face 3 keeps its X measured from the panel's far end.
  TDxfLine* L = AddLine(F, {600, 100, -5}, {600, 200, -5}, 1, "5", -10);
  L->Extrusion = TVektor{1, 0, 0};
  TDxfLine* Up = AddLine(F, {0, 0, 0}, {10, 0, 0}, 1, "5", 0.1L);  // positive thickness
  (void)Up;
  auto Arc = std::make_unique<TDxfArc>();
  Arc->Extrusion = TVektor{-1, 0, 0};
  Arc->Point = DxfWcsToOcs({0, 200, -9}, Arc->Extrusion);
  Arc->Radius = 5;
  Arc->SetSweep(Pi05);
  Arc->Color = 1;
  Arc->Thickness = -3;
  F.AddEntity(std::move(Arc));
  F.SaveToFile(Tmp("side.dxf"));
  auto P = TDxfPanelLoader1().Load(Tmp("side.dxf"));
  EXPECT_TRUE(Reports.empty()) << Reports.front();
  auto Lines = ItemsOf<TItemLine>(*P);
  ASSERT_EQ(Lines.size(), 1u);
  EXPECT_EQ(Lines[0]->Side(), 3);
  EXPECT_EQ(Lines[0]->P0()->PosX()->RefType(), 2);
  EXPECT_TRUE(Near(RefOf(Lines[0], Lines[0]->P0()), {590, 100, 5}));
  EXPECT_TRUE(Near(RefOf(Lines[0], Lines[0]->P1()), {590, 200, 5}));
  auto Arcs = ItemsOf<TItemArc>(*P);
  ASSERT_EQ(Arcs.size(), 1u);
  EXPECT_EQ(Arcs[0]->Side(), 1);
  const TArcTransfer T = Arcs[0]->GetTransferData();
  EXPECT_NEAR(T.Radius, 5, 1e-6);
  EXPECT_NEAR(std::fabs(T.Angle), Pi05, 1e-6);
}

TEST(DxfEvaluate, RestrictedExpressions) {
  EXPECT_EQ(DxfEvaluate("2+3"), "5");
  EXPECT_EQ(DxfEvaluate("NoSuchName"), "");
  EXPECT_EQ(DxfEvaluate("2+"), "");
}

TEST_F(DxfPanelTest, ToolTypeTextsGoThroughTheLoadersEvaluation) {
  TDxfFile F;
  AddOutline(F);
  AddCircle(F, {50, 50, 0}, 4, 5, "3_TT$TOOL$", -12);
  AddCircle(F, {80, 50, 0}, 4, 5, "3_TT$OTHER$", -12);
  F.SaveToFile(Tmp("tt.dxf"));
  TDxfPanelLoader1 L;
  L.OnEvaluate = [](const std::string& T) { return T == "TOOL" ? std::string("9") : ""; };
  auto P = L.Load(Tmp("tt.dxf"));
  auto B = ItemsOf<TItemBohrung>(*P);
  ASSERT_EQ(B.size(), 2u);
  EXPECT_EQ(B[0]->Tooltype()->Expression(), "TOOL");
  EXPECT_EQ(B[0]->Tooltype()->Value(), 9);
  // A text that does not evaluate is dropped: the palette's tool type stays.
  EXPECT_FALSE(B[1]->Tooltype()->HasExpression());
  EXPECT_EQ(B[1]->Tooltype()->Value(), 4);
}

// ---------------------------------------------------------------- dialect 0

TEST(DxfLayerWords, Values) {
  struct TCase {
    std::string Layer;
    bool Switch;
    Integer Correction, Option, Feed;
    bool Clearing;
    Extended Radius;
    std::string Tool;
  } Cases[] = {
      {"15_TT$7$", false, 1, 1, 50, true, 0, "7"},
      {"15_TT$7$", true, 2, 1, 50, true, 0, "7"},
      {"20", false, 2, 2, 100, true, 0, "-"},
      {"35", false, 0, 0, 50, true, 0, "-"},
      {"ABC", false, 0, 0, 100, true, 0, "-"},
      {"10 C R12.5", false, 1, 1, 100, false, 12.5L, "-"},
      {"10__cut  r2.5_tt$A+1$", false, 1, 1, 100, false, 2.5L, "A+1"},
      {"10 R", false, 1, 1, 100, true, 0, "-"},
      {"10 RX", false, 1, 1, 100, true, 0, "-"},
      {"", false, 0, 0, 100, true, 0, "-"},
  };
  const Boolean Old = FSwitchCorrection;
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Layer);
    FSwitchCorrection = C.Switch;
    TDxfLayerWords W(C.Layer);
    EXPECT_EQ(W.Correction(), C.Correction);
    EXPECT_EQ(W.PocketOption(), C.Option);
    EXPECT_EQ(W.Feed(), C.Feed);
    EXPECT_EQ(W.Clearing(), C.Clearing);
    EXPECT_EQ(static_cast<double>(W.CornerRadius()), static_cast<double>(C.Radius));
    EXPECT_EQ(W.ToolType("-"), C.Tool);
  }
  FSwitchCorrection = Old;
  std::string Rest;
  EXPECT_TRUE(TDxfLayerWords("a_b").FindWord(" ", Rest));
  EXPECT_EQ(Rest, "a");
  EXPECT_FALSE(TDxfLayerWords("a_b").FindWord("c", Rest));
}

TEST_F(DxfPanelTest, Dialect0Items) {
  TDxfFile F;
  AddOutline(F);
  AddLine(F, {10, 10, 0}, {100, 10, 0}, 1, "15_TT$7$", -3);          // milled line
  AddLine(F, {300, 200, 0}, {0, 200, 0}, 3, "20", -9.5L);             // horizontal drilling
  AddCircle(F, {50, 60, 0}, 10, 2, "1", -5)->LineType = "DASHED";     // contour start
  AddLine(F, {10, 300, 0}, {200, 300, 0}, 2, "26_TT$3$");             // groove
  AddCurve(F, {{100, 100, 0}, {200, 100, 0}, {200, 150, 0}, {100, 150, 0}}, true, 6,
           "10 C R12.5", -8);                                         // rectangular pocket
  AddCurve(F, {{0, 0, 0}, {10, 0, 0}, {10, 5, 0}}, true, 6, "1");    // no rectangle: nothing
  AddCircle(F, {400, 300, 0}, 20, 6, "13_TT$2$", -7);                 // circular pocket
  AddCircle(F, {450, 300, 0}, 4, 5, "3", -12);                        // drilling, palette tool
  AddCircle(F, {460, 300, 0}, 4, 4, "3", -12);                        // colour 4: nothing
  AddCircle(F, {470, 300, 0}, 4, 5, "3_TT$2*3$", -12);                // tool type formula
  AddCurve(F, {{0, 390, 0}, {50, 390, 0}}, false, 1, "5", -1);        // exploded: one line
  F.SaveToFile(Tmp("d0.dxf"));
  auto P = TDxfPanelLoader1().Load(Tmp("d0.dxf"));
  EXPECT_TRUE(Reports.empty()) << Reports.front();

  auto Lines = ItemsOf<TItemLine>(*P);
  ASSERT_EQ(Lines.size(), 2u);
  EXPECT_EQ(Lines[0]->Feed()->Value(), 50);
  EXPECT_TRUE(Near(RefOf(Lines[0], Lines[0]->P0()), {10, 10, 3}));
  EXPECT_EQ(Lines[1]->Feed()->Value(), 50);

  auto B = ItemsOf<TItemBohrung>(*P);
  ASSERT_EQ(B.size(), 3u);
  EXPECT_EQ(B[0]->Side(), 1);
  EXPECT_TRUE(Near(RefOf(B[0], B[0]->Pos()), {0, 200, 9.5L}));
  EXPECT_NEAR(B[0]->Depth()->Value(), 300, 1e-9);
  EXPECT_NEAR(B[0]->Diameter()->Value(), 8, 1e-9);
  EXPECT_EQ(B[0]->Feed()->Value(), 100);
  EXPECT_EQ(B[1]->Side(), 0);
  EXPECT_EQ(B[1]->Tooltype()->Value(), 4);  // from the palette
  EXPECT_EQ(B[1]->Feed()->Value(), 30);
  EXPECT_EQ(B[2]->Tooltype()->Expression(), "2*3");
  EXPECT_EQ(B[2]->Tooltype()->Value(), 6);

  auto K = ItemsOf<TItemKontur>(*P);
  ASSERT_EQ(K.size(), 1u);
  EXPECT_NEAR(K[0]->Diameter()->Value(), 20, 1e-9);
  EXPECT_TRUE(K[0]->UseZLaser()->Value());
  EXPECT_EQ(K[0]->Feed()->Value(), 10);
  EXPECT_TRUE(Near(RefOf(K[0], K[0]->StartRef()), {50, 60, 5}));

  auto N = ItemsOf<TItemNut>(*P);
  ASSERT_EQ(N.size(), 1u);
  EXPECT_EQ(N[0]->Slope()->Value(), 0);
  EXPECT_EQ(N[0]->Correct()->Value(), 2);
  EXPECT_EQ(N[0]->Feed()->Value(), 60);
  EXPECT_EQ(N[0]->Tooltype()->Value(), 3);
  EXPECT_EQ(N[0]->Width()->Value(), 0);

  auto R = ItemsOf<TItemRT>(*P);
  ASSERT_EQ(R.size(), 1u);
  EXPECT_EQ(R[0]->Option()->Value(), 1);
  EXPECT_FALSE(R[0]->Pocket()->Value());
  EXPECT_NEAR(R[0]->Radius()->Value(), 12.5, 1e-9);
  EXPECT_NEAR(R[0]->Width()->Value(), 100, 1e-9);
  EXPECT_NEAR(R[0]->Height()->Value(), 50, 1e-9);
  EXPECT_NEAR(R[0]->Depth()->Value(), 8, 1e-9);
  EXPECT_TRUE(Near(RefOf(R[0], R[0]->Ref()), {150, 125, 0}));

  auto T = ItemsOf<TItemKT>(*P);
  ASSERT_EQ(T.size(), 1u);
  EXPECT_EQ(T[0]->Option()->Value(), 1);
  EXPECT_EQ(T[0]->Feed()->Value(), 30);
  EXPECT_EQ(T[0]->Tooltype()->Value(), 2);
  EXPECT_NEAR(T[0]->Diameter()->Value(), 40, 1e-9);
  EXPECT_NEAR(T[0]->Depth()->Value(), 7, 1e-9);
  EXPECT_EQ(P->Elements().Count(), 9);
}

TEST_F(DxfPanelTest, Dialect0GrooveRectangles) {
  TDxfFile F;
  AddOutline(F);
  // A flat groove outline 300 x 8, side 1 first: the long side becomes the
  // run, the short side the width.
  AddCurve(F, {{100, 96, 0}, {100, 104, 0}, {400, 104, 0}, {400, 96, 0}}, true, 2, "4_TT$9$",
           -10);
  F.SaveToFile(Tmp("g.dxf"));
  auto P = TDxfPanelLoader1().Load(Tmp("g.dxf"));
  auto N = ItemsOf<TItemNut>(*P);
  ASSERT_EQ(N.size(), 1u);
  EXPECT_NEAR(N[0]->Width()->Value(), 8, 1e-9);
  EXPECT_EQ(N[0]->Slope()->Value(), 0);
  EXPECT_EQ(N[0]->Feed()->Value(), 40);
  EXPECT_EQ(N[0]->Tooltype()->Value(), 9);
  const TVektor A = RefOf(N[0], N[0]->P0()), B = RefOf(N[0], N[0]->P1());
  EXPECT_NEAR(A.z, 10, 1e-9);
  EXPECT_NEAR(std::fabs(A.x - B.x), 300, 1e-9);
  EXPECT_NEAR(A.y, 100, 1e-9);
  EXPECT_NEAR(B.y, 100, 1e-9);
}

// ---------------------------------------------------------------- dialect 1

TEST_F(DxfPanelTest, Dialect1Items) {
  TDxfFile F;
  AddCurve(F, {{0, 0, 0}, {600, 0, 0}, {600, 400, 0}, {0, 400, 0}}, true, 7, "PL", -19);
  AddCurve<TDxfLwPolyline>(F, {{10, 20, 0}, {300, 20, 0}}, false, 2, "RT_TT12_L", -10);
  AddCurve<TDxfLwPolyline>(F, {{10, 50, 0}, {300, 50, 0}}, false, 2, "rt_tt12_r", -10);
  AddCurve<TDxfLwPolyline>(F, {{10, 80, 1}, {300, 80, 0}}, false, 2, "RT_TT12");  // bulged
  AddCurve<TDxfLwPolyline>(
      F, {{100, 100, 0}, {200, 100, 0}, {200, 200, 0}, {100, 200, 0}}, true, 1, "RT_TT5", -4);
  AddCircle(F, {50, 50, 0}, 4, 3, "VD");  // kind and colour disagree
  TDxfCircle* H = AddCircle(F, DxfWcsToOcs({599, 200, -9}, {1, 0, 0}), 4, 3, "H_TT7", -30);
  H->Extrusion = TVektor{1, 0, 0};
  AddCircle(F, {80, 50, 0}, 5, 5, "VD_TTX", -12);
  F.SaveToFile(Tmp("d1.dxf"));
  // Our writer keeps neither polyline widths nor texts: put them in.
  std::string Bytes = ReadBytes(Tmp("d1.dxf"));
  std::size_t At = 0;
  for (const char* Width : {"8.0", "8.0", "", "20.0"}) {
    At = Bytes.find("AcDbPolyline\r\n", At) + 14;
    if (*Width) Bytes.insert(At, std::string(" 43\r\n") + Width + "\r\n");
  }
  std::string Texts;
  for (const char* T : {"first", "second"})
    Texts += std::string("  0\r\nTEXT\r\n  8\r\nRUNFIELD\r\n 62\r\n7\r\n 10\r\n1.0\r\n") +
             " 20\r\n2.0\r\n 30\r\n0.0\r\n 40\r\n5.0\r\n  1\r\n" + T + "\r\n";
  Bytes.insert(Bytes.rfind("  0\r\nENDSEC"), Texts);
  WriteBytes(Tmp("d1.dxf"), Bytes);
  FDxfType = 1;
  auto P = TDxfPanelLoader2().Load(Tmp("d1.dxf"));
  EXPECT_TRUE(Reports.empty());
  EXPECT_NEAR(P->DX(), 600, 1e-9);
  EXPECT_EQ(P->Typ, "second");

  auto N = ItemsOf<TItemNut>(*P);
  ASSERT_EQ(N.size(), 2u);
  EXPECT_EQ(N[0]->Tooltype()->Value(), 12);
  EXPECT_NEAR(N[0]->Width()->Value(), 8, 1e-9);
  EXPECT_EQ(N[0]->Correct()->Value(), 1);
  EXPECT_EQ(N[1]->Correct()->Value(), 2);
  EXPECT_TRUE(Near(RefOf(N[0], N[0]->P0()), {10, 20, 10}));
  EXPECT_TRUE(Near(RefOf(N[0], N[0]->P1()), {300, 20, 10}));

  auto C = ItemsOf<TItemKontur>(*P);
  ASSERT_EQ(C.size(), 1u);
  EXPECT_NEAR(C[0]->Diameter()->Value(), 20, 1e-9);
  EXPECT_EQ(C[0]->Tooltype()->Value(), 5);
  EXPECT_EQ(C[0]->Korrekt()->Value(), 0);
  EXPECT_EQ(C[0]->Feed()->Value(), 70);  // the palette's, no feed in this dialect
  ASSERT_EQ(C[0]->Count(), 4);
  auto* Last = dynamic_cast<TItemLine*>(C[0]->Elements().Items(3));
  ASSERT_NE(Last, nullptr);
  EXPECT_TRUE(Near(RefOf(Last, Last->P1()), {100, 100, 4}));

  auto B = ItemsOf<TItemBohrung>(*P);
  ASSERT_EQ(B.size(), 2u);
  EXPECT_EQ(B[0]->Side(), 3);
  EXPECT_EQ(B[0]->Tooltype()->Value(), 7);
  EXPECT_EQ(B[1]->Side(), 0);
  EXPECT_EQ(B[1]->Tooltype()->Value(), 0);
}

TEST(DxfLayerKind, Words) {
  TDxfLayerKind A(" rt__tt12_l ");
  EXPECT_EQ(A.Kind, "RT");
  EXPECT_EQ(A.ToolType, 12);
  EXPECT_EQ(A.Correction, 1);
  TDxfLayerKind B("VD_TTX_Q");
  EXPECT_EQ(B.ToolType, 0);
  EXPECT_EQ(B.Correction, 0);
  TDxfLayerKind C("H");
  EXPECT_EQ(C.Kind, "H");
  EXPECT_EQ(C.ToolType, 0);
}

// The sample drawing Fachboden.DXF with one drilling's X written "nan": the
// drilling used to be drilled at X = 0, half into the edge. A drawing number
// that is no finite number (NaN, an infinity, beyond the range of the Double
// that holds it, in the spellings of C and of the Windows runtime) costs its
// entity, with one report per kind of entity, in both dialects; the rest of
// the drawing is imported. Text that is no number at all still reads as 0.
// A depth of 1e999 (an Extended holds it, a Double does not) used to lose
// its drilling without a word.
TEST_F(DxfPanelTest, AnEntityWithANumberThatIsNotFiniteIsReportedAndSkipped) {
  const std::string Repro = ReadBytes(std::string(KL_TEST_DATA) + "/nvdxf/drilling-x-nan.DXF");
  // The drilling's groups as the file has them, X first.
  const std::string Good = " 10\r\n9.5\r\n 20\r\n37.0\r\n 30\r\n0.0\r\n 40\r\n4.0\r\n";
  const std::string Bad = " 10\r\nnan\r\n 20\r\n37.0\r\n 30\r\n0.0\r\n 40\r\n4.0\r\n";
  ASSERT_NE(Repro.find(Bad), std::string::npos);
  const std::string Skipped = "TDxfCircle: CIRCLE ignored: one of its numbers is not finite";
  // The same drilling with its X intact and its depth written 1e999.
  const std::string DepthBeyond = ReadBytes(std::string(KL_TEST_DATA) + "/nvdxf/drilling-depth-1e999.DXF");
  ASSERT_NE(DepthBeyond.find(" 39\r\n1e999\r\n 10\r\n9.5\r\n 20\r\n37.0\r\n"), std::string::npos);
  struct TCase {
    const char* Find;  // in the intact drilling's groups
    const char* Put;
    bool Reported;
    Extended X;  // of the drilling, when it is imported
  } Cases[] = {
      {"9.5", "nan", true, 0},    {"9.5", "inf", true, 0},   {"9.5", "-1.#INF", true, 0},
      {"9.5", "1e5000", true, 0}, {"37.0", "NAN", true, 0},  {"4.0", "-inf", true, 0},
      {"9.5", "1e999", true, 0},  {"4.0", "1e999", true, 0}, {"37.0", "-1e309", true, 0},
      {"9.5", "abc", false, 0},   {"9.5", "9.5", false, 9.5L},
  };
  // The depth is group 39 of the drilling, before its X.
  const std::size_t At = Repro.find(Bad);
  const std::size_t Depth = Repro.rfind(" 39\r\n-12.0\r\n", At);
  ASSERT_NE(Depth, std::string::npos);
  for (Integer Dialect : {0, 1}) {
    struct TInput {
      std::string Text;
      bool Reported;
      Extended X;
    };
    std::vector<TInput> Inputs;
    for (const TCase& C : Cases) {
      std::string Groups = Good;
      Groups.replace(Groups.find(C.Find), std::string(C.Find).size(), C.Put);
      std::string Text = Repro;
      Text.replace(At, Bad.size(), Groups);
      Inputs.push_back({Text, C.Reported, C.X});
    }
    std::string DepthNan = Repro;
    DepthNan.replace(At, Bad.size(), Good);
    DepthNan.replace(Depth, 14, " 39\r\nnan\r\n");
    Inputs.push_back({DepthNan, true, 0});
    Inputs.push_back({Repro, true, 0});
    Inputs.push_back({DepthBeyond, true, 0});
    for (auto& [Text, Reported, X] : Inputs) {
      if (Dialect == 1) {
        // The layers of the second dialect: panel lines and vertical drillings.
        for (std::size_t P = 0; (P = Text.find("  8\r\n0\r\n", P)) != std::string::npos;)
          Text.replace(P, 9, "  8\r\nPL\r\n");
        for (std::size_t P = 0; (P = Text.find("0_TT$0$", P)) != std::string::npos;)
          Text.replace(P, 7, "VD");
      }
      SCOPED_TRACE(Text.substr(At - 40, 120));
      SCOPED_TRACE(Dialect);
      WriteBytes(Tmp("in.dxf"), Text);
      Reports.clear();
      FDxfFactor = 1;
      auto P = Dialect == 0 ? TDxfPanelLoader1().Load(Tmp("in.dxf")) : TDxfPanelLoader2().Load(Tmp("in.dxf"));
      EXPECT_NEAR(P->GetDX(), 564, 1e-9);
      EXPECT_NEAR(P->GetDY(), 520, 1e-9);
      auto Holes = ItemsOf<TItemBohrung>(*P);
      if (!Reported) {
        EXPECT_TRUE(Reports.empty()) << Reports.front();
        ASSERT_EQ(Holes.size(), 8u);
        // "abc" reads as 0, as the reading of text that is no number says.
        EXPECT_TRUE(Near(RefOf(Holes[0], Holes[0]->Pos()), {X, 37, 0}));
        continue;
      }
      EXPECT_EQ(Reports, std::vector<std::string>{Skipped});
      ASSERT_EQ(Holes.size(), 7u);
      for (TItemBohrung* H : Holes) {
        const TVektor Pos = RefOf(H, H->Pos());
        EXPECT_TRUE(Pos.x == 9.5L || Pos.x == 554.5L) << static_cast<double>(Pos.x);
        EXPECT_NEAR(H->Depth()->Value(), 12, 1e-9);
        EXPECT_NEAR(H->Diameter()->Value(), 8, 1e-9);
      }
      // The drilling at (9.5, 37) is the one missing.
      EXPECT_TRUE(Near(RefOf(Holes[0], Holes[0]->Pos()), {554.5L, 37, 0}));
    }
  }
}

// The sample panel with 8,000 drillings whose X is "nan": each costs its
// drilling, and the box gets one line that counts them; the panel stays.
TEST_F(DxfPanelTest, EightThousandDrillingsOfXNanAreOneReport) {
  const std::string In = std::string(KL_TEST_DATA) + "/nvdxf/drillings-x-nan-8000.DXF";
  auto P = TDxfPanelLoader1().Load(In);
  EXPECT_EQ(Reports, std::vector<std::string>{
                         "TDxfCircle: CIRCLE ignored: one of its numbers is not finite (8000 mal)"});
  EXPECT_NEAR(P->GetDX(), 564, 1e-9);
  EXPECT_NEAR(P->GetDY(), 520, 1e-9);
  EXPECT_NEAR(P->GetDZ(), 19, 1e-9);
  EXPECT_EQ(P->Elements().Count(), 0);
}

// ------------------------------------------------------------- robustness

// A drawing that both dialects convert in parts: outline, a block with a
// contour, grooves, pockets, drillings and texts.
void BuildSeedDrawing(TDxfFile& F) {
  AddOutline(F);
  auto Block = ContourBlock("RT_TT3", 0);
  Block->AddEntity(MakeCurve<TDxfLwPolyline>({{0, 0, 0}, {50, 0, 0.4L}, {50, 50, 0}}, false, 1,
                                             "RT_TT3_L", -5));
  F.AddBlock(std::move(Block));
  auto Ins = std::make_unique<TDxfInsert>();
  Ins->BlockName = "K";
  Ins->Point = TVektor{100, 100, 0};
  F.AddEntity(std::move(Ins));
  AddLine(F, {300, 200, 0}, {0, 200, 0}, 3, "20_TT$5$", -9.5L);
  AddLine(F, {10, 300, 0}, {200, 300, 0}, 2, "26");
  AddCurve(F, {{100, 100, 0}, {200, 100, 0}, {200, 150, 0}, {100, 150, 0}}, true, 6,
           "10 C R12.5", -8);
  AddCurve(F, {{100, 96, 0}, {100, 104, 0}, {400, 104, 0}, {400, 96, 0}}, true, 2, "RT_TT1", -10);
  AddCircle(F, {450, 300, 0}, 4, 5, "VD_TT2", -12);
  AddCircle(F, {400, 300, 0}, 20, 6, "13", -7);
  auto Arc = std::make_unique<TDxfArc>();
  Arc->Radius = 20;
  Arc->Point = TVektor{300, 300, 0};
  Arc->SetSweep(1);
  Arc->Color = 1;
  Arc->Thickness = -2;
  F.AddEntity(std::move(Arc));
  auto T = std::make_unique<TDxfText>();
  T->Text = "x";
  T->Layer = "RUNFIELD";
  F.AddEntity(std::move(T));
}

TEST_F(DxfPanelTest, MutatedDrawingsLoadOrRaise) {
  TDxfFile F;
  BuildSeedDrawing(F);
  F.SaveToFile(Tmp("seed.dxf"));
  const std::string Seed = ReadBytes(Tmp("seed.dxf"));
  const std::string In = Tmp("in.dxf");
  std::size_t Run = 0;
  auto Parse = [&](const std::string& Text) {
    WriteBytes(In, Text);
    FDxfFactor = 1;
    if (Run % 2 == 0)
      TDxfPanelLoader1().Load(In);
    else
      TDxfPanelLoader2().Load(In);
  };
  using kl::test::ExpectCleanAnswer;
  for (int D = 0; D < 2; ++D) ExpectCleanAnswer("DXF panel", Run++, Seed, Parse);
  kl::test::TMutator M(29);
  for (int I = 0; I < 300; ++I) ExpectCleanAnswer("DXF panel", Run++, M.MutateText(Seed), Parse);
  for (std::size_t P = Seed.find('\n'); P != std::string::npos; P = Seed.find('\n', P + 200))
    ExpectCleanAnswer("DXF panel cut", Run++, Seed.substr(0, P + 1), Parse);
}

// One real of one entity of the drawing written as a number that is not
// finite, seeded: the import, in either dialect, is that of the drawing
// without the entity, plus one report naming its kind.
TEST_F(DxfPanelTest, ANumberMadeNotFiniteCostsOnlyItsEntity) {
  TDxfFile F;
  BuildSeedDrawing(F);
  F.SaveToFile(Tmp("seed.dxf"));
  std::vector<std::string> Lines;
  {
    const std::string Seed = ReadBytes(Tmp("seed.dxf"));
    for (std::size_t B = 0, E; B < Seed.size(); B = E + 2) {
      E = Seed.find("\r\n", B);
      Lines.push_back(Seed.substr(B, E - B));
    }
  }
  // The top-level entities: [first line, end) of each record with its
  // vertices, and the value lines of its real groups.
  struct TEntity {
    std::size_t Begin, End;
    std::string Name;
    std::vector<std::size_t> Reals;
  };
  std::vector<TEntity> Entities;
  std::size_t L = std::find(Lines.begin(), Lines.end(), "ENTITIES") - Lines.begin() + 1;
  ASSERT_LT(L, Lines.size());
  for (; Lines[L + 1] != "ENDSEC"; L += 2) {
    const Integer Code = StrToInt(Trim(Lines[L]));
    if (Code == 0 && Lines[L + 1] != "VERTEX" && Lines[L + 1] != "SEQEND") {
      if (!Entities.empty()) Entities.back().End = L;
      Entities.push_back({L, 0, Lines[L + 1], {}});
    }
    const bool Real = (Code >= 10 && Code <= 59) || Code == 210 || Code == 220 || Code == 230;
    if (Real && !Entities.empty()) Entities.back().Reals.push_back(L + 1);
  }
  Entities.back().End = L;
  auto Join = [](const std::vector<std::string>& V) {
    std::string R;
    for (const std::string& S : V) R += S + "\r\n";
    return R;
  };
  // The panel as the exporter writes it, and the reports.
  auto Import = [&](const std::string& Text, Integer Dialect, std::vector<std::string>& Got) {
    WriteBytes(Tmp("in.dxf"), Text);
    Reports.clear();
    FDxfFactor = 1;
    auto P = Dialect == 0 ? TDxfPanelLoader1().Load(Tmp("in.dxf")) : TDxfPanelLoader2().Load(Tmp("in.dxf"));
    Got = Reports;
    TDxfExporter E;
    P->AcceptItemVisitor(E);
    E.Save(Tmp("out.dxf"));
    return ReadBytes(Tmp("out.dxf"));
  };
  const char* Spellings[] = {"nan", "-nan", "NaN", "inf", "-inf", "Infinity", "1e5000", "-2e99999",
                             "1.#INF", "-1.#IND", "1.#QNAN0"};
  kl::test::TMutator M(63);
  int Runs = 0;
  for (int Run = 0; Run < 80; ++Run) {
    const TEntity& E = Entities[M.Below(Entities.size())];
    if (E.Reals.empty()) continue;
    ++Runs;
    std::vector<std::string> Mutated = Lines;
    const std::size_t At = E.Reals[M.Below(E.Reals.size())];
    Mutated[At] = Spellings[M.Below(std::size(Spellings))];
    std::vector<std::string> Without = Lines;
    Without.erase(Without.begin() + static_cast<std::ptrdiff_t>(E.Begin),
                  Without.begin() + static_cast<std::ptrdiff_t>(E.End));
    const Integer Dialect = Run % 2;
    SCOPED_TRACE("run " + std::to_string(Run) + ": " + E.Name + " group " + Trim(Lines[At - 1]) +
                 " \"" + Mutated[At] + "\", dialect " + std::to_string(Dialect));
    std::vector<std::string> Got, Want;
    const std::string Panel = Import(Join(Mutated), Dialect, Got);
    EXPECT_EQ(Panel, Import(Join(Without), Dialect, Want));
    const std::string Report = E.Name + " ignored: one of its numbers is not finite";
    const auto It = std::find_if(Got.begin(), Got.end(), [&](const std::string& R) {
      return R.size() >= Report.size() && R.compare(R.size() - Report.size(), Report.size(), Report) == 0;
    });
    ASSERT_NE(It, Got.end()) << (Got.empty() ? std::string() : Got.front());
    Got.erase(It);
    EXPECT_EQ(Got, Want);
  }
  EXPECT_GE(Runs, 50);
}

}  // namespace
}  // namespace kl::nvdxf::test
