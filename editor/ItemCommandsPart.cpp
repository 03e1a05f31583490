#include "editor/ItemCommandsPart.h"
#include "editor/NcPart.h"
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QTreeWidget>
#include <algorithm>
#include "document/KelmDocs.h"
#include "editor/ItemCommands.h"
#include "editor/Konstruktor.h"
#include "editor/Main.h"

namespace kl {

namespace {

// Owns the commands and their widgets' bindings for the window's life.
class TItemCommandsPart : public QObject {
public:
  explicit TItemCommandsPart(TKelmoraForm& Form) : QObject(&Form), Form(Form), Menus(&Commands, &Form) {
    setObjectName("ItemCommandsPart");
  }
  ~TItemCommandsPart() override {
    Commands.OnChanged = nullptr;
    Commands.SetDocument(nullptr);
  }

  // The commands work on the window's document.
  void Follow() {
    if (Commands.Document() != Form.GetDocument()) Commands.SetDocument(Form.GetDocument());
  }
  void Sync();

  TKelmoraForm& Form;
  TItemCommands Commands;
  TItemMenus Menus;
  // The widgets may go before the part.
  QPointer<TItemTreeView> Tree;
  TUserButtonBar* Bar = nullptr;
  QPointer<QWidget> Box;
};

void TItemCommandsPart::Sync() {
  TItemCommands& C = Commands;
  Menus.Sync();
  if (QToolButton* B = Form.Button("BtnDelete")) B->setEnabled(C.SelectionActions());
  if (QToolButton* B = Form.Button("BtnSave2")) B->setVisible(C.SaveVisible());
  if (QToolButton* B = Form.Button("BtnAdd")) B->setVisible(C.AddVisible());
  if (QWidget* P = Form.PanelRight()) {
    if (C.PanelRightWidth() > 0) P->setFixedWidth(static_cast<int>(C.PanelRightWidth()));
    P->setVisible(C.PanelRightVisible());
  }
  // The box holds the form's condition line above its container, so that
  // a short window scrolls to the form's last control.
  if (Box)
    Box->setMinimumHeight(std::max(static_cast<int>(C.ContainerHeight()), Box->childrenRect().bottom() + 1));
  Form.TreeMode = C.TreeMode();
  if (Tree) {
    Tree->setVisible(C.TreeMode());
    Tree->setEnabled(C.TreeEnabled());
  }
}

}  // namespace

void InstallItemCommands(TKelmoraForm& Form) {
  auto* Part = new TItemCommandsPart(Form);
  TItemCommands& C = Part->Commands;

  // The tree in the splitter's second section, hidden until the tree mode.
  Part->Tree = new TItemTreeView(&C.Tree(), Form.SplitterSection2());
  if (QLayout* L = Form.SplitterSection2()->layout()) L->addWidget(Part->Tree.data());
  TItemTreeView* Tree = Part->Tree;
  Tree->hide();
  Form.AddDeleteOwner(Tree, false);
  Tree->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(Tree, &QWidget::customContextMenuRequested, Part, [Part, Tree](const QPoint& P) {
    Part->Form.PopupMenu()->popup(Tree->viewport()->mapToGlobal(P));
  });

  // The property form's box.
  Part->Box = new QWidget;
  Part->Box->setObjectName("ContainerBox");
  Form.Container()->setWidget(Part->Box);
  C.OnGetContainer = [Part]() -> QWidget* { return Part->Box; };
  // "Parameter" is locked while the window edits a job-list document.
  C.OnEditingJobDocument = [&Form] {
    TNcPart* Nc = NcPartOf(Form);
    return Nc && Nc->JobEdit().EditingJobDocument();
  };

  // The user buttons and page tabs of the window.
  std::vector<QToolButton*> Design;
  for (Integer N = 1; N <= DesignUserButtons; ++N)
    if (QToolButton* B = Form.UserBtn(N)) Design.push_back(B);
  Part->Bar = new TUserButtonBar(&C.UserButtons(), Form.PanelUserBtns(), Form.SelectPage(), Design);

  // Menus: the item menus before "Extras", the pop-up entries before "Zoom Alles".
  QAction* Before = Form.MExtras() ? Form.MExtras()->menuAction() : nullptr;
  Part->Menus.AddItemMenus(Form.MainMenu(), Before);
  Part->Menus.FillPopup(Form.PopupMenu(), Form.PMZoomAll());
  if (QAction* P = Form.PMParameter())
    QObject::connect(P, &QAction::triggered, Part, [Part] {
      Part->Follow();
      Part->Commands.ParameterClick();
    });

  // The property panel's buttons.
  auto Bind = [&](const char* Name, void (TItemCommands::*Run)()) {
    if (QToolButton* B = Form.Button(Name))
      QObject::connect(B, &QToolButton::clicked, Part, [Part, Run] {
        Part->Follow();
        (Part->Commands.*Run)();
      });
  };
  Bind("BtnOK", &TItemCommands::OkClick);
  Bind("BtnEsc", &TItemCommands::CancelEdit);
  Bind("BtnSave2", &TItemCommands::SaveClick);
  Bind("BtnAdd", &TItemCommands::AddClick);

  // BtnView's right click switches the tree while the button is up.
  if (QToolButton* V = Form.Button("BtnView")) {
    V->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(V, &QWidget::customContextMenuRequested, Part, [Part, V] {
      if (V->isChecked()) return;
      Part->Follow();
      Part->Commands.SetTreeMode(!Part->Commands.TreeMode());
    });
    C.OnViewButtonDown = [V] { return V->isChecked(); };
  }
  C.OnShowNcView = [Part](bool On) { Part->Form.ShowSplitter(On); };
  C.OnShowNcProgramView = [Part](bool Show) { Part->Form.ShowSplitter(Show); };
  C.OnResetSimulator = [Part] {
    if (Part->Form.Handlers.ResetSimulator) Part->Form.Handlers.ResetSimulator();
  };
  C.OnEndConstruction = [Part] { Part->Form.EndConstruction(); };
  C.OnChanged = [Part] { Part->Sync(); };

  // The window's handlers.
  TEditorHandlers& H = Form.Handlers;
  H.StructureChanged = [Part] {
    Part->Follow();
    Part->Commands.StructureChanged();
  };
  H.AktItemChanged = [Part] {
    Part->Follow();
    Part->Commands.AktItemChanged();
  };
  H.EdItemChanged = [Part] {
    Part->Follow();
    Part->Commands.EdItemChanged();
  };
  H.SelectionCountChanged = [Part](TSelectList*) {
    Part->Follow();
    Part->Commands.SelectionCountChanged();
  };
  H.EditAktItem = [Part] {
    Part->Follow();
    Part->Commands.PMObjEditClick();
  };
  H.CancelItemEdit = [Part] {
    Part->Follow();
    Part->Commands.CancelEdit();
  };
  H.SetTreeMode = [Part](bool On) {
    Part->Follow();
    Part->Commands.SetTreeMode(On);
  };
  H.LoadUserButtons = [Part] {
    ReadMaxUserBtn();
    Part->Commands.UserButtons().CreateButtons();
  };
  H.LoadPages = [Part] { Part->Commands.UserButtons().LoadPages(); };
  Part->Sync();
}

TItemCommands* FindItemCommands(TKelmoraForm& Form) {
  auto* Part = dynamic_cast<TItemCommandsPart*>(
      Form.findChild<QObject*>("ItemCommandsPart", Qt::FindDirectChildrenOnly));
  return Part ? &Part->Commands : nullptr;
}

void InitItemCommandsPart() { AddEditorPart(InstallItemCommands); }

}  // namespace kl
