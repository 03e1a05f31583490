/*
 * Checks the item model from the stored body of one item up to whole documents on disk. The tests
 * build small trees of test items under a root whose handler evaluates expressions, change them,
 * and compare fields, list positions or record bytes. The fixtures fill the global ItemRegistry
 * before a test and drop it afterwards, because reading a record creates its item through that
 * registry. Tests that touch the global panel and settings records put the old values back
 * themselves. The streamer tests add a temporary folder and drive one object through create, write
 * and close, then open and read, including older and damaged forms.
 */
#include "items/TypeBase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <tuple>
#include <string>

#include "geometry/FastIni.h"
#include "geometry/Global.h"
#include "geometry/Konturen.h"
#include "items/DocCipher.h"
#include "machine/Loadbase.h"
#include "platform/Paths.h"
#include "platform/Streams.h"
#include "tests/items/TestItems.h"
#include "tests/support/TestFiles.h"

namespace kl {
namespace {

namespace fs = std::filesystem;
using test::NewTestItem;
using test::RecordBytes;
using test::TestItemId;
using test::TTestItem;
using test::TTestVert;

// Items are created by type id through the global registry, so it has to exist before a test body
// runs. Dropping it afterwards keeps a test that registers other classes, as
// RegistryMapsIdsToClasses does, from affecting the next one.
class ItemBase : public ::testing::Test {
protected:
  void SetUp() override { test::RegisterTestItems(); }
  void TearDown() override { ItemRegistry.reset(); }
};

// A root whose expressions evaluate through a handler of the test.
std::unique_ptr<TTestItem> NewRoot() {
  auto Root = NewTestItem();
  // Only the root gets a handler; items below reach it through their chain of parents. Texts other
  // than the three known ones yield an empty string.
  Root->OnEvaluate = [](const std::string& Text) -> std::string {
    if (Text == "off") return "0";
    if (Text == "on") return "1";
    if (Text == "two") return "2";
    return std::string();
  };
  return Root;
}

TTestItem* AddChild(TTestItem& Parent) {
  // The list takes ownership, so the returned pointer is good only until the item is freed or its
  // list goes.
  auto Child = NewTestItem(&Parent);
  TTestItem* P = Child.get();
  Parent.Children.AddItem(std::move(Child));
  return P;
}

// ------------------------------------------------------------ stored form

TEST_F(ItemBase, StoredVersionIsTheLowestThatCarriesTheState) {
  auto Root = NewRoot();
  TTestItem* I = AddChild(*Root);
  // A plain item gets by with version 49. A layer needs 50, and Enabled or Existance needs 52, so
  // a document stays at the lowest form that loses nothing.
  EXPECT_EQ(I->GetMaxVersion(), 49);
  I->SetLayer(2);
  EXPECT_EQ(I->GetMaxVersion(), 50);
  I->SetLayer(0);
  // The layer is back at 0 here, so it is the expression alone that calls for version 50.
  I->LayerExp()->SetExpression("two");
  EXPECT_EQ(I->GetMaxVersion(), 50);
  I->LayerExp()->SetExpression("");
  I->SetEnabled(0);
  EXPECT_EQ(I->GetMaxVersion(), 52);
  // Enabled returns to its default first; the 52 that follows therefore comes from Existance only.
  I->SetEnabled(1);
  I->Existance()->SetExpression("on");
  EXPECT_EQ(I->GetMaxVersion(), 52);
  I->Existance()->SetValue(false);
  EXPECT_EQ(I->GetMaxVersion(), 52);
}

TEST_F(ItemBase, EveryVersionReadsBackWhatItStored) {
  auto Root = NewRoot();
  TTestItem* I = AddChild(*Root);
  I->SetInfo("Bohrbild # 7");
  I->SetSide(3);
  I->SetPickKenn(42);
  I->Ref()->SetRef(Vektor(10, 20, 5));
  I->UseZLaser()->SetValue(true);
  // The setups build on each other: the third still has layer 3 from the second. The stored
  // versions are thus 49, 50 and 52, and the layer is expected from the second setup on.
  for (auto Setup : {0, 1, 2}) {
    if (Setup == 1) I->SetLayer(3);
    if (Setup == 2) I->SetEnabled(0);
    TMemoryStream S;
    I->Store(S);
    S.SetPosition(0);
    auto Copy = NewTestItem(Root.get());
    Copy->Load(S);
    // Load must stop exactly where Store ended. A field read too many or too few would shift
    // whatever follows the body in a document.
    EXPECT_EQ(S.Position(), S.Size()) << Setup;
    EXPECT_EQ(Copy->VersionLoad(), Setup == 0 ? 49 : Setup == 1 ? 50 : 52);
    // SetInfo split "Bohrbild # 7" at the number sign: the name is kept without the trailing blank
    // and 7 became the priority.
    EXPECT_EQ(Copy->Info(), "Bohrbild");
    EXPECT_EQ(Copy->Priority(), 7);
    EXPECT_EQ(Copy->Side(), 3);
    EXPECT_EQ(Copy->PickKenn(), 42);
    EXPECT_TRUE(Copy->UseZLaser()->Value());
    EXPECT_EQ(Copy->GetLayer(), Setup >= 1 ? 3 : 0);
    EXPECT_EQ(Copy->Enabled(), Setup == 2 ? 0 : 1);
    EXPECT_EQ(Copy->Ref()->PosY()->Value(), 20);
  }
}

// Existance, then the fields, as a version-V body stores them.
std::string OldBody(Integer V, bool Exists, Byte Enabled) {
  // The order of the writes is the format. The layer is present only from version 50 on; writing
  // it for 48 would make the reader take it for the item's own field, and 77 would no longer come
  // out.
  TMemoryStream S;
  S.WriteInteger(V);
  TExpBoolean E;
  E.SetValue(Exists);
  E.Store(S);
  StreamWriteString(S, "alt");
  S.WriteInteger(5);   // priority
  S.WriteInteger(2);   // side
  S.WriteByte(Enabled);
  S.WriteInteger(0);   // pick id
  TPointRef R;
  R.Store(S);
  TExpBoolean Z;
  Z.Store(S);
  if (V >= 50) {
    TExpInteger L;
    L.SetValue(4);
    L.Store(S);
  }
  S.WriteInteger(77);  // the test item's own field
  S.WriteInteger(0);   // no children
  return S.Bytes();
}

TEST_F(ItemBase, OldBodiesMoveExistanceIntoEnabled) {
  struct Case {
    Integer V;
    bool Exists;
    Byte Enabled;
    Byte WantEnabled;
  } Cases[] = {{48, false, 1, 0}, {48, true, 1, 1}, {51, false, 1, 0}, {52, false, 1, 1},
               {52, true, 0, 0}};
  // Below 52 a false Existance is turned into Enabled 0, and Existance itself becomes true again.
  // From 52 on both are kept apart: {52, false, 1} stays enabled with Existance false, and {52,
  // true, 0} is the reverse.
  for (const auto& C : Cases) {
    TMemoryStream S(OldBody(C.V, C.Exists, C.Enabled));
    auto I = NewTestItem();
    I->Load(S);
    EXPECT_EQ(I->Enabled(), C.WantEnabled) << C.V;
    EXPECT_EQ(I->Existance()->Value(), C.V >= 52 ? C.Exists : true) << C.V;
    EXPECT_EQ(I->GetLayer(), C.V >= 50 ? 4 : 0) << C.V;
    EXPECT_EQ(I->Value, 77);
    EXPECT_EQ(S.Position(), S.Size());
  }
}

TEST_F(ItemBase, BodyAboveFiftyTwoIsRefused) {
  TMemoryStream S(OldBody(53, true, 1));
  auto I = NewTestItem();
  try {
    I->Load(S);
    ADD_FAILURE();
  } catch (const Exception& E) {
    EXPECT_STREQ(E.what(), "incompatible_file_version");
  }
  // Only the four bytes of the version have been consumed: the refusal comes before any field of
  // an unknown layout is read.
  EXPECT_EQ(S.Position(), 4);
}

// ------------------------------------------------------------ common fields

TEST_F(ItemBase, PriorityAndInfo) {
  auto I = NewTestItem();
  I->SetPriority(-5);
  EXPECT_EQ(I->Priority(), 0);
  I->SetPriority(2);
  // Priorities stop at 0 instead of going negative: 2 - 3 would be -1.
  I->ChgPriority(-3);
  EXPECT_EQ(I->Priority(), 0);
  I->SetInfo("Name #12");
  EXPECT_EQ(I->Info(), "Name");
  EXPECT_EQ(I->Priority(), 12);
  // With nothing before the number sign the name stays and only the priority changes.
  I->SetInfo("#3");
  EXPECT_EQ(I->Info(), "Name");
  EXPECT_EQ(I->Priority(), 3);
  // The reverse case: "x" is no number, so the name is taken and the priority remains 3.
  I->SetInfo("Other # x");
  EXPECT_EQ(I->Info(), "Other");
  EXPECT_EQ(I->Priority(), 3);
  // The class name serves as the caption of an unnamed item. Entering it is therefore stored as an
  // empty name, and GetInfo puts it back for display.
  I->SetInfo("TTestItem #4");
  EXPECT_EQ(I->Info(), "");
  EXPECT_EQ(I->GetInfo(), "TTestItem #4");
  I->SetInfo("  plain  ");
  EXPECT_EQ(I->GetInfo(), "plain #4");
}

TEST_F(ItemBase, DefaultPriorityComesFromTheSettings) {
  // The settings are global, so the old value is kept and restored; other tests would otherwise
  // create items with priority 9.
  const Integer Old = SystemRec.AktPriority;
  SystemRec.AktPriority = 9;
  EXPECT_EQ(NewTestItem()->Priority(), 9);
  SystemRec.AktPriority = Old;
}

class TNode : public TItemTreeNode {
public:
  std::string Text;
  int Calls = 0;
  void SetText(const std::string& T) override {
    Text = T;
    ++Calls;
  }
};

TEST_F(ItemBase, TreeCaptionShowsTheErrorText) {
  auto I = NewTestItem();
  TNode Node;
  I->SetTreeNode(&Node);
  EXPECT_EQ(Node.Text, "TTestItem #0");
  // Sub-item 3 gets error 4, whose text key is "diameter". The error is kept per sub-item, so
  // sub-item 2 still reports 0.
  I->NotifyItem(3, 4);
  EXPECT_EQ(Node.Text, "TTestItem #0 : diameter");  // the key when no language is loaded
  EXPECT_EQ(I->GetSubItemError(3), 4);
  EXPECT_EQ(I->GetSubItemError(2), 0);
  // Error 12 has no text key, 11 being the last one checked that has; the caption then falls back
  // to the number. Negative codes are shown the same way.
  I->NotifyItem(0, 12);
  EXPECT_EQ(Node.Text, "TTestItem #0 : error 12");
  I->NotifyItem(0, -1);
  EXPECT_EQ(Node.Text, "TTestItem #0 : error -1");
  I->ClearErrors();
  EXPECT_EQ(Node.Text, "TTestItem #0");
  const int Calls = Node.Calls;
  // The errors are already cleared, so setting 0 again must not write the caption a second time.
  I->SetItemError(0);
  EXPECT_EQ(Node.Calls, Calls);
  EXPECT_EQ(ItemErrorKey(11), "useLength");
  EXPECT_EQ(ItemErrorKey(12), "");
}

TEST_F(ItemBase, DisabledFollowsTheParentEnabledAndExistance) {
  auto Root = NewRoot();
  TTestItem* Group = AddChild(*Root);
  TTestItem* I = AddChild(*Group);
  EXPECT_FALSE(I->GetDisabled());
  I->Existance()->SetExpression("off");
  EXPECT_TRUE(I->GetDisabled());
  I->Existance()->SetExpression("on");
  EXPECT_FALSE(I->GetDisabled());
  Group->SetEnabled(0);
  EXPECT_TRUE(I->GetDisabled());
  Group->SetEnabled(1);
  I->SetEnabled(0);
  EXPECT_TRUE(I->GetDisabled());
  // A loose item asks the item that owns it.
  auto Loose = NewTestItem(Group);
  EXPECT_FALSE(Loose->GetDisabled());
  Group->SetEnabled(0);
  EXPECT_TRUE(Loose->GetDisabled());
}

TEST_F(ItemBase, ChangesAndExpressionsGoUpToTheRoot) {
  auto Root = NewRoot();
  TTestItem* Group = AddChild(*Root);
  TTestItem* I = AddChild(*Group);
  std::vector<TItemBase*> Seen;
  Root->OnItemChanged = [&](TItemBase* Item) { Seen.push_back(Item); };
  // Called with null, ItemChanged reports the item it was called on, and the root's handler
  // receives that item rather than the root.
  I->ItemChanged(nullptr);
  I->SetSelectedLayer(3);
  // The same layer again is no change. That leaves two reports: one from ItemChanged and one from
  // the first selection.
  I->SetSelectedLayer(3);
  ASSERT_EQ(Seen.size(), 2u);
  EXPECT_EQ(Seen[0], I);
  EXPECT_EQ(I->Evaluate("two"), "2");
  I->LayerExp()->SetExpression("two");
  EXPECT_EQ(I->GetLayer(), 2);
  EXPECT_TRUE(I->AcceptsLayer(2));
  EXPECT_FALSE(I->IsVisibleOnLayer(0));
}

TEST_F(ItemBase, TreeQueriesFallBackToTheSettings) {
  auto Root = NewRoot();
  TTestItem* I = AddChild(*Root);
  // The whole record is saved because four of its fields are overwritten below; the two edge
  // settings go back to 0 at the end.
  const TPanelRec Old = PanelRec;
  PanelRec.DX = 800;
  PanelRec.DY = 300;
  PanelRec.DZ = 18;
  PanelRec.DefEdge = 2;
  AktPosEdgeX = 2;
  AktPosEdgeY = 1;
  EXPECT_EQ(I->GetPanelDX(), 800);
  EXPECT_EQ(I->GetAktEdgeNr(), 2);
  EXPECT_EQ(I->GetPosEdgeZ(), 0);
  TVektor O;
  I->GetPanelOrigin(O);
  // With edge settings 2 in x and 1 in y, the 800 x 300 x 18 panel gives -800 in x, half the
  // width, 150, in y, and the full thickness in z.
  EXPECT_EQ(O.x, -800);
  EXPECT_EQ(O.y, 150);
  EXPECT_EQ(O.z, 18);
  // The last argument is a tolerance: 800.5 and -0.5 lie half a unit outside and pass with 1,
  // while 802 is two units out and fails.
  EXPECT_TRUE(I->InPanel(800.5, -0.5, 1));
  EXPECT_FALSE(I->InPanel(802, 0, 1));
  EXPECT_FALSE(I->GetShowSaugerPos());
  EXPECT_TRUE(I->GetShowTraverse());
  AktPosEdgeX = AktPosEdgeY = 0;
  PanelRec = Old;
}

TEST_F(ItemBase, ProjectionsUseTheItemsAndThePanelsExtent) {
  auto I = NewTestItem();
  // The item is moved away from the origin so that its own faces differ from those of the panel;
  // with equal extents a mix-up of the two projections could go unnoticed.
  I->Min[0] = 10;
  I->Min[1] = 20;
  I->Min[2] = 1;
  const TPanelRec Old = PanelRec;
  PanelRec.DX = 800;
  PanelRec.DY = 300;
  PanelRec.DZ = 18;
  const TVektor P = Vektor(50, 60, 7);
  // Expected plane of each face 0 to 5. For the item, faces 0, 1 and 2 are the minima 1, 10 and
  // 20; faces 3, 4 and 5 are 10 + 600, 20 + 400 and 1 + 19.
  const Extended Own[6] = {1, 10, 20, 610, 420, 20};
  const Extended Panel[6] = {0, 0, 0, 800, 300, 18};
  // Coordinate that the projection to face F fixes, 0 for x: faces 1 and 3 fix x, 2 and 4 fix y, 0
  // and 5 fix z.
  const int Axis[6] = {2, 0, 1, 0, 1, 2};
  for (Integer F = 0; F < 6; ++F) {
    TVektor A, B;
    I->ProjToSide(F, P, A);
    I->ProjToPanelSide(F, P, B);
    const Extended* a = &A.x;
    const Extended* b = &B.x;
    EXPECT_EQ(a[Axis[F]], Own[F]) << F;
    EXPECT_EQ(b[Axis[F]], Panel[F]) << F;
  }
  TVektor M;
  // Mirroring uses the middle of the item's own extent, not of the panel. Code 2 takes x from 50
  // to 20 + 600 - 50 = 570, and code 1 takes y from 60 to 40 + 400 - 60 = 380.
  I->GetMirPoint(2, P, M);
  EXPECT_EQ(M.x, 2 * 10 + 600 - 50);
  I->GetMirPoint(1, P, M);
  EXPECT_EQ(M.y, 2 * 20 + 400 - 60);
  PanelRec = Old;
}

TEST_F(ItemBase, IniFormRoundTrips) {
  TMemIniFile Ini("user.ini");
  auto I = NewTestItem();
  I->SetSide(4);
  I->Ref()->PosX()->SetPosRef(2, 15, "");
  I->LayerExp()->SetExpression("two");
  I->Existance()->SetExpression("on");
  // An empty section name stands for the class name, which is why the section "TTestItem" exists
  // afterwards.
  I->SaveToIni(Ini, "");
  EXPECT_TRUE(Ini.SectionExists("TTestItem"));
  auto J = NewTestItem();
  J->LoadFromIni(Ini, "TTestItem");
  EXPECT_EQ(J->Side(), 4);
  EXPECT_EQ(J->Ref()->PosX()->RefType(), 2);
  EXPECT_EQ(J->Ref()->PosX()->Value(), 15);
  EXPECT_EQ(J->LayerExp()->Expression(), "two");
  EXPECT_EQ(J->Existance()->Expression(), "on");
  // A missing section gives face 0.
  J->LoadFromIni(Ini, "Nothing");
  EXPECT_EQ(J->Side(), 0);
}

TEST_F(ItemBase, SavedParametersComeBack) {
  auto Root = NewRoot();
  TTestItem* I = AddChild(*Root);
  I->SetSide(2);
  I->Value = 5;
  I->SaveParams();
  I->SetSide(5);
  // Value belongs to the derived class and the common part knows nothing of it. Getting 5 back
  // shows that the saved parameters include what the class itself stores.
  I->Value = 6;
  I->SetInfo("changed");
  I->RestoreParams();
  EXPECT_EQ(I->Side(), 2);
  EXPECT_EQ(I->Value, 5);
  EXPECT_EQ(I->Info(), "");
}

TEST_F(ItemBase, NcRecordsCarryTheSideVector) {
  auto I = NewTestItem();
  I->SetPriority(6);
  I->SetSide(3);
  test::TRecordTarget Nc;
  I->Draw(Nc);
  ASSERT_EQ(Nc.Records.size(), 1u);
  // The item has no children, so drawing it yields its own record and no other.
  const TxParRec& R = Nc.Records[0];
  // The record's fields are unaligned: read them by value.
  const Integer Kind = R.Kind, Priority = R.Priority;
  const Cardinal ItemId = R.ItemId;
  EXPECT_EQ(Kind, pkDrilling);
  EXPECT_EQ(ItemId, I->Id());
  EXPECT_EQ(Priority, 6);
  EXPECT_EQ(FaceOfNormal(R.SideNormal), 3);
  // Faces run from 0 to 5 and the second argument may not be negative; anything else is refused
  // with a range error before a record comes out.
  EXPECT_THROW(NewParRec(pkDrilling, 1, 6), ERangeError);
  EXPECT_THROW(NewParRec(pkDrilling, 1, -1), ERangeError);
  EXPECT_THROW(NewParRec(pkDrilling, -1, 0), ERangeError);
  for (Integer F = 0; F < 6; ++F) EXPECT_EQ(FaceOfNormal(NewParRec(1, 0, F).SideNormal), F);
}

// ------------------------------------------------------------ turns

struct TTurnCase {
  // 1, 2 and 3 are quarter turns about x, y and z, negative for the opposite direction; 11, 12 and
  // 13 are mirrors and leave the extent as it is.
  Integer Code;
  int SwapA, SwapB;  // extent axes (0-based) that the turn exchanges; -1 none
};
const TTurnCase TurnCases[] = {{1, 1, 2},  {-1, 1, 2}, {2, 0, 2},   {-2, 0, 2}, {3, 0, 1},
                               {-3, 0, 1}, {11, -1, -1}, {12, -1, -1}, {13, -1, -1}};

// A point of an interior place that lies on face F.
void PlaceOnFace(TPointRef* R, Integer F) {
  // Starts well inside the 600 x 400 x 19 test item, so that moving one coordinate puts the point
  // on face F and on no other.
  R->PosX()->SetPosRef(0, 100, "");
  R->PosY()->SetPosRef(0, 50, "");
  R->PosZ()->SetPosRef(0, 5, "");
  // Reference 0 measures from the lower end of the extent and 2 from the upper end, so a distance
  // of 0 lies exactly on the face.
  switch (F) {
    case 0: R->PosZ()->SetPosRef(0, 0, ""); break;
    case 1: R->PosX()->SetPosRef(0, 0, ""); break;
    case 2: R->PosY()->SetPosRef(0, 0, ""); break;
    case 3: R->PosX()->SetPosRef(2, 0, ""); break;
    case 4: R->PosY()->SetPosRef(2, 0, ""); break;
    default: R->PosZ()->SetPosRef(2, 0, ""); break;
  }
}

// The faces on whose plane P lies within the item's extent.
std::vector<Integer> FacesOf(TTestItem& I, const TVektor& P) {
  std::vector<Integer> F;
  // A small tolerance, since a turned point is worked out from sums of floating point values. A
  // point on an edge or corner would give several faces.
  auto Near = [](Extended A, Extended B) { return std::abs(double(A - B)) < 1e-9; };
  if (Near(P.z, I.GetMin(3))) F.push_back(0);
  if (Near(P.x, I.GetMin(1))) F.push_back(1);
  if (Near(P.y, I.GetMin(2))) F.push_back(2);
  if (Near(P.x, I.GetMax(1))) F.push_back(3);
  if (Near(P.y, I.GetMax(2))) F.push_back(4);
  if (Near(P.z, I.GetMax(3))) F.push_back(5);
  return F;
}

TEST_F(ItemBase, TurnPointCarriesEveryFaceWhereTurnSideSays) {
  for (const auto& C : TurnCases)
    for (Integer F = 0; F < 6; ++F) {
      auto I = NewTestItem();
      I->SetSide(F);
      PlaceOnFace(I->Ref(), F);
      // The check after the turn means something only if the point starts on face F alone.
      ASSERT_EQ(FacesOf(*I, I->Ref()->Ref()), std::vector<Integer>{F});
      I->TurnAround(C.Code);
      // TurnAround changes the reference point and the face but not the test item's Size, so the
      // test turns the extent itself. For code 3 the 600 x 400 item becomes 400 x 600; without
      // this the upper faces would be sought at the old sizes.
      if (C.SwapA >= 0) std::swap(I->Size[C.SwapA], I->Size[C.SwapB]);
      const Integer Want = TurnSide(C.Code, F);
      EXPECT_EQ(I->Side(), Want) << C.Code << " face " << F;
      EXPECT_EQ(FacesOf(*I, I->Ref()->Ref()), std::vector<Integer>{Want})
          << C.Code << " face " << F;
      // A quarter turn carries positions over to other axes, yet the entry for axis A must still
      // say that it belongs to A.
      for (int A = 1; A <= 3; ++A) EXPECT_EQ(I->Ref()->Pos(A)->Axis(), A);
    }
}

TEST_F(ItemBase, FourQuarterTurnsAndTwoMirrorsGiveBackTheStart) {
  for (Integer Code : {1, -1, 2, -2, 3, -3, 11, 12, 13}) {
    auto I = NewTestItem();
    I->SetSide(4);
    // Each axis uses another reference type, so lower end, middle and upper end all pass through
    // the turns.
    I->Ref()->PosX()->SetPosRef(0, 100, "");
    I->Ref()->PosY()->SetPosRef(1, 30, "");
    I->Ref()->PosZ()->SetPosRef(2, 5, "");
    const TVektor Start = I->Ref()->Ref();
    // Mirrors undo themselves after two rounds, quarter turns after four. Size need not be
    // exchanged in between, because the extent is the original one again at the end.
    const int Times = Code > 10 ? 2 : 4;
    for (int K = 0; K < Times; ++K) I->TurnAround(Code);
    EXPECT_EQ(I->Side(), 4) << Code;
    const TVektor End = I->Ref()->Ref();
    EXPECT_EQ(End.x, Start.x) << Code;
    EXPECT_EQ(End.y, Start.y) << Code;
    EXPECT_EQ(End.z, Start.z) << Code;
    EXPECT_EQ(I->Ref()->PosY()->RefType(), 1) << Code;
  }
  // The two directions are inverse to each other: code 3 takes face 4 to 1, and code -3 takes 1
  // back to 4.
  EXPECT_EQ(TurnSide(3, 4), 1);
  EXPECT_EQ(TurnSide(-3, 1), 4);
  EXPECT_EQ(TurnSide(11, 0), 0);
}

TEST_F(ItemBase, OtherTurnCodesChangeNothing) {
  // The mirror codes have no negative counterpart here: -11, -12 and -13 are ignored just like
  // numbers outside the two groups.
  for (Integer Code : {0, 4, -4, 10, 14, -11, -12, -13, 21}) {
    auto I = NewTestItem();
    I->SetSide(2);
    I->Ref()->PosX()->SetPosRef(0, 100, "");
    I->TurnAround(Code);
    EXPECT_EQ(I->Side(), 2) << Code;
    EXPECT_EQ(I->Ref()->PosX()->RefType(), 0) << Code;
    EXPECT_EQ(I->Ref()->PosX()->Value(), 100) << Code;
  }
}

TEST_F(ItemBase, MirrorAndReferenceRoutines) {
  // Mirroring a face twice must give the face itself. A code outside 1 to 3, such as 4 below,
  // leaves it alone.
  for (Integer Code = 1; Code <= 3; ++Code)
    for (Integer F = 0; F < 6; ++F) EXPECT_EQ(GetMirSide(Code, GetMirSide(Code, F)), F);
  EXPECT_EQ(GetMirSide(1, 2), 4);
  EXPECT_EQ(GetMirSide(3, 5), 0);
  EXPECT_EQ(GetMirSide(4, 1), 1);
  // Expected direction for each of 0 to 3: one mirror exchanges 0 and 2 and keeps 1 and 3, the
  // other does the opposite.
  const Integer MirX[4] = {2, 1, 0, 3}, MirY[4] = {0, 3, 2, 1};
  for (Integer D = 0; D < 4; ++D) {
    EXPECT_EQ(GetMirDirX(D), MirX[D]);
    EXPECT_EQ(GetMirDirY(D), MirY[D]);
  }
  TPosRef P(nullptr, 1, 7, "");
  // Measured from the middle, mirroring flips the sign, 7 to -7. Measured from an end, the end
  // changes from 0 to 2 and the distance stays as it is, hence -7 both times.
  GetMirPos(&P);
  EXPECT_EQ(P.Value(), -7);
  P.SetRefType(0);
  GetMirPos(&P);
  EXPECT_EQ(P.RefType(), 2);
  EXPECT_EQ(P.Value(), -7);
  TExpInteger Corr;
  // Mirror codes exchange the values 1 and 2 and leave 0 and 3. A negative mirror code counts too,
  // unlike in TurnAround, while the quarter turn 1 changes nothing.
  for (auto [Code, From, To] : {std::tuple{11, 1, 2}, {-12, 2, 1}, {13, 0, 0}, {1, 1, 1}, {12, 3, 3}}) {
    Corr.SetValue(From);
    TurnCorrect(Code, &Corr);
    EXPECT_EQ(Corr.Value(), To) << Code;
  }
  TPointRef R;
  R.PosX()->SetRefType(2);
  R.PosY()->SetRefType(1);
  // The numbers agree with the x type plus three times the y type: 2 + 3 * 1 = 5 here, and 2 + 3 *
  // 2 = 8 after face 4 has set y to its upper end.
  EXPECT_EQ(GetReferenz(&R), 5);
  SetEdgeRef(4, &R);
  EXPECT_EQ(R.PosY()->RefType(), 2);
  EXPECT_EQ(R.PosY()->Value(), 0);
  SetEdgeRef(0, &R);
  EXPECT_EQ(R.PosZ()->RefType(), 0);
  // There is no face 9, so the references stay as they were.
  SetEdgeRef(9, &R);
  EXPECT_EQ(GetReferenz(&R), 8);
}

// ------------------------------------------------------------ lists

TEST_F(ItemBase, ListsOwnMoveAndHandOutTheirItems) {
  auto Root = NewRoot();
  TTestItem* A = AddChild(*Root);
  TTestItem* B = AddChild(*Root);
  EXPECT_EQ(A->GetParentItem(), Root.get());
  EXPECT_EQ(A->GetParent(), Root.get());
  // An item is told twice about a change of parent: with false before it and with true after it.
  EXPECT_EQ(A->ParentChangeCalls, (std::vector<bool>{false, true}));
  // Adding an item to the list it is already in does nothing: it keeps position 0 rather than
  // going to the end, and no further calls arrive.
  Root->Children.AddItem(A);
  EXPECT_EQ(A->ParentChangeCalls.size(), 2u);
  EXPECT_EQ(Root->Children.IndexOf(A), 0);
  // Inserting an item of the list moves it.
  Root->Children.InsertItem(B, A);
  EXPECT_EQ(Root->Children.IndexOf(B), 0);
  // Moving to another list.
  B->Children.AddItem(A);
  EXPECT_EQ(Root->Children.Count(), 1);
  EXPECT_EQ(A->GetParentItem(), B);
  // The id is noted because A must not be touched once FreeItem has destroyed it. The lookup by id
  // then shows whether the object is gone.
  const Cardinal Id = A->Id();
  // DeleteItem removes the item from the list without destroying it; ownership passes to the
  // caller, and the id still finds the object.
  auto Out = B->Children.DeleteItem(A);
  ASSERT_EQ(Out.get(), A);
  EXPECT_EQ(A->ParentList(), nullptr);
  EXPECT_EQ(FindItemById(Id), A);
  Root->Children.InsertItem(std::move(Out), B);
  EXPECT_EQ(Root->Children.IndexOf(A), 0);
  Root->Children.FreeItem(A);
  EXPECT_EQ(FindItemById(Id), nullptr);
  // Items of no list or of another list are not handed out.
  auto Loose = NewTestItem(nullptr);
  EXPECT_EQ(Root->Children.DeleteItem(Loose.get()), nullptr);
  TTestItem* Other = AddChild(*B);
  EXPECT_EQ(Root->Children.DeleteItem(Other), nullptr);
  EXPECT_EQ(B->Children.IndexOf(Other), 0);
  EXPECT_EQ(ItemCompare(A, B), A < B ? -1 : 1);
  EXPECT_EQ(ItemCompare(B, B), 0);
}

// An item joins a list with the list's item as its owner and keeps it when
// it is taken out; when that owner goes first, the item is let go.
TEST_F(ItemBase, ItemTakenOutOfAListOutlivesTheListsItem) {
  auto Root = NewRoot();
  TTestItem* Group = AddChild(*Root);
  auto Own = NewTestItem(Root.get());
  TTestItem* I = Own.get();
  Group->Children.AddItem(std::move(Own));
  // The qualified call asks for the owner kept by the base class. The item was created with Root
  // as owner, and joining the list changed that to Group.
  EXPECT_EQ(I->TBaseObject::GetParent(), Group);
  EXPECT_EQ(I->Evaluate("two"), "2");
  auto Out = Group->Children.DeleteItem(I);
  EXPECT_EQ(I->GetParent(), Group);
  EXPECT_EQ(I->Evaluate("two"), "2");
  Root->Children.FreeItem(Group);
  int Changes = 0;
  Root->OnChange = [&](TPersistent*) { ++Changes; };
  I->SetSide(3);
  EXPECT_EQ(Changes, 0);
  EXPECT_EQ(I->GetParent(), nullptr);
  // With no root left to ask, Evaluate hands the text back unchanged.
  EXPECT_EQ(I->Evaluate("two"), "two");
  EXPECT_EQ(I->Existance()->Value(), true);
  // Back in a list it has an owner again.
  Root->Children.AddItem(std::move(Out));
  EXPECT_EQ(I->Evaluate("two"), "2");
  I->SetSide(1);
  EXPECT_GT(Changes, 0);
}

// Two lists of a few hundred items stay in the order and at the positions
// that a plain sequence gives, through appends, inserts before an item,
// moves between the lists and deletions from the front, middle and end.
TEST_F(ItemBase, ListsKeepOrderAndPositionsThroughManyMoves) {
  auto Root = NewRoot();
  TTestItem* Other = AddChild(*Root);
  // Other is itself the first child of Root, so the model of Root's list starts with it.
  std::vector<TItemBase*> A, B{Other};
  for (int I = 0; I < 300; ++I) A.push_back(AddChild(*Other));
  // Walks the whole list once, then compares lookup by position, search and both neighbours at
  // every seventh place, with null expected beyond either end.
  auto Check = [](const TItemList& L, const std::vector<TItemBase*>& M) {
    ASSERT_EQ(L.Count(), static_cast<Integer>(M.size()));
    std::vector<TItemBase*> Walk;
    for (const auto& N : L.Nodes()) Walk.push_back(N.get());
    EXPECT_EQ(Walk, M);
    for (std::size_t I = 0; I < M.size(); I += 7) {
      EXPECT_EQ(L.Items(static_cast<Integer>(I)), M[I]);
      EXPECT_EQ(L.IndexOf(M[I]), static_cast<Integer>(I));
      EXPECT_EQ(L.Next(M[I]), I + 1 < M.size() ? M[I + 1] : nullptr);
      EXPECT_EQ(L.Prev(M[I]), I > 0 ? M[I - 1] : nullptr);
    }
  };
  for (int Step = 0; Step < 200; ++Step) {
    // The multipliers spread the picks over the shrinking list. After 200 steps Other keeps 100
    // items and Root has 201, of which 67 moves were appended and 133 inserted.
    TItemBase* I = A[(Step * 37) % A.size()];
    std::erase(A, I);
    if (Step % 3 == 0) {
      Root->Children.AddItem(I);
      B.push_back(I);
    } else {
      TItemBase* Before = B[(Step * 11) % B.size()];
      Root->Children.InsertItem(I, Before);
      B.insert(std::find(B.begin(), B.end(), Before), I);
    }
    EXPECT_EQ(I->GetParentItem(), Root.get());
  }
  Check(Other->Children, A);
  Check(Root->Children, B);
  // The three pointers are collected before the first removal. Other must not be among them, as
  // its list is used below: the inserts of steps 10 and 11 push it to position 2, while positions
  // 1, 100 and 200 are freed.
  for (TItemBase* Gone : {B[1], B[B.size() / 2], B.back()}) {
    Root->Children.FreeItem(Gone);
    std::erase(B, Gone);
  }
  // An item of the list inserted before another of it moves there.
  Root->Children.InsertItem(B.back(), B.front());
  B.insert(B.begin(), B.back());
  B.pop_back();
  Check(Root->Children, B);
  EXPECT_EQ(Other->Children.Next(B[1]), nullptr);
  EXPECT_EQ(Other->Children.IndexOf(B[1]), -1);
  // Valid positions end at Count - 1, so asking for Count itself is a range error.
  EXPECT_THROW(Root->Children.Items(Root->Children.Count()), ERangeError);
}

TEST_F(ItemBase, NcDrawingSkipsDisabledItems) {
  auto Root = NewRoot();
  TTestItem* A = AddChild(*Root);
  TTestItem* B = AddChild(*Root);
  B->SetEnabled(0);
  test::TRecordTarget Nc;
  Root->Children.Draw(Nc);
  EXPECT_EQ(A->DrawCount, 1);
  EXPECT_EQ(B->DrawCount, 0);
  EXPECT_EQ(Nc.Records.size(), 1u);
  TKontur K;
  // Skipping depends on the target: a contour still receives the disabled item that the NC target
  // left out.
  Root->Children.Draw(K);
  EXPECT_EQ(B->DrawCount, 1);
}

TEST_F(ItemBase, ListActionsReachEveryItem) {
  auto Root = NewRoot();
  TTestItem* A = AddChild(*Root);
  TTestItem* B = AddChild(*Root);
  A->SetPriority(1);
  B->SetPriority(5);
  Root->Children.ChangePriority(-2);
  EXPECT_EQ(A->Priority(), 0);
  EXPECT_EQ(B->Priority(), 3);
  B->SetLayer(2);
  Integer V = 0;
  // V is raised to the highest version an item of the list needs: A needs 49, and B needs 50
  // because of its layer.
  Root->Children.FindMaxVersion(V);
  EXPECT_EQ(V, 50);
  Root->Children.SetSelectedAll(true);
  EXPECT_TRUE(A->Selected() && B->Selected());
  // Mirror 13 exchanges faces 0 and 5, so A goes from face 0 to 5.
  Root->Children.TurnAround(13);
  EXPECT_EQ(A->Side(), 5);
}

TEST_F(ItemBase, FindItemByIdRefusesOtherObjects) {
  TPointRef Other;
  // Ids are shared with objects that are not items. Finding such an object is an error, whereas an
  // id that nobody has gives null.
  EXPECT_THROW(FindItemById(Other.Id()), EInvalidCast);
  EXPECT_EQ(FindItemById(0xFFFFFFF0u), nullptr);
}

TEST_F(ItemBase, CloneCopiesTheSubtreeWithNewIds) {
  auto Root = NewRoot();
  TTestItem* G = AddChild(*Root);
  G->Value = 3;
  TTestItem* C = AddChild(*G);
  C->Value = 4;
  auto Copy = CloneItem(G);
  ASSERT_NE(Copy, nullptr);
  auto* T = dynamic_cast<TTestItem*>(Copy.get());
  ASSERT_NE(T, nullptr);
  EXPECT_NE(T->Id(), G->Id());
  EXPECT_EQ(T->ParentList(), nullptr);
  ASSERT_EQ(T->Children.Count(), 1);
  EXPECT_EQ(static_cast<TTestItem*>(T->Children.First())->Value, 4);
  // Equal bytes despite different ids: the id is not part of the stored form, so a clone made from
  // it can have its own.
  EXPECT_EQ(RecordBytes(T), RecordBytes(G));
}

// ------------------------------------------------------------ registry

TEST_F(ItemBase, RegistryMapsIdsToClasses) {
  TItemRegistry& R = *ItemRegistry;
  ASSERT_NE(R.GetItemClass(TestItemId), nullptr);
  EXPECT_EQ(R.GetItemClass(TestItemId)->GetItemName(), "TTestItem");
  EXPECT_EQ(R.GetItemClass(2)->GetItemName(), "TTestVert");
  // The id a class is registered under and its own id may differ: 2 leads to a class that reports
  // 14.
  EXPECT_EQ(R.GetItemClass(2)->GetItemId(), TestItemId);
  for (Integer Id : {-1, 0, 5, 17, 27}) EXPECT_EQ(R.GetItemClass(Id), nullptr) << Id;
  TStringList Captions;
  R.GetItemCaptions(Captions);
  ASSERT_EQ(Captions.Count(), 1);
  EXPECT_EQ(Captions[0], "1.1.9|Testteil");
  // The object slot carries the type id as a number cast to a pointer; it is not an address and
  // must not be followed.
  EXPECT_EQ(reinterpret_cast<std::intptr_t>(Captions.Objects(0)), TestItemId);
  // Replacing keeps one entry; a class without caption adds none.
  R.RegisterItemClass(TestItemId, ItemClassOf<TTestVert>());
  EXPECT_EQ(R.GetItemClass(TestItemId)->GetItemName(), "TTestVert");
  EXPECT_EQ(R.Count(), 2);
  R.RegisterItemClass(TestItemId, ItemClassOf<TTestItem>());
  // The class table still has two entries, but registering the test item again has added its
  // caption a second time.
  EXPECT_EQ(R.Captions().Count(), 2);
}

TEST_F(ItemBase, ItemOfAForeignIdStoresItsOwnId) {
  auto Root = NewRoot();
  // The variant is created through id 2 but writes 14, so a document saved with it is read back as
  // the plain test item.
  auto I = ItemRegistry->Id2Item(2, Root.get(), "");
  ASSERT_NE(I, nullptr);
  EXPECT_EQ(I->ClassName(), "TTestVert");
  const std::string Bytes = RecordBytes(I.get());
  Integer Id;
  std::memcpy(&Id, Bytes.data(), 4);
  EXPECT_EQ(Id, TestItemId);
  // An unregistered id gives null here; raising the error with the offset is left to the reading
  // of records.
  EXPECT_EQ(ItemRegistry->Id2Item(5, Root.get(), ""), nullptr);
}

TEST_F(ItemBase, NewItemsTakeTheUsersLastDefaults) {
  const fs::path Dir = MakeTempDir("userini");
  UserIni = std::make_unique<TMyIniFile>((Dir / "user.ini").string());
  UserIni->WriteInteger("TTestItem", "Side", 5);
  UserIni->WriteInteger("Mine", "Side", 3);
  // An empty name takes the defaults from the section of the class, a given name from its own
  // section.
  auto A = ItemRegistry->Id2Item(TestItemId, nullptr, "");
  auto B = ItemRegistry->Id2Item(TestItemId, nullptr, "Mine");
  EXPECT_EQ(A->Side(), 5);
  EXPECT_EQ(B->Side(), 3);
  // The defaults are global; left in place they would also shape the items of later tests.
  UserIni.reset();
  fs::remove_all(Dir);
}


// ------------------------------------------------------------ streamer

class Streamer : public ItemBase {
protected:
  void SetUp() override {
    ItemBase::SetUp();
    Dir = MakeTempDir("streamer");
  }
  void TearDown() override {
    fs::remove_all(Dir);
    SetCipherClock(nullptr);
    ItemBase::TearDown();
  }
  std::string File(const std::string& Name) const { return (Dir / Name).string(); }
  fs::path Dir;
};

// A root with two children, one of which has a child.
std::unique_ptr<TTestItem> SampleTree() {
  auto Root = NewRoot();
  Root->Value = 1;
  Root->SetInfo("Platte #3");
  TTestItem* A = AddChild(*Root);
  // The states are mixed on purpose: A's layer needs version 50, B's Enabled 0 needs 52, and B's
  // child gets by with 49, so one record holds several body forms.
  A->Value = 2;
  A->SetSide(5);
  A->SetLayer(1);
  TTestItem* B = AddChild(*Root);
  B->Value = 3;
  B->SetEnabled(0);
  AddChild(*B)->Value = 4;
  return Root;
}

// Legacy record body of the test item: priority (documents above 4096),
// own value, no children.
std::string LegacyBody(Integer Version, Integer Priority, Integer Value) {
  TMemoryStream S;
  if (Version > 4096) S.WriteInteger(Priority);
  S.WriteInteger(Value);
  S.WriteInteger(0);
  return S.Bytes();
}

// Copies the four bytes in the machine's own order, which is the order in which the streams write
// an Integer.
std::string Int(Integer V) { return std::string(reinterpret_cast<const char*>(&V), 4); }

std::unique_ptr<TTestItem> ReadOne(TStreamer& S) {
  auto Item = S.ReadItem(nullptr);
  auto* T = dynamic_cast<TTestItem*>(Item.get());
  if (!T) return nullptr;
  // Ownership changes hands only after the cast has succeeded; an item of another class is still
  // destroyed by Item.
  Item.release();
  return std::unique_ptr<TTestItem>(T);
}

// Documents and scripts name files as the program keeps names: Windows
// separators, folders in Windows-1252.
TEST_F(Streamer, AFileNamedAsTheProgramKeepsNamesIsWrittenAndReadWhereItLeads) {
  const fs::path Folder = Dir / "T\u00fcren";
  fs::create_directories(Folder);
  // The same folder is spelled twice: in Unicode for the file system and with the Windows-1252
  // byte FC in the document name. The escape ends before the r, which is no hex digit.
  const std::string Name = HostPathAsName(Dir.string()) + "\\T\xFCren\\Panel.LDF";
  auto Root = SampleTree();
  TStreamer W;
  W.CreateFile(Name);
  W.WriteItem(Root.get());
  W.CloseFile();
  ASSERT_TRUE(fs::exists(Folder / "Panel.LDF"));
  TStreamer R;
  R.OpenFile(Name);
  auto Back = ReadOne(R);
  ASSERT_NE(Back, nullptr);
  EXPECT_EQ(RecordBytes(Back.get()), RecordBytes(Root.get()));
}

TEST_F(Streamer, SavedDocumentReopensToTheSameImage) {
  auto Root = SampleTree();
  const std::string Name = File("panel.ldf");
  TStreamer W;
  W.CreateFile(Name);
  W.WriteItem(Root.get());
  W.CloseFile();
  EXPECT_EQ(W.Stream(), nullptr);
  const std::string Bytes = ReadBytes(Name);
  // Four bytes of header, 16 of key and at least two cipher blocks of 16 make 52. Whatever follows
  // the first 20 bytes must be whole blocks.
  ASSERT_GE(Bytes.size(), 52u);
  EXPECT_EQ(Bytes.substr(0, 4), Int(0x40C0));
  EXPECT_EQ((Bytes.size() - 20) % 16, 0u);

  TStreamer R;
  R.OpenFile(Name);
  // The version is that of the document inside the envelope, not the header number in the first
  // four bytes of the file.
  EXPECT_EQ(R.Version(), 4098);
  EXPECT_EQ(R.FileName(), "");
  auto Back = ReadOne(R);
  ASSERT_NE(Back, nullptr);
  EXPECT_TRUE(R.EndOfFile());
  R.CloseFile();
  EXPECT_EQ(RecordBytes(Back.get()), RecordBytes(Root.get()));
  ASSERT_EQ(Back->Children.Count(), 2);
  auto* B = static_cast<TTestItem*>(Back->Children.Items(1));
  EXPECT_EQ(B->Enabled(), 0);
  EXPECT_EQ(B->Children.Items(0)->GetParentItem(), B);
  EXPECT_EQ(Back->Info(), "Platte");
}

TEST_F(Streamer, FailedSaveLeavesThePreviousFile) {
  const std::string Name = File("panel.ldf");
  WriteBytes(Name, "previous");
  auto Root = SampleTree();
  static_cast<TTestItem*>(Root->Children.Items(1))->FailStore = true;
  TStreamer W;
  W.CreateFile(Name);
  // The second child fails when the root and the first child have already gone into the image, so
  // the save breaks off in the middle.
  EXPECT_THROW(W.WriteItem(Root.get()), Exception);
  // The half-written image is dropped before closing, so CloseFile has nothing to put over the
  // existing file.
  W.FreeMemory();
  W.CloseFile();
  EXPECT_EQ(ReadBytes(Name), "previous");
}

TEST_F(Streamer, OlderFormsAreRead) {
  const std::string Record = RecordBytes(SampleTree().get());
  const TCipherKey Key{9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};
  // Builds a file by hand: header, the 16 key bytes, then the enciphered image. For 0x40C0 the
  // caller deflates the image first; for 0x4080 it goes in as it is.
  auto Envelope = [&](Integer Header, const std::string& Image) {
    TMemoryStream In(Image), Out;
    Out.WriteInteger(Header);
    Out.WriteBuffer(Key.data(), 16);
    CipherStream(In, Out, Key, 1, true);
    return Out.Bytes();
  };
  struct Case {
    const char* What;
    std::string Bytes;
    Integer Version, Priority, Value;
  } Cases[] = {
      {"4097 legacy", Int(4097) + Int(TestItemId) + Int(1) + LegacyBody(4097, 8, 21), 4097, 8, 21},
      {"4096 legacy", Int(4096) + Int(TestItemId) + Int(1) + LegacyBody(4096, 8, 22), 4096, 0, 22},
      {"headerless", Int(TestItemId) + LegacyBody(0, 8, 23), 0, 0, 23},
      {"4098 plain", Int(4098) + Record, 4098, 3, 1},
      {"0x4080 envelope", Envelope(0x4080, Int(0) + Int(4098) + Record), 4098, 3, 1},
      {"0x40C0 envelope", Envelope(0x40C0, DeflateRaw(Int(0) + Int(4098) + Record)), 4098, 3, 1},
  };
  // The 4096 case expects priority 0 although 8 is passed in, because LegacyBody writes a priority
  // only above 4096. The last three cases expect 3 and 1, the values of the sample root.
  for (const auto& C : Cases) {
    const std::string Name = File("old.ldf");
    WriteBytes(Name, C.Bytes);
    TStreamer R;
    R.OpenFile(Name);
    EXPECT_EQ(R.Version(), C.Version) << C.What;
    auto I = ReadOne(R);
    ASSERT_NE(I, nullptr) << C.What;
    EXPECT_EQ(I->Priority(), C.Priority) << C.What;
    EXPECT_EQ(I->Value, C.Value) << C.What;
    EXPECT_TRUE(R.EndOfFile()) << C.What;
  }
}

TEST_F(Streamer, UnknownTypeIdsStopTheRead) {
  struct Case {
    const char* What;
    std::string Bytes;
    const char* Want;
  } Cases[] = {
      {"headerless 5", Int(5) + Int(0), "invalid type ID 5 at offset 0"},
      {"legacy 27", Int(4097) + Int(27) + Int(1), "invalid type ID 27"},
      {"legacy 0", Int(4097) + Int(0), "invalid type ID 0"},
      {"modern 99", Int(4098) + Int(99) + Int(52), "invalid type ID 99 at offset 4"},
  };
  // The offset named is that of the type id: 0 without a version in front, 4 behind one.
  for (const auto& C : Cases) {
    const std::string Name = File("bad.ldf");
    WriteBytes(Name, C.Bytes);
    TStreamer R;
    R.OpenFile(Name);
    try {
      R.ReadItem(nullptr);
      ADD_FAILURE() << C.What;
    } catch (const EInvalidItemType& E) {
      const std::string M = E.what();
      EXPECT_NE(M.find(C.Want), std::string::npos) << M;
      EXPECT_NE(M.find("bad.ldf"), std::string::npos) << M;
    }
  }
  // Inside a list too: the child's offset is named.
  auto Root = SampleTree();
  TMemoryStream S;
  WriteItemBase(S, Root.get());
  std::string Bytes = S.Bytes();
  const std::string Child = RecordBytes(Root->Children.Items(0));
  // Finds the first child inside the record of the root. A record begins with its type id, so
  // overwriting four bytes there damages only the child's type.
  const std::size_t At = Bytes.find(Child);
  ASSERT_NE(At, std::string::npos);
  Bytes.replace(At, 4, Int(9));
  TMemoryStream Bad(Bytes);
  try {
    ReadItemBase(Bad, nullptr);
    ADD_FAILURE();
  } catch (const EInvalidItemType& E) {
    EXPECT_NE(std::string(E.what()).find("invalid type ID 9 at offset " + std::to_string(At)),
              std::string::npos)
        << E.what();
  }
}

TEST_F(Streamer, RecordsWithoutTypeAreNil) {
  for (Integer Id : {0, -1, -100}) {
    TMemoryStream S(Int(Id) + Int(1234));
    EXPECT_EQ(ReadItemBase(S, nullptr), nullptr);
    // Only the type id is consumed, and 1234 is left for the next read. Zero is also what is
    // written for a null item, so an empty place survives a round trip.
    EXPECT_EQ(S.Position(), 4);
  }
  TMemoryStream S;
  WriteItemBase(S, nullptr);
  EXPECT_EQ(S.Bytes(), Int(0));
}

TEST_F(Streamer, DamagedFilesNameTheFile) {
  const TCipherKey Key{};
  auto Sealed = [&](const std::string& Image) {
    TMemoryStream In(Image), Out;
    CipherStream(In, Out, Key, 1, true);
    return Out.Bytes();
  };
  const std::string Key16(16, '\0');
  struct Case {
    const char* What;
    std::string Bytes;
  } Cases[] = {
      {"empty", ""},
      {"short", "ab"},
      {"0x8000", Int(0x8000) + Int(0)},
      {"0x12345678", Int(0x12345678)},
      {"no key", Int(0x40C0) + "abc"},
      {"short cipher", Int(0x40C0) + Key16 + std::string(20, 'x')},
      {"bad deflate", Int(0x40C0) + Key16 + Sealed("this is no deflate stream at all")},
      {"cut deflate", Int(0x40C0) + Key16 + Sealed(DeflateRaw(std::string(1000, 'a')).substr(0, 5))},
      {"no version", Int(0x4080) + Key16 + Sealed("abc")},
  };
  for (const auto& C : Cases) {
    const std::string Name = File("damaged.ldf");
    WriteBytes(Name, C.Bytes);
    TStreamer R;
    try {
      // These files must fail while being opened, before a record is asked for. The message has to
      // name the file, and no half-opened stream may remain.
      R.OpenFile(Name);
      ADD_FAILURE() << C.What;
    } catch (const Exception& E) {
      EXPECT_NE(std::string(E.what()).find("damaged.ldf"), std::string::npos)
          << C.What << ": " << E.what();
    }
    EXPECT_EQ(R.Stream(), nullptr) << C.What;
  }
}

TEST_F(Streamer, MemoryImageGivesACopy) {
  auto Root = SampleTree();
  TStreamer M;
  M.CreateMemory();
  EXPECT_EQ(M.Stream()->Bytes(), Int(4098));
  M.WriteItem(Root.get());
  // The text after the item shows that reading the item stops exactly at its end.
  M.WriteString("Rest");
  // Goes back to the start and reads the version again, so the next read begins at the item.
  M.ResetMemory();
  EXPECT_EQ(M.Version(), 4098);
  auto Copy = ReadOne(M);
  ASSERT_NE(Copy, nullptr);
  EXPECT_NE(Copy.get(), Root.get());
  EXPECT_EQ(RecordBytes(Copy.get()), RecordBytes(Root.get()));
  EXPECT_EQ(M.ReadString(), "Rest");
  EXPECT_TRUE(M.EndOfFile());
  // An image without version is read as headerless from its start.
  M.Stream()->Clear();
  M.Stream()->WriteInteger(TestItemId);
  M.ResetMemory();
  EXPECT_EQ(M.Version(), 0);
  // The number 14 is no version, so its four bytes are given back and will be read as the type id.
  EXPECT_EQ(M.Stream()->Position(), 0);
  M.FreeMemory();
  EXPECT_EQ(M.Stream(), nullptr);
  // Having no stream counts as the end, so a loop that reads until EndOfFile stops at once.
  EXPECT_TRUE(M.EndOfFile());
}

}  // namespace
}  // namespace kl
