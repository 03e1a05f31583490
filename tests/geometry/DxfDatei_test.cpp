#include "geometry/DxfDatei.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include "geometry/FastIni.h"
#include "geometry/Global.h"
#include "geometry/Konturen.h"
#include "geometry/Realwrld.h"
#include "platform/RecordingCanvas.h"
#include "platform/StringList.h"
#include "platform/SysUtils.h"
#include "tests/support/TestFiles.h"

namespace kl {
namespace {

namespace fs = std::filesystem;

const std::string DataDir = std::string(KL_TEST_DATA) + "/dxf/";

constexpr Extended Tol = 1e-9L;

#define EXPECT_HAS(Text, Sub) \
  EXPECT_NE(std::string(Text).find(Sub), std::string::npos) << (Text)

bool Near(const TVektor& A, const TVektor& B, Extended T = Tol) {
  return std::fabs(A.x - B.x) < T && std::fabs(A.y - B.y) < T && std::fabs(A.z - B.z) < T;
}

template <class T>
std::vector<T*> ElementsOf(TKontur& K) {
  std::vector<T*> R;
  for (auto* N = K.Head(); N; N = static_cast<TElement*>(N->Next()))
    if (auto* E = dynamic_cast<T*>(N); E && typeid(*E) == typeid(T)) R.push_back(E);
  return R;
}

struct TRecordingNc : IDxfNcTarget {
  std::vector<TDxfParRec> Recs;
  bool AddRecord(const TDxfParRec& R) override {
    Recs.push_back(R);
    return true;
  }
};

// Every test starts without a colour map from the settings and with its own
// scratch folder.
class DxfTest : public ::testing::Test {
protected:
  void SetUp() override {
    SavedMap = std::move(DxfColorMap);
    SavedConfDxf = ConfDXFDir;
    Dir = MakeTempDir("dxf");
  }
  void TearDown() override {
    DxfColorMap = std::move(SavedMap);
    ConfDXFDir = SavedConfDxf;
    std::error_code Ec;
    fs::remove_all(Dir, Ec);
  }
  std::string Tmp(const std::string& Name) const { return (Dir / Name).string(); }

  std::unique_ptr<TStringList> SavedMap;
  std::string SavedConfDxf;
  fs::path Dir;
};

// ------------------------------------------------------------------ reading

// Group values convert exactly as the platform's number reader converts
// them, bit for bit, whatever path the conversion takes.
TEST(DxfNumbers, ValuesConvertAsThePlatformReaderDoes) {
  auto Same = [](const std::string& Text) {
    Extended Want = 0;
    if (!TryStrToFloat(Trim(Text), Want, InvariantFormat()) || !std::isfinite(Want)) Want = 0;
    const Extended Got = DxfToFloat(Text);
    return Got == Want && std::signbit(Got) == std::signbit(Want);
  };
  const char* Fixed[] = {"0",         "-0.000000", "  12.5 ",  ".5",         "5.",
                         "-.25",      "+3.5",      "1e3",      "1.5E-2",     "abc",
                         "",          ".",         "-",        "1.2.3",      "0.1",
                         "0.9995",    "0.0115",    "2.675",    "1234567890123456789",
                         "12345678901234567890",   "0.0000000000000000000000000001",
                         "-9999999999.999999999",  "3.14159265358979323846264338327950288"};
  for (const char* T : Fixed) EXPECT_TRUE(Same(T)) << T;
  std::mt19937_64 Rng(47);
  for (int I = 0; I < 200000; ++I) {
    const int Digits = 1 + static_cast<int>(Rng() % 21);
    const int Point = static_cast<int>(Rng() % (Digits + 1));
    std::string T = Rng() % 2 ? "-" : "";
    for (int D = 0; D < Digits; ++D) {
      if (D == Point && Rng() % 4) T += '.';
      T += static_cast<char>('0' + Rng() % 10);
    }
    ASSERT_TRUE(Same(T)) << T;
  }
  const std::pair<const char*, Integer> Ints[] = {{"62", 62}, {" 7 ", 7}, {"-3", -3},
                                                  {"$10", 16}, {"x", 0}, {"123456789", 123456789},
                                                  {"2147483647", 2147483647}, {"99999999999", 0}};
  for (const auto& C : Ints) EXPECT_EQ(DxfToInt(C.first), C.second) << C.first;
}

// Every text that is not a finite number reads as 0; the second reading
// tells the ones that name a number that is not finite from the ones that
// are no number at all, and leaves every value as the first reading gives.
// A number beyond the range of a Double is not finite (an Extended would
// hold 1e999, the Double it ends up in would be infinite); the largest
// Double and the digits that round to it are finite.
TEST(DxfNumbers, TheCheckedReadingTellsNumbersThatAreNotFinite) {
  const std::pair<const char*, bool> Cases[] = {
      // finite numbers, and tiny ones that read as 0
      {"12.5", false}, {" -0.001 ", false}, {"1e308", false}, {"-1.7976931348623157e308", false},
      {"1.79769313486231580e308", false}, {"1e-5000", false}, {"+7", false},
      // beyond the range of a Double
      {"1e999", true}, {"-1e4000", true}, {"1.8e308", true}, {"-1e309", true},
      {" 179769313486231580793728971405303415079934132710037826936173778980444968292764750946649017977587"
       "2070968023000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "0000000000000000000 ",
       true},
      // no number at all
      {"", false}, {"abc", false}, {"-", false}, {"na", false}, {"nanx", false},
      {"infinite", false}, {"1.#", false}, {"1.#INFX", false}, {"#INF", false},
      {"1e", false}, {"0x10", false},
      // numbers that are not finite
      {"nan", true}, {"NaN", true}, {"-nan", true}, {" nan(1) ", true}, {"inf", true},
      {"-INF", true}, {"+inf", true}, {"Infinity", true}, {"1e5000", true}, {"-9.9e99999", true},
      {"1.#INF", true}, {"-1.#IND00", true}, {"1.#QNAN0", true}, {"1.#snan", true}};
  for (const auto& [Text, Want] : Cases) {
    bool NotFinite = !Want;
    const Extended V = DxfToFloat(Text, NotFinite);
    EXPECT_EQ(NotFinite, Want) << Text;
    EXPECT_EQ(V, DxfToFloat(Text)) << Text;
    if (Want) {
      EXPECT_EQ(V, 0) << Text;
    }
  }
}

// A group value is a view into the whole file, which goes on far behind it.
// Each number is read within its own text: at the very end of a mapping,
// before a page that may not be read, every kind of text reads. The
// library's reading of "nan" and "inf" runs on to the end of its buffer,
// and used to cost the rest of the file for each such number.
TEST(DxfNumbers, ANumberIsReadWithinItsOwnText) {
  const std::size_t Page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  void* Map = mmap(nullptr, 2 * Page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(Map, MAP_FAILED);
  char* Guard = static_cast<char*>(Map) + Page;
  ASSERT_EQ(mprotect(Guard, Page, PROT_NONE), 0);
  const std::pair<const char*, bool> Cases[] = {
      {"nan", true},   {"-INF", true}, {"infinity", true}, {"nan(1)", true}, {"1.#QNAN", true},
      {"1e999", true}, {"12.5", false}, {"-1.5e3", false}, {"abc", false},   {"na", false}};
  for (const auto& [Text, Want] : Cases) {
    const std::size_t N = std::strlen(Text);
    char* At = Guard - N;
    std::memcpy(At, Text, N);
    bool NotFinite = !Want;
    DxfToFloat(std::string_view(At, N), NotFinite);
    EXPECT_EQ(NotFinite, Want) << Text;
  }
  munmap(Map, 2 * Page);
}

TEST_F(DxfTest, ReadsHeaderExtentsAndTheKnownEntities) {
  TDxfFile F;
  ASSERT_TRUE(F.LoadFromFile(DataDir + "picture.dxf"));
  EXPECT_TRUE(Near(F.ExtMin, TVektor{-5.5L, -2, 0}));
  EXPECT_TRUE(Near(F.ExtMax, TVektor{120, 80.25L, 3}));
  // TEXT is skipped; comments inside and between entities are ignored.
  ASSERT_EQ(F.Items().size(), 5u);
  auto* L = dynamic_cast<TDxfLine*>(F.Items()[0].get());
  ASSERT_NE(L, nullptr);
  EXPECT_EQ(L->Layer, "1Outline");
  EXPECT_EQ(L->Color, 1);
  EXPECT_TRUE(Near(L->Point2, TVektor{100, 0, 0}));
  EXPECT_NE(dynamic_cast<TDxfArc*>(F.Items()[1].get()), nullptr);
  EXPECT_NE(dynamic_cast<TDxfCircle*>(F.Items()[2].get()), nullptr);
  auto* P = dynamic_cast<TDxfPoint*>(F.Items()[3].get());
  ASSERT_NE(P, nullptr);
  EXPECT_EQ(P->Angle, 45);
  auto* PL = dynamic_cast<TDxfPolyline*>(F.Items()[4].get());
  ASSERT_NE(PL, nullptr);
  EXPECT_TRUE(PL->Closed());
  ASSERT_EQ(PL->Vertices.size(), 2u);
  EXPECT_EQ(PL->Vertices[1]->Bulge, 1);
}

TEST_F(DxfTest, MissingFileGivesFalseAndChangesNothing) {
  TDxfFile F;
  ASSERT_TRUE(F.LoadFromFile(DataDir + "picture.dxf"));
  EXPECT_FALSE(F.LoadFromFile(DataDir + "no_such_picture"));
  EXPECT_EQ(F.Items().size(), 5u);
  EXPECT_EQ(LoadDxfKontur(DataDir + "no_such_picture.dxf"), nullptr);
}

TEST_F(DxfTest, ExtensionIsAddedWhenTheNameHasNone) {
  TDxfFile F;
  // "picture" becomes "picture.DXF", found whatever the case on disk.
  EXPECT_TRUE(F.LoadFromFile(DataDir + "picture"));
  EXPECT_EQ(F.Items().size(), 5u);
}

TEST_F(DxfTest, LineWithColourOneAndLowerCaseDashIsARedDashedLine) {
  TDxfFile F;
  ASSERT_TRUE(F.LoadFromFile(DataDir + "picture.dxf"));
  auto Lines = ElementsOf<TGerade>(F.GetKontur());
  ASSERT_EQ(Lines.size(), 1u);
  EXPECT_EQ(Lines[0]->Color, clRed);
  EXPECT_EQ(Lines[0]->PenStyle, psDash);
}

TEST_F(DxfTest, ArcFrom350To10DegreesSweeps20DegreesCounterClockwise) {
  TDxfFile F;
  ASSERT_TRUE(F.LoadFromFile(DataDir + "picture.dxf"));
  TBogen* Arc = nullptr;
  for (auto* B : ElementsOf<TBogen>(F.GetKontur()))
    if (Near(B->PM(), TVektor{50, 50, 0})) Arc = B;
  ASSERT_NE(Arc, nullptr);
  EXPECT_NEAR(static_cast<double>(Arc->Phi()), 20 * M_PI / 180, 1e-12);
  EXPECT_NEAR(static_cast<double>(Arc->Radius()), 10, 1e-12);
  Extended A = 350 * GradPi;
  EXPECT_TRUE(Near(Arc->P0(), TVektor{50 + 10 * std::cos(A), 50 + 10 * std::sin(A), 0}, 1e-12L));
  EXPECT_TRUE(Near(Arc->P1(), TVektor{50 + 10 * std::cos(10 * GradPi),
                                      50 + 10 * std::sin(10 * GradPi), 0},
                   1e-12L));
  EXPECT_EQ(Arc->Color, clGreen);
}

TEST_F(DxfTest, ClosedTwoVertexPolylineWithBulgeOneIsTwoHalfCircles) {
  TDxfFile F;
  ASSERT_TRUE(F.LoadFromFile(DataDir + "picture.dxf"));
  std::vector<TBogen*> Halves;
  for (auto* B : ElementsOf<TBogen>(F.GetKontur()))
    if (Near(B->PM(), TVektor{305, 0, 0}, 1e-9L)) Halves.push_back(B);
  ASSERT_EQ(Halves.size(), 2u);
  for (auto* B : Halves) {
    EXPECT_NEAR(static_cast<double>(B->Radius()), 5, 1e-9);
    EXPECT_NEAR(static_cast<double>(std::fabs(B->Phi())), M_PI, 1e-12);
  }
  // Together they run round the whole circle: one from each vertex.
  EXPECT_FALSE(Near(Halves[0]->P0(), Halves[1]->P0(), 1e-6L));
}

TEST_F(DxfTest, ContourIsBuiltOnceAndRebuiltWhenTheEntitiesChange) {
  TDxfFile F;
  ASSERT_TRUE(F.LoadFromFile(DataDir + "blocks.dxf"));
  TKontur& K = F.GetKontur();
  // Line and circle of the inserted block; the hidden block and the insert
  // of a missing block draw nothing.
  EXPECT_EQ(K.Size(), 2);
  auto Line = std::make_unique<TDxfLine>();
  Line->Point2 = TVektor{0, 7, 0};
  F.AddItem(std::move(Line));
  EXPECT_EQ(F.GetKontur().Size(), 3);
}

// ---------------------------------------------------------------- inserts

TEST_F(DxfTest, InsertPlacesTheBlockBaseAtBasePlusInsertion) {
  TDxfFile F;
  ASSERT_TRUE(F.LoadFromFile(DataDir + "blocks.dxf"));
  EXPECT_EQ(F.Blocks().size(), 2u);
  EXPECT_NE(F.FindBlock("stem"), nullptr);
  TKontur& K = F.GetKontur();
  auto Lines = ElementsOf<TGerade>(K);
  ASSERT_EQ(Lines.size(), 1u);
  // Block point (2, 0) with base (1, 0), scale 2 and insertion (10, 0).
  TVektor A = Lines[0]->P0(), B = Lines[0]->P1();
  if (A.y > B.y) std::swap(A, B);
  EXPECT_TRUE(Near(A, TVektor{13, 0, 0}));
  EXPECT_TRUE(Near(B, TVektor{13, 10, 0}));
  auto Circles = ElementsOf<TKreis>(K);
  ASSERT_EQ(Circles.size(), 1u);
  EXPECT_TRUE(Near(Circles[0]->PM(), TVektor{11, 0, 0}));
  EXPECT_NEAR(static_cast<double>(Circles[0]->Radius()), 3, 1e-12);
}

TEST(DxfScaleTest, TurnsAboutTheBaseThenAddsTheInsertion) {
  TScale S;
  S.Base = TVektor{1, 0, 0};
  S.Insertion = TVektor{10, 20, 0};
  S.Angle = 90;
  EXPECT_TRUE(Near(S.Apply(TVektor{2, 0, 5}), TVektor{11, 21, 5}, 1e-15L));
  S.Angle = 0;
  S.FactorX = 2;
  S.FactorY = 3;
  S.FactorZ = 4;
  EXPECT_TRUE(Near(S.Apply(TVektor{2, 1, 1}), TVektor{13, 23, 4}, 1e-15L));
}

TEST_F(DxfTest, BlockThatInsertsItselfStopsWithItsName) {
  TDxfFile F;
  ASSERT_TRUE(F.LoadFromFile(DataDir + "selfinsert.dxf"));
  try {
    F.GetKontur();
    FAIL() << "no exception";
  } catch (const EDxfFileError& E) {
    EXPECT_HAS(E.Message(), "\"LOOP\"");
    EXPECT_HAS(E.Message(), "selfinsert.dxf");
  }
  EXPECT_THROW(LoadDxfKontur(DataDir + "selfinsert.dxf"), EDxfFileError);
}

TEST_F(DxfTest, BlocksThatInsertEachOtherStopWithTheBlockName) {
  TDxfFile F;
  ASSERT_TRUE(F.LoadFromFile(DataDir + "cycle.dxf"));
  try {
    F.GetKontur();
    FAIL() << "no exception";
  } catch (const EDxfFileError& E) {
    EXPECT_HAS(E.Message(), "block \"LEFT\" inserts itself");
  }
  // The guard is reset: a later drawing reports the same, not a stale state.
  EXPECT_THROW(F.GetKontur(), EDxfFileError);
}

TEST_F(DxfTest, InsertsThatMultiplyWithoutEndAreStopped) {
  // Each block inserts the next one twice: 2^40 placements of one line.
  TDxfFile F;
  for (int I = 0; I < 40; ++I) {
    auto B = std::make_unique<TDxfBlock>();
    B->Name = "B" + std::to_string(I);
    if (I == 39) {
      auto L = std::make_unique<TDxfLine>();
      L->Point2 = TVektor{1, 0, 0};
      B->Items.push_back(std::move(L));
    } else {
      for (int K = 0; K < 2; ++K) {
        auto Ins = std::make_unique<TDxfInsert>();
        Ins->BlockName = "B" + std::to_string(I + 1);
        Ins->Point = TVektor{Extended(K), 0, 0};
        B->Items.push_back(std::move(Ins));
      }
    }
    F.AddItem(std::move(B));
  }
  auto Top = std::make_unique<TDxfInsert>();
  Top->BlockName = "B0";
  F.AddItem(std::move(Top));
  struct TCounting : TDxfTarget {
    long N = 0;
    void Line(const TDxfItem&, const TVektor&, const TVektor&) override { ++N; }
    void Arc(const TDxfItem&, const TVektor&, const TVektor&, Extended, Extended) override {}
    void Circle(const TDxfItem&, const TVektor&, Extended) override {}
  } T;
  try {
    F.DrawTo(T);
    FAIL() << "no exception";
  } catch (const EDxfFileError& E) {
    EXPECT_HAS(E.Message(), "expand to more than");
  }
  EXPECT_LT(T.N, 1000000);
}

// ---------------------------------------------------------- broken files

TEST_F(DxfTest, EveryTruncationRaisesAnErrorNamingFileAndLine) {
  std::string Full = ReadBytes(DataDir + "picture.dxf");
  std::vector<std::size_t> Ends{0};
  for (std::size_t I = 0; I < Full.size(); ++I)
    if (Full[I] == '\n') Ends.push_back(I + 1);
  Ends.pop_back();  // the whole file
  std::string Name = Tmp("cut.dxf");
  for (std::size_t End : Ends) {
    WriteBytes(Name, Full.substr(0, End));
    TDxfFile F;
    try {
      F.LoadFromFile(Name);
      ADD_FAILURE() << "no exception for " << End << " bytes";
    } catch (const EDxfFileError& E) {
      EXPECT_HAS(E.Message(), "cut.dxf\", line ");
    }
    EXPECT_TRUE(F.Items().empty());
  }
  // Without the line end after the EOF group the file is complete.
  WriteBytes(Name, Full.substr(0, Full.size() - 1));
  TDxfFile F;
  EXPECT_TRUE(F.LoadFromFile(Name));
  EXPECT_EQ(F.Items().size(), 5u);
}

TEST_F(DxfTest, CodeLineThatIsNoNumberRaisesWithItsLine) {
  TDxfFile F;
  try {
    F.LoadFromFile(DataDir + "badcode.dxf");
    FAIL() << "no exception";
  } catch (const EDxfFileError& E) {
    EXPECT_HAS(E.Message(), "badcode.dxf\", line 9:");
    EXPECT_HAS(E.Message(), "\"x20\"");
  }
}

TEST_F(DxfTest, FailedLoadKeepsThePreviousPicture) {
  TDxfFile F;
  ASSERT_TRUE(F.LoadFromFile(DataDir + "picture.dxf"));
  EXPECT_THROW(F.LoadFromFile(DataDir + "badcode.dxf"), EDxfFileError);
  EXPECT_EQ(F.Items().size(), 5u);
  EXPECT_TRUE(Near(F.ExtMax, TVektor{120, 80.25L, 3}));
}

TEST_F(DxfTest, CrLfLinesAndNonNumbersAreRead) {
  std::string Name = Tmp("crlf.dxf");
  WriteBytes(Name,
             "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n  0\r\nCIRCLE\r\n 10\r\n  4.5 \r\n 20\r\n"
             "abc\r\n 40\r\n2\r\n 62\r\n1.5\r\n  0\r\nENDSEC\r\n  0\r\nEOF\r\n");
  TDxfFile F;
  ASSERT_TRUE(F.LoadFromFile(Name));
  ASSERT_EQ(F.Items().size(), 1u);
  auto* C = dynamic_cast<TDxfCircle*>(F.Items()[0].get());
  ASSERT_NE(C, nullptr);
  EXPECT_TRUE(Near(C->Point, TVektor{4.5L, 0, 0}));
  EXPECT_EQ(C->Radius, 2);
  EXPECT_EQ(C->Color, 0);
}

// ------------------------------------------------------ colours and styles

TEST_F(DxfTest, ColoursComeFromTheMapThenTheBuiltInTable) {
  TDxfFile F;
  struct {
    Integer N;
    TColor C;
  } Builtin[] = {{0, clWhite}, {1, clRed}, {2, clYellow}, {3, clGreen}, {4, clMaroon},
                 {5, clBlue}, {6, clPurple}, {7, clBlack}, {8, clGray}, {9, clSilver},
                 {10, clBlack}, {256, clBlack}, {-1, clBlack}};
  for (auto& B : Builtin) EXPECT_EQ(F.ColorOf(B.N), B.C) << B.N;

  DxfColorMap = std::make_unique<TStringList>();
  DxfColorMap->SetText("1=clLime\n2=$00FF8000\n3=nonsense\n4=\n5=255\n6=CLNAVY\n");
  EXPECT_EQ(F.ColorOf(1), clLime);
  EXPECT_EQ(F.ColorOf(2), 0xFF8000);
  EXPECT_EQ(F.ColorOf(3), clBlack);   // a value that does not convert
  EXPECT_EQ(F.ColorOf(4), clMaroon);  // no value: the built-in table
  EXPECT_EQ(F.ColorOf(5), 255);
  EXPECT_EQ(F.ColorOf(6), clNavy);
  EXPECT_EQ(F.ColorOf(9), clSilver);
}

TEST_F(DxfTest, LineTypeNamesGiveThePenStyles) {
  TDxfFile F;
  struct {
    const char* Name;
    TPenStyle S;
  } Cases[] = {{"CONTINUOUS", psSolid}, {"dash", psDash},       {"Dot", psDot},
               {"DASHDOT", psDashDot},  {"dashdotdot", psDashDotDot}, {"CLEAR", psClear},
               {"INSIDEFRAME", psSolid}, {"", psSolid},          {"HIDDEN", psSolid}};
  for (auto& C : Cases) EXPECT_EQ(F.LineTypeOf(C.Name), C.S) << C.Name;
}

// ------------------------------------------------------------- NC builder

TEST_F(DxfTest, EntitiesBecomeLineArcAndCircleRecords) {
  TDxfFile F;
  ASSERT_TRUE(F.LoadFromFile(DataDir + "picture.dxf"));
  TRecordingNc Nc;
  F.DrawTo(Nc);
  ASSERT_EQ(Nc.Recs.size(), 5u);  // the point draws nothing
  const TDxfParRec& L = Nc.Recs[0];
  EXPECT_EQ(L.Kind, 8);
  EXPECT_TRUE(Near(L.P0, TVektor{0, 0, 0}));
  EXPECT_TRUE(Near(L.P1, TVektor{100, 0, 0}));
  EXPECT_EQ(L.Feed, 1);  // layer "1Outline"
  const TDxfParRec& A = Nc.Recs[1];
  EXPECT_EQ(A.Kind, 9);
  EXPECT_TRUE(Near(A.P0, TVektor{50, 50, 0}));
  EXPECT_NEAR(A.Radius, 10, 1e-12);
  EXPECT_NEAR(A.Angle, 20 * M_PI / 180, 1e-12);
  EXPECT_EQ(A.Feed, 0);
  const TDxfParRec& C = Nc.Recs[2];
  EXPECT_EQ(C.Kind, 10);
  EXPECT_TRUE(Near(C.P0, TVektor{200, 0, 0}));
  EXPECT_FALSE(C.NoOption);  // colour 6
  EXPECT_EQ(C.Feed, 0);      // layer "x"
  for (int I = 3; I < 5; ++I) {
    EXPECT_EQ(Nc.Recs[I].Kind, 9);
    EXPECT_NEAR(std::fabs(Nc.Recs[I].Angle), M_PI, 1e-12);
    EXPECT_EQ(Nc.Recs[I].Feed, 2);
  }
}

TEST(DxfItemTest, FeedComesFromALeadingDigitOfTheLayerOnly) {
  struct {
    const char* Layer;
    Integer Feed;
  } Cases[] = {{"", 0}, {"x", 0}, {"0", 0}, {"7Fine", 7}, {"9", 9}, {" 5", 0}, {"-3", 0}};
  for (auto& C : Cases) {
    TDxfLine L;
    L.Layer = C.Layer;
    EXPECT_EQ(L.FeedFromLayer(), C.Feed) << '"' << C.Layer << '"';
  }
}

TEST_F(DxfTest, CircleRecordOptionAndItemIdAndNormal) {
  TDxfFile F;
  auto C = std::make_unique<TDxfCircle>();
  C->Color = 2;
  C->ItemNo = 42;
  C->Extrusion = TVektor{0, 0, 1};
  C->Radius = 4;
  F.AddItem(std::move(C));
  TRecordingNc Nc;
  F.DrawTo(Nc);
  ASSERT_EQ(Nc.Recs.size(), 1u);
  EXPECT_TRUE(Nc.Recs[0].NoOption);
  EXPECT_EQ(Nc.Recs[0].ItemId, 42u);
  EXPECT_TRUE(Near(Nc.Recs[0].SideNormal, TVektor{0, 0, 1}));
  EXPECT_EQ(Nc.Recs[0].ToolType, 0);
  EXPECT_EQ(Nc.Recs[0].Option, 0);

  TDxfFile G;
  auto Bad = std::make_unique<TDxfLine>();
  Bad->ItemNo = -1;
  G.AddItem(std::move(Bad));
  EXPECT_THROW(G.DrawTo(Nc), ERangeError);
}

// ---------------------------------------------------------------- viewport

TEST_F(DxfTest, ViewportDrawingUsesEachEntitysPen) {
  TDxfFile F;
  ASSERT_TRUE(F.LoadFromFile(DataDir + "picture.dxf"));
  TRecordingCanvas Canvas(800, 600);
  TRealWorld World(false, true);
  World.SetCanvas(&Canvas);
  World.SetScreenRect(TRect{0, 0, 800, 600});
  TFRect R;
  R.Min = TVektor{-20, -100, 0};
  R.Max = TVektor{400, 150, 0};
  World.SetWorldLimits(R);
  Canvas.Pen.Color = clYellow;
  Canvas.Brush.Style = bsSolid;
  F.Draw(World);
  ASSERT_FALSE(Canvas.Calls.empty());
  bool RedDash = false, Purple = false;
  for (const auto& C : Canvas.Calls) {
    EXPECT_EQ(C.Brush.Style, bsClear);
    EXPECT_NE(C.Pen.Color, clYellow);
    RedDash |= C.Pen.Color == clRed && C.Pen.Style == psDash;
    Purple |= C.Pen.Color == clPurple;
  }
  EXPECT_TRUE(RedDash);
  EXPECT_TRUE(Purple);
}

// ------------------------------------------------------------------ faces

TEST(DxfFaceTest, FaceCoordinatesNegateTheDepthFirst) {
  TDxfFile F;
  const TVektor P{1, 2, 3};
  struct {
    Integer Face;
    TVektor Q;
  } Cases[] = {{0, {1, 2, -3}},  {1, {-2, -3, -1}}, {2, {-1, -3, 2}}, {3, {2, -3, 1}},
               {4, {1, -3, -2}}, {5, {-1, 2, 3}},   {6, {1, 2, 3}},   {-1, {1, 2, 3}}};
  for (auto& C : Cases) EXPECT_TRUE(Near(F.ToFaceCoordinates(C.Face, P), C.Q)) << C.Face;
}

// ----------------------------------------------------------------- writing

// A picture with every entity the writer knows, built as the items of a
// document build it.
void FillPicture(TDxfFile& F) {
  auto L = std::make_unique<TDxfLine>();
  L->Layer = "  3Mill ";
  L->LineType = "DASH";
  L->Color = 1;
  L->Point = TVektor{1.25L, -2.5L, 0};
  L->Point2 = TVektor{100, 50.125L, 0};
  F.AddItem(std::move(L));
  auto A = std::make_unique<TDxfArc>();
  A->Point = TVektor{10, 20, 0};
  A->Radius = 7.5L;
  A->StartAngle = 350;
  A->EndAngle = 10;
  A->Extrusion = TVektor{0, 0, 1};
  F.AddItem(std::move(A));
  auto C = std::make_unique<TDxfCircle>();
  C->Point = TVektor{-30, 40.5L, 0};
  C->Radius = 12;
  C->Color = 6;
  F.AddItem(std::move(C));
  auto P = std::make_unique<TDxfPolyline>();
  P->Flags[0] = 1;
  for (auto [X, B] : {std::pair<Extended, Extended>{0, 1}, {10, 1}}) {
    auto V = std::make_unique<TDxfVertex>();
    V->Point = TVektor{X, 0, 0};
    V->Bulge = B;
    P->Vertices.push_back(std::move(V));
  }
  F.AddItem(std::move(P));
  auto Blk = std::make_unique<TDxfBlock>();
  Blk->Name = "CUP";
  Blk->Point = TVektor{1, 0, 0};
  auto BL = std::make_unique<TDxfLine>();
  BL->Point = TVektor{2, 0, 0};
  BL->Point2 = TVektor{2, 5, 0};
  Blk->Items.push_back(std::move(BL));
  F.AddItem(std::move(Blk));
  auto I = std::make_unique<TDxfInsert>();
  I->BlockName = "CUP";
  I->Point = TVektor{10, 0, 0};
  I->ScaleX = I->ScaleY = 2;
  F.AddItem(std::move(I));
}

TEST_F(DxfTest, WrittenFileHasCrLfLinesAndReadsBackTheSame) {
  TDxfFile F;
  FillPicture(F);
  F.SaveToFile(Tmp("out"));
  ASSERT_TRUE(fs::exists(Tmp("out.DXF")));
  std::string Text = ReadBytes(Tmp("out.DXF"));
  EXPECT_EQ(Text.substr(0, 40), "  0\r\nSECTION\r\n  2\r\nHEADER\r\n  0\r\nENDSEC\r\n");
  EXPECT_EQ(Text.substr(Text.size() - 10), "  0\r\nEOF\r\n");
  for (std::size_t I = Text.find('\n'); I != std::string::npos; I = Text.find('\n', I + 1))
    ASSERT_EQ(Text[I - 1], '\r') << "at " << I;
  EXPECT_NE(Text.find(" 10\r\n1.250000\r\n"), std::string::npos);
  EXPECT_NE(Text.find("  8\r\n3Mill\r\n"), std::string::npos);   // trimmed layer
  EXPECT_NE(Text.find("  8\r\nERROR\r\n"), std::string::npos);   // empty layer
  EXPECT_NE(Text.find("  0\r\nSEQEND\r\n"), std::string::npos);
  EXPECT_NE(Text.find("  0\r\nENDBLK\r\n"), std::string::npos);

  TDxfFile G;
  ASSERT_TRUE(G.LoadFromFile(Tmp("out.DXF")));
  ASSERT_EQ(G.Items().size(), 5u);
  ASSERT_EQ(G.Blocks().size(), 1u);
  auto* L = dynamic_cast<TDxfLine*>(G.Items()[0].get());
  ASSERT_NE(L, nullptr);
  EXPECT_EQ(L->LineType, "DASH");
  EXPECT_TRUE(Near(L->Point2, TVektor{100, 50.125L, 0}));
  auto* A = dynamic_cast<TDxfArc*>(G.Items()[1].get());
  ASSERT_NE(A, nullptr);
  EXPECT_EQ(A->StartAngle, 350);
  EXPECT_EQ(A->EndAngle, 10);
  auto* Ins = dynamic_cast<TDxfInsert*>(G.Items()[4].get());
  ASSERT_NE(Ins, nullptr);
  EXPECT_EQ(Ins->ScaleX, 2);
  EXPECT_EQ(Ins->Columns, 1);
  // Same contour from the written file as from the objects.
  EXPECT_EQ(G.GetKontur().Size(), F.GetKontur().Size());
  EXPECT_NEAR(static_cast<double>(G.GetKontur().Laenge()),
              static_cast<double>(F.GetKontur().Laenge()), 1e-6);
}

TEST_F(DxfTest, SavingOverAnExistingFileReplacesIt) {
  WriteBytes(Tmp("old.dxf"), "old content");
  TDxfFile F;
  FillPicture(F);
  F.SaveToFile(Tmp("old.dxf"));
  TDxfFile G;
  ASSERT_TRUE(G.LoadFromFile(Tmp("old.dxf")));
  EXPECT_EQ(G.Items().size(), 5u);
}

TEST_F(DxfTest, LineBreaksInsideAValueDoNotSplitTheGroup) {
  TDxfFile F;
  auto P = std::make_unique<TDxfPoint>();
  P->Layer = "4a\r\nb";
  P->LineType = "x\ry";
  F.AddItem(std::move(P));
  F.SaveToFile(Tmp("breaks.dxf"));
  TDxfFile G;
  ASSERT_TRUE(G.LoadFromFile(Tmp("breaks.dxf")));
  ASSERT_EQ(G.Items().size(), 1u);
  EXPECT_EQ(G.Items()[0]->Layer, "4a  b");
  EXPECT_EQ(G.Items()[0]->LineType, "x y");
}

// The written file read by an independent DXF reader gives the same LINE,
// ARC and CIRCLE coordinates.
TEST_F(DxfTest, IndependentReaderSeesTheSameCoordinates) {
  if (std::system("/usr/bin/python3 -c 'import ezdxf' >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "python3-ezdxf is not installed";
  TDxfFile F;
  FillPicture(F);
  F.SaveToFile(Tmp("ez.dxf"));
  WriteBytes(Tmp("dump.py"),
             "import sys, ezdxf\n"
             "doc = ezdxf.readfile(sys.argv[1])\n"
             "for e in doc.modelspace():\n"
             "    t = e.dxftype()\n"
             "    if t == 'LINE':\n"
             "        print('LINE %.6f %.6f %.6f %.6f %d %s' % (e.dxf.start.x, e.dxf.start.y,"
             " e.dxf.end.x, e.dxf.end.y, e.dxf.color, e.dxf.layer))\n"
             "    elif t == 'ARC':\n"
             "        print('ARC %.6f %.6f %.6f %.6f %.6f' % (e.dxf.center.x, e.dxf.center.y,"
             " e.dxf.radius, e.dxf.start_angle, e.dxf.end_angle))\n"
             "    elif t == 'CIRCLE':\n"
             "        print('CIRCLE %.6f %.6f %.6f %d' % (e.dxf.center.x, e.dxf.center.y,"
             " e.dxf.radius, e.dxf.color))\n"
             "    else:\n"
             "        print(t)\n");
  int Status = -1;
  const std::string Out =
      RunAndRead("/usr/bin/python3 '" + Tmp("dump.py") + "' '" + Tmp("ez.dxf") + "' 2>&1", Status);
  EXPECT_EQ(Status, 0) << Out;
  EXPECT_EQ(Out,
            "LINE 1.250000 -2.500000 100.000000 50.125000 1 3Mill\n"
            "ARC 10.000000 20.000000 7.500000 350.000000 10.000000\n"
            "CIRCLE -30.000000 40.500000 12.000000 6\n"
            "POLYLINE\n"
            "INSERT\n");
}

// ------------------------------------------------------ picture limits

// A picture file of N lines in a row, R12 groups.
std::string LinesPicture(std::size_t N) {
  std::string T = "0\r\nSECTION\r\n2\r\nENTITIES\r\n";
  for (std::size_t I = 0; I < N; ++I)
    T += "0\r\nLINE\r\n8\r\n0\r\n10\r\n" + std::to_string(I) + "\r\n20\r\n0\r\n11\r\n" +
         std::to_string(I + 1) + "\r\n21\r\n1\r\n";
  return T + "0\r\nENDSEC\r\n0\r\nEOF\r\n";
}

// A picture of one block, a polyline of Vertices points, inserted Inserts
// times.
std::string InsertedPolyline(std::size_t Vertices, std::size_t Inserts) {
  std::string T = "0\r\nSECTION\r\n2\r\nBLOCKS\r\n0\r\nBLOCK\r\n2\r\nP\r\n10\r\n0\r\n20\r\n0\r\n"
                  "0\r\nPOLYLINE\r\n66\r\n1\r\n";
  for (std::size_t I = 0; I < Vertices; ++I)
    T += "0\r\nVERTEX\r\n10\r\n" + std::to_string(I) + "\r\n20\r\n" + std::to_string(I % 2) + "\r\n";
  T += "0\r\nSEQEND\r\n0\r\nENDBLK\r\n0\r\nENDSEC\r\n0\r\nSECTION\r\n2\r\nENTITIES\r\n";
  for (std::size_t I = 0; I < Inserts; ++I)
    T += "0\r\nINSERT\r\n2\r\nP\r\n10\r\n0\r\n20\r\n" + std::to_string(10 * I) + "\r\n";
  return T + "0\r\nENDSEC\r\n0\r\nEOF\r\n";
}

// The picture of a drilling head whose blocks expand to nearly a million
// lines (a polyline of 996 points, placed ten times in a block that is
// placed ten times, and so on) is refused as soon as its expansion passes
// the limit, naming the file, before the elements are built.
TEST_F(DxfTest, HeadPictureThatExpandsToAMillionLinesIsRefused) {
  const std::string Name = DataDir + "head-picture-million-entities.DXF";
  try {
    LoadDxfKontur(Name);
    FAIL() << "read";
  } catch (const EDxfFileError& E) {
    EXPECT_HAS(E.Message(), "head-picture-million-entities.DXF");
    EXPECT_HAS(E.Message(), "block insertions expand to more than " +
                                std::to_string(MaxDxfPictureElements) + " entities");
  }
  // The entities themselves are read; the drawing stops within the limit.
  TDxfFile F;
  ASSERT_TRUE(F.LoadFromFile(Name));
  struct TCounting : TDxfTarget {
    std::size_t N = 0;
    void Line(const TDxfItem&, const TVektor&, const TVektor&) override { ++N; }
    void Arc(const TDxfItem&, const TVektor&, const TVektor&, Extended, Extended) override { ++N; }
    void Circle(const TDxfItem&, const TVektor&, Extended) override { ++N; }
  } T;
  EXPECT_THROW(F.DrawTo(T), EDxfFileError);
  EXPECT_LE(T.N, MaxDxfPictureElements);
}

// Pictures up to the limit are read whole; one entity, vertex or placement
// more is refused with the file's name, when reading or when drawing.
TEST_F(DxfTest, PicturesUpToTheLimitAreReadAndLargerOnesRefused) {
  const std::size_t Max = MaxDxfPictureElements;
  struct TCase {
    const char* Name;
    std::string Text;
    bool Read;
    Integer Elements;  // when read
    const char* Error;  // when refused
  };
  // The block and its polyline count as two entities read.
  const TCase Cases[] = {
      {"lines", LinesPicture(Max), true, Integer(Max), ""},
      {"more lines", LinesPicture(Max + 1), false, 0, "entities and vertices, more than a picture may have"},
      {"long polyline", InsertedPolyline(Max - 3, 1), true, Integer(Max - 4), ""},
      {"longer polyline", InsertedPolyline(Max - 2, 1), false, 0, "entities and vertices"},
      // 100 placements of a polyline of Max / 100 - 2 points: 100 inserts
      // and 100 x (1 + Max / 100 - 2) block elements, Max in all.
      {"placed polyline", InsertedPolyline(Max / 100 - 2, 100), true, Integer(100 * (Max / 100 - 3)), ""},
      {"placed once more", InsertedPolyline(Max / 100 - 2, 101), false, 0,
       "block insertions expand to more than"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const std::string Name = Tmp("limit.dxf");
    WriteBytes(Name, C.Text);
    try {
      std::unique_ptr<TKontur> K = LoadDxfKontur(Name);
      ASSERT_TRUE(C.Read);
      ASSERT_NE(K, nullptr);
      EXPECT_EQ(K->Size(), C.Elements);
    } catch (const EDxfFileError& E) {
      EXPECT_FALSE(C.Read) << E.Message();
      EXPECT_HAS(E.Message(), "limit.dxf");
      EXPECT_HAS(E.Message(), C.Error);
      EXPECT_HAS(E.Message(), std::to_string(Max));
    }
  }
}

// A file larger than any picture is refused before it is read, whatever it
// holds; the picture loaded before stays.
TEST_F(DxfTest, FileLargerThanAPictureIsRefusedUnread) {
  const std::string Name = Tmp("big.dxf");
  std::string Text = "999\r\n" + std::string(MaxDxfPictureBytes, 'x') + "\r\n" + LinesPicture(1);
  WriteBytes(Name, Text);
  TDxfFile F;
  ASSERT_TRUE(F.LoadFromFile(DataDir + "picture.dxf"));
  try {
    F.LoadFromFile(Name);
    FAIL() << "read";
  } catch (const EDxfFileError& E) {
    EXPECT_HAS(E.Message(), "big.dxf");
    EXPECT_HAS(E.Message(), std::to_string(MaxDxfPictureBytes));
  }
  EXPECT_EQ(F.Items().size(), 5u);
  // Comments up to the size are read past.
  Text = "999\r\n" + std::string(MaxDxfPictureBytes - 40 - LinesPicture(1).size(), 'x') + "\r\n" + LinesPicture(1);
  WriteBytes(Name, Text);
  ASSERT_TRUE(F.LoadFromFile(Name));
  EXPECT_EQ(F.Items().size(), 1u);
}

// ---------------------------------------------------- composed pictures

class ImageKonturTest : public DxfTest {
protected:
  std::unique_ptr<TMemIniFile> Ini(const std::string& Text) {
    auto I = std::make_unique<TMemIniFile>("pictures.ini");
    TStringList L;
    L.SetText(Text);
    I->SetStrings(L);
    return I;
  }
};

TEST_F(ImageKonturTest, CountWithoutImageCombinesThenTurnsAndMoves) {
  ConfDXFDir = DataDir;
  auto I = Ini(
      "[Head]\nCount=2\n1=PartA\n2=partb\nImageRot=90\nImageTransX=100\n"
      "[PartA]\nImage=blocks.dxf\n"
      "[PartB]\nImage=blocks\nImageTransY=5\n");
  auto K = LoadImageKontur(*I, "Head");
  ASSERT_NE(K, nullptr);
  EXPECT_EQ(K->Size(), 4);
  // Circle centres (11, 0) and (11, 5), turned by 90 degrees about the
  // origin and moved by 100 in X.
  std::vector<TVektor> Centres;
  for (auto* C : ElementsOf<TKreis>(*K)) Centres.push_back(C->PM());
  ASSERT_EQ(Centres.size(), 2u);
  if (Centres[0].x < Centres[1].x) std::swap(Centres[0], Centres[1]);
  EXPECT_TRUE(Near(Centres[0], TVektor{100, 11, 0}, 1e-12L));
  EXPECT_TRUE(Near(Centres[1], TVektor{95, 11, 0}, 1e-12L));
}

TEST_F(ImageKonturTest, SectionWithNeitherImageNorPartsGivesNone) {
  ConfDXFDir = DataDir;
  auto I = Ini("[Empty]\nImageRot=10\n[Missing]\nImage=nothing_here.dxf\n"
               "[OnlyParts]\nImage=nothing_here.dxf\nCount=1\n1=Empty\n");
  EXPECT_EQ(LoadImageKontur(*I, "Empty"), nullptr);
  EXPECT_EQ(LoadImageKontur(*I, "Missing"), nullptr);
  EXPECT_EQ(LoadImageKontur(*I, "NoSuchSection"), nullptr);
  // A count makes an empty picture even when no part has one.
  auto K = LoadImageKontur(*I, "OnlyParts");
  ASSERT_NE(K, nullptr);
  EXPECT_EQ(K->Size(), 0);
}

TEST_F(ImageKonturTest, HugeCountReadsOnlyTheKeysThatExist) {
  ConfDXFDir = DataDir;
  auto I = Ini("[Head]\nCount=2000000000\n7=Part\n[Part]\nImage=blocks.dxf\n");
  auto K = LoadImageKontur(*I, "Head");
  ASSERT_NE(K, nullptr);
  EXPECT_EQ(K->Size(), 2);
}

TEST_F(ImageKonturTest, SectionsThatNameEachOtherStopWithTheSectionName) {
  ConfDXFDir = DataDir;
  auto I = Ini("[A]\nCount=1\n1=B\n[B]\nImage=blocks.dxf\nCount=2\n1=C\n2=a\n[C]\n"
               "[Self]\nCount=1\n1=SELF\n");
  try {
    LoadImageKontur(*I, "A");
    FAIL() << "no exception";
  } catch (const EDxfFileError& E) {
    EXPECT_HAS(E.Message(), "picture section \"a\"");
    EXPECT_HAS(E.Message(), "pictures.ini");
  }
  EXPECT_THROW(LoadImageKontur(*I, "Self"), EDxfFileError);
}

// A part named many times over is drawn each time; a composition that
// multiplies beyond the picture limit is refused before it is built,
// naming file and section, however it fans out.
TEST_F(ImageKonturTest, FanOutOverSeveralLevelsIsLimited) {
  ConfDXFDir = DataDir;
  auto Fan = [](const std::string& Name, const std::string& Part, int N) {
    std::string T = "[" + Name + "]\nCount=" + std::to_string(N) + "\n";
    for (int I = 1; I <= N; ++I) T += std::to_string(I) + "=" + Part + "\n";
    return T;
  };
  auto Small = Ini(Fan("Row", "Leaf", 3) + Fan("Grid", "row", 4) + "[Leaf]\nImage=blocks.dxf\n");
  auto K = LoadImageKontur(*Small, "Grid");
  ASSERT_NE(K, nullptr);
  EXPECT_EQ(K->Size(), 24);  // 4 rows of 3 pictures of 2 elements

  auto Huge = Ini(Fan("Top", "Mid", 1000) + Fan("Mid", "Low", 1000) + Fan("Low", "Leaf", 1000) +
                  "[Leaf]\nImage=blocks.dxf\n");
  try {
    LoadImageKontur(*Huge, "Top");
    FAIL() << "no exception";
  } catch (const EDxfFileError& E) {
    EXPECT_HAS(E.Message(), "pictures.ini");
    EXPECT_HAS(E.Message(), "picture section \"Mid\"");
    EXPECT_HAS(E.Message(), std::to_string(MaxDxfPictureElements) + " entities");
  }
}

}  // namespace
}  // namespace kl
