// The DXF exporter: the records it writes for each item kind, blocks, an
// independent reader (python3-ezdxf) of its files, and the round trip
// through import dialect 0.
#include "document/KlDxfExport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>

#include "items/KlItemVisitorTypes.h"
#include "items/TypeDIN.h"
#include "items/TypeSaug.h"
#include "platform/SysUtils.h"
#include "tests/document/DxfPanel.h"

namespace kl::nvdxf::test {
namespace {

// Each test fills one shared panel, Root, with items and runs TDxfExporter over it as a visitor.
// The resulting drawing is then checked as entity objects, as groups of the saved text, through a
// Python script, or by loading it back as a panel. The item helpers set fixed values, and the
// expected layers, colours and thicknesses below derive from them. Switches such as FDxfUseBlocks
// and FSwitchCorrection must be set before Export(), because the visit itself produces the
// entities. The Python test is skipped when importing ezdxf gives a non-zero exit status.
bool HaveEzdxf() { return std::system("/usr/bin/python3 -c 'import ezdxf' >/dev/null 2>&1") == 0; }

void SetPoint(TPointRef* R, const TVektor& P) {
  R->PosX()->SetPosRef(0, static_cast<Double>(P.x), "");
  R->PosY()->SetPosRef(0, static_cast<Double>(P.y), "");
  R->PosZ()->SetPosRef(0, static_cast<Double>(P.z), "");
}

class DxfExportTest : public DxfPanelTest {
protected:
  void SetUp() override {
    DxfPanelTest::SetUp();
    // The panel's 600 x 400 outline is exported first, as four lines, so the first item added to
    // Root shows up at entity index 4 in the tests below.
    Root = NewItem<TItemPlatte>(nullptr);
    Root->SetSize(600, 400, 19);
  }
  void TearDown() override {
    // Reverse order of SetUp: the panel and its items go before the base fixture takes down what
    // it prepared.
    Root.reset();
    DxfPanelTest::TearDown();
  }

  // Creates an item and hands its ownership to the group To, or to Root when To is null. The
  // returned pointer is a borrowed one: it stays usable while the group keeps the item and dangles
  // after Elements().Clear() or the reset of Root.
  template <class T>
  T* Add(TItemGruppe* To = nullptr) {
    auto Item = NewItem<T>(nullptr);
    // Taken before the move, since Item is empty afterwards.
    T* Raw = Item.get();
    (To ? To : Root.get())->AddElement(std::move(Item));
    return Raw;
  }

  TItemBohrung* Drilling() {
    auto* D = Add<TItemBohrung>();
    SetPoint(D->Pos(), {100, 50, 0});
    D->Diameter()->SetValue(8.0);
    D->Depth()->SetValue(12.0);
    D->Feed()->SetValue(30);
    D->Tooltype()->SetValue(4);
    D->SetDirection({0, 0, -1});
    return D;
  }
  // Ref is the centre of the pocket: 300,200 with a size of 100 x 50 gives corners from 250,175 to
  // 350,225, which later tests rely on.
  TItemRT* RectPocket() {
    auto* R = Add<TItemRT>();
    SetPoint(R->Ref(), {300, 200, 0});
    R->Width()->SetValue(100.0);
    R->Height()->SetValue(50.0);
    R->Depth()->SetValue(8.0);
    R->Option()->SetValue(1);
    R->Feed()->SetValue(100);
    R->Tooltype()->SetValue(2);
    R->Pocket()->SetValue(false);
    R->Radius()->SetValue(12.5);
    return R;
  }
  // The z of 5 is a depth below the surface and comes out as -5 in the drawing. The width of 0
  // makes the groove a plain line; tests that want an outline set a width afterwards.
  TItemNut* Groove(TItemGruppe* To = nullptr) {
    auto* N = Add<TItemNut>(To);
    SetPoint(N->P0(), {10, 300, 5});
    SetPoint(N->P1(), {200, 300, 5});
    N->Width()->SetValue(0.0);
    N->Correct()->SetValue(2);
    N->Feed()->SetValue(60);
    N->Tooltype()->SetValue(3);
    N->Slope()->SetValue(0.0);
    return N;
  }
  TItemKontur* Contour(TItemGruppe* To = nullptr) {
    auto* K = Add<TItemKontur>(To);
    SetPoint(K->StartRef(), {400, 100, 6});
    K->Diameter()->SetValue(10.0);
    K->Feed()->SetValue(50);
    K->Korrekt()->SetValue(1);
    K->Tooltype()->SetValue(7);
    // Four points make three lines, and the last point equals the first, so the contour is closed.
    // Each line starts where the one before it ends.
    const TVektor Path[] = {{400, 100, 6}, {500, 100, 6}, {500, 150, 6}, {400, 100, 6}};
    for (int I = 0; I < 3; ++I) {
      auto* L = Add<TItemLine>(K);
      SetPoint(L->P0(), Path[I]);
      SetPoint(L->P1(), Path[I + 1]);
      L->Feed()->SetValue(50);
    }
    return K;
  }

  // Runs a fresh exporter over the current state of Root, so a test can change an item and export
  // again for comparison. A CurrentBlock that is still set after the visit would mean that a block
  // was opened and not closed.
  std::unique_ptr<TDxfExporter> Export() {
    auto E = std::make_unique<TDxfExporter>();
    Root->AcceptItemVisitor(*E);
    EXPECT_EQ(E->CurrentBlock, nullptr);
    return E;
  }

  // The groups of the file from the first record named Kind on, joined by
  // "/" (code lines keep their alignment), up to the next record.
  static std::string Record(const std::string& File, const std::string& Kind, int Skip = 0) {
    std::vector<std::string> L;
    std::istringstream In(File);
    for (std::string S; std::getline(In, S);) {
      // The exporter ends its lines with CR LF and getline removes just the LF, so the CR has to
      // go before lines are compared.
      if (!S.empty() && S.back() == '\r') S.pop_back();
      L.push_back(S);
    }
    // Skip is counted down only at a record of the wanted kind, because && evaluates it last: Skip
    // = 1 returns the second such record. The inner loop steps by two, code line then value line,
    // so a value cannot be taken for the start of the next record. With too few records the result
    // is an empty string.
    for (std::size_t I = 1; I < L.size(); ++I)
      if (L[I] == Kind && L[I - 1] == "  0" && Skip-- == 0) {
        std::string R = L[I - 1] + "/" + L[I];
        for (std::size_t J = I + 1; J + 1 < L.size() && L[J] != "  0"; J += 2)
          R += "/" + L[J] + "/" + L[J + 1];
        return R;
      }
    return "";
  }

  std::unique_ptr<TItemPlatte> Root;
};

TEST_F(DxfExportTest, DrillingCircle) {
  Drilling();
  auto E = Export();
  E->Save(Tmp("d.dxf"));
  const std::string Text = ReadBytes(Tmp("d.dxf"));
  // Depth 12 becomes thickness -12 (group 39) and diameter 8 becomes radius 4 (group 40). The
  // layer starts with 3, the feed of 30 divided by 10, followed by the tool type 4 between dollar
  // signs.
  EXPECT_EQ(Record(Text, "CIRCLE"),
            "  0/CIRCLE/  8/3_TT$4$/  6/CONTINUOUS/ 62/5/ 39/-12.0/ 10/100.0/ 20/50.0/ 30/0.0/ "
            "40/4.0/210/0.0/220/0.0/230/1.0");
  // Without UseBlocks the blocks section is empty.
  EXPECT_NE(Text.find("BLOCKS\r\n  0\r\nENDSEC"), std::string::npos);
  EXPECT_EQ(Text.find("\n\n"), std::string::npos);
}

TEST_F(DxfExportTest, PanelOutline) {
  auto E = Export();
  ASSERT_EQ(E->File->Entities.Count(), 4);
  const TVektor Corners[] = {{0, 0, 0}, {600, 0, 0}, {600, 400, 0}, {0, 400, 0}};
  for (Integer I = 0; I < 4; ++I) {
    auto* L = dynamic_cast<TDxfLine*>(E->File->Entities.Items(I));
    ASSERT_NE(L, nullptr);
    EXPECT_EQ(L->Layer, "0");
    EXPECT_EQ(L->Color, 7);
    EXPECT_EQ(L->Thickness, -19);
    EXPECT_NEAR(L->Point.x, Corners[I].x, 1e-9);
    EXPECT_NEAR(L->Point.y, Corners[I].y, 1e-9);
    EXPECT_NEAR(L->Point.z, 0, 1e-9);
    EXPECT_NEAR(L->Point2.x, Corners[(I + 1) % 4].x, 1e-9);
  }
}

TEST_F(DxfExportTest, PocketAndGrooveLayers) {
  RectPocket();
  auto* N = Groove();
  auto* Side3 = Groove();
  Side3->SetSide(3);
  auto* T = Add<TItemKT>();
  SetPoint(T->Ref(), {500, 300, 0});
  T->Diameter()->SetValue(40.0);
  T->Depth()->SetValue(7.0);
  T->Option()->SetValue(2);
  T->Feed()->SetValue(20);
  T->Tooltype()->SetValue(5);
  T->Pocket()->SetValue(true);
  auto E = Export();
  // Four items were added but three entities follow the outline: the groove on side 3 is not
  // drawn. The others keep the order in which they were added.
  ASSERT_EQ(E->File->Entities.Count(), 4 + 3);
  auto* R = dynamic_cast<TDxfPolyline*>(E->File->Entities.Items(4));
  ASSERT_NE(R, nullptr);
  // The first digit is the option 1, the second the feed in tens with 100 written as 0. C stands
  // there because Pocket is false, and R carries the corner radius.
  EXPECT_EQ(R->Layer, "10_TT$2$_C_R12.5");
  EXPECT_EQ(R->Color, 6);
  EXPECT_EQ(R->Thickness, -8);
  EXPECT_TRUE(R->IsClosed());
  ASSERT_EQ(R->VertexCount(), 4);
  auto* L = dynamic_cast<TDxfLine*>(E->File->Entities.Items(5));
  ASSERT_NE(L, nullptr);
  // Correction 2 followed by feed 60 / 10 = 6.
  EXPECT_EQ(L->Layer, "26_TT$3$");
  EXPECT_EQ(L->Color, 2);
  // A groove without a width has its depth in the z of its end points and none in the thickness.
  // With a width it is the other way round, as the polyline with thickness -5 further down shows.
  EXPECT_EQ(L->Thickness, 0);
  EXPECT_NEAR(L->Point.z, -5, 1e-9);
  auto* C = dynamic_cast<TDxfCircle*>(E->File->Entities.Items(6));
  ASSERT_NE(C, nullptr);
  EXPECT_EQ(C->Layer, "22_TT$5$");
  EXPECT_EQ(C->Radius, 20);

  FSwitchCorrection = true;
  N->Width()->SetValue(8.0);  // with a width the correction is not written
  auto F = Export();
  auto* P = dynamic_cast<TDxfPolyline*>(F->File->Entities.Items(5));
  ASSERT_NE(P, nullptr);
  EXPECT_EQ(P->Layer, "6_TT$3$");
  EXPECT_EQ(P->Thickness, -5);
  N->Width()->SetValue(0.0);
  auto G = Export();
  // The switch turns correction 2 into 1 on the way out, so what was 26 is now 16.
  EXPECT_EQ(G->File->Entities.Items(5)->Layer, "16_TT$3$");

  // Radii in the layer name lose their trailing zeros.
  FSwitchCorrection = false;
  // Destroys the items added so far, so N and the other item pointers must not be used from here
  // on. The next pocket is at index 4 again.
  Root->Elements().Clear();
  auto* Q = RectPocket();
  Q->Radius()->SetValue(5.0);
  Q->Pocket()->SetValue(true);
  Q->Feed()->SetValue(70);
  // Option 1 and feed 70 give 17, and the C is gone because Pocket is now true. A radius of 0,
  // tried next, drops the R part as well.
  EXPECT_EQ(Export()->File->Entities.Items(4)->Layer, "17_TT$2$_R5");
  Q->Radius()->SetValue(0.0);
  EXPECT_EQ(Export()->File->Entities.Items(4)->Layer, "17_TT$2$");
}

// A closed POLYLINE (a groove with a width, a rectangular pocket) keeps its
// own point at 0,0 with the height as elevation; its vertices hold the
// corners and no layer of their own.
TEST_F(DxfExportTest, PolylineHeadAndVertices) {
  Groove()->Width()->SetValue(8.0);
  RectPocket();
  auto E = Export();
  E->Save(Tmp("p.dxf"));
  const std::string Text = ReadBytes(Tmp("p.dxf"));
  const struct {
    const char* Layer;
    const char* Tail;  // the groups after the head point
  } Cases[] = {{"6_TT$3$", " 39/-5.0/ 70/1/ 75/0/210/0.0/220/0.0/230/1.0"},
               {"10_TT$2$_C_R12.5", " 39/-8.0/ 70/1/ 75/0/210/0.0/220/0.0/230/1.0"}};
  // Runs on across both polylines, since Record counts VERTEX records through the whole file: the
  // pocket's corners are records 4 to 7.
  int Vertex = 0;
  for (int I = 0; I < 2; ++I) {
    const std::string R = Record(Text, "POLYLINE", I);
    SCOPED_TRACE(R);
    // The prefix stops after group code 30, so the elevation's value is left open here; the groups
    // after it are compared through Tail.
    const std::string Head = std::string("  0/POLYLINE/  8/") + Cases[I].Layer +
                             "/  6/CONTINUOUS/ 62/" + (I == 0 ? "2" : "6") + "/ 66/1/ 10/0.0/ 20/0.0/ 30/";
    // Has to be an ASSERT: it guarantees that R is at least as long as Head, which is longer than
    // Tail, so the subtraction in the next check cannot wrap around.
    ASSERT_EQ(R.compare(0, Head.size(), Head), 0);
    EXPECT_EQ(R.substr(R.size() - std::string(Cases[I].Tail).size()), Cases[I].Tail);
    auto* P = dynamic_cast<TDxfPolyline*>(E->File->Entities.Items(4 + I));
    ASSERT_NE(P, nullptr);
    for (Integer V = 0; V < 4; ++V, ++Vertex) {
      const TVektor& C = P->Vertex(V)->Point;
      EXPECT_EQ(Record(Text, "VERTEX", Vertex),
                "  0/VERTEX/  8/0/  6/CONTINUOUS/ 10/" + DxfRealToStr(C.x) + "/ 20/" +
                    DxfRealToStr(C.y) + "/ 30/0.0/ 42/0.0/ 70/0");
    }
  }
  // The pocket's corners, read back through the head's own point.
  TDxfFile F;
  ASSERT_TRUE(F.LoadFromFile(Tmp("p.dxf")));
  auto* Q = dynamic_cast<TDxfPolyline*>(F.Entities.Items(5));
  ASSERT_NE(Q, nullptr);
  EXPECT_TRUE(Near(Q->Vertex(0)->Point, {250, 175, 0}));
  EXPECT_TRUE(Near(Q->Vertex(2)->Point, {350, 225, 0}));
}

TEST_F(DxfExportTest, ItemsWithoutADrawingAreSkipped) {
  Add<TItemSaugerKreis>();
  Add<TItemSaugerRechteck>();
  Add<TItemTraverse>();
  Add<TItemDIN>();
  Add<TItemKonturGruppe>();
  auto* Off = Groove();
  Off->SetSide(1);
  std::vector<std::string> Errors;
  // Records the exceptions the exporter reports for an item. Without it, an item that failed would
  // look the same as one skipped on purpose, as both leave no entity. Log must point to the list
  // before the visit starts.
  struct TWatch : TDxfExporter {
    std::vector<std::string>* Log = nullptr;
    void ReportError(const std::string& Cls, const std::exception& E) override {
      Log->push_back(Cls + ": " + E.what());
    }
  } E;
  E.Log = &Errors;
  Root->AcceptItemVisitor(E);
  EXPECT_TRUE(Errors.empty()) << Errors.front();
  EXPECT_EQ(E.File->Entities.Count(), 4);
}

TEST_F(DxfExportTest, ToolTypeExpressionStandsInTheLayer) {
  Root->OnEvaluate = [](const std::string& T) { return T == "TOOL" ? std::string("4") : ""; };
  auto* D = Drilling();
  D->Tooltype()->SetExpression("TOOL");
  ASSERT_TRUE(D->Tooltype()->HasExpression());
  // The layer carries the expression's text, not the 4 it evaluates to, so the formula survives in
  // the file.
  EXPECT_EQ(Export()->File->Entities.Items(4)->Layer, "3_TT$TOOL$");
  EXPECT_EQ(ToolTypeSuffix(D->Tooltype()), "_TT$TOOL$");
}

TEST_F(DxfExportTest, BlocksForGroupsAndContours) {
  auto* G = Add<TItemGruppe>();
  Contour(G);
  FDxfUseBlocks = true;
  auto E = Export();
  TDxfFile& F = *E->File;
  // The four outline lines and one insert: the group's content is in Block0, which in turn holds
  // just an insert of Block1, the contour.
  ASSERT_EQ(F.Entities.Count(), 5);
  auto* I0 = dynamic_cast<TDxfInsert*>(F.Entities.Items(4));
  ASSERT_NE(I0, nullptr);
  EXPECT_EQ(I0->BlockName, "Block0");
  ASSERT_EQ(F.Blocks().Count(), 2);
  TDxfBlock* B0 = F.FindBlock("Block0");
  TDxfBlock* B1 = F.FindBlock("Block1");
  ASSERT_TRUE(B0 && B1);
  ASSERT_EQ(B0->Entities.Count(), 1);
  EXPECT_EQ(dynamic_cast<TDxfInsert*>(B0->Entities.Items(0))->BlockName, "Block1");
  ASSERT_EQ(B1->Entities.Count(), 4);
  auto* S = dynamic_cast<TDxfCircle*>(B1->Entities.Items(0));
  ASSERT_NE(S, nullptr);
  EXPECT_EQ(S->Color, 2);
  // The start circle carries the contour's data: correction 1 and feed 50 give 15, then tool type
  // 7. The lines after it have only their own feed digit, 5.
  EXPECT_EQ(S->Layer, "15_TT$7$");
  EXPECT_EQ(S->Radius, 5);
  EXPECT_EQ(S->Thickness, -6);
  for (Integer I = 1; I < 4; ++I) {
    auto* L = dynamic_cast<TDxfLine*>(B1->Entities.Items(I));
    ASSERT_NE(L, nullptr);
    EXPECT_EQ(L->Layer, "5");
    EXPECT_EQ(L->Color, 1);
    EXPECT_EQ(L->Thickness, -6);
  }
  // Without blocks everything is in ENTITIES.
  FDxfUseBlocks = false;
  // 4 outline lines + 1 start circle + 3 contour lines.
  EXPECT_EQ(Export()->File->Entities.Count(), 8);
}

TEST_F(DxfExportTest, EzdxfReadsTheExport) {
  if (!HaveEzdxf()) GTEST_SKIP() << "python3-ezdxf is not installed";
  Drilling();
  RectPocket();
  Groove();
  Contour();
  FDxfUseBlocks = true;
  Export()->Save(Tmp("ez.dxf"));
  WriteBytes(Tmp("dump.py"),
             "import sys, ezdxf\n"
             "doc = ezdxf.readfile(sys.argv[1])\n"
             "def f(v): return '%.3f' % v\n"
             "def p(v): return ','.join(f(c) for c in v)\n"
             "def show(e):\n"
             "    t = e.dxftype(); d = e.dxf\n"
             "    s = [t, d.layer, str(d.color), f(d.thickness if d.is_supported('thickness') else 0)]\n"
             "    if t == 'LINE': s += [p(d.start), p(d.end)]\n"
             "    elif t == 'CIRCLE': s += [p(d.center), f(d.radius), p(d.extrusion)]\n"
             "    elif t == 'POLYLINE': s += [str(int(e.is_closed))] + [p(v.dxf.location) for v in e.vertices]\n"
             "    elif t == 'INSERT': s += [d.name]\n"
             "    print(' '.join(s))\n"
             "for e in doc.modelspace(): show(e)\n"
             "for e in doc.blocks.get('Block0'): show(e)\n");
  int Status = 0;
  // Standard error is merged into the output, so a Python traceback appears in the failure
  // message.
  const std::string Out =
      RunAndRead("/usr/bin/python3 '" + Tmp("dump.py") + "' '" + Tmp("ez.dxf") + "' 2>&1", Status);
  EXPECT_EQ(Status, 0) << Out;
  EXPECT_EQ(Out,
            "LINE 0 7 -19.000 0.000,0.000,0.000 600.000,0.000,0.000\n"
            "LINE 0 7 -19.000 600.000,0.000,0.000 600.000,400.000,0.000\n"
            "LINE 0 7 -19.000 600.000,400.000,0.000 0.000,400.000,0.000\n"
            "LINE 0 7 -19.000 0.000,400.000,0.000 0.000,0.000,0.000\n"
            "CIRCLE 3_TT$4$ 5 -12.000 100.000,50.000,0.000 4.000 0.000,0.000,1.000\n"
            "POLYLINE 10_TT$2$_C_R12.5 6 -8.000 1 250.000,175.000,0.000 350.000,175.000,0.000 "
            "350.000,225.000,0.000 250.000,225.000,0.000\n"
            "LINE 26_TT$3$ 2 0.000 10.000,300.000,-5.000 200.000,300.000,-5.000\n"
            "INSERT 0 256 0.000 Block0\n"
            "CIRCLE 15_TT$7$ 2 -6.000 400.000,100.000,0.000 5.000 0.000,0.000,1.000\n"
            "LINE 5 1 -6.000 400.000,100.000,0.000 500.000,100.000,0.000\n"
            "LINE 5 1 -6.000 500.000,100.000,0.000 500.000,150.000,0.000\n"
            "LINE 5 1 -6.000 500.000,150.000,0.000 400.000,100.000,0.000\n");
}

// ---------------------------------------------------------------- round trip

TEST_F(DxfExportTest, RoundTripThroughDialect0) {
  Drilling();
  auto* L = Add<TItemLine>();
  SetPoint(L->P0(), {20, 20, 3});
  SetPoint(L->P1(), {120, 70, 3});
  L->Feed()->SetValue(80);
  auto* A = Add<TItemArc>();
  A->SetData1({250, 300, 0}, {200, 300, 0}, 90, false);
  A->ArcDef()->Tiefe0()->SetValue(4.0);
  A->ArcDef()->Tiefe1()->SetValue(4.0);
  A->Feed()->SetValue(40);
  RectPocket();
  auto* T = Add<TItemKT>();
  SetPoint(T->Ref(), {500, 300, 0});
  T->Diameter()->SetValue(40.0);
  T->Depth()->SetValue(7.0);
  T->Option()->SetValue(2);
  T->Feed()->SetValue(20);
  T->Tooltype()->SetValue(5);
  Groove();
  Contour();
  FDxfUseBlocks = true;
  Export()->Save(Tmp("trip.dxf"));
  auto P = TDxfPanelLoader1().Load(Tmp("trip.dxf"));
  EXPECT_TRUE(Reports.empty()) << Reports.front();
  EXPECT_EQ(P->DX(), 600);
  EXPECT_EQ(P->DY(), 400);
  EXPECT_EQ(P->DZ(), 19);
  // Seven, not ten: the contour counts as one element and keeps its three lines inside. For the
  // same reason a single TItemLine is expected further down.
  ASSERT_EQ(P->Elements().Count(), 7);

  auto B = ItemsOf<TItemBohrung>(*P);
  ASSERT_EQ(B.size(), 1u);
  EXPECT_TRUE(Near(RefOf(B[0], B[0]->Pos()), {100, 50, 0}, 0.001L));
  EXPECT_EQ(B[0]->Side(), 0);
  EXPECT_TRUE(Near(B[0]->Direction(), {0, 0, -1}, 0.001L));
  EXPECT_NEAR(B[0]->Diameter()->Value(), 8, 0.001);
  EXPECT_NEAR(B[0]->Depth()->Value(), 12, 0.001);
  EXPECT_EQ(B[0]->Feed()->Value(), 30);
  EXPECT_EQ(B[0]->Tooltype()->Value(), 4);

  auto Lines = ItemsOf<TItemLine>(*P);
  ASSERT_EQ(Lines.size(), 1u);
  EXPECT_TRUE(Near(RefOf(Lines[0], Lines[0]->P0()), {20, 20, 3}, 0.001L));
  EXPECT_TRUE(Near(RefOf(Lines[0], Lines[0]->P1()), {120, 70, 3}, 0.001L));
  EXPECT_EQ(Lines[0]->Feed()->Value(), 80);

  auto Arcs = ItemsOf<TItemArc>(*P);
  ASSERT_EQ(Arcs.size(), 1u);
  // Compares the computed geometry of both arcs, with the original still alive in Root, so the
  // test does not depend on how the loader defines its arc.
  const TArcTransfer X = A->GetTransferData(), Y = Arcs[0]->GetTransferData();
  EXPECT_TRUE(Near(Y.Centre, X.Centre, 0.001L));
  EXPECT_TRUE(Near(Y.Start, X.Start, 0.001L));
  EXPECT_TRUE(Near(Y.End, X.End, 0.001L));
  EXPECT_NEAR(Y.Angle, X.Angle, 1e-6);
  EXPECT_NEAR(Y.Radius, X.Radius, 0.001);
  EXPECT_NEAR(Y.Depth0, 4, 0.001);
  EXPECT_NEAR(Y.Depth1, 4, 0.001);
  EXPECT_EQ(Arcs[0]->Feed()->Value(), 40);

  auto R = ItemsOf<TItemRT>(*P);
  ASSERT_EQ(R.size(), 1u);
  EXPECT_TRUE(Near(RefOf(R[0], R[0]->Ref()), {300, 200, 0}, 0.001L));
  // 100 x 50 at angle 0 and 50 x 100 at 90 degrees either way are the same rectangle, so both are
  // accepted, provided width, height and angle agree with each other.
  const bool Turned = std::fabs(R[0]->Width()->Value() - 50) < 0.001;
  EXPECT_NEAR(R[0]->Width()->Value(), Turned ? 50 : 100, 0.001);
  EXPECT_NEAR(R[0]->Height()->Value(), Turned ? 100 : 50, 0.001);
  EXPECT_NEAR(std::fabs(R[0]->Angle()->Value()), Turned ? 90 : 0, 0.001);
  EXPECT_NEAR(R[0]->Depth()->Value(), 8, 0.001);
  EXPECT_NEAR(R[0]->Radius()->Value(), 12.5, 0.001);
  EXPECT_EQ(R[0]->Option()->Value(), 1);
  EXPECT_EQ(R[0]->Feed()->Value(), 100);
  EXPECT_EQ(R[0]->Tooltype()->Value(), 2);
  EXPECT_FALSE(R[0]->Pocket()->Value());

  auto K = ItemsOf<TItemKT>(*P);
  ASSERT_EQ(K.size(), 1u);
  EXPECT_TRUE(Near(RefOf(K[0], K[0]->Ref()), {500, 300, 0}, 0.001L));
  EXPECT_NEAR(K[0]->Diameter()->Value(), 40, 0.001);
  EXPECT_NEAR(K[0]->Depth()->Value(), 7, 0.001);
  EXPECT_EQ(K[0]->Option()->Value(), 2);
  EXPECT_EQ(K[0]->Feed()->Value(), 20);
  EXPECT_EQ(K[0]->Tooltype()->Value(), 5);
  // The test did not set Pocket on T, so the original's own value is the reference.
  EXPECT_EQ(K[0]->Pocket()->Value(), T->Pocket()->Value());

  auto N = ItemsOf<TItemNut>(*P);
  ASSERT_EQ(N.size(), 1u);
  EXPECT_TRUE(Near(RefOf(N[0], N[0]->P0()), {10, 300, 5}, 0.001L));
  EXPECT_TRUE(Near(RefOf(N[0], N[0]->P1()), {200, 300, 5}, 0.001L));
  EXPECT_EQ(N[0]->Slope()->Value(), 0);
  EXPECT_EQ(N[0]->Width()->Value(), 0);
  EXPECT_EQ(N[0]->Correct()->Value(), 2);
  EXPECT_EQ(N[0]->Feed()->Value(), 60);
  EXPECT_EQ(N[0]->Tooltype()->Value(), 3);

  auto C = ItemsOf<TItemKontur>(*P);
  ASSERT_EQ(C.size(), 1u);
  EXPECT_TRUE(Near(RefOf(C[0], C[0]->StartRef()), {400, 100, 6}, 0.001L));
  EXPECT_NEAR(C[0]->Diameter()->Value(), 10, 0.001);
  EXPECT_EQ(C[0]->Feed()->Value(), 50);
  EXPECT_EQ(C[0]->Korrekt()->Value(), 1);
  EXPECT_EQ(C[0]->Tooltype()->Value(), 7);
  // Must hold before the loop indexes the elements. The loop then checks that the lines came back
  // in path order and in their drawn direction.
  ASSERT_EQ(C[0]->Count(), 3);
  const TVektor Path[] = {{400, 100, 6}, {500, 100, 6}, {500, 150, 6}, {400, 100, 6}};
  for (Integer I = 0; I < 3; ++I) {
    auto* E = dynamic_cast<TItemLine*>(C[0]->Elements().Items(I));
    ASSERT_NE(E, nullptr);
    EXPECT_TRUE(Near(RefOf(E, E->P0()), Path[I], 0.001L)) << I;
    EXPECT_TRUE(Near(RefOf(E, E->P1()), Path[I + 1], 0.001L)) << I;
    EXPECT_EQ(E->Feed()->Value(), 50);
  }
}

}  // namespace
}  // namespace kl::nvdxf::test
