/*
 * Exercises the item tree of a panel document: the root, its panel, nested groups and the undo
 * records that act on them. Many cases build a tree with the helpers near the top, change it and
 * compare either geometry or the bytes of a saved image, so that equal bytes stand for an equal
 * document. Older record layouts are written by hand, field by field, and read back through
 * ReadItemBase or TStreamer. The item code leans on process-wide state such as PanelRec,
 * SystemRec, ConfDir, the swap flags and the item registry, which the fixture handles around each
 * case.
 */
#include "items/Typeitem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "geometry/DxfDatei.h"
#include "geometry/FastIni.h"
#include "geometry/Global.h"
#include "geometry/Konturen.h"
#include "items/Typedisp.h"
#include "machine/Loadbase.h"
#include "geometry/Realwrld.h"
#include "platform/RecordingCanvas.h"
#include "platform/Streams.h"
#include "tests/items/TestItems.h"
#include "tests/support/Mutator.h"
#include "tests/support/TestFiles.h"

namespace kl {
namespace {

namespace fs = std::filesystem;
using test::NewTestItem;
using test::TRecordTarget;
using test::TTestItem;

// Saves the global settings the cases overwrite and puts them back afterwards, so one case cannot
// change the defaults of the next. PanelRec and SystemRec are only saved, not reset: a case that
// depends on one of their values has to set it itself.
class TypeitemTest : public ::testing::Test {
protected:
  void SetUp() override {
    InitObjectIdMap();
    SavedPanel = PanelRec;
    SavedSystem = SystemRec;
    SavedConfDir = ConfDir;
    SavedSwap[0] = SwapX;
    SavedSwap[1] = SwapY;
    SavedSwap[2] = SwapZ;
    // A new root fills its comment from comment.def under ConfDir. A directory left set here would
    // add comment lines to the roots and change image sizes such as the 810 bytes checked below.
    ConfDir.clear();
    // Reading a record looks up its leading class number in this registry, so it must be filled
    // before a case reads anything back.
    ItemRegistry = std::make_unique<TItemRegistry>();
    RegisterTypeitemClasses(*ItemRegistry);
    // Class 0 is the test item. Without it the elements that AddTestItem puts into a tree could be
    // saved but not read again.
    ItemRegistry->RegisterItemClass(0, ItemClassOf<TTestItem>());
  }
  void TearDown() override {
    // The trees are locals of the test body and are already destroyed when GoogleTest calls
    // TearDown, so no item outlives the registry.
    ItemRegistry.reset();
    PanelRec = SavedPanel;
    SystemRec = SavedSystem;
    ConfDir = SavedConfDir;
    SwapX = SavedSwap[0];
    SwapY = SavedSwap[1];
    SwapZ = SavedSwap[2];
    if (!TmpDir.empty()) fs::remove_all(TmpDir);
  }

  // Gives a path inside one temporary directory per case. The directory is made on the first call,
  // so a case without files leaves the disk alone; the named file itself is not created.
  std::string Tmp(const std::string& Name) {
    if (TmpDir.empty()) TmpDir = MakeTempDir("typeitem");
    return (TmpDir / Name).string();
  }

  TPanelRec SavedPanel;
  TSystemRec SavedSystem;
  std::string SavedConfDir;
  Boolean SavedSwap[3];
  // Empty until Tmp is first called; TearDown takes a non-empty path as the sign that there is
  // something to remove.
  fs::path TmpDir;
};

// A new root with the default 600 x 400 x 19 panel.
std::unique_ptr<TItemPlatte> NewRoot() {
  auto Root = NewItem<TItemPlatte>(nullptr);
  // A root has no panel until its size is set. This call creates it, which is why callers may use
  // Panel() on the result at once.
  Root->SetSize(600, 400, 19);
  return Root;
}

// The decoded document image of a root, as a save writes it before the
// envelope.
std::string Image(TItemPlatte& Root) {
  TStreamer S;
  S.CreateFile("");
  S.WriteItem(&Root);
  // Copied out while the streamer is still open, so comparisons work on the plain image and not on
  // the enveloped form of a file.
  std::string Bytes = S.Stream()->Bytes();
  S.CloseFile();
  return Bytes;
}

// Saves the root into the file and reads it back from there.
std::unique_ptr<TItemPlatte> SaveAndReopen(TItemPlatte& Root, const std::string& FileName) {
  TStreamer W;
  W.CreateFile(FileName);
  W.WriteItem(&Root);
  W.CloseFile();
  TStreamer S;
  S.OpenFile(FileName);
  std::unique_ptr<TItemBase> Item = S.ReadItem(nullptr);
  S.CloseFile();
  // The cast comes before the release: if the record is some other item, Item still owns it and
  // frees it on the early return. Only after a successful cast does ownership pass to the result.
  auto* Back = dynamic_cast<TItemPlatte*>(Item.get());
  if (!Back) return nullptr;
  Item.release();
  return std::unique_ptr<TItemPlatte>(Back);
}

// Derives the position from Value, so that items stay distinguishable in an image: Value 3 stands
// at (30, 15, 0). The group owns the item; the returned pointer is taken before the move and is
// good only as long as the item lives.
TTestItem* AddTestItem(TItemGruppe& Group, Integer Value, Integer Side = 0) {
  auto Item = NewTestItem(nullptr);
  Item->Value = Value;
  Item->SetSide(Side);
  Item->Ref()->SetRef(Vektor(10 * Value, 5 * Value, 0));
  TTestItem* P = Item.get();
  Group.AddElement(std::move(Item));
  return P;
}

// Appends an empty group and returns a pointer that does not own it. The group stays with the
// parent, so the pointer dies with the parent or with a deletion.
TItemGruppe* AddGroup(TItemGruppe& Parent) {
  auto G = NewItem<TItemGruppe>(nullptr);
  TItemGruppe* P = G.get();
  Parent.AddElement(std::move(G));
  return P;
}

// A root holding a group G with an item A and a group Inner holding B.
struct TNested {
  // Each initialiser uses a member above it, and members are initialised in declaration order. The
  // order also fixes the structured bindings in the tests, which bind by position, so a reordering
  // breaks both.
  std::unique_ptr<TItemPlatte> Root = NewRoot();
  TItemGruppe* G = AddGroup(*Root);
  TTestItem* A = AddTestItem(*G, 1);
  TItemGruppe* Inner = AddGroup(*G);
  TTestItem* B = AddTestItem(*Inner, 2);
};

// Compares all three coordinates within 1e-9. What appears in the failure message and tells the
// loop cases apart.
void ExpectNear(const TVektor& A, const TVektor& B, const std::string& What) {
  EXPECT_NEAR(static_cast<double>(A.x), static_cast<double>(B.x), 1e-9) << What;
  EXPECT_NEAR(static_cast<double>(A.y), static_cast<double>(B.y), 1e-9) << What;
  EXPECT_NEAR(static_cast<double>(A.z), static_cast<double>(B.z), 1e-9) << What;
}

// A root with a bit of everything: elements on several faces, a rotated
// group with parameter lines and a nested group.
std::unique_ptr<TItemPlatte> RichRoot() {
  auto Root = NewRoot();
  Root->Name = "Seite links";
  Root->Material = "Buche";
  Root->Nr = 7;
  AddTestItem(*Root, 1, 0);
  AddTestItem(*Root, 2, 3);
  TItemGruppe* G = AddGroup(*Root);
  // The two corners count from opposite ends of the parent: 50 moves the near corner to x 50,
  // while 20 pulls the far corner in from y 400 to 380.
  G->Ref0()->PosX()->SetValue(50);
  G->Ref1()->PosY()->SetValue(20);
  G->RotGrad()->SetValue(30);
  G->RotPunkt()->SetRef(Vektor(100, 80, 0));
  G->Params().Add("Breite=12.5");
  AddTestItem(*G, 3, 1);
  TItemGruppe* Inner = AddGroup(*G);
  // The group and the items around it use different sides, 0 to 4, so a turn that maps one side
  // wrongly shows up in the image.
  Inner->SetSide(2);
  AddTestItem(*Inner, 4, 4);
  // Three different offsets, together with three different panel dimensions, make an exchange of
  // the wrong axes visible.
  Root->Panel()->Ofs()->SetVektor(Vektor(1, 2, 3));
  Root->Panel()->Felder()->SetValue("AB");
  return Root;
}

// ============================================================ root image

TEST_F(TypeitemTest, DefaultRootImageSizes) {
  auto Root = NewRoot();
  const std::string Img = Image(*Root);
  // The 810 bytes are two leading integers of 4 bytes each, 0 and the document version 4098,
  // followed by the root record of 802 bytes.
  EXPECT_EQ(Img.size(), 810u);
  TMemoryStream S(Img);
  EXPECT_EQ(S.ReadInteger(), 0);
  EXPECT_EQ(S.ReadInteger(), 4098);
  EXPECT_EQ(S.ReadInteger(), 16);
  EXPECT_EQ(S.ReadInteger(), 49);  // root body version
  EXPECT_EQ(test::RecordBytes(Root.get()).size(), 802u);
  // Behind those 8 bytes the document holds the same record that the root gives when it is stored
  // alone.
  EXPECT_EQ(Img.substr(8), test::RecordBytes(Root.get()));
}

// The record version follows the content: a root whose only layer is "Layer 1" is written as
// version 49, any other list as 50. An empty list needs 50 as well, because reading a version 49
// record yields the default layer.
TEST_F(TypeitemTest, LayerNamesAreStoredWhenTheyDifferFromTheDefault) {
  struct Case {
    std::vector<std::string> Layers;
    Integer Version;
  };
  const Case Cases[] = {
      {{"Layer 1"}, 49}, {{"Bohren"}, 50}, {{"Layer 1", "Layer 2"}, 50}, {{}, 50}};
  for (const Case& C : Cases) {
    auto Root = NewRoot();
    // A new root already has its default layer, which would otherwise stand in front of the names
    // of the case.
    Root->Layers().Clear();
    for (const auto& L : C.Layers) Root->Layers().Add(L);
    EXPECT_EQ(Root->GetMaxVersion(), C.Version) << C.Layers.size();
    TMemoryStream S(test::RecordBytes(Root.get()));
    auto Back = ReadItemBase(S, nullptr);
    auto* R = dynamic_cast<TItemPlatte*>(Back.get());
    ASSERT_NE(R, nullptr);
    // Version 49 must come back with exactly the default layer; version 50 must return the stored
    // names in their order, including none at all.
    if (C.Version == 49) {
      ASSERT_EQ(R->Layers().Count(), 1);
      EXPECT_EQ(R->Layers()[0], "Layer 1");
    } else {
      ASSERT_EQ(R->Layers().Count(), static_cast<int>(C.Layers.size()));
      for (std::size_t I = 0; I < C.Layers.size(); ++I)
        EXPECT_EQ(R->Layers()[static_cast<int>(I)], C.Layers[I]);
    }
  }
}

TEST_F(TypeitemTest, RootRoundTripThroughAFile) {
  auto Root = RichRoot();
  Root->Comment().Add("erste Zeile");
  const std::string Before = Image(*Root);
  auto Back = SaveAndReopen(*Root, Tmp("rich.ldf"));
  ASSERT_NE(Back, nullptr);
  EXPECT_EQ(Image(*Back), Before);
  // Equal images cannot reveal a field that the save leaves out, since it would be absent from
  // both. Hence these checks on single values.
  EXPECT_EQ(Back->Name, "Seite links");
  EXPECT_EQ(Back->ShortComment(), "erste Zeile");
  ASSERT_NE(Back->Panel(), nullptr);
  EXPECT_EQ(Back->Panel()->Felder()->Value(), "AB");
  EXPECT_EQ(Back->Count(), 3);
  // The root's elements are the two test items and then the group, so the group has index 2. The
  // panel is not counted among them.
  auto* G = dynamic_cast<TItemGruppe*>(Back->Elements().Items(2));
  ASSERT_NE(G, nullptr);
  EXPECT_EQ(G->Count(), 2);
  EXPECT_DOUBLE_EQ(static_cast<double>(G->RotGrad()->Value()), 30);
}

// ============================================================ group

TEST_F(TypeitemTest, NewGroupSpansItsParent) {
  auto Root = NewRoot();
  TItemGruppe* G = AddGroup(*Root);
  ExpectNear(G->PRef0(), Vektor(0, 0, 0), "PRef0");
  ExpectNear(G->PRef1(), Vektor(600, 400, 19), "PRef1");
  // Axes are numbered from 1, so 0 lies below the range and 4 above it.
  EXPECT_THROW(G->GetMin(0), ERangeError);
  EXPECT_THROW(G->GetMax(4), ERangeError);
}

TEST_F(TypeitemTest, ExtentFollowsCornersAndParentAtOnce) {
  auto Root = NewRoot();
  TItemGruppe* G = AddGroup(*Root);
  TItemGruppe* Inner = AddGroup(*G);
  // Asked once before anything changes, so that an extent kept from this call would be noticed as
  // stale in the checks that follow.
  ExpectNear(Inner->PRef1(), Vektor(600, 400, 19), "cached");
  G->Ref0()->PosX()->SetValue(100);
  G->Ref1()->PosY()->SetValue(50);
  ExpectNear(G->PRef0(), Vektor(100, 0, 0), "corner moved");
  // The far corner counts back from the parent: 400 - 50 gives y 350. When the panel grows to 800,
  // x follows and y stays at 350.
  ExpectNear(G->PRef1(), Vektor(600, 350, 19), "corner moved");
  ExpectNear(Inner->PRef0(), Vektor(100, 0, 0), "inner follows");
  Root->Panel()->SetDX(800);
  ExpectNear(G->PRef1(), Vektor(800, 350, 19), "panel grew");
  ExpectNear(Inner->PRef1(), Vektor(800, 350, 19), "panel grew");
  // Moved into another parent, the group measures itself there.
  auto Other = NewItem<TItemGruppe>(nullptr);
  Other->Ref0()->PosY()->SetValue(200);
  TItemGruppe* O = Other.get();
  Root->AddElement(std::move(Other));
  // The overload with a plain pointer moves an element that already sits in a tree. Inner leaves
  // G, so G's shift of 100 in x no longer applies and only the 200 in y of the new parent counts.
  O->AddElement(Inner);
  ExpectNear(Inner->PRef0(), Vektor(0, 200, 0), "moved");
}

// Checks the mapping between a group's own coordinates and absolute ones in both directions, first
// against known values and then by going there and back.
TEST_F(TypeitemTest, RotationMapsChildPointsAndBackOnEveryFace) {
  auto Root = NewRoot();
  TItemGruppe* G = AddGroup(*Root);
  G->RotPunkt()->SetRef(Vektor(100, 100, 0));
  G->RotGrad()->SetValue(90);
  TTestItem* Child = AddTestItem(*G, 1);
  Child->Ref()->SetRef(Vektor(110, 100, 0));
  // The point lies 10 to the right of the centre (100, 100); a quarter turn puts it 10 above, at
  // (100, 110).
  ExpectNear(Child->GetAbsolutePosition(), Vektor(100, 110, 0), "forward");
  EXPECT_NEAR(static_cast<double>(Child->GetTransformationAngle(Vektor(110, 100, 0))), Pi / 2,
              1e-12);
  for (Integer Side = 0; Side <= 5; ++Side) {
    G->SetSide(Side);
    // The points cover one near the centre, one with a negative and a fractional coordinate off
    // the z plane, and the far corner of the panel.
    for (const TVektor& P : {Vektor(110, 100, 0), Vektor(-3, 250.5, 7), Vektor(600, 0, 19)}) {
      TVektor Q, R;
      G->DoTransformation(P, Q);
      G->DoInversTransformation(Q, R);
      ExpectNear(R, P, "face " + std::to_string(Side));
    }
    TVektor Back;
    // The expected point is the same for every side: moving the group to another face leaves its
    // rotation as it was.
    Child->DoInversTransformation(Vektor(100, 110, 0), Back);
    ExpectNear(Back, Vektor(110, 100, 0), "inverse on face " + std::to_string(Side));
  }
  // Setting the absolute position goes through the inverse.
  G->SetSide(3);
  // The absolute target lies 30 above the centre, so before the quarter turn the item has to lie
  // 30 to its right, at (130, 100).
  Child->SetAktPosition(Vektor(100, 130, 0));
  ExpectNear(Child->Ref()->Ref(), Vektor(130, 100, 0), "SetAktPosition");
}

TEST_F(TypeitemTest, ElementsAddTakeDeleteAndSearch) {
  auto Root = NewRoot();
  TItemGruppe* A = AddGroup(*Root);
  A->SetSelected(true);
  A->SetSelectedLayer(3);
  TTestItem* X = AddTestItem(*A, 1);
  // A newly added element takes over the selection and the selected layer of its group.
  EXPECT_TRUE(X->Selected());
  EXPECT_EQ(X->SelectedLayer(), 3);
  TTestItem* Y = AddTestItem(*A, 2);
  TItemGruppe* B = AddGroup(*Root);
  AddTestItem(*B, 9);
  std::vector<std::string> Calls;
  // TakeElements gets the callback for after the move first and the one for before it second. They
  // run in pairs per element: the first sees the element still in A, the second already in B.
  B->TakeElements(
      A, [&](TItemBase* I) { Calls.push_back("after " + std::to_string(static_cast<TTestItem*>(I)->Value) + (B->Search(I) ? " in" : " out")); },
      [&](TItemBase* I) { Calls.push_back("before " + std::to_string(static_cast<TTestItem*>(I)->Value) + (A->Search(I) ? " in" : " out")); });
  EXPECT_EQ(Calls, (std::vector<std::string>{"before 1 in", "after 1 in", "before 2 in", "after 2 in"}));
  EXPECT_TRUE(A->IsEmpty());
  EXPECT_TRUE(A->DeleteIfEmpty());
  EXPECT_FALSE(Root->DeleteIfEmpty());
  // B held item 9 before the transfer, so the two moved elements follow at index 1 and 2 in their
  // old order.
  ASSERT_EQ(B->Count(), 3);
  EXPECT_EQ(B->Elements().Items(1), X);
  EXPECT_EQ(B->Elements().Items(2), Y);
  EXPECT_FALSE(Root->Search(X));  // direct elements only
  EXPECT_TRUE(Root->Search(B));
  // DeleteElement only detaches the element and hands its ownership to the caller. Out keeps X
  // alive, so the second call passes a valid pointer and gets null because X is no longer in the
  // group.
  std::unique_ptr<TItemBase> Out = B->DeleteElement(X);
  EXPECT_EQ(Out.get(), X);
  EXPECT_EQ(X->ParentList(), nullptr);
  EXPECT_EQ(B->DeleteElement(X), nullptr);
  // Noted while Y still exists: Empty destroys the elements, and afterwards only the id can be
  // used to ask for Y.
  const Cardinal YId = Y->Id();
  B->Empty();
  EXPECT_EQ(FindBaseObjectById(YId), nullptr);
}

// The group keeps a cursor for First, Next, Prev and Last. Running off either end returns null and
// leaves no cursor, so the following Next starts at the first element and Prev at the last.
TEST_F(TypeitemTest, CursorAndIteration) {
  auto Root = NewRoot();
  TItemGruppe* G = AddGroup(*Root);
  EXPECT_EQ(G->First(), nullptr);
  EXPECT_EQ(G->Next(), nullptr);
  TTestItem* A = AddTestItem(*G, 1);
  TTestItem* B = AddTestItem(*G, 2);
  TTestItem* C = AddTestItem(*G, 3);
  EXPECT_EQ(G->Next(), A);  // from no cursor: the first
  EXPECT_EQ(G->Next(), B);
  EXPECT_EQ(G->Last(), C);
  EXPECT_EQ(G->Next(), nullptr);
  EXPECT_EQ(G->Prev(), C);  // from no cursor: the last
  EXPECT_EQ(G->Prev(), B);
  EXPECT_EQ(G->First(), A);
  EXPECT_EQ(G->Prev(), nullptr);
  // Puts the cursor on A, the element that is about to be freed.
  G->First();
  std::unique_ptr<TItemBase> Gone = G->DeleteElement(A);
  Gone.reset();
  EXPECT_EQ(G->Next(), B);  // a cursor on a freed element starts again
  std::vector<Integer> Seen;
  // With false for the direction the walk runs from last to first. A callback that returns false
  // ends it, and that element is the result: 3 goes on, 2 stops, so B is returned. A walk that
  // runs to its end returns null.
  TItemBase* Stop = G->IterateElements(
      [&](TItemBase* I, void*) {
        Seen.push_back(static_cast<TTestItem*>(I)->Value);
        return static_cast<TTestItem*>(I)->Value != 2;
      },
      false, nullptr);
  EXPECT_EQ(Stop, B);
  EXPECT_EQ(Seen, (std::vector<Integer>{3, 2}));
  EXPECT_EQ(G->IterateElements([](TItemBase*, void*) { return true; }, true, nullptr), nullptr);
}

TEST_F(TypeitemTest, ParameterLinesAndRotationInTheBody) {
  auto G = NewItem<TItemGruppe>(nullptr);
  G->Params().Add("a:=1.5");
  G->Params().Add("b = 2");
  G->SetSide(1);
  G->SetRotAxis(Vektor(0, 0, 0));
  TMemoryStream S(test::RecordBytes(G.get()));
  auto Back = ReadItemBase(S, nullptr);
  auto* R = dynamic_cast<TItemGruppe*>(Back.get());
  ASSERT_NE(R, nullptr);
  ASSERT_EQ(R->Params().Count(), 2);
  // An assignment written with := comes back with a plain =, while the spaces in the second line
  // are kept.
  EXPECT_EQ(R->Params()[0], "a=1.5");
  EXPECT_EQ(R->Params()[1], "b = 2");
  // A null axis reads as the face vector of the group's side.
  ExpectNear(R->RotAxis(), GetSideVektor(1), "axis");
}

TEST_F(TypeitemTest, Version36BodyHasNoRotation) {
  // Version 36: the base body, the two corners, the elements, the lines.
  TMemoryStream S;
  S.WriteInteger(15);
  S.WriteInteger(36);
  StreamWriteString(S, "alt");
  S.WriteInteger(4);  // priority
  S.WriteInteger(0);  // side
  S.WriteByte(1);
  S.WriteInteger(0);
  TPointRef Ref;
  Ref.Store(S);
  TPointRef R0, R1;
  R0.PosX()->SetValue(10);
  R1.PosX()->SetRefType(2);
  R1.PosY()->SetRefType(2);
  R1.PosZ()->SetRefType(2);
  R0.Store(S);
  R1.Store(S);
  S.WriteInteger(0);  // elements
  S.WriteInteger(1);
  StreamWriteString(S, "x:=3");
  S.SetPosition(0);
  auto Item = ReadItemBase(S, nullptr);
  auto* G = dynamic_cast<TItemGruppe*>(Item.get());
  ASSERT_NE(G, nullptr);
  // The position must end exactly at the size; a reader that took a field too many or too few for
  // this version would miss it.
  EXPECT_EQ(S.Position(), S.Size());
  // The body holds no rotation, so the reader has to supply one: the z axis and an angle of 0.
  ExpectNear(G->RotAxis(), Vektor(0, 0, 1), "axis");
  EXPECT_EQ(G->RotGrad()->Value(), 0);
  EXPECT_EQ(G->Info(), "alt");
  EXPECT_EQ(G->Params()[0], "x=3");
}

// SaveParams covers the group's own values, not its children. Items added or freed between saving
// and restoring must stay as they are.
TEST_F(TypeitemTest, SaveAndRestoreParamsLeaveTheElements) {
  auto Root = NewRoot();
  TItemGruppe* G = AddGroup(*Root);
  AddTestItem(*G, 1);
  AddTestItem(*G, 2);
  G->RotGrad()->SetValue(15);
  G->SaveParams();
  G->RotGrad()->SetValue(45);
  G->Params().Add("z=1");
  // The elements go from 1, 2 to 2 and then to 2, 3; RestoreParams brings back the angle and the
  // lines but must leave this list alone.
  G->Elements().FreeItem(G->Elements().Items(0));
  AddTestItem(*G, 3);
  G->RestoreParams();
  EXPECT_EQ(G->RotGrad()->Value(), 15);
  EXPECT_EQ(G->Params().Count(), 0);
  ASSERT_EQ(G->Count(), 2);
  EXPECT_EQ(static_cast<TTestItem*>(G->Elements().Items(0))->Value, 2);
  EXPECT_EQ(static_cast<TTestItem*>(G->Elements().Items(1))->Value, 3);
}

// Codes 11 to 13 are mirrors and reverse the sense of rotation, so 20 becomes -20. The turns move
// the axis instead and keep the angle.
TEST_F(TypeitemTest, MirrorNegatesTheRotationAngleTurnsDoNot) {
  for (Integer Code : {11, 12, 13, 3, -1, 2}) {
    auto G = NewItem<TItemGruppe>(nullptr);
    G->RotGrad()->SetValue(20);
    G->TurnAround(Code);
    EXPECT_EQ(G->RotGrad()->Value(), Code >= 11 ? -20 : 20) << Code;
  }
  auto G = NewItem<TItemGruppe>(nullptr);
  G->TurnAround(3);
  ExpectNear(G->RotAxis(), Vektor(0, 0, 1), "axis about Z");
  G->TurnAround(1);
  // A turn about Z leaves the z axis in place, but a quarter turn about X tips it over to (0, -1,
  // 0).
  ExpectNear(G->RotAxis(), Vektor(0, -1, 0), "axis about X");
}

// Without transparency a group draws its frame only on sides 0, 3 and 4; its elements are drawn in
// either case.
TEST_F(TypeitemTest, GroupFrameOnTheVisibleFacesElementsAlways) {
  for (bool Transparent : {false, true}) {
    SystemRec.Transparent = Transparent;
    for (Integer Side = 0; Side <= 5; ++Side) {
      auto Root = NewRoot();
      TItemGruppe* G = AddGroup(*Root);
      G->SetSide(Side);
      TTestItem* Child = AddTestItem(*G, 1);
      TDispList L;
      G->Draw(TDrawTarget(L));
      const bool Frame = Transparent || Side == 0 || Side == 3 || Side == 4;
      // The test item adds nothing to a display list, so the count is that of the frame alone.
      // That the child was reached shows in its DrawCount.
      EXPECT_EQ(L.Count(), Frame ? 1 : 0) << Side << Transparent;
      EXPECT_EQ(Child->DrawCount, 1);
    }
  }
  // Never a frame on the NC builder or a DXF file.
  auto Root = NewRoot();
  TItemGruppe* G = AddGroup(*Root);
  AddTestItem(*G, 1);
  TRecordTarget Nc;
  G->Draw(TDrawTarget(Nc));
  // The one record comes from the child, as the group itself adds none here.
  EXPECT_EQ(Nc.Records.size(), 1u);
  TDxfFile D;
  G->Draw(TDrawTarget(D));
  EXPECT_TRUE(D.Items().empty());
}

TEST_F(TypeitemTest, GroupFrameOnEveryFaceInTheAllFacesView) {
  // The fixture does not save AllFacesView, so this guard notes it before the change and restores
  // it when the test body is left, by whatever route.
  struct TAllFaces {
    bool Saved = AllFacesView;
    ~TAllFaces() { AllFacesView = Saved; }
  } Keep;
  AllFacesView = true;
  SystemRec.Transparent = false;
  for (Integer Side = 0; Side <= 5; ++Side) {
    auto Root = NewRoot();
    TItemGruppe* G = AddGroup(*Root);
    G->SetSide(Side);
    TDispList L;
    G->Draw(TDrawTarget(L));
    EXPECT_EQ(L.Count(), 1) << Side;
  }
}

TEST_F(TypeitemTest, ListOperationsReachEveryElement) {
  TNested T;
  // Binds references to the members in the order in which TNested declares them.
  auto& [Root, G, A, Inner, B] = T;
  A->SetPriority(3);
  B->SetPriority(1);
  G->ChgPriority(2);
  // The change is added to each element's own priority and reaches nested groups too: 3 + 2 gives
  // 5 for A and 1 + 2 gives 3 for B.
  EXPECT_EQ(A->Priority(), 5);
  EXPECT_EQ(B->Priority(), 3);
  G->SetLayer(4);
  EXPECT_EQ(B->GetLayer(), 4);
  // The root's version takes in the whole tree: an element on layer 4 raises it to 50 although the
  // root's own layer names are the default.
  EXPECT_EQ(Root->GetMaxVersion(), 50);
  B->NotifyItem(0, 3);
  G->ClearErrors();
  EXPECT_EQ(B->ItemError(), 0);
  G->SetSelectedLayer(2);
  EXPECT_EQ(B->SelectedLayer(), 2);
}

// A visitor that sees groups and fails on one element kind.
class TWalk : public IItemVisitor, public IItemGruppeVisitor, public IItemVisitorError {
public:
  std::vector<std::string> Log;
  void VisitItem(TItemBase* Item) override {
    // The list walks hand every element here, groups too.
    auto* T = dynamic_cast<TTestItem*>(Item);
    if (!T) return Item->AcceptItemVisitor(*this);
    if (T->Value == 2) throw Exception("bad element");
    Log.push_back("item " + std::to_string(T->Value));
  }
  // The visitor descends by itself. Without this call the walk would end at the group and its
  // children would not be seen.
  void VisitGruppe(TItemGruppe* Item) override {
    Log.push_back("group");
    Item->VisitElements(*this);
  }
  // Receives what VisitItem throws for one element; after it returns, the walk goes on with the
  // next one.
  void ReportError(const std::string& ItemClass, const std::exception& E) override {
    Log.push_back("error " + ItemClass + " " + E.what());
  }
};

TEST_F(TypeitemTest, VisitingGoesOnAfterAFailure) {
  auto Root = NewRoot();
  TItemGruppe* G = AddGroup(*Root);
  AddTestItem(*G, 1);
  AddTestItem(*G, 2);
  AddTestItem(*G, 3);
  TWalk W;
  Root->AcceptItemVisitor(W);
  // "group" appears twice because the root is a group as well. Item 2 leaves an error in its
  // place, and item 3 is still visited.
  EXPECT_EQ(W.Log, (std::vector<std::string>{"group", "group", "item 1", "error TTestItem bad element",
                                             "item 3"}));
  // Without IItemVisitor every element fails with "no ItemVisitor".
  struct TOnlyErrors : IItemVisitorError {
    std::vector<std::string> Seen;
    void ReportError(const std::string&, const std::exception& E) override { Seen.push_back(E.what()); }
  } V;
  G->VisitElements(V);
  EXPECT_EQ(V.Seen, (std::vector<std::string>(3, "no ItemVisitor")));
}

// ============================================================ turns

TEST_F(TypeitemTest, AnyTurnsFollowedByTurnOriginGiveTheImageBack) {
  // Mixes quarter turns in both senses, 1 to 3 and their negatives, with the mirrors 11 to 13.
  // Since turns about different axes do not commute, the way back depends on the whole sequence.
  const std::vector<std::vector<Integer>> Sequences = {
      {3}, {12}, {3, 1, -2, 12}, {1, 1}, {-2, 13, 3, 11}, {2, 2, 2}, {-3, -1, 12, 12, 13},
      {11, 12, 13}, {1, 2, 3, -1, -2, -3, 1}, {21, 3, 0, 99}};
  for (const auto& Seq : Sequences) {
    auto Root = RichRoot();
    const std::string Before = Image(*Root);
    for (Integer Code : Seq) Root->TurnAround(Code);
    Root->TurnOrigin();
    // The orientation (1, 2, 3) means unturned: each axis stands for itself with a positive sign.
    ExpectNear(Root->Orientation(), Vektor(1, 2, 3), "orientation");
    EXPECT_EQ(Image(*Root), Before) << testing::PrintToString(Seq);
  }
}

TEST_F(TypeitemTest, TurnsMoveItemsPanelAndOrientation) {
  auto Root = NewRoot();
  TTestItem* A = AddTestItem(*Root, 1, 4);
  Root->TurnAround(3);
  // A quarter turn about Z carries side 4 to side 1, exchanges the panel's 600 and 400, and maps
  // the orientation (x, y, z) to (-y, x, z), which gives (-2, 1, 3).
  EXPECT_EQ(A->Side(), 1);
  EXPECT_DOUBLE_EQ(Root->Panel()->DX(), 400);
  EXPECT_DOUBLE_EQ(Root->Panel()->DY(), 600);
  ExpectNear(Root->Orientation(), Vektor(-2, 1, 3), "orientation");
  Root->TurnAround(99);  // no turn code: nothing at all
  ExpectNear(Root->Orientation(), Vektor(-2, 1, 3), "orientation");
  Root->TurnOrigin();
  EXPECT_EQ(A->Side(), 4);
  // After a mirror, TurnOrigin mirrors once more.
  Root->TurnAround(12);
  const std::string Mirrored = Image(*Root);
  Root->TurnOrigin();
  Root->TurnAround(12);
  EXPECT_EQ(Image(*Root), Mirrored);
}

TEST_F(TypeitemTest, ReopenedRootStartsUnturned) {
  auto Root = RichRoot();
  Root->TurnAround(3);
  Root->TurnAround(12);
  auto Back = SaveAndReopen(*Root, Tmp("turned.ldf"));
  ASSERT_NE(Back, nullptr);
  // A reopened root starts at (1, 2, 3), whatever turns came before the save, so TurnOrigin has
  // nothing to take back and must leave the image alone.
  ExpectNear(Back->Orientation(), Vektor(1, 2, 3), "orientation");
  const std::string Before = Image(*Back);
  Back->TurnOrigin();
  EXPECT_EQ(Image(*Back), Before);
}

TEST_F(TypeitemTest, TurnOriginRefusesAnOrientationThatNoTurnsGive) {
  // A valid orientation names each axis once, with either sign. These have a repeated axis, a
  // zero, a number above 3, and the same axis twice with opposite signs.
  for (const TVektor& O : {Vektor(1, 1, 3), Vektor(0, 2, 3), Vektor(1, 2, 4), Vektor(-3, 3, 1)}) {
    auto Root = RichRoot();
    const std::string Before = Image(*Root);
    Root->SetOrientation(O);
    EXPECT_THROW(Root->TurnOrigin(), EAssertionFailed);
    // The refusal has to come before the first change to the tree. The bytes can be compared here
    // because the orientation is not part of the image.
    EXPECT_EQ(Image(*Root), Before);
  }
}

// ============================================================ panel

TEST_F(TypeitemTest, PanelDefaultsFromTheSettings) {
  // A panel takes its defaults from PanelRec and the swap flags when it is created, so everything
  // is set up before the item is made.
  PanelRec.DX = 1200;
  PanelRec.DefEdge = 3;
  PanelRec.Fields = "AB";
  PanelRec.FinZ = 2.5;
  PanelRec.OfsZ = 7;
  PanelRec.DefOfsZ = 4;
  PanelRec.Safe[5] = 30;
  PanelRec.UseFinY = false;
  PanelRec.UseStandardZOffset = true;
  // A set swap flag gives the panel's reference point type 2 on that axis. SwapY is left alone,
  // and type 0 is expected there.
  SwapX = true;
  SwapZ = true;
  auto P = NewItem<TItemPanel>(nullptr);
  EXPECT_DOUBLE_EQ(P->DX(), 1200);
  EXPECT_EQ(P->Anschlag()->Value(), 3);
  EXPECT_EQ(P->Felder()->Value(), "AB");
  EXPECT_DOUBLE_EQ(P->Fin()->Z()->Value(), 2.5);
  EXPECT_DOUBLE_EQ(P->OZ(), 4);  // the default Z offset applies
  EXPECT_DOUBLE_EQ(P->GetSafetyDist(5)->Value(), 30);
  EXPECT_EQ(P->UseFinY(), 0);
  EXPECT_EQ(P->Ref()->PosX()->RefType(), 2);
  EXPECT_EQ(P->Ref()->PosY()->RefType(), 0);
  EXPECT_EQ(P->Ref()->PosZ()->RefType(), 2);
  // The six safety distances are numbered by side, 0 to 5.
  EXPECT_THROW(P->GetSafetyDist(6), ERangeError);
  EXPECT_THROW(P->GetSafetyDist(-1), ERangeError);
  PanelRec.UseStandardZOffset = false;
  // Needs a new panel, as P was created under the other setting. With the standard offset switched
  // off, OfsZ with 7 counts instead of DefOfsZ with 4.
  EXPECT_DOUBLE_EQ(NewItem<TItemPanel>(nullptr)->OZ(), 7);
}

TEST_F(TypeitemTest, NotifyPublishesSizeAndStopEdge) {
  auto P = NewItem<TItemPanel>(nullptr);
  P->Dim()->SetVektor(Vektor(900, 500, 22));
  P->Anschlag()->SetValue(2);
  P->Notify();
  // Has no parent that could answer for a panel, so its queries must find the values that Notify
  // has just published.
  auto Loose = NewTestItem(nullptr);
  EXPECT_DOUBLE_EQ(static_cast<double>(Loose->GetPanelDX()), 900);
  EXPECT_DOUBLE_EQ(static_cast<double>(Loose->GetPanelDZ()), 22);
  EXPECT_EQ(Loose->GetAktEdgeNr(), 2);
  EXPECT_DOUBLE_EQ(static_cast<double>(GetDefaultPanelSize(2)), 500);
}

// A quarter turn keeps the dimension along its own axis and exchanges the other two, in either
// sense: about X, 400 and 19 change places. A mirror exchanges none.
TEST_F(TypeitemTest, PanelTurnsExchangeDimensions) {
  struct Case {
    Integer Code;
    TVektor Dim;
  };
  for (const Case& C : {Case{3, Vektor(400, 600, 19)}, Case{-3, Vektor(400, 600, 19)},
                        Case{1, Vektor(600, 19, 400)}, Case{-1, Vektor(600, 19, 400)},
                        Case{2, Vektor(19, 400, 600)}, Case{12, Vektor(600, 400, 19)}}) {
    auto P = NewItem<TItemPanel>(nullptr);
    P->Dim()->SetVektor(Vektor(600, 400, 19));
    P->TurnAround(C.Code);
    ExpectNear(P->Dim()->Vektor(), C.Dim, "code " + std::to_string(C.Code));
  }
}

// The body of a panel of version V as an older program wrote it.
std::string PanelBody(Integer V, const TItemPanel& Source) {
  auto& P = const_cast<TItemPanel&>(Source);
  TMemoryStream S;
  S.WriteInteger(1);
  S.WriteInteger(V);
  // Each condition names the version that brought the field, and the position in the sequence is
  // part of the format. Version 41, for example, has this field, the safety distances and the
  // three flag bytes, but not yet the stop edge at the end.
  if (V >= 40) P.Existance()->Store(S);
  StreamWriteString(S, "");
  S.WriteInteger(0);
  S.WriteInteger(0);
  S.WriteByte(1);
  S.WriteInteger(0);
  P.Ref()->Store(S);
  if (V >= 45) P.UseZLaser()->Store(S);
  if (V >= 50) P.LayerExp()->Store(S);
  P.Dim()->Store(S);
  P.Ofs()->Store(S);
  P.Fin()->Store(S);
  P.GutSeite()->Store(S);
  P.Maserung()->Store(S);
  P.Felder()->Store(S);
  if (V >= 36) S.WriteInteger(1);
  if (V >= 38)
    for (Integer I = 0; I < 6; ++I) P.GetSafetyDist(I)->Store(S);
  if (V >= 40) {
    // The middle byte is the flag for UseFinY, written as 0 so that it differs from the 1 a reader
    // supplies for versions before 40.
    S.WriteByte(1);
    S.WriteByte(0);
    S.WriteByte(1);
  }
  if (V >= 42) P.Anschlag()->Store(S);
  return S.Bytes();
}

TEST_F(TypeitemTest, OlderPanelBodies) {
  auto Src = NewItem<TItemPanel>(nullptr);
  Src->Fin()->Z()->SetValue(3);
  Src->Anschlag()->SetValue(4);
  for (Integer I = 0; I < 6; ++I) Src->GetSafetyDist(I)->SetValue(10 + I);
  // Set after Src was created, so the stored edge 4 and the default 2 differ and the test can tell
  // which one the reader took.
  PanelRec.DefEdge = 2;
  for (Integer V : {33, 37, 38, 41, 42, 49}) {
    TMemoryStream S(PanelBody(V, *Src));
    auto Item = ReadItemBase(S, nullptr);
    auto* P = dynamic_cast<TItemPanel*>(Item.get());
    ASSERT_NE(P, nullptr) << V;
    EXPECT_EQ(S.Position(), S.Size()) << V;
    // Side 2 was stored as 10 + 2 = 12. Versions before 38 have no safety distances, and the
    // reader then takes the finish in z, here 3.
    EXPECT_DOUBLE_EQ(P->GetSafetyDist(2)->Value(), V >= 38 ? 12 : 3) << V;
    EXPECT_EQ(P->Anschlag()->Value(), V >= 42 ? 4 : 2) << V;
    EXPECT_EQ(P->UseFinY(), V >= 40 ? 0 : 1) << V;
  }
}

TEST_F(TypeitemTest, PanelLegacyBlockOfVersion32) {
  TMemoryStream S;
  S.WriteInteger(1);
  S.WriteInteger(32);
  StreamWriteString(S, "");
  S.WriteInteger(0);
  S.WriteInteger(0);
  S.WriteByte(1);
  S.WriteInteger(0);
  TPointRef Ref;
  Ref.Store(S);
  // This version keeps the panel in one fixed block of 159 bytes. The values are copied in with
  // memcpy because they stand at fixed byte offsets that need not suit their alignment.
  Byte B[159] = {};
  const Double Dim[3] = {700, 300, 16}, Fin[3] = {1, 2, 4}, Mas = 90;
  std::memcpy(B, Dim, sizeof Dim);
  const SmallInt Gut = 1;
  std::memcpy(B + 24, &Gut, 2);
  std::memcpy(B + 50, Fin, sizeof Fin);
  std::memcpy(B + 136, &Mas, 8);
  B[144] = 12;  // longer than the field: 8 characters kept
  std::memcpy(B + 145, "ABCDEFGH", 8);
  S.WriteBuffer(B, sizeof B);
  S.SetPosition(0);
  auto Item = ReadItemBase(S, nullptr);
  auto* P = dynamic_cast<TItemPanel*>(Item.get());
  ASSERT_NE(P, nullptr);
  EXPECT_EQ(S.Position(), S.Size());
  ExpectNear(P->Dim()->Vektor(), Vektor(700, 300, 16), "dim");
  EXPECT_EQ(P->GutSeite()->Value(), 1);
  EXPECT_DOUBLE_EQ(P->Maserung()->Value(), 90);
  EXPECT_EQ(P->Felder()->Value(), "ABCDEFGH");
  // The block has no field for safety distances, so they come from the finish in z, the third Fin
  // value.
  EXPECT_DOUBLE_EQ(P->GetSafetyDist(0)->Value(), 4);
}

// A document of version 4097 with a root, its panel of the given record
// version and one group.
std::string LegacyDocument(Integer PanelVersion) {
  TMemoryStream S;
  S.WriteInteger(4097);
  S.WriteInteger(16);  // root
  S.WriteInteger(4);
  S.WriteInteger(12);  // Nr
  for (const char* T : {"Name", "Typ", "Holz", "P1", "oben", "unten"}) StreamWriteString(S, T);
  S.WriteInteger(1);  // panel
  S.WriteInteger(PanelVersion);
  S.WriteInteger(5);  // its priority
  Byte B[93] = {};
  const Double Dim[3] = {800, 450, 25}, Ofs[3] = {1, 2, 3}, Fin[3] = {0, 0, 6};
  std::memcpy(B, Dim, sizeof Dim);
  std::memcpy(B + 26, Ofs, sizeof Ofs);
  std::memcpy(B + 50, Fin, sizeof Fin);
  B[82] = 3;
  std::memcpy(B + 83, "XYZ", 3);
  // Block length for panel versions 0 to 4. Version 0 ends after the three dimensions, version 2
  // reaches past offset and finish up to byte 81, and version 3 adds the text, whose length byte
  // is at 82. Other versions get the full 93 bytes, so version 5 is refused for its number and not
  // for missing data.
  static constexpr std::size_t Lengths[] = {24, 26, 82, 91, 93};
  S.WriteBuffer(B, PanelVersion >= 0 && PanelVersion <= 4 ? Lengths[PanelVersion] : 93);
  S.WriteInteger(9);  // root priority
  S.WriteInteger(0);  // side
  // Two corners with three coordinates each, every one stored as an integer and an 8-byte double.
  for (int I = 0; I < 6; ++I) {  // old forms of both corners
    S.WriteInteger(0);
    const Double D = 0;
    S.WriteBuffer(&D, 8);
  }
  S.WriteInteger(1);  // one element: a group
  S.WriteInteger(15);
  S.WriteInteger(4);
  S.WriteInteger(2);  // its priority
  S.WriteInteger(3);  // side
  for (int I = 0; I < 6; ++I) {
    S.WriteInteger(0);
    // Only the first x is not zero. With the other corner at 0, the test finds the 25 again as the
    // group's upper limit in x.
    const Double D = I == 0 ? 25.0 : 0.0;
    S.WriteBuffer(&D, 8);
  }
  S.WriteInteger(0);  // no elements
  return S.Bytes();
}

TEST_F(TypeitemTest, LegacyRootPanelAndGroupRecords) {
  for (Integer V : {0, 1, 2, 3, 4}) {
    TStreamer St;
    St.OpenImage(LegacyDocument(V), "alt.ldf");
    auto Item = St.ReadItem(nullptr);
    auto* Root = dynamic_cast<TItemPlatte*>(Item.get());
    ASSERT_NE(Root, nullptr) << V;
    // The document holds nothing behind the root, so the reader must be exactly at the end for
    // each of the block lengths.
    EXPECT_TRUE(St.EndOfFile()) << V;
    EXPECT_EQ(Root->Nr, 12);
    EXPECT_EQ(Root->CoutedDown, "unten");
    EXPECT_EQ(Root->Priority(), 9);
    ASSERT_NE(Root->Panel(), nullptr);
    EXPECT_DOUBLE_EQ(Root->Panel()->DX(), 800);
    EXPECT_DOUBLE_EQ(Root->Panel()->OX(), V >= 2 ? 1 : 0) << V;
    // From version 2 on the block contains the finish, whose z of 6 becomes the safety distance;
    // before that both are 0.
    EXPECT_DOUBLE_EQ(Root->Panel()->GetSafetyDist(3)->Value(), V >= 2 ? 6 : 0) << V;
    EXPECT_EQ(Root->Panel()->Felder()->Value(), V >= 3 ? "XYZ" : "") << V;
    ASSERT_EQ(Root->Count(), 1);
    auto* G = dynamic_cast<TItemGruppe*>(Root->Elements().First());
    ASSERT_NE(G, nullptr);
    EXPECT_EQ(G->Side(), 3);
    EXPECT_EQ(G->Priority(), 2);
    EXPECT_DOUBLE_EQ(static_cast<double>(G->GetMax(1)), 25);
  }
  TStreamer St;
  St.OpenImage(LegacyDocument(5), "alt.ldf");
  // Caught by hand because the text matters: it has to name both the unsupported version and the
  // file.
  try {
    St.ReadItem(nullptr);
    FAIL() << "version 5 read";
  } catch (const Exception& E) {
    EXPECT_NE(std::string(E.what()).find("version 5 not supported"), std::string::npos) << E.what();
    EXPECT_NE(std::string(E.what()).find("alt.ldf"), std::string::npos) << E.what();
  }
}

TEST_F(TypeitemTest, PanelIniForm) {
  TMemIniFile Ini("");
  // "Felder" is accepted while the key "Fields" is absent; once both exist, "Fields" wins. Saving
  // writes only the "Fields" spelling, with the suffix Val.
  Ini.WriteString("P", "Felder", "alt");
  Ini.WriteString("P", "DimX", "720");
  Ini.WriteString("P", "SafetyDist4", "44");
  Ini.WriteBool("P", "UseFinZ", false);
  auto P = NewItem<TItemPanel>(nullptr);
  P->LoadFromIni(Ini, "P");
  EXPECT_EQ(P->Felder()->Value(), "alt");
  EXPECT_DOUBLE_EQ(P->DX(), 720);
  EXPECT_DOUBLE_EQ(P->GetSafetyDist(4)->Value(), 44);
  EXPECT_EQ(P->UseFinZ(), 0);
  EXPECT_EQ(P->UseFinX(), 1);  // missing key keeps the value
  Ini.WriteString("P", "Fields", "neu");
  P->LoadFromIni(Ini, "P");
  EXPECT_EQ(P->Felder()->Value(), "neu");
  TMemIniFile Out("");
  P->SaveToIni(Out, "Q");
  EXPECT_EQ(Out.ReadString("Q", "FieldsVal", ""), "neu");
  EXPECT_FALSE(Out.ValueExists("Q", "FelderVal"));
  auto Q = NewItem<TItemPanel>(nullptr);
  Q->LoadFromIni(Out, "Q");
  EXPECT_DOUBLE_EQ(Q->DX(), 720);
  EXPECT_EQ(Q->UseFinZ(), 0);
}

// ------------------------------------------------------------ panel drawing

TEST_F(TypeitemTest, PanelOnAContourAndTheNcBuilder) {
  auto Root = NewRoot();
  TItemPanel* P = Root->Panel();
  TKontur K;
  P->Draw(TDrawTarget(K));
  // The outline is a closed rectangle, one piece for each edge, and lies in the plane z 0 whatever
  // the panel's thickness.
  EXPECT_EQ(K.Size(), 4);
  EXPECT_TRUE(K.Closed());
  ExpectNear(K.Max(), Vektor(600, 400, 0), "contour max");
  P->Ofs()->SetVektor(Vektor(5, 6, 7));
  P->Fin()->SetVektor(Vektor(1, 2, 3));
  // These 19 letters are more than the record holds; the check below expects only the first 15, up
  // to O.
  P->Felder()->SetValue("ABCDEFGHIJKLMNOPQRS");
  P->SetUseFinY(0);
  P->GetSafetyDist(5)->SetValue(33);
  P->Anschlag()->SetValue(2);
  P->SetPriority(8);
  TRecordTarget Nc;
  Root->Draw(TDrawTarget(Nc));
  // A root draws no frame of its own on this target, so the panel's record stands alone.
  ASSERT_EQ(Nc.Records.size(), 1u);
  // The record's fields are unaligned: each is read by value.
  const TxParRec& R = Nc.Records[0];
  EXPECT_EQ(Integer(R.Kind), pkPanel);
  EXPECT_EQ(Cardinal(R.ItemId), P->Id());
  EXPECT_EQ(Integer(R.Priority), 8);
  ExpectNear(R.SideNormal, VektorFromFace(0), "side");
  EXPECT_EQ(Double(R.PanelDX), 600);
  EXPECT_EQ(Double(R.PanelDZ), 19);
  ExpectNear(R.P0, Vektor(5, 6, 7), "P0");
  ExpectNear(R.P1, Vektor(1, 2, 3), "P1");
  EXPECT_EQ(Integer(R.Anschlag), 2);
  EXPECT_EQ(R.GetFelder(), "ABCDEFGHIJKLMNO");
  EXPECT_TRUE(bool(R.UseFinX));
  EXPECT_FALSE(bool(R.UseFinY));
  EXPECT_EQ(static_cast<Extended>(R.SafetyDist[5]), 33);
}

TEST_F(TypeitemTest, PanelOnTheScreen) {
  auto Root = NewRoot();
  TItemPanel* P = Root->Panel();
  TDispList L;
  P->Draw(TDrawTarget(L));
  // One node for the panel itself and four edge lines, which carry Kennung 1 to set them apart
  // from it.
  ASSERT_EQ(L.Count(), 5);
  std::vector<std::string> Kinds;
  for (const auto& N : L.Nodes()) Kinds.push_back(N->ClassName() + std::to_string(N->Kennung));
  EXPECT_EQ(Kinds, (std::vector<std::string>{"TDispPanel0", "TDispLine1", "TDispLine1",
                                             "TDispLine1", "TDispLine1"}));
  P->SetDoDrawOrigin(1);
  TDispList M;
  Root->Draw(TDrawTarget(M));
  // The panel with origin and edges, then the root's frame.
  ASSERT_EQ(M.Count(), 7);
  EXPECT_EQ((*std::next(M.Nodes().begin()))->ClassName(), "TDispOrigin");
  EXPECT_EQ(M.Nodes().back()->ClassName(), "TDispGruppe");
}

// Draws the same tree once straight into the viewport and once by way of a display list. The
// recorded canvas calls must be the same text.
TEST_F(TypeitemTest, AViewportSeesWhatTheDisplayListDraws) {
  auto Root = NewRoot();
  Root->Panel()->SetDoDrawOrigin(1);
  TItemGruppe* G = AddGroup(*Root);
  G->Ref0()->PosX()->SetValue(100);
  G->SetSelected(true);
  auto Draw = [&](bool Direct) {
    TRecordingCanvas Canvas{1000, 1000};
    TRealWorld World{false, true};
    World.SetCanvas(&Canvas);
    World.SetScreenRect(TRect{0, 0, 1000, 1000});
    World.SetWorldLimits(TFRect{Vektor(-100, -100), Vektor(900, 900)});
    if (Direct) {
      Root->Draw(TDrawTarget(World));
    } else {
      TDispList L;
      Root->Draw(TDrawTarget(L));
      L.Draw(World);
    }
    return Canvas.Dump();
  };
  const std::string Direct = Draw(true);
  // Guards the comparison below: two empty recordings would be equal as well.
  EXPECT_NE(Direct.find("Rectangle"), std::string::npos) << Direct;
  EXPECT_NE(Direct.find("LineTo"), std::string::npos) << Direct;
  EXPECT_EQ(Direct, Draw(false));
}

TEST_F(TypeitemTest, PanelInADxfFileReadByAnIndependentReader) {
  auto Root = NewRoot();
  TDxfFile D;
  Root->Draw(TDrawTarget(D));
  // Checked before the external reader comes in, so this much is tested even where the rest is
  // skipped.
  ASSERT_EQ(D.Items().size(), 4u);
  D.SaveToFile(Tmp("panel.dxf"));
  if (std::system("/usr/bin/python3 -c 'import ezdxf' >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "python3-ezdxf is not installed";
  WriteBytes(Tmp("dump.py"),
             "import sys, ezdxf\n"
             "doc = ezdxf.readfile(sys.argv[1])\n"
             "for e in doc.modelspace():\n"
             "    print('%s %s %d %.3f %.3f %.3f %.3f %.3f' % (e.dxftype(), e.dxf.layer,"
             " e.dxf.color, e.dxf.thickness, e.dxf.start.x, e.dxf.start.y, e.dxf.end.x,"
             " e.dxf.end.y))\n");
  int Status = -1;
  // The error output is merged into Out, so a Python traceback appears in the failure message.
  const std::string Out =
      RunAndRead("/usr/bin/python3 '" + Tmp("dump.py") + "' '" + Tmp("panel.dxf") + "' 2>&1", Status);
  EXPECT_EQ(Status, 0) << Out;
  // Four edges of the 600 x 400 panel. The thickness of -19 extends each line downwards from the
  // top face by the panel's height.
  EXPECT_EQ(Out,
            "LINE 0 7 -19.000 0.000 0.000 600.000 0.000\n"
            "LINE 0 7 -19.000 600.000 400.000 600.000 0.000\n"
            "LINE 0 7 -19.000 600.000 400.000 0.000 400.000\n"
            "LINE 0 7 -19.000 0.000 0.000 0.000 400.000\n");
}

// ============================================================ root

TEST_F(TypeitemTest, SetPanelFreesAndUnhooksThePreviousOne) {
  auto Root = NewItem<TItemPlatte>(nullptr);
  std::vector<TItemPanel*> Told;
  Root->OnPanelChange = [&](TItemPanel* P) { Told.push_back(P); };
  Root->SetSize(600, 400, 19);
  TItemPanel* First = Root->Panel();
  ASSERT_NE(First, nullptr);
  EXPECT_FALSE(Told.empty());
  EXPECT_EQ(Told.back(), First);
  // First is freed by the exchange below, so only its id may be used afterwards to ask whether it
  // still exists.
  const Cardinal FirstId = First->Id();
  auto Second = NewItem<TItemPanel>(nullptr);
  TItemPanel* S = Second.get();
  Told.clear();
  // A panel handed to AddElement goes into the root's panel slot instead of the element list. The
  // former panel is freed, and the change is reported once, for the new one.
  Root->AddElement(std::move(Second));
  EXPECT_EQ(Root->Panel(), S);
  EXPECT_EQ(Root->Count(), 0);  // the panel is no element
  EXPECT_EQ(FindBaseObjectById(FirstId), nullptr);
  EXPECT_EQ(Told, (std::vector<TItemPanel*>{S}));
  Told.clear();
  S->SetDY(250);
  // A later change to the panel's own size passes through the root to the same callback.
  EXPECT_EQ(Told, (std::vector<TItemPanel*>{S}));
  EXPECT_DOUBLE_EQ(static_cast<double>(Root->GetMax(2)), 250);
  EXPECT_EQ(S->GetParent(), Root.get());
}

TEST_F(TypeitemTest, RootAnswersThePanelQueries) {
  auto Root = NewItem<TItemPlatte>(nullptr);
  EXPECT_EQ(Root->GetMax(1), 0);  // no panel yet
  Root->SetSize(500, 300, 18);
  TItemPanel* P = Root->Panel();
  P->Ofs()->SetVektor(Vektor(4, 5, 6));
  P->Anschlag()->SetValue(3);
  // Set on the root, the value reaches both a child's query and the panel's own RefY.
  Root->SetPosEdgeY(2);
  TTestItem* A = AddTestItem(*Root, 1);
  EXPECT_DOUBLE_EQ(static_cast<double>(A->GetPanelDX()), 500);
  EXPECT_DOUBLE_EQ(static_cast<double>(A->GetPanelY0()), 5);
  EXPECT_EQ(A->GetPosEdgeY(), 2);
  EXPECT_EQ(P->RefY(), 2);
  EXPECT_EQ(A->GetAktEdgeNr(), 3);
  EXPECT_DOUBLE_EQ(static_cast<double>(Root->DZ()), 18);
  EXPECT_EQ(Root->GetMin(2), 0);
  EXPECT_TRUE(Root->AcceptsLayer(7));
  Root->SetSelectedLayer(2);
  // The panel is no element of the root, yet it has to take over the selected layer like one.
  EXPECT_EQ(P->SelectedLayer(), 2);
  EXPECT_EQ(A->SelectedLayer(), 2);
}

TEST_F(TypeitemTest, ClearKeepsPanelAndIdentificationAndReloadsTheComment) {
  ConfDir = Tmp("conf");
  // The template must exist before NewRoot, because a root reads its comment lines when it is
  // created and again in Clear.
  WriteBytes(Tmp("conf/comment.def"), "Kunde:\r\nAuftrag:\r\n");
  auto Root = NewRoot();
  ASSERT_EQ(Root->Comment().Count(), 2);
  EXPECT_EQ(Root->ShortComment(), "Kunde:");
  Root->SetShortComment("Kunde: Meier");
  Root->Layers().Add("Layer 2");
  Root->Name = "Boden";
  Root->Params().Add("a=1");
  AddTestItem(*Root, 1);
  Root->Panel()->SetDX(999);
  Root->Clear();
  EXPECT_EQ(Root->Count(), 0);
  // Clear drops the elements, the edited comment line and the added layer. Name, parameter lines
  // and the panel with its 999 stay.
  EXPECT_EQ(Root->ShortComment(), "Kunde:");
  EXPECT_EQ(Root->Layers().Count(), 1);
  EXPECT_EQ(Root->Name, "Boden");
  EXPECT_EQ(Root->Params().Count(), 1);
  EXPECT_DOUBLE_EQ(Root->Panel()->DX(), 999);
  ConfDir = Tmp("empty");
  fs::create_directories(Tmp("empty"));
  // A directory without comment.def is no error; the comment just stays empty.
  EXPECT_EQ(NewItem<TItemPlatte>(nullptr)->Comment().Count(), 0);
}

TEST_F(TypeitemTest, ARecordInThePanelSlotThatIsNoPanelFails) {
  auto Root = NewRoot();
  std::string Bytes = test::RecordBytes(Root.get());
  // The panel's record stands in the root's record as it is.
  const std::string PanelRecord = test::RecordBytes(Root->Panel());
  const std::size_t At = Bytes.find(PanelRecord);
  ASSERT_NE(At, std::string::npos);
  const Integer Fifteen = 15;
  // Overwrites the class number at the head of the panel's record, so the slot now names a group.
  // The reader must not accept that as a panel.
  std::memcpy(Bytes.data() + At, &Fifteen, 4);
  TMemoryStream S(Bytes);
  EXPECT_THROW(ReadItemBase(S, nullptr), EInvalidCast);
}

// These numbers stand at the head of saved records, so a changed assignment would make existing
// files read as other classes.
TEST_F(TypeitemTest, RegisteredInTheItemStartUp) {
  const TItemClass* C = GetItemRegistry().GetItemClass(16);
  ASSERT_NE(C, nullptr);
  EXPECT_EQ(C->Create(nullptr)->ClassName(), "TItemPlatte");
  EXPECT_EQ(GetItemRegistry().GetItemClass(15)->Create(nullptr)->ClassName(), "TItemGruppe");
  EXPECT_EQ(GetItemRegistry().GetItemClass(1)->Create(nullptr)->ClassName(), "TItemPanel");
}

// ============================================================ undo

// Pushes the records as the document does: into the open group or the list.
struct TUndoDriver {
  TUndoList List{100};
  std::unique_ptr<TUndoGroup> Open;
  // Counts open brackets. Only the outermost Start creates a group and only its matching End
  // closes it, so nested brackets end up as a single step. Every End needs a Start before it.
  Integer Depth = 0;
  void Start() {
    if (Depth++ == 0) Open = std::make_unique<TUndoGroup>();
  }
  void End() {
    if (--Depth > 0) return;
    // A bracket without records leaves no step, so the user's next undo does not fall on something
    // empty.
    if (Open->UndoList().Count() > 0) List.Push(std::move(Open));
    Open.reset();
  }
  void Push(std::unique_ptr<TUndoBase> R) {
    if (Open)
      Open->UndoList().Push(std::move(R));
    else
      List.Push(std::move(R));
  }
};

// The moment of each push matters. An add is recorded once the item is in the tree, a move or
// deletion while the item is still in its old place, and a change after the edit, with SaveParams
// called before it.
TEST_F(TypeitemTest, UndoingAWholeSessionGivesTheImageBack) {
  auto Root = RichRoot();
  const std::string Before = Image(*Root);
  TUndoDriver U;
  // Three items added.
  std::vector<TTestItem*> Added;
  for (Integer V : {11, 12, 13}) {
    TTestItem* I = AddTestItem(*Root, V, 2);
    U.Push(std::make_unique<TUndoAdd>(I));
    Added.push_back(I);
  }
  // One of them grouped with an older item, as one step.
  U.Start();
  TItemGruppe* G = AddGroup(*Root);
  U.Push(std::make_unique<TUndoAdd>(G));
  // Both pointers are fetched before the loop starts, so the first move cannot shift what index 0
  // refers to.
  for (TItemBase* I : {static_cast<TItemBase*>(Added[1]), Root->Elements().Items(0)}) {
    U.Push(std::make_unique<TUndoRestruct>(I));
    G->AddElement(I);
  }
  U.End();
  // The rich root's group deleted.
  TItemBase* Old = Root->Elements().Items(1);
  ASSERT_NE(dynamic_cast<TItemGruppe*>(Old), nullptr);
  U.Push(std::make_unique<TUndoDelete>(Old));
  Root->Elements().FreeItem(Old);
  // Another item changed.
  TItemBase* C = Root->Elements().Items(0);
  C->SaveParams();
  C->SetSide(5);
  C->SetInfo("geändert #4");
  U.Push(std::make_unique<TUndoChange>(C));
  EXPECT_NE(Image(*Root), Before);
  // Three additions, the grouping as one step, the deletion and the change.
  EXPECT_EQ(U.List.Count(), 6);
  while (!U.List.IsEmpty()) U.List.Undo();
  EXPECT_EQ(Image(*Root), Before);
}

TEST_F(TypeitemTest, UndoGroupBracketAndOrder) {
  auto Root = NewRoot();
  TUndoDriver U;
  U.Start();
  U.Start();
  TTestItem* A = AddTestItem(*Root, 1);
  U.Push(std::make_unique<TUndoAdd>(A));
  U.End();
  U.End();
  EXPECT_EQ(U.List.Count(), 1);
  U.Start();
  U.End();
  EXPECT_EQ(U.List.Count(), 1);  // an empty bracket pushes nothing
  // Three records of one group are undone newest first.
  U.Start();
  TTestItem* B = AddTestItem(*Root, 2);
  U.Push(std::make_unique<TUndoAdd>(B));
  B->SaveParams();
  B->Value = 5;
  B->SetSide(3);
  U.Push(std::make_unique<TUndoChange>(B));
  U.Push(std::make_unique<TUndoRestruct>(B));
  // This group is added without a record on purpose of the counts below: undo takes B back out of
  // it and removes B, but the group itself remains next to A.
  auto G = NewItem<TItemGruppe>(nullptr);
  TItemGruppe* GP = G.get();
  Root->AddElement(std::move(G));
  GP->AddElement(B);
  U.End();
  U.List.Undo();  // back to the root, back to side 0, then gone
  EXPECT_EQ(Root->Count(), 2);
  EXPECT_EQ(GP->Count(), 0);
  U.List.Undo();
  EXPECT_EQ(Root->Count(), 1);
}

TEST_F(TypeitemTest, UndoListDepth) {
  TUndoList L(100);
  auto Root = NewRoot();
  std::vector<TTestItem*> Items;
  for (Integer I = 0; I < 101; ++I) {
    Items.push_back(AddTestItem(*Root, I));
    L.Push(std::make_unique<TUndoAdd>(Items.back()));
  }
  // The record of item 0 was pushed out by the 101st, so after 100 undos that item is the one left
  // in the root.
  EXPECT_EQ(L.Count(), 100);  // the first record went
  for (Integer I = 0; I < 100; ++I) L.Undo();
  EXPECT_TRUE(L.IsEmpty());
  EXPECT_EQ(Root->Count(), 1);
  EXPECT_EQ(Root->Elements().First(), Items[0]);
  L.Undo();  // nothing on an empty list
  // Lowering the limit drops the oldest at once; 0 keeps nothing.
  for (Integer I = 0; I < 5; ++I) L.Push(std::make_unique<TUndoAdd>(AddTestItem(*Root, 50 + I)));
  L.SetMaxCount(2);
  EXPECT_EQ(L.Count(), 2);
  L.Undo();
  L.Undo();
  // One item was left and five were added. Only the two newest records survived the lower limit,
  // so two are undone and 6 - 2 = 4 remain.
  EXPECT_EQ(Root->Count(), 4);
  L.SetMaxCount(0);
  L.Push(std::make_unique<TUndoAdd>(Items[0]));
  EXPECT_EQ(L.Count(), 0);
  SystemRec.MaxUndoCount = 7;
  // A list without an argument takes its limit from the settings; the list inside a group has its
  // own limit of 10000, independent of them.
  EXPECT_EQ(TUndoList().MaxCount(), 7);
  EXPECT_EQ(TUndoGroup().UndoList().MaxCount(), 10000);
}

TEST_F(TypeitemTest, AFailingRecordIsDroppedAndUndoGoesOn) {
  auto Root = NewRoot();
  TUndoList L(100);
  TTestItem* A = AddTestItem(*Root, 1);
  L.Push(std::make_unique<TUndoAdd>(A));
  TTestItem* B = AddTestItem(*Root, 2);
  L.Push(std::make_unique<TUndoAdd>(B));
  Root->Elements().FreeItem(B);  // behind the undo list's back
  EXPECT_THROW(L.Undo(), EAssertionFailed);
  // The failing record is gone despite the exception. If it stayed, each further undo would fail
  // on it and the older steps could not be reached.
  EXPECT_EQ(L.Count(), 1);
  L.Undo();
  EXPECT_EQ(Root->Count(), 0);
  // In a group the other records are still undone.
  TTestItem* C = AddTestItem(*Root, 3);
  TTestItem* D = AddTestItem(*Root, 4);
  auto G = std::make_unique<TUndoGroup>();
  G->UndoList().Push(std::make_unique<TUndoAdd>(C));
  G->UndoList().Push(std::make_unique<TUndoAdd>(D));
  Root->Elements().FreeItem(D);
  L.Push(std::move(G));
  // D is the newest and fails first. C is still undone before the exception reaches the caller,
  // and the group does not stay in the list.
  EXPECT_THROW(L.Undo(), EAssertionFailed);
  EXPECT_EQ(Root->Count(), 0);
  EXPECT_TRUE(L.IsEmpty());
  EXPECT_THROW(TUndoAdd(nullptr), EAssertionFailed);
  EXPECT_THROW(TUndoRestruct(Root.get()), EAssertionFailed);  // the root has no parent
}

TEST_F(TypeitemTest, UndoneDeletionGoesBackToItsPlace) {
  for (Integer Which : {0, 1, 2}) {
    auto Root = NewRoot();
    std::vector<TTestItem*> Items;
    for (Integer V : {1, 2, 3}) Items.push_back(AddTestItem(*Root, V));
    TTestItem* Gone = Items[static_cast<std::size_t>(Which)];
    const Cardinal Id = Gone->Id();
    TUndoDelete R(Gone);
    // The record remembers the place by the id of the next sibling, with 0 for the last element.
    // An index would be less useful, as other elements may come and go.
    EXPECT_EQ(R.NextId(), Which < 2 ? Items[static_cast<std::size_t>(Which) + 1]->Id() : 0u);
    Root->Elements().FreeItem(Gone);
    R.Restore();
    ASSERT_EQ(Root->Count(), 3);
    // The restored item is a new object under the old id, so older records that refer to the id
    // keep working.
    EXPECT_EQ(Root->Elements().Items(Which)->Id(), Id);
    EXPECT_EQ(static_cast<TTestItem*>(Root->Elements().Items(Which))->Value, Which + 1);
  }
  // A restructure record of an item that is gone does nothing.
  auto Root = NewRoot();
  TTestItem* A = AddTestItem(*Root, 1);
  TUndoRestruct R(A);
  Root->Elements().FreeItem(A);
  R.Restore();
  EXPECT_EQ(Root->Count(), 0);
}

TEST_F(TypeitemTest, UndoneGroupDeletionKeepsTheChildrenIds) {
  TNested T;
  auto& [Root, G, A, Inner, B] = T;
  // Freeing G destroys A and B too, so their ids are noted while the pointers are still good.
  const Cardinal BId = B->Id(), AId = A->Id();
  TUndoList L(100);
  B->SaveParams();
  B->SetSide(4);
  L.Push(std::make_unique<TUndoChange>(B));
  L.Push(std::make_unique<TUndoDelete>(G));
  Root->Elements().FreeItem(G);
  L.Undo();
  // B points to a destroyed object here; the child built anew is found by its id and has side 4,
  // its state at the time of the deletion.
  auto* B2 = dynamic_cast<TTestItem*>(FindItemById(BId));
  ASSERT_NE(B2, nullptr);
  EXPECT_EQ(B2->Side(), 4);
  EXPECT_NE(FindItemById(AId), nullptr);
  L.Undo();  // the older change finds the re-created child
  EXPECT_EQ(B2->Side(), 0);
}

// ============================================================ robustness

// What the document does with a file: every record until the end.
void ReadDocument(const std::string& Bytes) {
  TStreamer St;
  St.OpenImage(Bytes, "fuzz.ldf");
  while (!St.EndOfFile()) auto Item = St.ReadItem(nullptr);
}

TEST_F(TypeitemTest, MutatedDocumentsGetACleanAnswer) {
  auto Root = RichRoot();
  Root->Comment().Add("Zeile");
  Root->Layers().Add("Layer 2");
  const std::string Plain = Image(*Root).substr(4);  // version, then the root record
  // The unchanged document is read first: if it did not parse, the altered copies would say little
  // about the reader.
  ReadDocument(Plain);
  test::FuzzBinary("root", Plain, 18, 1500, ReadDocument);
  for (Integer V : {0, 4}) {
    const std::string Legacy = LegacyDocument(V);
    ReadDocument(Legacy);
    test::FuzzBinary("legacy root", Legacy, 19 + V, 500, ReadDocument);
  }
}

TEST_F(TypeitemTest, DeeplyNestedGroupsAreRefused) {
  // Group records nested far beyond any real panel program.
  // An empty group's record ends with its element count and its line
  // count; nest by putting one group record in place of the elements.
  const std::string Empty = test::RecordBytes(NewItem<TItemGruppe>(nullptr).get());
  // The last 8 bytes are two integers, both 0 in an empty group. Cutting there leaves everything
  // that comes before the elements.
  const std::size_t CountAt = Empty.size() - 8;  // element count, then line count 0
  std::string Nested = Empty;
  // Each pass wraps the result so far: group head, element count 1, the inner record, then four
  // zero bytes as the outer group's own line count.
  for (int I = 0; I < 2000; ++I) {
    std::string Outer = Empty.substr(0, CountAt);
    const Integer One = 1;
    Outer.append(reinterpret_cast<const char*>(&One), 4);
    Outer += Nested;
    Outer.append(4, '\0');
    Nested = std::move(Outer);
  }
  TMemoryStream S(Nested);
  // The data is well formed at every level, so the refusal can only come from the depth.
  EXPECT_THROW(ReadItemBase(S, nullptr), EReadError);
}

}  // namespace
}  // namespace kl
