// The DXF document model: reading files made by an independent writer
// (python3-ezdxf, see tests/data/nvdxf/make_fixtures.py), writing files that
// it reads back, the entity coordinate systems and the block-expanding walk.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "document/NvDXFUtils.h"
#include "geometry/DxfDatei.h"
#include "geometry/Global.h"
#include "platform/Paths.h"
#include "platform/SysUtils.h"
#include "tests/support/TestFiles.h"

namespace kl::nvdxf {
namespace {

namespace fs = std::filesystem;

// KL_TEST_DATA is a macro that the build has to define as a string literal. The fixtures are read
// from here in place; files that a test writes go to the temporary directory of the fixture class
// instead.
const std::string DataDir = std::string(KL_TEST_DATA) + "/nvdxf";

// Decides by the exit status of a one-line import: 0 means that the interpreter started and found
// the module. Both output streams are discarded, so a machine without the package shows no noise
// and the one test that needs it is skipped.
bool HaveEzdxf() { return std::system("/usr/bin/python3 -c 'import ezdxf' >/dev/null 2>&1") == 0; }

// Returns what the command writes to standard output, so a caller that wants error text too has to
// add 2>&1 itself. Status stays -1 when the pipe cannot be opened; otherwise it is the wait status
// of pclose, where 0 is a clean exit but another exit code does not appear as its plain number.
std::string RunCommand(const std::string& Cmd, int& Status) {
  std::string Out;
  Status = -1;
  if (FILE* P = ::popen(Cmd.c_str(), "r")) {
    // A line longer than the buffer arrives in several pieces, which are appended one after the
    // other, so the size limits nothing.
    char Buf[512];
    while (std::fgets(Buf, sizeof Buf, P)) Out += Buf;
    Status = ::pclose(P);
  }
  return Out;
}

// Rounded to 1e-6 so that rounding noise and negative zeros do not show.
std::string N(Extended V) { return DxfRealToStr(std::round(V * 1e6L) / 1e6L + 0.0L); }
// Gives points as fixed text such as "10.0,13.0,2.0", which lets whole logs of a walk be compared
// as strings. Differences below the rounding step of N vanish here; use Near where a finer
// tolerance matters.
std::string P(const TVektor& V) { return N(V.x) + "," + N(V.y) + "," + N(V.z); }

// Compares each axis on its own, not the distance. The bound is inclusive, so Eps = 0 demands
// equal values, and a NaN in either point makes the comparison false rather than letting it pass.
bool Near(const TVektor& A, const TVektor& B, Extended Eps = 1e-9L) {
  return std::fabs(A.x - B.x) <= Eps && std::fabs(A.y - B.y) <= Eps && std::fabs(A.z - B.z) <= Eps;
}

// Installs a recorder as the report hook and keeps the length factor.
class NvDxfTest : public ::testing::Test {
protected:
  // The report hook and the length factor are globals shared by all tests of the program, so both
  // are saved before anything is changed. The recorder captures this and therefore must not stay
  // installed longer than the fixture object lives.
  void SetUp() override {
    OldHook = DxfReportHook;
    OldFactor = FDxfFactor;
    DxfReportHook = [this](const std::string& Cls, const std::string& Msg) {
      Reports.push_back(Cls + ": " + Msg);
    };
    Dir = MakeTempDir("nvdxf");
  }
  // Puts the globals back before the fixture object goes away, which keeps a factor of 25.4 set in
  // one test out of the next one. The error_code overload of remove_all does not throw on a file
  // system error, so leftovers in the directory do not fail a test.
  void TearDown() override {
    DxfReportHook = OldHook;
    FDxfFactor = OldFactor;
    std::error_code Ec;
    fs::remove_all(Dir, Ec);
  }
  std::string Tmp(const std::string& Name) const { return (Dir / Name).string(); }

  TDxfReportHook OldHook;
  Extended OldFactor = 1;
  fs::path Dir;
  // One "class: message" string per report that reached the hook, in order of arrival. Tests that
  // expect no complaint check that this stays empty.
  std::vector<std::string> Reports;
};

// Casts to the class a test expects and throws when the item is of another class or nil, so the
// test fails with the actual class name instead of touching a wrong object. A base class is
// accepted as well: As<TDxfCurve> takes both kinds of polyline.
template <class T>
T& As(TDxfItem* Item) {
  auto* R = dynamic_cast<T*>(Item);
  if (!R) throw std::runtime_error("unexpected item class " + (Item ? Item->ClassName() : "nil"));
  return *R;
}

// ------------------------------------------------------------------ reading

// "key=value" tokens of one line of entities.txt; the first token is the type.
std::map<std::string, std::string> Tokens(const std::string& Line, std::string& Type) {
  std::map<std::string, std::string> R;
  std::istringstream S(Line);
  S >> Type;
  std::string T;
  // The text of TEXT holds blanks; it runs up to " p=".
  const std::size_t TextAt = Line.find(" text=");
  if (TextAt != std::string::npos) {
    // The search starts after the six characters of " text=", and the text ends where " p="
    // begins. From "TEXT layer=A text=two words p=1,2,0" this takes "two words". A line with a
    // text therefore needs a " p=" token behind it; without one the substr calls below have no
    // valid end.
    const std::size_t End = Line.find(" p=", TextAt + 6);
    R["text"] = Line.substr(TextAt + 6, End - TextAt - 6);
    // The line is put together again without its text, and the rest then splits at blanks like any
    // other line. The new stream starts at the type once more, so the first token read from it is
    // thrown away.
    std::istringstream Rest(Line.substr(0, TextAt) + Line.substr(End));
    Rest >> T;
    while (Rest >> T) R[T.substr(0, T.find('='))] = T.substr(T.find('=') + 1);
    return R;
  }
  while (S >> T) R[T.substr(0, T.find('='))] = T.substr(T.find('=') + 1);
  return R;
}

// Splits at commas and fills up to three components with 0, so "1,2" gives (1, 2, 0); further
// components are cut off. For the last part Comma is npos, and the huge count that results simply
// means up to the end of the text.
TVektor V3(const std::string& Text) {
  std::vector<Extended> C;
  std::size_t From = 0;
  for (;;) {
    const std::size_t Comma = Text.find(',', From);
    C.push_back(StrToFloat(Text.substr(From, Comma - From), InvariantFormat()));
    if (Comma == std::string::npos) break;
    From = Comma + 1;
  }
  C.resize(3);
  return TVektor{C[0], C[1], C[2]};
}

// The scalar counterpart of V3. Both read with the invariant format because the reference files
// use a point as separator whatever the locale of the machine is.
Extended R(const std::string& Text) { return StrToFloat(Text, InvariantFormat()); }

void ExpectSameAsEzdxf(TDxfFile& F) {
  std::vector<std::string> Lines;
  std::istringstream In(ReadBytes(DataDir + "/entities.txt"));
  for (std::string L; std::getline(In, L);)
    if (!L.empty()) Lines.push_back(L);
  ASSERT_EQ(F.Entities.Count(), static_cast<Integer>(Lines.size()));
  for (Integer I = 0; I < F.Entities.Count(); ++I) {
    // Adds the reference line to any failure below, which tells the entity apart without counting
    // indices.
    SCOPED_TRACE(Lines[static_cast<std::size_t>(I)]);
    std::string Type;
    auto T = Tokens(Lines[static_cast<std::size_t>(I)], Type);
    TDxfItem* Item = F.Entities.Items(I);
    // Layer and colour are compared for each type before the branches below. T is a plain map, so
    // asking for a token that the line lacks yields an empty string and not an error of the map.
    EXPECT_EQ(Item->Layer, T["layer"]);
    EXPECT_EQ(Item->Color, StrToInt(T["color"]));
    if (Type == "LINE") {
      auto& L = As<TDxfLine>(Item);
      EXPECT_TRUE(Near(L.Point, V3(T["p"])));
      EXPECT_TRUE(Near(L.Point2, V3(T["p2"])));
      EXPECT_EQ(N(L.Thickness), N(R(T["thickness"])));
    } else if (Type == "CIRCLE") {
      auto& C = As<TDxfCircle>(Item);
      EXPECT_TRUE(Near(C.Point, V3(T["p"])));
      EXPECT_EQ(N(C.Radius), N(R(T["radius"])));
      EXPECT_TRUE(Near(C.Extrusion, V3(T["extrusion"])));
    } else if (Type == "ARC") {
      auto& A = As<TDxfArc>(Item);
      EXPECT_TRUE(Near(A.Point, V3(T["p"])));
      EXPECT_EQ(N(A.Radius), N(R(T["radius"])));
      // The model holds angles in radians while the reference file gives degrees; PiGrad is the
      // factor from one to the other. Comparing through N takes out the rounding noise of that
      // product.
      EXPECT_EQ(N(A.StartAngle() * PiGrad), N(R(T["start"])));
      EXPECT_EQ(N(A.EndAngle() * PiGrad), N(R(T["end"])));
      EXPECT_TRUE(Near(A.Extrusion, V3(T["extrusion"])));
    } else if (Type == "LWPOLYLINE" || Type == "POLYLINE") {
      auto& C = As<TDxfCurve>(Item);
      // Tests both directions in one line: an LWPOLYLINE has to become a TDxfLwPolyline, and an
      // old style POLYLINE must not, although both share TDxfCurve for everything that follows.
      EXPECT_EQ(Type == "LWPOLYLINE", dynamic_cast<TDxfLwPolyline*>(Item) != nullptr);
      EXPECT_EQ(C.IsClosed(), T["closed"] == "1");
      ASSERT_EQ(C.VertexCount(), StrToInt(T["count"]));
      for (Integer V = 0; V < C.VertexCount(); ++V) {
        // A vertex token holds x, y and bulge, not z. V3 is used only for the splitting, so the
        // third component is compared with the bulge below.
        TVektor Exp = V3(T["v" + IntToStr(V)]);
        EXPECT_EQ(N(C.Vertex(V)->Point.x), N(Exp.x));
        EXPECT_EQ(N(C.Vertex(V)->Point.y), N(Exp.y));
        EXPECT_EQ(N(C.Vertex(V)->Bulge), N(Exp.z));
      }
      // The curve's own Point also has to carry the start of the outline in x, not just its vertex
      // list.
      EXPECT_EQ(N(C.Point.x), N(C.Vertex(0)->Point.x));
      if (Type == "LWPOLYLINE") {
        EXPECT_EQ(N(C.Elevation), N(R(T["elevation"])));
        EXPECT_EQ(N(C.StartWidth), N(R(T["startwidth"])));
        EXPECT_EQ(N(C.EndWidth), N(R(T["endwidth"])));
      }
    } else if (Type == "TEXT") {
      auto& X = As<TDxfText>(Item);
      EXPECT_EQ(X.Text, Trim(T["text"]));
      EXPECT_TRUE(Near(X.Point, V3(T["p"])));
    } else if (Type == "INSERT") {
      auto& S = As<TDxfInsert>(Item);
      EXPECT_EQ(S.BlockName, T["block"]);
      EXPECT_TRUE(Near(S.Point, V3(T["p"])));
      EXPECT_EQ(N(S.Rotation), N(R(T["rotation"])));
      EXPECT_EQ(S.ColumnCount, StrToInt(T["columns"]));
      EXPECT_EQ(S.RowCount, StrToInt(T["rows"]));
      EXPECT_EQ(N(S.ColumnSpacing), N(R(T["colspacing"])));
      EXPECT_EQ(N(S.RowSpacing), N(R(T["rowspacing"])));
    } else {
      // A type without a branch above is a failure, so an entity added to the reference file
      // cannot slip through with nothing but its layer and colour compared.
      ADD_FAILURE() << "unexpected type " << Type;
    }
  }
}

TEST_F(NvDxfTest, ReadsWhatEzdxfReadsWithLfAndCrLfLines) {
  TDxfFile F;
  ASSERT_TRUE(F.LoadFromFile(DataDir + "/entities.dxf"));
  ExpectSameAsEzdxf(F);
  // The block with its circle and line; the ATTDEF is skipped.
  TDxfBlock* B = F.FindBlock("hole");
  // The block was asked for as "hole" and is stored as "HOLE", which shows that the lookup ignores
  // case while the stored spelling is kept. The assertion stops the test before a null pointer
  // would be used.
  ASSERT_NE(B, nullptr);
  EXPECT_EQ(B->Name, "HOLE");
  EXPECT_TRUE(Near(B->Point, TVektor{1, 1, 0}));
  ASSERT_EQ(B->Entities.Count(), 2);
  EXPECT_EQ(B->Entities.Items(0)->ClassName(), "TDxfCircle");
  EXPECT_EQ(B->Entities.Items(1)->ClassName(), "TDxfLine");

  std::string Text = ReadBytes(DataDir + "/entities.dxf");
  // Builds a twin of the fixture with carriage return and line feed at each line end. The same
  // comparison then runs on the twin, so a stray '\r' left in a layer name, a text or a number
  // would show up there.
  std::string Crlf;
  for (char C : Text) {
    if (C == '\n') Crlf += '\r';
    Crlf += C;
  }
  WriteBytes(Tmp("crlf.dxf"), Crlf);
  TDxfFile G;
  ASSERT_TRUE(G.LoadFromFile(Tmp("crlf.dxf")));
  ExpectSameAsEzdxf(G);
}

TEST_F(NvDxfTest, InsertGroupsAndDroppedAttributes) {
  TDxfFile F;
  ASSERT_TRUE(F.LoadFromFile(DataDir + "/entities.dxf"));
  auto& Array = As<TDxfInsert>(F.Entities.Items(6));
  EXPECT_EQ(Array.ColumnCount, 3);
  EXPECT_EQ(Array.RowCount, 2);
  // The counts are also visible in the raw flags: the first entry equals the number of columns and
  // the second the number of rows. Code that changes one form has to keep the other in step.
  EXPECT_EQ(Array.Flags[0], 3);
  EXPECT_EQ(Array.Flags[1], 2);
  // No group 70: one column; the ATTRIBs up to their SEQEND are gone and the
  // LINE after them is read.
  auto& Tagged = As<TDxfInsert>(F.Entities.Items(7));
  EXPECT_EQ(Tagged.ColumnCount, 1);
  EXPECT_EQ(Tagged.RowCount, 1);
  EXPECT_EQ(F.Entities.Items(8)->ClassName(), "TDxfLine");
}

TEST_F(NvDxfTest, LengthFactorScalesLengthsOnly) {
  // The factor is a global that is applied while the file is read, so it has to be set before
  // LoadFromFile. The circle with radius 1 at (10, 20) then becomes radius 25.4 at (254, 508).
  FDxfFactor = 25.4L;
  TDxfFile F;
  ASSERT_TRUE(F.LoadFromFile(DataDir + "/entities.dxf"));
  auto& C = As<TDxfCircle>(F.Entities.Items(1));
  EXPECT_EQ(N(C.Radius), "25.4");
  EXPECT_TRUE(Near(C.Point, TVektor{254, 508, 0}, 1e-12L));
  // A direction has no length unit, so the extrusion stays a unit vector. The same goes for the
  // angles, the bulge and the insert scale checked further down; thickness, elevation, widths and
  // column spacing do take the factor.
  EXPECT_TRUE(Near(C.Extrusion, TVektor{0, 0, 1}));
  auto& A = As<TDxfArc>(F.Entities.Items(2));
  EXPECT_EQ(N(A.StartAngle() * PiGrad), "30.0");
  EXPECT_EQ(N(A.EndAngle() * PiGrad), "120.0");
  EXPECT_TRUE(Near(A.Extrusion, TVektor{0, 0, -1}));
  auto& L = As<TDxfLine>(F.Entities.Items(0));
  EXPECT_EQ(N(L.Thickness), N(-5 * 25.4L));
  auto& W = As<TDxfCurve>(F.Entities.Items(3));
  EXPECT_EQ(N(W.Elevation), N(4 * 25.4L));
  EXPECT_EQ(N(W.StartWidth), N(2 * 25.4L));
  EXPECT_EQ(N(W.Vertex(1)->Bulge), "1.0");
  auto& I = As<TDxfInsert>(F.Entities.Items(6));
  EXPECT_EQ(N(I.ColumnSpacing), "254.0");
  EXPECT_EQ(N(I.ScaleX), "1.0");
}

TEST_F(NvDxfTest, EffectiveColours) {
  TDxfFile F;
  ASSERT_TRUE(F.LoadFromFile(DataDir + "/entities.dxf"));
  // 256 on GREEN (3); 0 by block; 256 on layer "0", which the file gives 7;
  // 256 on a layer missing from the table; 256 on "RED" whose table entry is
  // "Red"; an own colour.
  EXPECT_EQ(DxfEntityColor(&F, *F.Entities.Items(0)), 3);
  EXPECT_EQ(DxfEntityColor(&F, *F.Entities.Items(1)), 7);
  EXPECT_EQ(DxfEntityColor(&F, *F.Entities.Items(2)), 7);
  EXPECT_EQ(DxfEntityColor(&F, *F.Entities.Items(8)), 7);
  EXPECT_EQ(DxfEntityColor(&F, *F.Entities.Items(4)), 256);
  EXPECT_EQ(DxfEntityColor(&F, *F.Entities.Items(5)), 1);
  EXPECT_EQ(DxfEntityColor(&F, *F.Entities.Items(3)), 5);
  // Without a file there is no layer table to ask, so 256 comes back unresolved. A colour of 0
  // gives 7 with or without a file.
  EXPECT_EQ(DxfEntityColor(nullptr, *F.Entities.Items(0)), 256);
  EXPECT_EQ(DxfEntityColor(nullptr, *F.Entities.Items(1)), 7);
  // The file's layer "0" took the place of the default one.
  Integer Zeros = 0;
  // Each comparison counts as 0 or 1, so the sum is the number of layers named exactly "0".
  // Looking the name up would not do, since that answers with the first entry and would hide a
  // second one.
  for (Integer I = 0; I < F.Layers().Count(); ++I) Zeros += F.Layers().Names(I) == "0";
  EXPECT_EQ(Zeros, 1);
  EXPECT_EQ(F.Layers().Names(0), "0");
  EXPECT_EQ(F.FindLayer("0")->Color, 7);
}

TEST_F(NvDxfTest, FirstLayerOfANameWinsAndDefaultLayerStaysWithoutOne) {
  WriteBytes(Tmp("layers.dxf"),
             "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n70\n2\n"
             "0\nLAYER\n2\nA\n62\n3\n0\nLAYER\n2\n a \n62\n5\n0\nENDTAB\n0\nENDSEC\n"
             "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\nA\n0\nCIRCLE\n8\n0\n0\nENDSEC\n0\nEOF\n");
  TDxfFile F;
  ASSERT_TRUE(F.LoadFromFile(Tmp("layers.dxf")));
  // The default layer "0" is at index 0, followed by "A" and by " a ", whose blanks are trimmed.
  // The second spelling stays in the list as an entry of its own, but a lookup of the name stops
  // at "A", so the line gets colour 3 and not 5.
  ASSERT_EQ(F.Layers().Count(), 3);
  EXPECT_EQ(F.Layers().Names(0), "0");
  EXPECT_EQ(F.Layers().Names(2), "a");
  EXPECT_EQ(DxfEntityColor(&F, *F.Entities.Items(0)), 3);
  // The default layer "0" has no colour of its own.
  EXPECT_EQ(DxfEntityColor(&F, *F.Entities.Items(1)), 256);
}

// Names are found as SameText compares them: ASCII letters without case,
// every other byte (umlauts of Windows-1252 too) and the length as they
// are; the first entry of a name answers, also after entries were replaced.
TEST(NvDxfSymbolTable, FindsNamesAsSameTextComparesThem) {
  TDxfSymbolTable T;
  // The table takes ownership of each new item and Add hands back a plain pointer to it. The
  // checks below compare these pointers, so they tell which entry answered and not merely that
  // some entry of that name exists.
  auto Add = [&T](const std::string& Name) { return T.Add(Name, std::make_unique<TDxfLayer>()); };
  TDxfItem* Layer1 = Add("Layer_1");
  // The byte is written as a hex escape so that it does not depend on the encoding of the source
  // file. The escape ends at the r because that is no hex digit; a following letter from a to f
  // would be swallowed.
  TDxfItem* Door = Add("T\xFCr");  // "Tür"
  TDxfItem* FirstA = Add("a");
  TDxfItem* SecondA = Add("A");
  TDxfItem* Empty = Add("");
  // The length is given explicitly because a plain literal would end at the zero byte. The name
  // then has three characters, and asking for "N" alone must not find it.
  TDxfItem* Nul = Add(std::string("N\0x", 3));
  const struct {
    std::string Name;
    TDxfItem* Found;
  } Cases[] = {
      {"Layer_1", Layer1},  {"LAYER_1", Layer1}, {"layer_1", Layer1},
      {"Layer_1 ", nullptr}, {"Layer_", nullptr}, {"Layer_10", nullptr},
      {"t\xFCR", Door},     {"T\xDCr", nullptr},  // no case for bytes above ASCII
      {"a", FirstA},        {"A", FirstA},       {"", Empty},
      {std::string("n\0X", 3), Nul}, {"N", nullptr},
  };
  for (const auto& C : Cases) EXPECT_EQ(T.Find(C.Name), C.Found) << C.Name;

  // The first "a" renamed: the second answers for "a" now.
  TDxfItem* Renamed = T.Replace(FirstA, "Z", std::make_unique<TDxfLayer>());
  EXPECT_EQ(T.Find("a"), SecondA);
  EXPECT_EQ(T.Find("z"), Renamed);
  // A replacement takes over the position of the old entry, here index 2 behind "Layer_1" and the
  // door layer. That keeps the order of the table, on which the rule of the first entry rests.
  EXPECT_EQ(T.Names(2), "Z");
  // Replaced under its own name, in another case: it keeps answering.
  TDxfItem* Again = T.Replace(Layer1, "LAYER_1", std::make_unique<TDxfLayer>());
  EXPECT_EQ(T.Find("layer_1"), Again);
  EXPECT_EQ(T.Items(0), Again);
  // An item not in the table is appended; a name already there keeps its
  // first entry.
  TDxfLayer Stranger;
  // The address of Stranger serves only as a key that matches no entry, so Replace falls back to
  // appending. The new entry is called "z", but "Z" at index 2 comes earlier and goes on answering
  // for that name.
  TDxfItem* Appended = T.Replace(&Stranger, "z", std::make_unique<TDxfLayer>());
  EXPECT_EQ(T.Items(T.Count() - 1), Appended);
  EXPECT_EQ(T.Find("Z"), Renamed);
  // Clearing has to empty the name index together with the list. If it did not, the lookup of "a"
  // below would still find an entry that is gone, and the freshly added "A" would not be the one
  // that answers.
  T.Clear();
  EXPECT_EQ(T.Count(), 0);
  EXPECT_EQ(T.Find("a"), nullptr);
  TDxfItem* Fresh = Add("A");
  EXPECT_EQ(T.Find("a"), Fresh);
}

// The index agrees with the first SameText match of a walk along the table,
// over many names that differ only in case, length and odd bytes, while
// entries are added and replaced.
TEST(NvDxfSymbolTable, IndexAgreesWithAWalkAlongTheTable) {
  // The fixed seed gives the same stream of random numbers on each run, so a failing step can be
  // repeated.
  std::mt19937 Rng(60);
  // Holds two pairs of ASCII letters that match without case, and two bytes above ASCII that are
  // an upper and lower case pair in Windows-1252 but must stay different names.
  const std::string Letters = "aAbB_\xE4\xC4";
  // Lengths run from 0 to 3, so seven letters allow just 1 + 7 + 49 + 343 = 400 names, and about
  // one draw in four is empty. Names therefore repeat often, which is what puts the rule of the
  // first entry to the test.
  auto RandomName = [&] {
    std::string S(Rng() % 4, ' ');
    for (char& C : S) C = Letters[Rng() % Letters.size()];
    return S;
  };
  TDxfSymbolTable T;
  // The plain reference for the index: it walks from the front and stops at the first match, which
  // is slow but obviously right by definition. Whatever structure Find uses has to give the same
  // pointer.
  auto Walk = [&T](const std::string& Name) -> TDxfItem* {
    for (Integer I = 0; I < T.Count(); ++I)
      if (SameText(T.Names(I), Name)) return T.Items(I);
    return nullptr;
  };
  for (int Step = 0; Step < 400; ++Step) {
    // About one step in five replaces a random entry and the others append. The check for an empty
    // table comes first because the remainder by a count of 0 would be undefined.
    if (T.Count() > 0 && Rng() % 5 == 0)
      T.Replace(T.Items(static_cast<Integer>(Rng() % T.Count())), RandomName(), std::make_unique<TDxfLayer>());
    else
      T.Add(RandomName(), std::make_unique<TDxfLayer>());
    const std::string Name = RandomName();
    ASSERT_EQ(T.Find(Name), Walk(Name)) << Step << " " << Name;
  }
}

TEST_F(NvDxfTest, MissingFileLeavesTheModelAndDefaultExtensionIsDxf) {
  TDxfFile F;
  ASSERT_TRUE(F.LoadFromFile(DataDir + "/entities.dxf"));
  EXPECT_FALSE(F.LoadFromFile(Tmp("nothing.dxf")));
  // A missing file is reported by the return value alone, with or without an extension in the
  // name. The nine entities read before are still there afterwards, so a failed attempt costs the
  // user nothing.
  EXPECT_FALSE(F.LoadFromFile(Tmp("nothing")));
  EXPECT_EQ(F.Entities.Count(), 9);
  // The copy is given the extension in capitals because that is the spelling appended to a name
  // without one, and on a file system that tells case apart "panel.dxf" would not be found.
  fs::copy_file(DataDir + "/entities.dxf", Tmp("panel.DXF"));
  TDxfFile G;
  ASSERT_TRUE(G.LoadFromFile(Tmp("panel")));
  EXPECT_EQ(G.Entities.Count(), 9);
  // Loading clears what was there.
  ASSERT_TRUE(G.LoadFromFile(Tmp("panel")));
  EXPECT_EQ(G.Entities.Count(), 9);
  EXPECT_EQ(G.Blocks().Count(), F.Blocks().Count());
}

TEST_F(NvDxfTest, CommentsOddCodeLinesAndLocaleSeparator) {
  // Comments in an entity and between sections, a code line that is no
  // number (ignored, its "value" line is read as the next code), numbers
  // with the locale's separator, header extents.
  WriteBytes(Tmp("odd.dxf"),
             "999\nfirst\n0\nSECTION\n2\nHEADER\n9\n$EXTMIN\n10\n-1.5\n20\n2\n9\n$EXTMAX\n10\n300\n"
             "30\n4\n0\nENDSEC\n999\nbetween\n0\nSECTION\n2\nENTITIES\n"
             "0\nCIRCLE\n999\n40\n10\n1,5\n xx\n40\n2.5\n62\n 4 \n0\nENDSEC\n0\nEOF\n");
  const char OldSep = FormatSettings().DecimalSeparator;
  // With the comma as separator the file still mixes both forms: "1,5" has to read as 1.5 and
  // "2.5" as 2.5. The separator is a global setting, so the old value is kept for putting it back.
  FormatSettings().DecimalSeparator = ',';
  TDxfFile F;
  try {
    ASSERT_TRUE(F.LoadFromFile(Tmp("odd.dxf")));
  } catch (...) {
    FormatSettings().DecimalSeparator = OldSep;
    throw;
  }
  FormatSettings().DecimalSeparator = OldSep;
  ASSERT_EQ(F.Entities.Count(), 1);
  auto& C = As<TDxfCircle>(F.Entities.Items(0));
  // The circle shows the recovery after odd lines. The 40 behind 999 is comment text and not a
  // code. The line " xx" is dropped, the 40 after it becomes the code and 2.5 its value, so the
  // radius is still found.
  EXPECT_EQ(N(C.Point.x), "1.5");
  EXPECT_EQ(N(C.Radius), "2.5");
  EXPECT_EQ(C.Color, 4);
  // Header points start at zero and take just the groups present: EXTMIN has no group 30 and keeps
  // z = 0, and EXTMAX has no group 20 and keeps y = 0.
  EXPECT_TRUE(Near(F.ExtMin, TVektor{-1.5L, 2, 0}));
  EXPECT_TRUE(Near(F.ExtMax, TVektor{300, 0, 4}));
}

// Every number of a file reads bit for bit as the platform's own reader
// takes the trimmed text (0 when it is no finite number), whatever its form,
// and group codes in every decimal form.
TEST_F(NvDxfTest, NumbersAndCodesReadAsThePlatformReadsThem) {
  // With a factor of 1 the product leaves the bits alone; any other factor would make the
  // comparison bit for bit below meaningless.
  FDxfFactor = 1;
  std::mt19937 Rng(4711);
  // Forms that random digits do not produce: signs, negative zero, exponents, a missing digit
  // before or after the point, a comma, plain words, empty text, values that are not finite, and
  // more digits than the type can hold.
  const char* Fixed[] = {"0",      "-0",      "-0.0",   "12.5",       " 7.25 ",     "\t-3",
                         "+4.5",   "1e3",     "-2.5E-3", ".5",        "5.",         "-.75",
                         "1,5",    "abc",     "",       "1e5000",     "nan",        "inf",
                         "123456789012345678901.5", "0.1234567890123456789012345", "  -0.000001"};
  std::vector<std::string> Texts(std::begin(Fixed), std::end(Fixed));
  std::uniform_int_distribution<int> Digits(1, 22), Digit(0, 9), Form(0, 3);
  for (int I = 0; I < 3000; ++I) {
    std::string T = Form(Rng) == 0 ? "-" : "";
    // Point may be 0 or equal to the number of digits, and then no point is written at all. With
    // four digits and Point = 2 the text looks like "12.34". The local N hides the formatting
    // function of that name inside the loop.
    const int N = Digits(Rng), Point = std::uniform_int_distribution<int>(0, N)(Rng);
    for (int D = 0; D < N; ++D) {
      if (D == Point && D > 0) T += '.';
      T += static_cast<char>('0' + Digit(Rng));
    }
    if (Form(Rng) == 1) T = " " + T + " ";
    Texts.push_back(T);
  }
  // One LINE per text: the text as X; the code of Y in another form each time.
  const char* Codes[] = {"20", " 20", "20 ", "+20", "020"};
  std::string File = "0\nSECTION\n2\nENTITIES\n";
  // Y holds the running number of its record, so a form of the code 20 that was not understood
  // would show up as a wrong y. The X line ends in CR LF among lines with plain LF, which mixes
  // both endings within one file.
  for (std::size_t I = 0; I < Texts.size(); ++I)
    File += "0\nLINE\n10\n" + Texts[I] + "\r\n" + Codes[I % 5] + "\n" + IntToStr(static_cast<Int64>(I)) + "\n";
  File += "0\nENDSEC\n0\nEOF\n";
  WriteBytes(Tmp("numbers.dxf"), File);
  TDxfFile F;
  ASSERT_TRUE(F.LoadFromFile(Tmp("numbers.dxf")));
  ASSERT_EQ(F.Entities.Count(), static_cast<Integer>(Texts.size()));
  for (std::size_t I = 0; I < Texts.size(); ++I) {
    SCOPED_TRACE("\"" + Texts[I] + "\"");
    Extended Want = 0;
    // Want is set back to 0 in both cases, because the call may have left something in it: "abc"
    // fails to parse, while "nan" may parse but is not finite. The text is trimmed first, as the
    // loader is expected to do.
    if (!TryStrToFloat(Trim(Texts[I]), Want, InvariantFormat()) || !std::isfinite(Want)) Want = 0;
    const auto& L = As<TDxfLine>(F.Entities.Items(static_cast<Integer>(I)));
    // Compares the ten bytes that carry the value of an x87 extended number; the storage behind
    // them is padding with no defined content. Unlike ==, this also tells -0.0 from 0.0, so the
    // sign of "-0" must survive the loading.
    EXPECT_EQ(std::memcmp(&L.Point.x, &Want, 10), 0) << static_cast<double>(L.Point.x);
    EXPECT_EQ(L.Point.y, static_cast<Extended>(I));
  }
}

// A real group written as a number that is not finite reads as 0, as text
// that is no number does, but marks its record; for curves the mark of any
// vertex counts. Text that is no number marks nothing. A number beyond the
// range of a Double (in which items hold it) is not finite, also when the
// length factor carries it there.
TEST_F(NvDxfTest, NumbersThatAreNotFiniteMarkTheirRecord) {
  // One row makes one entity, and rows are matched to entities by index. The checks behind the
  // loop name rows by number too, so a row inserted in the middle shifts them; new rows go to the
  // end.
  struct TCase {
    const char* Record;  // the groups after the record name, "@" for the value
    const char* Value;
    bool Marked;
  } Cases[] = {
      {"LINE\n10\n@\n11\n5\n", "nan", true},
      {"LINE\n10\n1\n21\n@\n", "-inf", true},
      {"LINE\n31\n@\n", "1e5000", true},
      {"LINE\n39\n@\n", "-1.#IND00", true},
      {"LINE\n10\n@\n", "abc", false},
      {"LINE\n10\n@\n", "1e308", false},
      {"LINE\n39\n@\n", "1e999", true},
      {"LINE\n11\n@\n", "-1e309", true},
      {"LINE\n220\n@\n", "NaN", true},
      {"CIRCLE\n10\n2\n40\n@\n", "inf", true},
      {"CIRCLE\n40\n@\n", "", false},
      {"CIRCLE\n40\n@\n", "1e999", true},
      {"ARC\n40\n3\n50\n@\n51\n90\n", "nan", true},
      {"ARC\n40\n3\n50\n0\n51\n@\n", "1.#QNAN", true},
      {"INSERT\n2\nB\n41\n@\n", "nan", true},
      {"INSERT\n2\nB\n44\n@\n", "inf", true},
      {"INSERT\n2\nB\n50\n@\n", "nan", true},
      {"TEXT\n1\nx\n10\n@\n", "nan", true},
      {"POINT\n50\n@\n", "inf", true},
      {"POLYLINE\n30\n@\n0\nVERTEX\n10\n1\n0\nSEQEND\n", "nan", true},
      {"POLYLINE\n0\nVERTEX\n10\n1\n0\nVERTEX\n20\n@\n0\nSEQEND\n", "inf", true},
      {"POLYLINE\n0\nVERTEX\n42\n@\n0\nSEQEND\n", "nan", true},
      {"POLYLINE\n0\nVERTEX\n42\n@\n0\nSEQEND\n", "x1", false},
      {"LWPOLYLINE\n10\n@\n20\n0\n10\n5\n20\n0\n", "nan", true},
      {"LWPOLYLINE\n10\n0\n20\n0\n10\n5\n20\n0\n10\n5\n20\n@\n", "inf", true},
      {"LWPOLYLINE\n43\n@\n10\n0\n20\n0\n", "nan", true},
      {"LWPOLYLINE\n38\n@\n10\n0\n20\n0\n", "-inf", true},
      {"POINT\n50\n@\n", "-1e999", true},
      {"INSERT\n2\nB\n41\n@\n", "1e4000", true},
  };
  // The factor must be 1 for the limit to lie where the rows expect it. The largest Double is
  // about 1.8e308, so 1e308 is kept without a mark while -1e309 is marked.
  FDxfFactor = 1;
  std::string File = "0\nSECTION\n2\nENTITIES\n";
  for (const TCase& C : Cases) {
    std::string R = C.Record;
    // Puts the value in place of the "@". Each record needs exactly that one placeholder, since a
    // missing one would make replace throw.
    R.replace(R.find('@'), 1, C.Value);
    File += "0\n" + R;
  }
  File += "0\nENDSEC\n0\nEOF\n";
  WriteBytes(Tmp("marks.dxf"), File);
  TDxfFile F;
  ASSERT_TRUE(F.LoadFromFile(Tmp("marks.dxf")));
  // Some POLYLINE rows bring VERTEX and SEQEND records of their own. These must be absorbed into
  // the curve, or the count would exceed the number of rows and each later index would point to
  // the wrong entity.
  ASSERT_EQ(F.Entities.Count(), static_cast<Integer>(std::size(Cases)));
  for (Integer I = 0; I < F.Entities.Count(); ++I) {
    const TCase& C = Cases[I];
    TDxfItem* Item = F.Entities.Items(I);
    EXPECT_EQ(Item->NotFinite(), C.Marked) << C.Record << " " << C.Value;
    // A copy, as a block instance hands on, keeps the mark.
    std::unique_ptr<TDxfItem> Copy = Item->NewItem();
    // NewItem supplies an empty item and Assign fills it. The mark has to travel with the other
    // fields, because a copy made for a block instance would otherwise look like an entity whose
    // zeros were really in the file.
    Copy->Assign(Item);
    EXPECT_EQ(Copy->NotFinite(), C.Marked) << C.Record << " " << C.Value;
  }
  // The values themselves read as 0.
  EXPECT_EQ(As<TDxfLine>(F.Entities.Items(0)).Point.x, 0);
  EXPECT_EQ(As<TDxfLine>(F.Entities.Items(1)).Point2.y, 0);
  EXPECT_EQ(As<TDxfLine>(F.Entities.Items(3)).Thickness, 0);
  EXPECT_EQ(As<TDxfLine>(F.Entities.Items(6)).Thickness, 0);
  EXPECT_EQ(As<TDxfCircle>(F.Entities.Items(9)).Radius, 0);
  EXPECT_EQ(As<TDxfCircle>(F.Entities.Items(11)).Radius, 0);
  // Row 24 has its bad number in the y of the third vertex, so this also proves that the value
  // landed in that vertex and did not disturb the count of vertices.
  EXPECT_EQ(As<TDxfLwPolyline>(F.Entities.Items(24)).Vertex(2)->Point.y, 0);

  // A number that the length factor carries beyond the range of a Double.
  FDxfFactor = 25.4L;
  // With the factor 25.4 the first radius would be 2.54e309, beyond a Double, while the second is
  // 2.54e307 and fits. The polyline carries the same overflow in its start width, which shows that
  // the check comes after the scaling for widths as well.
  WriteBytes(Tmp("factor.dxf"),
             "0\nSECTION\n2\nENTITIES\n0\nCIRCLE\n40\n1e308\n0\nCIRCLE\n40\n1e306\n"
             "0\nLWPOLYLINE\n10\n0\n20\n0\n40\n1e308\n0\nENDSEC\n0\nEOF\n");
  ASSERT_TRUE(F.LoadFromFile(Tmp("factor.dxf")));
  ASSERT_EQ(F.Entities.Count(), 3);
  EXPECT_TRUE(F.Entities.Items(0)->NotFinite());
  EXPECT_EQ(As<TDxfCircle>(F.Entities.Items(0)).Radius, 0);
  EXPECT_FALSE(F.Entities.Items(1)->NotFinite());
  EXPECT_EQ(As<TDxfCircle>(F.Entities.Items(1)).Radius, 1e306L * 25.4L);
  EXPECT_TRUE(F.Entities.Items(2)->NotFinite());
  EXPECT_EQ(As<TDxfLwPolyline>(F.Entities.Items(2)).StartWidth, 0);
}

TEST(NvDxfValues, NumberText) {
  EXPECT_EQ(DxfReal(" 12.5\t"), 12.5L);
  EXPECT_EQ(DxfReal("abc"), 0);
  EXPECT_EQ(DxfReal("1e5000"), 0);
  EXPECT_EQ(DxfReal("nan"), 0);
  // Integers are decimal only: hexadecimal forms and fractions are none.
  const struct {
    const char* Text;
    Integer Value;
  } Ints[] = {{" 42 ", 42},   {"\t62\r", 62},         {"+7", 7},
              {"-12", -12},   {"007", 7},              {"2147483647", 2147483647},
              {"-2147483648", -2147483647 - 1},         {"2147483648", 0},
              {"99999999999999999999", 0},              {"4.2", 0},
              {"$1F", 0},     {"0x1F", 0},             {"1Fh", 0},
              {"1 2", 0},     {"", 0},                 {"-", 0},
              {"+", 0},       {"--1", 0}};
  // The limits are those of a signed 32-bit number: 2147483647 is taken, and one more gives 0
  // instead of wrapping round. Text that is not wholly a number, such as "4.2" or "1 2", also
  // gives 0 and not its leading digits.
  for (const auto& C : Ints) EXPECT_EQ(DxfInt(C.Text), C.Value) << "\"" << C.Text << "\"";
  // The text has at least one and at most fifteen decimals, without trailing zeros. So 1/3 ends
  // after fifteen threes, 1e-15 is the last place still visible, and -1e-17 rounds to zero and
  // must not leave a minus sign behind.
  const struct {
    Extended V;
    const char* Text;
  } Cases[] = {{100, "100.0"},           {-0.001L, "-0.001"}, {1.0L / 3, "0.333333333333333"},
               {12.5L, "12.5"},          {0, "0.0"},          {-0.0L, "0.0"},
               {-1e-17L, "0.0"},         {-2.5L, "-2.5"},     {1e-15L, "0.000000000000001"},
               {123456789.125L, "123456789.125"},
               // Fixed notation however large the value.
               {1e20L, "100000000000000000000.0"},
               {-2.5e25L, "-25000000000000000000000000.0"},
               {1.5e19L, "15000000000000000000.0"},
               {1e18L + 0.5L, "1000000000000000000.5"}};
  for (const auto& C : Cases) EXPECT_EQ(DxfRealToStr(C.V), C.Text) << static_cast<double>(C.V);
  // The largest Extended still has no exponent.
  const std::string Max = DxfRealToStr(std::numeric_limits<Extended>::max());
  // Nothing but digits and the point may occur, so neither an "E" nor a sign for infinity has
  // crept in.
  EXPECT_EQ(Max.find_first_not_of("0123456789."), std::string::npos);
  // The largest Extended is about 1.19e4932, which has 4933 digits before the point; the ".0" adds
  // the other two characters.
  EXPECT_EQ(Max.size(), 4933u + 2u);
}

// A group code line is a decimal integer; any other form is no code, and the
// line after it is read as the next code.
TEST_F(NvDxfTest, GroupCodesAreDecimal) {
  const struct {
    const char* Code;
    bool Taken;
  } Cases[] = {{"62", true},   {" 62", true},  {"62 ", true},  {"+62", true},  {"062", true},
               {"$3E", false}, {"0x3E", false}, {"3Eh", false}, {"62.0", false}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Code);
    // When the code is not understood, everything behind it shifts by one line: 5 becomes the code
    // and 40 its value, and then 2.5 is no code either and is dropped. The 0 after it fits again,
    // so the section still ends properly.
    WriteBytes(Tmp("code.dxf"), std::string("0\nSECTION\n2\nENTITIES\n0\nCIRCLE\n") + C.Code +
                                    "\n5\n40\n2.5\n0\nENDSEC\n0\nEOF\n");
    TDxfFile F;
    ASSERT_TRUE(F.LoadFromFile(Tmp("code.dxf")));
    ASSERT_EQ(F.Entities.Count(), 1);
    const auto& Circle = As<TDxfCircle>(F.Entities.Items(0));
    // In the shifted case neither the colour nor the radius was ever assigned, which leaves the
    // defaults 256 and 0. Seeing both defaults proves that the line was skipped and not read as
    // hexadecimal 62.
    EXPECT_EQ(Circle.Color, C.Taken ? 5 : 256);
    EXPECT_EQ(Circle.Radius, C.Taken ? 2.5L : 0);
  }
}

// --------------------------------------------------------- arcs and curves

TEST(NvDxfArc, AngleRules) {
  // Start angles are brought into one turn from either side: -90 degrees becomes 270, and 5 pi
  // becomes pi. A negative sweep is treated alike, so arcs always run counter-clockwise in the
  // cases here.
  TDxfArc A;
  A.SetStartAngle(-Pi / 2);
  EXPECT_NEAR(static_cast<double>(A.StartAngle()), static_cast<double>(1.5L * Pi), 1e-15);
  A.SetStartAngle(5 * Pi);
  EXPECT_NEAR(static_cast<double>(A.StartAngle()), static_cast<double>(Pi), 1e-15);
  A.SetSweep(-Pi / 2);
  EXPECT_NEAR(static_cast<double>(A.Sweep()), static_cast<double>(1.5L * Pi), 1e-15);
  // End 10 degrees after a start of 350: sweep 20 degrees, end above 2pi.
  A.SetStartAngle(350 * GradPi);
  A.SetEndAngle(10 * GradPi);
  // The sweep is the end minus the start, brought into one turn: 10 - 350 = -340, plus 360 gives
  // 20. EndAngle is start plus sweep and is not reduced, hence 370 and not 10.
  EXPECT_NEAR(static_cast<double>(A.Sweep() * PiGrad), 20, 1e-12);
  EXPECT_NEAR(static_cast<double>(A.EndAngle() * PiGrad), 370, 1e-12);
  A.Point = TVektor{10, 10, 2};
  // Radius and start angle come from the offset to the centre in the plane alone: (10, 13) lies 3
  // straight above (10, 10). The z of 7 is dropped, and the start point comes back at the centre's
  // height of 2.
  A.SetStartPoint(TVektor{10, 13, 7});
  EXPECT_EQ(N(A.Radius), "3.0");
  EXPECT_EQ(N(A.StartAngle() * PiGrad), "90.0");
  EXPECT_EQ(P(A.StartPoint()), "10.0,13.0,2.0");
}

// Builds a closed outline of 100 by 50, counter-clockwise from the origin. FirstBulge bends just
// the bottom side. Layer, colour and thickness differ from the defaults so that a test can see
// whether pieces or files take them over.
std::unique_ptr<TDxfLwPolyline> Rectangle(Extended FirstBulge) {
  auto C = std::make_unique<TDxfLwPolyline>();
  const TVektor Pts[] = {{0, 0, 0}, {100, 0, 0}, {100, 50, 0}, {0, 50, 0}};
  for (const TVektor& Pt : Pts) {
    auto V = std::make_unique<TDxfVertex>();
    V->Point = Pt;
    C->AddVertex(std::move(V));
  }
  C->Vertex(0)->Bulge = FirstBulge;
  C->SetClosed();
  C->Layer = "Contour";
  C->Color = 3;
  C->Thickness = -4;
  return C;
}

TEST(NvDxfCurve, ExplodeClosedRectangle) {
  auto C = Rectangle(0);
  auto Pieces = C->Explode();
  ASSERT_NE(Pieces, nullptr);
  ASSERT_EQ(Pieces->Count(), 4);
  // The fourth line leads from the last vertex back to the first. It exists only because the
  // outline is closed; there is no fifth vertex in the list.
  const char* Ends[] = {"0.0,0.0,0.0 100.0,0.0,0.0", "100.0,0.0,0.0 100.0,50.0,0.0",
                        "100.0,50.0,0.0 0.0,50.0,0.0", "0.0,50.0,0.0 0.0,0.0,0.0"};
  for (Integer I = 0; I < 4; ++I) {
    auto& L = As<TDxfLine>(Pieces->Items(I));
    EXPECT_EQ(P(L.Point) + " " + P(L.Point2), Ends[I]);
    EXPECT_EQ(L.Layer, "Contour");
    EXPECT_EQ(L.Color, 3);
    EXPECT_EQ(N(L.Thickness), "-4.0");
    // Layer, colour and thickness above are inherited from the curve, so a piece can be handled
    // without its parent. This flag is set on the pieces as well, and it would go unnoticed if
    // Explode stopped doing so.
    EXPECT_EQ(L.Flags[0], 1);
  }
}

TEST(NvDxfCurve, ExplodeBulgesIntoArcs) {
  // A bulge is the tangent of a quarter of the sweep, so 1 means 4 * 45 = 180 degrees: a half
  // circle over the side from (0, 0) to (100, 0), with its centre in the middle and half the side
  // as radius.
  auto C = Rectangle(1);
  auto Pieces = C->Explode();
  ASSERT_NE(Pieces, nullptr);
  ASSERT_EQ(Pieces->Count(), 4);
  auto& A = As<TDxfArc>(Pieces->Items(0));
  EXPECT_EQ(P(A.Point), "50.0,0.0,0.0");
  EXPECT_EQ(N(A.Radius), "50.0");
  // Starting at 180 degrees and running counter-clockwise, the arc goes from (0, 0) down through
  // (50, -50) to (100, 0). A positive bulge on this outline therefore points outwards.
  EXPECT_EQ(N(A.StartAngle() * PiGrad), "180.0");
  EXPECT_EQ(N(A.Sweep() * PiGrad), "180.0");
  EXPECT_EQ(A.Layer, "Contour");
  EXPECT_EQ(Pieces->Items(1)->ClassName(), "TDxfLine");
  // A negative bulge starts at the segment's second vertex; a quarter arc.
  C->Vertex(0)->Bulge = -std::tan(Pi / 8);
  // The list is built anew, so pieces must be fetched again. The bulge of -tan(22.5 degrees) gives
  // a sweep of 90 degrees run clockwise; arcs are stored counter-clockwise, so start and end
  // change places.
  Pieces = C->Explode();
  auto& Q = As<TDxfArc>(Pieces->Items(0));
  EXPECT_EQ(N(Q.Sweep() * PiGrad), "90.0");
  EXPECT_EQ(P(Q.StartPoint()), "100.0,0.0,0.0");
  // For a quarter arc the centre lies half a chord away from the chord: 50 below the middle of the
  // side. From there (100, 0) is at 45 degrees and (0, 0) at 135, which agrees with the sweep of
  // 90.
  EXPECT_EQ(P(Q.Point), "50.0,-50.0,0.0");
}

TEST(NvDxfCurve, ExplodeDropsDoubledVerticesAndRaisesByElevation) {
  auto C = Rectangle(0);
  auto V = std::make_unique<TDxfVertex>();
  V->Point = TVektor{100, 1e-9L, 0};
  // Goes straight into the vertex list because AddVertex only takes a vertex, not a position. The
  // new one sits directly behind (100, 0) and differs by 1e-9, which has to count as the same
  // point, or a fifth, almost empty segment would appear.
  C->Vertices.insert(C->Vertices.begin() + 2, std::move(V));
  auto Pieces = C->Explode();
  ASSERT_NE(Pieces, nullptr);
  EXPECT_EQ(Pieces->Count(), 4);
  // Open: three segments; entity coordinates of extrusion (0,0,-1) with an
  // elevation of 5 go to the world with X and Z negated.
  auto O = Rectangle(0);
  // The first flag is what makes the outline closed. Clearing it removes the segment back to the
  // start, so four pieces become three.
  O->Flags[0] = 0;
  O->Elevation = 5;
  O->Extrusion = TVektor{0, 0, -1};
  Pieces = O->Explode();
  ASSERT_EQ(Pieces->Count(), 3);
  auto& L = As<TDxfLine>(Pieces->Items(0));
  // For the normal (0, 0, -1) the entity's X axis is the world's -X and its Y axis stays. The
  // second vertex, (100, 0) at elevation 5, therefore lands at (-100, 0, -5).
  EXPECT_EQ(P(L.Point) + " " + P(L.Point2), "0.0,0.0,-5.0 -100.0,0.0,-5.0");
  EXPECT_TRUE(Near(L.Extrusion, TVektor{0, 0, -1}));
  // Fewer than two distinct points: nothing.
  TDxfCurve One;
  auto A = std::make_unique<TDxfVertex>();
  auto B = std::make_unique<TDxfVertex>();
  One.AddVertex(std::move(A));
  One.AddVertex(std::move(B));
  // A null vertex is ignored, so the count stays at 2. The remaining two were never given a point
  // and coincide, which leaves no segment; Explode then answers with null and not with an empty
  // list, and callers have to test for that.
  One.AddVertex(nullptr);
  EXPECT_EQ(One.VertexCount(), 2);
  EXPECT_EQ(One.Explode(), nullptr);
}

TEST_F(NvDxfTest, ExplodeOfTheFixturePolylines) {
  TDxfFile F;
  ASSERT_TRUE(F.LoadFromFile(DataDir + "/entities.dxf"));
  auto Lw = As<TDxfCurve>(F.Entities.Items(3)).Explode();
  ASSERT_NE(Lw, nullptr);
  ASSERT_EQ(Lw->Count(), 4);
  // Bulge 1 on the second vertex: half circle from (100,0) to (100,50).
  auto& A = As<TDxfArc>(Lw->Items(1));
  // The elevation of 4 appears as z of the pieces, since the vertices themselves hold only x and y
  // in the plane of the curve.
  EXPECT_EQ(P(A.Point), "100.0,25.0,4.0");
  EXPECT_EQ(N(A.StartAngle() * PiGrad), "270.0");
  // Bulge -0.5 on the last vertex: from (0,50) to (0,0) clockwise.
  auto& B = As<TDxfArc>(Lw->Items(3));
  EXPECT_EQ(P(B.StartPoint()), "0.0,0.0,4.0");
  EXPECT_EQ(P(B.Point), "-18.75,25.0,4.0");
  // The sweep is four times the arc tangent of the bulge, about 106.26 degrees. With a chord of 50
  // the radius is 31.25 and the arc rises 12.5 above the chord, which puts the centre 31.25 - 12.5
  // = 18.75 to the left of it, as checked in the line before.
  EXPECT_EQ(N(B.Sweep()), N(4 * std::atan(0.5L)));
  auto Poly = As<TDxfCurve>(F.Entities.Items(4)).Explode();
  ASSERT_NE(Poly, nullptr);
  EXPECT_EQ(Poly->Count(), 3);
}

// ------------------------------------------------------------------ writing

TEST_F(NvDxfTest, OneCircleWritesExactly) {
  TDxfFile F;
  auto C = std::make_unique<TDxfCircle>();
  C->Point = TVektor{10, 20, 0};
  C->Radius = 2.5L;
  // The file takes ownership with AddEntity, so the address is noted before the move; afterwards C
  // is empty while the object lives on inside F.
  TDxfCircle* Circle = C.get();
  F.AddEntity(std::move(C));
  // The name has no extension, and the file read back below shows that ".DXF" in capitals is
  // appended.
  F.SaveToFile(Tmp("circle"));
  const std::string Bytes = ReadBytes(Tmp("circle.DXF"));
  std::string Expected;
  // Fixes the layout byte by byte: group codes filled to three places, real numbers with at least
  // one decimal, CR LF after each line. Thickness and extrusion are written even with their
  // default values, while no group 62 appears for a circle whose colour was never set.
  for (const char* L : {"  0", "SECTION", "  2", "HEADER", "  0", "ENDSEC", "  0", "SECTION", "  2",
                        "BLOCKS", "  0", "ENDSEC", "  0", "SECTION", "  2", "ENTITIES", "  0",
                        "CIRCLE", "  8", "0", "  6", "CONTINUOUS", " 39", "0.0", " 10", "10.0", " 20",
                        "20.0", " 30", "0.0", " 40", "2.5", "210", "0.0", "220", "0.0", "230", "1.0",
                        "  0", "ENDSEC", "  0", "EOF"})
    Expected += std::string(L) + "\r\n";
  EXPECT_EQ(Bytes, Expected);
  // Checks the length separately, which guards the expected text above against a slip that changes
  // both sides.
  EXPECT_EQ(Bytes.size(), 252u);
  EXPECT_EQ(Circle->Layer, "0");
}

TEST_F(NvDxfTest, WritingAndReadingBackKeepsEveryRecord) {
  TDxfFile F;
  auto B = std::make_unique<TDxfBlock>();
  B->Name = "Drill";
  B->Point = TVektor{1, 2, 0};
  auto BL = std::make_unique<TDxfLine>();
  BL->Point2 = TVektor{5, 0, 0};
  // The blanks around the name are deliberate: the block's line comes back with "Inner" at the end
  // of the test, so surrounding blanks are not preserved by a round trip.
  BL->Layer = "  Inner ";
  B->AddEntity(std::move(BL));
  F.AddBlock(std::move(B));
  auto Lw = Rectangle(0.25L);
  Lw->Elevation = 3;
  Lw->Extrusion = TVektor{0, 0, -1};
  F.AddEntity(std::move(Lw));
  auto Pt = std::make_unique<TDxfPoint>();
  Pt->Point = TVektor{7, 8, 9};
  Pt->Angle = 45;
  F.AddEntity(std::move(Pt));
  auto Arc = std::make_unique<TDxfArc>();
  Arc->Point = TVektor{1, 1, 0};
  Arc->Radius = 4;
  Arc->SetStartAngle(350 * GradPi);
  Arc->SetEndAngle(10 * GradPi);
  F.AddEntity(std::move(Arc));
  auto Ins = std::make_unique<TDxfInsert>();
  Ins->BlockName = "Drill";
  Ins->Point = TVektor{50, 60, 0};
  Ins->Rotation = 30;
  F.AddEntity(std::move(Ins));
  auto Bare = std::make_unique<TDxfCurve>();
  F.AddEntity(std::move(Bare));  // no record name: not written
  F.SaveToFile(Tmp("all.dxf"));
  const std::string Bytes = ReadBytes(Tmp("all.dxf"));
  // The LWPOLYLINE record as written: subclass marker, no AcDbEntity.
  EXPECT_NE(Bytes.find("  0\r\nLWPOLYLINE\r\n  8\r\nContour\r\n  6\r\nCONTINUOUS\r\n 62\r\n3\r\n"
                       "100\r\nAcDbPolyline\r\n 90\r\n4\r\n 70\r\n1\r\n 38\r\n3.0\r\n 39\r\n-4.0\r\n"
                       " 10\r\n0.0\r\n 20\r\n0.0\r\n 42\r\n0.25\r\n 10\r\n100.0\r\n"),
            std::string::npos)
      << Bytes;

  TDxfFile G;
  ASSERT_TRUE(G.LoadFromFile(Tmp("all.dxf")));
  // Five entities were added but the bare curve has no record to write, so four come back, in the
  // order they were added.
  ASSERT_EQ(G.Entities.Count(), 4);
  auto& L = As<TDxfLwPolyline>(G.Entities.Items(0));
  ASSERT_EQ(L.VertexCount(), 4);
  EXPECT_TRUE(L.IsClosed());
  EXPECT_EQ(N(L.Elevation), "3.0");
  EXPECT_EQ(N(L.Thickness), "-4.0");
  EXPECT_EQ(N(L.Vertex(0)->Bulge), "0.25");
  // The vertex keeps z = 0 although the outline lies at 3. The height travels once, as the
  // elevation of the record, and must not be added to the vertices as well.
  EXPECT_EQ(P(L.Vertex(2)->Point), "100.0,50.0,0.0");
  EXPECT_TRUE(Near(L.Extrusion, TVektor{0, 0, -1}));
  EXPECT_EQ(L.Color, 3);
  auto& Q = As<TDxfPoint>(G.Entities.Items(1));
  EXPECT_EQ(P(Q.Point), "7.0,8.0,9.0");
  EXPECT_EQ(N(Q.Angle), "45.0");
  auto& A = As<TDxfArc>(G.Entities.Items(2));
  EXPECT_EQ(N(A.StartAngle() * PiGrad), "350.0");
  // The arc crosses the zero direction, from 350 to 10 degrees. The sweep has to return as 20;
  // mixing up start and end on the way would give 340.
  EXPECT_EQ(N(A.Sweep() * PiGrad), "20.0");
  auto& I = As<TDxfInsert>(G.Entities.Items(3));
  EXPECT_EQ(I.BlockName, "Drill");
  EXPECT_EQ(N(I.Rotation), "30.0");
  TDxfBlock* GB = G.FindBlock("DRILL");
  ASSERT_NE(GB, nullptr);
  EXPECT_EQ(P(GB->Point), "1.0,2.0,0.0");
  ASSERT_EQ(GB->Entities.Count(), 1);
  EXPECT_EQ(GB->Entities.Items(0)->Layer, "Inner");
}

TEST_F(NvDxfTest, FailedSaveKeepsThePreviousFile) {
  // The temporary file beside a name this long cannot be made.
  const std::string Name = Tmp(std::string(250, 'k') + ".dxf");
  WriteBytes(Name, "old content");
  TDxfFile F;
  F.AddEntity(std::make_unique<TDxfLine>());
  try {
    F.SaveToFile(Name);
    FAIL() << "no error";
  } catch (const EDxfException& E) {
    // The writer's message names the file, once.
    const std::string M = E.Message();
    EXPECT_NE(M.find("\"" + Name + "\""), std::string::npos) << M;
    // The first and the last occurrence being the same means that the name appears exactly once;
    // an outer handler that added it again would be noticed.
    EXPECT_EQ(M.find(Name), M.rfind(Name)) << M;
  }
  EXPECT_EQ(ReadBytes(Name), "old content");
  // The same model saves properly after the failure, and the second call writes over a file that
  // already exists.
  F.SaveToFile(Tmp("ok.dxf"));
  F.SaveToFile(Tmp("ok.dxf"));
  EXPECT_NE(ReadBytes(Tmp("ok.dxf")).find("LINE"), std::string::npos);
}

TEST_F(NvDxfTest, EzdxfReadsTheWrittenFileBack) {
  // Skipping instead of failing keeps the suite usable on machines without the Python package; the
  // comparison is then simply not made.
  if (!HaveEzdxf()) GTEST_SKIP() << "python3-ezdxf is not installed";
  TDxfFile F;
  auto B = std::make_unique<TDxfBlock>();
  B->Name = "B1";
  B->Point = TVektor{2, 3, 0};
  auto BC = std::make_unique<TDxfCircle>();
  BC->Point = TVektor{2, 3, 0};
  BC->Radius = 4;
  BC->Layer = "Drill";
  BC->Color = 5;
  B->AddEntity(std::move(BC));
  F.AddBlock(std::move(B));
  auto L = std::make_unique<TDxfLine>();
  L->Point = TVektor{1.25L, -2.5L, 0};
  L->Point2 = TVektor{100, 50.125L, 3};
  L->Layer = "Mill";
  L->Color = 1;
  L->Thickness = -6;
  F.AddEntity(std::move(L));
  auto A = std::make_unique<TDxfArc>();
  A->Point = TVektor{10, 20, 0};
  A->Radius = 7.5L;
  A->SetStartAngle(350 * GradPi);
  A->SetEndAngle(10 * GradPi);
  // The centre is given in the arc's own coordinate system, and the expected output shows the same
  // centre next to this extrusion. Writing must therefore not convert the point to world
  // coordinates.
  A->Extrusion = TVektor{0, 0, -1};
  F.AddEntity(std::move(A));
  auto C = std::make_unique<TDxfCircle>();
  C->Point = TVektor{-30, 40.5L, 0};
  C->Radius = 12;
  C->Color = 6;
  F.AddEntity(std::move(C));
  auto Poly = std::make_unique<TDxfPolyline>();
  for (const TVektor& Pt : {TVektor{0, 0, 0}, TVektor{10, 0, 0}, TVektor{10, 10, 0}}) {
    auto V = std::make_unique<TDxfVertex>();
    V->Point = Pt;
    V->Layer = "Poly";
    Poly->AddVertex(std::move(V));
  }
  Poly->Vertex(1)->Bulge = 0.5L;
  Poly->Layer = "Poly";
  Poly->SetClosed();
  F.AddEntity(std::move(Poly));
  auto I = std::make_unique<TDxfInsert>();
  I->BlockName = "B1";
  I->Point = TVektor{100, 200, 0};
  I->Rotation = 45;
  F.AddEntity(std::move(I));
  F.SaveToFile(Tmp("ez.dxf"));
  // The script prints one line per entity with six decimals, first the model space and then block
  // B1 with its contents. It asks for thickness only where the type supports it, and reduces the
  // end angle to one turn because 370 and 10 degrees name the same end.
  WriteBytes(Tmp("dump.py"),
             "import sys, ezdxf\n"
             "doc = ezdxf.readfile(sys.argv[1])\n"
             "def f(v): return '%.6f' % v\n"
             "def p(v): return ','.join(f(c) for c in v)\n"
             "def show(e):\n"
             "    t = e.dxftype(); d = e.dxf\n"
             "    s = [t, d.layer, str(d.color), f(d.thickness if d.is_supported('thickness') else 0)]\n"
             "    if t == 'LINE': s += [p(d.start), p(d.end)]\n"
             "    elif t == 'ARC': s += [p(d.center), f(d.radius), f(d.start_angle), f(d.end_angle % 360),"
             " p(d.extrusion)]\n"
             "    elif t == 'CIRCLE': s += [p(d.center), f(d.radius)]\n"
             "    elif t == 'POLYLINE': s += [str(int(e.is_closed))] + ["
             "p(v.dxf.location) + '/' + f(v.dxf.bulge) for v in e.vertices]\n"
             "    elif t == 'INSERT': s += [d.name, p(d.insert), f(d.rotation)]\n"
             "    print(' '.join(s))\n"
             "for e in doc.modelspace(): show(e)\n"
             "b = doc.blocks.get('B1')\n"
             "print('BLOCK', b.name, p(b.block.dxf.base_point))\n"
             "for e in b: show(e)\n");
  int Status = 0;
  // The quotes keep a blank in the temporary path from splitting an argument. Error output is
  // merged in, so a Python traceback appears in the failure message and also spoils the text
  // comparison.
  const std::string Out = RunCommand("/usr/bin/python3 '" + Tmp("dump.py") + "' '" + Tmp("ez.dxf") + "' 2>&1", Status);
  EXPECT_EQ(Status, 0) << Out;
  EXPECT_EQ(Out,
            "LINE Mill 1 -6.000000 1.250000,-2.500000,0.000000 100.000000,50.125000,3.000000\n"
            "ARC 0 256 0.000000 10.000000,20.000000,0.000000 7.500000 350.000000 10.000000 "
            "0.000000,0.000000,-1.000000\n"
            "CIRCLE 0 6 0.000000 -30.000000,40.500000,0.000000 12.000000\n"
            "POLYLINE Poly 256 0.000000 1 0.000000,0.000000,0.000000/0.000000 "
            "10.000000,0.000000,0.000000/0.500000 10.000000,10.000000,0.000000/0.000000\n"
            "INSERT 0 256 0.000000 B1 100.000000,200.000000,0.000000 45.000000\n"
            "BLOCK B1 2.000000,3.000000,0.000000\n"
            "CIRCLE Drill 5 0.000000 2.000000,3.000000,0.000000 4.000000\n");
}

// ------------------------------------------------------- coordinate systems

TEST(NvDxfOcs, AxesAndMappings) {
  const TVektor Down{0, 0, -1};
  TVektor Ax, Ay;
  DxfArbitraryX(Down, Ax, Ay);
  // The X axis follows from the normal alone: close to the world's Z axis it is Y x N, otherwise Z
  // x N. This case takes the first rule and gives (-1, 0, 0); the normal (1, 0, 0) further down
  // takes the second and gives (0, 1, 0).
  EXPECT_TRUE(Near(Ax, TVektor{-1, 0, 0}));
  EXPECT_TRUE(Near(DxfOcsToWcs(TVektor{1, 2, 3}, Down), TVektor{-1, 2, -3}));
  EXPECT_TRUE(Near(DxfWcsToOcs(TVektor{-1, 2, -3}, Down), TVektor{1, 2, 3}));
  DxfArbitraryX(TVektor{1, 0, 0}, Ax, Ay);
  EXPECT_TRUE(Near(Ax, TVektor{0, 1, 0}));
  EXPECT_TRUE(Near(Ay, TVektor{0, 0, 1}));
  const TVektor Up{0, 0, 1};
  const TVektor Odd{1.5L, -2.25L, 7};
  // A tolerance of 0 demands that the ordinary upward normal leaves points exactly as they are, in
  // both directions, so that plain drawings gather no rounding errors.
  EXPECT_TRUE(Near(DxfOcsToWcs(Odd, Up), Odd, 0));
  EXPECT_TRUE(Near(DxfWcsToOcs(Odd, Up), Odd, 0));
  // The expected direction for each face number from 0 to 5, by position. Callers pass the bare
  // number, so the order is part of the contract.
  const TVektor Faces[] = {{0, 0, 1}, {-1, 0, 0}, {0, -1, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, -1}};
  for (Integer Face = 0; Face < 6; ++Face) EXPECT_TRUE(Near(DxfFaceExtrusion(Face), Faces[Face]));
}

TEST(NvDxfOcs, AgreesWithEzdxfForRandomNormals) {
  std::istringstream In(ReadBytes(DataDir + "/ocs.txt"));
  Integer Cases = 0;
  for (std::string Line; std::getline(In, Line);) {
    if (Line.empty() || Line[0] == '#') continue;
    // A line holds nine numbers: the normal, a point in entity coordinates, and the same point in
    // world coordinates. Both mappings are checked against it, so an error that cancels out in a
    // round trip would still be seen.
    std::istringstream S(Line);
    std::vector<Extended> V;
    for (std::string T; S >> T;) V.push_back(StrToFloat(T, InvariantFormat()));
    ASSERT_EQ(V.size(), 9u) << Line;
    const TVektor Nrm{V[0], V[1], V[2]}, Ocs{V[3], V[4], V[5]}, Wcs{V[6], V[7], V[8]};
    EXPECT_TRUE(Near(DxfOcsToWcs(Ocs, Nrm), Wcs, 1e-9L)) << Line;
    EXPECT_TRUE(Near(DxfWcsToOcs(Wcs, Nrm), Ocs, 1e-9L)) << Line;
    ++Cases;
  }
  // Without this count a missing or empty reference file would let the test pass with no
  // comparison at all. It has to change together with the fixture.
  EXPECT_EQ(Cases, 40);
}

TEST_F(NvDxfTest, ExtrusionIsMadeUnitOnceRead) {
  WriteBytes(Tmp("ext.dxf"),
             "0\nSECTION\n2\nENTITIES\n"
             "0\nCIRCLE\n10\n1\n20\n2\n30\n3\n40\n1\n210\n0\n220\n0\n230\n-2\n"
             "0\nCIRCLE\n40\n1\n210\n0\n220\n0\n230\n0\n"
             "0\nARC\n40\n1\n210\n3\n220\n0\n230\n4\n0\nENDSEC\n0\nEOF\n");
  TDxfFile F;
  ASSERT_TRUE(F.LoadFromFile(Tmp("ext.dxf")));
  ASSERT_EQ(F.Entities.Count(), 3);
  // The three records give (0, 0, -2), which is divided by its length, then a zero vector, which
  // has no direction and falls back to (0, 0, 1), and (3, 0, 4), whose length 5 makes it (0.6, 0,
  // 0.8).
  EXPECT_TRUE(Near(F.Entities.Items(0)->Extrusion, TVektor{0, 0, -1}));
  EXPECT_TRUE(Near(F.Entities.Items(1)->Extrusion, TVektor{0, 0, 1}));
  EXPECT_TRUE(Near(F.Entities.Items(2)->Extrusion, TVektor{0.6L, 0, 0.8L}));
  // Points of the halved extrusion map to the world as with (0, 0, -1).
  auto& C = As<TDxfCircle>(F.Entities.Items(0));
  EXPECT_TRUE(Near(DxfOcsToWcs(C.Point, C.Extrusion), TVektor{-1, 2, -3}));
}

// ---------------------------------------------------------- blocks and walks

class TRecorder : public TDxfLoader,
                  public IDxfLineVisitor,
                  public IDxfArcVisitor,
                  public IDxfCircleVisitor {
public:
  using TDxfLoader::Visit;
  // Receives one entry per visit and per instance boundary, in the order of the walk. Tests
  // compare the joined text, so the log proves order and nesting as well as the coordinates.
  std::vector<std::string> Log;
  // Two layer names serve as switches for failures: "BAD" raises the exception kind that a walk
  // catches and reports, "WORSE" one that it lets through. Both throw before anything is logged,
  // so a failed line leaves no entry.
  void Visit(TDxfLine& L) override {
    if (L.Layer == "BAD") throw EDxfException("bad line");
    if (L.Layer == "WORSE") throw std::runtime_error("worse line");
    Log.push_back("LINE " + P(L.Point) + " " + P(L.Point2));
  }
  // Writes the centre in the arc's own coordinates followed by radius, start and sweep in degrees,
  // and the normal. A centre can be placed in the world only together with that normal.
  void Visit(TDxfArc& A) override {
    Log.push_back("ARC " + P(A.Point) + " r" + N(A.Radius) + " a" + N(A.StartAngle() * PiGrad) + " s" +
                  N(A.Sweep() * PiGrad) + " n" + P(A.Extrusion));
  }
  void Visit(TDxfCircle& C) override {
    Log.push_back("CIRCLE " + P(C.Point) + " r" + N(C.Radius) + " n" + P(C.Extrusion));
  }
  // The braces enclose each block instance, so nested inserts show up as nested braces, and an
  // insert that was not expanded leaves none.
  void BlockBegin() override { Log.push_back("{"); }
  void BlockEnd() override { Log.push_back("}"); }
  std::string Joined() const {
    std::string R;
    for (const std::string& S : Log) R += (R.empty() ? "" : "|") + S;
    return R;
  }
};

std::unique_ptr<TDxfLine> Line(TVektor A, TVektor B, const std::string& Layer = "") {
  auto L = std::make_unique<TDxfLine>();
  L->Point = A;
  L->Point2 = B;
  L->Layer = Layer;
  return L;
}

// The rotation is in degrees, unlike the angles that arcs take. Scale, counts and spacing keep
// their defaults unless a test sets them.
std::unique_ptr<TDxfInsert> Insert(const std::string& Block, TVektor At, Extended Rotation = 0) {
  auto I = std::make_unique<TDxfInsert>();
  I->BlockName = Block;
  I->Point = At;
  I->Rotation = Rotation;
  return I;
}

std::unique_ptr<TDxfBlock> Block(const std::string& Name) {
  auto B = std::make_unique<TDxfBlock>();
  B->Name = Name;
  return B;
}

TEST_F(NvDxfTest, ArrayGivesOneEnclosedInstancePerRowAndColumn) {
  TDxfFile F;
  auto B = Block("Hole");
  auto C = std::make_unique<TDxfCircle>();
  C->Radius = 4;
  B->AddEntity(std::move(C));
  F.AddBlock(std::move(B));
  auto I = Insert("HOLE", TVektor{0, 0, 0});
  I->ColumnCount = 3;
  I->RowCount = 2;
  I->ColumnSpacing = 10;
  I->RowSpacing = 20;
  F.AddEntity(std::move(I));
  TRecorder R;
  R.VisitFile(F);
  std::string Expected;
  // The column runs fastest: all three columns of the first row come before the second row.
  // Instance (column, row) stands at (column * 10, row * 20). The insert says "HOLE" and the block
  // is "Hole", so the lookup without case is covered too.
  for (const char* At : {"0.0,0.0", "10.0,0.0", "20.0,0.0", "0.0,20.0", "10.0,20.0", "20.0,20.0"})
    Expected += std::string(Expected.empty() ? "" : "|") + "{|CIRCLE " + At + ",0.0 r4.0 n0.0,0.0,1.0|}";
  EXPECT_EQ(R.Joined(), Expected);
  EXPECT_TRUE(Reports.empty());
  // The block's own entity is unchanged.
  EXPECT_EQ(P(As<TDxfCircle>(F.FindBlock("Hole")->Entities.Items(0)).Point), "0.0,0.0,0.0");
}

TEST_F(NvDxfTest, InsertPlacesTurnsAndComposes) {
  TDxfFile F;
  auto Inner = Block("Inner");
  Inner->AddEntity(Line(TVektor{0, 0, 0}, TVektor{10, 0, 0}));
  F.AddBlock(std::move(Inner));
  auto Outer = Block("Outer");
  Outer->AddEntity(Insert("Inner", TVektor{5, 0, 0}, 90));
  F.AddBlock(std::move(Outer));
  F.AddEntity(Insert("Inner", TVektor{100, 0, 0}, 90));
  F.AddEntity(Insert("Outer", TVektor{100, 0, 0}, 90));
  // A block name that does not exist is passed over in silence: the expected log has no braces for
  // it and no report is made.
  F.AddEntity(Insert("Missing", TVektor{0, 0, 0}));
  TRecorder R;
  R.VisitFile(F);
  // The second group shows the nesting. The inner insert turns the line to (5, 0)-(5, 10); the
  // outer one turns that to (0, 5)-(-10, 5) and moves it by 100, which gives (100, 5)-(90, 5).
  // Moving before turning would give other points.
  EXPECT_EQ(R.Joined(),
            "{|LINE 100.0,0.0,0.0 100.0,10.0,0.0|}|"
            "{|{|LINE 100.0,5.0,0.0 90.0,5.0,0.0|}|}");
  EXPECT_TRUE(Reports.empty());
}

TEST_F(NvDxfTest, ArcsCirclesAndCurvesInBlocks) {
  TDxfFile F;
  auto B = Block("Parts");
  B->Point = TVektor{0, 0, 0};
  auto A = std::make_unique<TDxfArc>();
  A->Point = TVektor{10, 0, 0};
  A->Radius = 5;
  A->SetStartAngle(0);
  A->SetSweep(Pi / 2);
  B->AddEntity(std::move(A));
  auto Lw = std::make_unique<TDxfLwPolyline>();
  for (const TVektor& Pt : {TVektor{0, 0, 0}, TVektor{10, 0, 0}}) {
    auto V = std::make_unique<TDxfVertex>();
    V->Point = Pt;
    Lw->AddVertex(std::move(V));
  }
  B->AddEntity(std::move(Lw));
  F.AddBlock(std::move(B));
  F.AddEntity(Insert("Parts", TVektor{0, 0, 0}, 90));
  // Seen from below: the insert's extrusion (0, 0, -1).
  auto Down = Block("Down");
  auto C = std::make_unique<TDxfCircle>();
  C->Point = TVektor{10, 0, 0};
  C->Radius = 2;
  Down->AddEntity(std::move(C));
  F.AddBlock(std::move(Down));
  auto I = Insert("Down", TVektor{0, 0, 0});
  I->Extrusion = TVektor{0, 0, -1};
  F.AddEntity(std::move(I));
  TRecorder R;
  R.VisitFile(F);
  // The quarter turn carries the centre from (10, 0) to (0, 10) and the start angle from 0 to 90.
  // The polyline arrives as its single LINE. The circle seen from below keeps (10, 0, 0) because
  // that is in its own coordinates; its normal places it at -10 in the world.
  EXPECT_EQ(R.Joined(),
            "{|ARC 0.0,10.0,0.0 r5.0 a90.0 s90.0 n0.0,0.0,1.0|LINE 0.0,0.0,0.0 0.0,10.0,0.0|}|"
            "{|CIRCLE 10.0,0.0,0.0 r2.0 n0.0,0.0,-1.0|}");
}

TEST_F(NvDxfTest, ScaledInsertIsReportedAndIgnored) {
  TDxfFile F;
  auto B = Block("Scaled");
  B->AddEntity(Line(TVektor{0, 0, 0}, TVektor{1, 0, 0}));
  F.AddBlock(std::move(B));
  auto I = Insert("Scaled", TVektor{0, 0, 0});
  // A single axis away from 1 is enough for the insert to be refused as a whole. The line after it
  // must still be visited, and the report has to name the block so that the user can find it.
  I->ScaleX = 2;
  F.AddEntity(std::move(I));
  F.AddEntity(Line(TVektor{0, 0, 0}, TVektor{0, 1, 0}));
  TRecorder R;
  R.VisitFile(F);
  EXPECT_EQ(R.Joined(), "LINE 0.0,0.0,0.0 0.0,1.0,0.0");
  ASSERT_EQ(Reports.size(), 1u);
  EXPECT_NE(Reports[0].find("TDxfInsert: "), std::string::npos);
  EXPECT_NE(Reports[0].find("\"Scaled\""), std::string::npos);
}

TEST_F(NvDxfTest, AcceptAllGoesOnAfterAnError) {
  TDxfItemList List;
  List.Add(Line(TVektor{0, 0, 0}, TVektor{1, 0, 0}, "BAD"));
  List.Add(Line(TVektor{0, 0, 0}, TVektor{2, 0, 0}));
  TRecorder R;
  List.AcceptAll(R);
  EXPECT_EQ(R.Joined(), "LINE 0.0,0.0,0.0 2.0,0.0,0.0");
  ASSERT_EQ(Reports.size(), 1u);
  EXPECT_EQ(Reports[0], "TDxfLine: bad line");
  // Other exception kinds leave the walk.
  List.Add(Line(TVektor{0, 0, 0}, TVektor{1, 0, 0}, "WORSE"));
  List.Add(Line(TVektor{0, 0, 0}, TVektor{3, 0, 0}));
  R.Log.clear();
  // The list now holds the bad line, a good one, the worse one and another good one. The log ends
  // after the first good line, which shows that the foreign exception stopped the walk and was not
  // turned into a report.
  EXPECT_THROW(List.AcceptAll(R), std::runtime_error);
  EXPECT_EQ(R.Joined(), "LINE 0.0,0.0,0.0 2.0,0.0,0.0");
}

// A walk with a tally hands nothing over while it runs; the tally gives each
// distinct report once, in the order they first came, with its count, the
// reports of block entities (through the scale visitors) included.
TEST_F(NvDxfTest, ATallyGivesEachReportOnceWithItsCount) {
  TDxfFile F;
  auto B = Block("Bad");
  B->AddEntity(Line(TVektor{0, 0, 0}, TVektor{1, 0, 0}, "BAD"));
  F.AddBlock(std::move(B));
  auto Scaled = [] {
    auto I = Insert("Bad", TVektor{0, 0, 0});
    I->ScaleY = 0.5;
    return I;
  };
  F.AddEntity(Scaled());
  auto Array = Insert("Bad", TVektor{0, 0, 0});
  Array->ColumnCount = 3;
  F.AddEntity(std::move(Array));
  F.AddEntity(Line(TVektor{0, 0, 0}, TVektor{2, 0, 0}, "BAD"));
  F.AddEntity(Scaled());
  F.AddEntity(Line(TVektor{0, 0, 0}, TVektor{3, 0, 0}));
  TRecorder R;
  TDxfReportTally Tally;
  // While a tally is attached, reports are gathered in it and not sent to the hook. The walk only
  // borrows the pointer, so the tally has to live until the walk is over.
  R.Tally = &Tally;
  R.VisitFile(F);
  // The text behind << is evaluated only on failure, so front() is never called on an empty list
  // here.
  EXPECT_TRUE(Reports.empty()) << Reports.front();
  const std::string ScaledText =
      "TDxfInsert: INSERT of block \"Bad\" ignored: only the scale 1 is supported";
  Tally.HandOver();
  // The bad line counts three times through the array and once at the top level, so four; the
  // scaled insert occurs twice. The scaled one stands first because it was met first, even though
  // its count is lower.
  EXPECT_EQ(Reports, (std::vector<std::string>{ScaledText + " (2 mal)", "TDxfLine: bad line (4 mal)"}));
  // The walk's result is that of a walk without a tally.
  EXPECT_EQ(R.Joined(), "{|}|{|}|{|}|LINE 0.0,0.0,0.0 3.0,0.0,0.0");
  // Handed over, the tally is empty.
  Reports.clear();
  EXPECT_TRUE(Tally.Empty());
  // Handing over twice must not repeat messages, so the tally forgets its contents on the first
  // call.
  Tally.HandOver();
  EXPECT_TRUE(Reports.empty());
}

// A walk reports every entity that holds a number that is not finite, once
// per kind with its count, and visits the rest; inside a block it reports
// the entity for each instance. An INSERT of a block whose base point is
// not finite is reported and not expanded.
TEST_F(NvDxfTest, AWalkReportsAndSkipsEntitiesWithNumbersThatAreNotFinite) {
  // Block "Holes" has one good circle and one with a bad centre, and block "Lost" has a bad base
  // point. The first INSERT makes two columns 10 apart at x = 100, so the good circle at (1, 1) is
  // expected at x = 101 and x = 111.
  WriteBytes(Tmp("walk.dxf"),
             "0\nSECTION\n2\nBLOCKS\n"
             "0\nBLOCK\n2\nHoles\n10\n0\n20\n0\n"
             "0\nCIRCLE\n10\n1\n20\n1\n40\n2\n0\nCIRCLE\n10\nnan\n20\n1\n40\n2\n0\nENDBLK\n"
             "0\nBLOCK\n2\nLost\n10\ninf\n20\n0\n0\nLINE\n11\n1\n0\nENDBLK\n"
             "0\nENDSEC\n0\nSECTION\n2\nENTITIES\n"
             "0\nLINE\n10\n0\n20\n0\n11\n5\n21\n0\n"
             "0\nLINE\n10\n0\n20\n0\n11\ninf\n21\n0\n"
             "0\nCIRCLE\n10\n7\n20\n7\n40\nnan\n"
             "0\nLINE\n10\n0\n20\n0\n11\n0\n21\nnan\n"
             "0\nINSERT\n2\nHoles\n10\n100\n20\n0\n70\n2\n44\n10\n"
             "0\nINSERT\n2\nHoles\n10\nnan\n20\n0\n"
             "0\nINSERT\n2\nLost\n10\n0\n20\n0\n"
             "0\nLWPOLYLINE\n10\n0\n20\n0\n10\n5\n20\n-inf\n"
             "0\nENDSEC\n0\nEOF\n");
  FDxfFactor = 1;
  TDxfFile F;
  ASSERT_TRUE(F.LoadFromFile(Tmp("walk.dxf")));
  TRecorder R;
  TDxfReportTally Tally;
  R.Tally = &Tally;
  R.VisitFile(F);
  EXPECT_EQ(R.Joined(),
            "LINE 0.0,0.0,0.0 5.0,0.0,0.0|"
            "{|CIRCLE 101.0,1.0,0.0 r2.0 n0.0,0.0,1.0|}|{|CIRCLE 111.0,1.0,0.0 r2.0 n0.0,0.0,1.0|}");
  Tally.HandOver();
  // The circle with the bad radius counts once and the bad circle of the block once for each of
  // two columns, so three. A report met a single time carries no count. The INSERT with a bad
  // point of its own and the one of "Lost" give different messages.
  EXPECT_EQ(Reports,
            (std::vector<std::string>{
                "TDxfLine: LINE ignored: one of its numbers is not finite (2 mal)",
                "TDxfCircle: CIRCLE ignored: one of its numbers is not finite (3 mal)",
                "TDxfInsert: INSERT ignored: one of its numbers is not finite",
                "TDxfInsert: INSERT of block \"Lost\" ignored: the block's base point is not finite",
                "TDxfLwPolyline: LWPOLYLINE ignored: one of its numbers is not finite"}));
}

TEST(DxfReportTally, CountsAndMerges) {
  using TList = std::vector<std::pair<std::string, std::string>>;
  TDxfReportTally A;
  A.Add("TDxfLine", "bad");
  A.Add("TDxfArc", "bad");  // another class: another report
  A.Add("TDxfLine", "bad");
  A.Add("TDxfLine", "worse");
  EXPECT_EQ(A.Reports(), (TList{{"TDxfLine", "bad (2 mal)"}, {"TDxfArc", "bad"}, {"TDxfLine", "worse"}}));
  // A second pass over the same drawing: the larger count of each report;
  // what only the second pass met follows.
  TDxfReportTally B;
  for (int I = 0; I < 3; ++I) B.Add("TDxfLine", "worse");
  B.Add("TDxfLine", "bad");
  B.Add("TDxfInsert", "scaled");
  // Both passes see the same drawing, so the counts are not added: "bad" stays at max(2, 1) = 2
  // and "worse" rises to max(1, 3) = 3. The order of the first tally is kept, and the new insert
  // report goes behind it.
  A.Merge(B);
  EXPECT_EQ(A.Reports(), (TList{{"TDxfLine", "bad (2 mal)"},
                                {"TDxfArc", "bad"},
                                {"TDxfLine", "worse (3 mal)"},
                                {"TDxfInsert", "scaled"}}));
}

// A drawing with thousands of different faults: the first 50 distinct
// reports in the order they came, then one line without item class that
// counts the others. Repeats, and reports that a second pass met as well,
// count once; class and message are kept apart.
TEST(DxfReportTally, HandsOverFiftyReportsAndCountsTheOthers) {
  using TList = std::vector<std::pair<std::string, std::string>>;
  // Makes To - From different messages of one class; From is included and To is not. Overlapping
  // ranges therefore give a known number of repeats.
  auto Distinct = [](TDxfReportTally& T, int From, int To) {
    for (int I = From; I < To; ++I) T.Add("TDxfInsert", "scaled B" + std::to_string(I));
  };
  struct TCase {
    const char* Name;
    std::function<void(TDxfReportTally&)> Fill;
    std::size_t Lines;
    std::string Last;
  };
  const TCase Cases[] = {
      {"fifty", [&](TDxfReportTally& T) { Distinct(T, 0, 50); }, 50, "scaled B49"},
      {"fifty repeated", [&](TDxfReportTally& T) { for (int K = 0; K < 3; ++K) Distinct(T, 0, 50); }, 50,
       "scaled B49 (3 mal)"},
      {"one more", [&](TDxfReportTally& T) { Distinct(T, 0, 51); }, 51, "\x85 und 1 weitere Meldung"},
      {"two thousand", [&](TDxfReportTally& T) { Distinct(T, 0, 2000); }, 51,
       "\x85 und 1950 weitere Meldungen"},
      {"second pass",
       [&](TDxfReportTally& T) {
         // The first pass has B0 to B39 and the second B20 to B69 and B0 again. Together that is
         // 70 distinct reports, so 50 are shown and 20 are left for the closing line.
         Distinct(T, 0, 40);
         TDxfReportTally Second;
         Distinct(Second, 20, 70);
         Second.Add("TDxfInsert", "scaled B0");
         T.Merge(Second);
       },
       51, "\x85 und 20 weitere Meldungen"},
      {"class and message apart",
       [&](TDxfReportTally& T) {
         // The last two pairs give the same text when class and message are simply joined. Kept
         // apart they make 49 + 2 = 51 reports, one over the limit; a joined key would find only
         // 50 and print no closing line.
         Distinct(T, 0, 49);
         T.Add("TDxfLine", "bad");
         T.Add("TDxfLin", "ebad");
         T.Add("TDxfLine", "bad");
       },
       51, "\x85 und 1 weitere Meldung"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TDxfReportTally T;
    C.Fill(T);
    const TList R = T.Reports();
    ASSERT_EQ(R.size(), C.Lines);
    EXPECT_EQ(R.front().first, "TDxfInsert");
    // Just the start of the text is compared, since repeated reports have a count behind it.
    EXPECT_EQ(R.front().second.substr(0, 9), "scaled B0") << R.front().second;
    EXPECT_EQ(R.back().second, C.Last);
    // The empty class marks the closing line, and it appears only when more than fifty reports
    // came together. The loop below makes sure that no line in between lacks its class.
    EXPECT_EQ(R.back().first, C.Lines > 50 ? "" : "TDxfInsert");
    for (std::size_t I = 1; I + 1 < R.size(); ++I)
      ASSERT_EQ(R[I].first.empty(), false) << I;
  }
  // What is shown keeps the order and counts of the first 50.
  TDxfReportTally T;
  Distinct(T, 0, 49);
  T.Add("TDxfLine", "bad");
  T.Add("TDxfLin", "ebad");
  T.Add("TDxfLine", "bad");
  const TList R = T.Reports();
  EXPECT_EQ(R[48], (TList::value_type{"TDxfInsert", "scaled B48"}));
  // The repeat of "bad" came after the limit was already passed, yet it still raises the count of
  // the shown entry to 2. Only new reports are held back, not further counts of known ones.
  EXPECT_EQ(R[49], (TList::value_type{"TDxfLine", "bad (2 mal)"}));
}

TEST_F(NvDxfTest, VisitorWithoutItemVisitor) {
  // Can receive errors but has no visit method for any item, so each item gives one message that
  // no fitting visitor was found. It records them itself and bypasses the hook.
  struct THandlerOnly : IDxfErrorHandler {
    std::vector<std::string> Got;
    void ReportError(const std::string& Cls, const Exception& E) override {
      Got.push_back(Cls + ": " + E.Message());
    }
  } Handler;
  // Implements neither items nor errors. With nobody to tell, the walk has to pass over the items
  // quietly and must not throw.
  struct TNothing : IDxfVisitor {
  } Nothing;
  TDxfItemList List;
  List.Add(Line(TVektor{}, TVektor{1, 0, 0}));
  List.Add(std::make_unique<TDxfCircle>());
  List.AcceptAll(Handler);
  EXPECT_EQ(Handler.Got, (std::vector<std::string>{"TDxfLine: no DxfItemVisitor",
                                                   "TDxfCircle: no DxfItemVisitor"}));
  EXPECT_NO_THROW(List.AcceptAll(Nothing));
}

// Files whose blocks multiply themselves are refused as a whole, naming the
// file and the block, after a bounded number of visits; every instance that
// was begun is ended.
TEST_F(NvDxfTest, SelfMultiplyingBlocksRefuseTheFile) {
  // Each level gives one line and then the same block again, moved by 1, so without a limit the
  // expansion would never end. The block is built anew per call because a file takes ownership of
  // it.
  auto Self = [] {
    auto B = Block("Self");
    B->AddEntity(Line(TVektor{0, 0, 0}, TVektor{1, 0, 0}));
    B->AddEntity(Insert("Self", TVektor{1, 0, 0}));
    return B;
  };
  const struct {
    const char* Name;
    std::function<void(TDxfFile&)> Build;
    const char* Message;  // after the file's name
  } Cases[] = {
      {"self", [&](TDxfFile& F) {
         F.AddBlock(Self());
         F.AddEntity(Insert("Self", TVektor{0, 0, 0}));
       }, "block insertions expand too far (more than 20000 entity steps) at block \"Self\""},
      // Arrays of arrays: 10^12 points if nothing stopped it.
      {"grow", [](TDxfFile& F) {
         // Six levels each insert the next one in a 10 by 10 array, which multiplies by 100 per
         // level: 100^6 = 10^12 lines. The walk goes down to the deepest block first, so the limit
         // is met there and the message names "Grow6".
         for (int Level = 0; Level < 6; ++Level) {
           auto G = Block("Grow" + std::to_string(Level));
           auto I = Insert("Grow" + std::to_string(Level + 1), TVektor{0, 0, 0});
           I->ColumnCount = 10;
           I->RowCount = 10;
           G->AddEntity(std::move(I));
           F.AddBlock(std::move(G));
         }
         auto Last = Block("Grow6");
         Last->AddEntity(Line(TVektor{0, 0, 0}, TVektor{1, 0, 0}));
         F.AddBlock(std::move(Last));
         F.AddEntity(Insert("Grow0", TVektor{0, 0, 0}));
       }, "block insertions expand too far (more than 20000 entity steps) at block \"Grow6\""},
      {"huge", [&](TDxfFile& F) {
         F.AddBlock(Self());
         auto Huge = Insert("Self", TVektor{0, 0, 0});
         // Both counts still fit a 32-bit Integer, but their product of 4 * 10^18 does not. The
         // refusal has to come without first working out or storing that many instances.
         Huge->ColumnCount = 2000000000;
         Huge->RowCount = 2000000000;
         F.AddEntity(std::move(Huge));
       }, "block insertions expand too far (more than 20000 entity steps) at block \"Self\""},
      // Many top-level inserts, each well inside the limit: the limit is
      // the whole file's.
      {"many", [](TDxfFile& F) {
         auto B = Block("Row");
         for (int I = 0; I < 50; ++I) B->AddEntity(Line(TVektor{0, 0, 0}, TVektor{1, 0, 0}));
         F.AddBlock(std::move(B));
         // One insert costs about fifty steps, far below the limit, but ten thousand of them would
         // make half a million. The steps therefore have to be counted across the whole file and
         // not started again for each insert.
         for (int I = 0; I < 10000; ++I) F.AddEntity(Insert("Row", TVektor{0, 0, 0}));
       }, "block insertions expand too far (more than 20000 entity steps) at block \"Row\""},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    // Built in memory, the model has no file name.
    TDxfFile F;
    C.Build(F);
    TRecorder R;
    try {
      R.VisitFile(F);
      ADD_FAILURE() << "not refused";
    } catch (const EDxfFileError& E) {
      // The drawing was never loaded, so the message has the words "DXF drawing" where the file's
      // path would otherwise be. The whole text is compared, including the limit, so a changed
      // limit has to be changed here too.
      EXPECT_EQ(E.Message(), std::string("DXF drawing: ") + C.Message);
    }
    EXPECT_TRUE(Reports.empty()) << Reports.front();
    // Each step is one visit; each instance adds its two braces.
    EXPECT_LT(R.Log.size(), 3 * 20000u);
    // Counts open braces along the log. It may never fall below 0 and has to finish at 0, which
    // shows that BlockEnd is called for each begun instance even while the exception is on its way
    // out. Consumers that keep a stack per instance depend on this.
    Integer Open = 0;
    for (const std::string& S : R.Log) {
      Open += S == "{" ? 1 : S == "}" ? -1 : 0;
      ASSERT_GE(Open, 0);
    }
    EXPECT_EQ(Open, 0);
  }
}

// A block of 30 circles that inserts itself twice: a thousand bytes that
// would take hundreds of levels and millions of visits.
TEST_F(NvDxfTest, BlockInsertingItselfTwiceIsRefused) {
  const std::string Name = DataDir + "/self_insert_twice.dxf";
  TDxfFile F;
  ASSERT_TRUE(F.LoadFromFile(Name));
  // Thirty circles and two inserts of the same block. Each level doubles the number of open
  // inserts, so a limit on the depth alone would come far too late.
  ASSERT_EQ(As<TDxfBlock>(F.FindBlock("A")).Entities.Count(), 32);
  TRecorder R;
  try {
    R.VisitFile(F);
    ADD_FAILURE() << "not refused";
  } catch (const EDxfFileError& E) {
    // This model was read from disk, so here the message has to contain the path, unlike the
    // models built in memory above.
    EXPECT_NE(E.Message().find(Name), std::string::npos) << E.Message();
    EXPECT_NE(E.Message().find("at block \"A\""), std::string::npos) << E.Message();
  }
  EXPECT_LT(R.Log.size(), 3 * 20000u);
}

TEST_F(NvDxfTest, DefaultReportGoesToTheExceptionLog) {
  const std::string OldExe = ExePath();
  // The log file is looked up below in this directory, so moving the program's path there keeps
  // the test away from a real log. The slash at the end makes it a directory and not a file name.
  SetExePath(Dir.string() + "/");
  DxfReportHook = LogDxfReport;
  TDxfBaseVisitor V;
  V.ReportError("TDxfLine", EDxfException("broken entity"));
  // Put back before the checks, so a failing comparison cannot leave other tests with a path into
  // a deleted directory.
  SetExePath(OldExe);
  const std::string Log = ReadBytes(Dir / "EXCEPT.TXT");
  EXPECT_NE(Log.find("/broken entity\r\n"), std::string::npos) << Log;
}

// ---------------------------------------------------------------- endings

TEST_F(NvDxfTest, EndingsOfFiles) {
  const std::string Sections =
      "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n0\nLAYER\n2\nA\n62\n2\n0\nENDTAB\n"
      "0\nSTRAY\n8\nx\n0\nTABLE\n2\nLTYPE\n0\nLTYPE\n2\nDASH\n0\nENDTAB\n0\nENDSEC\n"
      "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\nA\n11\n5\n0\nENDSEC\n";
  // A complete last section without the EOF group, and a stray record
  // between the tables.
  WriteBytes(Tmp("noeof.dxf"), Sections);
  TDxfFile F;
  ASSERT_TRUE(F.LoadFromFile(Tmp("noeof.dxf")));
  ASSERT_EQ(F.Entities.Count(), 1);
  EXPECT_EQ(DxfEntityColor(&F, *F.Entities.Items(0)), 2);
  // A code line that is no number just before the end is not the end.
  WriteBytes(Tmp("oddend.dxf"), Sections.substr(0, Sections.size() - 9) + "zz\n0\nENDSEC\n");
  // The nine characters cut off are "0\nENDSEC\n", and they are put back behind a line "zz". That
  // line is dropped as a code, the 0 after it is read as the next one, and the section closes
  // normally.
  ASSERT_TRUE(F.LoadFromFile(Tmp("oddend.dxf")));
  EXPECT_EQ(F.Entities.Count(), 1);

  // Each text stops at a different depth, and Inside names the innermost part that was still open.
  // Two rows do end with ENDSEC, but a BLOCK without ENDBLK and a POLYLINE without SEQEND are
  // unfinished all the same. In the second row a code has no value line behind it.
  const struct {
    const char* Text;
    const char* Inside;
  } Cut[] = {
      {"0\nSECTION\n2\nENTITIES\n0\nLINE\n10\n1\n", "entity LINE"},
      {"0\nSECTION\n2\nENTITIES\n0\nLINE\n10\n", "entity LINE"},
      {"0\nSECTION\n2\nENTITIES\n", "section ENTITIES"},
      {"0\nSECTION\n", "a section"},
      {"0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n0\nLAYER\n2\nA\n", "table LAYER"},
      {"0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n2\nB\n0\nLINE\n", "entity LINE"},
      {"0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n2\nB\n0\nCIRCLE\n40\n1\n0\nENDSEC\n", "a block"},
      {"0\nSECTION\n2\nENTITIES\n0\nPOLYLINE\n66\n1\n0\nVERTEX\n10\n1\n0\nVERTEX\n10\n2\n0\nENDSEC\n",
       "entity POLYLINE"},
      {"0\nSECTION\n2\nENTITIES\n0\nINSERT\n2\nB\n0\nATTRIB\n1\nx\n", "the attributes of an INSERT"},
      {"0\nSECTION\n2\nHEADER\n9\n$EXTMIN\n10\n1\n", "section HEADER"},
      {"0\nSECTION\n2\nOBJECTS\n0\nDICTIONARY\n", "section OBJECTS"},
  };
  for (const auto& C : Cut) {
    SCOPED_TRACE(C.Text);
    WriteBytes(Tmp("cut.dxf"), C.Text);
    TDxfFile G;
    try {
      G.LoadFromFile(Tmp("cut.dxf"));
      ADD_FAILURE() << "no error";
    } catch (const EDxfException& E) {
      const std::string M = E.Message();
      // The message must say which part was open and at which line the text stopped. The exact
      // line number is left open here; only the start of that remark is checked.
      EXPECT_NE(M.find(std::string("ends inside ") + C.Inside + " (line "), std::string::npos) << M;
      // Compares the last characters of the message with the full path, so the path has to stand
      // at the very end with nothing behind it.
      EXPECT_EQ(M.substr(M.size() - Tmp("cut.dxf").size()), Tmp("cut.dxf")) << M;
    }
  }
}

}  // namespace
}  // namespace kl::nvdxf
