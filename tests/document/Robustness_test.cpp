// Mutated inputs for the readers of the document layer: every run ends in
// success or a kl::Exception, never in another exception, a crash or a hang.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "document/NvDXFUtils.h"
#include "geometry/DxfDatei.h"
#include "tests/support/Mutator.h"
#include "tests/support/TestFiles.h"

namespace kl {
namespace {

namespace fs = std::filesystem;
using test::ExpectCleanAnswer;
using test::TMutator;

const std::string DataDir = std::string(KL_TEST_DATA);

// Sees everything a panel loader sees: lines, arcs, circles, texts,
// exploded curves and expanded blocks.
class TWalker : public nvdxf::TDxfLoader,
                public nvdxf::IDxfLineVisitor,
                public nvdxf::IDxfArcVisitor,
                public nvdxf::IDxfCircleVisitor,
                public nvdxf::IDxfTextVisitor {
public:
  using TDxfLoader::Visit;
  void Visit(nvdxf::TDxfLine& L) override { Use(L); }
  void Visit(nvdxf::TDxfArc& A) override {
    Use(A);
    Sum += A.EndAngle() + A.StartPoint().x;
  }
  void Visit(nvdxf::TDxfCircle& C) override { Use(C); }
  void Visit(nvdxf::TDxfText& T) override { Use(T); }
  void BlockBegin() override { ++Depth; }
  void BlockEnd() override { --Depth; }
  void Use(nvdxf::TDxfItem& I) {
    Sum += nvdxf::DxfEntityColor(File, I);
    ++Visits;
  }
  Extended Sum = 0;
  Integer Depth = 0;
  std::size_t Visits = 0;
};

class DocumentRobustness : public ::testing::Test {
protected:
  void SetUp() override {
    OldHook = nvdxf::DxfReportHook;
    nvdxf::DxfReportHook = [](const std::string&, const std::string&) {};
    Dir = MakeTempDir("docrobust");
  }
  void TearDown() override {
    nvdxf::DxfReportHook = OldHook;
    std::error_code Ec;
    fs::remove_all(Dir, Ec);
  }
  nvdxf::TDxfReportHook OldHook;
  fs::path Dir;
};

// A file of our own writer with every record kind, nested blocks and an
// array.
std::string WrittenSeed(const std::string& Name) {
  using nvdxf::TDxfArc, nvdxf::TDxfBlock, nvdxf::TDxfCircle, nvdxf::TDxfFile, nvdxf::TDxfInsert,
      nvdxf::TDxfLine, nvdxf::TDxfLwPolyline, nvdxf::TDxfPoint, nvdxf::TDxfPolyline,
      nvdxf::TDxfText, nvdxf::TDxfVertex;
  TDxfFile F;
  auto Inner = std::make_unique<TDxfBlock>();
  Inner->Name = "Inner";
  auto C = std::make_unique<TDxfCircle>();
  C->Radius = 3;
  Inner->AddEntity(std::move(C));
  F.AddBlock(std::move(Inner));
  auto Outer = std::make_unique<TDxfBlock>();
  Outer->Name = "Outer";
  auto I = std::make_unique<TDxfInsert>();
  I->BlockName = "Inner";
  I->Rotation = 30;
  Outer->AddEntity(std::move(I));
  auto A = std::make_unique<TDxfArc>();
  A->Radius = 2;
  A->SetSweep(1);
  Outer->AddEntity(std::move(A));
  F.AddBlock(std::move(Outer));
  auto Poly = std::make_unique<TDxfPolyline>();
  auto Lw = std::make_unique<TDxfLwPolyline>();
  for (int K = 0; K < 4; ++K) {
    auto V = std::make_unique<TDxfVertex>();
    V->Point = TVektor{K * 10.0L, (K % 2) * 5.0L, 0};
    V->Bulge = K == 1 ? 0.5L : 0;
    auto W = std::make_unique<TDxfVertex>();
    W->Assign(V.get());
    Poly->AddVertex(std::move(V));
    Lw->AddVertex(std::move(W));
  }
  Poly->SetClosed();
  F.AddEntity(std::move(Poly));
  F.AddEntity(std::move(Lw));
  auto L = std::make_unique<TDxfLine>();
  L->Point2 = TVektor{1, 2, 3};
  L->Color = 3;
  F.AddEntity(std::move(L));
  auto P = std::make_unique<TDxfPoint>();
  F.AddEntity(std::move(P));
  auto T = std::make_unique<TDxfText>();
  T->Text = "x";
  F.AddEntity(std::move(T));
  auto Ins = std::make_unique<TDxfInsert>();
  Ins->BlockName = "Outer";
  Ins->ColumnCount = 2;
  Ins->RowCount = 2;
  Ins->Extrusion = TVektor{0, 0, -1};
  F.AddEntity(std::move(Ins));
  F.SaveToFile(Name);
  std::string Text = ReadBytes(Name);
  // The writer leaves array counts out; put them in after the insert's
  // subclass marker of the last INSERT.
  const std::size_t At = Text.rfind("AcDbBlockReference\r\n");
  Text.insert(At + 20, " 70\r\n2\r\n 71\r\n3\r\n 44\r\n5.0\r\n 45\r\n7.5\r\n");
  return Text;
}

TEST_F(DocumentRobustness, MutatedDxfDocuments) {
  const std::string In = (Dir / "in.dxf").string();
  const std::string Out = (Dir / "out.dxf").string();
  // The third seed is a block of 30 circles that inserts itself twice.
  const std::string Seeds[] = {ReadBytes(DataDir + "/nvdxf/entities.dxf"),
                               WrittenSeed((Dir / "seed.dxf").string()),
                               ReadBytes(DataDir + "/nvdxf/self_insert_twice.dxf")};
  // Saving syncs the disk; every 25th run saves and reads its file again.
  std::size_t Run = 0;
  auto Parse = [&](const std::string& Text) {
    WriteBytes(In, Text);
    nvdxf::TDxfFile F;
    if (!F.LoadFromFile(In)) throw std::runtime_error("input file vanished");
    TWalker W;
    W.VisitFile(F);
    if (W.Depth != 0) throw std::runtime_error("BlockBegin and BlockEnd do not pair");
    if (Run % 25 != 0) return;
    F.SaveToFile(Out);
    nvdxf::TDxfFile G;
    G.LoadFromFile(Out);
  };
  // Both seeds read cleanly and completely.
  for (const std::string& Seed : Seeds) {
    WriteBytes(In, Seed);
    nvdxf::TDxfFile F;
    ASSERT_TRUE(F.LoadFromFile(In));
    EXPECT_GE(F.Entities.Count() + F.Blocks().Count(), 2);
  }
  TMutator M(28);
  for (const std::string& Seed : Seeds) {
    for (int I = 0; I < 300; ++I) ExpectCleanAnswer("DXF model", Run++, M.MutateText(Seed), Parse);
    // Cut after every line.
    for (std::size_t P = Seed.find('\n'); P != std::string::npos; P = Seed.find('\n', P + 1))
      ExpectCleanAnswer("DXF model cut", Run++, Seed.substr(0, P + 1), Parse);
    for (int I = 0; I < 100; ++I) ExpectCleanAnswer("DXF model bytes", Run++, M.MutateBytes(Seed), Parse);
  }
}

TEST_F(DocumentRobustness, ArraysAndNestingFromTheFileStayBounded) {
  // Huge and negative array counts, and blocks that insert each other.
  const std::string In = (Dir / "big.dxf").string();
  WriteBytes(In,
             "0\nSECTION\n2\nBLOCKS\n"
             "0\nBLOCK\n2\nA\n0\nLINE\n11\n1\n0\nINSERT\n2\nB\n70\n1000\n71\n1000\n0\nENDBLK\n"
             "0\nBLOCK\n2\nB\n0\nINSERT\n2\nA\n70\n2147483647\n71\n2147483647\n0\nENDBLK\n"
             "0\nENDSEC\n0\nSECTION\n2\nENTITIES\n"
             "0\nINSERT\n2\nA\n70\n-5\n71\n3\n"
             "0\nINSERT\n2\nA\n70\n2147483647\n71\n2147483647\n44\n1e300\n"
             "0\nINSERT\n2\nb\n"
             "0\nENDSEC\n0\nEOF\n");
  nvdxf::TDxfFile F;
  ASSERT_TRUE(F.LoadFromFile(In));
  std::vector<std::string> Reports;
  nvdxf::DxfReportHook = [&](const std::string& Cls, const std::string& Msg) {
    Reports.push_back(Cls + ": " + Msg);
  };
  TWalker W;
  // The blocks insert each other: the whole file is refused at once.
  try {
    W.VisitFile(F);
    ADD_FAILURE() << "not refused";
  } catch (const EDxfFileError& E) {
    EXPECT_EQ(E.Message().rfind("DXF file \"" + In + "\": ", 0), 0u) << E.Message();
    EXPECT_NE(E.Message().find("expand too far"), std::string::npos) << E.Message();
  }
  EXPECT_EQ(W.Depth, 0);
  EXPECT_TRUE(Reports.empty());
}

// A file of our own writer with one block inserted as an array of Columns x
// Rows.
std::string ArrayOf(std::unique_ptr<nvdxf::TDxfBlock> Block, int Columns, int Rows,
                    const std::string& Name) {
  nvdxf::TDxfFile F;
  auto I = std::make_unique<nvdxf::TDxfInsert>();
  I->BlockName = Block->Name;
  F.AddBlock(std::move(Block));
  F.AddEntity(std::move(I));
  F.SaveToFile(Name);
  std::string Text = ReadBytes(Name);
  const std::size_t At = Text.rfind("AcDbBlockReference\r\n");
  Text.insert(At + 20, " 70\r\n" + std::to_string(Columns) + "\r\n 71\r\n" + std::to_string(Rows) +
                           "\r\n 44\r\n200.0\r\n 45\r\n3.0\r\n");
  return Text;
}

// Blocks that cost more than they hold entities: a polyline of a hundred
// vertices, a line with a long layer name. Inserted as arrays of 99 x 100
// they stayed under the limit and took a minute and a million items.
std::string PolylineArray(const std::string& Name) {
  auto B = std::make_unique<nvdxf::TDxfBlock>();
  B->Name = "P";
  auto P = std::make_unique<nvdxf::TDxfPolyline>();
  P->Color = 1;
  P->Layer = "15";
  P->Thickness = -5;
  for (int K = 0; K < 100; ++K) {
    auto V = std::make_unique<nvdxf::TDxfVertex>();
    V->Point = TVektor{K * 1.0L, (K % 2) * 1.0L, 0};
    P->AddVertex(std::move(V));
  }
  B->AddEntity(std::move(P));
  return ArrayOf(std::move(B), 99, 100, Name);
}

std::string LongLayerArray(const std::string& Name) {
  auto B = std::make_unique<nvdxf::TDxfBlock>();
  B->Name = "L";
  auto L = std::make_unique<nvdxf::TDxfLine>();
  L->Point2 = TVektor{1, 0, 0};
  L->Color = 1;
  L->Layer = "15" + std::string(30000, '_') + "C";
  B->AddEntity(std::move(L));
  return ArrayOf(std::move(B), 99, 100, Name);
}

TEST_F(DocumentRobustness, CostlyBlocksAreRefusedEarly) {
  const std::string In = (Dir / "costly.dxf").string();
  const struct {
    const char* What;
    std::string Text;
    const char* Block;
  } Cases[] = {{"vertices", PolylineArray(In), "P"}, {"layer name", LongLayerArray(In), "L"}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    WriteBytes(In, C.Text);
    nvdxf::TDxfFile F;
    ASSERT_TRUE(F.LoadFromFile(In));
    TWalker W;
    try {
      W.VisitFile(F);
      ADD_FAILURE() << "not refused after " << W.Visits << " visits";
    } catch (const EDxfFileError& E) {
      EXPECT_EQ(E.Message(), "DXF file \"" + In +
                                 "\": block insertions expand too far (more than 20000 entity steps) "
                                 "at block \"" + C.Block + "\"");
    }
    EXPECT_LT(W.Visits, 20000u);
    EXPECT_EQ(W.Depth, 0);
  }
}

// A file without a single section is no drawing: it is refused naming the
// file, never read as an empty drawing.
TEST_F(DocumentRobustness, FilesWithoutASectionAreRefused) {
  const std::string In = (Dir / "nosection.dxf").string();
  test::TMutator M(64);
  std::string Random;
  for (int I = 0; I < 4000; ++I) Random += static_cast<char>(M.Below(256));
  const std::string Texts[] = {"", "This is no DXF file.\n", Random, "0\nEOF\n",
                               "0\nLINE\n10\n1\n0\nEOF\n", "0\nSECTION\n8\nENTITIES\n"};
  for (const std::string& Text : Texts) {
    SCOPED_TRACE(testing::PrintToString(Text.substr(0, 40)));
    WriteBytes(In, Text);
    nvdxf::TDxfFile F;
    try {
      F.LoadFromFile(In);
      ADD_FAILURE() << "read";
    } catch (const EDxfFileError& E) {
      EXPECT_EQ(E.Message(), "DXF file \"" + In + "\": no SECTION in the file, it is no DXF drawing");
    }
    EXPECT_EQ(F.Entities.Count(), 0);
  }
}

}  // namespace
}  // namespace kl
