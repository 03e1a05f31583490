/*
 * Checks the text item from its string to the engraving program: glyph outlines are scaled,
 * advanced and turned, then become polylines in a path that the item builds on demand and drops
 * when its geometry changes. Turns and mirrors are recorded as an orientation, a signed
 * permutation of (1, 2, 3), which has to survive records and ini sections and is refused when
 * damaged. The first tests use loose items and a registry that each test sets up anew; the path
 * and program tests place their items in a panel.
 */
#include "items/TypeText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <utility>
#include <memory>
#include <string>
#include <vector>

#include "items/ItemStartup.h"
#include "items/TypeCnt2.h"
#include "items/Typedisp.h"
#include "items/Typeitem.h"
#include "machine/NC_Kontur.h"
#include "tests/items/ItemKinds.h"
#include "platform/IniFiles.h"
#include "platform/Streams.h"
#include "tests/items/TestItems.h"
#include "tests/support/Mutator.h"

namespace kl {
namespace {

// The font every machine has.
void UseDejaVu(TItemText& T) {
  // Works on a copy and hands it back through SetFont, so size, charset and style stay as they
  // were and the item learns of the change.
  TFont F = T.Font();
  F.Name = "DejaVu Sans";
  T.SetFont(F);
}

class TypeTextTest : public ::testing::Test {
protected:
  // ItemRegistry is a global owner. Each test starts with a fresh one holding what
  // RegisterTypeTextClasses adds, and TearDown empties it again.
  void SetUp() override {
    InitObjectIdMap();
    ItemRegistry = std::make_unique<TItemRegistry>();
    RegisterTypeTextClasses(*ItemRegistry);
  }
  void TearDown() override { ItemRegistry.reset(); }

  // The item has no parent, so these tests see outlines and orientation without any panel around
  // them.
  static std::unique_ptr<TItemText> NewText(const std::string& Text, Double Height = 100) {
    auto T = NewItem<TItemText>(nullptr);
    UseDejaVu(*T);
    T->Text()->SetValue(Text);
    T->Height()->SetValue(Height);
    return T;
  }
};

// Compares by component, since scaling and turning leave rounding errors that an exact comparison
// would report.
void ExpectNear(const TVektor& A, const TVektor& B, Extended Tol = 1e-9) {
  EXPECT_NEAR(static_cast<double>(A.x), static_cast<double>(B.x), Tol);
  EXPECT_NEAR(static_cast<double>(A.y), static_cast<double>(B.y), Tol);
  EXPECT_NEAR(static_cast<double>(A.z), static_cast<double>(B.z), Tol);
}

TEST_F(TypeTextTest, DefaultsAndRegistration) {
  auto T = NewItem<TItemText>(nullptr);
  EXPECT_EQ(T->GetItemId(), 21);
  EXPECT_DOUBLE_EQ(T->Diameter()->Value(), 1);
  EXPECT_DOUBLE_EQ(T->Height()->Value(), 100);
  EXPECT_DOUBLE_EQ(T->Angle()->Value(), 0);
  EXPECT_EQ(T->Tooltype()->Value(), 0);
  // Compared with a freshly made TExpFeed, so the test follows that class's default and does not
  // repeat its number.
  EXPECT_EQ(T->Feed()->Value(), TExpFeed().Value());
  EXPECT_EQ(T->Text()->Value(), "Kelmora");
  EXPECT_EQ(T->Font().Name, "Arial");
  EXPECT_EQ(T->Font().Size, 8);
  EXPECT_EQ(T->Font().Charset, 1);
  EXPECT_EQ(T->Font().Style, 0);
  // The converter holds a font of its own, which has to agree with the item's from the start.
  EXPECT_EQ(T->Converter().Font().Name, "Arial");
  ExpectNear(T->Orientation(), Vektor(1, 2, 3));
  EXPECT_EQ(T->IsDragable(), 1);
  EXPECT_EQ(T->GetRef(), T->Ref());
  // The item start-up knows the class under 21.
  ItemRegistry.reset();
  // Start-up fills the global registry itself, so the fixture's registry is dropped first and a
  // new one put in place after DoneItemSubsystem.
  InitItemSubsystem();
  ASSERT_NE(ItemRegistry->GetItemClass(21), nullptr);
  EXPECT_EQ(ItemRegistry->GetItemClass(21)->GetItemName(), "TItemText");
  DoneItemSubsystem();
  ItemRegistry = std::make_unique<TItemRegistry>();
}

TEST_F(TypeTextTest, GlyphOutlinesScaleAndAdvance) {
  EXPECT_TRUE(NewText("")->TextOutlines().empty());
  // An "o" has an outer and an inner ring, an "i" a stem and a dot, hence two outlines each.
  EXPECT_EQ(NewText("o")->TextOutlines().size(), 2u);
  EXPECT_EQ(NewText("i")->TextOutlines().size(), 2u);

  // Twice the height, twice every coordinate; outlines are closed.
  auto A1 = NewText("A", 100)->TextOutlines();
  auto A2 = NewText("A", 200)->TextOutlines();
  ASSERT_EQ(A1.size(), A2.size());
  for (std::size_t P = 0; P < A1.size(); ++P) {
    ASSERT_EQ(A1[P].Points.size(), A2[P].Points.size());
    // First and last point coincide, so an outline of n points has n - 1 segments. The path tests
    // count on this.
    ExpectNear(A1[P].Points.front(), A1[P].Points.back());
    for (std::size_t I = 0; I < A1[P].Points.size(); ++I)
      ExpectNear(A2[P].Points[I], MultVektor(2, A1[P].Points[I]));
  }

  // Each glyph starts at the advances of those before it.
  auto T = NewText("AV", 100);
  auto Outlines = T->TextOutlines();
  auto V = T->Converter().GetCharStrokes('V');
  auto A = T->Converter().GetCharStrokes('A');
  // GetCharStrokes can come back empty, and both results are dereferenced below.
  ASSERT_TRUE(V && A);
  // The "A" gives two outlines, its outer edge and its hole; the outlines of "V" follow them.
  ASSERT_EQ(Outlines.size(), 2u + static_cast<std::size_t>(V->PolygonCount()));
  ExpectNear(Outlines[0].Offset, NullVektor);
  // The advance is in units of which 1024 make up the text height. An advance of 512 would put the
  // next glyph at 50 for a height of 100.
  ExpectNear(Outlines.back().Offset, Vektor(A->Metrics()[4] * 100.0L / 1024, 0));

  // A leading blank moves the text by 0.4 x Height, also before the first
  // glyph of all.
  auto Blank = NewText(" A", 50)->TextOutlines();
  auto Plain = NewText("A", 50)->TextOutlines();
  ASSERT_EQ(Blank.size(), Plain.size());
  // 0.4 x 50 = 20.
  ExpectNear(Blank[0].Offset, Vektor(20, 0));
  // The blank shifts only the offset. Points are relative to the glyph's own origin and stay as in
  // the plain text.
  ExpectNear(Blank[0].Points[0], Plain[0].Points[0]);

  // The angle turns glyph origins and outline points alike.
  auto Turned = NewText(" A", 50);
  Turned->Angle()->SetValue(90.0);
  auto R = Turned->TextOutlines();
  ASSERT_EQ(R.size(), Plain.size());
  ExpectNear(R[0].Offset, Vektor(0, 20), 1e-9);
  // Point 1 is used for the turn: a point (x, y) has to become (-y, x), just as the offset (20, 0)
  // becomes (0, 20).
  ExpectNear(R[0].Points[1], Vektor(-Plain[0].Points[1].y, Plain[0].Points[1].x), 1e-9);
}

TEST_F(TypeTextTest, TurnsRecordOrientationAndNormaliseBack) {
  auto T = NewText("A");
  T->TurnAround(3);
  // Each component names an axis by its number and a direction by its sign. A quarter turn about Z
  // makes (x, y) into (-y, x), so (1, 2, 3) becomes (-2, 1, 3).
  ExpectNear(T->Orientation(), Vektor(-2, 1, 3));
  TPointRef R;
  auto Codes = T->NormalizeOrientation(R);
  EXPECT_EQ(Codes, std::vector<Integer>{3});
  // Codes that change nothing leave the orientation.
  T->TurnAround(7);
  ExpectNear(T->Orientation(), Vektor(-2, 1, 3));

  // Every sequence of turns and mirrors: the recorded codes, applied in
  // reverse to the unturned axes, give the item's orientation back.
  const Integer All[] = {1, 2, 3, -1, -2, -3, 11, 12, 13};
  // Nine codes for the first two places and three for the last give 9 x 9 x 3 = 243 sequences.
  for (Integer C1 : All)
    for (Integer C2 : All)
      for (Integer C3 : {1, -2, 13}) {
        auto U = NewText("A");
        for (Integer C : {C1, C2, C3}) U->TurnAround(C);
        ASSERT_TRUE(IsSignedPermutation(U->Orientation()));
        TPointRef Ref;
        // The codes returned need not be the three that were applied. Only their combined effect
        // is compared.
        auto K = U->NormalizeOrientation(Ref);
        TVektor O = Vektor(1, 2, 3);
        // The order matters because turns about different axes do not commute.
        for (auto It = K.rbegin(); It != K.rend(); ++It) O = TurnVektor(*It, O);
        ExpectNear(O, U->Orientation());
      }
}

// Valid vectors hold the sizes 1, 2 and 3 once each with either sign. The rejected ones repeat a
// size, even with opposite signs as in (1, -3, 3), or contain 0, 4 or a fraction.
TEST_F(TypeTextTest, SignedPermutations) {
  struct {
    TVektor V;
    bool Ok;
  } const Cases[] = {
      {Vektor(1, 2, 3), true},   {Vektor(-2, 1, 3), true}, {Vektor(3, -1, -2), true},
      {Vektor(1, 1, 3), false},  {Vektor(0, 2, 3), false}, {Vektor(1, 2, 4), false},
      {Vektor(1.5, 2, 3), false}, {Vektor(1, -3, 3), false},
  };
  for (const auto& C : Cases) EXPECT_EQ(IsSignedPermutation(C.V), C.Ok) << C.V.x << C.V.y << C.V.z;
}

TEST_F(TypeTextTest, BodyRoundTripAndVersion) {
  auto T = NewText("Holz 42");
  T->Diameter()->SetValue(3.0);
  T->Angle()->SetValue(30.0);
  T->Feed()->SetValue(4000);
  T->Tooltype()->SetValue(2);
  TFont F = T->Font();
  F.Charset = 238;
  F.Style = fsBold | fsStrikeOut;
  T->SetFont(F);
  T->TurnAround(-2);
  // Starts at 0, so the 52 can only come from the call.
  Integer V = 0;
  T->DoGetVersionStore(V);
  EXPECT_EQ(V, 52);

  auto C = CloneItem(T.get());
  auto* U = dynamic_cast<TItemText*>(C.get());
  ASSERT_NE(U, nullptr);
  // The clone has a load version, which shows that cloning goes through storing and loading. That
  // is why it serves as the round trip here.
  EXPECT_EQ(U->VersionLoad(), 52);
  EXPECT_DOUBLE_EQ(U->Diameter()->Value(), 3);
  EXPECT_DOUBLE_EQ(U->Height()->Value(), 100);
  EXPECT_DOUBLE_EQ(U->Angle()->Value(), 30);
  EXPECT_EQ(U->Feed()->Value(), 4000);
  EXPECT_EQ(U->Tooltype()->Value(), 2);
  EXPECT_EQ(U->Text()->Value(), "Holz 42");
  EXPECT_EQ(U->Font().Name, "DejaVu Sans");
  EXPECT_EQ(U->Font().Charset, 238);
  EXPECT_EQ(U->Font().Style, fsBold | fsStrikeOut);
  // Loading must pass the font on to the converter as well; otherwise the outlines would still be
  // those of the default font.
  EXPECT_EQ(U->Converter().Font().Name, "DejaVu Sans");
  ExpectNear(U->Orientation(), T->Orientation());
}

TEST_F(TypeTextTest, DamagedOrientationIsRefused) {
  auto T = NewText("A");
  T->TurnAround(3);
  std::string Bytes = test::RecordBytes(T.get());
  TMemoryStream Good, Bad;
  // Writing the known orientation by itself gives the byte pattern to search for, so the test
  // needs no fixed offset into the record.
  WriteVektor(Good, Vektor(-2, 1, 3));
  WriteVektor(Bad, Vektor(-2, 2, 3));
  const auto At = Bytes.find(Good.Bytes());
  // Without a match the replace below would have no valid position.
  ASSERT_NE(At, std::string::npos);
  // Both patterns come from WriteVektor, so only the vector changes and the rest of the record
  // stays readable. The damaged one has 2 twice.
  Bytes.replace(At, Good.Bytes().size(), Bad.Bytes());
  TMemoryStream S(Bytes);
  try {
    ReadItemBase(S, nullptr);
    FAIL() << "damaged orientation read";
  } catch (const EReadError& E) {
    // The message is checked too, since a read error about some other field would not prove that
    // the orientation was examined.
    EXPECT_NE(std::string(E.what()).find("orientation"), std::string::npos) << E.what();
  }
}

TEST_F(TypeTextTest, IniFormKeepsFontAndOrientation) {
  TMemIniFile Ini("");
  auto T = NewText("Eiche");
  T->Height()->SetValue(40.0);
  T->Angle()->SetValue(45.0);
  TFont F = T->Font();
  F.Charset = 204;
  F.Style = fsItalic;
  T->SetFont(F);
  T->TurnAround(1);
  T->SaveToIni(Ini, "Text");
  for (const char* Key : {"FontName", "FontCharset", "FontStyle", "OrientationX", "OrientationY",
                          "OrientationZ"})
    EXPECT_TRUE(Ini.ValueExists("Text", Key)) << Key;
  EXPECT_EQ(Ini.ReadString("Text", "FontName", ""), "DejaVu Sans");
  EXPECT_EQ(Ini.ReadInteger("Text", "FontStyle", 0), fsItalic);

  // A new item starts with the defaults "Arial", 1 and 0 for the font, so the values below must
  // come from the section.
  auto U = NewItem<TItemText>(nullptr);
  U->LoadFromIni(Ini, "Text");
  EXPECT_EQ(U->Text()->Value(), "Eiche");
  EXPECT_DOUBLE_EQ(U->Height()->Value(), 40);
  EXPECT_DOUBLE_EQ(U->Angle()->Value(), 45);
  EXPECT_EQ(U->Font().Name, "DejaVu Sans");
  EXPECT_EQ(U->Font().Charset, 204);
  EXPECT_EQ(U->Font().Style, fsItalic);
  ExpectNear(U->Orientation(), T->Orientation());

  // Missing keys: the font name falls back to "Arial", the rest stays.
  TMemIniFile Sparse("");
  Sparse.WriteString("S", "Side", "0");
  // Loads into the item that was filled above, which tells "stays" apart from "reset": the charset
  // remains 204 and does not return to 1.
  U->LoadFromIni(Sparse, "S");
  EXPECT_EQ(U->Font().Name, "Arial");
  EXPECT_EQ(U->Font().Charset, 204);
  EXPECT_EQ(U->Font().Style, fsItalic);
  ExpectNear(U->Orientation(), T->Orientation());

  // An orientation no turn can give is refused.
  Sparse.WriteFloat("S", "OrientationX", 2);
  // The section gives X only. Y and Z are taken from the item's present orientation, and together
  // with them the 2 is no signed permutation.
  EXPECT_THROW(U->LoadFromIni(Sparse, "S"), EReadError);
}

TEST_F(TypeTextTest, VisitorGetsTheTextItem) {
  // Implements the base visitor too, to show that the item calls only its own visit when both are
  // available.
  struct TVisitor : IItemTextVisitor, IItemBaseVisitor {
    TItemText* Text = nullptr;
    TItemBase* Base = nullptr;
    void VisitText(TItemText* Item) override { Text = Item; }
    void VisitItemBase(TItemBase* Item) override { Base = Item; }
  } Vi;
  auto T = NewText("A");
  T->AcceptItemVisitor(Vi);
  EXPECT_EQ(Vi.Text, T.get());
  EXPECT_EQ(Vi.Base, nullptr);
}

TEST_F(TypeTextTest, MutatedRecordsFailCleanly) {
  auto T = NewText("Ab");
  // Gives the seed an orientation other than the default.
  T->TurnAround(12);
  const std::string Seed = test::RecordBytes(T.get());
  test::FuzzBinary("text", Seed, 2201, 800, [](const std::string& Bytes) {
    TMemoryStream S(Bytes);
    ReadItemBase(S, nullptr);
  });
}

// ============================================================ engraving path

using TextPathTest = test::ItemKindsTest;
// The generation fixture with the contour operations the path needs.
class TextGenerationTest : public test::ItemGenerationTest {
protected:
  // The contour kinds are registered after the base set-up and before a test generates a program,
  // as the engraving path is made of contour operations.
  void SetUp() override {
    ItemGenerationTest::SetUp();
    RegisterNcContourKinds();
  }
};

// Adds the text to the panel. The pointer returned is for use by the test and ends with Root.
TItemText* AddText(TItemPlatte& Root, const std::string& S, const TVektor& At) {
  auto* T = test::AddItemTo<TItemText>(Root);
  UseDejaVu(*T);
  T->Text()->SetValue(S);
  T->Ref()->SetRef(At);
  return T;
}

// An element of another class leaves a null entry and is not skipped, so the size still equals the
// element count and indexes match the outlines.
std::vector<TItemPolyline*> Polylines(TItemKontur& K) {
  std::vector<TItemPolyline*> V;
  for (const auto& E : K.Elements().Nodes()) V.push_back(dynamic_cast<TItemPolyline*>(E.get()));
  return V;
}

TEST_F(TextPathTest, PathHoldsOnePolylinePerOutlineWithTheItemsToolSettings) {
  TItemText* T = AddText(*Root, "io", Vektor(100, 50, 0));
  T->Diameter()->SetValue(2.0);
  T->Tooltype()->SetValue(3);
  T->SetPriority(4);
  T->SetSelected(true);
  TItemKontur* K = T->GetKontur();
  ASSERT_NE(K, nullptr);
  // The first call builds the path and the second returns the same object. EngravingPath only
  // looks and builds nothing.
  EXPECT_EQ(T->GetKontur(), K);
  EXPECT_EQ(T->EngravingPath(), K);
  EXPECT_EQ(K->Floating(), 0);
  EXPECT_DOUBLE_EQ(K->Diameter()->Value(), 2);
  EXPECT_EQ(K->Tooltype()->Value(), 3);
  EXPECT_EQ(K->Feed()->Value(), T->Feed()->Value());
  EXPECT_EQ(K->ZOverride()->Value(), 1);
  EXPECT_EQ(K->Priority(), 4);
  EXPECT_TRUE(K->Selected());
  ExpectNear(K->StartRef()->Ref(), Vektor(100, 50, 0));

  const auto Outlines = T->TextOutlines();
  ASSERT_EQ(Outlines.size(), 4u);  // the stem and dot of "i", both rings of "o"
  const auto Polys = Polylines(*K);
  ASSERT_EQ(Polys.size(), Outlines.size());
  for (std::size_t P = 0; P < Polys.size(); ++P) {
    ASSERT_NE(Polys[P], nullptr);
    EXPECT_TRUE(Polys[P]->Selected());
    // A polyline starts at the text's reference point plus the outline's offset: with an offset of
    // (20, 0) it would be at (120, 50). Its points remain relative to that start.
    ExpectNear(Polys[P]->Ref()->Ref(), AddVektor(Vektor(100, 50, 0), Outlines[P].Offset));
    ASSERT_EQ(Polys[P]->Punkt().Count(), static_cast<Integer>(Outlines[P].Points.size()));
    for (std::size_t I = 0; I < Outlines[P].Points.size(); ++I)
      ExpectNear(Polys[P]->Punkt().Punkt(static_cast<Integer>(I)), Outlines[P].Points[I]);
  }

  // An empty text still has a path, only one without elements, so callers get no null pointer for
  // it.
  EXPECT_EQ(AddText(*Root, "", Vektor(10, 10, 0))->GetKontur()->Count(), 0);
}

TEST_F(TextPathTest, ARebuiltPathIsTurnedAQuarterTurnAfterTurnAround3) {
  TItemText* A = AddText(*Root, "A", Vektor(100, 50, 0));
  TItemText* B = AddText(*Root, "A", Vektor(100, 50, 0));
  // Builds the path before the turn, so that there is an old one to lose. The text A is never
  // turned and serves as the reference.
  B->GetKontur();
  B->TurnAround(3);
  ExpectNear(B->Orientation(), Vektor(-2, 1, 3));
  // The turn moved the reference point: the old path is gone.
  EXPECT_EQ(B->EngravingPath(), nullptr);
  TItemKontur* KB = B->GetKontur();
  // The new path must start where the turn has put the reference point, not at the old (100, 50).
  ExpectNear(KB->StartRef()->Ref(), B->Ref()->Ref(), 1e-9);
  const auto PA = Polylines(*A->GetKontur());
  const auto PB = Polylines(*KB);
  ASSERT_EQ(PA.size(), PB.size());
  ASSERT_FALSE(PA.empty());
  for (std::size_t P = 0; P < PA.size(); ++P) {
    ASSERT_EQ(PA[P]->Punkt().Count(), PB[P]->Punkt().Count());
    for (Integer I = 0; I < PA[P]->Punkt().Count(); ++I) {
      const TVektor U = PA[P]->Punkt().Punkt(I);
      const TVektor V = PB[P]->Punkt().Punkt(I);
      // A quarter turn about Z: (x, y) becomes (-y, x).
      ExpectNear(V, Vektor(-U.y, U.x, U.z), 1e-9);
    }
    // The glyph origins turn about the text's reference point alike.
    const TVektor OA = SubVektor(PA[P]->Ref()->Ref(), A->Ref()->Ref());
    const TVektor OB = SubVektor(PB[P]->Ref()->Ref(), B->Ref()->Ref());
    ExpectNear(OB, Vektor(-OA.y, OA.x, OA.z), 1e-9);
  }
}

TEST_F(TextPathTest, ToolSettingsKeepThePathAndGeometryDropsIt) {
  TItemText* T = AddText(*Root, "A", Vektor(100, 50, 0));
  TItemKontur* K = T->GetKontur();
  T->Diameter()->SetValue(3.0);
  T->Tooltype()->SetValue(2);
  // The same pointer shows that the settings were written into the existing path and that it was
  // not rebuilt.
  ASSERT_EQ(T->EngravingPath(), K);
  EXPECT_DOUBLE_EQ(K->Diameter()->Value(), 3);
  EXPECT_EQ(K->Tooltype()->Value(), 2);
  T->SetPriority(6);
  EXPECT_EQ(K->Priority(), 6);
  T->SetSelected(true);
  EXPECT_TRUE(K->Selected());

  // Each entry is a change to the geometry or its inputs. The font entry sets the font the item
  // already has: even then the path goes.
  const std::vector<std::pair<const char*, std::function<void()>>> Drops = {
      {"height", [&] { T->Height()->SetValue(50.0); }},
      {"text", [&] { T->Text()->SetValue("B"); }},
      {"angle", [&] { T->Angle()->SetValue(30.0); }},
      {"reference point", [&] { T->Ref()->SetRef(Vektor(10, 20, 0)); }},
      {"font", [&] { T->SetFont(T->Font()); }},
      {"evaluation", [&] { T->EvaluateAll(); }},
  };
  for (const auto& [Name, Change] : Drops) {
    SCOPED_TRACE(Name);
    // The previous change dropped the path, so it is built again; otherwise the check after Change
    // would prove nothing.
    T->GetKontur();
    ASSERT_NE(T->EngravingPath(), nullptr);
    Change();
    EXPECT_EQ(T->EngravingPath(), nullptr);
  }
  // Reading the item back drops it too.
  T->GetKontur();
  TMemoryStream S;
  T->Store(S);
  // Storing leaves the stream at its end, so it is rewound before the item reads itself back.
  S.SetPosition(0);
  T->Load(S);
  EXPECT_EQ(T->EngravingPath(), nullptr);
}

TEST_F(TextPathTest, DisplayShowsItsOwnOutlineAndOtherTargetsThePath) {
  TItemText* T = AddText(*Root, "o", Vektor(100, 50, 0));
  TDispList L;
  T->Draw(TDrawTarget(L));
  ASSERT_EQ(L.Count(), 1);
  // The whole text is one display node whose parts are in its own list, at least one for each ring
  // of the "o".
  auto* D = dynamic_cast<TDispTextOutline*>(L.Nodes().front().get());
  ASSERT_NE(D, nullptr);
  EXPECT_EQ(D->ParentItem(), T);
  EXPECT_EQ(D->Color, -1);
  EXPECT_EQ(D->FillColor, 0);
  EXPECT_GE(D->List().Count(), 2);
  // The display objects outlive the path.
  T->Height()->SetValue(80.0);
  ASSERT_EQ(T->EngravingPath(), nullptr);
  // The path is gone by now, so selecting has to reach the parts through the node's own list.
  D->SetSelected(true);
  for (const auto& N : D->List().Nodes()) EXPECT_TRUE(N->Selected);

  // The records of the path: its start, a line per outline segment, its
  // end.
  const auto Outlines = T->TextOutlines();
  std::size_t Segments = 0;
  // Closed outlines repeat their first point: rings of 9 and 5 points would give 8 + 4 = 12 lines
  // and, with one start and one end for the whole path, 14 records.
  for (const auto& O : Outlines) Segments += O.Points.size() - 1;
  const auto Records = test::RecordsOf(*T);
  ASSERT_EQ(Records.size(), Segments + 2);
  EXPECT_EQ(Records.front().Kind, pkContourStart);
  EXPECT_EQ(Records.back().Kind, pkContourEnd);
  for (std::size_t I = 1; I + 1 < Records.size(); ++I) EXPECT_EQ(Records[I].Kind, pkLine);
  // The path was dropped above, so asking for the records must have built it again.
  ASSERT_NE(T->EngravingPath(), nullptr);
}

TEST_F(TextGenerationTest, TextSavesReloadsAndGeneratesAnEngravingProgram) {
  TItemText* T = Add<TItemText>();
  UseDejaVu(*T);
  T->Text()->SetValue("Lo");
  T->Height()->SetValue(40.0);
  T->Tooltype()->SetValue(1);
  T->Ref()->SetRef(Vektor(100, 100, 0));
  // The tool's moves of a run.
  auto MovesOf = [](const std::vector<std::string>& Calls) {
    // Keeps only the calls that move the tool; rfind with position 0 tests for a prefix. Other
    // output of a run does not take part in the comparison.
    std::vector<std::string> M;
    for (const std::string& C : Calls)
      if (C.rfind("WriteLinearMove", 0) == 0 || C.rfind("WriteApproach", 0) == 0 ||
          C.rfind("WriteRetract", 0) == 0)
        M.push_back(C);
    return M;
  };
  const std::vector<std::string> First = MovesOf(Generate("TEXT", false));
  EXPECT_TRUE(Errors.empty());
  std::size_t Lines = 0, Approaches = 0;
  for (const std::string& C : First) {
    // The comparison yields a bool, which counts as 1 for a match.
    Lines += C.rfind("WriteLinearMove", 0) == 0;
    Approaches += C.rfind("WriteApproach", 0) == 0;
  }
  // "L" and the two rings of "o", each entered once.
  EXPECT_EQ(Approaches, 3u) << ::testing::PrintToString(First);
  EXPECT_GE(Lines, 10u);

  TMemoryStream S;
  // The whole panel is written, not just the text, since the program is generated from Root.
  WriteItemBase(S, Root.get());
  S.SetPosition(0);
  std::unique_ptr<TItemBase> Back = ReadItemBase(S, nullptr);
  auto* R = dynamic_cast<TItemPlatte*>(Back.get());
  ASSERT_NE(R, nullptr);
  // R points to the object Back owns. Back lets go before Root takes over, so there is a single
  // owner, and the cast has been checked before that. T belongs to the old panel and is invalid
  // after the reset.
  Back.release();
  Root.reset(R);
  ASSERT_NE(dynamic_cast<TItemText*>(Root->Elements().First()), nullptr);
  // Equal move lists mean that the path rebuilt from the loaded text gives the same tool moves, in
  // the same order, as the first run.
  EXPECT_EQ(MovesOf(Generate("TEXT", false)), First);
  EXPECT_TRUE(Errors.empty());
}

}  // namespace
}  // namespace kl
