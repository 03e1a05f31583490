#include "editor/ItemTree.h"
#include "ToolFixture.h"
#include "items/Typedisp.h"

namespace kl::test {
namespace {

using A = TTreeHitArea;

TEST(TreeDropRule, AreaAndTargetKindDecide) {
  struct Case {
    A Area;
    bool Group;
    TTreeDropKind Kind;
  } Cases[] = {
      {A::Label, true, TTreeDropKind::IntoGroup},  {A::Icon, true, TTreeDropKind::IntoGroup},
      {A::Label, false, TTreeDropKind::Before},    {A::Icon, false, TTreeDropKind::Before},
      {A::Indent, true, TTreeDropKind::Before},    {A::Indent, false, TTreeDropKind::Before},
      {A::Nowhere, false, TTreeDropKind::Append},  {A::Nowhere, true, TTreeDropKind::Append},
      {A::Above, false, TTreeDropKind::None},      {A::Below, false, TTreeDropKind::None},
      {A::Right, true, TTreeDropKind::None},       {A::Button, true, TTreeDropKind::None},
      {A::StateIcon, false, TTreeDropKind::None},  {A::ToLeft, false, TTreeDropKind::None},
      {A::ToRight, false, TTreeDropKind::None}};
  for (const Case& C : Cases)
    EXPECT_EQ(DecideTreeDrop(C.Area, C.Group), C.Kind) << int(C.Area) << " " << C.Group;
}

TEST(TreeHitTest, RowsAndIndentationDecideTheArea) {
  // Root, a group with children one level down, a plain item beside it.
  const std::vector<TTreeRow> Rows = {{0, 20, 0, 50, true}, {20, 20, 1, 50, true}, {40, 20, 1, 30, false}};
  TTreeMetrics M;
  M.Indent = 20;
  M.StateWidth = 16;
  M.ClientWidth = 200;
  M.ClientHeight = 200;
  struct Case {
    int X, Y, Row;
    A Area;
  } Cases[] = {
      {5, 25, 1, A::Indent},     // first indent step of level 1
      {25, 25, 1, A::Button},    // the step before the node holds its button
      {25, 45, 2, A::Indent},    // no children: no button
      {45, 25, 1, A::StateIcon}, // the check box
      {60, 25, 1, A::Label},
      {120, 25, 1, A::Right},
      {45, 5, 0, A::Label},      // root: one decorated step
      {30, 100, -1, A::Nowhere}, // below the last row
      {30, -1, -1, A::Above},
      {30, 200, -1, A::Below},
      {-3, 10, -1, A::ToLeft},
      {210, 10, -1, A::ToRight}};
  for (const Case& C : Cases) {
    const TTreeHit H = ItemTreeHitTest(Rows, M, C.X, C.Y);
    EXPECT_EQ(H.Row, C.Row) << C.X << "," << C.Y;
    EXPECT_EQ(H.Area, C.Area) << C.X << "," << C.Y;
  }
  // Scrolled to the right by 10 pixels: the label starts 10 pixels earlier.
  M.Left = -10;
  EXPECT_EQ(ItemTreeHitTest(Rows, M, 50, 25).Area, A::Label);
}

// Root: G (group of L1, L2), L3.
class ItemTreeTest : public ToolTest {
protected:
  void SetUp() override {
    ToolTest::SetUp();
    L1 = NewLine(0);
    L2 = NewLine(10);
    auto Gr = std::make_unique<TItemGruppe>();
    Gr->AddElement(L1);
    Gr->AddElement(L2);
    G = Gr.get();
    Doc->AddItem(Gr.release());
    L3 = AddLine({0, 20, 0}, {50, 20, 0});
    Doc->UndoReset();
    Doc->SetModified(false);
    Doc->OnStructureChanged = [this](TPersistent*) { Model.StructureChanged(); };
    Model.SetDocument(Doc.get());
    Model.SetTreeMode(true);
  }
  void TearDown() override {
    Doc->OnStructureChanged = nullptr;
    Model.SetDocument(nullptr);
    ToolTest::TearDown();
  }
  TItemLine* NewLine(Extended Y) {
    auto* L = new TItemLine();
    L->P0()->SetRef({0, Y, 0});
    L->P1()->SetRef({50, Y, 0});
    return L;
  }
  TTreeNode* Node(TItemBase* I) { return Model.NodeOf(I); }
  // The items of a list in order.
  static std::vector<TItemBase*> Order(TItemGruppe* Gr) {
    std::vector<TItemBase*> R;
    for (const auto& E : Gr->Elements().Nodes()) R.push_back(E.get());
    return R;
  }
  static std::vector<TItemBase*> NodeOrder(TTreeNode* N) {
    std::vector<TItemBase*> R;
    for (const auto& C : N->Children()) R.push_back(C->Item());
    return R;
  }
  TItemGruppe* Root() { return Doc->ItemPlatte(); }

  TItemTreeModel Model;
  TItemLine *L1 = nullptr, *L2 = nullptr, *L3 = nullptr;
  TItemGruppe* G = nullptr;
};

TEST_F(ItemTreeTest, BuildsOneNodePerItemLinkedBothWays) {
  TTreeNode* R = Model.RootNode();
  ASSERT_TRUE(R);
  EXPECT_EQ(R->Item(), Root());
  EXPECT_TRUE(R->Expanded);
  EXPECT_EQ(NodeOrder(R), (std::vector<TItemBase*>{G, L3}));
  EXPECT_EQ(NodeOrder(Node(G)), (std::vector<TItemBase*>{L1, L2}));
  EXPECT_EQ(L1->TreeNode(), Node(L1));
  EXPECT_EQ(Node(L1)->Text(), L1->GetInfo());
  EXPECT_TRUE(Node(L1)->Checked);
  // Off: the nodes go and the items forget them.
  Model.SetTreeMode(false);
  EXPECT_FALSE(Model.RootNode());
  EXPECT_EQ(L1->TreeNode(), nullptr);
}

TEST_F(ItemTreeTest, DropOnGroupLabelMakesTheItemItsLastChildAndUndoTakesItBack) {
  TTreeNode* N3 = Node(L3);
  ASSERT_TRUE(Model.Drop(N3, Node(G), A::Label));
  EXPECT_EQ(Order(G), (std::vector<TItemBase*>{L1, L2, L3}));
  EXPECT_EQ(Order(Root()), (std::vector<TItemBase*>{G}));
  EXPECT_EQ(N3->Parent(), Node(G));
  EXPECT_EQ(NodeOrder(Node(G)), (std::vector<TItemBase*>{L1, L2, L3}));
  EXPECT_TRUE(Doc->Modified());
  Doc->Undo();
  EXPECT_EQ(Order(Root()), (std::vector<TItemBase*>{G, L3}));
  EXPECT_EQ(Order(G), (std::vector<TItemBase*>{L1, L2}));
  // The tree was built again from the structure.
  EXPECT_EQ(NodeOrder(Model.RootNode()), (std::vector<TItemBase*>{G, L3}));
}

TEST_F(ItemTreeTest, DropOnAnItemsLabelOrIndentGoesBeforeIt) {
  ASSERT_TRUE(Model.Drop(Node(L2), Node(L3), A::Label));
  EXPECT_EQ(Order(Root()), (std::vector<TItemBase*>{G, L2, L3}));
  EXPECT_EQ(NodeOrder(Model.RootNode()), (std::vector<TItemBase*>{G, L2, L3}));
  ASSERT_TRUE(Model.Drop(Node(L3), Node(L1), A::Indent));
  EXPECT_EQ(Order(G), (std::vector<TItemBase*>{L3, L1}));
  // A group's indent counts as an item's: before the group.
  ASSERT_TRUE(Model.Drop(Node(L2), Node(G), A::Indent));
  EXPECT_EQ(Order(Root()), (std::vector<TItemBase*>{L2, G}));
}

TEST_F(ItemTreeTest, DropBelowTheLastNodeAppendsToItsList) {
  // The last visible node is L3, the root's last element.
  std::vector<TTreeNode*> Visible = Model.Nodes(false);
  ASSERT_EQ(Visible.back()->Item(), L3);
  ASSERT_TRUE(Model.Drop(Node(L1), Visible.back(), A::Nowhere));
  EXPECT_EQ(Order(Root()), (std::vector<TItemBase*>{G, L3, L1}));
  EXPECT_EQ(Order(G), (std::vector<TItemBase*>{L2}));
  EXPECT_EQ(NodeOrder(Model.RootNode()), (std::vector<TItemBase*>{G, L3, L1}));
  // Inside an open group the last node's list is the group's.
  ASSERT_TRUE(Model.Drop(Node(L1), Node(L2), A::Label));
  ASSERT_TRUE(Model.SetExpanded(Node(G), true));
  ASSERT_TRUE(Model.Drop(Node(L3), Node(G), A::Label));
  Visible = Model.Nodes(false);
  ASSERT_EQ(Visible.back()->Item(), L3);
  ASSERT_TRUE(Model.Drop(Node(L2), Visible.back(), A::Nowhere));
  EXPECT_EQ(Order(G), (std::vector<TItemBase*>{L1, L3, L2}));
}

TEST_F(ItemTreeTest, RefusedDropsChangeAndRecordNothing) {
  for (A Area : {A::Right, A::Button, A::StateIcon, A::Above, A::Below, A::ToLeft, A::ToRight}) {
    EXPECT_FALSE(Model.Drop(Node(L3), Node(G), Area)) << int(Area);
  }
  // Onto itself, into its own element, or the root moved.
  EXPECT_FALSE(Model.AcceptDrag(Node(L3), Node(L3)));
  EXPECT_TRUE(Model.AcceptDrag(Node(L3), Node(L1)));
  EXPECT_FALSE(Model.AcceptDrag(nullptr, Node(L1)));
  EXPECT_FALSE(Model.Drop(Node(L3), Node(L3), A::Label));
  EXPECT_FALSE(Model.Drop(Node(G), Node(L1), A::Label));
  EXPECT_FALSE(Model.Drop(Model.RootNode(), Node(L1), A::Label));
  // Before the root: it has no list.
  EXPECT_FALSE(Model.Drop(Node(L3), Model.RootNode(), A::Indent));
  EXPECT_EQ(Order(Root()), (std::vector<TItemBase*>{G, L3}));
  EXPECT_EQ(Order(G), (std::vector<TItemBase*>{L1, L2}));
  EXPECT_TRUE(Doc->UndoList().IsEmpty());
  EXPECT_FALSE(Doc->Modified());
}

TEST_F(ItemTreeTest, UntickingAGroupCollapsesDisablesAndRefusesExpanding) {
  TTreeNode* NG = Node(G);
  ASSERT_TRUE(NG->Expanded || Model.SetExpanded(NG, true));
  Model.CheckClicked(NG, false);
  EXPECT_FALSE(NG->Expanded);
  EXPECT_EQ(G->Enabled(), 0);
  EXPECT_TRUE(Doc->Modified());
  EXPECT_FALSE(Model.CanExpand(NG));
  EXPECT_FALSE(Model.SetExpanded(NG, true));
  EXPECT_FALSE(NG->Expanded);
  // Its elements are disabled through it.
  EXPECT_FALSE(Model.CanExpand(Node(L1)));
  Model.CheckClicked(NG, true);
  EXPECT_EQ(G->Enabled(), 1);
  EXPECT_TRUE(Model.SetExpanded(NG, true));
}

TEST_F(ItemTreeTest, SelectionFollowsTheNodesWithoutTheRoot) {
  Model.SelectionChanged({Node(L3)});
  EXPECT_EQ(Doc->AktItem(), L3);
  Model.SelectionChanged({Model.RootNode()});
  EXPECT_EQ(Doc->AktItem(), nullptr);
  EXPECT_EQ(Doc->SelectList().Count(), 0);
  Model.SelectionChanged({Model.RootNode(), Node(L1), Node(L3)});
  const std::vector<TItemBase*> Sel = Doc->SelectList().Items();
  EXPECT_EQ(Sel, (std::vector<TItemBase*>{L1, L3}));
  // The document's current item selects its node, and only that one.
  Doc->SelectItem(nullptr);
  Doc->SetAktItem(L2);
  Model.AktItemChanged();
  EXPECT_EQ(Model.SelectedNodes(), (std::vector<TTreeNode*>{Node(L2)}));
  // Nothing of the tree acts while it is disabled.
  Model.SetEnabled(false);
  Model.SelectionChanged({Node(L3)});
  EXPECT_EQ(Doc->AktItem(), L2);
}

TEST_F(ItemTreeTest, LabelEditSetsTheInfoAndShowsTheDisplayName) {
  TTreeNode* N = Node(L3);
  ASSERT_TRUE(Model.BeginEdit(N));
  EXPECT_FALSE(Model.BeginEdit(Node(L1)));  // one edit at a time
  Model.EndEdit(N, "Kante vorn");
  EXPECT_EQ(L3->Info(), "Kante vorn");
  EXPECT_EQ(N->Text(), L3->GetInfo());
  EXPECT_TRUE(Model.BeginEdit(Node(L1)));
}

TEST_F(ItemTreeTest, NodesOfDeletedItemsAreLeftAlone) {
  // Without the structure event the node outlives L3.
  Doc->OnStructureChanged = nullptr;
  Doc->SelectItem(L3);
  Doc->DeleteSelected();
  TTreeNode* Stale = nullptr;
  for (TTreeNode* N : Model.Nodes())
    if (!N->Item() && N != Model.RootNode()) Stale = N;
  ASSERT_TRUE(Stale);
  EXPECT_FALSE(Model.Drop(Stale, Node(G), A::Label));
  Model.BuildItemTree();  // frees the stale node without touching L3
  EXPECT_EQ(NodeOrder(Model.RootNode()), (std::vector<TItemBase*>{G}));
}

TEST_F(ItemTreeTest, ViewShowsTheModelAndDropsAtPoints) {
  TItemTreeView View(&Model);
  View.resize(300, 300);
  View.show();
  ASSERT_EQ(View.topLevelItemCount(), 1);
  QTreeWidgetItem* Top = View.topLevelItem(0);
  EXPECT_EQ(Top->childCount(), 2);
  EXPECT_EQ(View.NodeOf(Top->child(1)), Node(L3));
  // Selecting L3's row and dropping on G's label.
  View.ItemOf(Node(L3))->setSelected(true);
  EXPECT_EQ(Doc->AktItem(), L3);
  const QRect R = View.visualItemRect(View.ItemOf(Node(G)));
  std::vector<TTreeNode*> Nodes;
  const auto Rows = View.VisibleRows(&Nodes);
  const TTreeMetrics M = View.Metrics();
  // The middle of G's label.
  const int X = M.Left + (Node(G)->Level() + 1) * M.Indent + M.StateWidth + 4;
  ASSERT_EQ(ItemTreeHitTest(Rows, M, X, R.center().y()).Area, A::Label);
  ASSERT_TRUE(View.DropAt(QPoint(X, R.center().y())));
  EXPECT_EQ(Order(G).back(), L3);
  EXPECT_EQ(View.ItemOf(Node(G))->childCount(), 3);
}

// Items read from a document have the group they were read into as owner.
// However one leaves that group (dropped elsewhere in the tree, put back by
// undo's restructure record, or set free by "Gruppe auflösen" of a contour),
// it takes the group it joins as owner before it joins: freeing the group it
// left, then the item, then the document reaches no freed memory (the
// AddressSanitizer build checks every row).
TEST_F(ItemTreeTest, ItemsLeavingALoadedGroupTakeTheirNewGroupAsOwner) {
  // Root: G (L1, L2), L3, K (a contour of two lines).
  auto K = NewItem<TItemKontur>(nullptr);
  K->AddElement(NewLine(30));
  K->AddElement(NewLine(40));
  Doc->AddItem(K.release());
  const std::string File = (Dir / "moved.LDF").string();
  Doc->SaveToFile(File);
  auto Reopen = [&] {
    Doc->OnStructureChanged = nullptr;
    Model.SetDocument(nullptr);
    Doc = std::make_unique<TKelmDoc>();
    Doc->SetUseUndo(true);
    Doc->OnStructureChanged = [this](TPersistent*) { Model.StructureChanged(); };
    Model.SetDocument(Doc.get());
    Model.SetTreeMode(true);
    Doc->LoadFromFile(File);
  };
  auto Owner = [](TItemBase* I) { return I->TBaseObject::GetParent(); };
  enum TRoute { DropDeleteGroupThenItem, DropDeleteGroupUndoBoth, UngroupContourDeleteBoth };
  for (TRoute Route : {DropDeleteGroupThenItem, DropDeleteGroupUndoBoth, UngroupContourDeleteBoth}) {
    SCOPED_TRACE(Route);
    Reopen();
    ASSERT_EQ(Root()->Count(), 3);
    auto* Group = dynamic_cast<TItemGruppe*>(Root()->Elements().Items(0));
    TItemBase* Last = Root()->Elements().Items(1);
    auto* Path = dynamic_cast<TItemKontur*>(Root()->Elements().Items(2));
    ASSERT_TRUE(Group && Path);
    TItemBase* Moved = Route == UngroupContourDeleteBoth ? Path->First() : Group->First();
    ASSERT_EQ(Owner(Moved), Route == UngroupContourDeleteBoth ? Path : Group);
    switch (Route) {
      case DropDeleteGroupThenItem:
        ASSERT_TRUE(Model.Drop(Node(Moved), Node(Last), A::Label));
        EXPECT_EQ(Owner(Moved), Root());
        Doc->RemoveItem(Group);
        Doc->RemoveItem(Moved);
        EXPECT_EQ(Root()->Count(), 2);
        break;
      case DropDeleteGroupUndoBoth: {
        ASSERT_TRUE(Model.Drop(Node(Moved), Node(Last), A::Label));
        Doc->RemoveItem(Group);
        Doc->Undo();  // the group comes back under its old id
        Doc->Undo();  // and the item back into it
        auto* Back = dynamic_cast<TItemGruppe*>(Root()->Elements().First());
        ASSERT_TRUE(Back);
        EXPECT_EQ(Back->First(), Moved);
        EXPECT_EQ(Owner(Moved), Back);
        Doc->RemoveItem(Moved);
        EXPECT_EQ(Back->Count(), 1);
        break;
      }
      case UngroupContourDeleteBoth:
        Doc->SetAktItem(Path);
        Doc->GruppeAufloesen();
        ASSERT_EQ(Root()->Count(), 5);  // the contour stays, empty
        EXPECT_EQ(Moved->GetParentItem(), Root());
        EXPECT_EQ(Owner(Moved), Root());
        Doc->RemoveItem(Moved);
        Path->EvaluateAll();
        Doc->RemoveItem(Path);
        EXPECT_EQ(Root()->Count(), 3);
        break;
    }
  }
  Reopen();
}

}  // namespace
}  // namespace kl::test
