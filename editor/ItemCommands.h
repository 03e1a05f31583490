// What the editor window offers for working on items: the menu entries that
// create items, the pop-up commands on the selection, the property panel
// with OK, Abbrechen, Sichern and Zufügen in which the edited item's form is
// embedded, the item tree and the user buttons. TItemCommands holds the
// rules and the state the window shows; the widgets below show it.
#pragma once
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include "editor/ItemTree.h"
#include "editor/UserButtons.h"
#include "platform/Types.h"

class QAction;
class QMenu;
class QMenuBar;

namespace kl {

class TKelmDoc;

// One entry of the item menus: menu caption, entry caption, item type.
struct TNewItemEntry {
  const char* Menu;
  const char* Caption;
  Integer Type;
  const char* Name;  // the action's objectName
};
constexpr Integer NewItemEntryCount = 18;
extern const TNewItemEntry NewItemEntries[NewItemEntryCount];

class TItemCommands {
public:
  TItemCommands();
  ~TItemCommands();
  TItemCommands(const TItemCommands&) = delete;
  TItemCommands& operator=(const TItemCommands&) = delete;

  TKelmDoc* Document() const { return FDoc; }
  // The tree follows; the window installs the document events.
  void SetDocument(TKelmDoc* Doc);
  TItemTreeModel& Tree() { return FTree; }
  TUserButtons& UserButtons() { return FButtons; }

  // --- what the window shows ---
  bool SaveVisible() const { return FSaveVisible; }
  bool AddVisible() const { return FAddVisible; }
  // "Bearbeiten", "Löschen", "Umdrehen", "aktivieren", "sperren",
  // "Gruppieren" and BtnDelete.
  bool SelectionActions() const { return FSelectionActions; }
  bool UngroupEnabled() const { return FUngroupEnabled; }
  bool PanelRightVisible() const { return FPanelRightVisible; }
  Integer PanelRightWidth() const { return FPanelRightWidth; }
  Integer ContainerHeight() const { return FContainerHeight; }
  bool TreeEnabled() const { return FTree.Enabled(); }
  bool TreeMode() const { return FTree.TreeMode(); }

  // --- the window's parts these commands use ---
  // The box the edited item's form is embedded in.
  std::function<QWidget*()> OnGetContainer;
  // BtnView is down.
  std::function<bool()> OnViewButtonDown;
  // The machine-program view shown (true) or hidden; the splitter's right
  // half follows the tree mode (ShowNcView).
  std::function<void(bool Show)> OnShowNcProgramView;
  std::function<void(bool On)> OnShowNcView;
  std::function<void()> OnResetSimulator;
  std::function<void()> OnEndConstruction;
  // A job-list document is being edited (the panel parameters are locked).
  std::function<bool()> OnEditingJobDocument;
  // The panel-parameters dialog; the dialog itself unless replaced.
  std::function<bool(TKelmDoc* Doc, bool Locked)> OnPanelParams;
  // The user-button editor; the dialog itself unless replaced.
  std::function<bool(const std::string& Section)> OnEditUserButton;
  // Anything shown changed.
  std::function<void()> OnChanged;

  // --- item commands (each does nothing without a document) ---
  void NewItem(Integer Type);
  void PMObjEditClick();
  void DeleteClick();
  void ReverseClick();
  void EnableClick(bool Value);
  void GroupClick();
  void UngroupClick();
  void ParameterClick();
  void UndoClick();
  void OkClick();
  void CancelEdit();
  void AddClick();
  void SaveClick();

  // --- document events ---
  void AktItemChanged();
  void SelectionCountChanged();
  void EdItemChanged();
  void StructureChanged();

  // The tree shown instead of the machine-program view.
  void SetTreeMode(bool On);

private:
  void ShowEditButtons(bool Save, bool Add);
  void Changed() {
    if (OnChanged) OnChanged();
  }

  TKelmDoc* FDoc = nullptr;
  TItemTreeModel FTree;
  TUserButtons FButtons;
  bool FSaveVisible = true;
  bool FAddVisible = false;
  bool FSelectionActions = false;
  bool FUngroupEnabled = false;
  bool FPanelRightVisible = false;
  Integer FPanelRightWidth = 0;
  Integer FContainerHeight = 0;
};

// The item menus and the pop-up commands as actions on the commands.
class TItemMenus {
public:
  explicit TItemMenus(TItemCommands* Commands, QWidget* Owner);

  // "&Bohren", "&Fräsen" and "Spannen" added to the menu bar, before the
  // menu of Before when given.
  void AddItemMenus(QMenuBar* Bar, QAction* Before = nullptr);
  // The pop-up entries on the selection, before Before when given; "Zoom
  // Alles", "Vollbild-Modus" and "Parameter" are the window's own.
  void FillPopup(QMenu* Popup, QAction* Before = nullptr);
  QAction* NewItemAction(Integer Type) const;
  QAction* Edit() const { return FEdit; }
  QAction* Delete() const { return FDelete; }
  QAction* Reverse() const { return FReverse; }
  QAction* Enable() const { return FEnable; }
  QAction* Disable() const { return FDisable; }
  QAction* Group() const { return FGroup; }
  QAction* Ungroup() const { return FUngroup; }
  // Enables the entries as the commands say.
  void Sync();

private:
  TItemCommands* FCommands;
  QWidget* FOwner;
  std::vector<QAction*> FNew;
  QAction* FEdit;
  QAction* FDelete;
  QAction* FReverse;
  QAction* FEnable;
  QAction* FDisable;
  QAction* FGroup;
  QAction* FUngroup;
};

}  // namespace kl
