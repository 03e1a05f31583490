// The WDX reader and importer: drillings on both faces and on the edges,
// turning over, the list lines, contours with lines and arcs of each
// version, the pick, the kept program-wide values, and bad files.
#include "document/Wdximp.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "document/KelmDocs.h"
#include "geometry/BaseObjs.h"
#include "geometry/Global.h"
#include "geometry/Konturen.h"
#include "geometry/Realwrld.h"
#include "items/ItemStartup.h"
#include "items/TypeBohr.h"
#include "items/TypeCnt0.h"
#include "items/TypeCnt1.h"
#include "items/Typeitem.h"
#include "platform/Paths.h"
#include "tests/support/Mutator.h"
#include "tests/support/TestFiles.h"

namespace kl {
namespace {

namespace fs = std::filesystem;

// Each test gets new program-wide records, registries and a folder of its own, because the reader
// and importer work on shared state that would otherwise carry over to the next test.
class WdxTest : public ::testing::Test {
protected:
  void SetUp() override {
    InitObjectIdMap();
    RegisterKonturClasses();
    SystemRec = TSystemRec();
    PanelRec = TPanelRec();
    InitItemSubsystem();
    Dir = MakeTempDir("wdx");
    // Saved before InitWdximp so that TearDown can put back the importer that was there.
    SavedImporter = Importer;
    InitWdximp();
    KnownUnits = std::make_unique<TStringList>();
  }
  void TearDown() override {
    KnownUnits.reset();
    DoneWdximp();
    Importer = SavedImporter;
    DoneItemSubsystem();
    SystemRec = TSystemRec();
    PanelRec = TPanelRec();
    fs::remove_all(Dir);
  }
  // Writes the text as bytes, so the CR LF pairs reach the reader as they stand in the test, and
  // returns the full path.
  std::string File(const std::string& Name, const std::string& Text) {
    WriteBytes(Dir / Name, Text);
    return (Dir / Name).string();
  }
  // The panels of a file (the reader keeps them).
  std::vector<TWdxPanel>& Read(const std::string& Text) {
    // The new reader replaces the old one and the panels it owned. A reference from an earlier
    // Read is dead after this, so finish with it before reading again.
    Reader = std::make_unique<TWdxReader>(TWdxSettings());
    Reader->Read(File("t.WDX", Text));
    return Reader->Panels();
  }

  fs::path Dir;
  std::shared_ptr<IImporter> SavedImporter;
  std::unique_ptr<TWdxReader> Reader;
};

// The header shared by most tests. Its Count=1 doesn't limit the sections: texts with two panels
// after it still list both.
const char* const Head = "[HEADER]\r\nVersion=1.01\r\nDrawing=Schrank\r\nCount=1\r\nCom1=eins\r\n";

// Returns null both past the end and when the item is of another class, so a single ASSERT_NE
// covers both. N must not be negative.
template <class T>
T* Nth(TItemGruppe& G, int N) {
  if (N >= G.Elements().Count()) return nullptr;
  return dynamic_cast<T*>(G.Elements().Items(N));
}

TEST_F(WdxTest, VerticalAndHorizontalDrillings) {
  // Z runs from 0 on the top face down to -19 on the bottom. H1 goes from -19 to 0, hence bottom,
  // through and 19 deep. H2 has its end on the top and is 5 deep; the text after "//" does no
  // harm. H3 enters at X=0, and H4 at Y=400, the panel's full width in Y. H5 runs slanting inside
  // the panel and makes no item.
  auto& Panels = Read(std::string(Head) +
                      "[PANEL_1]\r\nName=Boden\r\nType=B\r\nSize=X=600 Y=400 Z=19\r\n"
                      "H1=R=4 XS=50 YS=50 ZS=-19 XE=50 YE=50 ZE=0\r\n"
                      "H2=R=2.5 XS=100 YS=60 ZS=-5 XE=100 YE=60 ZE=0 // swapped\r\n"
                      "H3=R=4 XS=0 YS=30 ZS=-9.5 XE=22 YE=30 ZE=-9.5\r\n"
                      "H4=R=4 XS=70 YS=378 ZS=-9.5 XE=70 YE=400 ZE=-9.5\r\n"
                      "H5=R=4 XS=1 YS=2 ZS=-3 XE=4 YE=5 ZE=-6\r\n");
  ASSERT_EQ(Panels.size(), 1u);
  TItemPlatte& P = *Panels[0].Panel;
  EXPECT_EQ(P.Name, "Boden");
  EXPECT_EQ(P.DX(), 600);
  EXPECT_EQ(P.DZ(), 19);
  EXPECT_EQ(P.Elements().Count(), 4);  // H5 lies on no face
  auto* Through = Nth<TItemVert>(P, 0);
  ASSERT_NE(Through, nullptr);
  EXPECT_TRUE(Through->Bottom());
  EXPECT_TRUE(Through->Through());
  EXPECT_EQ(Through->Depth()->Value(), 19);
  // The file gives a radius, the item holds a diameter: R=4 becomes 8.
  EXPECT_EQ(Through->Diameter()->Value(), 8);
  // Tool type and cycle follow from the kind of hole: 2 and 2 for this through drilling, 1 and 1
  // for the blind one below.
  EXPECT_EQ(Through->Tooltype()->Value(), 2);
  EXPECT_EQ(Through->Cycle()->Value(), 2);
  EXPECT_EQ(Through->Feed()->Value(), 100);
  auto* Top = Nth<TItemVert>(P, 1);
  ASSERT_NE(Top, nullptr);
  EXPECT_FALSE(Top->Bottom());
  EXPECT_FALSE(Top->Through());
  EXPECT_EQ(Top->Depth()->Value(), 5);
  EXPECT_EQ(Top->Tooltype()->Value(), 1);
  EXPECT_EQ(Top->Cycle()->Value(), 1);
  auto* Left = Nth<TItemHori>(P, 2);
  ASSERT_NE(Left, nullptr);
  EXPECT_EQ(Left->Side(), 1);
  EXPECT_EQ(Left->Depth()->Value(), 22);
  auto* Back = Nth<TItemHori>(P, 3);
  ASSERT_NE(Back, nullptr);
  EXPECT_EQ(Back->Side(), 2);  // the end on the far edge comes first
  EXPECT_EQ(Back->Depth()->Value(), 22);
  EXPECT_EQ(Back->Pos()->PosY()->RefType(), 2);
  EXPECT_EQ(Reader->Version(), "1.01");
  EXPECT_EQ(Reader->Drawing(), "Schrank");
  EXPECT_EQ(Reader->Count(), 1);
  EXPECT_EQ(Reader->Com().Text(), "eins\r\n");
}

// Digits beyond a Double's range are no number, as other text that is
// none: the value reads as 0 and no item holds an infinity.
TEST_F(WdxTest, DigitsBeyondADoubleReadAsNoNumber) {
  // This is 1e400, while a Double ends near 1.8e308.
  const std::string Huge = "1" + std::string(400, '0');
  EXPECT_EQ(WdxNumber("X=" + Huge + " Y=2", "X="), 0);
  EXPECT_EQ(WdxNumber("X=-" + Huge, "X="), 0);
  // 301 characters, yet 1e300 is within range: what counts is the size of the number, not its
  // length.
  EXPECT_EQ(WdxNumber("X=1" + std::string(300, '0'), "X="), 1e300L);
  auto& Panels = Read(std::string(Head) + "[PANEL_1]\r\nName=Boden\r\nSize=X=600 Y=" + Huge +
                      " Z=19\r\nH1=R=4 XS=" + Huge + " YS=50 ZS=-19 XE=" + Huge + " YE=50 ZE=0\r\n");
  ASSERT_EQ(Panels.size(), 1u);
  TItemPlatte& P = *Panels[0].Panel;
  EXPECT_EQ(P.DY(), 0);
  // The drilling is still made although its X can't be read; only that coordinate falls back to 0.
  auto* D = Nth<TItemVert>(P, 0);
  ASSERT_NE(D, nullptr);
  EXPECT_EQ(D->Pos()->PosX()->Value(), 0);
}

// The drilling enters at Z=-19 and ends at -9, so it is a blind hole from the bottom. With nothing
// on the top face the panel is turned, and the hole then reports the top. In the test with H1 and
// H2 the top drilling prevents this, and H1 stays at the bottom.
TEST_F(WdxTest, OnlyBottomDrillingsTurnThePanelOver) {
  auto& Panels = Read(std::string(Head) +
                      "[PANEL_1]\r\nSize=X=600 Y=400 Z=19\r\n"
                      "H1=R=4 XS=50 YS=50 ZS=-19 XE=50 YE=50 ZE=-9\r\n");
  auto* D = Nth<TItemVert>(*Panels[0].Panel, 0);
  ASSERT_NE(D, nullptr);
  EXPECT_FALSE(D->Bottom());
}

TEST_F(WdxTest, ListLinesAndSections) {
  // A section whose number can't be read makes no panel, and its Name doesn't spill over into the
  // panel before it.
  auto& Panels = Read(std::string(Head) +
                      "[PANEL_3]\r\nName=Seite links\r\nSize=X=600 Y=400 Z=19\r\n"
                      "[PANEL_x]\r\nName=ignored\r\n"
                      "[PANEL_12]\r\nName=" + std::string(300, 'n') + "\r\nType=T\r\n");
  ASSERT_EQ(Panels.size(), 2u);
  // The line is the number set right in three places, a blank, the type, a blank and the name.
  // Without a type the two blanks meet: "  3" and "Seite links" stand two apart.
  EXPECT_EQ(Panels[0].Line, "  3  Seite links");
  // Lines are read whole.
  EXPECT_EQ(Panels[1].Line, " 12 T " + std::string(300, 'n'));
  EXPECT_EQ(Panels[1].Panel->Nr, 12);
  // A later header drops what was listed before it.
  auto& Again = Read(std::string(Head) + "[PANEL_1]\r\n[OTHER]\r\n[PANEL_2]\r\n");
  // The unknown section [OTHER] already acts as such a header: panel 1 is gone and panel 2, read
  // after it, is the only entry.
  ASSERT_EQ(Again.size(), 1u);
  EXPECT_EQ(Again[0].Panel->Nr, 2);
}

// Two spellings of contour lines are read, with K and with P, and blanks inside the key don't
// matter: "C 2 PV" and "C2P1" both belong to contour 2. In the first contour both ends of the arc
// lie 50 from the point 100, 50, which agrees with its radius.
TEST_F(WdxTest, ContoursWithLinesAndArcs) {
  auto& Panels = Read(std::string(Head) +
                      "[PANEL_1]\r\nSize=X=600 Y=400 Z=19\r\n"
                      "C1V=X=0 Y=0 Z=1\r\n"
                      "C1K1=L XS=0 YS=0 ZS=-5 XE=100 YE=0 ZE=-5\r\n"
                      "C1K2=A R=-50 XS=100 YS=0 ZS=-5 XE=150 YE=50 ZE=-5 XM=100 YM=50 ZM=-5\r\n"
                      "C 2 PV=X=-1 Y=0 Z=0\r\n"
                      "C2P1=L XS=0 YS=0 ZS=0 XE=0 YE=0 ZE=-3\r\n");
  TItemPlatte& P = *Panels[0].Panel;
  auto* K = P.FindKontur<TItemKontur>(1);
  ASSERT_NE(K, nullptr);
  EXPECT_EQ(K->Side(), 0);
  EXPECT_EQ(K->Floating(), 1);
  EXPECT_EQ(K->ZOverride()->Value(), 1);
  ASSERT_EQ(K->Elements().Count(), 2);
  auto* L = Nth<TItemLine>(*K, 0);
  ASSERT_NE(L, nullptr);
  // Z changes its sign on the way in: ZS=-5 in the file is a depth of 5 in the item.
  EXPECT_EQ(L->GetPStart()->PosZ()->Value(), 5);
  EXPECT_EQ(L->GetPEnd()->PosX()->Value(), 100);
  EXPECT_EQ(L->Feed()->Value(), 100);
  auto* A = Nth<TItemArc>(*K, 1);
  ASSERT_NE(A, nullptr);
  EXPECT_EQ(A->DefType(), 2);
  auto* Def = dynamic_cast<TArcDef2*>(A->ArcDef());
  ASSERT_NE(Def, nullptr);
  // The sign of R carries the direction: R=-50 gives a clockwise arc, and the radius itself is
  // stored as positive 50.
  EXPECT_TRUE(Def->Clock());
  EXPECT_EQ(Def->Radius()->Value(), 50);
  auto* K2 = P.FindKontur<TItemKontur>(2);
  ASSERT_NE(K2, nullptr);
  EXPECT_EQ(K2->Korrekt()->Value(), 2);
}

TEST_F(WdxTest, BadFilesNameTheFile) {
  const struct {
    const char* Text;
    const char* Says;
  } Cases[] = {
      {"[HEADER]\r\nVersion=1.00\r\n", "no panel section"},
      {"[PANEL_1]\r\nSize=X=600 Y=400 Z=19\r\nC1V=X=0 Y=0 Z=0\r\n", "line 3"},
  };
  for (const auto& C : Cases) {
    try {
      Read(C.Text);
      // Doesn't end the test, so the remaining cases still run.
      ADD_FAILURE() << C.Text;
    } catch (const EWdxError& E) {
      const std::string M = E.what();
      EXPECT_NE(M.find("t.WDX"), std::string::npos) << M;
      EXPECT_NE(M.find(C.Says), std::string::npos) << M;
    }
  }
  TWdxReader R{TWdxSettings()};
  // A file that isn't there raises the input/output error, not EWdxError, so callers have to
  // expect both.
  EXPECT_THROW(R.Read((Dir / "none.WDX").string()), EInOutError);
}

TEST_F(WdxTest, TheImportPicksAPanelAndKeepsTheProgramWideValues) {
  const std::string Name = File("F.WDX", std::string(Head) +
                                             "[PANEL_1]\r\nName=A\r\nSize=X=600 Y=400 Z=19\r\n"
                                             "[PANEL_2]\r\nName=B\r\nSize=X=300 Y=200 Z=16\r\n");
  // Marker values unlike anything the import sets: no panel in the file is 777 wide, and the view
  // is switched on during the pick.
  PanelRec.DX = 777;
  AllFacesView = false;
  int Asked = 0;
  // The picker's answer is an index into Panels: 1 takes the second panel, B, and -1 means cancel.
  // While it runs, the first panel is the one shown.
  WDXImport->Picker = [&](TWDXImport& I, const std::vector<TWdxPanel>& Panels) -> Integer {
    ++Asked;
    EXPECT_TRUE(AllFacesView);
    EXPECT_EQ(Panels.size(), 2u);
    EXPECT_EQ(I.DispSize(), "600.0 x 400.0 x 19.0");
    EXPECT_EQ(I.Shown(), Panels[0].Panel.get());
    return 1;
  };
  // F.txt is never written. The import finds F.WDX beside it and writes the name it used back into
  // N.
  std::string N = (Dir / "F.txt").string();
  std::unique_ptr<TPersistent> R = Importer->Import(N);
  EXPECT_EQ(N, Name);
  // R owns the panel; P is only a view of it and lives as long as R.
  auto* P = dynamic_cast<TItemPlatte*>(R.get());
  ASSERT_NE(P, nullptr);
  EXPECT_EQ(P->Name, "B");
  EXPECT_EQ(Asked, 1);
  EXPECT_EQ(PanelRec.DX, 777);
  EXPECT_FALSE(AllFacesView);
  // Also after a failure.
  std::string Bad = File("bad.WDX", "[HEADER]\r\n");
  EXPECT_THROW(Importer->Import(Bad), EWdxError);
  EXPECT_EQ(PanelRec.DX, 777);
  EXPECT_FALSE(AllFacesView);
  // Cancel: nothing, and the document stays.
  WDXImport->Picker = [](TWDXImport&, const std::vector<TWdxPanel>&) -> Integer { return -1; };
  TKelmDoc Doc;
  const TItemPlatte* Root = Doc.ItemPlatte();
  Doc.LoadFromFile(Name);
  // Comparing the pointers shows that the old root itself is still in place, not an equal copy of
  // it.
  EXPECT_EQ(Doc.ItemPlatte(), Root);
  EXPECT_EQ(Doc.AktFile(), "");
}

TEST_F(WdxTest, MutatedFilesGiveCleanAnswers) {
  // A valid file with a face drilling, an edge drilling, and a line and an arc in both contour
  // spellings, so that the changed texts reach all these branches of the reader.
  const std::string Seed = std::string(Head) +
                           "[PANEL_1]\r\nName=A\r\nSize=X=600 Y=400 Z=19\r\n"
                           "H1=R=4 XS=50 YS=50 ZS=-19 XE=50 YE=50 ZE=0\r\n"
                           "H3=R=4 XS=0 YS=30 ZS=-9.5 XE=22 YE=30 ZE=-9.5\r\n"
                           "C1V=X=0 Y=0 Z=1\r\n"
                           "C1K1=L XS=0 YS=0 ZS=-5 XE=100 YE=0 ZE=-5\r\n"
                           "C1K2=A R=-50 XS=100 YS=0 ZS=-5 XE=150 YE=50 ZE=-5 XM=100 YM=50 ZM=-5\r\n"
                           "C1P1=L XS=0 YS=0 ZS=0 XE=0 YE=0 ZE=-3\r\n";
  test::TMutator M(4530);
  for (int Run = 0; Run < 300; ++Run) {
    const std::string In = M.MutateText(Seed);
    // Each run writes over the same t.WDX, and Read drops the reader before it, so nothing piles
    // up over the 300 runs.
    test::ExpectCleanAnswer("WDX", static_cast<std::size_t>(Run), In,
                            [&](const std::string& T) { (void)Read(T); });
  }
}

}  // namespace
}  // namespace kl
