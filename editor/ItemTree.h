// The tree of a panel's items beside the drawing: one node per item with a
// check box that enables or disables it, selection kept in step with the
// document's, label editing of the item's info text, and drag and drop that
// reorders and regroups items. TItemTreeModel holds the nodes and every rule
// without widgets; TItemTreeView shows a model in a tree widget.
#pragma once
#include <QHash>
#include <QTreeWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "items/TypeBase.h"
#include "platform/Types.h"

namespace kl {

class TItemGruppe;
class TKelmDoc;
class TItemTreeModel;

class TTreeNode : public TItemTreeNode {
public:
  TTreeNode(TItemTreeModel* Owner, TTreeNode* Parent) : FOwner(Owner), FParent(Parent) {}
  ~TTreeNode() override;
  TTreeNode(const TTreeNode&) = delete;
  TTreeNode& operator=(const TTreeNode&) = delete;

  // The item writes its caption here.
  void SetText(const std::string& T) override;
  const std::string& Text() const { return FText; }

  // The item the node shows, none once that item is gone.
  TItemBase* Item() const;
  TTreeNode* Parent() const { return FParent; }
  const std::vector<std::unique_ptr<TTreeNode>>& Children() const { return FChildren; }
  Integer Level() const { return FParent ? FParent->Level() + 1 : 0; }
  Integer Index() const;

  bool Checked = false;
  bool Expanded = false;
  bool Selected = false;

private:
  friend class TItemTreeModel;
  // Links node and item both ways.
  void Link(TItemBase* Item);

  TItemTreeModel* FOwner;
  TTreeNode* FParent;
  std::vector<std::unique_ptr<TTreeNode>> FChildren;
  std::string FText;
  TItemBase* FItem = nullptr;
  Cardinal FItemId = 0;  // the item is looked up by id: it may be freed first
};

// The parts of a tree row that a point can hit.
enum class TTreeHitArea { Nowhere, Above, Below, ToLeft, ToRight, Indent, Button, StateIcon, Icon, Label, Right };

// One visible row: its place and what its left part holds.
struct TTreeRow {
  Integer Top = 0;
  Integer Height = 0;
  Integer Level = 0;       // 0 for a top node
  Integer LabelWidth = 0;  // of the text in pixels
  bool HasChildren = false;
};

struct TTreeMetrics {
  Integer Indent = 20;      // per level
  Integer StateWidth = 16;  // the check box
  Integer IconWidth = 0;
  Integer Left = 0;         // x of level 0's indent (after scrolling)
  Integer ClientWidth = 0;
  Integer ClientHeight = 0;
  bool RootDecorated = true;  // top nodes have a button column too
};

struct TTreeHit {
  Integer Row = -1;  // index into the rows, -1 for none
  TTreeHitArea Area = TTreeHitArea::Nowhere;
};

// What lies at (X, Y): above, below, left or right of the client area, no
// row (below the last one), or a row's indent, button, check box, icon,
// label or the empty part right of its label.
TTreeHit ItemTreeHitTest(const std::vector<TTreeRow>& Rows, const TTreeMetrics& M, Integer X,
                         Integer Y);

enum class TTreeDropKind { None, IntoGroup, Before, Append };
// On the label or icon: a group takes the item as its last element, any
// other target gets it inserted before itself; on the indent: before; below
// the last node: appended to the target's list; elsewhere nothing.
TTreeDropKind DecideTreeDrop(TTreeHitArea Area, bool TargetIsGroup);

class TItemTreeModel {
public:
  TItemTreeModel();
  ~TItemTreeModel();
  TItemTreeModel(const TItemTreeModel&) = delete;
  TItemTreeModel& operator=(const TItemTreeModel&) = delete;

  TKelmDoc* Document() const { return FDoc; }
  // A document change removes every node; the tree is built again when the
  // window says so.
  void SetDocument(TKelmDoc* Doc);

  // While an item is edited the tree is disabled: no event of it acts.
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool E);
  bool TreeMode() const { return FTreeMode; }
  bool TreeSyncing() const { return FSyncing; }
  TTreeNode* RootNode() const { return FRoot.get(); }

  // The view's hooks: everything changed, one node changed, the selection
  // of the nodes changed.
  std::function<void()> OnRebuilt;
  std::function<void(TTreeNode* Node)> OnNodeChanged;
  std::function<void()> OnSelectionChanged;

  // On: the tree is built; off: every node goes and the current item is
  // cleared.
  void SetTreeMode(bool On);
  void BuildItemTree();
  void AddGroupNodes(TTreeNode* Parent, TItemGruppe* Group);
  void Clear();
  // Every node in display order (children of collapsed nodes too when All).
  std::vector<TTreeNode*> Nodes(bool All = true) const;
  TTreeNode* NodeOf(const TItemBase* Item) const;
  std::vector<TTreeNode*> SelectedNodes() const;

  // Document events.
  void AktItemChanged();
  void StructureChanged();

  // Tree events.
  void SelectionChanged(const std::vector<TTreeNode*>& Selected);
  void CheckClicked(TTreeNode* Node, bool Ticked);
  bool CanExpand(TTreeNode* Node) const;
  // False when refused.
  bool SetExpanded(TTreeNode* Node, bool On);
  // Double click: false while an edit is open.
  bool BeginEdit(TTreeNode* Node);
  bool Editing() const { return FEditing != nullptr; }
  void EndEdit(TTreeNode* Node, const std::string& Text);
  void CancelEdit() { FEditing = nullptr; }
  // A node is selected and the node under the mouse is another one.
  bool AcceptDrag(TTreeNode* Dragged, TTreeNode* Under) const;
  // Target is the node under the mouse; with the area Nowhere, the last
  // visible node. True when the structure changed.
  bool Drop(TTreeNode* Dragged, TTreeNode* Target, TTreeHitArea Area);

  void NodeChanged(TTreeNode* Node) {
    if (OnNodeChanged && !FBuilding) OnNodeChanged(Node);
  }

private:
  std::unique_ptr<TTreeNode> NewNode(TTreeNode* Parent, TItemBase* Item);
  void SelectOnly(TTreeNode* Node);
  void MoveNode(TTreeNode* Node, TTreeNode* NewParent, TTreeNode* Before);

  TKelmDoc* FDoc = nullptr;
  std::unique_ptr<TTreeNode> FRoot;
  TTreeNode* FEditing = nullptr;
  bool FEnabled = true;
  bool FTreeMode = false;
  bool FSyncing = false;
  bool FBuilding = false;  // nodes being made report no change
};

// The tree widget of a model: check boxes, several selected rows, label
// editing by double click, dragging rows onto rows.
class TItemTreeView : public QTreeWidget {
public:
  explicit TItemTreeView(TItemTreeModel* Model, QWidget* Parent = nullptr);
  ~TItemTreeView() override;

  TItemTreeModel* Model() const { return FModel; }
  QTreeWidgetItem* ItemOf(const TTreeNode* Node) const;
  TTreeNode* NodeOf(const QTreeWidgetItem* Item) const;
  // The rows and metrics of what is shown now.
  std::vector<TTreeRow> VisibleRows(std::vector<TTreeNode*>* Nodes = nullptr) const;
  TTreeMetrics Metrics() const;
  // The drop at a viewport point of the selected node; what Drop answered.
  bool DropAt(const QPoint& P);
  // Builds the rows from the model.
  void Rebuild();

protected:
  void dragEnterEvent(QDragEnterEvent* Event) override;
  void dragMoveEvent(QDragMoveEvent* Event) override;
  void dropEvent(QDropEvent* Event) override;
  void mouseDoubleClickEvent(QMouseEvent* Event) override;
  void closeEditor(QWidget* Editor, QAbstractItemDelegate::EndEditHint Hint) override;

private:
  void Fill(QTreeWidgetItem* Into, TTreeNode* Node);
  void Show(TTreeNode* Node);
  void ShowSelection();
  TTreeNode* Dragged() const;

  TItemTreeModel* FModel;
  bool FFilling = false;
  // The row of every node: a generation changes the caption of each item it
  // cannot make, one by one.
  QHash<const TTreeNode*, QTreeWidgetItem*> FRows;
};

}  // namespace kl
