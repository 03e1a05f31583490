/*
 * Turns the user's actions on drawing items into calls on the current document and keeps the flags
 * and sizes that the editor window reads to lay itself out. Commands go down to the document; its
 * events come back through AktItemChanged, SelectionCountChanged, EdItemChanged and
 * StructureChanged, which update the state and mostly end in OnChanged. The property panel
 * therefore opens and closes in EdItemChanged, not in the click handlers. The menu half wraps the
 * same commands in Qt actions and copies their enabled state when Sync is called.
 */
#include "editor/ItemCommands.h"
#include <QAction>
#include <QHBoxLayout>
#include <QMenu>
#include <QMenuBar>
#include <QVBoxLayout>
#include <algorithm>
#include "document/KelmDocs.h"
#include "editor/BaseForm.h"
#include "editor/EditUserBtn.h"
#include "editor/PanelParams.h"
#include "editor/QtStrings.h"
#include "geometry/Global.h"
#include "items/Typedisp.h"
#include "items/Typeitem.h"

namespace kl {

// Entries of one menu must stand together, because AddItemMenus starts a new menu whenever the
// caption differs from the previous entry's. FNew runs parallel to this table, so an index means
// the same entry in both.
const TNewItemEntry NewItemEntries[NewItemEntryCount] = {
    {"&Bohren", "&Vertikalbohrung", 2, "MVertikalbohrung"},
    {"&Bohren", "Vertikale Lochreihe", 3, "MVertikaleLochreihe"},
    {"&Bohren", "&Horizontalbohrung", 6, "MHorizontalbohrung"},
    {"&Bohren", "Horizontale Lochreihe", 7, "MHorizontaleLochreihe"},
    {"&Fr\xE4sen", "Kontur&startpunkt", 14, "MKonturstartpunkt"},
    {"&Fr\xE4sen", "&Linie", 8, "MLinie"},
    {"&Fr\xE4sen", "&Bogen", 12, "MBogen"},
    {"&Fr\xE4sen", "&Nut", 13, "MNut"},
    {"&Fr\xE4sen", "&Kreistasche", 10, "MKreistasche"},
    {"&Fr\xE4sen", "&Rechtecktasche", 11, "MRechtecktasche"},
    {"&Fr\xE4sen", "Karnisbogen", 18, "MKarnisbogen"},
    {"&Fr\xE4sen", "Ellipse", 26, "MEllipse"},
    {"&Fr\xE4sen", "Text", 21, "MText"},
    {"&Fr\xE4sen", "DIN-Code", 23, "MDINCode"},
    {"Spannen", "Sauger rund", 24, "MSaugerRund"},
    {"Spannen", "Sauger eckig", 25, "MSaugerEckig"},
    {"Spannen", "Traversen-Sauger", 30, "MTraversenSauger"},
    {"Spannen", "Traverse", 29, "MTraverse"}};

namespace {
// The translation file names a menu by its object name: "&Fr\xE4sen" is
// "MFraesen".
QString ItemMenuName(const std::string& Caption) {
  std::string Name = "M";
  for (char C : Caption) {
    if (C == '&') continue;
    // Only this umlaut is transliterated. Any other Latin-1 byte would reach fromStdString, which
    // expects UTF-8, and spoil the object name.
    if (C == '\xE4') Name += "ae";
    else Name += C;
  }
  return QString::fromStdString(Name);
}

// A form narrower than this is widened: the panel's buttons need the room.
constexpr Integer MinPanelWidth = 192;
}  // namespace

TItemCommands::TItemCommands() {
  // The lambda looks up OnEndConstruction when it runs, so the window may set that callback after
  // construction. Capturing this is sound because the class cannot be copied.
  FButtons.OnEndConstruction = [this] {
    if (OnEndConstruction) OnEndConstruction();
  };
  FButtons.OnCancelEdit = [this] { CancelEdit(); };
  FButtons.OnCreateUserItem = [this](const std::string& Section) {
    if (FDoc) FDoc->CreateUserItem(Section);
  };
  FButtons.OnIsEditing = [this] { return FDoc && FDoc->EdItem(); };
  FButtons.OnShowEditButtons = [this](bool Save, bool Add) { ShowEditButtons(Save, Add); };
  FButtons.OnEditButton = [this](const std::string& Section) {
    if (OnEditUserButton) return OnEditUserButton(Section);
    TEditUserBtn Dlg;
    return Dlg.Execute(Section);
  };
}

TItemCommands::~TItemCommands() = default;

void TItemCommands::SetDocument(TKelmDoc* Doc) {
  FDoc = Doc;
  FTree.SetDocument(Doc);
}

void TItemCommands::ShowEditButtons(bool Save, bool Add) {
  FSaveVisible = Save;
  FAddVisible = Add;
  Changed();
}

void TItemCommands::NewItem(Integer Type) {
  if (!FDoc) return;
  FDoc->CreateItem(Type);
  // A new item offers Sichern but not Zufügen; editing an existing one, in PMObjEditClick, offers
  // the reverse.
  ShowEditButtons(true, false);
  FButtons.SetActiveUserButton(0);
}

void TItemCommands::PMObjEditClick() {
  // While a form is embedded in the panel, a second edit is refused; ReverseClick has the same
  // guard.
  if (!FDoc || FPanelRightVisible) return;
  FDoc->EditAktItem();
  ShowEditButtons(false, true);
  FButtons.SetActiveUserButton(0);
}

void TItemCommands::DeleteClick() {
  if (FDoc) FDoc->DeleteSelected();
}

void TItemCommands::ReverseClick() {
  if (FDoc && !FPanelRightVisible) FDoc->ReverseItem();
}

void TItemCommands::EnableClick(bool Value) {
  if (FDoc) FDoc->EnableSelected(Value);
}

void TItemCommands::GroupClick() {
  if (FDoc) FDoc->Gruppieren();
}

void TItemCommands::UngroupClick() {
  if (FDoc) FDoc->GruppeAufloesen();
}

void TItemCommands::ParameterClick() {
  if (!FDoc || !FDoc->ItemPanel()) return;
  // Without the callback the parameters count as unlocked.
  const bool Locked = OnEditingJobDocument && OnEditingJobDocument();
  bool Ok = false;
  if (OnPanelParams) {
    Ok = OnPanelParams(FDoc, Locked);
  } else {
    TPanelParams Dlg;
    Ok = Dlg.Execute(FDoc, Locked);
  }
  if (!Ok) return;
  // Runs only after a confirmed dialog. The edge globals are copied last, so they take what the
  // document reports after reloading and handling the panel change.
  FDoc->LoadGlobals();
  FDoc->PanelChanged();
  AktPosEdgeX = FDoc->PosEdgeX();
  AktPosEdgeY = FDoc->PosEdgeY();
}

void TItemCommands::UndoClick() {
  if (FDoc) FDoc->Undo();
}

void TItemCommands::OkClick() {
  if (!FDoc) return;
  FDoc->PostEdItem();
  FButtons.SetActiveUserButton(0);
}

void TItemCommands::CancelEdit() {
  if (!FDoc) return;
  FDoc->CancelEdItem();
  // Unlike OkClick, cancelling also drops the running page, which SaveClick would otherwise prefer
  // over the selected one.
  FButtons.ForgetRunningPage();
  FButtons.SetActiveUserButton(0);
}

void TItemCommands::AddClick() {
  if (!FDoc) return;
  FDoc->CloneEdItem();
  FButtons.SetRunningUserButton(false);
}

void TItemCommands::SaveClick() {
  if (!FDoc || !FDoc->EdItem() || !UserIni) return;
  const Integer Active = FButtons.ActiveUserButton();
  // A running page of 0 or more wins over the selected page: running 2 with selected 0 gives 2,
  // running -1 gives 0.
  const Integer Page = FButtons.RunningPage() >= 0 ? FButtons.RunningPage() : FButtons.SelectedPage();
  // An empty section stands for the item's class name.
  FDoc->EdItem()->SaveToIni(*UserIni, Active != 0 ? UserButtonSection(Page, Active) : std::string());
}

void TItemCommands::AktItemChanged() {
  FTree.AktItemChanged();
  // The cast yields null for a missing current item as well as for one that is not a group, so
  // both disable ungrouping.
  FUngroupEnabled = FDoc && dynamic_cast<TItemGruppe*>(FDoc->AktItem()) != nullptr;
  Changed();
}

void TItemCommands::SelectionCountChanged() {
  FSelectionActions = FDoc && FDoc->SelectList().Count() >= 1;
  Changed();
}

void TItemCommands::EdItemChanged() {
  TItemBase* Ed = FDoc ? FDoc->EdItem() : nullptr;
  // The tree is locked for as long as an item is edited, even if no form could be shown, and is
  // released only once there is no edited item.
  if (Ed) FTree.SetEnabled(false);
  Integer Width = 0, Height = 0;
  QWidget* Box = OnGetContainer ? OnGetContainer() : nullptr;
  // The order of the tests matters: ShowItemForm is reached only with both an item and a box, and
  // it supplies the width and height used below.
  const bool Shown = Ed && Box && ShowItemForm(Ed, Box, Width, Height);
  if (Shown) {
    // A width of 0 is kept as it is; 150 becomes 192 and 300 stays 300.
    if (Width > 0) Width = std::max(Width, MinPanelWidth);
    FPanelRightWidth = Width;
    FContainerHeight = Height;
    if (OnResetSimulator) OnResetSimulator();
    if (OnShowNcProgramView) OnShowNcProgramView(false);
    FPanelRightVisible = true;
  } else {
    // With no form in the panel, the program view returns if its button is down or the tree mode
    // is on.
    const bool ShowView = (OnViewButtonDown && OnViewButtonDown()) || FTree.TreeMode();
    if (OnShowNcProgramView) OnShowNcProgramView(ShowView);
    FPanelRightVisible = false;
  }
  if (!Ed) FTree.SetEnabled(true);
  Changed();
}

void TItemCommands::StructureChanged() { FTree.StructureChanged(); }

void TItemCommands::SetTreeMode(bool On) {
  FTree.SetTreeMode(On);
  if (OnShowNcView) OnShowNcView(On);
  Changed();
}

// ---------------------------------------------------------------------------
// Menus

TItemMenus::TItemMenus(TItemCommands* Commands, QWidget* Owner)
    : FCommands(Commands), FOwner(Owner) {
  for (const TNewItemEntry& E : NewItemEntries) {
    auto* A = new QAction(ToQ(E.Caption), Owner);
    A->setObjectName(E.Name);
    // Copied so that the lambda holds the number itself and not a reference to the loop variable.
    const Integer Type = E.Type;
    QObject::connect(A, &QAction::triggered, Owner, [this, Type] { FCommands->NewItem(Type); });
    FNew.push_back(A);
  }
  auto Make = [&](const char* Name, const char* Caption, std::function<void()> Run) {
    auto* A = new QAction(ToQ(Caption), Owner);
    A->setObjectName(Name);
    // Run is captured by value because the parameter is gone once Make returns, while the action
    // can fire much later.
    QObject::connect(A, &QAction::triggered, Owner, [Run] { Run(); });
    return A;
  };
  FEdit = Make("PMObjEdit", "Bearbeiten", [this] { FCommands->PMObjEditClick(); });
  FDelete = Make("PMObjDelete", "L\xF6schen", [this] { FCommands->DeleteClick(); });
  FReverse = Make("PMObjReverse", "Umdrehen", [this] { FCommands->ReverseClick(); });
  FEnable = Make("PMObjEnable", "aktivieren", [this] { FCommands->EnableClick(true); });
  FDisable = Make("PMObjDisable", "sperren", [this] { FCommands->EnableClick(false); });
  FGroup = Make("PMGroup", "Gruppieren", [this] { FCommands->GroupClick(); });
  FGroup->setEnabled(false);
  FUngroup = Make("PMUngroup", "Gruppe aufl\xF6sen", [this] { FCommands->UngroupClick(); });
  Sync();
}

QAction* TItemMenus::NewItemAction(Integer Type) const {
  // Type 14, for example, is found at index 4 and returns FNew[4]; an unknown type gives null.
  for (std::size_t I = 0; I < FNew.size(); ++I)
    if (NewItemEntries[I].Type == Type) return FNew[I];
  return nullptr;
}

void TItemMenus::AddItemMenus(QMenuBar* Bar, QAction* Before) {
  QMenu* Menu = nullptr;
  std::string Current;
  for (std::size_t I = 0; I < FNew.size(); ++I) {
    // With the present table this opens three menus, at indices 0, 4 and 14.
    if (!Menu || Current != NewItemEntries[I].Menu) {
      Current = NewItemEntries[I].Menu;
      Menu = new QMenu(ToQ(Current), Bar);
      Menu->setObjectName(ItemMenuName(Current));
      // A null Before makes Qt append the menu at the end of the bar.
      Bar->insertMenu(Before, Menu);
    }
    Menu->addAction(FNew[I]);
  }
}

void TItemMenus::FillPopup(QMenu* Popup, QAction* Before) {
  Popup->insertActions(Before, {FEdit, FDelete, FReverse, FEnable, FDisable, FGroup, FUngroup});
}

void TItemMenus::Sync() {
  // Apart from the constructor nothing here calls Sync, so whoever handles OnChanged has to call
  // it to keep the entries current. Ungroup is set separately because it depends on the current
  // item, not on the selection count.
  const bool Sel = FCommands->SelectionActions();
  for (QAction* A : {FEdit, FDelete, FReverse, FEnable, FDisable, FGroup}) A->setEnabled(Sel);
  FUngroup->setEnabled(FCommands->UngroupEnabled());
}

}  // namespace kl
