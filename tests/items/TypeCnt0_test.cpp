/*
 * Google Test cases for contour lines, points, the contour picture and the contour path, ending
 * with one run through the NC generator. The usual pattern is to build items under a root panel,
 * draw them onto a target (a record list, a DXF file, a display list or a contour) or write and
 * reread them, then compare the outcome with worked numbers. Parents take ownership through
 * std::move or the Add helpers, so the raw pointers the tests keep are valid only while the root
 * lives. The element and path tests share one fixture under two names; the generation test adds a
 * temporary machine folder and a writer that records its calls.
 */
#include "items/TypeCnt0.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "geometry/DxfDatei.h"
#include "geometry/Konturen.h"
#include "items/Typedisp.h"
#include "machine/Loadbase.h"
#include "machine/Maschine.h"
#include "machine/NC_Elements.h"
#include "machine/NC_Kontur.h"
#include "machine/NcGenThr.h"
#include "platform/IniFiles.h"
#include "platform/MainThreadQueue.h"
#include "platform/Paths.h"
#include "platform/Streams.h"
#include "tests/items/ContourItems.h"
#include "tests/items/TestItems.h"
#include "tests/support/MachineFolders.h"
#include "tests/support/TestWriter.h"

namespace kl {
namespace {

namespace fs = std::filesystem;
using namespace test;

using ContourElementTest = ContourItemsTest;
using ContourPathTest = ContourItemsTest;

// Reduces the records to their kinds in the order they were drawn, so that one comparison checks
// number, order and bracketing together.
std::vector<Integer> Kinds(const TRecordTarget& T) {
  std::vector<Integer> V;
  for (const TxParRec& R : T.Records) V.push_back(R.Kind);
  return V;
}

// ============================================================ elements

TEST_F(ContourElementTest, TheUnitsRegisterTheirClassesUnderTheirIds) {
  // The null check is an ASSERT because the next line dereferences C; the loop stops at the first
  // id without a class and prints that id.
  for (Integer Id : {8, 12, 14, 17}) {
    const TItemClass* C = ItemRegistry->GetItemClass(Id);
    ASSERT_NE(C, nullptr) << Id;
    EXPECT_EQ(C->GetItemId(), Id);
  }
  EXPECT_EQ(ItemRegistry->GetItemClass(14)->GetItemName(), "TItemKontur");
  // Only the path is offered in the creation menu.
  TStringList Captions;
  ItemRegistry->GetItemCaptions(Captions);
  EXPECT_GE(Captions.IndexOf("1.1.1|Konturstartpunkt"), 0);
  // The bar belongs to the search text: the path's own caption ends in "Konturstartpunkt" and has
  // no "Kontur|" in it, so it passes, while a caption with an entry below "Kontur" would fail.
  for (const std::string& C : Captions) EXPECT_EQ(C.find("Kontur|"), std::string::npos);
  EXPECT_EQ(ItemRegistry->GetItemClass(17)->GetItemCaption(17), "");
}

// Both ends get different reference types, values and expressions beforehand, so a Swap that moved
// only some of them would show: X goes from type 2, value 5 against type 1, value 7 to the
// reverse, and "1+2" moves from P0 to P1, leaving P0 with an empty expression.
TEST_F(ContourElementTest, SwapExchangesThePointsWithTheirExpressionsAndReferenceTypes) {
  auto L = NewItem<TItemLine>(nullptr);
  L->P0()->PosX()->SetPosRef(2, 5, "");
  L->P0()->PosY()->SetExpression("1+2");
  L->P1()->PosX()->SetPosRef(1, 7, "");
  int Changes = 0;
  // Attached after the setters above, so the counter sees only what Swap reports. The expected
  // count is 1: the whole exchange is one change, not one per coordinate.
  L->OnChange = [&](TPersistent*) { ++Changes; };
  L->Swap();
  EXPECT_EQ(L->P0()->PosX()->RefType(), 1);
  EXPECT_EQ(L->P0()->PosX()->Value(), 7);
  EXPECT_EQ(L->P1()->PosX()->RefType(), 2);
  EXPECT_EQ(L->P1()->PosX()->Value(), 5);
  EXPECT_EQ(L->P1()->PosY()->Expression(), "1+2");
  EXPECT_EQ(L->P0()->PosY()->Expression(), "");
  EXPECT_EQ(Changes, 1);
}

TEST_F(ContourElementTest, ChangeStartInARotatedGroupKeepsTheReferenceTypes) {
  auto Root = NewRoot();
  auto G = NewItem<TItemGruppe>(nullptr);
  TItemGruppe* Group = G.get();
  Root->AddElement(std::move(G));
  Group->RotGrad()->SetValue(90);
  TItemLine* L = AddLine(*Group, Vektor(10, 10, 0), Vektor(50, 10, 0));
  // The X coordinate is switched to type 2 with the limits of its axis, so that ChangeStart has to
  // express the new position in that reference type instead of falling back to a plain value.
  L->P0()->PosX()->ChangeRefType(2, L->P0()->GetMin(1), L->P0()->GetMax(1));
  const TVektor Target = Vektor(100, 150, 0);
  L->ChangeStart(Target);
  EXPECT_EQ(L->P0()->PosX()->RefType(), 2);
  TVektor P, Back;
  // Checks ChangeStart by going the other way: the stored reference point is resolved in the
  // group's own coordinates and then transformed outwards. With the group turned by 90 degrees,
  // this meets Target only if ChangeStart applied the inverse rotation.
  L->GetRefPoint(L->P0(), P);
  L->DoTransformation(P, Back);
  EXPECT_TRUE(NearXY(Back, Target)) << Text(Back);
}

TEST_F(ContourElementTest, LineDrawsOntoEveryTargetAndNothingWhenItsEndsCoincide) {
  auto Root = NewRoot();
  TItemKontur* K = AddPath(*Root);
  TItemLine* L = AddLine(*K, Vektor(10, 20, 5), Vektor(110, 20, 8));
  // The feed is checked twice below: as the value 30 in the record and as layer "3" in the DXF
  // file.
  L->Feed()->SetValue(30);

  TRecordTarget Nc;
  L->Draw(TDrawTarget(Nc));
  ASSERT_EQ(Nc.Records.size(), 1u);
  const TxParRec& R = Nc.Records[0];
  // The record is packed: its unaligned fields are read by value.
  EXPECT_EQ(R.Kind, pkLine);
  EXPECT_EQ(R.ItemId, L->Id());
  EXPECT_TRUE(NearXY(R.P0, Vektor(10, 20))) << Text(R.P0);
  EXPECT_TRUE(NearXY(R.P1, Vektor(110, 20))) << Text(R.P1);
  // The two ends have different depths so they can be told apart: Depth is that of the end point
  // (8), Depth0 that of the start point (5).
  EXPECT_EQ(Double(R.Depth), 8);
  EXPECT_EQ(Double(R.Depth0), 5);
  EXPECT_EQ(R.Feed, 30);

  TDxfFile D;
  L->Draw(TDrawTarget(D));
  ASSERT_EQ(D.Items().size(), 1u);
  const auto* DL = dynamic_cast<const TDxfLine*>(D.Items()[0].get());
  ASSERT_NE(DL, nullptr);
  EXPECT_EQ(DL->Layer, "3");
  // The DXF line carries the end depth as a negative thickness, so 8 becomes -8.
  EXPECT_EQ(DL->Thickness, -8);

  TDispList List;
  L->Draw(TDrawTarget(List));
  EXPECT_EQ(List.Count(), 3);  // the line and its two handles on face 0

  // The end is now 0.0005 away from the start in X and equal in Y and Z. The points are not
  // identical, so this covers the tolerance for coinciding ends and not just exact equality.
  L->P1()->SetRef(Vektor(10.0005L, 20, 5));
  TRecordTarget None;
  L->Draw(TDrawTarget(None));
  TDxfFile NoDxf;
  L->Draw(TDrawTarget(NoDxf));
  TDispList NoDisp;
  L->Draw(TDrawTarget(NoDisp));
  EXPECT_TRUE(None.Records.empty());
  EXPECT_TRUE(NoDxf.Items().empty());
  EXPECT_EQ(NoDisp.Count(), 0);
}

TEST_F(ContourElementTest, ContourTargetTakesALineOnlyWhenThePathUsesTheZLaser) {
  auto Root = NewRoot();
  TItemKontur* K = AddPath(*Root);
  TItemLine* L = AddLine(*K, Vektor(10, 20, 0), Vektor(110, 20, 0));
  TKontur Without;
  L->Draw(TDrawTarget(Without));
  EXPECT_EQ(Without.Size(), 0);
  // The same line is drawn again into a fresh contour, so the path's setting is the only
  // difference between size 0 and size 1.
  K->UseZLaser()->SetValue(true);
  TKontur With;
  L->Draw(TDrawTarget(With));
  ASSERT_EQ(With.Size(), 1);
  EXPECT_NE(dynamic_cast<TGerade*>(With.Head()), nullptr);
}

TEST_F(ContourElementTest, PointOnASideFaceShowsOnlyInTheTransparentMode) {
  auto Root = NewRoot();
  TItemKontur* K = AddPath(*Root, 1);
  auto P = NewItem<TItemPoint>(nullptr);
  TItemPoint* Pt = P.get();
  Pt->SetSide(1);
  // On face 1 the depth runs along X: the record below is expected to have depth 4, the X value,
  // and not 10, the Z value.
  Pt->P0()->SetRef(Vektor(4, 50, 10));
  Pt->SetAnfahren(3);
  K->AddElement(std::move(P));
  TDispList Hidden;
  Pt->Draw(TDrawTarget(Hidden));
  EXPECT_EQ(Hidden.Count(), 0);
  // SystemRec is shared state outside the item. Nothing in the item itself changes between the two
  // draws, so the switch from 0 to 1 display entry comes from this flag alone.
  SystemRec.Transparent = true;
  TDispList Shown;
  Pt->Draw(TDrawTarget(Shown));
  EXPECT_EQ(Shown.Count(), 1);
  TRecordTarget Nc;
  Pt->Draw(TDrawTarget(Nc));
  ASSERT_EQ(Nc.Records.size(), 1u);
  EXPECT_EQ(Nc.Records[0].Kind, pkStartPoint);
  EXPECT_EQ(Integer(Nc.Records[0].Option), 3);
  EXPECT_EQ(Double(Nc.Records[0].Depth), 4);
}

TEST_F(ContourElementTest, APointElementHasNoTypeIdAndADocumentHoldingOneIsNotSaved) {
  auto Pt = NewItem<TItemPoint>(nullptr);
  // A try block instead of EXPECT_THROW because the message is checked too: it has to name the
  // class. FAIL leaves the test at once if GetItemId returns normally.
  try {
    Pt->GetItemId();
    FAIL() << "no exception";
  } catch (const Exception& E) {
    EXPECT_NE(std::string(E.what()).find("TItemPoint"), std::string::npos) << E.what();
  }
  // The previous file stays when the save fails.
  auto Root = NewRoot();
  const std::string File = Tmp("points.ldf");
  TStreamer First;
  First.CreateFile(File);
  First.WriteItem(Root.get());
  First.CloseFile();
  // The reference bytes are taken after CloseFile, when the first save is complete.
  const std::string Before = ReadBytes(File);
  TItemKontur* K = AddPath(*Root);
  K->AddElement(std::move(Pt));
  TStreamer Second;
  Second.CreateFile(File);
  EXPECT_THROW(Second.WriteItem(Root.get()), Exception);
  // CreateFile has already run on the same path by now, so equal bytes show that neither opening
  // the second save nor the failed WriteItem disturbed the earlier content.
  EXPECT_EQ(ReadBytes(File), Before);
}

TEST_F(ContourElementTest, LinesAndPointsReadBackFromTheirRecordsAndFromOlderBodies) {
  auto L = NewItem<TItemLine>(nullptr);
  L->SetSide(2);
  L->P0()->SetRef(Vektor(1, 2, 3));
  // Sets type, value and expression together; the expression has to come back as the text "DY/2"
  // and not as a computed number.
  L->P1()->PosY()->SetPosRef(2, 4, "DY/2");
  L->Feed()->SetValue(70);
  auto Back = Reread(*L);
  auto* B = dynamic_cast<TItemLine*>(Back.get());
  ASSERT_NE(B, nullptr);
  EXPECT_EQ(B->Side(), 2);
  EXPECT_TRUE(EqualPoint(B->P0(), L->P0()));
  EXPECT_EQ(B->P1()->PosY()->Expression(), "DY/2");
  EXPECT_EQ(B->Feed()->Value(), 70);

  // A body of version 32: the base part, the face a second time and the
  // feed as a value, then the points.
  TMemoryStream S;
  S.WriteInteger(8);  // type id
  // The order of these writes is the old layout itself. The stream carries no field names, so
  // moving, adding or dropping a write shifts everything read after it.
  TMemoryStream Body;
  Body.WriteInteger(32);
  StreamWriteString(Body, "");  // info
  Body.WriteInteger(0);  // priority
  Body.WriteInteger(4);  // face
  Body.WriteByte(1);     // enabled
  Body.WriteInteger(0);  // pick number
  TPointRef Position;
  Position.Store(Body);
  Body.WriteInteger(4);  // the face again
  Body.WriteInteger(40);  // feed value
  TPointRef P0, P1;
  P0.SetRef(Vektor(5, 6, 7));
  P1.SetRef(Vektor(8, 9, 10));
  P0.Store(Body);
  P1.Store(Body);
  // The body follows the type id directly, with no length in between, so the reader has to find
  // the end from the version alone.
  S.WriteBuffer(Body.Bytes().data(), Body.Bytes().size());
  // Writing left the position at the end; without the rewind the reader would have nothing to
  // read.
  S.SetPosition(0);
  auto Older = ReadItemBase(S, nullptr);
  auto* O = dynamic_cast<TItemLine*>(Older.get());
  ASSERT_NE(O, nullptr);
  EXPECT_EQ(O->Side(), 4);
  EXPECT_EQ(O->Feed()->Value(), 40);
  EXPECT_TRUE(NearXY(O->P0()->Ref(), Vektor(5, 6)));
  EXPECT_TRUE(NearXY(O->P1()->Ref(), Vektor(8, 9)));
  // The reader must stop exactly at the end of the body. If it skipped the repeated face or
  // expected a field of a newer layout, the position would differ even where the values above
  // happened to agree.
  EXPECT_EQ(S.Position(), S.Size());
}

// ============================================================ contour picture item

TEST_F(ContourElementTest, ContourPictureItemReadsBackWholeInADocument) {
  auto Root = NewRoot();
  auto G = NewItem<TItemKonturGruppe>(nullptr);
  TItemKonturGruppe* KG = G.get();
  KG->TextA = "Kopf";
  KG->TextB = "abcdefghijklmnop";  // only 12 characters are kept
  KG->Value1 = 11;
  KG->Value2 = -22;
  KG->Value3 = 33;
  KG->Value4 = 44;
  // Gives sixteen distinct bytes, 0, 7, 14 up to 105, so that a shifted or shortened block is
  // noticed.
  for (int I = 0; I < 16; ++I) KG->Block[I] = static_cast<Byte>(I * 7);
  KG->KonturRef()->SetRef(Vektor(3, 4, 5));
  KG->Kontur()->AddElement(TGerade::Init(Vektor(0, 0), Vektor(10, 0), clNone, 0));
  KG->Kontur()->AddElement(TGerade::Init(Vektor(10, 0), Vektor(10, 10), clNone, 0));
  Root->AddElement(std::move(G));

  const std::string File = Tmp("picture.ldf");
  TStreamer W;
  W.CreateFile(File);
  W.WriteItem(Root.get());
  W.CloseFile();
  TStreamer R;
  R.OpenFile(File);
  std::unique_ptr<TItemBase> Back = R.ReadItem(nullptr);
  auto* BackRoot = dynamic_cast<TItemPlatte*>(Back.get());
  ASSERT_NE(BackRoot, nullptr);
  // The count is asserted before First is used, so a lost element ends the test here instead of at
  // a pointer taken from an empty list.
  ASSERT_EQ(BackRoot->Count(), 1);
  auto* B = dynamic_cast<TItemKonturGruppe*>(BackRoot->Elements().First());
  ASSERT_NE(B, nullptr);
  EXPECT_EQ(B->TextA, "Kopf");
  EXPECT_EQ(B->TextB, "abcdefghijkl");
  EXPECT_EQ(B->Value1, 11);
  EXPECT_EQ(B->Value2, -22);
  EXPECT_EQ(B->Value3, 33);
  EXPECT_EQ(B->Value4, 44);
  // The length 16 is given explicitly because the first byte of the block is 0: a string built
  // from the pointer alone would end there, and two empty strings would compare equal whatever the
  // remaining bytes were.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(B->Block), 16),
            std::string(reinterpret_cast<const char*>(KG->Block), 16));
  EXPECT_TRUE(EqualPoint(B->KonturRef(), KG->KonturRef()));
  ASSERT_NE(B->Kontur(), nullptr);
  ASSERT_EQ(B->Kontur()->Size(), 2);
  EXPECT_TRUE(NearXY(B->Kontur()->Tail()->P1(), Vektor(10, 10)));
}

TEST_F(ContourElementTest, ContourPictureFromAnUnreadableFileHasNoContourAndStoresTheFlag0) {
  auto G = NewItem<TItemKonturGruppe>(nullptr);
  // A new item owns an empty contour: flag 1 and that contour.
  auto Fresh = Reread(*G);
  ASSERT_NE(dynamic_cast<TItemKonturGruppe*>(Fresh.get())->Kontur(), nullptr);

  // The file breaks off after group code 10, before the coordinate that should follow it, and has
  // no end of section.
  WriteBytes(Tmp("bad.dxf"), "0\r\nSECTION\r\n2\r\nENTITIES\r\n0\r\nLINE\r\n10\r\n");
  G->LoadFromFile(Tmp("bad.dxf"));
  // The failed load does not keep the empty contour the item owned before; it leaves a null
  // pointer, which callers of Kontur have to expect.
  EXPECT_EQ(G->Kontur(), nullptr);
  TMemoryStream S;
  WriteItemBase(S, G.get());
  const std::string Bytes = S.Bytes();
  ASSERT_GE(Bytes.size(), 4u);
  // With no contour the flag is the last thing in the stream, so the final four bytes are the
  // integer 0. The explicit length is needed because the literal consists of NUL characters.
  EXPECT_EQ(Bytes.substr(Bytes.size() - 4), std::string("\0\0\0\0", 4));
  auto Back = Reread(*G);
  EXPECT_EQ(dynamic_cast<TItemKonturGruppe*>(Back.get())->Kontur(), nullptr);

  WriteBytes(Tmp("good.dxf"),
             "0\r\nSECTION\r\n2\r\nENTITIES\r\n0\r\nLINE\r\n8\r\n0\r\n10\r\n0\r\n20\r\n0\r\n"
             "11\r\n50\r\n21\r\n0\r\n0\r\nENDSEC\r\n0\r\nEOF\r\n");
  // The same item is loaded again, which shows that a failed load does not block a later one. The
  // file holds one line from (0, 0) to (50, 0), hence size 1.
  G->LoadFromFile(Tmp("good.dxf"));
  ASSERT_NE(G->Kontur(), nullptr);
  EXPECT_EQ(G->Kontur()->Size(), 1);
  // Only display targets show the picture.
  TRecordTarget Nc;
  G->Draw(TDrawTarget(Nc));
  EXPECT_TRUE(Nc.Records.empty());
  TDispList L;
  G->Draw(TDrawTarget(L));
  EXPECT_EQ(L.Count(), 1);
}

// ============================================================ contour path

TEST_F(ContourPathTest, AFloatingPathFollowsItsFirstElementUntilItLeaves) {
  auto Root = NewRoot();
  TItemKontur* K = AddPath(*Root);
  // The depth 7 differs from the line's Z of 3 on purpose: following the element copies X and Y,
  // and only different values can show that Z is left alone.
  K->StartRef()->PosZ()->SetValue(7);
  TItemLine* L = AddLine(*K, Vektor(10, 20, 3), Vektor(100, 20, 3));
  EXPECT_EQ(K->FollowedElement(), L);
  TVektor S = K->StartRef()->Ref();
  EXPECT_TRUE(NearXY(S, Vektor(10, 20))) << Text(S);
  EXPECT_EQ(S.z, 7);  // the depth coordinate of face 0 stays

  std::vector<TItemBase*> Told;
  // Set after the line was added, so Told holds only what happens from here on. The path must
  // appear in it although only the line's point is changed: the path moves its own start and
  // reports that as well.
  Root->OnItemChanged = [&](TItemBase* I) { Told.push_back(I); };
  L->P0()->SetRef(Vektor(30, 40, 3));
  S = K->StartRef()->Ref();
  EXPECT_TRUE(NearXY(S, Vektor(30, 40))) << Text(S);
  EXPECT_NE(std::find(Told.begin(), Told.end(), K), Told.end());

  // A second element does not move the start.
  TItemLine* L2 = AddLine(*K, Vektor(100, 20, 3), Vektor(100, 90, 3));
  L2->P0()->SetRef(Vektor(1, 1, 3));
  EXPECT_TRUE(NearXY(K->StartRef()->Ref(), Vektor(30, 40)));

  // The first element leaves the path: the path no longer follows it.
  std::unique_ptr<TItemBase> Gone = K->DeleteElement(L);
  static_cast<TItemLine*>(Gone.get())->P0()->SetRef(Vektor(77, 88, 3));
  EXPECT_TRUE(NearXY(K->StartRef()->Ref(), Vektor(30, 40)));
  EXPECT_EQ(K->FollowedElement(), nullptr);
  Gone.reset();
  // Told was declared after Root and is therefore destroyed before it. The handler refers to Told,
  // so it is removed here to keep the teardown of Root from calling into a dead vector.
  Root->OnItemChanged = nullptr;
}

TEST_F(ContourPathTest, APathThatDoesNotFloatKeepsItsStart) {
  auto Root = NewRoot();
  TItemKontur* K = AddPath(*Root);
  // Has to come before AddLine: while the path floats, adding the first element would already move
  // the start to (10, 20).
  K->SetFloating(0);
  K->StartRef()->SetRef(Vektor(5, 6, 0));
  TItemLine* L = AddLine(*K, Vektor(10, 20, 3), Vektor(100, 20, 3));
  L->P0()->SetRef(Vektor(30, 40, 3));
  EXPECT_TRUE(NearXY(K->StartRef()->Ref(), Vektor(5, 6)));
}

TEST_F(ContourPathTest, FreeingTheFollowedElementOrThePathLeavesNoObserverBehind) {
  auto Root = NewRoot();
  TItemKontur* K = AddPath(*Root);
  TItemLine* L = AddLine(*K, Vektor(10, 20, 3), Vektor(100, 20, 3));
  // Unlike DeleteElement, this destroys the line in place, so the path must drop its pointer
  // during the call; the null check below reads the path after the line is gone.
  K->Elements().FreeItem(L);
  EXPECT_EQ(K->FollowedElement(), nullptr);
  // Gives the path an element again, so that freeing the path next also covers taking a child down
  // with it.
  AddLine(*K, Vektor(1, 2, 3), Vektor(4, 5, 6));
  // The path goes with its elements.
  Root->Elements().FreeItem(K);
  EXPECT_EQ(Root->Count(), 0);
}

TEST_F(ContourPathTest, ProfileLinesSetTheStartDepth) {
  auto Root = NewRoot();
  TItemKontur* K = AddPath(*Root);
  auto L = NewItem<TItemLine>(nullptr);
  // The Y values of a profile line are negative depths. The start depth becomes the deepest one
  // seen: here the end point with -8 gives 8. The second line has its deepest point at the start,
  // -12, and raises the depth to 12, so both ends of a line must be considered.
  L->P0()->SetRef(Vektor(0, -5, 0));
  L->P1()->SetRef(Vektor(100, -8, 0));
  K->AddProfil(std::move(L));
  EXPECT_EQ(K->StartRef()->PosZ()->RefType(), 0);
  EXPECT_EQ(K->StartRef()->PosZ()->Value(), 8);
  auto Deeper = NewItem<TItemLine>(nullptr);
  Deeper->P0()->SetRef(Vektor(0, -12, 0));
  Deeper->P1()->SetRef(Vektor(100, -3, 0));
  K->AddProfil(std::move(Deeper));
  EXPECT_EQ(K->StartRef()->PosZ()->Value(), 12);
  EXPECT_EQ(K->Profil().Count(), 2);

  TItemKontur* Side = AddPath(*Root, 2);
  auto S = NewItem<TItemLine>(nullptr);
  S->P0()->SetRef(Vektor(0, -4, 0));
  S->P1()->SetRef(Vektor(10, -4, 0));
  Side->AddProfil(std::move(S));
  // The same call on face 2 stores the depth with reference type 2, whereas face 0 uses type 0.
  EXPECT_EQ(Side->StartRef()->PosZ()->RefType(), 2);
}

TEST_F(ContourPathTest, MirroringSwapsTheCorrectionSideAndTurnsTheStart) {
  auto Root = NewRoot();
  TItemKontur* K = AddPath(*Root);
  K->SetFloating(0);
  K->StartRef()->SetRef(Vektor(100, 50, 0));
  K->Korrekt()->SetValue(1);
  // X goes from 100 to 500, a mirror image about x = 300, and Y stays at 50. Mirroring reverses
  // left and right as seen along the travel, so correction 1 must become 2 for the tool to stay on
  // the same side of the material.
  K->TurnAround(12);
  EXPECT_EQ(K->Korrekt()->Value(), 2);
  EXPECT_TRUE(NearXY(K->StartRef()->Ref(), Vektor(500, 50))) << Text(K->StartRef()->Ref());
}

TEST_F(ContourPathTest, SortElementsTakesTheCorrectionFromTheSideOfTheStart) {
  auto Root = NewRoot();
  TItemKontur* K = AddPath(*Root);
  K->SortElements();  // no elements: nothing changes
  EXPECT_EQ(K->Korrekt()->Value(), 0);
  // The start has to stay where the test puts it, beside the line; a floating path would take it
  // from the first element.
  K->SetFloating(0);
  AddLine(*K, Vektor(0, 0, 0), Vektor(100, 0, 0));
  EXPECT_TRUE(K->IsGroovable());
  K->StartRef()->SetRef(Vektor(50, 10, 0));  // left of the travel
  K->SortElements();
  const Integer Left = K->Korrekt()->Value();
  K->StartRef()->SetRef(Vektor(50, -10, 0));
  K->SortElements();
  const Integer Right = K->Korrekt()->Value();
  EXPECT_NE(Left, 0);
  EXPECT_NE(Right, 0);
  // Neither value may be 0 and together they give 3, which fits the codes 1 and 2. The test leaves
  // open which code stands for which side and requires only that the two sides differ.
  EXPECT_EQ(Left + Right, 3);
  AddLine(*K, Vektor(100, 0, 0), Vektor(100, 50, 0));
  // One straight line is groovable; adding a second one at a right angle ends that.
  EXPECT_FALSE(K->IsGroovable());
}

TEST_F(ContourPathTest, ADxfCircleOnTheLayerOfCorrectionAndFeedReadByAnIndependentReader) {
  auto Root = NewRoot();
  TItemKontur* K = AddPath(*Root);
  K->SetFloating(0);
  K->StartRef()->SetRef(Vektor(50, 60, 0));
  // The expected layer is built from two digits: correction 2 and feed code 3 give "23". With
  // FSwitchCorrection set, the correction digit changes to 1 and the layer becomes "13". Colour,
  // radius and centre stay the same.
  K->Korrekt()->SetValue(2);
  K->Feed()->SetValue(30);  // feed code 3
  // The path has no elements, so it is drawn as a circle around its start with half this diameter:
  // 16 gives radius 8.
  K->Diameter()->SetValue(16);
  auto Dump = [&](const std::string& Name) {
    TDxfFile D;
    K->Draw(TDrawTarget(D));
    D.SaveToFile(Tmp(Name));
    WriteBytes(Tmp("dump.py"),
               "import sys, ezdxf\n"
               "doc = ezdxf.readfile(sys.argv[1])\n"
               "for e in doc.modelspace():\n"
               "    print('%s %s %d %.3f %.3f %.3f' % (e.dxftype(), e.dxf.layer, e.dxf.color,"
               " e.dxf.radius, e.dxf.center.x, e.dxf.center.y))\n");
    int Status = -1;
    // The script's error output is merged into Out, so a Python traceback appears in the failure
    // message instead of being lost.
    const std::string Out =
        RunAndRead("/usr/bin/python3 '" + Tmp("dump.py") + "' '" + Tmp(Name) + "' 2>&1", Status);
    EXPECT_EQ(Status, 0) << Out;
    return Out;
  };
  // Stands in the test body and not in Dump, because GTEST_SKIP returns from the function it is
  // written in; inside the lambda it would not end the test.
  if (std::system("/usr/bin/python3 -c 'import ezdxf' >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "python3-ezdxf is not installed";
  FSwitchCorrection = false;
  EXPECT_EQ(Dump("plain.dxf"), "CIRCLE 23 2 8.000 50.000 60.000\n");
  FSwitchCorrection = true;
  EXPECT_EQ(Dump("switched.dxf"), "CIRCLE 13 2 8.000 50.000 60.000\n");
}

TEST_F(ContourPathTest, OnTheNcBuilderThePathBracketsItsElements) {
  auto Root = NewRoot();
  TItemKontur* K = AddPath(*Root);
  // Four elements form a closed slot: bottom line, right half circle, top line, left half circle.
  // Each one begins where the one before it ends, and the last returns to (100, 100).
  AddLine(*K, Vektor(100, 100, 5), Vektor(300, 100, 5));
  AddArc(*K, Vektor(300, 150, 5), 50, -90, 90, false);
  AddLine(*K, Vektor(300, 200, 5), Vektor(100, 200, 5));
  AddArc(*K, Vektor(100, 150, 5), 50, 90, 270, false);
  K->StartRef()->PosZ()->SetValue(5);
  K->Korrekt()->SetValue(1);
  K->Reversible()->SetValue(true);
  K->Stop1()->SetValue(true);
  K->Anfahr()->Typ()->SetValue(2);
  K->Anfahr()->Flying()->SetValue(true);
  K->Anfahr()->Distance()->SetValue(12);
  TRecordTarget Nc;
  K->Draw(TDrawTarget(Nc));
  ASSERT_EQ(Kinds(Nc), (std::vector<Integer>{pkContourStart, pkLine, pkArc, pkLine, pkArc,
                                             pkContourEnd}));
  const TxParRec& S = Nc.Records[0];
  // The record is packed: its unaligned fields are read by value.
  EXPECT_EQ(S.ItemId, K->Id());
  EXPECT_TRUE(NearXY(S.P0, Vektor(100, 100))) << Text(S.P0);
  EXPECT_EQ(Double(S.Depth), 5);
  EXPECT_EQ(Double(S.Diameter), 10);
  EXPECT_EQ(Integer(S.Correct), 1);
  EXPECT_EQ(Cardinal(S.Flags), pfReversible | pfStop1);
  // Type 2 with Flying set is recorded as -2: the sign carries the flag and the magnitude the
  // type.
  EXPECT_EQ(Integer(S.LeadInType), -2);
  EXPECT_EQ(static_cast<Extended>(S.LeadInValue), 12);
  EXPECT_EQ(Integer(S.ZOverride), 1);
  const TxParRec& A = Nc.Records[2];
  EXPECT_TRUE(NearXY(A.P0, Vektor(300, 150))) << Text(A.P0);
  // An arc record holds the centre in P0 and the start point in P1. Radius 50 at -90 degrees from
  // (300, 150) gives (300, 100), and the sweep from -90 to 90 degrees is Pi.
  EXPECT_TRUE(NearXY(A.P1, Vektor(300, 100))) << Text(A.P1);
  EXPECT_NEAR(A.Radius, 50, 1e-9);
  EXPECT_NEAR(A.Angle, Pi, 1e-9);
  EXPECT_EQ(Nc.Records[5].ItemId, 0u);

  // A face of 7 is outside the range the drawing accepts. SetSide takes it without complaint; the
  // error comes only when the path is drawn.
  K->SetSide(7);
  TRecordTarget Bad;
  EXPECT_THROW(K->Draw(TDrawTarget(Bad)), ERangeError);
}

TEST_F(ContourPathTest, APathReadsBackWholeAndFollowsItsFirstElementAgain) {
  auto Root = NewRoot();
  TItemKontur* K = AddPath(*Root);
  AddLine(*K, Vektor(10, 20, 3), Vektor(100, 20, 3));
  K->SetNr(4);
  K->Korrekt()->SetValue(2);
  // Stored as an expression, so the text "2*6" has to survive; comparing only the value 12 would
  // not show that it was lost.
  K->Diameter()->SetExpression("2*6");
  K->Tooltype()->SetValue(5);
  K->DeltaCount()->SetValue(3);
  K->DeltaDepth()->SetValue(2.5);
  K->Stop0()->SetValue(true);
  K->Abfahr()->Typ()->SetValue(1);
  auto P = NewItem<TItemLine>(nullptr);
  P->P0()->SetRef(Vektor(0, -5, 0));
  P->P1()->SetRef(Vektor(10, -5, 0));
  K->AddProfil(std::move(P));

  auto Back = Reread(*Root);
  auto* BR = dynamic_cast<TItemPlatte*>(Back.get());
  ASSERT_NE(BR, nullptr);
  auto* B = dynamic_cast<TItemKontur*>(BR->Elements().First());
  ASSERT_NE(B, nullptr);
  EXPECT_EQ(BR->FindKontur<TItemKontur>(4), B);
  EXPECT_EQ(B->Korrekt()->Value(), 2);
  EXPECT_EQ(B->Diameter()->Expression(), "2*6");
  EXPECT_EQ(B->Tooltype()->Value(), 5);
  EXPECT_EQ(B->DeltaCount()->Value(), 3);
  EXPECT_EQ(B->DeltaDepth()->Value(), 2.5);
  EXPECT_TRUE(B->Stop0()->Value());
  EXPECT_EQ(B->Abfahr()->Typ()->Value(), 1);
  EXPECT_EQ(B->Profil().Count(), 1);
  EXPECT_TRUE(EqualPoint(B->StartRef(), K->StartRef()));
  ASSERT_EQ(B->Count(), 1);
  auto* L = dynamic_cast<TItemLine*>(B->Elements().First());
  ASSERT_NE(L, nullptr);
  // The followed element must be the newly read line, not the one in the original path. Moving it
  // afterwards proves that the connection works and is not just a stored pointer.
  EXPECT_EQ(B->FollowedElement(), L);
  L->P0()->SetRef(Vektor(44, 55, 3));
  EXPECT_TRUE(NearXY(B->StartRef()->Ref(), Vektor(44, 55)));
}

TEST_F(ContourPathTest, SettingsFileFormReadsTheOlderLeadKeysAndTheStartFromRef) {
  TMemIniFile Ini("");
  Ini.WriteString("P", "CorrectExp", "2");
  // Both keys for the lead-in are present with different values, 1 and 3, to show which one wins.
  // The lead-out has only the older key, which must then be used.
  Ini.WriteString("P", "AnfahrTypExp", "1");
  Ini.WriteString("P", "LeadInTypExp", "3");
  Ini.WriteString("P", "AbfahrTypExp", "4");
  Ini.WriteString("P", "RefXExp", "12");
  Ini.WriteString("P", "DiameterExp", "8");
  auto K = NewItem<TItemKontur>(nullptr);
  // The section has no entry for the number, and 0 is expected afterwards: loading replaces the
  // previous 9 instead of keeping it.
  K->SetNr(9);
  K->LoadFromIni(Ini, "P");
  EXPECT_EQ(K->Korrekt()->Value(), 2);
  EXPECT_EQ(K->Anfahr()->Typ()->Value(), 3);  // the newer key wins
  EXPECT_EQ(K->Abfahr()->Typ()->Value(), 4);
  EXPECT_EQ(K->Diameter()->Value(), 8);
  EXPECT_EQ(K->Nr(), 0);
  // Both points read the one key.
  EXPECT_EQ(K->StartRef()->PosX()->Value(), K->Ref()->PosX()->Value());

  TMemIniFile Out("");
  K->SaveToIni(Out, "Q");
  TStringList Keys;
  Out.ReadSection("Q", Keys);
  EXPECT_GE(Keys.IndexOf("LeadInTypExp"), 0);
  // A negative index means the key is absent: saving writes only the newer name, so a file loaded
  // with older keys is converted by the next save.
  EXPECT_LT(Keys.IndexOf("AnfahrTypExp"), 0);
  auto Again = NewItem<TItemKontur>(nullptr);
  Again->LoadFromIni(Out, "Q");
  EXPECT_EQ(Again->Anfahr()->Typ()->Value(), 3);
}


// ============================================================ generation

// The demo machine written by the recording writer, with the NC kinds of
// contours.
class ContourGenerationTest : public ContourItemsTest {
protected:
  // The order matters: the folders and the settings file must exist before InitMaschine, the
  // recording writer must be registered before SelectMachine so that it can be chosen, and the NC
  // kinds are cleared before registration so none are left from another test.
  void SetUp() override {
    ContourItemsTest::SetUp();
    Root = MakeTempDir("contourgen");
    SetExePath(Root.string() + "/");
    const fs::path Conf = Root / "conf";
    fs::create_directories(Conf);
    CopyDemoMachine(Conf);
    WriteBytes(Root / "KELMORA.INI",
               "[NC-MODUL]\r\nMASCHINE=DEMO840D\r\n"
               "[MACHINES]\r\nCOUNT=1\r\nM1=DEMO840D\r\n"
               "[DEMO840D]\r\nPOSTPROCESSOR=99\r\nKennung=DEMO840D\r\nCFGNAME=DEMO840D\r\n"
               "NC-PATH=NC\r\nEXT=mpf\r\nTOOLS=DEMO840D.WKZ\r\nCONFIG=DEMO840D.BSL\r\n");
    Folders.PointAt(Root, Conf);
    // The test changes this global switch; the saved value is put back in TearDown.
    SavedThreads = UseNcThreads;
    SystemRec = TSystemRec();
    Ini = std::make_unique<TMyIniFile>((Root / "KELMORA.INI").string());
    InitMaschine();
    TTestWriter::Register();
    SelectMachine("DEMO840D");
    ClearNcKinds();
    RegisterNcElementKinds();
    RegisterNcContourKinds();
    InitNcGenThr();
  }
  // Undoes SetUp roughly in reverse. The queue is pumped before the generator is shut down, to
  // deliver what is waiting, and again afterwards for whatever the shutdown queued. The folder is
  // deleted only after the settings object has been released and the paths restored.
  void TearDown() override {
    PumpMainThreadQueue();
    DoneNcGenThr();
    PumpMainThreadQueue();
    ClearNcKinds();
    DoneMaschine();
    Ini.reset();
    Folders.Restore();
    UseNcThreads = SavedThreads;
    SetExePath("");
    fs::remove_all(Root);
    ContourItemsTest::TearDown();
  }

  // Returns null if the selected machine is not the recording writer, so callers have to check the
  // result.
  TTestWriter* Writer() { return dynamic_cast<TTestWriter*>(CurrentMachine()); }

  // The temporary folder. It occupies the name Root that other tests use for their panel, which is
  // why the panel here is called Panel.
  fs::path Root;
  TMachineFolders Folders;
  Boolean SavedThreads = true;
};

TEST_F(ContourGenerationTest, AClosedContourOfLinesAndArcsIsWrittenThroughTheGenerator) {
  auto Panel = NewRoot();
  TItemKontur* K = AddPath(*Panel);
  K->Tooltype()->SetValue(1);
  AddLine(*K, Vektor(100, 100, 5), Vektor(300, 100, 5));
  AddArc(*K, Vektor(300, 150, 5), 50, -90, 90, false);
  AddLine(*K, Vektor(300, 200, 5), Vektor(100, 200, 5));
  AddArc(*K, Vektor(100, 150, 5), 50, 90, 270, false);
  K->StartRef()->PosZ()->SetValue(5);
  // Arcs keep their depth in their own definition, so it is set to 5 to match the lines; the cast
  // skips the lines in the list.
  for (const auto& E : K->Elements().Nodes())
    if (auto* A = dynamic_cast<TItemArc*>(E.get())) A->ArcDef()->Tiefe1()->SetValue(5);

  TRecordTarget Records;
  Panel->Draw(TDrawTarget(Records));
  EXPECT_EQ(Kinds(Records), (std::vector<Integer>{pkPanel, pkContourStart, pkLine, pkArc, pkLine,
                                                  pkArc, pkContourEnd}));

  // Turns off the worker threads, so the job can be followed from this thread and its results
  // checked right after the queue is pumped.
  UseNcThreads = false;
  TTestWriter* W = Writer();
  ASSERT_NE(W, nullptr);
  // Drops what the writer recorded during setup, leaving only the calls of this job.
  W->ClearCalls();
  bool Written = false;
  std::vector<std::string> Errors;
  // The test does not delete the job and does not touch it after Start; the result is copied into
  // Written inside the finished callback, while the job is at hand.
  auto* Job = new TNcGenerator;
  Job->JobName = "KONTUR";
  Job->AddPanel([&](TxNcGen& B) { Panel->Draw(TDrawTarget(B)); });
  Job->SetOnError([&](Cardinal Id, Integer Copy, Integer Code) {
    Errors.push_back(std::to_string(Id) + "/" + std::to_string(Copy) + "/" + std::to_string(Code));
  });
  Job->SetOnFinished([&](TNcGenerator* J) { Written = J->Result(); });
  Job->Start();
  // Runs the queued callbacks. It must come before the checks, and while Written and Errors, which
  // the callbacks capture by reference, still exist.
  PumpMainThreadQueue();
  EXPECT_TRUE(Written);
  EXPECT_TRUE(Errors.empty());
  // Keeps only calls that begin with one of four names; rfind with position 0 matches at the start
  // of the text only. Other calls the writer received do not affect the comparison.
  std::vector<std::string> Moves;
  for (const std::string& C : W->Calls)
    if (C.rfind("WriteLinearMove", 0) == 0 || C.rfind("WritePathMove", 0) == 0 ||
        C.rfind("WriteApproach", 0) == 0 || C.rfind("WriteRetract", 0) == 0)
      Moves.push_back(C);
  // In at the start, along the bottom line, round the right half circle
  // counter-clockwise about (300, 150), back along the top line, round the
  // left half circle about (100, 150) and out at the start.
  EXPECT_EQ(Moves, (std::vector<std::string>{
                       "WriteApproach(100,0,100,100,0,0,5,0,11,{11})",
                       "WriteLinearMove(-1,100,300,100,5,0)",
                       "WritePathMove(0,0,300,200,5,3.142,300,150,5,-1,100,0)",
                       "WriteLinearMove(-1,100,100,200,5,3.142)",
                       "WritePathMove(0,0,100,100,5,0,100,150,5,-1,100,0)",
                       "WriteRetract(2,0,100,100,0)",
                   }))
      << W->Text();
}

}  // namespace
}  // namespace kl
