/*
 * Checks items that carry raw program lines: the record they hand on, what they draw, how they are
 * stored and the program generated from them. The tests fill an item, pass it through fixture
 * helpers such as RecordsOf, ReadBack or IniRoundTrip, and compare the result with the item or
 * with fixed text. Labels depend on the global SystemRec, which has to be set before Draw. The
 * generation test takes an inline run as its reference and holds the worker runs against it.
 */
#include "items/TypeDIN.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "geometry/Konturen.h"
#include "items/Typedisp.h"
#include "tests/items/ItemKinds.h"
#include "tests/support/Mutator.h"

namespace kl::test {
namespace {

class TypeDINTest : public ItemKindsTest {
protected:
  // The position 10, 20 is expected again in P0 of the record and after the ini round trip, so a
  // change here has to be made there too.
  TItemDIN* Code(std::initializer_list<const char*> Lines) {
    auto* D = Add<TItemDIN>();
    D->Ref()->PosX()->SetPosRef(0, 10, "");
    D->Ref()->PosY()->SetPosRef(0, 20, "");
    for (const char* L : Lines) D->Lines().Add(L);
    return D;
  }

  static std::vector<std::string> Strings(const TStringList& L) {
    std::vector<std::string> Out;
    for (Integer I = 0; I < L.Count(); ++I) Out.push_back(L[I]);
    return Out;
  }
};

TEST_F(TypeDINTest, CodeRecordKeepsItsOwnCopyOfTheLines) {
  TItemDIN* D = Code({"G0 X0", "M30"});
  D->SetPriority(3);
  EXPECT_EQ(D->Info(), "DIN");
  auto Recs = RecordsOf(*D);
  ASSERT_EQ(Recs.size(), 1u);
  const TxParRec& R = Recs[0];
  // The record is packed: its unaligned fields are read by value.
  EXPECT_EQ(R.Kind, pkCode);
  EXPECT_EQ(R.ItemId, D->Id());
  EXPECT_EQ(Integer(R.Priority), 3);
  EXPECT_EQ(V(R.P0).x, 10);
  EXPECT_EQ(V(R.P0).y, 20);
  ASSERT_TRUE(R.Lines);
  // The list is changed after the record was taken. If the record shared the item's list, the
  // comparison below would find M99 instead of the two old lines.
  D->Lines().Clear();
  D->Lines().Add("M99");
  EXPECT_EQ(Strings(*R.Lines), (std::vector<std::string>{"G0 X0", "M30"}));
  // No lines, no record; one empty line still counts.
  D->Lines().Clear();
  EXPECT_TRUE(RecordsOf(*D).empty());
  D->Lines().Add("");
  EXPECT_EQ(RecordsOf(*D).size(), 1u);
}

TEST_F(TypeDINTest, LabelShowsPriorityAndInfoWhilePrioritiesAreShown) {
  TItemDIN* D = Code({"M5"});
  D->SetPriority(7);
  SystemRec.ShowPriority = true;
  TDispList L;
  D->Draw(L);
  ASSERT_EQ(L.Count(), 1);
  auto* P = dynamic_cast<TDispDINPrior*>(L.Nodes().front().get());
  ASSERT_TRUE(P);
  // The label joins priority and Info with a colon, so priority 7 and "DIN" give "7:DIN".
  EXPECT_EQ(P->GetValue(), "7:DIN");
  TDispDINPrior Loose(Vektor(0, 0), 0);
  EXPECT_EQ(Loose.GetValue(), "");
  SystemRec.ShowPriority = false;
  TDispList T;
  D->Draw(T);
  ASSERT_EQ(T.Count(), 1);
  auto* Text = dynamic_cast<TDispText*>(T.Nodes().front().get());
  ASSERT_TRUE(Text);
  // The cast would also accept a class derived from TDispText, so the class name pins the exact
  // type.
  EXPECT_EQ(Text->ClassName(), "TDispText");
  EXPECT_EQ(Text->GetValue(), "DIN");
}

// The palette section holds the lines and the base keys, and no line of an
// earlier, longer block.
TEST_F(TypeDINTest, PaletteFormKeepsLinesAndBaseKeys) {
  TMemIniFile Ini("");
  TItemDIN* D = Code({"G0 X0", "G1 X10", "M30"});
  D->SaveToIni(Ini, "Item");
  // The higher index goes first, because deleting index 1 first would move the last line down and
  // leave no index 2.
  D->Lines().Delete(2);
  D->Lines().Delete(1);
  D->SetSide(3);
  D->LayerExp()->SetValue(2);
  auto B = IniRoundTrip<TItemDIN>(*D, Ini);
  EXPECT_EQ(Strings(B->Lines()), (std::vector<std::string>{"G0 X0"}));
  EXPECT_EQ(B->Side(), 3);
  EXPECT_EQ(B->LayerExp()->Value(), 2);
  EXPECT_EQ(B->Ref()->PosY()->Value(), 20);
  // Lines are keyed from 1. With one line left, "1" has to be there, while "2" from the first save
  // has to be gone.
  EXPECT_FALSE(Ini.ValueExists("Item", "2"));
  for (const char* Key : {"Count", "1", "Side", "RefXVal", "LayerVal", "EnabledVal"})
    EXPECT_TRUE(Ini.ValueExists("Item", Key)) << Key;
}

TEST_F(TypeDINTest, DocumentFormsOfTheThreeKinds) {
  TItemDIN* D = Code({"G0 X0", "", "M30"});
  // Comparing the bytes covers every stored field at once, including the empty middle line, but
  // says nothing about fields that are not stored.
  EXPECT_EQ(RecordBytes(ReadBack(*D).get()), RecordBytes(D));

  auto* C = Add<TItemCNC>();
  C->Lines().Add("L100");
  C->SetTooltype(5);
  C->Kontur().AddElement(TGerade::Init(Vektor(0, 0), Vektor(100, 0), clNone, 0));
  C->Kontur().AddElement(TGerade::Init(Vektor(100, 0), Vektor(100, 50), clNone, 0));
  auto CB = ReadBack(*C);
  ASSERT_TRUE(CB);
  EXPECT_EQ(CB->ClassName(), "TItemCNC");
  EXPECT_EQ(static_cast<TItemCNC*>(CB.get())->Tooltype(), 5);
  EXPECT_EQ(static_cast<TItemCNC*>(CB.get())->Kontur().Size(), 2);
  EXPECT_EQ(RecordBytes(CB.get()), RecordBytes(C));
  // Lines and a contour still give no record for this kind; what it shows is the contour, as a
  // single node.
  EXPECT_TRUE(RecordsOf(*C).empty());
  TDispList L;
  C->Draw(L);
  ASSERT_EQ(L.Count(), 1);
  EXPECT_TRUE(dynamic_cast<TDispKontur*>(L.Nodes().front().get()));

  // The picture variant stores its id and no body and reads back as none.
  auto* I = Add<TItemDINImage>();
  I->Lines().Add("M1");
  EXPECT_EQ(RecordsOf(*I).size(), 1u);
  EXPECT_EQ(RecordBytes(I), std::string("\xFF\xFF\xFF\xFF", 4));

  // A whole document with all three: the picture item is gone.
  TStreamer S;
  S.CreateMemory();
  S.WriteItem(Root.get());
  S.ResetMemory();
  std::unique_ptr<TItemBase> Back = S.ReadItem(nullptr);
  auto* R = dynamic_cast<TItemPlatte*>(Back.get());
  ASSERT_TRUE(R);
  ASSERT_EQ(R->Count(), 2);
  EXPECT_EQ(R->Elements().Items(0)->ClassName(), "TItemDIN");
  EXPECT_EQ(R->Elements().Items(1)->ClassName(), "TItemCNC");
  EXPECT_EQ(RecordBytes(R->Elements().Items(1)), RecordBytes(C));
}

TEST_F(TypeDINTest, MutatedRecordsReadOrFailCleanly) {
  TItemDIN* D = Code({"G0 X0", "M30"});
  auto* C = Add<TItemCNC>();
  C->Lines().Add("L100");
  C->Kontur().AddElement(TGerade::Init(Vektor(0, 0), Vektor(100, 0), clNone, 0));
  const std::string Seed = RecordBytes(D) + RecordBytes(C);
  FuzzBinary("code items", Seed, 71, 600, [](const std::string& Bytes) {
    // The seed is two records back to back, so the loop reads until the end. It ends only if each
    // read moves the position on or throws.
    TMemoryStream S(Bytes);
    while (S.Position() < S.Size()) ReadItemBase(S, nullptr);
  });
}

// ------------------------------------------------------------- generation

class DINGenerationTest : public ItemGenerationTest {};

TEST_F(DINGenerationTest, WorkerWritesTheSameProgramAsInline) {
  auto* D = Add<TItemDIN>();
  D->Lines().Add("G0 X100");
  D->Lines().Add("M30");
  D->Ref()->PosX()->SetPosRef(0, 30, "");
  const auto Inline = Generate("CODE", false);
  const std::vector<std::string> Block{"TNC_Txt (30;0;0) 0 | G0 X100 | M30"};
  EXPECT_EQ(Objects, Block);
  // The worker runs below use the same program name, so the reference content has to be read
  // before they start.
  const std::string InlineFile = ReadBytes(ProgramFile("CODE"));

  const auto Worker = Generate("CODE", true);
  EXPECT_EQ(Worker, Inline);
  EXPECT_EQ(Objects, Block);
  EXPECT_EQ(ReadBytes(ProgramFile("CODE")), InlineFile);

  // An edit right after the start does not reach the running job.
  const auto Edited = Generate("CODE", true, [&] {
    // This changes the very item being generated. The old block can come out only if the job took
    // its lines before this callback ran.
    D->Lines().Clear();
    D->Lines().Add("M99");
  });
  EXPECT_EQ(Edited, Inline);
  EXPECT_EQ(Objects, Block);
  EXPECT_EQ(ReadBytes(ProgramFile("CODE")), InlineFile);
}

}  // namespace
}  // namespace kl::test
