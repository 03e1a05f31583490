/*
 * Shows a document's items as a tree and carries the user's selecting, ticking, renaming and
 * dragging back into the document. The model owns the nodes and the view mirrors them in widget
 * rows. User actions reach the view as Qt signals and events, go to the model and from there to
 * the document; the model answers through its three callbacks, on which the view redraws. Two
 * flags break the loops: FFilling mutes the view's signal handlers while it writes rows itself,
 * and FSyncing keeps the document's echo from resetting a selection that is being passed on.
 */
#include "editor/ItemTree.h"
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>
#include "document/KelmDocs.h"
#include "editor/QtStrings.h"
#include "geometry/GlobUtil.h"
#include "items/Typeitem.h"

namespace kl {

// ---------------------------------------------------------------------------
// Nodes

TTreeNode::~TTreeNode() {
  // The item may be freed before its node; it is only touched when it is
  // still there and still shows this node.
  if (TItemBase* I = Item())
    if (I->TreeNode() == this) I->SetTreeNode(nullptr);
  FItem = nullptr;
}

void TTreeNode::SetText(const std::string& T) {
  if (T == FText) return;
  FText = T;
  if (FOwner) FOwner->NodeChanged(this);
}

// The stored pointer is only compared here, not followed: it counts as alive when the lookup by id
// returns the same address. An Exception from the lookup means the item is gone, so callers must
// be ready for null.
TItemBase* TTreeNode::Item() const {
  if (!FItem || FItemId == 0) return nullptr;
  try {
    return FindItemById(FItemId) == FItem ? FItem : nullptr;
  } catch (const Exception&) {
    return nullptr;
  }
}

// The root gives 0. A node not yet in its parent's list gives -1, which is the case while NewNode
// links it, before AddGroupNodes appends it.
Integer TTreeNode::Index() const {
  if (!FParent) return 0;
  const auto& C = FParent->FChildren;
  for (std::size_t I = 0; I < C.size(); ++I)
    if (C[I].get() == this) return static_cast<Integer>(I);
  return -1;
}

// The pointer and the id are set before the item learns of the node, so that Item() already
// answers if SetTreeNode calls back into it.
void TTreeNode::Link(TItemBase* Item) {
  FItem = Item;
  FItemId = Item ? Item->Id() : 0;
  Checked = Item && Item->Enabled() != 0;
  if (Item) Item->SetTreeNode(this);
}

// ---------------------------------------------------------------------------
// Hit test and drop rule

TTreeHit ItemTreeHitTest(const std::vector<TTreeRow>& Rows, const TTreeMetrics& M, Integer X,
                         Integer Y) {
  // The height is tested before the width, so a point outside in both directions counts as Above
  // or Below.
  TTreeHit H;
  if (Y < 0) {
    H.Area = TTreeHitArea::Above;
    return H;
  }
  if (Y >= M.ClientHeight) {
    H.Area = TTreeHitArea::Below;
    return H;
  }
  if (X < 0) {
    H.Area = TTreeHitArea::ToLeft;
    return H;
  }
  if (X >= M.ClientWidth) {
    H.Area = TTreeHitArea::ToRight;
    return H;
  }
  for (std::size_t R = 0; R < Rows.size(); ++R) {
    const TTreeRow& Row = Rows[R];
    if (Y < Row.Top || Y >= Row.Top + Row.Height) continue;
    H.Row = static_cast<Integer>(R);
    // From here X1 is measured from the start of the row's content and shrinks by each part
    // passed. With Indent 20, StateWidth 17, IconWidth 0, a decorated root and a row of level 1,
    // the indent ends at 40: X1 25 hits the button if the row has children, 45 the state icon (5 <
    // 17), and 60 lies 3 into the label.
    Integer X1 = X - M.Left;
    const Integer Levels = Row.Level + (M.RootDecorated ? 1 : 0);
    const Integer IndentEnd = Levels * M.Indent;
    if (X1 < IndentEnd) {
      // The last indent step holds the expand button of a node with children.
      H.Area = Row.HasChildren && X1 >= IndentEnd - M.Indent ? TTreeHitArea::Button
                                                             : TTreeHitArea::Indent;
      return H;
    }
    X1 -= IndentEnd;
    if (X1 < M.StateWidth) {
      H.Area = TTreeHitArea::StateIcon;
      return H;
    }
    X1 -= M.StateWidth;
    if (X1 < M.IconWidth) {
      H.Area = TTreeHitArea::Icon;
      return H;
    }
    X1 -= M.IconWidth;
    H.Area = X1 < Row.LabelWidth ? TTreeHitArea::Label : TTreeHitArea::Right;
    return H;
  }
  return H;  // no row: below the last node
}

// The expand button, the state icon, the space right of the label and points outside the client
// area refuse the drop. Dropping on the indent is the way to put an item before a group instead of
// into it.
TTreeDropKind DecideTreeDrop(TTreeHitArea Area, bool TargetIsGroup) {
  switch (Area) {
    case TTreeHitArea::Label:
    case TTreeHitArea::Icon:
      return TargetIsGroup ? TTreeDropKind::IntoGroup : TTreeDropKind::Before;
    case TTreeHitArea::Nowhere:
      return TTreeDropKind::Append;
    case TTreeHitArea::Indent:
      return TTreeDropKind::Before;
    default:
      return TTreeDropKind::None;
  }
}

// ---------------------------------------------------------------------------
// Model

TItemTreeModel::TItemTreeModel() = default;

// The callbacks go first, so that nothing reaches the view while the nodes are being destroyed.
TItemTreeModel::~TItemTreeModel() {
  OnRebuilt = nullptr;
  OnNodeChanged = nullptr;
  OnSelectionChanged = nullptr;
  FRoot.reset();
}

// The old nodes go while FDoc still names their document. The new document's tree is not built
// here; that waits for StructureChanged in tree mode or for SetTreeMode.
void TItemTreeModel::SetDocument(TKelmDoc* Doc) {
  if (Doc == FDoc) return;
  Clear();
  FDoc = Doc;
}

void TItemTreeModel::SetEnabled(bool E) {
  FEnabled = E;
  if (!E) FEditing = nullptr;
}

void TItemTreeModel::SetTreeMode(bool On) {
  FTreeMode = On;
  if (On) {
    BuildItemTree();
  } else {
    Clear();
    if (FDoc) FDoc->SetAktItem(nullptr);
  }
}

// FEditing points into the tree, so it is dropped before the nodes are. The view is told only if
// there was a tree.
void TItemTreeModel::Clear() {
  FEditing = nullptr;
  if (!FRoot) return;
  FRoot.reset();
  if (OnRebuilt) OnRebuilt();
}

std::unique_ptr<TTreeNode> TItemTreeModel::NewNode(TTreeNode* Parent, TItemBase* Item) {
  auto N = std::make_unique<TTreeNode>(this, Parent);
  N->Link(Item);
  return N;
}

// Replaces the whole tree: the former nodes are freed, and of their open states nothing is carried
// over; just the root is opened. OnRebuilt is also called when there is no root item, so that the
// view empties itself.
void TItemTreeModel::BuildItemTree() {
  FEditing = nullptr;
  FRoot.reset();
  TItemPlatte* Root = FDoc ? FDoc->ItemPlatte() : nullptr;
  if (Root) {
    BeginWait();
    FBuilding = true;
    try {
      FRoot = NewNode(nullptr, Root);
      AddGroupNodes(FRoot.get(), Root);
      FRoot->Expanded = true;
      if (TTreeNode* N = NodeOf(FDoc->AktItem())) N->Selected = true;
    } catch (...) {
      // The flag and the wait state are undone before the exception travels on, so BeginWait and
      // EndWait stay paired.
      FBuilding = false;
      EndWait();
      throw;
    }
    FBuilding = false;
    EndWait();
  }
  if (OnRebuilt) OnRebuilt();
}

void TItemTreeModel::AddGroupNodes(TTreeNode* Parent, TItemGruppe* Group) {
  if (!Parent || !Group) return;
  for (const auto& E : Group->Elements().Nodes()) {
    // The children are held by unique_ptr, so a node's address survives the growth of this vector;
    // the recursion and the view's rows rely on that.
    Parent->FChildren.push_back(NewNode(Parent, E.get()));
    if (auto* G = dynamic_cast<TItemGruppe*>(E.get()))
      AddGroupNodes(Parent->FChildren.back().get(), G);
  }
}

// Lists a node before its children. With All false, a closed node is listed but its descendants
// are left out.
std::vector<TTreeNode*> TItemTreeModel::Nodes(bool All) const {
  std::vector<TTreeNode*> R;
  std::function<void(TTreeNode*)> Walk = [&](TTreeNode* N) {
    R.push_back(N);
    if (!All && !N->Expanded) return;
    for (const auto& C : N->FChildren) Walk(C.get());
  };
  if (FRoot) Walk(FRoot.get());
  return R;
}

// Searches the whole list by address, then asks Item() to confirm that the item still lives, as a
// freed item's address may have been used again.
TTreeNode* TItemTreeModel::NodeOf(const TItemBase* Item) const {
  if (!Item) return nullptr;
  for (TTreeNode* N : Nodes())
    if (N->FItem == Item && N->Item()) return N;
  return nullptr;
}

std::vector<TTreeNode*> TItemTreeModel::SelectedNodes() const {
  std::vector<TTreeNode*> R;
  for (TTreeNode* N : Nodes())
    if (N->Selected) R.push_back(N);
  return R;
}

// Null clears the selection. The flags are complete before the callback runs, since the view reads
// them from there.
void TItemTreeModel::SelectOnly(TTreeNode* Node) {
  for (TTreeNode* N : Nodes()) N->Selected = N == Node;
  // A selected node is shown: its parents open.
  for (TTreeNode* P = Node ? Node->Parent() : nullptr; P; P = P->Parent()) P->Expanded = true;
  if (OnSelectionChanged) OnSelectionChanged();
}

void TItemTreeModel::AktItemChanged() {
  // While SelectionChanged passes several nodes on, the document may report a new active item;
  // SelectOnly would then cut the selection down to one node.
  if (!FTreeMode || FSyncing) return;
  SelectOnly(FDoc ? NodeOf(FDoc->AktItem()) : nullptr);
}

void TItemTreeModel::StructureChanged() {
  if (FTreeMode) BuildItemTree();
}

// One selected node makes its item the active one, or none if it is the root. Several are added to
// the document's selection one by one without the root: root, A and B selected pass on A and B.
void TItemTreeModel::SelectionChanged(const std::vector<TTreeNode*>& Selected) {
  if (!FEnabled) return;
  for (TTreeNode* N : Nodes())
    N->Selected = std::find(Selected.begin(), Selected.end(), N) != Selected.end();
  if (!FDoc) return;
  TItemBase* Root = FRoot ? FRoot->Item() : nullptr;
  FSyncing = true;
  try {
    FDoc->SelectItem(nullptr);
    if (Selected.size() == 1) {
      TItemBase* I = Selected.front()->Item();
      FDoc->SetAktItem(I == Root ? nullptr : I);
    } else {
      for (TTreeNode* N : Selected) {
        TItemBase* I = N->Item();
        if (I && I != Root) FDoc->SelectItem(I);
      }
    }
  } catch (...) {
    // Left set, the flag would make AktItemChanged ignore all later changes.
    FSyncing = false;
    throw;
  }
  FSyncing = false;
}

void TItemTreeModel::CheckClicked(TTreeNode* Node, bool Ticked) {
  if (!FEnabled || !FDoc || !Node) return;
  TItemBase* I = Node->Item();
  if (!I) return;
  Node->Checked = Ticked;
  // An unticked node is closed here, and the NodeChanged call at the end lets the view follow.
  if (!Ticked) Node->Expanded = false;
  I->SetEnabled(Ticked ? 1 : 0);
  FDoc->SetModified(true);
  FDoc->RedrawPlatte();
  FDoc->DisplayChanged();
  NodeChanged(Node);
}

bool TItemTreeModel::CanExpand(TTreeNode* Node) const {
  if (!Node) return false;
  TItemBase* I = Node->Item();
  return I && !I->GetDisabled();
}

// Closing works even while the tree is disabled; opening needs an enabled tree and an item that is
// not disabled. False tells the view to close its row again.
bool TItemTreeModel::SetExpanded(TTreeNode* Node, bool On) {
  if (!Node) return false;
  if (On && (!FEnabled || !CanExpand(Node))) return false;
  Node->Expanded = On;
  return true;
}

// One edit at a time: a set FEditing refuses the next, so each edit must finish through EndEdit or
// CancelEdit.
bool TItemTreeModel::BeginEdit(TTreeNode* Node) {
  if (!FEnabled || !Node || FEditing || !Node->Item()) return false;
  FEditing = Node;
  return true;
}

void TItemTreeModel::EndEdit(TTreeNode* Node, const std::string& Text) {
  // Cleared before the item is checked, so that an edit also ends when its item is gone.
  FEditing = nullptr;
  TItemBase* I = Node ? Node->Item() : nullptr;
  if (!I) return;
  I->SetInfo(Text);
  // Linking again writes the item's display name into the node.
  I->SetTreeNode(nullptr);
  I->SetTreeNode(Node);
  NodeChanged(Node);
}

// The quick test while the mouse moves. Drop tests more, such as a target inside the dragged item.
bool TItemTreeModel::AcceptDrag(TTreeNode* Dragged, TTreeNode* Under) const {
  return FEnabled && Dragged && Under && Dragged != Under;
}

// Node must not be null. It keeps its address and its subtree, so open and selected states survive
// the move. A null Before, or one not found in NewParent, puts it last.
void TItemTreeModel::MoveNode(TTreeNode* Node, TTreeNode* NewParent, TTreeNode* Before) {
  TTreeNode* Old = Node->Parent();
  if (!Old || !NewParent) return;
  auto& From = Old->FChildren;
  auto It = std::find_if(From.begin(), From.end(), [&](const auto& P) { return P.get() == Node; });
  if (It == From.end()) return;
  std::unique_ptr<TTreeNode> Owned = std::move(*It);
  From.erase(It);
  auto& To = NewParent->FChildren;
  // Searched after the erase, because both parents may be the same and erasing invalidates
  // iterators. Moving C before A in A, B, C leaves A, B, finds A and gives C, A, B.
  auto At = std::find_if(To.begin(), To.end(), [&](const auto& P) { return P.get() == Before; });
  To.insert(Before ? At : To.end(), std::move(Owned));
  Node->FParent = NewParent;
}

// Moves the item in the document first, then its node in the same way, so both orders agree
// without a new build. Every refusal comes before UndoStruct, so a refused drop leaves no undo
// step and no change.
bool TItemTreeModel::Drop(TTreeNode* Dragged, TTreeNode* Target, TTreeHitArea Area) {
  if (!FEnabled || !FDoc || !Dragged || !Target || Dragged == Target) return false;
  TItemBase* D = Dragged->Item();
  TItemBase* T = Target->Item();
  if (!D || !T || !D->ParentList()) return false;
  // An item never goes into itself or into one of its own elements.
  for (TItemBase* P = T; P; P = P->GetParentItem())
    if (P == D) return false;
  auto* Group = dynamic_cast<TItemGruppe*>(T);
  const TTreeDropKind Kind = DecideTreeDrop(Area, Group != nullptr);
  if (Kind == TTreeDropKind::None) return false;
  if (Kind != TTreeDropKind::IntoGroup && !T->ParentList()) return false;
  FDoc->UndoStruct(D);
  std::unique_ptr<TItemBase> Owned;
  // An item inside a group has to leave through that group; the cast gives null for one without a
  // parent group, which is then taken from its list.
  if (auto* From = dynamic_cast<TItemGruppe*>(D->GetParentItem()))
    Owned = From->DeleteElement(D);
  else
    Owned = D->ParentList()->DeleteItem(D);
  switch (Kind) {
    case TTreeDropKind::IntoGroup:
      Group->AddElement(Owned.release());
      MoveNode(Dragged, Target, nullptr);
      break;
    case TTreeDropKind::Before:
      T->ParentList()->InsertItem(std::move(Owned), T);
      MoveNode(Dragged, Target->Parent(), Target);
      break;
    default:
      // Append means the end of the list that holds the target, which need not be the outermost
      // one.
      T->ParentList()->InsertItem(std::move(Owned), nullptr);
      MoveNode(Dragged, Target->Parent(), nullptr);
      break;
  }
  FDoc->SetModified(true);
  FDoc->RedrawPlatte();
  if (OnRebuilt) OnRebuilt();
  return true;
}

// ---------------------------------------------------------------------------
// View

namespace {
constexpr int NodeRole = Qt::UserRole + 1;
}

// The view takes over the model's callbacks, so a model serves one view at a time. Qt's own edit
// triggers are off; editing starts in mouseDoubleClickEvent, after the model has agreed.
TItemTreeView::TItemTreeView(TItemTreeModel* Model, QWidget* Parent)
    : QTreeWidget(Parent), FModel(Model) {
  setObjectName("TreeView1");
  setHeaderHidden(true);
  setColumnCount(1);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setDragEnabled(true);
  setAcceptDrops(true);
  setDragDropMode(QAbstractItemView::DragDrop);
  // The drop moves the item itself; the widget must not remove its rows.
  setDefaultDropAction(Qt::CopyAction);
  setAutoExpandDelay(100);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  FModel->OnRebuilt = [this] { Rebuild(); };
  FModel->OnNodeChanged = [this](TTreeNode* N) { Show(N); };
  FModel->OnSelectionChanged = [this] { ShowSelection(); };
  connect(this, &QTreeWidget::itemSelectionChanged, this, [this] {
    if (FFilling) return;
    std::vector<TTreeNode*> Sel;
    for (QTreeWidgetItem* I : selectedItems())
      if (TTreeNode* N = NodeOf(I)) Sel.push_back(N);
    FModel->SelectionChanged(Sel);
  });
  // Qt reports a changed tick and a changed text by the same signal. The tick is compared with the
  // node first; a new text counts only during an edit, and otherwise Show writes the node's text
  // back.
  connect(this, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* I, int) {
    if (FFilling) return;
    TTreeNode* N = NodeOf(I);
    if (!N) return;
    const bool Ticked = I->checkState(0) == Qt::Checked;
    if (Ticked != N->Checked) {
      FModel->CheckClicked(N, Ticked);
      Show(N);
      return;
    }
    if (FModel->Editing() && FromQ(I->text(0)) != N->Text()) FModel->EndEdit(N, FromQ(I->text(0)));
    Show(N);
  });
  connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* I) {
    if (FFilling) return;
    TTreeNode* N = NodeOf(I);
    if (N && !FModel->SetExpanded(N, true)) {
      // The refused row is closed under FFilling, so that this is not taken for the user closing
      // it.
      FFilling = true;
      I->setExpanded(false);
      FFilling = false;
    }
  });
  connect(this, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* I) {
    if (FFilling) return;
    if (TTreeNode* N = NodeOf(I)) FModel->SetExpanded(N, false);
  });
  Rebuild();
}

// The callbacks capture this view and must not outlast it. FModel is used here, so the model has
// to outlive the view.
TItemTreeView::~TItemTreeView() {
  FModel->OnRebuilt = nullptr;
  FModel->OnNodeChanged = nullptr;
  FModel->OnSelectionChanged = nullptr;
}

// The row stores the node's bare address, valid only as long as the node lives. The rows must
// therefore be rebuilt whenever the model replaces its nodes.
TTreeNode* TItemTreeView::NodeOf(const QTreeWidgetItem* Item) const {
  return Item ? reinterpret_cast<TTreeNode*>(Item->data(0, NodeRole).value<quintptr>()) : nullptr;
}

QTreeWidgetItem* TItemTreeView::ItemOf(const TTreeNode* Node) const {
  return FRows.value(Node, nullptr);
}

// Records both directions, node to row in FRows and row to node under NodeRole. Must run with
// FFilling set, since each write to a row raises itemChanged.
void TItemTreeView::Fill(QTreeWidgetItem* Into, TTreeNode* Node) {
  FRows.insert(Node, Into);
  Into->setData(0, NodeRole, QVariant::fromValue(reinterpret_cast<quintptr>(Node)));
  Into->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable |
                 Qt::ItemIsEditable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled);
  Into->setText(0, ToQ(Node->Text()));
  Into->setCheckState(0, Node->Checked ? Qt::Checked : Qt::Unchecked);
  for (const auto& C : Node->Children()) Fill(new QTreeWidgetItem(Into), C.get());
}

void TItemTreeView::Rebuild() {
  FFilling = true;
  FRows.clear();
  clear();
  if (TTreeNode* Root = FModel->RootNode()) {
    auto* Top = new QTreeWidgetItem(this);
    Fill(Top, Root);
    // States are set in a second pass, when the rows stand in the view with their children below
    // them.
    for (TTreeNode* N : FModel->Nodes()) {
      QTreeWidgetItem* I = ItemOf(N);
      if (!I) continue;
      I->setExpanded(N->Expanded);
      I->setSelected(N->Selected);
    }
  }
  FFilling = false;
}

// A node without a row is passed over. FFilling is a plain flag, not a counter, so calling this in
// the middle of Rebuild would unmute the handlers too early.
void TItemTreeView::Show(TTreeNode* Node) {
  QTreeWidgetItem* I = ItemOf(Node);
  if (!I) return;
  FFilling = true;
  I->setText(0, ToQ(Node->Text()));
  I->setCheckState(0, Node->Checked ? Qt::Checked : Qt::Unchecked);
  I->setExpanded(Node->Expanded);
  FFilling = false;
}

void TItemTreeView::ShowSelection() {
  FFilling = true;
  // Parents come before their children, so a selected row's ancestors are open by the time it is
  // scrolled to.
  for (TTreeNode* N : FModel->Nodes()) {
    if (QTreeWidgetItem* I = ItemOf(N)) {
      I->setExpanded(N->Expanded);
      I->setSelected(N->Selected);
      if (N->Selected) scrollToItem(I);
    }
  }
  FFilling = false;
}

// Rows and Nodes grow in step, so a hit's row number also indexes Nodes. itemBelow skips rows
// under closed parents; the tops are viewport coordinates and turn negative for rows scrolled out
// above.
std::vector<TTreeRow> TItemTreeView::VisibleRows(std::vector<TTreeNode*>* Nodes) const {
  std::vector<TTreeRow> Rows;
  for (QTreeWidgetItem* I = topLevelItem(0); I; I = itemBelow(I)) {
    const QRect R = visualItemRect(I);
    TTreeRow Row;
    Row.Top = R.top();
    Row.Height = R.height();
    TTreeNode* N = NodeOf(I);
    Row.Level = N ? N->Level() : 0;
    Row.LabelWidth = fontMetrics().horizontalAdvance(I->text(0)) + 6;
    Row.HasChildren = I->childCount() > 0;
    Rows.push_back(Row);
    if (Nodes) Nodes->push_back(N);
  }
  return Rows;
}

TTreeMetrics TItemTreeView::Metrics() const {
  TTreeMetrics M;
  M.Indent = indentation();
  M.StateWidth = style()->pixelMetric(QStyle::PM_IndicatorWidth) + 4;
  // Fill sets no icons, so the Icon area cannot be hit and the label starts right after the tick
  // box.
  M.IconWidth = 0;
  // Scrolled right by 30, Left is -30, and a click at X 10 is measured as 40 from the content's
  // start.
  M.Left = -horizontalScrollBar()->value();
  M.ClientWidth = viewport()->width();
  M.ClientHeight = viewport()->height();
  M.RootDecorated = rootIsDecorated();
  return M;
}

// With several rows selected, just the first in Qt's list is moved.
TTreeNode* TItemTreeView::Dragged() const {
  const QList<QTreeWidgetItem*> Sel = selectedItems();
  return Sel.isEmpty() ? nullptr : NodeOf(Sel.front());
}

// Below the last row, the last visible node becomes the target and the item is appended to that
// node's list. Elsewhere outside the rows the target stays null and Drop refuses.
bool TItemTreeView::DropAt(const QPoint& P) {
  std::vector<TTreeNode*> Nodes;
  const std::vector<TTreeRow> Rows = VisibleRows(&Nodes);
  const TTreeHit Hit = ItemTreeHitTest(Rows, Metrics(), P.x(), P.y());
  TTreeNode* Target = nullptr;
  if (Hit.Row >= 0)
    Target = Nodes[static_cast<std::size_t>(Hit.Row)];
  else if (Hit.Area == TTreeHitArea::Nowhere && !Nodes.empty())
    Target = Nodes.back();
  return FModel->Drop(Dragged(), Target, Hit.Area);
}

void TItemTreeView::dragEnterEvent(QDragEnterEvent* Event) {
  if (Event->source() == this && FModel->Enabled()) {
    Event->setDropAction(Qt::CopyAction);
    Event->accept();
  } else {
    Event->ignore();
  }
}

void TItemTreeView::dragMoveEvent(QDragMoveEvent* Event) {
  // The base scrolls and opens nodes hovered over; the answer is ours.
  QTreeWidget::dragMoveEvent(Event);
  const QPoint P = Event->position().toPoint();
  TTreeNode* Under = NodeOf(itemAt(P));
  // Treats the space below the last row as DropAt does, so that the cursor allows a drop there.
  if (!Under) {
    std::vector<TTreeNode*> Nodes;
    const auto Rows = VisibleRows(&Nodes);
    if (ItemTreeHitTest(Rows, Metrics(), P.x(), P.y()).Area == TTreeHitArea::Nowhere &&
        !Nodes.empty())
      Under = Nodes.back();
  }
  if (Event->source() == this && FModel->AcceptDrag(Dragged(), Under)) {
    Event->setDropAction(Qt::CopyAction);
    Event->accept();
  } else {
    Event->ignore();
  }
}

// The base class is not called, as it would change the rows itself; they are redrawn through
// OnRebuilt after a successful Drop.
void TItemTreeView::dropEvent(QDropEvent* Event) {
  if (Event->source() != this) {
    Event->ignore();
    return;
  }
  DropAt(Event->position().toPoint());
  Event->setDropAction(Qt::CopyAction);
  Event->accept();
}

// Without the base call a double click does not open or close the node. The model notes the edit
// before the editor opens, because itemChanged takes a new text only while Editing() is set.
void TItemTreeView::mouseDoubleClickEvent(QMouseEvent* Event) {
  QTreeWidgetItem* I = itemAt(Event->position().toPoint());
  if (!I) I = currentItem();
  if (I && FModel->BeginEdit(NodeOf(I))) editItem(I, 0);
}

// Qt comes here after Escape as well as after a commit, which keeps FEditing from staying set and
// blocking the next BeginEdit.
void TItemTreeView::closeEditor(QWidget* Editor, QAbstractItemDelegate::EndEditHint Hint) {
  QTreeWidget::closeEditor(Editor, Hint);
  // A committed edit has ended already; this ends one left without a change.
  if (FModel->Editing()) {
    FModel->CancelEdit();
    if (TTreeNode* N = NodeOf(currentItem())) Show(N);
  }
}

}  // namespace kl
